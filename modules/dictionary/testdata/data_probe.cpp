// A dictionary data module ('DiNd') for the module's start-up tests: it says it serves the
// dictionary (ifDL 8 answers 0x10) and exports the four functions the module binds, each
// failing (the content itself is not looked at by these tests).
#include <cstdint>

#define PROBE_API extern "C" __attribute__((visibility("default")))

PROBE_API intptr_t ifDL(int16_t code, int32_t, intptr_t) { return code == 8 ? 0x10 : 0; }
PROBE_API int32_t DIC_SessionOpen(intptr_t* session) {
  if (session != nullptr) *session = 0;
  return 1;
}
PROBE_API int32_t DIC_SessionClose(intptr_t) { return 0; }
PROBE_API int32_t DIC_DicoIndexLookup(intptr_t, const char*, const void*, void*, int32_t) {
  return 1;
}
PROBE_API int32_t DIC_DicoDataRead(intptr_t, const char*, const char*, void*) { return 1; }
