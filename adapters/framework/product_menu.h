// The product's menu in the host's menu bar: the product menu and its title (a mnemonic
// letter the bar does not use yet, or a bitmap drawn by the framework), its place in the
// bar for each menu mode (FrameworkOptions & kOptMenuModeMask), the copy slipped into the
// bar only while the non-client area is drawn and during menu loops (modes from 0x600),
// command numbering, and menu commands turned into engine commands. Process-global state;
// user-interface thread only.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_gdi.h"
#include "standins/winsys/winsys_types.h"

// Menu modes (FrameworkOptions & kOptMenuModeMask).
inline constexpr uint32_t kMenuModeCommands = 0x400;  // product commands, no bar item
inline constexpr uint32_t kMenuModeInBar = 0x500;     // the item stays in the bar
inline constexpr uint32_t kMenuModeCopy = 0x600;      // a copy, in the bar only while drawn and
                                                      // in menu loops

// Item data of the owner-drawn title.
inline constexpr uintptr_t kProductMenuMarker = 0xA7F01D83u;
// Command numbers of the product menu's shortcut path.
inline constexpr uint32_t kProductShortcutFirst = 0xF800;
// Engine command bits.
inline constexpr uint32_t kEngineCodeNoDocumentCheck = 0x200;
inline constexpr uint32_t kShortcutShiftBit = 0x400;
// ifXR selector mapping a command or key to the engine's command.
inline constexpr int32_t kIfxrCommandOf = 44;
// ADAPT_LoadMenuBitmap codes: an index, or-ed with how to load it.
inline constexpr int32_t kBitmapIndexMask = 0xF;
inline constexpr int32_t kBitmapCached = 0x10;
inline constexpr int32_t kBitmapUncached = 0x20;
inline constexpr int32_t kBitmapTransparent = 0x100;
// Bitmap indexes.
inline constexpr int32_t kBitmapNormal = 0;
inline constexpr int32_t kBitmapSelected = 1;
inline constexpr int32_t kBitmapInactive = 2;
inline constexpr int32_t kBitmapMask = 3;
// Answers of ADAPT_HandleMenuCommand.
enum MenuCommandResult : int32_t {
  kNotMenuCommand = -1,
  kNotEngineCommand = 0,
  kCommandRun = 1,
};
// Close flag keeping the item in the bar (modes 0x500-0x5FF).
inline constexpr int32_t kCloseKeepProductMenu = 0x100;

// The product menu's state (read by tests and by the open and close).
struct ProductMenuState {
  winsys::Menu product = 0;
  winsys::Menu copy = 0;    // modes from 0x600
  char title[260] = {};     // the product name with room for one '&'
  uint32_t ownerDrawn = 0;  // 0 or MF_OWNERDRAW
  uint32_t numbering = 1;   // first command number the product menu uses
  uint32_t base = 0xFFFF;   // lowest command number of the engine menu last copied in
  int32_t nonClient = 0;    // nesting of non-client messages
  int32_t menuLoops = 0;    // nesting of menu-bar loops
  int32_t insertedAt = -1;  // where the copy was last inserted
  bool copyFilled = false;
  bool drawingBar = false;         // the copy is in the bar for the default non-client drawing
  uint32_t lastSelected = 0;       // last non-popup item selected in the copy
  bool callerMenu = false;         // option 8: neither created nor destroyed here
  void* resourceModule = nullptr;  // the engine's resource module, 0 when none
  winsys::GdiObject bitmaps[4] = {};
  bool cached[4] = {};
};
ProductMenuState& PM();

// The engine's command shift (0 until the engine's callback sets 16).
uint16_t ADAPT_CommandShift();
void ADAPT_SetCommandShift(uint16_t shift);

// ---- open and close ----
// Resets the numbering (1) and the base (0xFFFF); makes the product menu from the title
// (or takes the caller's menu), chooses the title's mnemonic against the main window's bar,
// and places the item for the menu mode (mode 0 is taken as 0x600). preference: the
// adapter's candidate letters. Answers 1, or 0 when a menu could not be made.
int32_t ADAPT_OpenProductMenu(const char* productName, const char* preference,
                              winsys::Menu callerMenu);
// Undoes the open: unless closeFlags has bit 0x1 (windows already gone) and while the main
// window lives, takes the item out of the bar (unless kCloseKeepProductMenu) or destroys the
// copy and redraws; destroys the product menu unless it is the caller's; frees the bitmaps.
void ADAPT_CloseProductMenu(int32_t closeFlags);
// The engine's resource module, where menu bitmaps are looked up first.
void ADAPT_SetMenuResourceModule(void* module);

// ---- menus ----
winsys::Menu ADAPT_CreateProductMenu(const char* title);
int32_t ADAPT_DefaultMenuPosition(winsys::Menu bar);
int32_t ADAPT_FindProductMenuPosition(winsys::Menu bar);
int32_t ADAPT_InsertProductMenu(winsys::Menu bar, int32_t position, int32_t redraw);
int32_t ADAPT_SetProductMenuShown(int32_t show, int32_t position, int32_t redraw);
// flags bit 0: the bitmap title.
void ADAPT_ShowProductMenu(uint32_t flags);
void ADAPT_CopyMenu(winsys::Menu destination, winsys::Menu source, int32_t deep);
void ADAPT_EmptyMenu(winsys::Menu menu, int32_t deep);
void ADAPT_RenumberMenu(winsys::Menu menu, uint32_t numbering);
// Replaces the product menu's items with a copy of the engine's menu (ifDL selector 65).
void ADAPT_SetEngineMenu(winsys::Menu engineMenu);
uint32_t ADAPT_EngineCommandIndex(uint32_t engineCommand);

// ---- bitmaps ----
winsys::GdiObject ADAPT_LoadMenuBitmap(int32_t code);
void ADAPT_FreeMenuBitmaps();
uint32_t ADAPT_MenuColor(int32_t index);
int32_t ADAPT_DrawTransparentBitmap(winsys::Dc dc, const winsys::Rect* rect,
                                    winsys::GdiObject bitmap, winsys::GdiObject mask,
                                    uint32_t transparent, uint32_t background);
int32_t ADAPT_MakeBitmapTransparent(winsys::GdiObject bitmap, winsys::GdiObject mask,
                                    uint32_t transparent, uint32_t background);

// ---- commands ----
// kModAlt/kModShift/kModCtrl of the current message's keyboard state.
uint16_t ADAPT_GetModifierState();
int32_t ADAPT_CheckMenuCommand(uint32_t command, winsys::Window control, uint32_t* engineCommand,
                               int32_t* accelerator);
int32_t ADAPT_RunEngineCommand(uint32_t engineCommand, int32_t modifiers);
int32_t ADAPT_HandleMenuCommand(uint32_t command, winsys::Window control, int32_t modifiers);

// ---- the main window's messages ----
enum MenuMessageAction : int32_t {
  kMenuPassOn = 0,      // the host's procedure handles the message
  kMenuAnswered = 1,    // *result is the answer; nobody else sees the message
  kMenuDefaultOnly = 2  // the framework's: default processing instead of the host's
};
// The framework's look at a main-window message before the host's procedure.
int32_t ADAPT_MenuMessageBefore(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                winsys::LParam lp, winsys::LResult* result);
// After the host (or default processing) handled it.
void ADAPT_MenuMessageAfter(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp);
// Both around the host's procedure: what the subclassed main window's procedure runs for
// menu messages. Non-client messages reach the host without the copy in the bar; the bar is
// then drawn again with it.
winsys::LResult ADAPT_MainWindowMenuProc(winsys::WindowProc host, winsys::Window w, uint32_t msg,
                                         winsys::WParam wp, winsys::LParam lp);
