// The program BrevoranMenu: its arguments joined into one Windows-1252 command line, quoted
// so that the menu host's own splitting gives them back, then the menu host's entry. The
// exit status is the entry's value (its low 8 bits).
#include <string>

#include "menuhost/menu_startup.h"
#include "menuhost/program_file.h"
#include "platform/system/sys_command_line.h"
#include "platform/system/sys_signals.h"
#include "platform/text/text_convert.h"

namespace {
// The entry's value when the command line cannot be prepared (-1), as an exit status.
constexpr int kNoCommandLine = 0xFF;
}  // namespace

int main(int argc, char** argv) {
  // Staged updates are copied at start: a copy past the file-size limit fails and is
  // reported (start code 25) instead of ending the program.
  SYS_IgnoreFileSizeSignal();
  std::string line;
  for (int i = 1; i < argc; ++i) {
    // An argument without a Windows-1252 form (the conversion does not give it back): the
    // command line cannot be prepared.
    std::string ansi(argv[i]);
    if (TXT_Utf8ToCp1252(ansi.c_str(), ansi.data()) != 0) return kNoCommandLine;
    ansi.resize(std::char_traits<char>::length(ansi.c_str()));
    std::string back(ansi.size() * 3 + 1, '\0');
    if (TXT_Cp1252ToUtf8(ansi.c_str(), back.data(), static_cast<int32_t>(back.size())) != 0 ||
        std::string(back.c_str()) != argv[i]) {
      return kNoCommandLine;
    }
    SYS_AppendArgument(&line, ansi);
  }
  return MENU_WinMain(MENU_ProgramInstance(), line.c_str()) & 0xFF;
}
