// The desktop services of the window system: global hot keys (unique per key combination
// among all processes of the user), the notification-area icon, message boxes and modal
// dialogs (shown as real windows with a modal loop; a test answers them), and icons.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace winsys {

// ---- hot keys ----
// A press posts WM_HOTKEY (wParam id, lParam modifiers | key << 16) to the window, or to the
// registering thread when the window is 0. kErrHotKeyAlreadyRegistered when the combination
// is taken by anyone; kErrHotKeyNotRegistered for an unknown (window, id).
STANDIN_API bool RegisterHotKey(Window w, int id, uint32_t modifiers, uint32_t vk);
STANDIN_API bool UnregisterHotKey(Window w, int id);

// ---- notification-area icon ----
// Messages from "TaskbarCreated" are broadcast to top-level windows when the notification
// area is re-created; icons added before are gone then.
STANDIN_API bool ShellNotifyIcon(uint32_t op, NotifyIconData* data);

// ---- icons ----
// System icons (ids 32512-32518) and icons of modules; icon handles are plain ids here.
inline constexpr uint32_t IDI_APPLICATION = 32512, IDI_ERROR = 32513, IDI_QUESTION = 32514,
                          IDI_WARNING = 32515, IDI_INFORMATION = 32516, IDI_WINLOGO = 32517,
                          IDI_SHIELD = 32518;
STANDIN_API Icon LoadIcon(Instance module, uint32_t id);

// ---- string and icon resources of modules ----
// Where the resources of a module come from. By default they are read from the module's
// file (the handle a loader gave, an address inside the module, or null for the program);
// a provider registered here replaces that (null restores the default).
struct ResourceProvider {
  // The text of string `id` of the module; false when it has none.
  bool (*loadString)(Instance module, uint32_t id, std::string* out);
  // Whether the module has the icon group `id`.
  bool (*hasIcon)(Instance module, uint32_t id);
  // The accelerator table `name` of the module: entries of flags, key, command.
  bool (*loadAccelerators)(Instance module, const char* name,
                           std::vector<uint32_t>* flagsKeyCommand);
  // The menu resource `name` of the module, as its data (resource_format.h's menu data).
  bool (*loadMenu)(Instance module, const char* name, std::vector<uint8_t>* data) = nullptr;
};
STANDIN_API void SetResourceProvider(const ResourceProvider* provider);
// Copies the string (cut to size - 1 bytes, zero-terminated); answers the bytes copied,
// 0 when the module has no such string.
STANDIN_API int LoadString(Instance module, uint32_t id, char* buffer, int size);
STANDIN_API Icon CreateIcon(int32_t width, int32_t height);
STANDIN_API bool DestroyIcon(Icon icon);
STANDIN_API bool IsIcon(Icon icon);

// ---- message boxes ----
// A modal box owned by the window (disabled meanwhile); answers the id of the button chosen.
STANDIN_API int MessageBox(Window owner, const char* text, const char* caption, uint32_t type);

// ---- dialogs ----
// An in-memory dialog description (what a dialog resource holds).
struct DialogControl {
  std::string className;  // "Button", "Static", "Edit", ...
  std::string text;
  uint32_t id = 0;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
};
struct DialogTemplate {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  std::string caption;
  std::string font;
  uint16_t pointSize = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::vector<DialogControl> controls;
};
// Registers the dialog template a module holds under an id (a deliverable's resources
// hand theirs over at start; tests register their own).
STANDIN_API void AddDialogTemplate(Instance module, uint32_t id, const DialogTemplate& tpl);
// Modal dialog: creates the dialog window and its controls, sends WM_INITDIALOG with param
// and runs a modal loop until EndDialog; answers EndDialog's result, kDialogFailed on failure.
inline constexpr intptr_t kDialogFailed = -1;
STANDIN_API intptr_t DialogBoxParam(Instance module, uint32_t templateId, Window owner,
                                    DialogProc proc, LParam param);
STANDIN_API intptr_t DialogBoxIndirectParam(Instance module, const DialogTemplate& tpl,
                                            Window owner, DialogProc proc, LParam param);
STANDIN_API Window CreateDialogIndirectParam(Instance module, const DialogTemplate& tpl,
                                             Window owner, DialogProc proc, LParam param);
STANDIN_API bool EndDialog(Window dialog, intptr_t result);
STANDIN_API Window GetDlgItem(Window dialog, int id);
STANDIN_API int GetDlgCtrlID(Window w);
STANDIN_API bool SetDlgItemText(Window dialog, int id, const char* text);
STANDIN_API int GetDlgItemText(Window dialog, int id, char* buffer, int size);
STANDIN_API LResult SendDlgItemMessage(Window dialog, int id, uint32_t msg, WParam wp, LParam lp);
STANDIN_API bool IsDialogMessage(Window dialog, Msg* msg);
// Button and static messages used by dialogs.
inline constexpr uint32_t BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_CLICK = 0x00F5,
                          STM_SETICON = 0x0170, STM_GETICON = 0x0171, BCM_SETSHIELD = 0x160C;
inline constexpr uint32_t BN_CLICKED = 0;

}  // namespace winsys
