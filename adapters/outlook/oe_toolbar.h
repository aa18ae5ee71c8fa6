// The product's button in Outlook Express: a rebar band of our own right of the menu bar's
// band, holding a toolbar with one drop-down button that drops the product menu. The
// Outlook Express host installs it per eligible window and removes it when the window or its
// rebar goes, or at the first band count the rebar is asked for while the window closes.
// A process-wide hidden window ("kBrevMenuInsertToolbar") takes the toolbars' notifications.
// Per window a state is reachable through the window property "kBrevWPHook" on the window
// and on its rebar; it owns the subclasses it placed on both. Host user-interface thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "standins/winsys/winsys_types.h"

// What the host objects hand to the command bars and the toolbar: the product entry.
inline constexpr uint32_t kSpecImage = 0x1, kSpecCaption = 0x2;
struct ProductMenuSpec {
  int32_t insertPosition = 0;  // the band's position (Outlook Express only)
  uint32_t flags = 0;          // kSpecImage, kSpecCaption; one at least
  const char* caption = nullptr;
  intptr_t resourceModule = 0;  // module of the bitmap resource, or 0
  uintptr_t bitmap = 0;         // the resource id with a module, else a bitmap handle
  winsys::Menu menu = 0;
};

// The entry as both hosts fill it: `caption` (of `captionSize` bytes) gets the product menu's
// title without access-key marker; the entry gets that caption, the cached transparent menu
// bitmap and the product menu. Its position and flags stay as they are.
void OL_FillProductMenuSpec(ProductMenuSpec* spec, char* caption, size_t captionSize);

// The band holding the menu bar's toolbar.
struct MenuBandFinding {
  winsys::Window rebar = 0;
  winsys::Window toolbar = 0;
  int32_t band = -1;
};

struct OE_ToolbarState;
struct WndProcHook {
  winsys::Window window = 0;
  winsys::WindowProc procedure = nullptr;
  OE_ToolbarState* owner = nullptr;
};
struct OE_ToolbarState {
  uint8_t closing = 0;  // set while the window handles WM_CLOSE
  winsys::Window window = 0;
  winsys::Window rebar = 0;
  WndProcHook* windowHook = nullptr;
  WndProcHook* rebarHook = nullptr;
  void* adapter = nullptr;  // set once the install succeeded
};

inline constexpr char kToolbarStateProperty[] = "kBrevWPHook";
inline constexpr char kNotifyWindowClass[] = "kBrevMenuInsertToolbar";
inline constexpr uint32_t kComctlListWithImages = 0x551;  // 5.81

// EnumChildWindows callback: `finding` is a MenuBandFinding*, filled when the band is found.
int OE_FindMenuBand(winsys::Window window, winsys::LParam finding);
// The toolbar of the rebar's product band (made now, or the one it already has); 0 when it
// cannot be made (nothing of it is left then).
winsys::Window OE_CreateToolbarBand(winsys::Window rebar, const ProductMenuSpec& spec);
int32_t OE_MoveBandBeside(winsys::Window rebar, int32_t band, int32_t x, int32_t y);
// Deletes the product band and its toolbar; 0 without rebar or product band.
int32_t OE_RemoveToolbarBand(winsys::Window rebar);

winsys::LResult OE_NotifyWndProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                 winsys::LParam lp);
winsys::LResult OE_RebarDestroyProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                    winsys::LParam lp);
winsys::LResult OE_FrameSubclassProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                     winsys::LParam lp);
winsys::LResult OE_RebarSubclassProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                     winsys::LParam lp);

// The notification window's class, registered at the module's load and removed (with the
// window) at its unload.
bool OE_RegisterNotifyClass();
void OE_UnregisterNotifyClass();
winsys::Window OE_NotifyWindow();
// The live state of a window or rebar, or NULL.
OE_ToolbarState* OE_FindState(winsys::Window window);
