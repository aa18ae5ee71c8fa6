// The RTF reader on any bytes; what the writer makes of the result reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "standins/richedit/rich_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  richedit::RichText t = richedit::ReadRtf(in, richedit::CharFormat{});
  std::string rtf = richedit::WriteRtf(t);
  richedit::RichText back = richedit::ReadRtf(rtf, richedit::CharFormat{});
  if (back.text() != t.text()) std::abort();
  return 0;
}
