// A library answering DllGetVersion with 5.2 (its file version says otherwise).
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t DllGetVersion(uint32_t* info) {
  if (info == nullptr || info[0] != 20) return -1;
  info[1] = 5;
  info[2] = 2;
  return 0;
}
