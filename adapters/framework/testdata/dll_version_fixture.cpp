// A library answering DllGetVersion with 5.2 (its file version says otherwise).
#include <cstdint>

#include "interfaces/dll_version.h"

extern "C" __attribute__((visibility("default"))) int32_t DllGetVersion(DllVersionInfo* info) {
  if (info == nullptr || info->size != sizeof(DllVersionInfo)) return -1;
  info->major = 5;
  info->minor = 2;
  return 0;
}
