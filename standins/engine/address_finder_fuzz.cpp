// The address finder over arbitrary text that ends where its allocation ends (no zero after
// it): asked at every '.', ':' and '@' with the start of the token around it, as the text
// check asks, and told the text's end. AddressSanitizer catches any read past the text, and an
// answer beyond it or not past the position aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "standins/engine/address_finder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto text = std::make_unique<char[]>(size);
  std::memcpy(text.get(), data, size);
  const char* begin = text.get();
  const char* end = begin + size;
  const char* token = begin;
  for (const char* p = begin; p < end; ++p) {
    if (*p == ' ' || *p == '\n' || *p == '\t') {
      token = p + 1;
      continue;
    }
    if (std::strchr(".:@", *p) == nullptr || *p == 0) continue;
    const char* found = engine_standin::FindAddressEnd(p, token, end);
    if (found != nullptr && (found <= p || found > end)) std::abort();
  }
  return 0;
}
