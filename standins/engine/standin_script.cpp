#include "standins/engine/standin_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "interfaces/folder_walk.h"
#include "standins/engine/call_log_file.h"

namespace engine_standin {
namespace {

bool ParseNumber(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (end == nullptr || *end != '\0' || v < INT32_MIN || v > 0xFFFFFFFFLL) return false;
  *out = int32_t(uint32_t(v));
  return true;
}

// "[name]" gives name; anything else is not a header.
bool IsHeader(const std::string& line, std::string* name) {
  size_t b = line.find_first_not_of(" \t");
  size_t e = line.find_last_not_of(" \t\r");
  if (b == std::string::npos || line[b] != '[' || line[e] != ']') return false;
  *name = line.substr(b + 1, e - b - 1);
  return true;
}

// Calls lines fn(section, line) for every line of the script; answers are in section "answers".
template <typename Fn>
void ForEachLine(const std::string& script, Fn fn) {
  std::istringstream in(script);
  std::string section = "answers";
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string header;
    if (IsHeader(line, &header)) {
      section = header;
      continue;
    }
    fn(section, line);
  }
}

// Every answer line (by entry, or "<entry>.<selector>") and every section of a script.
struct ParsedScript {
  std::map<std::string, std::vector<Answer>> answers;
  std::map<std::string, std::vector<std::string>> sections;
};

// The script's lines in one pass: answers under "answers" ('#' starts a comment), the free
// lines of every other section (empty lines and '#' lines left out).
ParsedScript Parse(const std::string& script) {
  ParsedScript out;
  ForEachLine(script, [&](const std::string& section, std::string line) {
    if (section != "answers") {
      if (!line.empty() && line[0] != '#') out.sections[section].push_back(line);
      return;
    }
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string name, value, staged;
    if (!(words >> name >> value)) return;
    words >> staged;
    Answer a;
    if (!ParseNumber(value, &a.value)) return;
    a.name = staged;
    a.scripted = true;
    out.answers[name].push_back(a);
  });
  return out;
}

}  // namespace

std::vector<Answer> AnswersFor(const std::string& script, const char* entry) {
  ParsedScript parsed = Parse(script);
  auto it = parsed.answers.find(entry);
  return it == parsed.answers.end() ? std::vector<Answer>{} : std::move(it->second);
}

std::vector<std::string> SectionOf(const std::string& script, const std::string& name) {
  ParsedScript parsed = Parse(script);
  auto it = parsed.sections.find(name);
  return it == parsed.sections.end() ? std::vector<std::string>{} : std::move(it->second);
}

namespace {

std::mutex g_lock;

// The script as last read and parsed, kept while the file stays the same: engine calls come by
// the million in a long check, and each asks for its answers.
struct ScriptCache {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified{};
  ParsedScript parsed;
};
ScriptCache g_script;

size_t g_parses = 0;

// Whether the cache holds the file of path with this status as it was parsed.
bool Unchanged(const ScriptCache& c, const char* path, const struct stat& st) {
  return c.path == path && c.device == st.st_dev && c.inode == st.st_ino && c.size == st.st_size &&
         c.modified.tv_sec == st.st_mtim.tv_sec && c.modified.tv_nsec == st.st_mtim.tv_nsec;
}

// Parses text into the cache as the file of path with this status.
void Keep(ScriptCache* c, const char* path, const struct stat& st, const std::string& text) {
  c->path = path;
  c->device = st.st_dev;
  c->inode = st.st_ino;
  c->size = st.st_size;
  c->modified = st.st_mtim;
  c->parsed = Parse(text);
  ++g_parses;
}

// The file at path parsed, read again only when it changed (another path, inode, size or
// time); false when there is no such file. Under g_lock.
bool Reread(const char* path, ScriptCache* c) {
  struct stat st {};
  if (::stat(path, &st) != 0) return false;
  if (!Unchanged(*c, path, st)) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Keep(c, path, st, text.str());
  }
  return true;
}

// A place found by the folder walk for a path (the folder that holds its last name, held open,
// and the name there), kept while the path stays the same: the script and the log are looked
// at on every call. The folder is closed when the place is forgotten, and when the library
// that kept it is unloaded.
class KeptPlace {
 public:
  KeptPlace() = default;
  KeptPlace(const KeptPlace&) = delete;
  KeptPlace& operator=(const KeptPlace&) = delete;
  ~KeptPlace() {
    std::lock_guard<std::mutex> hold(g_lock);
    Forget();
  }

  void Forget() {
    if (place.folder >= 0) ::close(place.folder);
    place = CallLogPlace{};
    path.clear();
  }

  // The place of path: the one kept, unless none is, it was kept for another path or `again`
  // asks for a new walk (find: the walk); false when the walk finds none.
  bool Reach(const char* wanted, bool again, bool (*find)(const char*, CallLogPlace*)) {
    if (!again && place.folder >= 0 && path == wanted) return true;
    Forget();
    if (!find(wanted, &place)) return false;
    path = wanted;
    return true;
  }

  std::string path;
  CallLogPlace place;
};

// Where the script lies. Under g_lock.
KeptPlace g_scriptPlace;

// Walks path (a relative one from the working folder) to the script's place: the folder that
// holds it, which no other user can change (the user's or the super-user's, open to others'
// writing only with the sticky bit), as no folder on its way can be; false otherwise.
bool FindScript(const char* path, CallLogPlace* place) {
  folder_walk::Way how;
  how.fromWorkingFolder = true;
  folder_walk::Refusal why;
  if (folder_walk::OpenHolder(path, how, place, &why) < 0) return false;
  struct stat st {};
  if (::fstat(place->folder, &st) == 0 && folder_walk::Unchangeable(place->folder, st, ::geteuid())) return true;
  ::close(place->folder);
  *place = CallLogPlace{};
  return false;
}

// Reads the script at its place: a file (never through a link) that the user or the
// super-user owns and that not everyone may write; false otherwise.
bool ReadScriptAt(const CallLogPlace& place, struct stat* st, std::string* text) {
  // Not blocked by a FIFO put at its name: it is refused once opened.
  const int fd =
      ::openat(place.folder, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fstat(fd, st) == 0 && S_ISREG(st->st_mode) &&
            (st->st_uid == ::geteuid() || st->st_uid == 0) && (st->st_mode & S_IWOTH) == 0;
  text->clear();
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    ok = n >= 0;
    if (n <= 0) break;
    text->append(buffer, size_t(n));
  }
  ::close(fd);
  return ok;
}

// The script at path parsed, read again only when it changed, as Reread; false when there is
// none, or only one that another user could have put there or changed (see the header). Its
// place is walked once while the path stays the same, and again when the name is gone there
// (its folder removed and made anew); a relative path is walked every time, as the working
// folder may change. Under g_lock.
bool RereadScript(const char* path, ScriptCache* c) {
  KeptPlace& kept = g_scriptPlace;
  const bool relative = path[0] != '/';
  for (int walk = 0; walk < 2; ++walk) {
    if (!kept.Reach(path, relative || walk > 0, FindScript)) return false;
    struct stat st {};
    if (::fstatat(kept.place.folder, kept.place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if ((errno == ENOENT || errno == ENOTDIR) && walk == 0 && !relative) continue;
      return false;
    }
    if (Unchanged(*c, path, st)) return true;
    std::string text;
    if (!ReadScriptAt(kept.place, &st, &text)) return false;
    Keep(c, path, st, text);
    return true;
  }
  return false;
}

const ParsedScript kNoScript;

// The current script, parsed; empty without one. Under g_lock.
const ParsedScript& Script() {
  const char* path = std::getenv(kScriptVariable);
  if (path == nullptr || *path == '\0' || !RereadScript(path, &g_script)) return kNoScript;
  return g_script.parsed;
}

// The script as the last call read it, without looking at the file again (empty before any
// read, and after a read that found no script). Under g_lock.
bool g_scriptFound = false;
const ParsedScript& ScriptAsRead() { return g_scriptFound ? g_script.parsed : kNoScript; }

const std::vector<Answer>& AnswersIn(const ParsedScript& script, const std::string& entry) {
  static const std::vector<Answer> kNone;
  auto it = script.answers.find(entry);
  return it == script.answers.end() ? kNone : it->second;
}

const std::vector<Answer>& ScriptAnswers(const std::string& entry) {
  const ParsedScript& script = Script();
  g_scriptFound = &script != &kNoScript;
  return AnswersIn(script, entry);
}

// Calls counted from the log: how far it was read, and the entries' counts up to there.
struct LogCounts {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t read = 0;
  std::string partial;  // a last line not yet ended
  std::map<std::string, size_t> calls;
};
LogCounts g_log;
std::map<std::string, size_t, std::less<>> g_localCalls;

// The error number of the first log line that could not be written (0: none).
int g_logError = 0;

// Where the log lies, its path walked once (call_log_file.h) and kept while the path is the
// same: a check with a log opens it for every call. A place that fails is walked again, so a
// log folder removed and made anew is found. A relative path is walked every time, as the
// working folder may change, and so is a link to an open file (/dev/stderr), which names this
// process's descriptor in /proc and so another one's after a fork. Under g_lock.
KeptPlace g_logPlace;

// Opens the log at path (see OpenCallLog) through the place kept for it. A FIFO that no one
// reads is never waited for: a run that logs into one fails as with a pipe whose reader has
// gone.
int OpenLog(const char* path, bool append) {
  if (path[0] != '/') return OpenCallLog(path, append);
  KeptPlace& c = g_logPlace;
  for (int walk = 0; walk < 2; ++walk) {
    if (!c.Reach(path, walk > 0, FindCallLog)) return -1;
    const int fd = OpenCallLogAt(c.place, append);
    const int error = errno;
    if (c.place.kernelLink) c.Forget();
    errno = error;
    if (fd >= 0 || (error != ENOENT && error != ENOTDIR) || walk > 0) return fd;
  }
  return -1;
}

// Appends a line to the log, opened as call_log_file.h says (never through another user's link,
// never into another user's file); false when there is no log. A line that cannot be written
// whole, or a log refused, is remembered in g_logError.
// A pipe or FIFO whose reader is slow is waited for, until a signal whose handler does not
// restart calls comes (a program asking to stop: the line then fails with EINTR); once a line
// has failed, the log is not whole and later lines are not waited for.
bool AppendLine(const std::string& line) {
  const char* path = std::getenv(kLogVariable);
  if (path == nullptr || *path == '\0') return false;
  const int fd = OpenLog(path, true);
  if (fd < 0) {
    if (g_logError == 0) g_logError = errno;
    return true;
  }
  if (g_logError != 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  const std::string text = line + "\n";
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      if (g_logError == 0) g_logError = n < 0 ? errno : ENOSPC;
      break;
    }
    done += size_t(n);
  }
  ::close(fd);
  return true;
}

void CountLine(const std::string& line) { g_log.calls[line.substr(0, line.find(' '))]++; }

// Calls of entry already in the log, or -1 without a log or with one that is no file (a device
// or a pipe, which cannot be read back) or is refused (another user's could steer the counts).
// Reads only what is new, up to the size the log had.
long LoggedCalls(const char* entry) {
  const char* path = std::getenv(kLogVariable);
  if (path == nullptr || *path == '\0') return -1;
  const int fd = OpenLog(path, false);
  if (fd < 0) return errno == ENOENT ? 0 : -1;  // a log not made yet, or one never read
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  LogCounts& c = g_log;
  if (c.path != path || c.device != st.st_dev || c.inode != st.st_ino || st.st_size < c.read) {
    c = LogCounts{};  // another log, or this one was cut: count again from the start
    c.path = path;
    c.device = st.st_dev;
    c.inode = st.st_ino;
  }
  char buffer[8192];
  while (c.read < st.st_size) {
    const size_t want = size_t(std::min<off_t>(off_t(sizeof buffer), st.st_size - c.read));
    const ssize_t n = ::pread(fd, buffer, want, c.read);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    c.read += n;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        CountLine(c.partial);
        c.partial.clear();
      } else {
        c.partial.push_back(buffer[i]);
      }
    }
  }
  ::close(fd);
  auto it = c.calls.find(entry);
  return it == c.calls.end() ? 0 : long(it->second);
}

Answer Pick(const std::vector<Answer>& answers, size_t call) {
  if (answers.empty()) return {};
  return call < answers.size() ? answers[call] : answers.back();
}

// The number of this call of entry (from 0): counted from the log when there is one, else in
// this process. Under g_lock.
size_t CallNumber(const char* entry) {
  const long logged = LoggedCalls(entry);
  auto it = g_localCalls.find(entry);
  if (it == g_localCalls.end()) it = g_localCalls.emplace(entry, 0).first;
  const size_t call = logged >= 0 ? size_t(logged) : it->second;
  ++it->second;
  return call;
}

}  // namespace

Answer Call(const char* entry, const std::string& line) {
  std::lock_guard<std::mutex> hold(g_lock);
  const size_t call = CallNumber(entry);
  AppendLine(line);
  return Pick(ScriptAnswers(entry), call);
}

Answer CallAsRead(const char* entry, const std::string& line) {
  std::lock_guard<std::mutex> hold(g_lock);
  const size_t call = CallNumber(entry);
  AppendLine(line);
  return Pick(AnswersIn(ScriptAsRead(), entry), call);
}

int LogError() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_logError;
}

bool Logging() {
  const char* path = std::getenv(kLogVariable);
  return path != nullptr && *path != '\0';
}

size_t ScriptParses() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_parses;
}

std::vector<std::string> FileSection(const std::string& path, const std::string& name) {
  std::lock_guard<std::mutex> hold(g_lock);
  static std::map<std::string, ScriptCache> files;
  ScriptCache& c = files[path];
  if (!Reread(path.c_str(), &c)) return {};
  auto it = c.parsed.sections.find(name);
  return it == c.parsed.sections.end() ? std::vector<std::string>{} : it->second;
}

Answer CallSelector(const char* entry, int32_t selector, const std::string& line) {
  std::lock_guard<std::mutex> hold(g_lock);
  const std::string key = std::string(entry) + "." + std::to_string(selector);
  const size_t call = g_localCalls[key]++;
  AppendLine(line);
  return Pick(ScriptAnswers(key), call);
}

void LogCall(const std::string& line) {
  std::lock_guard<std::mutex> hold(g_lock);
  AppendLine(line);
}

std::vector<std::string> Section(const std::string& name) {
  std::lock_guard<std::mutex> hold(g_lock);
  const ParsedScript& script = Script();
  g_scriptFound = &script != &kNoScript;
  auto it = script.sections.find(name);
  return it == script.sections.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace engine_standin
