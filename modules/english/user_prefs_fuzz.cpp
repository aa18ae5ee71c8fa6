// Stored preference records of any length and content, both keys: the byte-order callback
// both ways and the converter of older forms.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modules/english/user_prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint32_t key : {kPrefKeyOptions, kPrefKeyDictionaries}) {
    std::vector<uint8_t> record(data, data + size);
    int32_t length = static_cast<int32_t>(size);
    UP_ByteOrderCallback(key, 0, record.data(), length, 0);
    void* out = nullptr;
    int32_t outLength = 0;
    cPlV(key, 0, record.data(), length, &out, &outLength);
    std::free(out);
    UP_ByteOrderCallback(key, 0, record.data(), length, kPrefToStored);
  }
  return 0;
}
