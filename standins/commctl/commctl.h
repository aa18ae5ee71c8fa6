// Common controls of the window system: the rebar ("ReBarWindow32") and the toolbar
// ("ToolbarWindow32"). One shared library per process, file "Comctl32.dll" (version 5.81, or
// its 5.80 twin built from the same source in the folder "5.80"); loading it registers both
// classes in the process. The controls are driven by their messages,
// answered on the owning thread; their records are handed by pointer inside the process, with
// native pointers, and each size field holds the record's sizeof.
//
// Toolbar: a row of buttons, each with a command id, an image index, a state, a style, the
// caller's data and a text given either as an index into the toolbar's string list
// (TB_ADDSTRING) or as a pointer (copied when the button is added). Buttons are laid out left
// to right: the image (when the toolbar has images), the text, and an arrow for drop-down
// buttons. A left click on a drop-down button sends WM_NOTIFY with TBN_DROPDOWN to the
// notification window (the parent, or the one TB_SETPARENT named).
//
// Rebar: bands in one row, each holding a child window (made a child of the rebar when the
// band is inserted, hidden when the band is deleted), with a header, a width and an ideal
// width. Dragging (RB_BEGINDRAG, RB_DRAGMOVE, RB_ENDDRAG) moves a band along the row: it
// keeps its place among the others and takes the gap before it that the drag asks for.
#pragma once
#include <cstdint>

#include "interfaces/dll_version.h"
#include "standins/standin_export.h"
#include "standins/winsys/winsys_types.h"

namespace commctl {

inline constexpr char kToolbarClass[] = "ToolbarWindow32";
inline constexpr char kRebarClass[] = "ReBarWindow32";

// ---- styles ----
inline constexpr uint32_t CCS_NORESIZE = 0x4, CCS_NOPARENTALIGN = 0x8, CCS_ADJUSTABLE = 0x20,
                          CCS_NODIVIDER = 0x40;
inline constexpr uint32_t TBSTYLE_FLAT = 0x800, TBSTYLE_LIST = 0x1000;
inline constexpr uint32_t TBSTYLE_EX_MIXEDBUTTONS = 0x8;
inline constexpr uint8_t BTNS_BUTTON = 0x0, BTNS_SEP = 0x1, BTNS_DROPDOWN = 0x8;
inline constexpr uint8_t TBSTATE_PRESSED = 0x2, TBSTATE_ENABLED = 0x4, TBSTATE_HIDDEN = 0x8;
inline constexpr int32_t I_IMAGENONE = -2;

// ---- toolbar messages ----
inline constexpr uint32_t TB_PRESSBUTTON = winsys::WM_USER + 3, TB_ADDBITMAP = winsys::WM_USER + 19,
                          TB_ADDBUTTONS = winsys::WM_USER + 20, TB_GETBUTTON = winsys::WM_USER + 23,
                          TB_BUTTONCOUNT = winsys::WM_USER + 24,
                          TB_ADDSTRING = winsys::WM_USER + 28,
                          TB_BUTTONSTRUCTSIZE = winsys::WM_USER + 30,
                          TB_SETBITMAPSIZE = winsys::WM_USER + 32,
                          TB_SETPARENT = winsys::WM_USER + 37, TB_GETRECT = winsys::WM_USER + 51,
                          TB_GETBUTTONINFO = winsys::WM_USER + 65,
                          TB_SETBUTTONINFO = winsys::WM_USER + 66,
                          TB_GETMAXSIZE = winsys::WM_USER + 83,
                          TB_SETEXTENDEDSTYLE = winsys::WM_USER + 84,
                          TB_GETSTRING = winsys::WM_USER + 92;

// TB_GETBUTTON (wParam index, lParam TbButton*); TB_ADDBUTTONS (wParam count, lParam array).
struct TbButton {
  int32_t bitmap = 0;  // image index
  int32_t command = 0;
  uint8_t state = 0;
  uint8_t style = 0;
  uintptr_t data = 0;   // the caller's
  intptr_t string = 0;  // an index into the string list (< 0x10000) or a text pointer
};

// TB_GETBUTTONINFO / TB_SETBUTTONINFO (wParam command id, lParam TbButtonInfo*): answer the
// button's index, -1 when there is none.
inline constexpr uint32_t TBIF_IMAGE = 0x1, TBIF_TEXT = 0x2, TBIF_STATE = 0x4, TBIF_STYLE = 0x8,
                          TBIF_LPARAM = 0x10, TBIF_COMMAND = 0x20;
struct TbButtonInfo {
  uint32_t size = sizeof(TbButtonInfo);
  uint32_t mask = 0;
  int32_t command = 0;
  int32_t image = 0;
  uint8_t state = 0;
  uint8_t style = 0;
  uintptr_t lParam = 0;
  char* text = nullptr;
  int32_t textMax = 0;
};

// TB_ADDBITMAP (wParam images, lParam TbAddBitmap*): the first new image's index, -1 on failure.
struct TbAddBitmap {
  uintptr_t instance = 0;  // module of a bitmap resource, or 0 when `id` is a bitmap handle
  uintptr_t id = 0;
};

// TBN_DROPDOWN's record, sent with WM_NOTIFY (wParam the toolbar's control id).
inline constexpr int32_t TBN_DROPDOWN = -710;
inline constexpr int32_t TBDDRET_DEFAULT = 0;
struct NmHdr {
  winsys::Window from = 0;
  uintptr_t id = 0;
  int32_t code = 0;
};
struct NmToolbar {
  NmHdr header;
  int32_t item = 0;  // the button's command id
  TbButton button;
  winsys::Rect rect{};  // the button's rectangle in the toolbar's client coordinates
};

// ---- rebar messages ----
inline constexpr uint32_t RB_INSERTBAND = winsys::WM_USER + 1, RB_DELETEBAND = winsys::WM_USER + 2,
                          RB_GETRECT = winsys::WM_USER + 9, RB_GETBANDCOUNT = winsys::WM_USER + 12,
                          RB_BEGINDRAG = winsys::WM_USER + 24, RB_ENDDRAG = winsys::WM_USER + 25,
                          RB_DRAGMOVE = winsys::WM_USER + 26, RB_GETBANDINFO = winsys::WM_USER + 29;

inline constexpr uint32_t RBBIM_STYLE = 0x1, RBBIM_CHILD = 0x10, RBBIM_CHILDSIZE = 0x20,
                          RBBIM_SIZE = 0x40, RBBIM_IDEALSIZE = 0x200, RBBIM_HEADERSIZE = 0x800;
// RB_INSERTBAND (wParam the position, -1 at the end), RB_GETBANDINFO (wParam the index).
struct RebarBandInfo {
  uint32_t size = sizeof(RebarBandInfo);
  uint32_t mask = 0;
  uint32_t style = 0;
  winsys::Window child = 0;
  uint32_t childMinWidth = 0;
  uint32_t childMinHeight = 0;
  uint32_t cx = 0;  // the band's width, header included
  uint32_t idealSize = 0;
  uint32_t header = 0;
};

}  // namespace commctl

// The library's version, as the platform's DllGetVersion reports it.
using CommctlVersionInfo = DllVersionInfo;
extern "C" STANDIN_API int32_t DllGetVersion(CommctlVersionInfo* info);
