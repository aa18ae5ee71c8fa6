// Menus of the window system: menu bars and popup menus with items addressed by command id
// or by position, submenus, owner-drawn items, menu data, the menu bar of a window, and
// popup tracking (answered through the test API, since there is no pointing user).
#pragma once
#include <cstddef>
#include <cstdint>
#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace winsys {

STANDIN_API Menu CreateMenu();
STANDIN_API Menu CreatePopupMenu();
STANDIN_API bool IsMenu(Menu m);
// Destroys the menu and its submenus.
STANDIN_API bool DestroyMenu(Menu m);
// flags: MF_* type and state bits; with MF_POPUP, idOrSubmenu is the submenu.
STANDIN_API bool AppendMenu(Menu m, uint32_t flags, uintptr_t idOrSubmenu, const char* text);
STANDIN_API bool InsertMenu(Menu m, uint32_t position, uint32_t flags, uintptr_t idOrSubmenu,
                            const char* text);
STANDIN_API bool ModifyMenu(Menu m, uint32_t position, uint32_t flags, uintptr_t idOrSubmenu,
                            const char* text);
// RemoveMenu keeps a removed submenu alive; DeleteMenu destroys it.
STANDIN_API bool RemoveMenu(Menu m, uint32_t position, uint32_t flags);
STANDIN_API bool DeleteMenu(Menu m, uint32_t position, uint32_t flags);
inline constexpr int kMenuItemCountFailed = -1;
STANDIN_API int GetMenuItemCount(Menu m);             // kMenuItemCountFailed for a bad menu
STANDIN_API uint32_t GetMenuItemID(Menu m, int pos);  // 0xFFFFFFFF for a submenu or bad position
STANDIN_API Menu GetSubMenu(Menu m, int pos);
// Copies the item text and answers its length (0 when none or not found).
STANDIN_API int GetMenuString(Menu m, uint32_t item, char* buffer, int size, uint32_t flags);
// State and type bits of an item (a submenu also has its item count in bits 8-15);
// 0xFFFFFFFF when the item does not exist.
STANDIN_API uint32_t GetMenuState(Menu m, uint32_t item, uint32_t flags);
// Answer the previous state (MF_GRAYED/MF_DISABLED or MF_CHECKED bits), 0xFFFFFFFF when not found.
STANDIN_API uint32_t EnableMenuItem(Menu m, uint32_t item, uint32_t flags);
STANDIN_API uint32_t CheckMenuItem(Menu m, uint32_t item, uint32_t flags);
STANDIN_API bool GetMenuItemInfo(Menu m, uint32_t item, bool byPosition, MenuItemInfo* info);
STANDIN_API bool SetMenuItemInfo(Menu m, uint32_t item, bool byPosition, const MenuItemInfo* info);
STANDIN_API bool InsertMenuItem(Menu m, uint32_t item, bool byPosition, const MenuItemInfo* info);
STANDIN_API bool GetMenuInfo(Menu m, MenuInfo* info);
STANDIN_API bool SetMenuInfo(Menu m, const MenuInfo* info);
STANDIN_API Menu GetMenu(Window w);
STANDIN_API bool SetMenu(Window w, Menu m);
// Redraws the menu bar: the window gets WM_NCPAINT (on its own thread, or posted work
// there), with owner-drawn bar items measured and drawn.
STANDIN_API bool DrawMenuBar(Window w);
// The window's system menu (created on first use); revert restores the default items.
STANDIN_API Menu GetSystemMenu(Window w, bool revert);
// Shows a popup menu owned by the window and lets the test choose (see winsys_test.h).
// With TPM_RETURNCMD answers the chosen command (0 when dismissed); otherwise answers
// non-zero and posts WM_COMMAND with the chosen command to the owner.
STANDIN_API int TrackPopupMenu(Menu m, uint32_t flags, int32_t x, int32_t y, Window owner,
                               const Rect* exclude);
STANDIN_API bool EndMenu();

// A menu bar from a module's menu resource, by name (through the process's resource
// reader); 0 when the module has none or its data is malformed. A top-level window whose
// class names a menu gets it at creation when none is given.
STANDIN_API Menu LoadMenu(Instance module, const char* name);
// The same from menu data (resource_format.h's layout).
STANDIN_API Menu LoadMenuFromData(const uint8_t* data, size_t size);

// ---- keyboard accelerators ----
inline constexpr uint8_t FVIRTKEY = 0x01, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
struct Accelerator {
  uint8_t flags = 0;  // FVIRTKEY and modifiers
  uint16_t key = 0;   // a virtual key with FVIRTKEY, else a character
  uint16_t command = 0;
};
using AcceleratorTable = uint32_t;
STANDIN_API AcceleratorTable CreateAcceleratorTable(const Accelerator* entries, int count);
// A table of a module's resources, by name (through the process's resource reader).
STANDIN_API AcceleratorTable LoadAccelerators(Instance module, const char* name);
STANDIN_API bool DestroyAcceleratorTable(AcceleratorTable table);
// A key message matching an entry becomes WM_COMMAND (high word 1) sent to the window;
// answers whether it did.
STANDIN_API bool TranslateAccelerator(Window w, AcceleratorTable table, const Msg* msg);
STANDIN_API bool GetCursorPos(Point* out);

}  // namespace winsys
