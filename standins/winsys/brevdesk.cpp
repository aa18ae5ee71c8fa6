// brevdesk: the desktop user at a terminal. Lists the notification icons and hot keys of the
// user's processes, presses key combinations, clicks icons and answers the next popup menu or
// message box another process shows, so that a program can be driven without a screen.
// Exit status: 0 done; 1 a failure, said on standard error (no desktop in the runtime folder,
// nobody took the keys, no such icon...); 2 a usage error.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "standins/private_folder.h"
#include "standins/winsys/winsys_desk.h"
#include "standins/winsys/winsys_test.h"

namespace {

using namespace winsys;

constexpr char kUsage[] =
    "usage: brevdesk icons\n"
    "       brevdesk hotkeys\n"
    "       brevdesk press KEYS                 (e.g. Ctrl+Shift+V)\n"
    "       brevdesk click-icon left|right [--tip TEXT] [--choose ITEM]\n"
    "       brevdesk answer-box BUTTON [--pid N] (OK, Cancel, Yes, No, ...)\n"
    "       brevdesk answer-popup ITEM [--pid N]\n"
    "       brevdesk answer-file PATH [--type N] [--pid N]   (\"\" cancels)\n"
    "       brevdesk answer-font FACE,POINTS[,bold][,italic][,underline][,strike] [--pid N]\n"
    "       brevdesk answer-colour RRGGBB [--pid N]\n"
    "Plays the desktop user of the programs that run with this XDG_RUNTIME_DIR. icons lists\n"
    "one icon a line: process id, window, icon id and tip; hotkeys one hot key a line: process\n"
    "id, keys and id (tab-separated). Exit status: 0 done, 1 failed, 2 usage error.\n";

int Usage(FILE* out = stderr, int status = 2) {
  std::fputs(kUsage, out);
  return status;
}

// The desktop of this runtime folder exists once a program of the suite has run there; without
// it nothing can be listed, pressed or clicked.
bool DesktopReachable() {
  const std::string folder = standin_folder::PrivateFolderPath("winsys");
  struct stat st;
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  std::fprintf(stderr, "brevdesk: no desktop in the runtime folder %s: no program runs there\n",
               folder.c_str());
  return false;
}

// Options after the command's own arguments: "--name value" pairs.
bool Option(const std::vector<std::string>& args, size_t from, const char* name,
            std::string* value) {
  for (size_t i = from; i + 1 < args.size(); i += 2)
    if (args[i] == name) {
      *value = args[i + 1];
      return true;
    }
  return false;
}

bool OptionsWellFormed(const std::vector<std::string>& args, size_t from,
                       std::initializer_list<const char*> known) {
  if ((args.size() - from) % 2 != 0) return false;
  for (size_t i = from; i < args.size(); i += 2) {
    bool ok = false;
    for (const char* k : known) ok = ok || args[i] == k;
    if (!ok) return false;
  }
  return true;
}

bool ParsePid(const std::vector<std::string>& args, size_t from, uint32_t* pid) {
  std::string text;
  *pid = 0;
  if (!Option(args, from, "--pid", &text)) return true;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v == 0 || v > 0xFFFFFFFFul) return false;
  *pid = static_cast<uint32_t>(v);
  return true;
}

int ListIcons() {
  for (const auto& i : desk::Icons())
    std::printf("%u\t%u\t%u\t%s\n", i.processId, i.window, i.id, desk::Utf8(i.tip).c_str());
  return 0;
}

int ListHotKeys() {
  for (const auto& h : test::HotKeys())
    std::printf("%u\t%s\t%d\n", h.processId, desk::KeysName(h.modifiers, h.vk).c_str(), h.id);
  return 0;
}

int Press(const std::string& keys) {
  uint32_t modifiers = 0, vk = 0;
  if (!desk::ParseKeys(keys, &modifiers, &vk)) {
    std::fprintf(stderr, "brevdesk: unknown keys \"%s\"\n", keys.c_str());
    return Usage();
  }
  if (!DesktopReachable()) return 1;
  if (!test::PressHotKey(modifiers, vk)) {
    std::fprintf(stderr, "brevdesk: nobody took %s\n", desk::KeysName(modifiers, vk).c_str());
    return 1;
  }
  return 0;
}

int ClickIcon(const std::vector<std::string>& args) {
  if (args.size() < 2 || (args[1] != "left" && args[1] != "right") ||
      !OptionsWellFormed(args, 2, {"--tip", "--choose"}))
    return Usage();
  if (!DesktopReachable()) return 1;
  std::string tip, item;
  const bool byTip = Option(args, 2, "--tip", &tip);
  const bool choose = Option(args, 2, "--choose", &item);
  const uint32_t self = static_cast<uint32_t>(getpid());
  for (const auto& icon : desk::Icons()) {
    if (icon.processId == self) continue;
    if (byTip && desk::Utf8(icon.tip).find(tip) == std::string::npos) continue;
    if (choose && !desk::QueueAnswer(icon.processId, desk::AnswerKind::kPopup, item)) {
      std::fputs("brevdesk: cannot queue the menu choice\n", stderr);
      return 1;
    }
    if (!desk::ClickIcon(icon, args[1] == "right" ? 1 : 0)) {
      std::fputs("brevdesk: the icon did not take the click\n", stderr);
      return 1;
    }
    return 0;
  }
  std::fputs("brevdesk: no such icon\n", stderr);
  return 1;
}

int Answer(const std::vector<std::string>& args, desk::AnswerKind kind) {
  uint32_t pid = 0;
  if (args.size() < 2 || !OptionsWellFormed(args, 2, {"--pid"}) || !ParsePid(args, 2, &pid))
    return Usage();
  std::string text = args[1];
  if (kind == desk::AnswerKind::kBox && desk::ButtonId(text) == 0) {
    std::fprintf(stderr, "brevdesk: unknown button \"%s\"\n", text.c_str());
    return 2;
  }
  return desk::QueueAnswer(pid, kind, text) ? 0 : 1;
}

// The next file dialog: "<type>:<path>" (type 0 keeps the one shown); "" cancels.
int AnswerFile(const std::vector<std::string>& args) {
  uint32_t pid = 0;
  std::string type = "0";
  if (args.size() < 2 || !OptionsWellFormed(args, 2, {"--pid", "--type"}) ||
      !ParsePid(args, 2, &pid))
    return Usage();
  Option(args, 2, "--type", &type);
  if (type.empty() || type.size() > 3 || type.find_first_not_of("0123456789") != std::string::npos)
    return Usage();
  const std::string text = args[1].empty() ? "" : type + ":" + args[1];
  return desk::QueueAnswer(pid, desk::AnswerKind::kFile, text) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string& command = args[0];
  if ((command == "--help" || command == "-h") && args.size() == 1) return Usage(stdout, 0);
  if (command == "icons" && args.size() == 1) return DesktopReachable() ? ListIcons() : 1;
  if (command == "hotkeys" && args.size() == 1) return DesktopReachable() ? ListHotKeys() : 1;
  if (command == "press" && args.size() == 2) return Press(args[1]);
  if (command == "click-icon") return ClickIcon(args);
  if (command == "answer-box") return Answer(args, desk::AnswerKind::kBox);
  if (command == "answer-popup") return Answer(args, desk::AnswerKind::kPopup);
  if (command == "answer-file") return AnswerFile(args);
  if (command == "answer-font") return Answer(args, desk::AnswerKind::kFont);
  if (command == "answer-colour") return Answer(args, desk::AnswerKind::kColour);
  return Usage();
}
