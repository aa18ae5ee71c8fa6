// build_xprs_lexicon: compiles the proper-name lexicon's sources (written by
// scripts/gen_propernames_lexicon.py) into a lexicon file of kind 'Xprs'.
//   build_xprs_lexicon <source folder> <lexicon file> <dialect>
// Paths and the sources' lines in reports are shown escaped for the terminal.
#include <cstdio>
#include <cstring>

#include "modules/propernames/tools/xprs_lexicon.h"
#include "platform/system/sys_signals.h"
#include "platform/text/text_escape.h"

int main(int argc, char** argv) {
  SYS_IgnoreFileSizeSignal();  // a write past the file-size limit is reported as a failed build
  if (argc != 4 || std::strlen(argv[3]) != 2) {
    std::fprintf(stderr, "usage: %s <source folder> <lexicon file> <dialect, two letters>\n",
                 TXT_EscapeForTerminal(argv[0]).c_str());
    return 2;
  }
  LEXB_InstallEngineCalls();
  LexiconBuildStats stats;
  const int32_t r = XPRS_BuildLexicon(argv[1], argv[2], argv[3], &stats);
  if (!stats.report.empty()) std::fputs(TXT_EscapeLinesForTerminal(stats.report).c_str(), stderr);
  if (r != kLexBuildDone) {
    std::fprintf(stderr, "%s: build failed (%d)\n", TXT_EscapeForTerminal(argv[2]).c_str(),
                 static_cast<int>(r));
    return 1;
  }
  std::printf("%s: %d names, %d name forms\n", TXT_EscapeForTerminal(argv[2]).c_str(),
              stats.words[0], stats.words[3]);
  return 0;
}
