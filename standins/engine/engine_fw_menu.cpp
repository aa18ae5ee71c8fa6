// The engine stand-in's entries for the adapter framework's product menu: the rebuild of the
// scope menus, recorded and answered from the script.
#include <cstdint>
#include <string>

#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

extern "C" STANDIN_API int32_t RebuildScopeMenus(int32_t kind) {
  return engine_standin::Call("RebuildScopeMenus", "RebuildScopeMenus " + std::to_string(kind))
      .value;
}

namespace {

const engine_standin::OfferNames kFrameworkMenuNames{{"RebuildScopeMenus", &RebuildScopeMenus}};

}  // namespace
