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
  slots.idXR = reinterpret_cast<void**>(&bound::idXR);
  slots.GDSW = reinterpret_cast<void**>(&bound::GDSW);
  slots.GetFenXRFlags = reinterpret_cast<void**>(&bound::GetFenXRFlags);
  slots.fiWL = reinterpret_cast<void**>(&bound::fiWL);
  slots.gObj = reinterpret_cast<void**>(&bound::gObj);
  slots.ClWnd = reinterpret_cast<void**>(&bound::ClWnd);
  slots.myShowWindow = reinterpret_cast<void**>(&bound::myShowWindow);
  slots.myEnableWindow = reinterpret_cast<void**>(&bound::myEnableWindow);
  slots.myGetSystemInfo = reinterpret_cast<void**>(&bound::myGetSystemInfo);
  slots.HideTBToolbars = reinterpret_cast<void**>(&bound::HideTBToolbars);
  ADAPT_SetEngineSlots(slots);
  FindEngineSlots find{};
  find.vaXR = reinterpret_cast<void**>(&bound::vaXR);
  find.SSTTR = reinterpret_cast<void**>(&bound::SSTTR);
  find.frRp = reinterpret_cast<void**>(&bound::frRp);
  find.mySetCursor = reinterpret_cast<void**>(&bound::mySetCursor);
  find.veXR = reinterpret_cast<void**>(&bound::veXR);
  find.glXR = reinterpret_cast<void**>(&bound::glXR);
  ADAPT_SetFindEngineSlots(find);
  // This adapter's callers describe no text attributes: the styled find's services are empty.
  ADAPT_SetStyledFindServices(ADAPT_EmptyStyledFindServices());
}

__attribute__((destructor)) void Detach() {
  DOC_Close(kCloseHostGone);
  ADAPT_ModuleEntry(nullptr, OwnModule(), kModuleDetach);
}

}  // namespace
