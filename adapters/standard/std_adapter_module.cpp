// StdAdapter.dll's module entry: hands the adapter side, the integrator client and the engine
// slots to the framework when the library is loaded, closes and detaches when it is unloaded.
#include "adapters/framework/adapter_open.h"
#include "adapters/framework/adapter_side.h"
#include "adapters/framework/find_support.h"
#include "adapters/framework/integrator_client.h"
#include "adapters/framework/styled_find.h"
#include "adapters/standard/brev_std_adapter_bindings/bound_functions.h"
#include "adapters/standard/em_entry.h"
#include "platform/system/sys_module_name.h"

namespace {

void* OwnModule() { return DLIB_GetAddressModule(reinterpret_cast<const void*>(&OwnModule)); }

__attribute__((constructor)) void Attach() {
  const AdapterSideRecord side = STD_AdapterSide();
  STD_SetModule(OwnModule());
  STD_SetIntegration(StdIntegration{&ADAPT_FetchIntegrationData, &ADAPT_CheckAdapterModule,
                                    &ADAPT_FreeEngineRecord});
  ADAPT_ModuleEntry(&side, OwnModule(), kModuleAttach);
  ADAPT_SetEngineSlots(ADAPT_BOUND_ENGINE_SLOTS(bound));
  ADAPT_SetFindEngineSlots(ADAPT_BOUND_FIND_SLOTS(bound));
  // This adapter's callers describe no text attributes: the styled find's services are empty.
  ADAPT_SetStyledFindServices(ADAPT_EmptyStyledFindServices());
}

__attribute__((destructor)) void Detach() {
  DOC_Close(kCloseHostGone);
  ADAPT_ModuleEntry(nullptr, OwnModule(), kModuleDetach);
}

}  // namespace
