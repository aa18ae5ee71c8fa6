/*
 * Walks host menus recursively through the winsys calls to search, collect and renumber command
 * identifiers. MENU_PlaceProductCommands ties the pieces together. MENU_GetIdRange measures the
 * product menu. MENU_FindFreeCommandRange, fed by MENU_CollectCommandIds, finds a gap in the menu
 * bar while ignoring the product menu itself. MENU_OffsetCommandIds then shifts the product's
 * items into that gap. The search and Counted skip submenu entries, unreadable positions and items
 * with a kUncountedStates bit, but MENU_GetIdRange leaves out only separators.
 */
#include "adapters/framework/menu_utils.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"

using namespace winsys;

namespace {

// Buffer for one item's text; GetMenuString cuts longer captions to fit it.
constexpr int kItemTextSize = 256;
// The identifier array grows in steps of this many entries; see MENU_CollectCommandIds.
constexpr uint16_t kIdGrowth = 256;

// The list ends at its first 0 entry, and a null list skips nothing.
bool InSkipList(Menu menu, const Menu* skip) {
  for (const Menu* s = skip; s != nullptr && *s != 0; ++s) {
    if (*s == menu) return true;
  }
  return false;
}

// 0xFFFFFFFF is GetMenuState's failure answer, so an unreadable position is never counted.
bool Counted(Menu menu, int pos) {
  if (GetSubMenu(menu, pos) != 0) return false;
  const uint32_t state = GetMenuState(menu, static_cast<uint32_t>(pos), MF_BYPOSITION);
  return state != 0xFFFFFFFFu && (state & kUncountedStates) == 0;
}

// A final '*' makes this a prefix test on what comes before it. "Op*" matches both "Open" and
// "Options". A lone "*" matches every item, because strncmp over 0 characters answers 0.
bool Matches(const char* itemText, const char* text) {
  const size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '*') return std::strncmp(itemText, text, n - 1) == 0;
  return std::strcmp(itemText, text) == 0;
}

}  // namespace

// Searches depth-first through every submenu. A 0 menu contains nothing, not even a 0 handle.
int32_t MENU_Contains(Menu menu, Menu handle) {
  if (menu == 0) return 0;
  if (menu == handle) return 1;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    Menu sub = GetSubMenu(menu, i);
    if (sub != 0 && MENU_Contains(sub, handle)) return 1;
  }
  return 0;
}

void MENU_StripAmpersands(char* text) {
  if (text == nullptr) return;
  char* out = text;
  for (const char* p = text; *p != 0; ++p) {
    if (*p != '&') *out++ = *p;
  }
  *out = 0;
}

// Searches depth-first in item order and keeps the first match. Later matches, whether in this
// menu or in a submenu, only set several. For example, "Op*" finds Open (10) first, and Options
// then sets several to 1.
uint32_t MENU_FindItemByText(Menu menu, const char* text, int32_t* several) {
  if (several != nullptr) *several = 0;
  if (text == nullptr) return 0;
  uint32_t found = 0;
  int32_t many = 0;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    Menu sub = GetSubMenu(menu, i);
    if (sub != 0) {
      int32_t subSeveral = 0;
      uint32_t subFound = MENU_FindItemByText(sub, text, &subSeveral);
      // several is set when the submenu itself saw more than one match, or when it found one after
      // an earlier item had already matched.
      if (subSeveral != 0 || (subFound != 0 && found != 0)) many = 1;
      if (found == 0) found = subFound;
      continue;
    }
    const uint32_t state = GetMenuState(menu, static_cast<uint32_t>(i), MF_BYPOSITION);
    // Separators, break items and unreadable positions never match, even when their text does.
    if (state == 0xFFFFFFFFu || (state & kUncountedStates) != 0) continue;
    char itemText[kItemTextSize];
    // An item without text, or one that cannot be read, is skipped.
    if (GetMenuString(menu, static_cast<uint32_t>(i), itemText, sizeof itemText, MF_BYPOSITION) <=
        0) {
      continue;
    }
    // Text is compared without '&', so "&Open" matches "Open".
    MENU_StripAmpersands(itemText);
    if (!Matches(itemText, text)) continue;
    if (found == 0) {
      found = GetMenuItemID(menu, i);
    } else {
      many = 1;
    }
  }
  if (several != nullptr) *several = many;
  return found;
}

uint32_t MENU_FindCommandByText(Menu menu, const char* text) {
  return MENU_FindItemByText(menu, text, nullptr);
}

// Capacity is not stored; it is inferred from *count. A new block is made whenever *count is a
// multiple of 256, so *ids must be null or must have come from this function with that count. At
// count 0 a 256-entry block is made; the 257th id makes a 512-entry block and copies the first 256
// over.
void MENU_CollectCommandIds(Menu menu, const Menu* skip, uint32_t** ids, uint16_t* count) {
  if (ids == nullptr || count == nullptr || InSkipList(menu, skip)) return;
  const int items = GetMenuItemCount(menu);
  for (int i = 0; i < items; ++i) {
    Menu sub = GetSubMenu(menu, i);
    if (sub != 0) {
      MENU_CollectCommandIds(sub, skip, ids, count);
      continue;
    }
    if (!Counted(menu, i)) continue;
    // From 0xFFFF on, further ids are dropped, and each recursion level stops on its own check.
    if (*count == 0xFFFF) return;  // the 16-bit count is full
    if (*count % kIdGrowth == 0) {
      auto* grown = new uint32_t[*count + kIdGrowth];
      if (*ids != nullptr) std::memcpy(grown, *ids, sizeof(uint32_t) * *count);
      delete[] * ids;
      *ids = grown;
    }
    (*ids)[(*count)++] = GetMenuItemID(menu, i);
  }
}

// Scans the sorted ids with prev starting at 0. The gap between prev and c holds c - prev - 1 free
// ids, so c - prev > n means n of them fit after prev. Past the end c is 0, and the unsigned
// difference wraps to a huge value, so the answer falls to just above the largest id. With ids
// 1..20 and 100..110, n 30 gives 21 and n 100 gives 111.
uint32_t MENU_FindFreeCommandRange(Menu menu, const Menu* skip, uint32_t n) {
  uint32_t* ids = nullptr;
  uint16_t count = 0;
  MENU_CollectCommandIds(menu, skip, &ids, &count);
  std::sort(ids, ids + count);
  uint32_t prev = 0;
  uint32_t answer = 0;
  for (uint32_t i = 0; i <= count; ++i) {
    const uint32_t c = i < count ? ids[i] : 0;
    // Duplicate ids give a difference of 0 and never open a gap.
    if (c - prev > n) {
      answer = prev + 1;
      break;
    }
    prev = c;
  }
  delete[] ids;
  return count == 0 ? 0 : answer;
}

// A negative delta also works. Its unsigned cast wraps and the modular sum subtracts, so id 30
// with delta -5 becomes 25.
void MENU_OffsetCommandIds(Menu menu, int32_t delta) {
  const int items = GetMenuItemCount(menu);
  for (int i = 0; i < items; ++i) {
    Menu sub = GetSubMenu(menu, i);
    if (sub != 0) {
      MENU_OffsetCommandIds(sub, delta);
      continue;
    }
    if (!Counted(menu, i)) continue;
    const uint32_t pos = static_cast<uint32_t>(i);
    // Rewrites each item in place by position, keeping the low 16 state bits (such as MF_GRAYED)
    // and the raw text with its '&'. Separators and break items keep their ids.
    const uint32_t state = GetMenuState(menu, pos, MF_BYPOSITION);
    char text[kItemTextSize] = {};
    GetMenuString(menu, pos, text, sizeof text, MF_BYPOSITION);
    const uint32_t id = GetMenuItemID(menu, i) + static_cast<uint32_t>(delta);
    ModifyMenu(menu, pos, MF_BYPOSITION | (state & 0xFFFF), id, text);
  }
}

// Only separators are left out here, so break items count in the range, and ids are cut to 16
// bits. A menu with no items leaves low at 0xFFFF and high at 0, which callers see as largest <
// smallest.
int32_t MENU_GetIdRange(Menu menu, uint16_t* smallest, uint16_t* largest) {
  uint16_t low = 0xFFFF, high = 0;
  const int items = GetMenuItemCount(menu);
  if (items < 0) return 0;
  for (int i = 0; i < items; ++i) {
    MenuItemInfo info;
    info.mask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
    if (!GetMenuItemInfo(menu, static_cast<uint32_t>(i), true, &info)) return 0;
    if (info.subMenu != 0) {
      uint16_t subLow = 0, subHigh = 0;
      // One unreadable item at any depth fails the whole range.
      if (MENU_GetIdRange(info.subMenu, &subLow, &subHigh) == 0) return 0;
      low = std::min(low, subLow);
      high = std::max(high, subHigh);
      continue;
    }
    if ((info.type & MFT_SEPARATOR) != 0) continue;
    low = std::min<uint16_t>(low, static_cast<uint16_t>(info.id));
    high = std::max<uint16_t>(high, static_cast<uint16_t>(info.id));
  }
  if (smallest != nullptr) *smallest = low;
  if (largest != nullptr) *largest = high;
  return 1;
}

// The delta is start - *base, so the product lands at start only when *base holds its current
// smallest id. Example: product 1..30, bar 1..20 and 100..110, base 1. The span is 30 and the
// product's own ids are skipped, so start is 21 and delta is 20. The ids become 21..50 and base
// becomes 21.
int32_t MENU_PlaceProductCommands(Menu product, Window mainWindow, uint32_t* base) {
  uint16_t smallest = 0, largest = 0;
  if (base == nullptr || MENU_GetIdRange(product, &smallest, &largest) == 0 || largest < smallest) {
    return 0;
  }
  Menu bar = GetMenu(mainWindow);
  if (bar == 0) return 0;
  // Without this, the product's current ids would count as taken.
  const Menu skip[] = {product, 0};
  const uint32_t span = uint32_t(largest) - smallest + 1;
  const uint32_t start = MENU_FindFreeCommandRange(bar, skip, span);
  // Identifiers above the 16-bit word would reach WM_COMMAND cut, as the host's own.
  if (start == 0 || start + span - 1 > kLargestCommandId) return 0;
  MENU_OffsetCommandIds(product, static_cast<int32_t>(start - *base));
  *base = start;
  return 1;
}
