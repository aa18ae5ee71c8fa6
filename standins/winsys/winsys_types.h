// Types, records and numeric constants of the window system. Message, style, hook-code and
// virtual-key numbers are the ones other components exchange in records and messages, so
// they keep those values. Records handed by pointer keep their customary field order with
// native pointers; window and menu handles are non-zero 32-bit ids.
#pragma once
#include <cstdint>

namespace winsys {

using Window = uint32_t;  // 0: none
using Menu = uint32_t;    // 0: none
using Hook = uint32_t;    // 0: none
using Icon = uint32_t;    // 0: none
using Instance = void*;   // a module handle (as given by the loader), or null
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

using WindowProc = LResult (*)(Window, uint32_t msg, WParam, LParam);
using HookProc = LResult (*)(int code, WParam, LParam);
using TimerProc = void (*)(Window, uint32_t msg, uintptr_t id, uint32_t time);
using DialogProc = intptr_t (*)(Window, uint32_t msg, WParam, LParam);
using EnumWindowsProc = int (*)(Window, LParam);

// A position in 32-bit signed coordinates, zero by default.
struct Point {
  int32_t x = 0, y = 0;
};
// Edges of a rectangle. Width is right minus left: a window moved to x 1 with width 30 reads right
// as 31.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One message as retrieved from a queue, with the time and cursor point stored beside it.
struct Msg {
  Window window = 0;
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  uint32_t time = 0;
  Point pt;
};

// The description handed to RegisterClass. Class names are matched without regard to case.
// windowExtra reserves bytes read with non-negative GetWindowLongPtr indexes: with 16 bytes, index
// 8 is accepted while index 9 fails with kErrInvalidIndex.
struct WndClass {
  uint32_t style = 0;
  WindowProc proc = nullptr;
  int32_t classExtra = 0;
  int32_t windowExtra = 0;
  Instance instance = nullptr;
  Icon icon = 0;
  uintptr_t cursor = 0;
  uintptr_t background = 0;
  const char* menuName = nullptr;
  const char* className = nullptr;
  Icon smallIcon = 0;
};

// The creation arguments seen by hooks and procedures. It has no default member initializers, so a
// local one declared without an initializer holds indeterminate values.
struct CreateStruct {
  void* createParams;
  Instance instance;
  Menu menu;
  Window parent;
  // Height comes before width and y before x, in that order.
  int32_t cy, cx, y, x;
  // A signed field: a style with the top bit set, such as WS_POPUP, reads back as a negative
  // number here.
  int32_t style;
  const char* name;
  const char* className;
  uint32_t exStyle;
};

// Given in lParam with HCBT_CREATEWND, while the new window's handle comes in wParam. cs points at
// the creation arguments, which a hook can read, for example the window name.
struct CbtCreateWnd {
  CreateStruct* cs;
  Window insertAfter;
};

// The lParam record that goes with HCBT_ACTIVATE.
struct CbtActivate {
  int32_t mouse;
  Window active;
};

// The record sent with WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED. A procedure may write the
// first one: lowering cx from 500 to 300 leaves the window 300 wide, and the changed record then
// also reports 300. flags carries the SWP_ bits of the request.
struct WindowPos {
  Window window;
  Window insertAfter;
  int32_t x, y, cx, cy;
  uint32_t flags;
};

// Describes a block of bytes passed with WM_COPYDATA, with a caller-chosen value stored beside it.
struct CopyData {
  uintptr_t data;  // caller's value
  uint32_t size;   // bytes at ptr
  const void* ptr;
};

// Filled in answer to WM_MEASUREITEM for an owner-drawn item. ctlType takes the ODT_ values.
struct MeasureItem {
  uint32_t ctlType;
  uint32_t ctlId;
  uint32_t itemId;
  uint32_t itemWidth;
  uint32_t itemHeight;
  uintptr_t itemData;
};

// Sent with WM_DRAWITEM. itemAction takes the ODA_ bits and itemState the ODS_ bits.
struct DrawItem {
  uint32_t ctlType;
  uint32_t ctlId;
  uint32_t itemId;
  uint32_t itemAction;
  uint32_t itemState;
  uintptr_t item;  // the menu for menu items, else the control window
  uintptr_t dc;    // menu-bar items: a DC on the bar's surface; otherwise 0
  Rect rcItem;
  uintptr_t itemData;
};

// size starts as this record's own size. mask chooses, with MIIM_ bits, which of the following
// fields a call reads or writes.
struct MenuItemInfo {
  uint32_t size = sizeof(MenuItemInfo);
  uint32_t mask = 0;
  uint32_t type = 0;
  uint32_t state = 0;
  uint32_t id = 0;
  Menu subMenu = 0;
  uintptr_t checkedBitmap = 0;
  uintptr_t uncheckedBitmap = 0;
  uintptr_t itemData = 0;
  char* typeData = nullptr;  // text buffer (get) or text (set)
  uint32_t cch = 0;          // buffer size (get: receives the text length)
  uintptr_t bitmap = 0;
};

// Like MenuItemInfo, its mask uses MIM_ bits to choose which fields apply.
struct MenuInfo {
  uint32_t size = sizeof(MenuInfo);
  uint32_t mask = 0;
  uint32_t style = 0;
  uint32_t maxHeight = 0;
  uintptr_t background = 0;
  uint32_t contextHelpId = 0;
  uintptr_t menuData = 0;
};

// Record for the notification-area icon calls. The text fields are fixed arrays held inside the
// record and zero-filled by default. flags chooses fields with NIF_ bits, and infoFlags takes the
// NIIF_ values.
struct NotifyIconData {
  uint32_t size = sizeof(NotifyIconData);
  Window window = 0;
  uint32_t id = 0;
  uint32_t flags = 0;
  uint32_t callbackMessage = 0;
  Icon icon = 0;
  char tip[128] = {};
  uint32_t state = 0;
  uint32_t stateMask = 0;
  char info[256] = {};
  uint32_t timeoutOrVersion = 0;
  char infoTitle[64] = {};
  uint32_t infoFlags = 0;
};

// ---- special handles ----
inline constexpr Window kHwndTop = 0;
// Used as an insert-after value rather than a real window.
inline constexpr Window kHwndBottom = 1;
// Passed as insertAfter to SetWindowPos, this value puts the window in the topmost band, which
// stays above the other top-level windows even after one of them is raised with kHwndTop.
inline constexpr Window kHwndTopmost = 0xFFFFFFFFu;
// The insert-after value that takes a window back out of the topmost band.
inline constexpr Window kHwndNoTopmost = 0xFFFFFFFEu;
// Window value for messages sent to every top-level window.
inline constexpr Window kHwndBroadcast = 0xFFFF;
// The most negative int32, -2147483648, so it cannot clash with an ordinary coordinate or size.
inline constexpr int32_t kUseDefault = static_cast<int32_t>(0x80000000u);

// ---- messages ----
inline constexpr uint32_t WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002,
                          WM_MOVE = 0x0003, WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006,
                          WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
                          WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D,
                          WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
                          WM_QUERYENDSESSION = 0x0011, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
                          WM_SYSCOLORCHANGE = 0x0015, WM_ENDSESSION = 0x0016,
                          WM_SHOWWINDOW = 0x0018, WM_SETTINGCHANGE = 0x001A,
                          WM_ACTIVATEAPP = 0x001C, WM_CANCELMODE = 0x001F, WM_SETCURSOR = 0x0020,
                          WM_MOUSEACTIVATE = 0x0021, WM_CHILDACTIVATE = 0x0022,
                          WM_GETMINMAXINFO = 0x0024, WM_NEXTDLGCTL = 0x0028, WM_DRAWITEM = 0x002B,
                          WM_MEASUREITEM = 0x002C, WM_SETFONT = 0x0030, WM_GETFONT = 0x0031,
                          WM_WINDOWPOSCHANGING = 0x0046, WM_WINDOWPOSCHANGED = 0x0047,
                          WM_COPYDATA = 0x004A, WM_NOTIFY = 0x004E, WM_CONTEXTMENU = 0x007B,
                          WM_STYLECHANGING = 0x007C, WM_STYLECHANGED = 0x007D, WM_GETICON = 0x007F,
                          WM_SETICON = 0x0080, WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082,
                          WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085,
                          WM_NCACTIVATE = 0x0086, WM_GETDLGCODE = 0x0087, WM_KEYFIRST = 0x0100,
                          WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
                          WM_DEADCHAR = 0x0103, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
                          WM_SYSCHAR = 0x0106, WM_SYSDEADCHAR = 0x0107, WM_KEYLAST = 0x0108,
                          WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112,
                          WM_TIMER = 0x0113, WM_INITMENU = 0x0116, WM_INITMENUPOPUP = 0x0117,
                          WM_MENUSELECT = 0x011F, WM_MENUCHAR = 0x0120, WM_ENTERIDLE = 0x0121,
                          WM_UNINITMENUPOPUP = 0x0125, WM_MOUSEMOVE = 0x0200,
                          WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
                          WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
                          WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209,
                          WM_MOUSEWHEEL = 0x020A, WM_XBUTTONDOWN = 0x020B, WM_XBUTTONUP = 0x020C,
                          WM_XBUTTONDBLCLK = 0x020D, WM_PARENTNOTIFY = 0x0210,
                          WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212, WM_CUT = 0x0300,
                          WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303, WM_UNDO = 0x0304,
                          WM_QUERYNEWPALETTE = 0x030F, WM_PALETTECHANGED = 0x0311,
                          WM_HOTKEY = 0x0312, WM_USER = 0x0400, WM_APP = 0x8000;

// ---- window styles ----
inline constexpr uint32_t WS_OVERLAPPED = 0, WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u,
                          WS_MINIMIZE = 0x20000000u, WS_VISIBLE = 0x10000000u,
                          WS_DISABLED = 0x08000000u, WS_CLIPSIBLINGS = 0x04000000u,
                          WS_CLIPCHILDREN = 0x02000000u, WS_MAXIMIZE = 0x01000000u,
                          WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u,
                          WS_DLGFRAME = 0x00400000u, WS_VSCROLL = 0x00200000u,
                          WS_HSCROLL = 0x00100000u, WS_SYSMENU = 0x00080000u,
                          WS_THICKFRAME = 0x00040000u, WS_GROUP = 0x00020000u,
                          WS_TABSTOP = 0x00010000u, WS_MINIMIZEBOX = 0x00020000u,
                          WS_MAXIMIZEBOX = 0x00010000u, WS_OVERLAPPEDWINDOW = 0x00CF0000u,
                          WS_POPUPWINDOW = 0x80880000u;
// WS_EX_TOPMOST is the bit that GWL_EXSTYLE reads for a window in the topmost band.
inline constexpr uint32_t WS_EX_DLGMODALFRAME = 0x1, WS_EX_NOPARENTNOTIFY = 0x4,
                          WS_EX_TOPMOST = 0x8, WS_EX_TOOLWINDOW = 0x80, WS_EX_WINDOWEDGE = 0x100,
                          WS_EX_CLIENTEDGE = 0x200, WS_EX_CONTROLPARENT = 0x10000,
                          WS_EX_APPWINDOW = 0x40000, WS_EX_NOACTIVATE = 0x08000000u;
// Class style bits for WndClass.style.
inline constexpr uint32_t CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8, CS_NOCLOSE = 0x200,
                          CS_GLOBALCLASS = 0x4000;

// ---- window fields (GetWindowLongPtr) ----
inline constexpr int GWLP_WNDPROC = -4, GWLP_HINSTANCE = -6, GWLP_HWNDPARENT = -8, GWLP_ID = -12,
                     GWL_STYLE = -16, GWL_EXSTYLE = -20, GWLP_USERDATA = -21;
// Dialog window fields (after the dialog's own extra bytes).
inline constexpr int DWLP_MSGRESULT = 0, DWLP_DLGPROC = 8, DWLP_USER = 16;

// ---- positions and showing ----
inline constexpr uint32_t SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4,
                          SWP_NOREDRAW = 0x8, SWP_NOACTIVATE = 0x10, SWP_FRAMECHANGED = 0x20,
                          SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80, SWP_NOCOPYBITS = 0x100,
                          SWP_NOOWNERZORDER = 0x200, SWP_NOSENDCHANGING = 0x400;
// SW_SHOWMAXIMIZED and SW_MAXIMIZE share the value 3.
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                     SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6,
                     SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9, SW_SHOWDEFAULT = 10;
// wParam of WM_SIZE. A minimise through SC_MINIMIZE logs 1 and the restore logs 0.
inline constexpr uint32_t SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// Activation states carried by WM_ACTIVATE.
inline constexpr uint32_t WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
// Answers a procedure can return to WM_MOUSEACTIVATE, hence the LResult type.
inline constexpr LResult MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3,
                         MA_NOACTIVATEANDEAT = 4;
// wParam values of WM_SYSCOMMAND. The default procedure acts on SC_MINIMIZE and SC_RESTORE, and on
// SC_CLOSE.
inline constexpr uint32_t SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020,
                          SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_KEYMENU = 0xF100,
                          SC_RESTORE = 0xF120;
// Relations for GetWindow. The first four move within one sibling list, top first. GW_CHILD gives
// a parent's top child, which is its newest child unless the z-order was changed.
inline constexpr uint32_t GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3,
                          GW_OWNER = 4, GW_CHILD = 5, GW_ENABLEDPOPUP = 6;
// Steps for GetAncestor. For a grandchild, GA_PARENT gives its own parent and GA_ROOT gives the
// top-level window above both.
inline constexpr uint32_t GA_PARENT = 1, GA_ROOT = 2, GA_ROOTOWNER = 3;
// The hit-test answer for a point in the client area.
inline constexpr uint32_t HTCLIENT = 1;

// ---- message retrieval ----
inline constexpr uint32_t PM_NOREMOVE = 0, PM_REMOVE = 1, PM_NOYIELD = 2;

// ---- hooks ----
inline constexpr int WH_MSGFILTER = -1, WH_KEYBOARD = 2, WH_GETMESSAGE = 3, WH_CALLWNDPROC = 4,
                     WH_CBT = 5, WH_MOUSE = 7, WH_KEYBOARD_LL = 13;
// Codes handed to keyboard, mouse and message hooks. HC_NOREMOVE says the message stays in the
// queue.
inline constexpr int HC_ACTION = 0, HC_NOREMOVE = 3;
// Codes handed to a WH_CBT hook. For HCBT_CREATEWND, a non-zero answer refuses the creation. For
// HCBT_DESTROYWND, wParam is the window about to be destroyed.
inline constexpr int HCBT_MOVESIZE = 0, HCBT_MINMAX = 1, HCBT_QS = 2, HCBT_CREATEWND = 3,
                     HCBT_DESTROYWND = 4, HCBT_ACTIVATE = 5, HCBT_CLICKSKIPPED = 6,
                     HCBT_KEYSKIPPED = 7, HCBT_SYSCOMMAND = 8, HCBT_SETFOCUS = 9;

// ---- keyboard ----
inline constexpr uint32_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04, VK_BACK = 0x08,
                          VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                          VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B,
                          VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23,
                          VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                          VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_LWIN = 0x5B,
                          VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A,
                          VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
                          VK_F1 = 0x70, VK_F12 = 0x7B, VK_F24 = 0x87, VK_NUMLOCK = 0x90,
                          VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2,
                          VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5, VK_OEM_1 = 0xBA,
                          VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
                          VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB,
                          VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2;
// Modifier bits for hot keys. MOD_NOREPEAT is a separate high bit.
inline constexpr uint32_t MOD_ALT = 0x1, MOD_CONTROL = 0x2, MOD_SHIFT = 0x4, MOD_WIN = 0x8,
                          MOD_NOREPEAT = 0x4000;

// ---- menus ----
inline constexpr uint32_t MF_INSERT = 0, MF_CHANGE = 0x80, MF_APPEND = 0x100, MF_DELETE = 0x200,
                          MF_REMOVE = 0x1000, MF_BYCOMMAND = 0, MF_BYPOSITION = 0x400,
                          MF_SEPARATOR = 0x800, MF_ENABLED = 0, MF_GRAYED = 0x1, MF_DISABLED = 0x2,
                          MF_UNCHECKED = 0, MF_CHECKED = 0x8, MF_STRING = 0, MF_BITMAP = 0x4,
                          MF_OWNERDRAW = 0x100, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20,
                          MF_MENUBREAK = 0x40, MF_HILITE = 0x80, MF_DEFAULT = 0x1000,
                          MF_SYSMENU = 0x2000, MF_RIGHTJUSTIFY = 0x4000, MF_MOUSESELECT = 0x8000;
// Each MFT_ type bit has the same value as its MF_ counterpart.
inline constexpr uint32_t MFT_STRING = 0, MFT_BITMAP = 0x4, MFT_MENUBARBREAK = 0x20,
                          MFT_MENUBREAK = 0x40, MFT_OWNERDRAW = 0x100, MFT_RADIOCHECK = 0x200,
                          MFT_SEPARATOR = 0x800, MFT_RIGHTJUSTIFY = 0x4000;
// MFS_GRAYED and MFS_DISABLED are both 0x3, the two bits MF_GRAYED and MF_DISABLED together.
inline constexpr uint32_t MFS_GRAYED = 0x3, MFS_DISABLED = 0x3, MFS_CHECKED = 0x8,
                          MFS_HILITE = 0x80, MFS_ENABLED = 0, MFS_DEFAULT = 0x1000;
// Mask bits for MenuItemInfo.mask.
inline constexpr uint32_t MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4,
                          MIIM_CHECKMARKS = 0x8, MIIM_TYPE = 0x10, MIIM_DATA = 0x20,
                          MIIM_STRING = 0x40, MIIM_BITMAP = 0x80, MIIM_FTYPE = 0x100;
// Mask bits for MenuInfo.mask. MIM_APPLYTOSUBMENUS is the top bit, well apart from the field bits.
inline constexpr uint32_t MIM_MAXHEIGHT = 0x1, MIM_BACKGROUND = 0x2, MIM_HELPID = 0x4,
                          MIM_MENUDATA = 0x8, MIM_STYLE = 0x10, MIM_APPLYTOSUBMENUS = 0x80000000u;
// The zero-valued names are the defaults: adding TPM_LEFTBUTTON, TPM_LEFTALIGN or TPM_TOPALIGN to
// a flag set changes nothing.
inline constexpr uint32_t TPM_LEFTBUTTON = 0, TPM_RIGHTBUTTON = 0x2, TPM_LEFTALIGN = 0,
                          TPM_CENTERALIGN = 0x4, TPM_RIGHTALIGN = 0x8, TPM_TOPALIGN = 0,
                          TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20, TPM_NONOTIFY = 0x80,
                          TPM_RETURNCMD = 0x100;
inline constexpr uint32_t TPM_VERTICAL = 0x40;  // the excluded rectangle stays uncovered
// ctlType values for MeasureItem and DrawItem.
inline constexpr uint32_t ODT_MENU = 1, ODT_BUTTON = 4;
// DrawItem.itemAction bits.
inline constexpr uint32_t ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
// DrawItem.itemState bits.
inline constexpr uint32_t ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4,
                          ODS_CHECKED = 0x8, ODS_FOCUS = 0x10, ODS_DEFAULT = 0x20,
                          ODS_HOTLIGHT = 0x40, ODS_INACTIVE = 0x80;

// ---- message boxes ----
inline constexpr uint32_t MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3,
                          MB_YESNO = 4, MB_RETRYCANCEL = 5, MB_CANCELTRYCONTINUE = 6,
                          MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
                          MB_ICONINFORMATION = 0x40, MB_DEFBUTTON1 = 0, MB_DEFBUTTON2 = 0x100,
                          MB_DEFBUTTON3 = 0x200, MB_DEFBUTTON4 = 0x300, MB_APPLMODAL = 0,
                          MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000,
                          MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;
// All bits set, a value no MB_ combination above reaches.
inline constexpr uint32_t kSimpleBeep = 0xFFFFFFFFu;
// Button numbers returned by a message box.
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6,
                     IDNO = 7, IDCLOSE = 8, IDHELP = 9, IDTRYAGAIN = 10, IDCONTINUE = 11;

// ---- notification-area icon ----
inline constexpr uint32_t NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2, NIM_SETFOCUS = 3,
                          NIM_SETVERSION = 4;
// NotifyIconData.flags bits choosing which fields a call uses.
inline constexpr uint32_t NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4, NIF_STATE = 0x8,
                          NIF_INFO = 0x10;
// Values for NotifyIconData.infoFlags. NIIF_NOSOUND is a bit added to one of the others.
inline constexpr uint32_t NIIF_NONE = 0, NIIF_INFO = 1, NIIF_WARNING = 2, NIIF_ERROR = 3,
                          NIIF_USER = 4, NIIF_NOSOUND = 0x10;

// ---- error numbers (GetLastError) ----
inline constexpr uint32_t kErrAccessDenied = 5, kErrNotEnoughMemory = 8, kErrInvalidParameter = 87,
                          kErrInvalidWindowHandle = 1400, kErrInvalidMenuHandle = 1401,
                          kErrInvalidHookHandle = 1404, kErrTopLevelWithChildStyle = 1406,
                          kErrCannotFindClass = 1407, kErrWindowOfOtherThread = 1408,
                          kErrHotKeyAlreadyRegistered = 1409, kErrClassAlreadyExists = 1410,
                          kErrClassDoesNotExist = 1411, kErrClassHasWindows = 1412,
                          kErrInvalidIndex = 1413, kErrInvalidIconHandle = 1414,
                          kErrHotKeyNotRegistered = 1419, kErrInvalidHookFilter = 1426,
                          kErrHookNeedsModule = 1428, kErrInvalidThreadId = 1444,
                          kErrMenuItemNotFound = 1456, kErrResourceNotFound = 1814;

}  // namespace winsys
