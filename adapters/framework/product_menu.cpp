/*
 * Builds the product menu, places it in the host's main-window menu bar, and turns bar commands
 * into engine commands. PM() holds one process-wide state, which ADAPT_OpenProductMenu resets and
 * ADAPT_CloseProductMenu tears down. The menu mode in FW().options decides whether the product
 * menu itself sits in the bar (from kMenuModeInBar) or a separate copy popup is used (from
 * kMenuModeCopy). ADAPT_SetEngineMenu copies the engine's menu in and takes its lowest id as both
 * base and numbering; ADAPT_CheckMenuCommand maps a bar command back through those two numbers.
 * ADAPT_RunEngineCommand asks the engine for the command's code and runs it through RunCode,
 * inside the adapter side's bracket when there is one.
 */
#include "adapters/framework/product_menu.h"

#include <cstring>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/hot_keys.h"
#include "adapters/framework/menu_mnemonic.h"
#include "adapters/framework/menu_utils.h"
#include "platform/system/sys_library.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"

using namespace winsys;

namespace {

constexpr int kItemTextSize = 256;
constexpr int kBarTextSize = 128;
// State flags carried into copied items; popup, highlight, owner-draw, bitmap, by-position,
// system-menu and mouse-select bits are dropped, and AppendMenu gets MF_POPUP explicitly for
// submenus.
constexpr uint32_t kCopiedStateBits = 0xFFFF & ~(MF_POPUP | MF_HILITE | MF_OWNERDRAW | MF_BITMAP |
                                                 MF_BYPOSITION | MF_SYSMENU | MF_MOUSESELECT);

// With shift 0, every nonzero code counts as having a high part in RunCode and goes to meXR.
uint16_t g_commandShift = 0;

using MenuCommandFn = int32_t (*)(int32_t document, int32_t high, int32_t low);
using KeyTakenFn = int32_t (*)(int32_t document, int32_t key);

uint32_t Mode() { return FW().options & kOptMenuModeMask; }

// The submenu the bar item points at in the current mode.
Menu BarSubmenu() { return Mode() >= kMenuModeCopy ? PM().copy : PM().product; }

// Null when no engine library is loaded or it lacks the named entry.
void* EngineEntry(const char* name) {
  return FW().engine != nullptr ? DLIB_GetSymbol(FW().engine, name) : nullptr;
}

// Takes intptr_t so it can run inside the adapter side's bracket.
int32_t RunCode(intptr_t argument) {
  uint32_t code = static_cast<uint32_t>(argument);
  // A product command from the shortcut path: the engine names the command it stands for.
  if (code >= kProductShortcutFirst && code <= 0xFFFF) {
    const uint32_t asked = (code & ~kShortcutShiftBit) + PM().base - kProductShortcutFirst;
    const int32_t answer = ADAPT_AskEngine(kIfxrCommandOf, static_cast<intptr_t>(asked), 0);
    if (answer != 0) {
      code = static_cast<uint32_t>(answer) |
             ((code & kShortcutShiftBit) != 0 ? kEngineCodeNoDocumentCheck : 0);
    }
  }
  // checkDocument may change the document through the pointer; its 0 stops the command, and
  // RunCode then answers 0.
  int32_t document = static_cast<int32_t>(ADAPT_Request(kReqCurrentDocument, 1));
  if ((code & kEngineCodeNoDocumentCheck) == 0 && ADAPT_Side().checkDocument != nullptr &&
      ADAPT_Side().checkDocument(&document, static_cast<int32_t>(code)) == 0) {
    return 0;
  }
  // With shift 16, code 0x00030012 gives meXR high 3 and low 0x12; codes below 0x10000 have high 0
  // and fall to the print check.
  const uint32_t high = code >> g_commandShift;
  if (high != 0) {
    auto meXR = reinterpret_cast<MenuCommandFn>(EngineEntry("meXR"));
    if (meXR != nullptr)
      meXR(document, static_cast<int32_t>(high), static_cast<int32_t>(code & 0xFFFF));
    return 1;
  }
  // Code 1 goes first to bpXR; printing runs when bpXR is missing or answers 0.
  if (code == 1) {
    auto bpXR = reinterpret_cast<KeyTakenFn>(EngineEntry("bpXR"));
    const int32_t taken = bpXR != nullptr ? bpXR(document, 0) : 0;
    if (taken == 0 && ADAPT_Side().print != nullptr) ADAPT_Side().print(document);
  }
  return 1;
}

}  // namespace

// Function-local static: built on first use, shared by every caller in the process.
ProductMenuState& PM() {
  static ProductMenuState state;
  return state;
}

uint16_t ADAPT_CommandShift() { return g_commandShift; }
void ADAPT_SetCommandShift(uint16_t shift) { g_commandShift = shift; }

void ADAPT_SetMenuResourceModule(void* module) { PM().resourceModule = module; }

// ---- menus ----

Menu ADAPT_CreateProductMenu(const char* title) {
  // One string item with id 1, whose text is the title, or empty when silent or without a title.
  Menu menu = CreatePopupMenu();
  if (menu == 0) return 0;
  const bool silent = (FW().options & kOptSilent) != 0;
  AppendMenu(menu, MF_STRING, 1, silent || title == nullptr ? "" : title);
  return menu;
}

// Answers the position just after the last item that is a popup or has text: for a bar of File,
// Edit and a textless item it gives 2, and 0 for an empty bar.
int32_t ADAPT_DefaultMenuPosition(Menu bar) {
  int32_t position = 0;
  const int items = GetMenuItemCount(bar);
  for (int i = 0; i < items; ++i) {
    char text[kBarTextSize];
    if (GetSubMenu(bar, i) != 0 ||
        GetMenuString(bar, static_cast<uint32_t>(i), text, sizeof text, MF_BYPOSITION) > 0) {
      position = i + 1;
    }
  }
  return position;
}

// -1 below the in-bar modes or without a submenu; searching from the end finds the last matching
// item.
int32_t ADAPT_FindProductMenuPosition(Menu bar) {
  const Menu sub = BarSubmenu();
  if (Mode() < kMenuModeInBar || sub == 0) return -1;
  for (int i = GetMenuItemCount(bar) - 1; i >= 0; --i) {
    if (GetSubMenu(bar, i) == sub) return i;
  }
  return -1;
}

int32_t ADAPT_InsertProductMenu(Menu bar, int32_t position, int32_t redraw) {
  const Menu sub = BarSubmenu();
  if (bar == 0 || sub == 0) return 0;
  // Owner-drawn titles carry the marker as item data instead of text; ownerDrawn is 0 or
  // MF_OWNERDRAW and is or-ed into the flags.
  const char* content =
      PM().ownerDrawn != 0 ? reinterpret_cast<const char*>(kProductMenuMarker) : PM().title;
  const bool done = InsertMenu(bar, static_cast<uint32_t>(position),
                               MF_BYPOSITION | MF_POPUP | PM().ownerDrawn, sub, content);
  if (done && redraw != 0) DrawMenuBar(FW().mainWindow);
  return done ? 1 : 0;
}

// Showing answers the existing position when present, otherwise inserts at position (-1 picks the
// default). Hiding removes the item without destroying its submenu and answers where it was, or -1
// if it was absent.
int32_t ADAPT_SetProductMenuShown(int32_t show, int32_t position, int32_t redraw) {
  if (Mode() < kMenuModeInBar || PM().product == 0) return -1;
  const Menu bar = GetMenu(FW().mainWindow);
  if (bar == 0) return -1;
  const int32_t found = ADAPT_FindProductMenuPosition(bar);
  if (show != 0) {
    if (found >= 0) return found;
    const int32_t at = position == -1 ? ADAPT_DefaultMenuPosition(bar) : position;
    return ADAPT_InsertProductMenu(bar, at, redraw) != 0 ? at : -1;
  }
  if (found < 0) return -1;
  RemoveMenu(bar, static_cast<uint32_t>(found), MF_BYPOSITION);
  if (redraw != 0) DrawMenuBar(FW().mainWindow);
  return found;
}

void ADAPT_ShowProductMenu(uint32_t flags) {
  // Bit 0 of flags selects the bitmap (owner-drawn) title.
  const uint32_t look = (flags & 1) != 0 ? MF_OWNERDRAW : 0;
  const uint32_t mode = Mode();
  const Menu bar = GetMenu(FW().mainWindow);
  // In the in-bar modes the item is removed and inserted again at the same place, because only an
  // insertion applies the new look.
  if (mode >= kMenuModeInBar && mode < kMenuModeCopy && bar != 0) {
    const int32_t at = ADAPT_FindProductMenuPosition(bar);
    if (at >= 0) RemoveMenu(bar, static_cast<uint32_t>(at), MF_BYPOSITION);
    PM().ownerDrawn = look;
    if (at >= 0) ADAPT_InsertProductMenu(bar, at, 0);
  } else {
    PM().ownerDrawn = look;  // the copy takes the new look at its next insertion
  }
  if (mode >= kMenuModeInBar && bar != 0) DrawMenuBar(FW().mainWindow);
}

// With deep 0, submenus are shared with the source rather than copied.
void ADAPT_CopyMenu(Menu destination, Menu source, int32_t deep) {
  const int items = GetMenuItemCount(source);
  for (int i = 0; i < items; ++i) {
    const uint32_t pos = static_cast<uint32_t>(i);
    char text[kItemTextSize] = {};
    GetMenuString(source, pos, text, sizeof text, MF_BYPOSITION);
    const uint32_t state = GetMenuState(source, pos, MF_BYPOSITION);
    // GetMenuState answers 0xFFFFFFFF when there is no item at the position, so such positions are
    // skipped.
    if (state == 0xFFFFFFFFu) continue;
    const Menu sub = GetSubMenu(source, i);
    if (sub != 0) {
      Menu target = sub;
      if (deep != 0) {
        target = CreatePopupMenu();
        ADAPT_CopyMenu(target, sub, deep);
      }
      // For a popup, GetMenuState puts the submenu's item count in the high byte, so only the low
      // byte of flags is kept.
      AppendMenu(destination, MF_POPUP | (state & 0xFF & kCopiedStateBits), target, text);
      continue;
    }
    const bool uncounted = (state & kUncountedStates) != 0;
    // Items with any kUncountedStates bit get id 0; separators get no text.
    const uint32_t id = uncounted ? 0 : GetMenuItemID(source, i);
    AppendMenu(destination, state & kCopiedStateBits, id,
               (state & MF_SEPARATOR) != 0 ? nullptr : text);
  }
}

// Walks from the end so the positions still to visit stay valid; submenus are emptied before they
// are detached, and nothing is destroyed.
void ADAPT_EmptyMenu(Menu menu, int32_t deep) {
  for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
    const Menu sub = GetSubMenu(menu, i);
    if (deep != 0 && sub != 0) ADAPT_EmptyMenu(sub, deep);
    RemoveMenu(menu, static_cast<uint32_t>(i), MF_BYPOSITION);
  }
}

// (0, 0) only resets numbering to 1; otherwise ids move by the difference, so going from 0x100 to
// 0x300 adds 0x200 and going back subtracts it.
void ADAPT_RenumberMenu(Menu menu, uint32_t numbering) {
  if (menu == 0 && numbering == 0) {
    PM().numbering = 1;
    return;
  }
  if (menu != 0) {
    MENU_OffsetCommandIds(menu, static_cast<int32_t>(numbering - PM().numbering));
  }
  PM().numbering = numbering;
}

void ADAPT_SetEngineMenu(Menu engineMenu) {
  if (PM().product == 0) return;
  // The product menu holds its own popups, so that renumbering never touches the engine's.
  const int items = GetMenuItemCount(PM().product);
  for (int i = items - 1; i >= 0; --i) {
    const Menu sub = GetSubMenu(PM().product, i);
    RemoveMenu(PM().product, static_cast<uint32_t>(i), MF_BYPOSITION);
    // Popups that also belong to the engine's menu are kept alive.
    if (sub != 0 && !MENU_Contains(engineMenu, sub)) DestroyMenu(sub);
  }
  // The copy is emptied but not destroyed, so it can be filled again.
  if (PM().copyFilled) {
    ADAPT_EmptyMenu(PM().copy, 0);
    PM().copyFilled = false;
  }
  if (engineMenu == 0) return;
  ADAPT_CopyMenu(PM().product, engineMenu, 1);
  uint16_t smallest = 0, largest = 0;
  // Base and numbering both become the smallest id; without a valid range they keep their earlier
  // values.
  if (MENU_GetIdRange(PM().product, &smallest, &largest) != 0 && smallest <= largest) {
    PM().base = smallest;
    PM().numbering = smallest;
  }
}

uint32_t ADAPT_EngineCommandIndex(uint32_t engineCommand) {
  if (engineCommand < PM().base) return 0;
  return engineCommand - PM().base - 2048;
}

// ---- open and close ----

int32_t ADAPT_OpenProductMenu(const char* productName, const char* preference, Menu callerMenu) {
  // The bitmaps are freed before the reset forgets their handles, and the resource module survives
  // because it is set separately.
  ProductMenuState& pm = PM();
  ADAPT_FreeMenuBitmaps();
  void* resources = pm.resourceModule;
  pm = ProductMenuState{};
  pm.resourceModule = resources;
  // Mode 0 is taken as copy mode.
  if ((FW().options & kOptMenuModeMask) == 0) FW().options |= kMenuModeCopy;
  // At most 258 bytes are copied into the zeroed 260-byte title, leaving room for one inserted '&'
  // and the terminator.
  std::strncpy(pm.title, productName != nullptr ? productName : "", sizeof pm.title - 2);
  const Menu bar = FW().mainWindow != 0 ? GetMenu(FW().mainWindow) : 0;
  if (bar != 0) {
    char used[64];
    ADAPT_UsedMnemonics(bar, used, sizeof used);
    ADAPT_ChooseMenuMnemonic(pm.title, sizeof pm.title, preference, used);
  }
  if ((FW().options & kOptCallerProductMenu) != 0) {
    pm.product = callerMenu;
    pm.callerMenu = true;
  } else {
    pm.product = ADAPT_CreateProductMenu(pm.title);
  }
  // A null caller menu fails here just as a failed creation does.
  if (pm.product == 0) return 0;
  const uint32_t mode = Mode();
  if (mode >= kMenuModeCopy) {
    // Copy mode starts with an empty copy and only redraws the bar; the in-bar modes insert the
    // item at the default position.
    pm.copy = CreatePopupMenu();
    if (pm.copy == 0) return 0;
    if (bar != 0) DrawMenuBar(FW().mainWindow);
  } else if (mode >= kMenuModeInBar) {
    ADAPT_SetProductMenuShown(1, -1, 1);
  }
  return 1;
}

void ADAPT_CloseProductMenu(int32_t closeFlags) {
  ProductMenuState& pm = PM();
  // Bit 0x1 means the windows are gone: the menus are not touched, only forgotten below.
  const bool windowsGone = (closeFlags & 0x1) != 0;
  if (!windowsGone && IsWindow(FW().mainWindow)) {
    const uint32_t mode = Mode();
    // In copy mode BarSubmenu is the copy, so hiding takes the copy out of the bar before it is
    // emptied and destroyed.
    if (mode >= kMenuModeCopy) {
      ADAPT_SetProductMenuShown(0, -1, 0);
      if (pm.copy != 0) {
        ADAPT_EmptyMenu(pm.copy, 0);
        DestroyMenu(pm.copy);
      }
      pm.copy = 0;
      DrawMenuBar(FW().mainWindow);
    } else if (mode >= kMenuModeInBar && (closeFlags & kCloseKeepProductMenu) == 0) {
      ADAPT_SetProductMenuShown(0, -1, 1);
    }
    // A menu left in the host's bar stays alive: the bar still points at it.
    const bool leftInBar =
        mode >= kMenuModeInBar && mode < kMenuModeCopy && (closeFlags & kCloseKeepProductMenu) != 0;
    if (!pm.callerMenu && pm.product != 0 && !leftInBar) DestroyMenu(pm.product);
  }
  // These fields are reset whether or not the menus were destroyed, so a later open starts clean.
  pm.product = 0;
  pm.copy = 0;
  pm.copyFilled = false;
  pm.nonClient = 0;
  pm.menuLoops = 0;
  pm.insertedAt = -1;
  ADAPT_FreeMenuBitmaps();
}

// ---- commands ----

uint16_t ADAPT_GetModifierState() {
  uint16_t state = 0;
  // A negative GetKeyState answer means the key is down.
  if (GetKeyState(VK_MENU) < 0) state |= kModAlt;
  if (GetKeyState(VK_SHIFT) < 0) state |= kModShift;
  if (GetKeyState(VK_CONTROL) < 0) state |= kModCtrl;
  return state;
}

int32_t ADAPT_CheckMenuCommand(uint32_t command, Window control, uint32_t* engineCommand,
                               int32_t* accelerator) {
  // Commands from controls, or with a high word above 1, are not menu commands.
  if (control != 0 || command > 0x1FFFF) return kNotMenuCommand;
  // With base 0x100 and numbering 0x300, bar command 0x305 maps to engine command 0x105; the
  // result wraps within 16 bits.
  const uint32_t mapped = ((command & 0xFFFF) + PM().base - PM().numbering) & 0xFFFF;
  if (engineCommand != nullptr) *engineCommand = mapped;
  // A high word of 1 marks the command as coming from an accelerator.
  if (accelerator != nullptr) *accelerator = (command >> 16) == 1 ? 1 : 0;
  return ADAPT_AskEngine(kIfxrCommandOf, static_cast<intptr_t>(mapped), 0) != 0 ? 1 : 0;
}

int32_t ADAPT_RunEngineCommand(uint32_t engineCommand, int32_t modifiers) {
  // -1 means read the keyboard now.
  if (modifiers == -1) modifiers = ADAPT_GetModifierState();
  if (FW().state != kStateOpen) {
    MessageBeep(MB_ICONWARNING);
    return 0;
  }
  const int32_t answer = ADAPT_AskEngine(kIfxrCommandOf, static_cast<intptr_t>(engineCommand), 0);
  if (answer == 0) return 0;
  uint32_t code = static_cast<uint32_t>(answer);
  // Only Shift alone skips the document check; Shift with Ctrl does not.
  if (modifiers == kModShift) code |= kEngineCodeNoDocumentCheck;
  if (ADAPT_Side().callBracketed != nullptr) {
    ADAPT_Side().callBracketed(RunCode, static_cast<intptr_t>(code));
  } else {
    RunCode(static_cast<intptr_t>(code));
  }
  return 1;
}

int32_t ADAPT_HandleMenuCommand(uint32_t command, Window control, int32_t modifiers) {
  uint32_t engineCommand = 0;
  int32_t accelerator = 0;
  const int32_t check = ADAPT_CheckMenuCommand(command, control, &engineCommand, &accelerator);
  if (check <= 0) return check;
  // Accelerator commands pass modifiers 0, so a held Shift never skips the document check; the
  // check's -1 or 0 is passed through unchanged.
  return ADAPT_RunEngineCommand(engineCommand, accelerator != 0 ? 0 : modifiers) > 0
             ? kCommandRun
             : kNotEngineCommand;
}
