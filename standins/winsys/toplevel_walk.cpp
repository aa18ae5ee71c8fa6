// The order of top-level windows across the user's processes, front first: topmost windows
// before the others, and within each group the foreground window of another process, this
// process's windows in z-order, then other processes' windows. EnumWindows and the
// top-level walk (GetTopWindow, GetWindow) share it, so a window of another process in front
// is seen in front by both.
#include <algorithm>

#include "standins/winsys/desktop.h"
#include "standins/winsys/internal.h"

namespace winsys::detail {

std::vector<Window> TopLevelOrder() {
  struct Entry {
    Window window;
    bool topmost;
  };
  std::vector<Entry> list;
  std::vector<desktop::TopEntry> foreign = desktop::ForeignWindows();
  Window fg = 0;
  uint32_t fgPid = 0;
  desktop::ReadForeground(&fg, &fgPid);
  const bool fgForeign = fg != 0 && !desktop::IsOwnHandle(fg);
  if (fgForeign) {
    auto it = std::find_if(foreign.begin(), foreign.end(),
                           [fg](const desktop::TopEntry& e) { return e.window == fg; });
    list.push_back(Entry{fg, it != foreign.end() && it->topmost});
  }
  {
    Guard lk(S().mu);
    for (Window t : S().topLevel) {
      WindowObj* o = Find(t);
      if (o && o->created && !o->destroying)
        list.push_back(Entry{t, (o->exStyle & WS_EX_TOPMOST) != 0});
    }
  }
  for (const auto& e : foreign)
    if (!(fgForeign && e.window == fg)) list.push_back(Entry{e.window, e.topmost});
  std::stable_partition(list.begin(), list.end(), [](const Entry& e) { return e.topmost; });
  std::vector<Window> out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back(e.window);
  return out;
}

bool TopLevelNeighbour(Window w, uint32_t cmd, Window* out) {
  const std::vector<Window> order = TopLevelOrder();
  auto it = std::find(order.begin(), order.end(), w);
  if (it == order.end()) return false;
  switch (cmd) {
    case GW_HWNDFIRST: *out = order.front(); return true;
    case GW_HWNDLAST: *out = order.back(); return true;
    case GW_HWNDNEXT: *out = it + 1 == order.end() ? 0 : *(it + 1); return true;
    case GW_HWNDPREV: *out = it == order.begin() ? 0 : *(it - 1); return true;
    default: return false;
  }
}

}  // namespace winsys::detail
