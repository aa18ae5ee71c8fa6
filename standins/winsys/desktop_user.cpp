// The desktop user (see winsys_desk.h): icons of every process, queued answers and the screen
// record, kept in the desktop registry's folder.
#include "standins/winsys/desktop_user.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

#include "standins/winsys/desktop.h"
#include "standins/winsys/winsys.h"

namespace winsys {
namespace {

// Each process's icon file is this prefix plus its pid; Icons finds them by the prefix followed by
// digits only.
constexpr char kIconPrefix[] = "desk-icons-";
// Queued answers, read and rewritten only while holding the lock file named just below.
constexpr char kAnswers[] = "desk-answers";
constexpr char kAnswersLock[] = "desk-answers.lock";
// What became of taken answers, under the answers' lock:
// "<ticket> TAB <noted at> TAB <fate> [TAB <why>]".
constexpr char kFates[] = "desk-answer-fates";

// A queued answer waits this long for its popup or box, then it is dropped: one nobody took
// (the action did not come, or a box came before the answer) must not answer a later,
// unrelated one.
constexpr uint32_t kAnswerLifetimeMs = 30000;
// Atomic so SetAnswerLifetimeMs may change the lifetime while other threads parse answers and
// fates; both lists use it through Expired.
std::atomic<uint32_t> g_answerLifetimeMs{kAnswerLifetimeMs};

// The process id, used as the owner in icon file names, answer lines and screen lines.
uint32_t Self() { return static_cast<uint32_t>(getpid()); }

// Milliseconds on the machine's monotonic clock, the same in every process.
uint64_t NowMs() {
  // Example: 12 s and 345678901 ns give 12345 ms; the result is compared with queued-at and
  // noted-at stamps written by other processes.
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}

// Fields are TAB-separated and records end at LF: neither may appear inside a text.
std::string Field(const std::string& text) {
  // Example: "a\tb\nc" becomes "a b c"; every other byte is kept as it is.
  std::string out = text;
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

// Keeps empty pieces, so "1\t\t2" splits into three and a trailing separator adds an empty last
// piece; field counts stay exact.
std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = line.find(sep, start);
    out.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// Digits only, up to 20 of them; a 20-digit value above 2^64-1 makes strtoull set ERANGE and is
// refused, as is any value above max.
bool Number(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || v > max) return false;
  *out = v;
  return true;
}

// Gives the kind's name as stored in answer lines; TakeAnswer matches lines against it, so a name
// must read the same in every process.
const char* KindName(desk::AnswerKind kind) {
  switch (kind) {
    case desk::AnswerKind::kPopup: return "popup";
    case desk::AnswerKind::kBox: return "box";
    case desk::AnswerKind::kFile: return "file";
    case desk::AnswerKind::kFont: return "font";
    case desk::AnswerKind::kColour: return "colour";
  }
  return "";
}

// One queued answer: pid 0 lets any process take it, otherwise only that process may (see
// TakeAnswer).
struct AnswerLine {
  uint32_t pid = 0;
  std::string kind;
  uint64_t queuedAt = 0;  // NowMs()
  std::string text;
  uint64_t ticket = 0;  // 0: none (a line of a tool that gives none)
};

// A stamp ahead of now counts as expired, and the limit is inclusive: with a 30000 ms lifetime,
// since 1000 and now 31000 is expired.
bool Expired(uint64_t since, uint64_t now) {
  return since > now || now - since >= g_answerLifetimeMs.load();
}

// The answers still waiting: "<pid> TAB <kind> TAB <queued at> TAB <text> [TAB <ticket>]"
// lines, those older than the lifetime left out.
std::vector<AnswerLine> ParseAnswers(const std::string& text) {
  // Malformed lines are skipped, so each rewrite by TakeAnswer, QueueAnswer or WithdrawAnswer also
  // drops bad and expired lines.
  std::vector<AnswerLine> out;
  std::istringstream in(text);
  std::string line;
  const uint64_t now = NowMs();
  while (std::getline(in, line)) {
    auto f = Split(line, '\t');
    uint64_t pid = 0, queuedAt = 0, ticket = 0;
    // The pid must fit in 32 bits; the optional fifth field is the ticket.
    if ((f.size() != 4 && f.size() != 5) || !Number(f[0], 0xFFFFFFFFu, &pid) ||
        !Number(f[2], ~0ull, &queuedAt) || (f.size() == 5 && !Number(f[4], ~0ull, &ticket)))
      continue;
    if (Expired(queuedAt, now)) continue;
    out.push_back(AnswerLine{static_cast<uint32_t>(pid), f[1], queuedAt, f[3], ticket});
  }
  return out;
}

// A ticket of 0 is left out, giving a four-field line that ParseAnswers reads back with ticket 0.
std::string FormatAnswers(const std::vector<AnswerLine>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += std::to_string(l.pid) + "\t" + l.kind + "\t" + std::to_string(l.queuedAt) + "\t" +
           Field(l.text);
    if (l.ticket != 0) out += "\t" + std::to_string(l.ticket);
    out += "\n";
  }
  return out;
}

struct FateLine {
  uint64_t ticket = 0;
  // A NowMs stamp, so a fate expires after the lifetime just as an answer does.
  uint64_t notedAt = 0;
  desk::AnswerFate fate = desk::AnswerFate::kGone;
  std::string why;  // of a refused answer
};

// The fates noted within the lifetime; a later line of a ticket replaces an earlier one.
std::vector<FateLine> ParseFates(const std::string& text) {
  std::vector<FateLine> out;
  std::istringstream in(text);
  std::string line;
  const uint64_t now = NowMs();
  while (std::getline(in, line)) {
    auto f = Split(line, '\t');
    uint64_t ticket = 0, notedAt = 0, fate = 0;
    // The fate number must lie between 0 and the value of kGone, the largest the parser takes.
    if ((f.size() != 3 && f.size() != 4) || !Number(f[0], ~0ull, &ticket) ||
        !Number(f[1], ~0ull, &notedAt) ||
        !Number(f[2], static_cast<uint64_t>(desk::AnswerFate::kGone), &fate) ||
        Expired(notedAt, now))
      continue;
    // Drops any earlier line of this ticket before appending, so the list keeps one line per
    // ticket.
    std::erase_if(out, [&](const FateLine& l) { return l.ticket == ticket; });
    out.push_back(
        FateLine{ticket, notedAt, static_cast<desk::AnswerFate>(fate), f.size() == 4 ? f[3] : ""});
  }
  return out;
}

std::string FormatFates(const std::vector<FateLine>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += std::to_string(l.ticket) + "\t" + std::to_string(l.notedAt) + "\t" +
           std::to_string(static_cast<int>(l.fate));
    // Written only when non-empty; such a line has three fields and reads back with an empty why.
    if (!l.why.empty()) out += "\t" + Field(l.why);
    out += "\n";
  }
  return out;
}

// Under the answers' lock.
bool NoteFateLocked(const std::string& folder, uint64_t ticket, desk::AnswerFate fate,
                    const std::string& why = "") {
  // A missing or unreadable fates file leaves stored empty, so the list starts afresh; parsing
  // also drops expired fates before the rewrite.
  std::string stored;
  desktop::ReadRegistryFile(folder + "/" + kFates, &stored);
  auto lines = ParseFates(stored);
  std::erase_if(lines, [&](const FateLine& l) { return l.ticket == ticket; });
  lines.push_back(FateLine{ticket, NowMs(), fate, why});
  return desktop::ReplaceRegistryFile(folder + "/" + kFates, FormatFates(lines));
}

// A ticket no other answer of the desktop has: random, never 0.
uint64_t NewTicket() {
  // Falls back to pid and clock when getrandom gives fewer bytes; the mask keeps the top bit
  // clear, and a result of 0 loops for another try.
  uint64_t ticket = 0;
  while (ticket == 0) {
    if (getrandom(&ticket, sizeof ticket, 0) != static_cast<ssize_t>(sizeof ticket))
      ticket = (uint64_t(Self()) << 32) ^ NowMs();
    ticket &= 0x7FFFFFFFFFFFFFFFull;  // written and read back as a decimal number
  }
  return ticket;
}

// One process's icon file: "<pid> <start time>", then a line per icon.
bool ReadIconFile(const std::string& path, std::vector<desk::DesktopIcon>* out) {
  // Returns false and adds nothing when the header is bad or its pid and start time no longer name
  // a live process, so icons of an exited process or a reused pid are ignored; bad icon lines are
  // skipped one by one.
  std::string text;
  if (!desktop::ReadRegistryFile(path, &text)) return false;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line)) return false;
  auto head = Split(line, ' ');
  uint64_t pid = 0, start = 0;
  if (head.size() != 2 || !Number(head[0], 0xFFFFFFFFu, &pid) || !Number(head[1], ~0ull, &start))
    return false;
  if (!desktop::ProcessLive(static_cast<uint32_t>(pid), start)) return false;
  while (std::getline(in, line)) {
    auto f = Split(line, '\t');
    uint64_t w = 0, id = 0, cb = 0, version = 0;
    // Five tab fields: window, id, callback message, version and tip; the tip may hold spaces but
    // no tabs, as Field wrote it.
    if (f.size() != 5 || !Number(f[0], 0xFFFFFFFFu, &w) || !Number(f[1], 0xFFFFFFFFu, &id) ||
        !Number(f[2], 0xFFFFFFFFu, &cb) || !Number(f[3], 0xFFFFFFFFu, &version))
      continue;
    out->push_back(desk::DesktopIcon{static_cast<uint32_t>(pid), static_cast<Window>(w),
                                     static_cast<uint32_t>(id), static_cast<uint32_t>(cb),
                                     static_cast<uint32_t>(version), f[4]});
  }
  return true;
}

}  // namespace

namespace desktop {

void PublishIcons(const std::vector<desk::DesktopIcon>& icons) {
  // With no folder nothing is written; an empty list deletes this process's file instead of
  // leaving one without icons.
  const std::string folder = Folder();
  if (folder.empty()) return;
  const std::string path = folder + "/" + kIconPrefix + std::to_string(Self());
  if (icons.empty()) {
    unlink(path.c_str());
    return;
  }
  // The header pairs the pid with its start time so ReadIconFile can reject a file left by an
  // exited process whose pid was reused.
  std::string text = std::to_string(Self()) + " " + std::to_string(ProcessStartTime(Self())) + "\n";
  for (const auto& i : icons)
    text += std::to_string(i.window) + "\t" + std::to_string(i.id) + "\t" +
            std::to_string(i.callbackMessage) + "\t" + std::to_string(i.version) + "\t" +
            Field(i.tip) + "\n";
  ReplaceRegistryFile(path, text);
}

// Takes the first matching line in file order, the oldest, since QueueAnswer appends; reading,
// removal and rewrite all happen under the answers' lock, so two processes cannot both take one
// answer.
bool TakeAnswer(desk::AnswerKind kind, std::string* text, uint64_t* ticket) {
  // Cleared first so callers see 0 whenever no ticketed answer is taken.
  if (ticket) *ticket = 0;
  const std::string folder = Folder();
  if (folder.empty()) return false;
  bool taken = false;
  WithRegistryLock(folder + "/" + kAnswersLock, [&] {
    std::string stored;
    if (!ReadRegistryFile(folder + "/" + kAnswers, &stored)) return;
    auto lines = ParseAnswers(stored);
    auto it = std::find_if(lines.begin(), lines.end(), [&](const AnswerLine& l) {
      return l.kind == KindName(kind) && (l.pid == 0 || l.pid == Self());
    });
    if (it == lines.end()) return;
    *text = it->text;
    const uint64_t taker = it->ticket;
    lines.erase(it);
    taken = ReplaceRegistryFile(folder + "/" + kAnswers, FormatAnswers(lines));
    // Only a ticketed line whose removal was written gets a fate, so whoever queued it can learn
    // through FateOfAnswer that it was taken.
    if (taken && taker != 0) {
      NoteFateLocked(folder, taker, desk::AnswerFate::kTaken);
      if (ticket) *ticket = taker;
    }
  });
  return taken;
}

void NoteFate(uint64_t ticket, desk::AnswerFate fate, const std::string& why) {
  // A ticket of 0 and an unreachable desktop are ignored; a refused lock drops the note.
  const std::string folder = Folder();
  if (ticket == 0 || folder.empty()) return;
  WithRegistryLock(folder + "/" + kAnswersLock, [&] { NoteFateLocked(folder, ticket, fate, why); });
}

void Screen(const std::string& text) {
  // Writes a UTF-8 line tagged with this pid to the target the environment variable names: nothing
  // when it is unset or empty, standard error for "stderr", else that file.
  const char* target = std::getenv("BREVORAN_SCREEN");
  if (target == nullptr || target[0] == '\0') return;
  // One write per line, appended: lines of several processes never mix.
  const std::string line = "[" + std::to_string(Self()) + "] " + desk::Utf8(text) + "\n";
  if (std::strcmp(target, "stderr") == 0) {
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
    return;
  }
  // Created with mode 0600 if missing; O_NOFOLLOW refuses a symbolic link as the last path
  // component, and write errors are ignored.
  int fd = open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

}  // namespace desktop

namespace desk {

std::vector<DesktopIcon> Icons() {
  // Scans the folder for icon files and reads each one; files of dead processes add nothing.
  std::vector<DesktopIcon> out;
  const std::string folder = desktop::Folder();
  if (folder.empty()) return out;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return out;
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.rfind(kIconPrefix, 0) == 0 &&
        name.find_first_not_of("0123456789", sizeof kIconPrefix - 1) == std::string::npos)
      names.push_back(name);
  }
  closedir(dir);
  // Sorted by name so the order is stable; the sort is textual, so a name ending "10" comes before
  // one ending "9".
  std::sort(names.begin(), names.end());
  for (const auto& name : names) ReadIconFile(folder + "/" + name, &out);
  return out;
}

bool ClickIcon(const DesktopIcon& icon, int button) {
  // Button 1 is right and any other value left; posts down then up, and returns false without
  // posting up if the down post fails.
  if (icon.callbackMessage == 0) return false;
  const uint32_t down = button == 1 ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
  const uint32_t up = button == 1 ? WM_RBUTTONUP : WM_LBUTTONUP;
  desktop::Screen(std::string("icon clicked (") + (button == 1 ? "right" : "left") +
                  "): " + icon.tip);
  // From version 4 on the event is in the low word of lParam and the icon id in the high one.
  auto lp = [&](uint32_t msg) -> LParam {
    return icon.version >= 4 ? static_cast<LParam>(msg | (icon.id << 16)) : msg;
  };
  return PostMessage(icon.window, icon.callbackMessage, icon.id, lp(down)) &&
         PostMessage(icon.window, icon.callbackMessage, icon.id, lp(up));
}

bool QueueAnswer(uint32_t processId, AnswerKind kind, const std::string& text, uint64_t* ticket) {
  // Appends a ticketed line at the end of the answers file; processId 0 queues for any process, an
  // unreadable file counts as empty, and expired lines are dropped on the way.
  if (ticket) *ticket = 0;
  const std::string folder = desktop::Folder();
  if (folder.empty()) return false;
  bool queued = false;
  const uint64_t mine = NewTicket();
  desktop::WithRegistryLock(folder + "/" + kAnswersLock, [&] {
    std::string stored;
    desktop::ReadRegistryFile(folder + "/" + kAnswers, &stored);
    auto lines = ParseAnswers(stored);
    lines.push_back(AnswerLine{processId, KindName(kind), NowMs(), text, mine});
    queued = desktop::ReplaceRegistryFile(folder + "/" + kAnswers, FormatAnswers(lines));
  });
  // The ticket is handed out only when the line was written, so a caller never tracks an answer
  // that was not queued.
  if (queued && ticket) *ticket = mine;
  return queued;
}

AnswerFate FateOfAnswer(uint64_t ticket, std::string* why) {
  // kWaiting while the ticket is among unexpired answers, otherwise the last fate noted within the
  // lifetime; kGone when neither holds, for ticket 0, or when the lock is refused.
  if (why) why->clear();
  const std::string folder = desktop::Folder();
  if (ticket == 0 || folder.empty()) return AnswerFate::kGone;
  AnswerFate fate = AnswerFate::kGone;
  desktop::WithRegistryLock(folder + "/" + kAnswersLock, [&] {
    std::string stored;
    desktop::ReadRegistryFile(folder + "/" + kAnswers, &stored);
    for (const auto& l : ParseAnswers(stored))
      if (l.ticket == ticket) fate = AnswerFate::kWaiting;
    if (fate == AnswerFate::kWaiting) return;
    stored.clear();
    desktop::ReadRegistryFile(folder + "/" + kFates, &stored);
    for (const auto& l : ParseFates(stored)) {
      if (l.ticket != ticket) continue;
      fate = l.fate;
      if (why) *why = l.why;
    }
  });
  return fate;
}

bool WithdrawAnswer(uint64_t ticket) {
  // False when no unexpired line has the ticket (already taken or expired), when the rewrite fails
  // or when the lock is refused.
  const std::string folder = desktop::Folder();
  if (ticket == 0 || folder.empty()) return false;
  bool withdrawn = false;
  desktop::WithRegistryLock(folder + "/" + kAnswersLock, [&] {
    std::string stored;
    desktop::ReadRegistryFile(folder + "/" + kAnswers, &stored);
    auto lines = ParseAnswers(stored);
    if (std::erase_if(lines, [&](const AnswerLine& l) { return l.ticket == ticket; }) == 0) return;
    withdrawn = desktop::ReplaceRegistryFile(folder + "/" + kAnswers, FormatAnswers(lines));
  });
  return withdrawn;
}

uint32_t AnswerLifetimeMs() { return g_answerLifetimeMs.load(); }

// 0 restores the 30000 ms default; a lifetime of 0 would make Expired drop every answer at once.
void SetAnswerLifetimeMs(uint32_t ms) { g_answerLifetimeMs = ms != 0 ? ms : kAnswerLifetimeMs; }

std::vector<std::string> PendingAnswers() {
  // Copies the file under the lock and parses it outside; each entry reads "<pid> <kind> <text>",
  // pid 0 meaning any process.
  std::vector<std::string> out;
  const std::string folder = desktop::Folder();
  if (folder.empty()) return out;
  std::string stored;
  desktop::WithRegistryLock(folder + "/" + kAnswersLock,
                            [&] { desktop::ReadRegistryFile(folder + "/" + kAnswers, &stored); });
  for (const auto& l : ParseAnswers(stored))
    out.push_back(std::to_string(l.pid) + " " + l.kind + " " + l.text);
  return out;
}

namespace {

struct KeyName {
  const char* name;
  uint32_t vk;
};
// Names ParseKey accepts beyond letters, digits, F1-F24 and Num0-Num9, and the names KeysName
// prints for these codes.
constexpr KeyName kKeyNames[] = {
    {"Space", VK_SPACE},    {"Enter", VK_RETURN},  {"Tab", VK_TAB},       {"Esc", VK_ESCAPE},
    {"Backspace", VK_BACK}, {"Insert", VK_INSERT}, {"Delete", VK_DELETE}, {"Home", VK_HOME},
    {"End", VK_END},        {"PageUp", VK_PRIOR},  {"PageDown", VK_NEXT}, {"Left", VK_LEFT},
    {"Up", VK_UP},          {"Right", VK_RIGHT},   {"Down", VK_DOWN},     {"Pause", VK_PAUSE},
    {"Apps", VK_APPS},      {"Num*", VK_MULTIPLY}, {"Num+", VK_ADD},      {"Num-", VK_SUBTRACT},
    {"Num/", VK_DIVIDE},    {"Num.", VK_DECIMAL},  {";", VK_OEM_1},       {"=", VK_OEM_PLUS},
    {",", VK_OEM_COMMA},    {"-", VK_OEM_MINUS},   {".", VK_OEM_PERIOD},  {"/", VK_OEM_2},
    {"`", VK_OEM_3},        {"[", VK_OEM_4},       {"\\", VK_OEM_5},      {"]", VK_OEM_6},
    {"'", VK_OEM_7},
};
struct ModifierName {
  const char* name;
  uint32_t bit;
};
// Also fixes the order KeysName prints: Ctrl, Alt, Shift, Win, whatever order the text used.
constexpr ModifierName kModifierNames[] = {
    {"Ctrl", MOD_CONTROL}, {"Alt", MOD_ALT}, {"Shift", MOD_SHIFT}, {"Win", MOD_WIN}};

// Case-insensitive, so "ctrl" and "CTRL" both match.
bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Tried in order: one letter or digit (uppercased, "q" gives 'Q'), F1 to F24 ("F12" gives VK_F1 +
// 11; "F0" and "F25" fail), Num0 to Num9, then the name table.
bool ParseKey(const std::string& name, uint32_t* vk) {
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    *vk = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(name[0])));
    return true;
  }
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    uint64_t n = 0;
    if (Number(name.substr(1), 24, &n) && n >= 1) {
      *vk = VK_F1 + static_cast<uint32_t>(n) - 1;
      return true;
    }
  }
  if (name.size() == 4 && SameName(name.substr(0, 3), "Num") && std::isdigit(name[3])) {
    *vk = VK_NUMPAD0 + static_cast<uint32_t>(name[3] - '0');
    return true;
  }
  for (const auto& k : kKeyNames)
    if (SameName(name, k.name)) {
      *vk = k.vk;
      return true;
    }
  return false;
}

}  // namespace

bool ParseKeys(const std::string& text, uint32_t* modifiers, uint32_t* vk) {
  // Example: "Ctrl+Shift+F5" splits at the last '+' into modifiers "Ctrl+Shift" and key "F5"; each
  // modifier may appear once and an empty part fails, so "Ctrl++A" is refused for the empty name
  // in "Ctrl+". Outputs are written only on success.
  if (text.empty()) return false;
  // The key is what follows the last '+', unless the key is '+' itself ("Ctrl++").
  size_t cut = text.size() >= 2 && text.compare(text.size() - 2, 2, "++") == 0
                   ? text.size() - 2
                   : text.rfind('+');
  std::string key = cut == std::string::npos ? text : text.substr(cut + 1);
  std::string mods = cut == std::string::npos ? "" : text.substr(0, cut);
  uint32_t bits = 0;
  if (!mods.empty()) {
    for (const auto& part : Split(mods, '+')) {
      auto it = std::find_if(std::begin(kModifierNames), std::end(kModifierNames),
                             [&](const ModifierName& m) { return SameName(part, m.name); });
      if (it == std::end(kModifierNames) || (bits & it->bit)) return false;
      bits |= it->bit;
    }
  }
  if (key == "+") key = "=";  // the '+' key is the '=' key shifted
  uint32_t code = 0;
  if (!ParseKey(key, &code)) return false;
  *modifiers = bits;
  *vk = code;
  return true;
}

// Reverses ParseKeys for the keys it knows: "Ctrl++" reads as VK_OEM_PLUS and prints as "Ctrl+=";
// an unnamed code prints in hex, 7 as "0x07".
std::string KeysName(uint32_t modifiers, uint32_t vk) {
  std::string out;
  for (const auto& m : kModifierNames)
    if (modifiers & m.bit) out += std::string(m.name) + "+";
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return out + static_cast<char>(vk);
  if (vk >= VK_F1 && vk <= VK_F24) return out + "F" + std::to_string(vk - VK_F1 + 1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
    return out + "Num" + std::to_string(vk - VK_NUMPAD0);
  for (const auto& k : kKeyNames)
    if (k.vk == vk) return out + k.name;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%02X", vk);
  return out + hex;
}

namespace {
struct Button {
  const char* name;
  int id;
};
constexpr Button kButtons[] = {{"OK", IDOK},
                               {"Cancel", IDCANCEL},
                               {"Abort", IDABORT},
                               {"Retry", IDRETRY},
                               {"Ignore", IDIGNORE},
                               {"Yes", IDYES},
                               {"No", IDNO},
                               {"Close", IDCLOSE},
                               {"Help", IDHELP},
                               {"TryAgain", IDTRYAGAIN},
                               {"Continue", IDCONTINUE}};
}  // namespace

// Case-insensitive lookup; 0 for an unknown name.
int ButtonId(const std::string& name) {
  for (const auto& b : kButtons)
    if (SameName(name, b.name)) return b.id;
  return 0;
}

// Unknown ids come back as their decimal number.
std::string ButtonName(int id) {
  for (const auto& b : kButtons)
    if (b.id == id) return b.name;
  return std::to_string(id);
}

std::string Utf8(const std::string& text1252) {
  // 0x80-0x9F are the code page's own; the rest is Latin-1.
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Converts byte by byte: a code point below 0x80 stays one byte, one below 0x800 takes two (0xE9
  // gives C3 A9) and the rest three, enough since no table entry reaches 0x10000.
  std::string out;
  out.reserve(text1252.size());
  for (unsigned char c : text1252) {
    uint32_t cp = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace desk
}  // namespace winsys
