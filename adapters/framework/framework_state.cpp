/*
 * Keeps the framework's process-wide state and the adapter-side record copied at module attach. It
 * routes engine queries through the bound ifXR and adapter requests through the record's request
 * function, and both answer 0 while unbound.
 */
#include "adapters/framework/framework_state.h"

#include "adapters/framework/adapter_exports.h"
#include "adapters/framework/adapter_side.h"

namespace {
AdapterSideRecord g_side{};
}

FrameworkState& FW() {
  static FrameworkState state;
  return state;
}

int32_t ADAPT_AskEngine(int32_t selector, intptr_t first, intptr_t second) {
  if (FW().ifXR == nullptr) return 0;
  return static_cast<int32_t>(
      FW().ifXR(selector, static_cast<int32_t>(first), static_cast<int32_t>(second)));
}

const AdapterSideRecord& ADAPT_Side() { return g_side; }

intptr_t ADAPT_Request(int32_t code, intptr_t argument) {
  return g_side.request != nullptr ? g_side.request(code, argument) : 0;
}

int32_t ADAPT_ModuleEntry(const AdapterSideRecord* side, void* module, int32_t reason) {
  if (reason == kModuleAttach) {
    ADAPT_KeepExports();
    if (side != nullptr) g_side = *side;
    FW().adapterModule = module;
    // Attach and detach report success (1) only when the adapter side answers its request with 0.
    return ADAPT_Request(kReqModuleAttach, reinterpret_cast<intptr_t>(module)) == 0 ? 1 : 0;
  }
  if (reason == kModuleDetach) {
    return ADAPT_Request(kReqModuleDetach, reinterpret_cast<intptr_t>(module)) == 0 ? 1 : 0;
  }
  return 1;
}
