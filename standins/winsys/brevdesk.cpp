// brevdesk: the desktop user at a terminal. Lists the notification icons and hot keys of the
// user's processes, presses key combinations, clicks icons and answers the next popup menu or
// message box another process shows, so that a program can be driven without a screen.
// Exit status: 0 done; 1 a failure, said on standard error (no desktop in the runtime folder,
// nobody took the keys, no such icon, a menu without the item to choose...); 2 a usage error,
// the wrong argument named. A queued answer is said on standard output. What the user typed, the
// icons' tips and paths are shown escaped for the terminal (interfaces/terminal_text.h).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/terminal_text.h"
#include "standins/private_folder.h"
#include "standins/winsys/winsys_desk.h"
#include "standins/winsys/winsys_test.h"

namespace {

using namespace winsys;

constexpr char kUsage[] =
    "usage: brevdesk icons\n"
    "       brevdesk hotkeys\n"
    "       brevdesk press KEYS                 (e.g. Ctrl+Shift+V)\n"
    "       brevdesk click-icon left|right [--tip TEXT] [--choose ITEM [--wait SECONDS]]\n"
    "       brevdesk answer-box BUTTON [--pid N] (OK, Cancel, Yes, No, ...)\n"
    "       brevdesk answer-popup ITEM [--pid N]\n"
    "       brevdesk answer-file PATH [--type N] [--pid N]   (\"\" cancels)\n"
    "       brevdesk answer-font FACE,POINTS[,bold][,italic][,underline][,strike] [--pid N]\n"
    "       brevdesk answer-colour RRGGBB [--pid N]\n"
    "Plays the desktop user of the programs that run with this XDG_RUNTIME_DIR. icons lists\n"
    "one icon a line: process id, window, icon id and tip; hotkeys one hot key a line: process\n"
    "id, keys and id (tab-separated). click-icon --choose waits until the icon's menu chose\n"
    "the item, and fails when the menu has no such item or none shows in time (--wait, 10 s\n"
    "by default). An answer-* command queues the answer for the next popup, box or dialog\n"
    "that the process (a running one) or any process shows within 30 s, and says so; \"\"\n"
    "dismisses a popup or cancels a dialog. A box refuses an answer that names none of its\n"
    "buttons and waits for another.\n"
    "Exit status: 0 done, 1 failed, 2 usage error.\n";

int Usage(FILE* out = stderr, int status = 2) {
  std::fputs(kUsage, out);
  return status;
}

// A usage error: what was wrong, then the usage.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "brevdesk: %s\n", what.c_str());
  return Usage();
}

// What the user typed, a tip or a path, as the terminal shows it.
std::string Shown(const std::string& text) { return terminal_text::Escaped(text); }
std::string Quoted(const std::string& text) { return "\"" + Shown(text) + "\""; }

// The desktop of this runtime folder exists once a program of the suite has run there; without
// it nothing can be listed, pressed or clicked.
bool DesktopReachable() {
  if (const std::string why = standin_folder::WhyNoSessionFolder(); !why.empty()) {
    std::fprintf(stderr, "brevdesk: no desktop can be reached: %s\n", Shown(why).c_str());
    return false;
  }
  const std::string folder = standin_folder::PrivateFolderPath("winsys");
  struct stat st;
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  std::fprintf(stderr, "brevdesk: no desktop in the runtime folder %s: no program runs there\n",
               Shown(folder).c_str());
  return false;
}

// The options after a command's own arguments, "--name value" pairs of the names known;
// answers "" or what is wrong with them.
std::string ReadOptions(const std::string& command, const std::vector<std::string>& args,
                        size_t from, std::initializer_list<const char*> known,
                        std::map<std::string, std::string>* options) {
  for (size_t i = from; i < args.size(); i += 2) {
    bool ok = false;
    for (const char* k : known) ok = ok || args[i] == k;
    if (!ok) return "unknown option " + Quoted(args[i]) + " of " + command;
    if (i + 1 == args.size()) return Shown(args[i]) + " needs a value";
    (*options)[args[i]] = args[i + 1];
  }
  return "";
}

// --pid N, when given; answers "" or what is wrong with it.
std::string ReadPid(const std::map<std::string, std::string>& options, uint32_t* pid) {
  *pid = 0;
  auto it = options.find("--pid");
  if (it == options.end()) return "";
  const std::string& text = it->second;
  char* end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0' ||
      errno != 0 || v == 0 || v > 0xFFFFFFFFul)
    return "--pid wants a process id, not " + Quoted(text);
  *pid = static_cast<uint32_t>(v);
  return "";
}

// Whether a process of that id runs (another user's included): an answer kept for one that
// does not would answer nothing.
bool ProcessRuns(uint32_t pid) {
  if (pid > static_cast<uint32_t>(INT_MAX)) return false;  // kill() would take it for a group
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// What is wrong with the text of an answer of the kind, "" when nothing is ("" dismisses a
// popup or cancels a dialog; a box takes only a button's name).
std::string WhatIsWrongWith(desk::AnswerKind kind, const std::string& text) {
  switch (kind) {
    case desk::AnswerKind::kBox:
      return desk::ButtonId(text) == 0 ? "unknown button " + Quoted(text) : "";
    case desk::AnswerKind::kPopup:
    case desk::AnswerKind::kFile: return "";
    case desk::AnswerKind::kColour:
      return text.empty() || (text.size() == 6 &&
                              text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
                 ? ""
                 : "answer-colour wants RRGGBB (six hexadecimal digits), not " + Quoted(text);
    case desk::AnswerKind::kFont: {
      if (text.empty()) return "";
      std::vector<std::string> parts;
      for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // Points as the dialog's size field takes them: "9", "10.5".
      const std::string points = parts.size() > 1 ? parts[1] : "";
      const size_t dot = points.find('.');
      const std::string whole = points.substr(0, dot);
      const std::string tenths = dot == std::string::npos ? "" : points.substr(dot + 1);
      bool ok = !parts[0].empty() && !whole.empty() && whole.size() <= 3 &&
                whole.find_first_not_of("0123456789") == std::string::npos &&
                (dot == std::string::npos ||
                 (!tenths.empty() && tenths.size() <= 2 &&
                  tenths.find_first_not_of("0123456789") == std::string::npos)) &&
                points.find_first_not_of("0.") != std::string::npos;
      for (size_t i = 2; ok && i < parts.size(); ++i)
        ok = parts[i] == "bold" || parts[i] == "italic" || parts[i] == "underline" ||
             parts[i] == "strike";
      return ok ? ""
                : "answer-font wants FACE,POINTS[,bold][,italic][,underline][,strike], not " +
                      Quoted(text);
    }
  }
  return "";
}

int ListIcons() {
  for (const auto& i : desk::Icons())
    std::printf("%u\t%u\t%u\t%s\n", i.processId, i.window, i.id, Shown(desk::Utf8(i.tip)).c_str());
  return 0;
}

int ListHotKeys() {
  for (const auto& h : test::HotKeys())
    std::printf("%u\t%s\t%d\n", h.processId, desk::KeysName(h.modifiers, h.vk).c_str(), h.id);
  return 0;
}

int Press(const std::string& keys) {
  uint32_t modifiers = 0, vk = 0;
  if (!desk::ParseKeys(keys, &modifiers, &vk)) return UsageError("unknown keys " + Quoted(keys));
  if (!DesktopReachable()) return 1;
  if (!test::PressHotKey(modifiers, vk)) {
    std::fprintf(stderr, "brevdesk: nobody took %s\n", desk::KeysName(modifiers, vk).c_str());
    return 1;
  }
  return 0;
}

// How long a click's process has by default to show its menu and take the choice queued for it.
constexpr int kMenuWaitSeconds = 10;

// Waits for the menu of the icon's process to take the queued choice; answers the exit status,
// having said on standard error why nothing was chosen.
int AwaitChoice(uint64_t ticket, uint32_t pid, const std::string& item, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    switch (desk::FateOfAnswer(ticket)) {
      case desk::AnswerFate::kUsed: return 0;
      case desk::AnswerFate::kUnusable:
      case desk::AnswerFate::kRefused:  // a box's fate; a menu never gives it
        std::fprintf(stderr,
                     "brevdesk: the menu of process %u has no item %s that can be chosen: it "
                     "was dismissed\n",
                     pid, Quoted(item).c_str());
        return 1;
      case desk::AnswerFate::kGone:
        std::fprintf(stderr, "brevdesk: the choice %s was dropped before a menu took it\n",
                     Quoted(item).c_str());
        return 1;
      case desk::AnswerFate::kWaiting:
      case desk::AnswerFate::kTaken:  // a menu has it and is about to say what it did
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Left waiting, it would answer some later, unrelated menu.
  if (desk::WithdrawAnswer(ticket)) {
    std::fprintf(stderr,
                 "brevdesk: process %u showed no menu within %d s: the choice %s is withdrawn\n",
                 pid, seconds, Quoted(item).c_str());
  } else {
    std::fprintf(stderr, "brevdesk: process %u did not say within %d s what its menu did\n", pid,
                 seconds);
  }
  return 1;
}

int ClickIcon(const std::vector<std::string>& args) {
  if (args.size() < 2) return UsageError("click-icon needs left or right");
  if (args[1] != "left" && args[1] != "right")
    return UsageError("click-icon left or right, not " + Quoted(args[1]));
  std::map<std::string, std::string> options;
  const std::string wrong =
      ReadOptions(args[0], args, 2, {"--tip", "--choose", "--wait"}, &options);
  if (!wrong.empty()) return UsageError(wrong);
  const bool byTip = options.count("--tip") != 0;
  const bool choose = options.count("--choose") != 0;
  // An empty choice would dismiss the menu, and the click be said to have chosen.
  if (choose && options["--choose"].empty())
    return UsageError("--choose wants the item to choose, not \"\"");
  int seconds = kMenuWaitSeconds;
  if (options.count("--wait")) {
    const std::string& text = options["--wait"];
    if (!choose) return UsageError("--wait is for --choose");
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos)
      return UsageError("--wait wants seconds, not " + Quoted(text));
    seconds = std::atoi(text.c_str());
  }
  if (!DesktopReachable()) return 1;
  const uint32_t self = static_cast<uint32_t>(getpid());
  for (const auto& icon : desk::Icons()) {
    if (icon.processId == self) continue;
    if (byTip && desk::Utf8(icon.tip).find(options["--tip"]) == std::string::npos) continue;
    uint64_t ticket = 0;
    if (choose && !desk::QueueAnswer(icon.processId, desk::AnswerKind::kPopup, options["--choose"],
                                     &ticket)) {
      std::fputs("brevdesk: cannot queue the menu choice\n", stderr);
      return 1;
    }
    if (!desk::ClickIcon(icon, args[1] == "right" ? 1 : 0)) {
      desk::WithdrawAnswer(ticket);
      std::fputs("brevdesk: the icon did not take the click\n", stderr);
      return 1;
    }
    return choose ? AwaitChoice(ticket, icon.processId, options["--choose"], seconds) : 0;
  }
  if (byTip) {
    std::fprintf(stderr, "brevdesk: no icon's tip holds %s\n", Quoted(options["--tip"]).c_str());
  } else {
    std::fputs("brevdesk: no icon on the desktop\n", stderr);
  }
  return 1;
}

// What an answer of the kind answers, for the line that says it was queued.
std::string Answers(desk::AnswerKind kind) {
  switch (kind) {
    case desk::AnswerKind::kPopup: return "popup menu";
    case desk::AnswerKind::kBox: return "message box";
    case desk::AnswerKind::kFile: return "file dialog";
    case desk::AnswerKind::kFont: return "font dialog";
    case desk::AnswerKind::kColour: return "colour dialog";
  }
  return "";
}

// Queues an answer; boxes and dialogs do not wait for one, so it is queued before what shows
// them (also before any program runs), and only said to be queued.
int Queue(uint32_t pid, desk::AnswerKind kind, const std::string& text, const std::string& shown) {
  if (pid != 0 && !ProcessRuns(pid)) {
    std::fprintf(stderr, "brevdesk: no process %u runs: nothing would take the answer\n", pid);
    return 1;
  }
  if (!desk::QueueAnswer(pid, kind, text)) {
    const std::string why = standin_folder::WhyNoSessionFolder();
    std::fprintf(stderr, "brevdesk: cannot queue the answer%s%s\n", why.empty() ? "" : ": ",
                 Shown(why).c_str());
    return 1;
  }
  const std::string whose = pid != 0 ? "process " + std::to_string(pid) : "any process";
  std::printf("queued: %s answers the next %s of %s within %u s\n", shown.c_str(),
              Answers(kind).c_str(), whose.c_str(), desk::AnswerLifetimeMs() / 1000);
  return 0;
}

int Answer(const std::vector<std::string>& args, desk::AnswerKind kind) {
  if (args.size() < 2) return UsageError(Shown(args[0]) + " needs the answer");
  std::map<std::string, std::string> options;
  uint32_t pid = 0;
  std::string wrong = ReadOptions(args[0], args, 2, {"--pid"}, &options);
  if (wrong.empty()) wrong = ReadPid(options, &pid);
  if (!wrong.empty()) return UsageError(wrong);
  const std::string& text = args[1];
  wrong = WhatIsWrongWith(kind, text);
  if (!wrong.empty()) return UsageError(wrong);
  const char* nothing = kind == desk::AnswerKind::kPopup ? "\"\" (dismiss)" : "\"\" (cancel)";
  return Queue(pid, kind, text, text.empty() ? nothing : Quoted(text));
}

// The next file dialog: "<type>:<path>" (type 0 keeps the one shown); "" cancels.
int AnswerFile(const std::vector<std::string>& args) {
  if (args.size() < 2) return UsageError("answer-file needs a path (\"\" cancels)");
  std::map<std::string, std::string> options;
  uint32_t pid = 0;
  std::string wrong = ReadOptions(args[0], args, 2, {"--pid", "--type"}, &options);
  if (wrong.empty()) wrong = ReadPid(options, &pid);
  if (!wrong.empty()) return UsageError(wrong);
  const std::string type = options.count("--type") ? options["--type"] : "0";
  if (type.empty() || type.size() > 3 || type.find_first_not_of("0123456789") != std::string::npos)
    return UsageError("--type wants a type number, not " + Quoted(type));
  const std::string text = args[1].empty() ? "" : type + ":" + args[1];
  return Queue(pid, desk::AnswerKind::kFile, text,
               args[1].empty() ? "\"\" (cancel)" : Quoted(args[1]));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return UsageError("a command is needed");
  const std::string& command = args[0];
  if ((command == "--help" || command == "-h") && args.size() == 1) return Usage(stdout, 0);
  // Commands of a fixed number of arguments: the first one too many is named.
  const size_t wanted = command == "press" ? 2 : 1;
  if (command == "icons" || command == "hotkeys" || command == "press") {
    if (args.size() > wanted)
      return UsageError("an argument too many for " + Shown(command) + ": " + Quoted(args[wanted]));
    if (args.size() < wanted) return UsageError("press needs the keys (e.g. Ctrl+Shift+V)");
  }
  if (command == "icons") return DesktopReachable() ? ListIcons() : 1;
  if (command == "hotkeys") return DesktopReachable() ? ListHotKeys() : 1;
  if (command == "press") return Press(args[1]);
  if (command == "click-icon") return ClickIcon(args);
  if (command == "answer-box") return Answer(args, desk::AnswerKind::kBox);
  if (command == "answer-popup") return Answer(args, desk::AnswerKind::kPopup);
  if (command == "answer-file") return AnswerFile(args);
  if (command == "answer-font") return Answer(args, desk::AnswerKind::kFont);
  if (command == "answer-colour") return Answer(args, desk::AnswerKind::kColour);
  return UsageError("unknown command " + Quoted(command));
}
