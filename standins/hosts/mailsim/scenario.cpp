// The simulated mail clients' scenario runner and transcript.
#include "standins/hosts/mailsim/scenario.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_test.h"

namespace mailsim {
namespace {

// Caps each wait-log or wait-window wait; a wait-window step can take twice this, since it waits
// once for the window to appear and once for it to go.
constexpr int kLongestWaitMs = 20000;

// Answers the value 0 to 15 of one hex digit in either case, or -1, which Unescape treats as an
// unreadable escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Unescape(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out->push_back(in[i]);
      continue;
    }
    if (i + 1 >= in.size()) return false;
    const char c = in[++i];
    if (c == 'n') {
      out->push_back('\n');
    } else if (c == 'r') {
      out->push_back('\r');
    } else if (c == 't') {
      out->push_back('\t');
    } else if (c == '\\') {
      out->push_back('\\');
    } else if (c == 'x' && i + 2 < in.size() && HexDigit(in[i + 1]) >= 0 &&
               HexDigit(in[i + 2]) >= 0) {
      out->push_back(static_cast<char>(HexDigit(in[i + 1]) << 4 | HexDigit(in[i + 2])));
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// The command of the enabled item of that text anywhere in the menu tree (ampersands left
// out of the item's text), or 0.
uint32_t CommandOf(winsys::Menu menu, const std::string& text, int depth = 0) {
  const int count = winsys::GetMenuItemCount(menu);
  // The depth limit stops the search eight submenu levels down. A submenu entry is never matched
  // by its own text, only searched.
  for (int i = 0; i < count && depth < 8; ++i) {
    if (const winsys::Menu sub = winsys::GetSubMenu(menu, i); sub != 0) {
      if (const uint32_t found = CommandOf(sub, text, depth + 1); found != 0) return found;
      continue;
    }
    char buffer[256] = {};
    winsys::GetMenuString(menu, static_cast<uint32_t>(i), buffer, sizeof buffer,
                          winsys::MF_BYPOSITION);
    std::string shown;
    // Every ampersand is dropped, so "V\xE9&rifier" matches the choice "V\xE9rifier".
    for (const char* p = buffer; *p != '\0'; ++p)
      if (*p != '&') shown.push_back(*p);
    if (shown == text) return winsys::GetMenuItemID(menu, i);
  }
  return 0;
}

// Texts the next popups are answered with, in order.
std::deque<std::string>& PendingChoices() {
  // A function-local static, so the captureless popup answerer installed in Runner::Run can reach
  // the queue.
  static std::deque<std::string> pending;
  return pending;
}

// Rereads the whole engine log on each call and counts the lines that begin with prefix. It
// answers 0 when the variable is unset or the file can't be opened.
size_t EngineLogCount(const std::string& prefix) {
  const char* path = std::getenv("BREVORAN_ENGINE_LOG");
  if (path == nullptr) return 0;
  std::ifstream in(path, std::ios::binary);
  size_t count = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) ++count;
  return count;
}

}  // namespace

bool ParseScenario(const std::string& text, std::vector<Step>* steps, std::string* error) {
  steps->clear();
  size_t start = 0;
  // The number goes up on blank and comment lines too, so Step::line is the line in the file. When
  // the text ends with a newline, one last pass reads an empty line and stops there.
  for (int number = 1; start <= text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Strips the carriage return of a CRLF line ending before the blank and comment tests.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') {
      if (end == text.size()) break;
      continue;
    }
    line = line.substr(first);
    Step step;
    step.line = number;
    // The verb runs up to the first space or tab. The argument starts after any further blanks,
    // keeps its trailing blanks, and is empty when only blanks follow the verb.
    const size_t space = line.find_first_of(" \t");
    step.verb = line.substr(0, space);
    if (space != std::string::npos &&
        !Unescape(line.substr(line.find_first_not_of(" \t", space) == std::string::npos
                                  ? line.size()
                                  : line.find_first_not_of(" \t", space)),
                  &step.argument)) {
      *error = "line " + std::to_string(number) + ": bad escape";
      return false;
    }
    steps->push_back(std::move(step));
    if (end == text.size()) break;
  }
  return true;
}

std::string Escaped(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    // Control bytes, bytes above 0x7E and the backslash itself become \xHH, so a transcript line
    // never holds a raw newline or an ambiguous backslash.
    if (c < 0x20 || c > 0x7E || c == '\\') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Utf8Of(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // A high surrogate followed by a low one is combined. For example, D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. A lone surrogate is written as three
    // bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

Transcript::Transcript(const std::string& path) {
  // Opens in append mode, so runs add to an existing transcript. If the open fails, lines are only
  // kept in memory.
  if (!path.empty()) file_ = std::fopen(path.c_str(), "ab");
}

Transcript::~Transcript() {
  if (file_ != nullptr) std::fclose(file_);
}

void Transcript::Line(const std::string& text) {
  lines_.push_back(text);
  if (file_ == nullptr) return;
  std::fprintf(file_, "%s\n", text.c_str());
  // Flushing after each line lets a test that follows the file see each fact as soon as it is
  // written.
  std::fflush(file_);
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // done is checked before the deadline, so a condition that is already true succeeds even with
    // ms 0. With a null done, the loop runs the full time and answers false.
    if (done && done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    winsys::Msg msg;
    if (winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_REMOVE)) {
      winsys::TranslateMessage(&msg);
      winsys::DispatchMessage(&msg);
    } else {
      // Sleeping 1 ms when the queue is empty keeps the loop from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

int Runner::Run(const std::vector<Step>& steps) {
  // Each popup takes the oldest queued choice. With no choice queued, or no matching item, the
  // answer is 0.
  winsys::test::SetPopupMenuAnswerer([](const winsys::test::PopupMenuShown& shown) -> uint32_t {
    if (PendingChoices().empty()) return 0;
    const std::string text = PendingChoices().front();
    PendingChoices().pop_front();
    return CommandOf(static_cast<winsys::Menu>(shown.menu), text);
  });
  winsys::test::SetMessageBoxAnswerer(
      [](const winsys::test::MessageBoxShown&) { return winsys::IDOK; });
  // Remembers how many boxes and popups were already recorded, so ReportShown lists only those
  // shown from here on.
  boxesSeen_ = winsys::test::ShownMessageBoxes().size();
  popupsSeen_ = winsys::test::ShownPopupMenus().size();
  int failed = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    out_.Line("step " + std::to_string(i + 1) + " " + step.verb +
              (step.argument.empty() ? "" : " " + Escaped(step.argument)));
    const size_t before = out_.lines().size();
    bool done = Play(step);
    // A step fails when Play answers false or when any line it wrote starts with "error ".
    for (size_t k = before; k < out_.lines().size(); ++k)
      done = done && out_.lines()[k].rfind("error ", 0) != 0;
    if (!done) ++failed;
    ReportShown();
    client_.Describe(out_);
    // Describe has already run for quit, and no step after it is played.
    if (step.verb == "quit") break;
  }
  // Removes the answerers and drops unused choices so that nothing carries over into a later Run.
  winsys::test::SetPopupMenuAnswerer(nullptr);
  winsys::test::SetMessageBoxAnswerer(nullptr);
  PendingChoices().clear();
  return failed;
}

bool Runner::Play(const Step& step) {
  const std::string& verb = step.verb;
  if (verb == "integrate") {
    const IntegrationResult result = integration_.Start(program_, client_.HostWindow());
    // Only kIntegrated counts as success; every other result is written by its name.
    if (result != kIntegrated) {
      out_.Line(std::string("integration ") + IntegrationResultName(result));
      return false;
    }
    out_.Line("ia " + std::to_string(integration_.iaAnswer()));
    return true;
  }
  if (verb == "answer") {
    // atoi turns a non-numeric argument into 0.
    winsys::test::QueueMessageBoxAnswer(std::atoi(step.argument.c_str()));
    return true;
  }
  if (verb == "choose") {
    PendingChoices().push_back(step.argument);
    return true;
  }
  if (verb == "pump") {
    PumpUntil(nullptr, std::atoi(step.argument.c_str()));
    return true;
  }
  if (verb == "wait-log") {
    // Counts are kept per prefix. With one matching line and nothing consumed, the wait succeeds
    // and records 1, so the next wait for that prefix needs a second line.
    size_t& consumed = logLinesSeen_[step.argument];
    size_t count = 0;
    if (PumpUntil([&] { return (count = EngineLogCount(step.argument)) > consumed; },
                  kLongestWaitMs)) {
      consumed = count;
      return true;
    }
    out_.Line("error no engine log line " + Escaped(step.argument));
    return false;
  }
  if (verb == "wait-window") {
    const char* name = step.argument.c_str();
    const bool came =
        PumpUntil([&] { return winsys::FindWindow(name, nullptr) != 0; }, kLongestWaitMs);
    // The window must first appear and then disappear, each within its own limit. The error line
    // tells which of the two waits failed.
    if (came && PumpUntil([&] { return winsys::FindWindow(name, nullptr) == 0; }, kLongestWaitMs))
      return true;
    out_.Line(std::string("error window ") + (came ? "stays " : "never came ") + step.argument);
    return false;
  }
  if (verb == "unload") {
    integration_.Unload();
    return true;
  }
  // The runner's own verbs are matched first, so a client can't take them over. Quit reaches the
  // client before being accepted here.
  if (client_.Perform(step, out_)) return true;
  if (verb == "quit") return true;
  out_.Line("error unknown verb " + verb);
  return false;
}

void Runner::ReportShown() {
  const auto boxes = winsys::test::ShownMessageBoxes();
  // Writes only the boxes and popups recorded since the previous call, then moves the marks
  // forward.
  for (size_t i = boxesSeen_; i < boxes.size(); ++i)
    out_.Line("question " + std::to_string(boxes[i].type) + " \"" + Escaped(boxes[i].text) +
              "\" -> " + std::to_string(boxes[i].answer));
  boxesSeen_ = boxes.size();
  const auto popups = winsys::test::ShownPopupMenus();
  for (size_t i = popupsSeen_; i < popups.size(); ++i) {
    std::string line = "popup";
    for (const std::string& item : popups[i].items) line += " \"" + Escaped(item) + "\"";
    out_.Line(line + " -> " + std::to_string(popups[i].chosen));
  }
  popupsSeen_ = popups.size();
}

bool LoadProgramScenario(int argc, char** argv, const char* programName, std::vector<Step>* steps,
                         ProgramDescription* program) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SCENARIO TRANSCRIPT\n", programName);
    return false;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  if (!ParseScenario(text.str(), steps, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return false;
  }
  std::error_code failed;
  // The program describes itself from the executable that the /proc/self/exe link names.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || !DescribeProgram(self.string(), program)) {
    std::fprintf(stderr, "cannot read the program's own file\n");
    return false;
  }
  return true;
}

}  // namespace mailsim
