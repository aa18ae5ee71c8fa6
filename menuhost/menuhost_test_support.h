// Helpers shared by the menu host's tests: the Windows form of a native path and the items
// of a menu as text. Test code only; the thread that owns the menu calls MenuItems.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"

namespace menuhost_testing {

// The path as the program sees it ("Z:\tmp\..."), empty when it has no such form.
inline std::string WindowsOf(const std::filesystem::path& native) {
  SysPath* p = PATH_FromNative(native.c_str());
  char text[1024] = "";
  PATH_ToUtf8(p, text, sizeof text);
  PATH_Free(p);
  return text;
}

// "text", "text (grey)", "-" or "text >" per item.
inline std::vector<std::string> MenuItems(uint32_t menu) {
  std::vector<std::string> out;
  for (int i = 0; i < winsys::GetMenuItemCount(menu); ++i) {
    uint32_t state = winsys::GetMenuState(menu, i, winsys::MF_BYPOSITION);
    if (state & winsys::MF_SEPARATOR) {
      out.push_back("-");
      continue;
    }
    char text[300] = "";
    winsys::GetMenuString(menu, i, text, sizeof text, winsys::MF_BYPOSITION);
    std::string item = text;
    if (winsys::GetSubMenu(menu, i) != 0) item += " >";
    if (state & winsys::MF_GRAYED) item += " (grey)";
    out.push_back(item);
  }
  return out;
}

}  // namespace menuhost_testing
