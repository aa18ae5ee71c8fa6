// StdAdapter.dll's module entry: hands the adapter side and the engine slots to the framework
// when the library is loaded, closes and detaches when it is unloaded.
#include "adapters/framework/adapter_open.h"
#include "adapters/framework/adapter_side.h"
#include "adapters/standard/brev_std_adapter_bindings/bound_functions.h"
#include "adapters/standard/em_entry.h"
#include "platform/system/sys_module_name.h"

namespace {

void* OwnModule() { return DLIB_GetAddressModule(reinterpret_cast<const void*>(&OwnModule)); }

__attribute__((constructor)) void Attach() {
  const AdapterSideRecord side = STD_AdapterSide();
  STD_SetModule(OwnModule());
  ADAPT_ModuleEntry(&side, OwnModule(), kModuleAttach);
  FrameworkEngineSlots slots{};
  slots.glXR = reinterpret_cast<void**>(&bound::glXR);
  slots.IsSpCustEl = reinterpret_cast<void**>(&bound::IsSpCustEl);
  slots.HandleFichierPC = reinterpret_cast<void**>(&bound::HandleFichierPC);
  slots.inXR = reinterpret_cast<void**>(&bound::inXR);
  slots.eiXR = reinterpret_cast<void**>(&bound::eiXR);
  slots.fiXR = reinterpret_cast<void**>(&bound::fiXR);
  slots.alXR = reinterpret_cast<void**>(&bound::alXR);
  slots.ifXR = reinterpret_cast<void**>(&bound::ifXR);
  slots.ModifierDown = reinterpret_cast<void**>(&bound::ModifierDown);
  slots.EventKeyEx = reinterpret_cast<void**>(&bound::EventKeyEx);
  ADAPT_SetEngineSlots(slots);
}

__attribute__((destructor)) void Detach() {
  DOC_Close(kCloseHostGone);
  ADAPT_ModuleEntry(nullptr, OwnModule(), kModuleDetach);
}

}  // namespace
