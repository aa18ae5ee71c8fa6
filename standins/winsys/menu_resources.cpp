// Menus from module resources (see winsys_menu.h): the menu data of resource_format.h read
// into menu bars and popups. Data from a file is checked whole; malformed data gives no menu.
#include <string>
#include <vector>

#include "standins/resources/resource_format.h"
#include "standins/winsys/internal.h"

namespace winsys {
namespace {

constexpr int kMaxDepth = 16;
constexpr size_t kItemHeader = 6;

// Reads items into m until the data ends (top level) or an end item (a popup's level).
bool ReadLevel(const uint8_t** p, const uint8_t* end, Menu m, bool popup, int depth) {
  while (*p < end) {
    if (static_cast<size_t>(end - *p) < kItemHeader) return false;
    const uint8_t kind = (*p)[0], flags = (*p)[1];
    const uint16_t id = resources::ReadLe16(*p + 2), length = resources::ReadLe16(*p + 4);
    *p += kItemHeader;
    if (static_cast<size_t>(end - *p) < length) return false;
    const std::string text(reinterpret_cast<const char*>(*p), length);
    *p += length;
    switch (kind) {
      case resources::kMenuEnd: return popup;
      case resources::kMenuCommand:
        if (!AppendMenu(m, MF_STRING | ((flags & resources::kMenuGreyed) ? MF_GRAYED : 0), id,
                        text.c_str()))
          return false;
        break;
      case resources::kMenuSeparator:
        if (!AppendMenu(m, MF_SEPARATOR, 0, nullptr)) return false;
        break;
      case resources::kMenuPopup: {
        if (depth >= kMaxDepth) return false;
        Menu sub = CreatePopupMenu();
        if (!ReadLevel(p, end, sub, true, depth + 1) ||
            !AppendMenu(m, MF_POPUP | MF_STRING, sub, text.c_str())) {
          DestroyMenu(sub);
          return false;
        }
        break;
      }
      default: return false;
    }
  }
  return !popup;
}

}  // namespace

Menu LoadMenuFromData(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) {
    detail::SetError(kErrResourceNotFound);
    return 0;
  }
  Menu bar = CreateMenu();
  const uint8_t* p = data;
  if (!ReadLevel(&p, data + size, bar, false, 0)) {
    DestroyMenu(bar);
    detail::SetError(kErrResourceNotFound);
    return 0;
  }
  return bar;
}

Menu LoadMenu(Instance module, const char* name) {
  const ResourceProvider* provider = CurrentResourceProvider();
  std::vector<uint8_t> data;
  if (provider == nullptr || provider->loadMenu == nullptr || name == nullptr ||
      !provider->loadMenu(module, name, &data)) {
    detail::SetError(kErrResourceNotFound);
    return 0;
  }
  return LoadMenuFromData(data.data(), data.size());
}

}  // namespace winsys
