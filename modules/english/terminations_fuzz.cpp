// Reads arbitrary bytes as a terminations file, plainly and as UTF-8 with reversed endings,
// into a table, a prefix text and per-code flags; then cleans each line with a code list.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "modules/english/english_fuzz_support.h"
#include "modules/english/lexicon_format.h"
#include "modules/english/terminations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enfuzz::SetUpOnce();
  static WordList* plain = entest::NewList();
  static WordList* twoByte = entest::NewList(2, 1, 0xC0);
  std::string path = enfuzz::Scratch("term", data, size);
  SysPath* p = PATH_FromUtf8(path.c_str());
  for (int32_t options : {0, kTermUtf8 | kTermReverse}) {
    uint8_t table[kLexTerminationsSize];
    uint8_t flags[kLexCodeFlagsSize];
    entest::Buffer prefix, report;
    TERM_ReadFile(MORPH_CodeSourceLine, p, options ? twoByte : plain, table, &prefix.tb, flags,
                  &report.tb, options);
  }
  PATH_Free(p);
  std::remove(path.c_str());
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    line.resize(std::strlen(line.c_str()));
    line.append(4, '\0');
    int16_t code = 0;
    uint8_t bytes[3];
    TERM_CleanEntryLine(line.data(), "+AB(q)-CD+EF", &code, bytes, sizeof bytes);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return 0;
}
