// Menus: items by command or position, submenus, owner-drawn items, menu data, menu bars,
// system menus, popup tracking and menu-bar loops (the choice comes from the test).
#include <algorithm>
#include <cstring>

#include "standins/winsys/desktop_user.h"
#include "standins/winsys/input_remote.h"
#include "standins/winsys/internal.h"
#include "standins/winsys/paint_internal.h"
#include "standins/winsys/winsys_test.h"

namespace winsys {
namespace detail {
namespace {

// One stored item. type holds MFT_ bits and state holds MF_ state bits. For a submenu item, id is
// set to the submenu's handle by ItemFromFlags. data and bitmap hold the owner-draw value and
// bitmap passed in place of text.
struct MenuItem {
  uint32_t type = 0;
  uint32_t state = 0;
  uint32_t id = 0;
  Menu sub = 0;
  std::string text;
  uintptr_t data = 0;
  uintptr_t bitmap = 0;
  uintptr_t checked = 0, unchecked = 0;
};

// A menu's items in display order. Submenus are separate entries of the table, reached through an
// item's sub handle.
struct MenuObj {
  bool popup = false;
  std::vector<MenuItem> items;
  MenuInfo info;
};

// Every menu record of the process, used with S().mu held. next and nextAccel count up to give new
// handles. popupAnswers are used first-in first-out by TrackPopupMenu before the answerer is
// asked. shown keeps every tracked popup, redraws counts DrawMenuBar calls per window, and screen
// keeps each window's bar as last painted.
struct MenuState {
  std::map<Menu, MenuObj> menus;
  Menu next = 0x40000;
  std::deque<uint32_t> popupAnswers;
  test::PopupAnswerer answerer;
  std::vector<test::PopupMenuShown> shown;
  std::map<Window, uint32_t> redraws;
  std::map<Window, std::vector<std::string>> screen;
  std::map<uint32_t, std::vector<Accelerator>> accels;
  uint32_t nextAccel = 0x50000;
};

// Made on first use and never deleted.
MenuState& M() {
  static MenuState* m = new MenuState;
  return *m;
}

// The type bits GetMenuState reports and ApplyInfo keeps.
constexpr uint32_t kTypeBits = MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW |
                               MFT_RADIOCHECK | MFT_SEPARATOR | MFT_RIGHTJUSTIFY;
// The state bits an item keeps; other flag bits are dropped.
constexpr uint32_t kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;

// Null for a handle not in the table, destroyed menus included. The caller holds S().mu.
MenuObj* FindMenu(Menu m) {
  auto it = M().menus.find(m);
  return it == M().menus.end() ? nullptr : &it->second;
}

// Finds an item by position, or by command anywhere in the tree. By command, items are
// visited in order and a submenu is searched as soon as its item is reached; the id of a
// submenu item itself (its menu handle, unless set otherwise) counts only when no item
// of the whole tree carries the command, so that a command never loses to a submenu
// handle of the same value.
bool Locate(Menu m, uint32_t item, bool byPosition, MenuObj** owner, size_t* index, int depth = 0) {
  MenuObj* o = FindMenu(m);
  // The depth limit stops the recursion after 32 nested levels, so a menu that holds itself cannot
  // recurse without end.
  if (!o || depth > 32) return false;
  if (byPosition) {
    // By position, only m's own items count; submenus are not searched.
    if (item >= o->items.size()) return false;
    *owner = o;
    *index = item;
    return true;
  }
  bool fallback = false;
  size_t fallbackIndex = 0;
  for (size_t i = 0; i < o->items.size(); ++i) {
    const MenuItem& it = o->items[i];
    if (it.sub) {
      if (Locate(it.sub, item, false, owner, index, depth + 1)) return true;
      // Only the first submenu item whose id equals the command is kept, and only when no later
      // item of this menu returns first.
      if (it.id == item && !fallback) {
        fallback = true;
        fallbackIndex = i;
      }
    } else if (it.id == item && !(it.type & MFT_SEPARATOR)) {
      *owner = o;
      *index = i;
      return true;
    }
  }
  if (!fallback) return false;
  *owner = o;
  *index = fallbackIndex;
  return true;
}

// Builds an item from MF_ flags as InsertMenu and ModifyMenu take them. For owner-draw and bitmap
// items the text pointer carries the item data or bitmap value. Fails only when MF_POPUP names a
// menu not in the table.
bool ItemFromFlags(uint32_t flags, uintptr_t idOrSub, const char* text, MenuItem* out) {
  MenuItem it;
  it.type = flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
  it.state = flags & kStateBits;
  if (flags & MF_SEPARATOR) {
    it.type |= MFT_SEPARATOR;
  } else if (flags & MF_OWNERDRAW) {
    it.type |= MFT_OWNERDRAW;
    it.data = reinterpret_cast<uintptr_t>(text);
  } else if (flags & MF_BITMAP) {
    it.type |= MFT_BITMAP;
    it.bitmap = reinterpret_cast<uintptr_t>(text);
  } else if (text) {
    it.text = text;
  }
  if (flags & MF_POPUP) {
    Menu sub = static_cast<Menu>(idOrSub);
    if (!FindMenu(sub)) return false;
    it.sub = sub;
    // A submenu item's id is its handle, the value Locate's fallback compares.
    it.id = sub;
  } else {
    it.id = static_cast<uint32_t>(idOrSub);
  }
  *out = it;
  return true;
}

// Submenu handles are gathered before the erase, because erasing invalidates o. A submenu placed
// in two trees goes with the first tree destroyed.
void DestroyTree(Menu m, int depth = 0) {
  MenuObj* o = FindMenu(m);
  if (!o || depth > 32) return;
  std::vector<Menu> subs;
  for (auto& it : o->items)
    if (it.sub) subs.push_back(it.sub);
  M().menus.erase(m);
  for (Menu s : subs) DestroyTree(s, depth + 1);
}

// The one-line form used in screen records: "-" for a separator, "#" and the item data for
// owner-draw, and " >" after a submenu's text.
std::string Describe(const MenuItem& it) {
  if (it.type & MFT_SEPARATOR) return "-";
  if (it.type & MFT_OWNERDRAW) return "#" + std::to_string(it.data);
  if (it.sub) return it.text + " >";
  return it.text;
}

// An item a user could choose: not a separator, not a submenu, and neither grayed nor disabled.
bool Usable(const MenuItem& it) {
  return !(it.type & MFT_SEPARATOR) && !it.sub && !(it.state & (MF_GRAYED | MF_DISABLED));
}

// Packs a low and a high word: MakeWParam(5, 0xFFFF) gives 0xFFFF0005.
inline WParam MakeWParam(uint32_t lo, uint32_t hi) {
  return static_cast<WParam>((lo & 0xFFFF) | (hi << 16));
}

// Measures and draws the owner-drawn items of a menu shown for the window (the item at
// `selected` drawn as selected).
void DrawOwnerItems(Window w, Menu m, bool bar, int selected = -1) {
  // Items are copied under the lock and drawn without it, because WM_MEASUREITEM and WM_DRAWITEM
  // run the window's procedure, which may call menu functions that take the lock.
  std::vector<MenuItem> items;
  {
    Guard lk(S().mu);
    MenuObj* o = FindMenu(m);
    if (!o) return;
    items = o->items;
  }
  // Menu-bar items draw side by side on the bar's surface.
  const Dc dc = bar ? MenuBarDc(w) : 0;
  // Bar items are laid out left to right by adding each measured width; popup items all draw at
  // left 0.
  int32_t left = 0;
  for (size_t pos = 0; pos < items.size(); ++pos) {
    const auto& it = items[pos];
    if (!(it.type & MFT_OWNERDRAW)) continue;
    // With selected set, only that position is measured and drawn.
    if (selected >= 0 && static_cast<size_t>(selected) != pos) continue;
    MeasureItem mi{ODT_MENU, 0, it.id, 0, 0, it.data};
    SendMessage(w, WM_MEASUREITEM, 0, reinterpret_cast<LParam>(&mi));
    uint32_t st = 0;
    if (it.state & MF_GRAYED) st |= ODS_GRAYED;
    if (it.state & MF_DISABLED) st |= ODS_DISABLED;
    if (it.state & MF_CHECKED) st |= ODS_CHECKED;
    if ((it.state & MF_HILITE) || static_cast<size_t>(selected) == pos) st |= ODS_SELECTED;
    // On a bar, items are drawn inactive while the window is not the active one.
    if (bar && GetActiveWindow() != w) st |= ODS_INACTIVE;
    DrawItem di{ODT_MENU,
                0,
                it.id,
                ODA_DRAWENTIRE,
                st,
                m,
                dc,
                Rect{left, 0, left + static_cast<int32_t>(mi.itemWidth),
                     static_cast<int32_t>(mi.itemHeight)},
                it.data};
    if (bar) left += static_cast<int32_t>(mi.itemWidth);
    SendMessage(w, WM_DRAWITEM, 0, reinterpret_cast<LParam>(&di));
  }
  // Only a bar's DC is released; popups draw with DC 0.
  if (dc != 0) ReleaseDC(w, dc);
}

// The command's item in the tree, when it may be chosen.
bool Choosable(Menu m, uint32_t command, Menu* holder) {
  MenuObj* owner;
  size_t index;
  // Command 0 means dismissed and is never choosable.
  if (command == 0 || !Locate(m, command, false, &owner, &index)) return false;
  if (!Usable(owner->items[index])) return false;
  // holder becomes the menu that directly contains the item, found by matching owner's address in
  // the table.
  for (auto& [h, obj] : M().menus)
    if (&obj == owner) *holder = h;
  return true;
}

// An item's text as a user reads it: without '&' marks and without its shortcut column.
std::string Visible(const std::string& text) {
  // Example: "&Save\tCtrl+S" gives "Save", and "R&&D" gives "R&D" because the first '&' of a pair
  // is skipped and the second is kept.
  std::string out;
  for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    if (text[i] == '&') ++i;
    out += text[i];
  }
  return out;
}

// The first usable command of the tree whose text is the given one (as written or as a user
// reads it), 0 when none. With the lock held.
uint32_t CommandByText(Menu m, const std::string& wanted, int depth = 0) {
  MenuObj* o = FindMenu(m);
  // An empty text never matches. Nesting below 16 levels is not searched.
  if (!o || wanted.empty() || depth > 16) return 0;
  for (const auto& it : o->items) {
    if (it.sub) {
      if (uint32_t c = CommandByText(it.sub, wanted, depth + 1)) return c;
      continue;
    }
    // Answers travel as one line: a tab in the item's text arrives as a space.
    std::string spaced = it.text;
    // Example: an item "Open\tCtrl+O" matches "Open\tCtrl+O", "Open Ctrl+O" or "Open".
    std::replace(spaced.begin(), spaced.end(), '\t', ' ');
    if (Usable(it) && (it.text == wanted || spaced == wanted || Visible(it.text) == wanted))
      return it.id;
  }
  return 0;
}

std::string TextOfCommand(Menu m, uint32_t command) {
  MenuObj* owner;
  size_t index;
  // A command that is not found is reported as its number in text.
  if (!Locate(m, command, false, &owner, &index)) return std::to_string(command);
  return Visible(owner->items[index].text);
}

}  // namespace

// The locked form of DropWindowMenus, for callers not holding S().mu.
void DestroyWindowMenus(Window w, Menu bar, Menu sys) {
  Guard lk(S().mu);
  DropWindowMenus(w, bar, sys);
}

// Destroys the window's bar and system-menu trees and forgets its screen record and redraw count.
void DropWindowMenus(Window w, Menu bar, Menu sys) {
  if (bar) DestroyTree(bar);
  if (sys) DestroyTree(sys);
  M().screen.erase(w);
  M().redraws.erase(w);
}

// Records the bar's items as text under the lock, then draws owner-drawn bar items without it.
// Child windows are skipped, and a window whose bar is not in the table loses its record.
void PaintMenuBar(Window w) {
  Menu bar;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (!o || (o->style & WS_CHILD)) return;
    bar = o->menu;
    MenuObj* m = FindMenu(bar);
    if (!m) {
      M().screen.erase(w);
      return;
    }
    std::vector<std::string> shown;
    for (const auto& it : m->items) shown.push_back(Describe(it));
    M().screen[w] = shown;
  }
  DrawOwnerItems(w, bar, true);
}

// Forgets every popup recorded by TrackPopupMenu.
void ClearMenuRecords() {
  Guard lk(S().mu);
  M().shown.clear();
}

}  // namespace detail

using namespace detail;

namespace {

Menu NewMenu(bool popup) {
  Guard lk(S().mu);
  // Handles count up from 0x40001 and are never handed out again.
  Menu h = ++M().next;
  MenuObj o;
  o.popup = popup;
  M().menus[h] = o;
  return h;
}

bool BadMenu() {
  SetError(kErrInvalidMenuHandle);
  return false;
}

}  // namespace

Menu CreateMenu() { return NewMenu(false); }
Menu CreatePopupMenu() { return NewMenu(true); }

bool IsMenu(Menu m) {
  Guard lk(S().mu);
  return FindMenu(m) != nullptr;
}

bool DestroyMenu(Menu m) {
  Guard lk(S().mu);
  if (!FindMenu(m)) return BadMenu();
  DestroyTree(m);
  return true;
}

// With MF_BYPOSITION, a position past the end appends. By command, the new item goes before the
// found item, in whichever submenu holds it, and 0xFFFFFFFF appends to m itself.
bool InsertMenu(Menu m, uint32_t position, uint32_t flags, uintptr_t idOrSubmenu,
                const char* text) {
  Guard lk(S().mu);
  MenuObj* o = FindMenu(m);
  if (!o) return BadMenu();
  MenuItem it;
  if (!ItemFromFlags(flags, idOrSubmenu, text, &it)) return BadMenu();
  if (flags & MF_BYPOSITION) {
    size_t pos = position >= o->items.size() ? o->items.size() : position;
    o->items.insert(o->items.begin() + static_cast<long>(pos), it);
    return true;
  }
  if (position == 0xFFFFFFFFu) {
    o->items.push_back(it);
    return true;
  }
  MenuObj* owner;
  size_t index;
  if (!Locate(m, position, false, &owner, &index)) {
    SetError(kErrMenuItemNotFound);
    return false;
  }
  owner->items.insert(owner->items.begin() + static_cast<long>(index), it);
  return true;
}

bool AppendMenu(Menu m, uint32_t flags, uintptr_t idOrSubmenu, const char* text) {
  // Position 0xFFFFFFFF is past any end, so by position it appends.
  return InsertMenu(m, 0xFFFFFFFFu, (flags | MF_BYPOSITION), idOrSubmenu, text);
}

bool ModifyMenu(Menu m, uint32_t position, uint32_t flags, uintptr_t idOrSubmenu,
                const char* text) {
  Guard lk(S().mu);
  MenuObj* owner;
  size_t index;
  if (!FindMenu(m)) return BadMenu();
  if (!Locate(m, position, (flags & MF_BYPOSITION) != 0, &owner, &index)) {
    SetError(kErrMenuItemNotFound);
    return false;
  }
  MenuItem it;
  if (!ItemFromFlags(flags, idOrSubmenu, text, &it)) return BadMenu();
  Menu oldSub = owner->items[index].sub;
  // Owner-draw data outlives a modify unless the new flags are MF_OWNERDRAW, which bring their own
  // data.
  if (!(flags & MF_OWNERDRAW)) it.data = owner->items[index].data;
  owner->items[index] = it;
  // A replaced submenu goes with its item.
  if (oldSub && oldSub != it.sub) DestroyTree(oldSub);
  return true;
}

namespace {

// RemoveMenu leaves a removed submenu alive for the caller; DeleteMenu destroys its whole tree.
bool RemoveItem(Menu m, uint32_t position, uint32_t flags, bool destroy) {
  Guard lk(S().mu);
  MenuObj* owner;
  size_t index;
  if (!FindMenu(m)) return BadMenu();
  if (!Locate(m, position, (flags & MF_BYPOSITION) != 0, &owner, &index)) {
    SetError(kErrMenuItemNotFound);
    return false;
  }
  Menu sub = owner->items[index].sub;
  owner->items.erase(owner->items.begin() + static_cast<long>(index));
  if (destroy && sub) DestroyTree(sub);
  return true;
}

}  // namespace

bool RemoveMenu(Menu m, uint32_t position, uint32_t flags) {
  return RemoveItem(m, position, flags, false);
}
bool DeleteMenu(Menu m, uint32_t position, uint32_t flags) {
  return RemoveItem(m, position, flags, true);
}

int GetMenuItemCount(Menu m) {
  Guard lk(S().mu);
  MenuObj* o = FindMenu(m);
  if (!o) {
    SetError(kErrInvalidMenuHandle);
    return kMenuItemCountFailed;
  }
  return static_cast<int>(o->items.size());
}

uint32_t GetMenuItemID(Menu m, int pos) {
  Guard lk(S().mu);
  MenuObj* o = FindMenu(m);
  // Positions out of range and submenu items give 0xFFFFFFFF.
  if (!o || pos < 0 || static_cast<size_t>(pos) >= o->items.size()) return 0xFFFFFFFFu;
  const auto& it = o->items[static_cast<size_t>(pos)];
  return it.sub ? 0xFFFFFFFFu : it.id;
}

Menu GetSubMenu(Menu m, int pos) {
  Guard lk(S().mu);
  MenuObj* o = FindMenu(m);
  if (!o || pos < 0 || static_cast<size_t>(pos) >= o->items.size()) return 0;
  return o->items[static_cast<size_t>(pos)].sub;
}

int GetMenuString(Menu m, uint32_t item, char* buffer, int size, uint32_t flags) {
  Guard lk(S().mu);
  MenuObj* owner;
  size_t index;
  if (!Locate(m, item, (flags & MF_BYPOSITION) != 0, &owner, &index)) return 0;
  const std::string& t = owner->items[index].text;
  // Without a buffer, answers the text's full length and copies nothing.
  if (buffer == nullptr || size <= 0) return static_cast<int>(t.size());
  // Size 4 with "Open" copies "Ope" and returns 3.
  size_t len = std::min(t.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, t.data(), len);
  buffer[len] = '\0';
  return static_cast<int>(len);
}

uint32_t GetMenuState(Menu m, uint32_t item, uint32_t flags) {
  Guard lk(S().mu);
  MenuObj* owner;
  size_t index;
  if (!Locate(m, item, (flags & MF_BYPOSITION) != 0, &owner, &index)) return 0xFFFFFFFFu;
  const auto& it = owner->items[index];
  uint32_t st = it.state | (it.type & kTypeBits);
  if (it.sub) {
    MenuObj* sub = FindMenu(it.sub);
    size_t n = sub ? sub->items.size() : 0;
    // For a submenu item, the count of its items goes in bits 8 to 15, beside MF_POPUP and the
    // state's low byte; a count above 255 wraps in those bits.
    return static_cast<uint32_t>((n & 0xFF) << 8) | MF_POPUP | (st & 0xFF);
  }
  return st;
}

uint32_t EnableMenuItem(Menu m, uint32_t item, uint32_t flags) {
  Guard lk(S().mu);
  MenuObj* owner;
  size_t index;
  if (!Locate(m, item, (flags & MF_BYPOSITION) != 0, &owner, &index)) return 0xFFFFFFFFu;
  auto& it = owner->items[index];
  // Answers the earlier grayed and disabled bits. Flag bits other than these two, MF_BYPOSITION
  // among them, are not stored.
  uint32_t old = it.state & (MF_GRAYED | MF_DISABLED);
  it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

uint32_t CheckMenuItem(Menu m, uint32_t item, uint32_t flags) {
  Guard lk(S().mu);
  MenuObj* owner;
  size_t index;
  if (!Locate(m, item, (flags & MF_BYPOSITION) != 0, &owner, &index)) return 0xFFFFFFFFu;
  auto& it = owner->items[index];
  uint32_t old = it.state & MF_CHECKED;
  it.state = (it.state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

bool GetMenuItemInfo(Menu m, uint32_t item, bool byPosition, MenuItemInfo* info) {
  // A null info, or one whose size is smaller than this build's structure, is refused before the
  // lock is taken.
  if (info == nullptr || info->size < sizeof(MenuItemInfo)) {
    SetError(kErrInvalidParameter);
    return false;
  }
  Guard lk(S().mu);
  MenuObj* owner;
  size_t index;
  if (!FindMenu(m)) return BadMenu();
  if (!Locate(m, item, byPosition, &owner, &index)) {
    SetError(kErrMenuItemNotFound);
    return false;
  }
  const auto& it = owner->items[index];
  // Copies up to cch - 1 bytes and sets cch to the number copied; without a buffer, sets cch to
  // the text's length.
  auto copyText = [&] {
    if (info->typeData && info->cch > 0) {
      size_t len = std::min(it.text.size(), static_cast<size_t>(info->cch - 1));
      std::memcpy(info->typeData, it.text.data(), len);
      info->typeData[len] = '\0';
      info->cch = static_cast<uint32_t>(len);
    } else {
      info->cch = static_cast<uint32_t>(it.text.size());
    }
  };
  if (info->mask & (MIIM_FTYPE | MIIM_TYPE)) info->type = it.type;
  if (info->mask & MIIM_TYPE) {
    // Under MIIM_TYPE, a bitmap item reports its bitmap in typeData instead of text; separators
    // and owner-draw items leave typeData as it was.
    if (it.type & MFT_BITMAP)
      info->typeData = reinterpret_cast<char*>(it.bitmap);
    else if (!(it.type & (MFT_SEPARATOR | MFT_OWNERDRAW)))
      copyText();
  }
  if (info->mask & MIIM_STRING) copyText();
  if (info->mask & MIIM_STATE) info->state = it.state;
  if (info->mask & MIIM_ID) info->id = it.id;
  if (info->mask & MIIM_SUBMENU) info->subMenu = it.sub;
  if (info->mask & MIIM_DATA) info->itemData = it.data;
  if (info->mask & MIIM_BITMAP) info->bitmap = it.bitmap;
  if (info->mask & MIIM_CHECKMARKS) {
    info->checkedBitmap = it.checked;
    info->uncheckedBitmap = it.unchecked;
  }
  return true;
}

namespace {

// The only failure, an unknown nonzero subMenu, is checked before any field changes. A zero
// subMenu turns the item into a plain one.
bool ApplyInfo(MenuItem& it, const MenuItemInfo* info) {
  if (info->mask & MIIM_SUBMENU) {
    if (info->subMenu && !FindMenu(info->subMenu)) return false;
    it.sub = info->subMenu;
  }
  if (info->mask & (MIIM_FTYPE | MIIM_TYPE)) it.type = info->type & kTypeBits;
  if (info->mask & MIIM_TYPE) {
    if (info->type & MFT_BITMAP)
      it.bitmap = reinterpret_cast<uintptr_t>(info->typeData);
    else if (!(info->type & (MFT_SEPARATOR | MFT_OWNERDRAW)))
      it.text = info->typeData ? info->typeData : "";
  }
  if (info->mask & MIIM_STRING) it.text = info->typeData ? info->typeData : "";
  if (info->mask & MIIM_STATE) it.state = info->state & kStateBits;
  if (info->mask & MIIM_ID) it.id = info->id;
  if (info->mask & MIIM_DATA) it.data = info->itemData;
  if (info->mask & MIIM_BITMAP) it.bitmap = info->bitmap;
  if (info->mask & MIIM_CHECKMARKS) {
    it.checked = info->checkedBitmap;
    it.unchecked = info->uncheckedBitmap;
  }
  return true;
}

}  // namespace

bool SetMenuItemInfo(Menu m, uint32_t item, bool byPosition, const MenuItemInfo* info) {
  if (info == nullptr || info->size < sizeof(MenuItemInfo)) {
    SetError(kErrInvalidParameter);
    return false;
  }
  Guard lk(S().mu);
  MenuObj* owner;
  size_t index;
  if (!FindMenu(m)) return BadMenu();
  if (!Locate(m, item, byPosition, &owner, &index)) {
    SetError(kErrMenuItemNotFound);
    return false;
  }
  // Changes go to a copy, so a failing ApplyInfo leaves the stored item as it was.
  MenuItem copy = owner->items[index];
  if (!ApplyInfo(copy, info)) return BadMenu();
  owner->items[index] = copy;
  return true;
}

bool InsertMenuItem(Menu m, uint32_t item, bool byPosition, const MenuItemInfo* info) {
  if (info == nullptr || info->size < sizeof(MenuItemInfo)) {
    SetError(kErrInvalidParameter);
    return false;
  }
  Guard lk(S().mu);
  MenuObj* o = FindMenu(m);
  if (!o) return BadMenu();
  MenuItem it;
  if (!ApplyInfo(it, info)) return BadMenu();
  // By position, or with 0xFFFFFFFF, the item goes into m itself, and positions past the end
  // append.
  if (byPosition || item == 0xFFFFFFFFu) {
    size_t pos = item >= o->items.size() ? o->items.size() : item;
    o->items.insert(o->items.begin() + static_cast<long>(pos), it);
    return true;
  }
  MenuObj* owner;
  size_t index;
  if (!Locate(m, item, false, &owner, &index)) {
    SetError(kErrMenuItemNotFound);
    return false;
  }
  owner->items.insert(owner->items.begin() + static_cast<long>(index), it);
  return true;
}

bool GetMenuInfo(Menu m, MenuInfo* info) {
  if (info == nullptr || info->size < sizeof(MenuInfo)) {
    SetError(kErrInvalidParameter);
    return false;
  }
  Guard lk(S().mu);
  MenuObj* o = FindMenu(m);
  if (!o) return BadMenu();
  const MenuInfo& src = o->info;
  if (info->mask & MIM_STYLE) info->style = src.style;
  if (info->mask & MIM_MAXHEIGHT) info->maxHeight = src.maxHeight;
  if (info->mask & MIM_BACKGROUND) info->background = src.background;
  if (info->mask & MIM_HELPID) info->contextHelpId = src.contextHelpId;
  if (info->mask & MIM_MENUDATA) info->menuData = src.menuData;
  return true;
}

namespace {

// With MIM_APPLYTOSUBMENUS, the masked fields are copied down the whole tree, up to 32 levels
// deep.
void SetInfo(Menu m, const MenuInfo* info, int depth) {
  MenuObj* o = FindMenu(m);
  if (!o || depth > 32) return;
  MenuInfo& dst = o->info;
  if (info->mask & MIM_STYLE) dst.style = info->style;
  if (info->mask & MIM_MAXHEIGHT) dst.maxHeight = info->maxHeight;
  if (info->mask & MIM_BACKGROUND) dst.background = info->background;
  if (info->mask & MIM_HELPID) dst.contextHelpId = info->contextHelpId;
  if (info->mask & MIM_MENUDATA) dst.menuData = info->menuData;
  if (info->mask & MIM_APPLYTOSUBMENUS) {
    std::vector<Menu> subs;
    for (auto& it : o->items)
      if (it.sub) subs.push_back(it.sub);
    for (Menu s : subs) SetInfo(s, info, depth + 1);
  }
}

}  // namespace

bool SetMenuInfo(Menu m, const MenuInfo* info) {
  if (info == nullptr || info->size < sizeof(MenuInfo)) {
    SetError(kErrInvalidParameter);
    return false;
  }
  Guard lk(S().mu);
  if (!FindMenu(m)) return BadMenu();
  SetInfo(m, info, 0);
  return true;
}

Menu GetMenu(Window w) {
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  // Child windows have no menu bar, and a bar no longer in the table reads as 0.
  if (!o || (o->style & WS_CHILD)) return 0;
  return FindMenu(o->menu) ? o->menu : 0;
}

bool SetMenu(Window w, Menu m) {
  Guard lk(S().mu);
  WindowObj* o = FindOrFail(w);
  if (!o) return false;
  if (o->style & WS_CHILD) {
    SetError(kErrInvalidParameter);
    return false;
  }
  // Menu 0 takes the bar away. Any other menu must be in the table.
  if (m != 0 && !FindMenu(m)) return BadMenu();
  o->menu = m;
  return true;
}

// Counts the redraw under the lock, then has the window recompute and repaint its frame without
// the lock, because those messages run its procedure.
bool DrawMenuBar(Window w) {
  {
    Guard lk(S().mu);
    if (!Find(w)) {
      SetError(kErrInvalidWindowHandle);
      return false;
    }
    M().redraws[w]++;
  }
  Rect rc;
  GetWindowRect(w, &rc);
  SendMessage(w, WM_NCCALCSIZE, 0, reinterpret_cast<LParam>(&rc));
  SendMessage(w, WM_NCPAINT, 1, 0);
  return true;
}

// Builds the standard system menu when the window has none, when its menu is no longer in the
// table, or when revert is set. revert destroys the old tree and answers 0, though the window
// keeps the new copy.
Menu GetSystemMenu(Window w, bool revert) {
  Menu old;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (!o) return 0;
    old = o->sysMenu;
    if (old && FindMenu(old) && !revert) return old;
  }
  if (old && revert) {
    Guard lk(S().mu);
    DestroyTree(old);
  }
  // Built without the lock, since AppendMenu takes it itself; the window is looked up again
  // afterwards because it may have gone in the meantime.
  Menu m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenu(m, MF_STRING, SC_SIZE, "&Size");
  AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenu(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  Guard lk(S().mu);
  WindowObj* o = Find(w);
  if (!o) {
    DestroyTree(m);
    return 0;
  }
  o->sysMenu = m;
  return revert ? 0 : m;
}

// Shows a popup for a window of the calling thread and decides the choice at once. The choice
// comes first from queued answers, then from a desktop user's answer by text, then from the test's
// answerer, and is dropped unless Choosable. With TPM_RETURNCMD the result is the command (0 when
// dismissed); otherwise a choice is posted as WM_COMMAND and the result is 1.
int TrackPopupMenu(Menu m, uint32_t flags, int32_t x, int32_t y, Window owner,
                   const Rect* exclude) {
  test::PopupMenuShown shown;
  if (exclude != nullptr) {
    shown.excludes = true;
    shown.exclude = *exclude;
  }
  {
    Guard lk(S().mu);
    MenuObj* o = FindMenu(m);
    if (!o) {
      BadMenu();
      return 0;
    }
    WindowObj* w = Find(owner);
    // Only a window of the calling thread may own a tracked popup.
    if (!w || w->thread != ThisThread()) {
      SetError(kErrInvalidWindowHandle);
      return 0;
    }
    shown.menu = m;
    shown.flags = flags;
    shown.x = x;
    shown.y = y;
    shown.owner = owner;
  }
  bool notify = !(flags & TPM_NONOTIFY);
  if (notify) {
    SendMessage(owner, WM_ENTERMENULOOP, 1, 0);
    SendMessage(owner, WM_INITMENUPOPUP, m, 0);
  }
  // What is shown is the menu as the owner left it when it was told the menu opens.
  {
    Guard lk(S().mu);
    MenuObj* o = FindMenu(m);
    if (o)
      for (const auto& it : o->items) shown.items.push_back(Describe(it));
  }
  DrawOwnerItems(owner, m, false);
  uint32_t choice = 0;
  test::PopupAnswerer answerer;
  bool queued = false;
  {
    Guard lk(S().mu);
    if (!M().popupAnswers.empty()) {
      choice = M().popupAnswers.front();
      M().popupAnswers.pop_front();
      queued = true;
    } else {
      // The answerer is copied so it can run without the lock.
      answerer = M().answerer;
    }
  }
  std::string itemsLine;
  for (const auto& item : shown.items) itemsLine += (itemsLine.empty() ? "" : " | ") + item;
  desktop::Screen("popup menu: " + itemsLine);
  std::string wanted;
  uint64_t ticket = 0;
  // A desktop user's answer is taken only when no queued answer was used; its ticket reports the
  // outcome later.
  if (!queued && desktop::TakeAnswer(desk::AnswerKind::kPopup, &wanted, &ticket)) {
    Guard lk(S().mu);
    choice = CommandByText(m, wanted);
    queued = true;
  }
  if (!queued && answerer) choice = answerer(shown);
  Menu holder = 0;
  {
    Guard lk(S().mu);
    // An answer naming a missing, disabled, grayed, separator or submenu command dismisses the
    // menu.
    if (!Choosable(m, choice, &holder)) choice = 0;
  }
  // When the chosen item sits in a nested submenu, that submenu is announced too, as a user would
  // have opened it on the way.
  if (choice != 0 && holder != m && notify) SendMessage(owner, WM_INITMENUPOPUP, holder, 0);
  if (notify) {
    if (choice != 0)
      SendMessage(owner, WM_MENUSELECT, MakeWParam(choice, MF_HILITE | MF_MOUSESELECT), holder);
    // A low word of 0 with a high word of 0xFFFF tells the owner the menu closed.
    SendMessage(owner, WM_MENUSELECT, MakeWParam(0, 0xFFFF), 0);
    SendMessage(owner, WM_UNINITMENUPOPUP, m, 0);
    SendMessage(owner, WM_EXITMENULOOP, 1, 0);
  }
  shown.chosen = choice;
  std::string chosenText;
  {
    Guard lk(S().mu);
    M().shown.push_back(shown);
    if (choice != 0) chosenText = TextOfCommand(m, choice);
  }
  desktop::Screen(choice != 0 ? "popup choice: " + chosenText : std::string("popup dismissed"));
  // The desktop user who queued an item learns whether it was there to choose.
  if (ticket != 0)
    desktop::NoteFate(ticket, choice != 0 || wanted.empty() ? desk::AnswerFate::kUsed
                                                            : desk::AnswerFate::kUnusable);
  if (flags & TPM_RETURNCMD) return static_cast<int>(choice);
  if (choice != 0) PostMessage(owner, WM_COMMAND, choice, 0);
  return 1;
}

// Popups are closed before TrackPopupMenu and the bar loop return, so there is never an open menu
// left to end.
bool EndMenu() { return true; }

AcceleratorTable CreateAcceleratorTable(const Accelerator* entries, int count) {
  if (entries == nullptr || count <= 0) {
    SetError(kErrInvalidParameter);
    return 0;
  }
  Guard lk(S().mu);
  // Table handles count up from 0x50001.
  AcceleratorTable t = ++M().nextAccel;
  M().accels[t].assign(entries, entries + count);
  return t;
}

AcceleratorTable LoadAccelerators(Instance module, const char* name) {
  const ResourceProvider* p = CurrentResourceProvider();
  std::vector<uint32_t> raw;
  // The resource arrives as flat triples of flags, key and command. A size that is not a positive
  // multiple of 3 is reported as not found.
  if (!p || !p->loadAccelerators || name == nullptr || !p->loadAccelerators(module, name, &raw) ||
      raw.size() < 3 || raw.size() % 3 != 0) {
    SetError(kErrResourceNotFound);
    return 0;
  }
  std::vector<Accelerator> entries;
  for (size_t i = 0; i + 2 < raw.size(); i += 3)
    entries.push_back(Accelerator{static_cast<uint8_t>(raw[i]), static_cast<uint16_t>(raw[i + 1]),
                                  static_cast<uint16_t>(raw[i + 2])});
  return CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
}

bool DestroyAcceleratorTable(AcceleratorTable table) {
  Guard lk(S().mu);
  return M().accels.erase(table) != 0;
}

bool TranslateAccelerator(Window w, AcceleratorTable table, const Msg* msg) {
  if (msg == nullptr) return false;
  bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!keyDown && !character) return false;
  // Modifiers are read from the key state at the time of the call.
  uint8_t mods = 0;
  if (GetKeyState(VK_SHIFT) < 0) mods |= FSHIFT;
  if (GetKeyState(VK_CONTROL) < 0) mods |= FCONTROL;
  if (GetKeyState(VK_MENU) < 0) mods |= FALT;
  uint16_t command = 0;
  {
    Guard lk(S().mu);
    auto it = M().accels.find(table);
    if (it == M().accels.end()) return false;
    for (const auto& a : it->second) {
      bool virt = (a.flags & FVIRTKEY) != 0;
      // Virtual-key entries match key-down messages and character entries match character
      // messages, comparing the low word of wParam.
      if (virt != keyDown || a.key != (msg->wParam & 0xFFFF)) continue;
      // Virtual-key entries name their modifiers exactly; characters carry their own.
      if (virt && (a.flags & (FSHIFT | FCONTROL | FALT)) != mods) continue;
      if (!virt && (a.flags & FALT) != (mods & FALT)) continue;
      command = a.command;
      break;
    }
  }
  // A table with no matching entry, or a window that has gone, translates nothing.
  if (command == 0 || !IsWindow(w)) return false;
  // The command is sent, not posted, with a high word of 1 marking it as coming from an
  // accelerator.
  SendMessage(w, WM_COMMAND, MakeWParam(command, 1), 0);
  return true;
}

bool GetCursorPos(Point* out) {
  if (!out) return false;
  Guard lk(S().mu);
  *out = S().cursor;
  return true;
}

namespace test {

void SetPopupMenuAnswerer(PopupAnswerer answerer) {
  Guard lk(S().mu);
  M().answerer = std::move(answerer);
}

// Each queued command answers exactly one later TrackPopupMenu, in order, ahead of any other
// source.
void QueuePopupMenuAnswer(uint32_t command) {
  Guard lk(S().mu);
  M().popupAnswers.push_back(command);
}

std::vector<PopupMenuShown> ShownPopupMenus() {
  Guard lk(S().mu);
  return M().shown;
}

uint32_t MenuBarRedraws(Window w) {
  Guard lk(S().mu);
  auto it = M().redraws.find(w);
  // 0 for a window that never had DrawMenuBar called on it.
  return it == M().redraws.end() ? 0 : it->second;
}

std::vector<std::string> MenuBarOnScreen(Window w) {
  Guard lk(S().mu);
  auto it = M().screen.find(w);
  return it == M().screen.end() ? std::vector<std::string>{} : it->second;
}

// Repaints the window's frame as DrawMenuBar does, then reports activation according to whether
// the window is in the foreground.
void PaintNonClient(Window w) {
  Rect rc;
  if (!GetWindowRect(w, &rc)) return;
  SendMessage(w, WM_NCCALCSIZE, 0, reinterpret_cast<LParam>(&rc));
  SendMessage(w, WM_NCPAINT, 1, 0);
  SendMessage(w, WM_NCACTIVATE, GetForegroundWindow() == w ? 1 : 0, 0);
}

bool RunMenuBarLoop(Window w, int barPos, uint32_t command) {
  // The same command is chosen whatever the popup holds; it is still dropped unless Choosable.
  return detail::RunMenuBarLoopChoosing(w, barPos, [command](Menu) { return command; });
}

}  // namespace test

// Runs the whole loop on the window's thread and waits for it, true only when that thread ran it.
// choose is captured by reference, which holds because RunOnThreadSync waits for the answer.
bool detail::RunMenuBarLoopChoosing(Window w, int barPos,
                                    const std::function<uint32_t(Menu popup)>& choose) {
  uint32_t tid;
  {
    Guard lk(S().mu);
    WindowObj* o = Find(w);
    if (!o || !FindMenu(o->menu)) return false;
    tid = o->thread;
  }
  bool ok = false;
  LResult r = RunOnThreadSync(
      tid,
      [w, barPos, &choose]() -> LResult {
        SendMessage(w, WM_ENTERMENULOOP, 0, 0);
        Menu bar = GetMenu(w);
        SendMessage(w, WM_INITMENU, bar, 0);
        // The bar is read again after WM_INITMENU, because the owner may replace it there.
        bar = GetMenu(w);
        // 0 when barPos is not a submenu item; then nothing is chosen, but the loop still enters
        // and exits.
        Menu sub = GetSubMenu(bar, barPos);
        SendMessage(
            w, WM_MENUSELECT,
            MakeWParam(static_cast<uint32_t>(barPos), MF_POPUP | MF_HILITE | MF_MOUSESELECT), bar);
        DrawOwnerItems(w, bar, true, barPos);  // the opened bar item is drawn selected
        uint32_t choice = 0;
        Menu holder = 0;
        if (sub) {
          SendMessage(w, WM_INITMENUPOPUP, sub, MakeWParam(static_cast<uint32_t>(barPos), 0));
          DrawOwnerItems(w, sub, false);
          // Chosen as the user reads the popup, once its owner filled it.
          const uint32_t command = choose(sub);
          // The lock is taken only after choose returns, because choose reads the menu through
          // calls that take the lock themselves.
          Guard lk(S().mu);
          if (Choosable(sub, command, &holder)) choice = command;
        }
        if (choice && holder != sub) SendMessage(w, WM_INITMENUPOPUP, holder, 0);
        if (choice)
          SendMessage(w, WM_MENUSELECT, MakeWParam(choice, MF_HILITE | MF_MOUSESELECT), holder);
        SendMessage(w, WM_MENUSELECT, MakeWParam(0, 0xFFFF), 0);
        if (sub) SendMessage(w, WM_UNINITMENUPOPUP, sub, 0);
        SendMessage(w, WM_EXITMENULOOP, 0, 0);
        // Posted after WM_EXITMENULOOP, so the owner handles the command once the loop has ended.
        if (choice) PostMessage(w, WM_COMMAND, choice, 0);
        return 1;
      },
      &ok);
  return ok && r == 1;
}

}  // namespace winsys
