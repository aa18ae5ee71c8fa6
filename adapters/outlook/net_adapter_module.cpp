// NetAdapter.dll's module entry: hands the adapter side and the engine slots to the framework
// when the library is loaded, shuts the adapter down and detaches when it is unloaded.
#include "adapters/outlook/net_entry.h"
#include "platform/system/sys_module_name.h"

namespace {

void* OwnModule() { return DLIB_GetAddressModule(reinterpret_cast<const void*>(&OwnModule)); }

__attribute__((constructor)) void Attach() { OL_ModuleAttach(OwnModule()); }

__attribute__((destructor)) void Detach() { OL_ModuleDetach(OwnModule()); }

}  // namespace
