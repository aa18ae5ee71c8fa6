// Menu data from resources on any bytes: either no menu or a menu whose every level can be
// walked, bounded in depth, and destroyed whole.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/testenv/fuzz_scratch.h"

namespace {

// Walks every level below m; a level deeper than the reader allows is a fault.
int Walk(winsys::Menu m, int depth) {
  if (depth > 17) std::abort();
  int items = 0;
  const int n = winsys::GetMenuItemCount(m);
  for (int i = 0; i < n; ++i) {
    char text[300];
    winsys::GetMenuString(m, static_cast<uint32_t>(i), text, sizeof text, winsys::MF_BYPOSITION);
    if (std::strlen(text) >= sizeof text) std::abort();
    ++items;
    if (winsys::Menu sub = winsys::GetSubMenu(m, i)) items += Walk(sub, depth + 1);
  }
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    setenv("XDG_RUNTIME_DIR", brev_testing::FuzzScratchFolder("menufuzz"), 1);
    return true;
  }();
  (void)ready;
  winsys::Menu bar = winsys::LoadMenuFromData(data, size);
  if (bar == 0) return 0;
  Walk(bar, 0);
  std::vector<winsys::Menu> subs;
  for (int i = 0; i < winsys::GetMenuItemCount(bar); ++i)
    if (winsys::Menu sub = winsys::GetSubMenu(bar, i)) subs.push_back(sub);
  if (!winsys::DestroyMenu(bar)) std::abort();
  for (winsys::Menu sub : subs)
    if (winsys::IsMenu(sub)) std::abort();  // every level goes with the bar
  return 0;
}
