// build_english_lexicon: compiles one dialect's lexicon sources (written by
// scripts/gen_english_lexicon.py) into a lexicon file.
//   build_english_lexicon <source folder> <lexicon file>
// Prints the word counts and the compile rate; the compiler's reports go to standard error.
// Paths and the sources' lines in reports are shown escaped for the terminal.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "modules/english/tools/lexicon_builder.h"
#include "platform/system/sys_signals.h"
#include "platform/text/text_escape.h"

int main(int argc, char** argv) {
  SYS_IgnoreFileSizeSignal();  // a write past the file-size limit is reported as a failed build
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <source folder> <lexicon file>\n",
                 TXT_EscapeForTerminal(argv[0]).c_str());
    return 2;
  }
  LEXB_InstallEngineCalls();
  LexiconBuildStats stats;
  auto start = std::chrono::steady_clock::now();
  int32_t r = LEXB_Build(argv[1], argv[2], &stats);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!stats.report.empty()) std::fputs(TXT_EscapeLinesForTerminal(stats.report).c_str(), stderr);
  if (r != kLexBuildDone) {
    std::fprintf(stderr, "%s: build failed (%d)\n", TXT_EscapeForTerminal(argv[2]).c_str(),
                 static_cast<int>(r));
    return 1;
  }
  std::ifstream main(std::string(argv[1]) + "/main.lex");
  long lines = 0;
  for (std::string l; std::getline(main, l);) ++lines;
  std::printf(
      "%s: %d main, %d variant, %d termination, %d reference, %d ending, %d alternative words; "
      "%ld main lines in %.2f s (%.0f lines/s)\n",
      TXT_EscapeForTerminal(argv[2]).c_str(), stats.words[0], stats.words[1], stats.words[2],
      stats.words[3], stats.words[4], stats.words[5], lines, seconds,
      seconds > 0 ? lines / seconds : 0.0);
  return 0;
}
