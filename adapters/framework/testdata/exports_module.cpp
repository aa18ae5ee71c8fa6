// A module linking the framework as an adapter does: its entry hands the framework an empty
// adapter side, which keeps the framework's exports in the module.
#include "adapters/framework/adapter_side.h"

namespace {
__attribute__((constructor)) void Attach() {
  static const AdapterSideRecord side{};
  ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
}
}  // namespace
