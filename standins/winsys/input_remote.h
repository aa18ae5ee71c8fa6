// User input across processes: what the desktop user does to another process's window
// (bring it to the front, type while it is in front, run a menu-bar loop on it) travels to
// the owning process as a desktop request and is carried out there, on the window's thread,
// as if the user had acted in that process. Peers are the same user (the desktop's sockets).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "standins/winsys/desktop_format.h"
#include "standins/winsys/winsys_types.h"

namespace winsys::detail {
// A menu-bar loop on the window's thread that opens the bar item at barPos and chooses what
// choose answers for its popup after WM_INITMENUPOPUP (0 dismisses); the choice is posted as
// WM_COMMAND. False for a window without a menu bar.
bool RunMenuBarLoopChoosing(Window w, int barPos,
                            const std::function<uint32_t(Menu popup)>& choose);
}  // namespace winsys::detail

namespace winsys::desktop {

// Sender side: false when the owner could not be reached or refused.
bool ActivateForeign(Window w);
bool ForwardKey(Window w, uint32_t vk, bool up);
bool MenuBarLoopForeign(Window w, const std::string& barItem, const std::string& item);

// Owner side: carries out an input request for one of this process's windows.
bool ServeInput(const Request& request, int64_t* result);
// Sends an input request to the window's owner and waits for its answer (desktop.cpp).
bool SendInputRequest(const Request& request, int64_t* result);

// Menu text compared as the user reads it: ampersands left out.
std::string MenuTextShown(const std::string& text);

}  // namespace winsys::desktop
