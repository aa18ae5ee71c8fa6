// A module linking the framework as an adapter does: its entry hands the framework an empty
// adapter side, which keeps the framework's exports in the module.
#include "adapters/framework/adapter_side.h"

namespace {
__attribute__((constructor)) void Attach() {
  static const AdapterSideRecord side{};
  ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
}
}  // namespace

// The adapter's own window request, as the framework looks it up by name: remembers the
// last call for the test.
namespace {
int32_t g_lastWwP = 0;
}
extern "C" __attribute__((visibility("default"))) int32_t eWwP(int32_t code, int32_t document,
                                                               int32_t, int32_t, int32_t, int32_t) {
  g_lastWwP = code * 1000 + document;
  return 0;
}
extern "C" __attribute__((visibility("default"))) int32_t LastWwP() { return g_lastWwP; }
