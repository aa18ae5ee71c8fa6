// A module exporting an entry of the same name as the menu host's program. Its caller lives in
// another file, so the call goes through the dynamic linker as any call between objects does.
#include <cstdint>
#include <cstring>

#include "platform/system/export.h"

BREV_EXPORT int32_t ifDL(int16_t, int32_t, void* buffer) {
  std::memcpy(buffer, "OwnModule", 10);
  return 77;
}
