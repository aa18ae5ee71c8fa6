// The product menu's part of the main window's procedure: product commands, the copy of
// modes from 0x600 (in the bar only while the bar is drawn and during menu loops, filled
// when it opens), the owner-drawn title, and the engine's scope menus.
#include "adapters/framework/adapter_side.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/menu_utils.h"
#include "adapters/framework/product_menu.h"
#include "platform/system/sys_library.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"

using namespace winsys;

namespace {

// Passed as the transparent colour whenever a title bitmap has no usable mask.
constexpr uint32_t kTransparentWhite = 0xFFFFFF;
using RebuildScopeMenusFn = int32_t (*)(int32_t kind);

// The checks below compare this against increasing thresholds: commands, then the title in the
// bar, then the copy.
uint32_t Mode() { return FW().options & kOptMenuModeMask; }

// The non-client messages that size or paint the menu bar, counted so only the outermost one is
// handled after the host.
bool IsNonClient(uint32_t msg) {
  return msg == WM_NCCALCSIZE || msg == WM_NCPAINT || msg == WM_NCACTIVATE;
}

// Popup items carry their submenu handle as their id, so the title is the owner-drawn item marked
// with kProductMenuMarker whose submenu is the product menu or its copy.
bool IsTitleItem(uint32_t ctlType, uint32_t itemId, uintptr_t itemData) {
  const Menu id = static_cast<Menu>(itemId);
  return ctlType == ODT_MENU && itemData == kProductMenuMarker && id != 0 &&
         (id == PM().product || id == PM().copy);
}

// Guarded by copyFilled, so repeated calls empty the copy only once.
void EmptyCopy() {
  if (!PM().copyFilled) return;
  ADAPT_EmptyMenu(PM().copy, 0);
  PM().copyFilled = false;
}

// The engine rebuilds its scope menus when their names changed since the last look.
void RefreshScopeMenus() {
  // Only a state of 1 from the adapter side triggers the engine's rebuild; the symbol is looked up
  // anew on each call.
  if (ADAPT_Side().scopeNameStates == nullptr || ADAPT_Side().scopeNameStates(0) != 1) return;
  auto rebuild =
      FW().engine != nullptr
          ? reinterpret_cast<RebuildScopeMenusFn>(DLIB_GetSymbol(FW().engine, "RebuildScopeMenus"))
          : nullptr;
  if (rebuild != nullptr) rebuild(0);
}

void FillCopy() {
  EmptyCopy();
  // Moved first to numbers the host's bar leaves free: a copy that would pass the 16-bit
  // command word stays empty.
  if (MENU_PlaceProductCommands(PM().product, FW().mainWindow, &PM().numbering) == 0) return;
  // Reached only after the product commands were renumbered, so the copy carries the new numbers.
  ADAPT_CopyMenu(PM().copy, PM().product, 0);
  PM().copyFilled = true;
}

int32_t InitMenuPopup(Menu menu, LResult* result) {
  const bool copyMode = Mode() >= kMenuModeCopy && PM().copy != 0;
  if (menu == PM().product || (copyMode && menu == PM().copy)) RefreshScopeMenus();
  if (!copyMode) return kMenuPassOn;
  // Opening the copy fills it. Popups inside the copy get default handling only, so the host never
  // sees them.
  if (menu == PM().copy) {
    FillCopy();
  } else if (!MENU_Contains(PM().copy, menu)) {
    return kMenuPassOn;
  }
  *result = 0;
  return kMenuDefaultOnly;
}

int32_t MenuSelect(Window w, WParam wp, LParam lp, LResult* result) {
  const uint32_t item = static_cast<uint32_t>(wp & 0xFFFF);
  const uint32_t flags = static_cast<uint32_t>((wp >> 16) & 0xFFFF);
  const Menu menu = static_cast<Menu>(lp);
  // A menu of 0 with flags 0xFFFF reports that the menu closed; that goes to the host unchanged.
  if (menu == 0 || flags == 0xFFFF) return kMenuPassOn;
  const Menu bar = GetMenu(w);
  if (menu == bar) {
    const int32_t at = ADAPT_FindProductMenuPosition(bar);
    // Selecting anything in the bar other than the copy's popup empties the copy again.
    if ((flags & MF_POPUP) == 0 || static_cast<int32_t>(item) != at) EmptyCopy();
    return kMenuPassOn;
  }
  if (!MENU_Contains(PM().copy, menu)) return kMenuPassOn;
  // Remembered so that WM_COMMAND accepts only the item last chosen in the copy.
  if ((flags & MF_POPUP) == 0) PM().lastSelected = item;
  *result = 0;
  return kMenuDefaultOnly;
}

int32_t MeasureTitle(LParam lp, LResult* result) {
  auto* mi = reinterpret_cast<MeasureItem*>(lp);
  if (mi == nullptr || !IsTitleItem(mi->ctlType, mi->itemId, mi->itemData)) return kMenuPassOn;
  // The item takes the normal bitmap's size; without the bitmap, the host measures it.
  const GdiObject bitmap = ADAPT_LoadMenuBitmap(kBitmapNormal | kBitmapCached);
  BitmapInfo info;
  if (bitmap == 0 || GetObject(bitmap, sizeof info, &info) == 0) return kMenuPassOn;
  mi->itemWidth = static_cast<uint32_t>(info.width);
  mi->itemHeight = static_cast<uint32_t>(info.height);
  *result = 1;
  return kMenuAnswered;
}

int32_t DrawTitle(LParam lp, LResult* result) {
  auto* di = reinterpret_cast<DrawItem*>(lp);
  if (di == nullptr || !IsTitleItem(di->ctlType, di->itemId, di->itemData)) return kMenuPassOn;
  int32_t index = kBitmapNormal;
  // Selected or hot-tracked wins over inactive; all other states draw the normal look.
  if ((di->itemState & (ODS_SELECTED | ODS_HOTLIGHT)) != 0) {
    index = kBitmapSelected;
  } else if ((di->itemState & ODS_INACTIVE) != 0) {
    index = kBitmapInactive;
  }
  const GdiObject bitmap = ADAPT_LoadMenuBitmap(index | kBitmapCached);
  const GdiObject mask = ADAPT_LoadMenuBitmap(kBitmapMask | kBitmapCached);
  if (bitmap == 0 || ADAPT_DrawTransparentBitmap(static_cast<Dc>(di->dc), &di->rcItem, bitmap, mask,
                                                 kTransparentWhite, ADAPT_MenuColor(index)) == 0) {
    return kMenuPassOn;
  }
  *result = 1;
  return kMenuAnswered;
}

// The copy goes into the bar for the default drawing of a non-client message, after the
// host has handled it without the copy; it leaves again unless a menu loop runs.
void DrawBarWithCopy(Window w, uint32_t msg, WParam wp, LParam lp) {
  // A negative position means the copy could not be inserted, so the bar is left as the host drew
  // it.
  const int32_t at = ADAPT_SetProductMenuShown(1, -1, 0);
  if (at < 0) return;
  PM().insertedAt = at;
  // While set, nested non-client messages get default handling only, so the host never sees the
  // bar with the copy.
  PM().drawingBar = true;
  DefWindowProc(w, msg, wp, lp);
  PM().drawingBar = false;
  if (PM().menuLoops == 0) ADAPT_SetProductMenuShown(0, -1, 0);
}

}  // namespace

int32_t ADAPT_MenuMessageBefore(Window w, uint32_t msg, WParam wp, LParam lp, LResult* result) {
  LResult ignored = 0;
  // A null result points to a local, so the handlers below can always write through it.
  if (result == nullptr) result = &ignored;
  const uint32_t mode = Mode();
  if (mode < kMenuModeCommands || w == 0 || w != FW().mainWindow || PM().product == 0) {
    return kMenuPassOn;
  }
  switch (msg) {
    case WM_COMMAND: {
      // A nonzero high word or control handle marks an accelerator or a control notification,
      // which stays with the host.
      if ((wp >> 16) != 0 || lp != 0) return kMenuPassOn;
      const uint32_t command = static_cast<uint32_t>(wp & 0xFFFF);
      // In copy mode only the item last selected in the copy counts, so a stale product number
      // goes to the host.
      if (mode >= kMenuModeCopy && command != PM().lastSelected) return kMenuPassOn;
      if (ADAPT_HandleMenuCommand(command, 0, -1) <= 0) return kMenuPassOn;
      *result = 0;
      return kMenuAnswered;
    }
    case WM_INITMENUPOPUP: return InitMenuPopup(static_cast<Menu>(wp), result);
    default: break;
  }
  if (mode < kMenuModeInBar) return kMenuPassOn;
  switch (msg) {
    case WM_MEASUREITEM: return MeasureTitle(lp, result);
    case WM_DRAWITEM: return DrawTitle(lp, result);
    // Colours changed: the cached bitmaps are dropped, and the host still receives the message.
    case WM_SYSCOLORCHANGE: ADAPT_FreeMenuBitmaps(); return kMenuPassOn;
    default: break;
  }
  if (mode < kMenuModeCopy || PM().copy == 0) return kMenuPassOn;
  if (IsNonClient(msg)) {
    ++PM().nonClient;
    return PM().drawingBar ? kMenuDefaultOnly : kMenuPassOn;
  }
  switch (msg) {
    case WM_ENTERMENULOOP:
      // Each loop starts without a valid selection, so commands from earlier loops no longer
      // match.
      PM().lastSelected = PM().numbering - 1;
      // A nonzero wParam marks a popup loop; only menu bar loops are counted.
      if (wp == 0) ++PM().menuLoops;
      return kMenuPassOn;
    case WM_INITMENU:
      // In the first bar loop, the copy goes back into the bar at its remembered place for the
      // loop's whole length.
      if (static_cast<Menu>(wp) == GetMenu(w) && PM().menuLoops == 1) {
        ADAPT_SetProductMenuShown(1, PM().insertedAt, 0);
      }
      return kMenuPassOn;
    case WM_MENUSELECT: return MenuSelect(w, wp, lp, result);
    default: return kMenuPassOn;
  }
}

void ADAPT_MenuMessageAfter(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (Mode() < kMenuModeCopy || w == 0 || w != FW().mainWindow || PM().copy == 0) return;
  if (IsNonClient(msg)) {
    // Only the outermost non-client message, and not one raised by our own drawing, redraws the
    // bar with the copy.
    if (PM().nonClient == 1 && !PM().drawingBar) DrawBarWithCopy(w, msg, wp, lp);
    if (PM().nonClient > 0) --PM().nonClient;
    return;
  }
  // When the last bar loop ends, the copy is emptied and taken out of the bar.
  if (msg == WM_EXITMENULOOP && wp == 0 && PM().menuLoops > 0 && --PM().menuLoops == 0) {
    EmptyCopy();
    ADAPT_SetProductMenuShown(0, -1, 0);
  }
}

LResult ADAPT_MainWindowMenuProc(WindowProc host, Window w, uint32_t msg, WParam wp, LParam lp) {
  LResult result = 0;
  const int32_t action = ADAPT_MenuMessageBefore(w, msg, wp, lp, &result);
  if (action == kMenuAnswered) return result;
  // Default-only messages skip the host's procedure, and so does a missing one. The after step
  // runs on both paths.
  if (action == kMenuDefaultOnly || host == nullptr) {
    result = DefWindowProc(w, msg, wp, lp);
  } else {
    result = CallWindowProc(host, w, msg, wp, lp);
  }
  ADAPT_MenuMessageAfter(w, msg, wp, lp);
  return result;
}
