// Feeds arbitrary bytes to the BSER readers with plain and dotted keys.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ipc/bser_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks how many leading bytes form a key of our own; the rest is the message.
  std::string tailKey;
  if (size > 0) {
    size_t keyLength = data[0] % 16;
    if (keyLength + 1 > size) keyLength = size - 1;
    tailKey.assign(reinterpret_cast<const char*>(data + 1), keyLength);
    tailKey = tailKey.c_str();  // up to an embedded zero
    data += 1 + keyLength;
    size -= 1 + keyLength;
  }
  // An exact-size copy, so that any read past the end is caught.
  std::vector<uint8_t> copy(data, data + size);
  IpcMessageReader* r =
      MSG_OpenReader(copy.empty() ? nullptr : copy.data(), static_cast<int32_t>(copy.size()), 0);
  const char* keys[] = {"a", "_msgName", "", "blk.x", "blk.deep.y", "a.", ".a", tailKey.c_str()};
  for (const char* key : keys) {
    int32_t kind = 0, valueSize = 0;
    MSG_GetInfo(r, key, &kind, &valueSize);
    int32_t i32 = 0;
    MSG_Get(r, key, BSER_INT32, &i32);
    int64_t i64 = 0;
    MSG_Get(r, key, BSER_INT64, &i64);
    char text[8];
    MSG_Get(r, key, BSER_STRING, text, sizeof text);
    MSG_Get(r, key, BSER_STRING, text, 0);
    uint8_t bin[8];
    int32_t binSize = sizeof bin;
    MSG_Get(r, key, BSER_BINARY, bin, &binSize);
    MSG_Get(r, key, BSER_BLOCK, &i32);
  }
  MSG_CloseReader(r);
  return 0;
}
