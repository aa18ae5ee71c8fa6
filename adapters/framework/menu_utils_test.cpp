/*
 * Builds small menus with the winsys calls and checks free-range search, containment, renumbering,
 * text search and the product move against hand-worked identifiers. Popup makes one item per id,
 * and Bar puts popups side by side. Ids reads back each position's identifier; these expectations
 * show 0 for a separator and 0xFFFFFFFF for a submenu entry.
 */
#include "adapters/framework/menu_utils.h"

#include <string>
#include <vector>

#include "adapters/framework/framework_test_env.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"

using namespace winsys;

namespace {

// Called during static initialisation, so it runs before any test.
[[maybe_unused]] auto* g_env = framework_testing::Folders();

Menu Popup(uint32_t first, uint32_t last) {
  Menu m = CreatePopupMenu();
  for (uint32_t id = first; id <= last; ++id) {
    AppendMenu(m, MF_STRING, id, ("Item " + std::to_string(id)).c_str());
  }
  return m;
}

// Each popup is appended with its Menu in the id argument, as MF_POPUP takes it.
Menu Bar(std::vector<Menu> popups) {
  Menu bar = CreateMenu();
  for (Menu p : popups) AppendMenu(bar, MF_POPUP, p, "Popup");
  return bar;
}

std::vector<uint32_t> Ids(Menu m) {
  std::vector<uint32_t> out;
  for (int i = 0; i < GetMenuItemCount(m); ++i) out.push_back(GetMenuItemID(m, i));
  return out;
}

TEST(MenuUtilsTest, FreeRanges) {
  Menu host = Bar({Popup(1, 20), Popup(100, 110)});
  // The gap 21..99 holds 79 ids, so 30 fit at 21. No gap holds 100, so that answer is 111, just
  // above the largest id.
  EXPECT_EQ(MENU_FindFreeCommandRange(host, nullptr, 30), 21u);
  EXPECT_EQ(MENU_FindFreeCommandRange(host, nullptr, 100), 111u);
  Menu high = Bar({Popup(50, 55)});
  // 1..49 are free below 50, so the answer is 1.
  EXPECT_EQ(MENU_FindFreeCommandRange(high, nullptr, 10), 1u);
  Menu empty = CreateMenu();
  EXPECT_EQ(MENU_FindFreeCommandRange(empty, nullptr, 10), 0u);
  // A skipped menu's identifiers are free.
  Menu skipped = Popup(21, 60);
  AppendMenu(host, MF_POPUP, skipped, "Product");
  const Menu skip[] = {skipped, 0};
  // Unskipped, 21..60 fill the first gap. The next gap, 61..99, holds 39 ids, which is enough for
  // 30.
  EXPECT_EQ(MENU_FindFreeCommandRange(host, nullptr, 30), 61u);
  EXPECT_EQ(MENU_FindFreeCommandRange(host, skip, 30), 21u);
  EXPECT_EQ(MENU_Contains(host, skipped), 1);
  // A menu counts as containing itself.
  EXPECT_EQ(MENU_Contains(host, host), 1);
  EXPECT_EQ(MENU_Contains(high, skipped), 0);
  DestroyMenu(host);
  DestroyMenu(high);
  DestroyMenu(empty);
}

TEST(MenuUtilsTest, RenumberingKeepsSeparatorsAndBreaks) {
  Menu product = CreatePopupMenu();
  AppendMenu(product, MF_STRING, 1, "&First");
  AppendMenu(product, MF_SEPARATOR, 0, nullptr);
  AppendMenu(product, MF_STRING | MF_GRAYED, 2, "Second");
  AppendMenu(product, MF_STRING | MF_MENUBREAK, 3, "Column");
  Menu sub = Popup(4, 5);
  AppendMenu(product, MF_POPUP, sub, "Sub");
  uint16_t low = 0, high = 0;
  ASSERT_EQ(MENU_GetIdRange(product, &low, &high), 1);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 5);
  MENU_OffsetCommandIds(product, 100);
  // Ids 1 and 2 move by 100 and the separator stays 0. The MF_MENUBREAK item keeps 3, though
  // MENU_GetIdRange counted it, and the submenu entry keeps 0xFFFFFFFF. The submenu's 4 and 5
  // become 104 and 105.
  EXPECT_EQ(Ids(product), (std::vector<uint32_t>{101, 0, 102, 3, 0xFFFFFFFFu}));
  EXPECT_EQ(Ids(sub), (std::vector<uint32_t>{104, 105}));
  EXPECT_EQ(GetMenuState(product, 102, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  char text[32];
  GetMenuString(product, 101, text, sizeof text, MF_BYCOMMAND);
  // Renumbering copies the raw text, '&' included.
  EXPECT_STREQ(text, "&First");
  DestroyMenu(product);
}

TEST(MenuUtilsTest, FindByText) {
  Menu bar = CreateMenu();
  Menu file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 10, "&Open");
  AppendMenu(file, MF_STRING, 11, "Op&tions");
  // A separator with matching text is never found.
  AppendMenu(file, MF_SEPARATOR, 12, "Open");
  AppendMenu(bar, MF_POPUP, file, "&File");
  AppendMenu(bar, MF_STRING, 20, "&Close");
  int32_t several = -1;
  EXPECT_EQ(MENU_FindItemByText(bar, "Open", &several), 10u);
  EXPECT_EQ(several, 0);
  // After stripping, "Open" and "Options" both begin with "Op". The first in order wins and
  // several is set.
  EXPECT_EQ(MENU_FindItemByText(bar, "Op*", &several), 10u);
  EXPECT_EQ(several, 1);
  EXPECT_EQ(MENU_FindItemByText(bar, "Opt*", &several), 11u);
  EXPECT_EQ(several, 0);
  EXPECT_EQ(MENU_FindCommandByText(bar, "Close"), 20u);
  // Without a final '*', the whole text must match.
  EXPECT_EQ(MENU_FindCommandByText(bar, "Clos"), 0u);
  // A lone '*' matches the first counted item, depth-first.
  EXPECT_EQ(MENU_FindCommandByText(bar, "*"), 10u);
  char text[] = "&a&&b&";
  MENU_StripAmpersands(text);
  // Doubled and trailing '&' are removed as well.
  EXPECT_STREQ(text, "ab");
  DestroyMenu(bar);
}

TEST(MenuUtilsTest, ProductCommandsMoveIntoAFreeRangeBelowTheWordLimit) {
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = "HostMain";
  RegisterClass(wc);
  Window main =
      CreateWindow(0, "HostMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  Menu product = Popup(1, 30);
  SetMenu(main, Bar({Popup(1, 20), Popup(100, 110), product}));
  uint32_t base = 1;
  // The product's own 1..30 are skipped, so it goes into the gap after 20, a shift of 20.
  ASSERT_EQ(MENU_PlaceProductCommands(product, main, &base), 1);
  EXPECT_EQ(base, 21u);
  EXPECT_EQ(Ids(product).front(), 21u);
  EXPECT_EQ(Ids(product).back(), 50u);

  // A range that would pass 0xFFFF changes nothing: such identifiers would reach
  // WM_COMMAND cut to 16 bits, as host commands.
  Menu wide = CreatePopupMenu();
  AppendMenu(wide, MF_STRING, 1, "Low");
  AppendMenu(wide, MF_STRING, 40000, "High");
  Menu hostBar = Bar({Popup(1, 3), wide});
  AppendMenu(hostBar, MF_STRING, 30000, "Host");
  SetMenu(main, hostBar);
  base = 1;
  // The span is 40000. The bar's other ids are 1..3 and 30000, and no gap holds 40000, so start is
  // 30001 and the range would end at 70000.
  EXPECT_EQ(MENU_PlaceProductCommands(wide, main, &base), 0);
  EXPECT_EQ(base, 1u);
  EXPECT_EQ(Ids(wide), (std::vector<uint32_t>{1, 40000}));
  // No menu bar: nothing.
  SetMenu(main, 0);
  // GetMenu answers 0 for a window without a bar.
  EXPECT_EQ(MENU_PlaceProductCommands(wide, main, &base), 0);
  DestroyMenu(hostBar);
  DestroyWindow(main);
}

}  // namespace
