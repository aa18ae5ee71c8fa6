// Compiles arbitrary text with -M and fuzzed options (the bytes before the first zero) with
// the real coder, in both modes, into lists with and without per-code flags.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "modules/english/english_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enfuzz::SetUpOnce();
  std::string all(reinterpret_cast<const char*>(data), size);
  size_t zero = all.find('\0');
  std::string options = "-M" + all.substr(0, zero == std::string::npos ? 0 : zero);
  std::string text = zero == std::string::npos ? all : all.substr(zero + 1);
  text.resize(std::strlen(text.c_str()));
  for (int32_t mode : {int32_t{0}, int32_t{kCompileMainLexicon}}) {
    for (uint8_t flags : {uint8_t{0}, uint8_t{kWLUseCodeFlags}}) {
      WordList* list = entest::NewList(2, 1, 0x80, flags);
      entest::Buffer b1, b2, b3, b4, b5;
      LexiconReports reports{&b1.tb, &b2.tb, &b3.tb, &b4.tb, &b5.tb};
      LEXC_Compile(text.c_str(), mode ? "\x01" : nullptr, list, options.c_str(), mode, &reports);
      DiFr(list);
    }
  }
  return 0;
}
