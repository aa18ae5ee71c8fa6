// Helpers shared by the menu host's tests: the Windows form of a native path, the items of a
// menu as text and a socket file to plant. Test code only; the thread that owns the menu calls
// MenuItems.
#pragma once
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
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

// A socket file at the path (the socket itself closed again).
inline bool MakeSocketFile(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.string().size() >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool made = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (fd >= 0) close(fd);
  return made;
}

}  // namespace menuhost_testing
