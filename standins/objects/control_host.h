// The control host window: a window of class "AtlAxWin71" whose title "<class>:" makes it
// create an object of that control class when it is created. Control classes are registered
// by name by the libraries that serve them while they are loaded; the object makes the host's
// first child window (its view). The host answers the registered message "WM_ATLGETCONTROL"
// with the control's Unknown pointer (no new reference: valid while the host lives; callers
// query it for what they need) and "WM_ATLGETHOST" with 0 (no host object is offered). The
// host resizes its first child to its client area, hands it the focus it is given, and
// releases the control when destroyed.
// Part of "ole32.dll". Registration: any thread; the windows: the thread that made them.
#pragma once
#include <cstdint>

#include "standins/objects/objects.h"
#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace objects {

inline constexpr char kControlHostClass[] = "AtlAxWin71";
inline constexpr char kGetHostMessage[] = "WM_ATLGETHOST";
inline constexpr char kGetControlMessage[] = "WM_ATLGETCONTROL";

// Makes the control for a new host window (which it may give children); one reference
// handed to the host.
using ControlFactory = HResult (*)(winsys::Window host, Unknown** out);

// False when the name is taken or empty. Names compare without regard to ASCII case.
STANDIN_API bool RegisterControlClass(const char* name, ControlFactory factory);
STANDIN_API void RevokeControlClass(const char* name);

// Registers the host class and the two messages; true when they are (again) available.
STANDIN_API bool AtlAxWinInit();
// Unregisters the host class (fails while host windows exist).
STANDIN_API bool AtlAxWinTerm();

}  // namespace objects
