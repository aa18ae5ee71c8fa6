// Menus: building and reading, item information and menu data, popup tracking answered by
// the test, the menu-bar loop and owner-drawn items.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

// Collects the menu notifications that MenuProc receives, in order; each Take hands back what came
// since the previous Take.
Log g_log;

// The length GetMenuString answers is ignored; whatever text it copied into the buffer is
// returned.
std::string Text(Menu m, int pos) {
  char buf[64];
  GetMenuString(m, static_cast<uint32_t>(pos), buf, sizeof buf, MF_BYPOSITION);
  return buf;
}

TEST(MenuTest, ItemsByPositionAndByCommand) {
  Menu bar = CreateMenu();
  Menu file = CreatePopupMenu();
  Menu sub = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(file, MF_STRING, 10, "&Open"));
  ASSERT_TRUE(AppendMenu(file, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenu(file, MF_STRING | MF_GRAYED, 12, "Close"));
  ASSERT_TRUE(AppendMenu(sub, MF_STRING, 20, "Deep"));
  ASSERT_TRUE(AppendMenu(file, MF_POPUP, sub, "More"));
  ASSERT_TRUE(InsertMenu(file, 0, MF_BYPOSITION | MF_STRING, 9, "New"));
  // MF_BYCOMMAND finds the item with command 12 ("Close") and inserts before it. The final order
  // is New, Open, separator, Save, Close, More, so Save is at position 3 and there are 6 items.
  ASSERT_TRUE(InsertMenu(file, 12, MF_BYCOMMAND | MF_STRING, 11, "Save"));  // before command 12
  ASSERT_TRUE(AppendMenu(bar, MF_POPUP, file, "&File"));
  EXPECT_EQ(GetMenuItemCount(file), 6);
  EXPECT_EQ(Text(file, 0), "New");
  EXPECT_EQ(Text(file, 3), "Save");
  EXPECT_EQ(GetMenuItemID(file, 1), 10u);
  EXPECT_EQ(GetMenuItemID(file, 5), 0xFFFFFFFFu);  // a submenu
  EXPECT_EQ(GetSubMenu(file, 5), sub);
  EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(file, 12, MF_BYCOMMAND), MF_GRAYED);
  // The submenu item carries its count of one item in bits 8-15, so its state is 0x100 | MF_POPUP.
  EXPECT_EQ(GetMenuState(file, 5, MF_BYPOSITION), (1u << 8) | MF_POPUP);
  // Commands are found in submenus too.
  EXPECT_EQ(GetMenuState(bar, 20, MF_BYCOMMAND), 0u);
  // Each call answers the previous state: 0, then MF_GRAYED. An unknown command answers
  // 0xFFFFFFFF.
  EXPECT_EQ(EnableMenuItem(bar, 20, MF_BYCOMMAND | MF_GRAYED), 0u);
  EXPECT_EQ(EnableMenuItem(bar, 20, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(bar, 99, MF_BYCOMMAND), 0xFFFFFFFFu);
  EXPECT_EQ(CheckMenuItem(file, 10, MF_CHECKED), 0u);
  EXPECT_EQ(GetMenuState(file, 10, MF_BYCOMMAND), MF_CHECKED);
  // The item at position 1 gets both a new command and a new text; later lookups by command 10
  // would no longer find it.
  ASSERT_TRUE(ModifyMenu(file, 1, MF_BYPOSITION | MF_STRING, 15, "Open again"));
  EXPECT_EQ(GetMenuItemID(file, 1), 15u);
  EXPECT_EQ(Text(file, 1), "Open again");
  // Remove keeps the submenu, delete destroys it.
  ASSERT_TRUE(RemoveMenu(file, 5, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(sub));
  ASSERT_TRUE(AppendMenu(file, MF_POPUP, sub, "More"));
  // The re-appended submenu is at position 5 again. Deleting it there destroys it, whereas the
  // earlier RemoveMenu left it alive.
  ASSERT_TRUE(DeleteMenu(file, 5, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub));
  EXPECT_FALSE(RemoveMenu(file, 99, MF_BYCOMMAND));
  // This handle was never made, so the count fails with kMenuItemCountFailed.
  EXPECT_EQ(GetMenuItemCount(0x1234), -1);
  // Destroying the bar also destroys file, its submenu.
  ASSERT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(file));
}

TEST(MenuTest, ItemInformationAndMenuData) {
  Menu m = CreatePopupMenu();
  Menu sub = CreatePopupMenu();
  AppendMenu(m, MF_POPUP, sub, "Sub");
  MenuItemInfo set;
  set.mask = MIIM_ID | MIIM_STRING | MIIM_DATA | MIIM_FTYPE | MIIM_STATE;
  set.id = 33;
  set.type = MFT_STRING;
  set.state = MFS_DISABLED;
  set.itemData = 0xABCD;
  char label[] = "Label";
  set.typeData = label;
  // Inserted at position 0, ahead of "Sub", which moves to position 1.
  ASSERT_TRUE(InsertMenuItem(m, 0, true, &set));
  MenuItemInfo get;
  char buf[4];
  get.mask = MIIM_ID | MIIM_STRING | MIIM_DATA | MIIM_STATE | MIIM_SUBMENU;
  get.typeData = buf;
  // A four-byte buffer takes three characters and the terminator, so "Label" comes back as "Lab",
  // and cch is set to 3.
  get.cch = sizeof buf;
  ASSERT_TRUE(GetMenuItemInfo(m, 33, false, &get));
  EXPECT_EQ(get.id, 33u);
  EXPECT_EQ(get.itemData, 0xABCDu);
  EXPECT_EQ(get.state, MFS_DISABLED);
  EXPECT_STREQ(buf, "Lab");
  EXPECT_EQ(get.cch, 3u);
  ASSERT_TRUE(GetMenuItemInfo(m, 1, true, &get));
  EXPECT_EQ(get.subMenu, sub);
  EXPECT_FALSE(GetMenuItemInfo(m, 77, false, &get));
  // Menu data, also given to submenus on request.
  MenuInfo mi;
  // MIM_APPLYTOSUBMENUS makes the menu data reach sub as well; the test reads it back from sub.
  mi.mask = MIM_MENUDATA | MIM_APPLYTOSUBMENUS;
  mi.menuData = 0x5151;
  ASSERT_TRUE(SetMenuInfo(m, &mi));
  MenuInfo out;
  out.mask = MIM_MENUDATA;
  ASSERT_TRUE(GetMenuInfo(sub, &out));
  EXPECT_EQ(out.menuData, 0x5151u);
  DestroyMenu(m);
}

LResult MenuProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_ENTERMENULOOP: g_log.Add("ENTERMENULOOP " + std::to_string(wp)); break;
    case WM_EXITMENULOOP: g_log.Add("EXITMENULOOP " + std::to_string(wp)); break;
    case WM_INITMENU: g_log.Add("INITMENU"); break;
    case WM_INITMENUPOPUP: g_log.Add("INITMENUPOPUP"); break;
    case WM_UNINITMENUPOPUP: g_log.Add("UNINITMENUPOPUP"); break;
    // Only the low word is logged, in hex: 200 appears as "C8", and 0 when the selection is
    // cleared.
    case WM_MENUSELECT: g_log.Add("MENUSELECT " + Hex(static_cast<uint32_t>(wp & 0xFFFF))); break;
    case WM_COMMAND: g_log.Add("COMMAND " + std::to_string(wp)); break;
    case WM_MEASUREITEM: {
      auto* mi = reinterpret_cast<MeasureItem*>(lp);
      g_log.Add("MEASUREITEM " + Hex(static_cast<uint32_t>(mi->itemData)));
      // This width comes back as the item rectangle's right edge in the DRAWITEM log entry ("40").
      mi->itemWidth = 40;
      mi->itemHeight = 18;
      return 1;
    }
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DrawItem*>(lp);
      g_log.Add("DRAWITEM " + Hex(static_cast<uint32_t>(di->itemData)) + " " +
                std::to_string(di->rcItem.right) + " " + Hex(di->itemState));
      return 1;
    }
    default: break;
  }
  return DefWindowProc(w, msg, wp, lp);
}

class TrackTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    WndClass wc;
    wc.proc = MenuProc;
    wc.className = "MenuOwner";
    RegisterClass(wc);
    // Not visible. It only owns the popups and receives their notifications.
    owner_ =
        CreateWindow(0, "MenuOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
    g_log.Take();
  }
  Window owner_ = 0;
};

TEST_F(TrackTest, PopupMenusAreAnsweredByTheTest) {
  Menu m = CreatePopupMenu();
  Menu sub = CreatePopupMenu();
  AppendMenu(m, MF_STRING, 1, "One");
  AppendMenu(m, MF_STRING | MF_GRAYED, 2, "Two");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(sub, MF_STRING, 3, "Three");
  AppendMenu(m, MF_POPUP, sub, "Sub");
  // The queued answer is consumed by the next tracking, which chooses command 1.
  test::QueuePopupMenuAnswer(1);
  EXPECT_EQ(TrackPopupMenu(m, TPM_RIGHTBUTTON | TPM_BOTTOMALIGN, 5, 6, owner_, nullptr), 1);
  Pump();
  std::vector<std::string> want = {"ENTERMENULOOP 1", "INITMENUPOPUP",   "MENUSELECT 1",
                                   "MENUSELECT 0",    "UNINITMENUPOPUP", "EXITMENULOOP 1",
                                   "COMMAND 1"};
  // A popup loop reports wParam 1 in its loop messages; the menu-bar loop below reports 0. Without
  // TPM_RETURNCMD, the WM_COMMAND arrives only when Pump runs, after the loop has ended.
  EXPECT_EQ(g_log.Take(), want);
  // With TPM_RETURNCMD the command comes back instead of being posted; a submenu item works.
  test::QueuePopupMenuAnswer(3);
  // A command inside the submenu can be chosen and is answered directly.
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, owner_, nullptr), 3);
  // A grey item cannot be chosen: the menu is dismissed.
  test::SetPopupMenuAnswerer([](const test::PopupMenuShown& shown) {
    // The answerer sees the items as they are shown: "-" for the separator and " >" after a
    // submenu's name.
    EXPECT_EQ(shown.items, (std::vector<std::string>{"One", "Two", "-", "Sub >"}));
    return 2u;
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, owner_, nullptr), 0);
  test::SetPopupMenuAnswerer(nullptr);
  // Nobody answers: dismissed.
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, owner_, nullptr), 0);
  // Every tracking is recorded, including dismissed ones. shown[2] is the greyed choice, recorded
  // with chosen 0.
  auto shown = test::ShownPopupMenus();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].owner, owner_);
  EXPECT_EQ(shown[0].x, 5);
  EXPECT_EQ(shown[0].chosen, 1u);
  EXPECT_EQ(shown[2].chosen, 0u);
  EXPECT_FALSE(shown[0].excludes);
  Pump();
  DestroyMenu(m);
}

TEST_F(TrackTest, TheFlagsAndTheExcludedRectangleAreRecorded) {
  Menu m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, 1, "One");
  // The excluded rectangle is recorded field for field as it was passed in.
  const Rect button{10, 20, 60, 44};
  test::QueuePopupMenuAnswer(1);
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL, 10, 44, owner_,
                           &button),
            1);
  const auto shown = test::ShownPopupMenus();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().flags, TPM_RETURNCMD | TPM_NONOTIFY | TPM_VERTICAL);
  EXPECT_TRUE(shown.back().excludes);
  EXPECT_EQ(shown.back().exclude.left, 10);
  EXPECT_EQ(shown.back().exclude.top, 20);
  EXPECT_EQ(shown.back().exclude.right, 60);
  EXPECT_EQ(shown.back().exclude.bottom, 44);
  DestroyMenu(m);
}

// Commands may be any 32-bit number (a menu number in the high word, as the tray menu makes
// them); a submenu item's own id is its menu handle, and must never hide a command.
TEST_F(TrackTest, CommandsWinOverSubmenuItemsOfTheSameNumber) {
  Menu root = CreatePopupMenu();
  Menu first = CreatePopupMenu();
  Menu second = CreatePopupMenu();
  // Handles and commands are both 32-bit numbers here, so a command can collide with a submenu
  // handle.
  const uint32_t command = first;  // the same number as the first submenu's handle
  AppendMenu(first, MF_STRING, 7, "Seven");
  MenuItemInfo item;
  item.mask = MIIM_ID | MIIM_STRING | MIIM_DATA;
  item.id = command;
  item.itemData = 0xDA7A;
  char label[] = "Deep";
  item.typeData = label;
  ASSERT_TRUE(InsertMenuItem(second, 0, true, &item));
  AppendMenu(root, MF_POPUP, first, "First");
  AppendMenu(root, MF_POPUP, second, "Second");

  MenuItemInfo get;
  get.mask = MIIM_DATA | MIIM_SUBMENU;
  // Looked up by command from root: the command item in second is found ahead of first's submenu
  // item, whose id is the same number.
  ASSERT_TRUE(GetMenuItemInfo(root, command, false, &get));
  EXPECT_EQ(get.itemData, 0xDA7Au);
  EXPECT_EQ(get.subMenu, 0u);
  EXPECT_EQ(GetMenuState(root, command, MF_BYCOMMAND), 0u);
  test::QueuePopupMenuAnswer(command);
  EXPECT_EQ(TrackPopupMenu(root, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, owner_, nullptr),
            static_cast<int>(command));
  test::QueuePopupMenuAnswer(command);
  // Without TPM_RETURNCMD the call answers 1, and the posted WM_COMMAND carries the full 32-bit
  // command.
  EXPECT_EQ(TrackPopupMenu(root, 0, 0, 0, owner_, nullptr), 1);
  Pump();
  EXPECT_EQ(g_log.Take().back(), "COMMAND " + std::to_string(command));
  // Without such a command the submenu item is still found by its handle.
  ASSERT_TRUE(DeleteMenu(second, 0, MF_BYPOSITION));
  // Once the command item is deleted, the same number finds the submenu item instead.
  ASSERT_TRUE(GetMenuItemInfo(root, command, false, &get));
  EXPECT_EQ(get.subMenu, first);
  DestroyMenu(root);
}

LResult FillOnOpenProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  // Fills the menu only while it is empty, so opening it again does not add the items twice.
  if (msg == WM_INITMENUPOPUP && GetMenuItemCount(static_cast<Menu>(wp)) == 0) {
    AppendMenu(static_cast<Menu>(wp), MF_STRING, 42, "Late");
    AppendMenu(static_cast<Menu>(wp), MF_STRING | MF_GRAYED, 43, "Grey");
  }
  return DefWindowProc(w, msg, wp, lp);
}

// A popup filled by its owner when it opens shows, and offers, what the owner put in it.
TEST_F(TrackTest, APopupFilledWhenItOpensShowsItsNewItems) {
  WndClass wc;
  wc.proc = FillOnOpenProc;
  wc.className = "FillOnOpen";
  RegisterClass(wc);
  Window w = CreateWindow(0, "FillOnOpen", "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  Menu m = CreatePopupMenu();
  std::vector<std::string> seen;
  test::SetPopupMenuAnswerer([&seen](const test::PopupMenuShown& shown) {
    seen = shown.items;
    return 42u;
  });
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, w, nullptr), 42);
  test::SetPopupMenuAnswerer(nullptr);
  // The answerer already sees the items added in WM_INITMENUPOPUP, including the greyed one, and
  // command 42 is taken.
  EXPECT_EQ(seen, (std::vector<std::string>{"Late", "Grey"}));
  EXPECT_EQ(test::ShownPopupMenus().back().items, seen);
  DestroyMenu(m);
}

TEST_F(TrackTest, OwnerDrawnItemsAreMeasuredAndDrawn) {
  Menu m = CreatePopupMenu();
  // For an owner-drawn item, the pointer value given as text is stored as item data. It is passed
  // back unchanged in WM_MEASUREITEM and WM_DRAWITEM, and read back through MIIM_DATA.
  AppendMenu(m, MF_OWNERDRAW, 7, reinterpret_cast<const char*>(uintptr_t{0xA7F01D83}));
  TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, owner_, nullptr);
  EXPECT_EQ(g_log.Take(),
            (std::vector<std::string>{"MEASUREITEM A7F01D83", "DRAWITEM A7F01D83 40 0"}));
  MenuItemInfo get;
  get.mask = MIIM_DATA | MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfo(m, 0, true, &get));
  EXPECT_EQ(get.itemData, 0xA7F01D83u);
  EXPECT_EQ(get.type, MFT_OWNERDRAW);
  DestroyMenu(m);
}

// A popup that BarProc puts into the bar only during a menu loop or non-client painting; the bar
// itself keeps a single item outside those.
Menu g_inserted = 0;
LResult BarProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  // Slips an item into the bar only while a menu loop or the painting runs.
  if (msg == WM_INITMENU && g_inserted) AppendMenu(GetMenu(w), MF_POPUP, g_inserted, "Product");
  if (msg == WM_EXITMENULOOP && g_inserted) RemoveMenu(GetMenu(w), 1, MF_BYPOSITION);
  if ((msg == WM_NCPAINT || msg == WM_NCACTIVATE) && g_inserted) {
    AppendMenu(GetMenu(w), MF_POPUP, g_inserted, "Product");
    // The item is present only while this message is handled. The on-screen bar is taken during
    // that time, and the count afterwards is back to 1.
    LResult r = MenuProc(w, msg, wp, lp);
    RemoveMenu(GetMenu(w), 1, MF_BYPOSITION);
    return r;
  }
  return MenuProc(w, msg, wp, lp);
}

TEST_F(TrackTest, MenuBarLoopAndPainting) {
  WndClass wc;
  wc.proc = BarProc;
  wc.className = "BarOwner";
  RegisterClass(wc);
  Menu bar = CreateMenu();
  Menu edit = CreatePopupMenu();
  AppendMenu(edit, MF_STRING, 100, "Cut");
  AppendMenu(bar, MF_POPUP, edit, "Edit");
  g_inserted = CreatePopupMenu();
  AppendMenu(g_inserted, MF_STRING, 200, "Check");
  Window w =
      CreateWindow(0, "BarOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, 0, bar, nullptr, nullptr);
  ASSERT_EQ(GetMenu(w), bar);
  g_log.Take();
  // The loop opens bar item 1, which exists only because of the WM_INITMENU handler, and chooses
  // command 200.
  ASSERT_TRUE(test::RunMenuBarLoop(w, 1, 200));
  Pump();
  std::vector<std::string> want = {"ENTERMENULOOP 0", "INITMENU",       "MENUSELECT 1",
                                   "INITMENUPOPUP",   "MENUSELECT C8",  "MENUSELECT 0",
                                   "UNINITMENUPOPUP", "EXITMENULOOP 0", "COMMAND 200"};
  EXPECT_EQ(g_log.Take(), want);
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  // The bar as drawn shows the item the window puts in while it paints.
  test::PaintNonClient(w);
  EXPECT_EQ(test::MenuBarOnScreen(w), (std::vector<std::string>{"Edit >", "Product >"}));
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  // DrawMenuBar results in one redraw of the window's menu bar.
  EXPECT_TRUE(DrawMenuBar(w));
  EXPECT_EQ(test::MenuBarRedraws(w), 1u);
  // A loop from another thread runs on the window's thread.
  std::atomic<bool> done{false};
  uint32_t me = GetCurrentThreadId();
  // The loop runs on the window's thread, so this thread has to pump messages meanwhile. The
  // posted WM_NULL wakes WaitMessage once done is set.
  std::thread other([&] {
    EXPECT_TRUE(test::RunMenuBarLoop(w, 0, 100));
    done = true;
    PostThreadMessage(me, WM_NULL, 0, 0);
  });
  while (!done) {
    WaitMessage();
    Pump();
  }
  other.join();
  Pump();
  auto log = g_log.Take();
  EXPECT_EQ(log.back(), "COMMAND 100");
  DestroyWindow(w);
  // The bar is destroyed with its window. g_inserted had already been removed from the bar, so it
  // survives and is destroyed here.
  EXPECT_FALSE(IsMenu(bar));  // the bar goes with its window
  DestroyMenu(g_inserted);
  g_inserted = 0;
}

TEST_F(TrackTest, SystemMenuOffersCloseThatCanBeGreyed) {
  // The first call creates the system menu; the second answers the same handle.
  Menu sys = GetSystemMenu(owner_, false);
  ASSERT_NE(sys, 0u);
  EXPECT_EQ(GetSystemMenu(owner_, false), sys);
  EXPECT_EQ(EnableMenuItem(sys, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED), 0u);
  EXPECT_EQ(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
}

// Bar item 0 is both a popup and owner-drawn; its id is its submenu's handle.
TEST_F(TrackTest, OwnerDrawnBarItemsAreDrawnWithTheirState) {
  Menu bar = CreateMenu();
  Menu product = CreatePopupMenu();
  AppendMenu(product, MF_STRING, 1, "Check");
  InsertMenu(bar, 0, MF_BYPOSITION | MF_POPUP | MF_OWNERDRAW, product,
             reinterpret_cast<const char*>(uintptr_t{0xA7F01D83}));
  Window w =
      CreateWindow(0, "MenuOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, 0, bar, nullptr, nullptr);
  g_log.Take();
  test::PaintNonClient(w);
  auto log = g_log.Take();
  // Not the active window: drawn inactive.
  EXPECT_NE(std::find(log.begin(), log.end(), "DRAWITEM A7F01D83 40 " + Hex(ODS_INACTIVE)),
            log.end());
  // An owner-drawn item shows on the bar as "#" followed by its item data in decimal.
  EXPECT_EQ(test::MenuBarOnScreen(w), std::vector<std::string>{"#" + std::to_string(0xA7F01D83u)});
  SetActiveWindow(w);
  g_log.Take();
  // This loop opens bar item 0 with command 0. The item is drawn selected, in the window that is
  // now active.
  test::RunMenuBarLoop(w, 0, 0);
  log = g_log.Take();
  EXPECT_NE(std::find(log.begin(), log.end(), "DRAWITEM A7F01D83 40 " + Hex(ODS_SELECTED)),
            log.end());
  MenuItemInfo info;
  info.mask = MIIM_SUBMENU | MIIM_ID | MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfo(bar, 0, true, &info));
  EXPECT_EQ(info.subMenu, product);
  EXPECT_EQ(info.id, product);
  EXPECT_EQ(info.itemData, 0xA7F01D83u);
  DestroyWindow(w);
}

TEST_F(TrackTest, AcceleratorsTurnKeysIntoCommands) {
  // Ctrl+C maps to 11. Ctrl+V needs Shift as well, so that key falls through to normal dispatch.
  Accelerator table[] = {{FVIRTKEY | FCONTROL, 'C', 11}, {FVIRTKEY | FCONTROL | FSHIFT, 'V', 12}};
  AcceleratorTable t = CreateAcceleratorTable(table, 2);
  ASSERT_NE(t, 0u);
  // Shown so that the window receives the typed keys.
  ShowWindow(owner_, SW_SHOW);
  test::KeyDown(VK_CONTROL);
  test::TypeKey('C');
  test::TypeKey('V');  // without Shift: no entry
  test::KeyUp(VK_CONTROL);
  Msg m;
  std::vector<std::string> taken;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    if (TranslateAccelerator(owner_, t, &m)) {
      // Records the wParam of the key message that was turned into a command; 67 is 'C'.
      taken.push_back(std::to_string(m.wParam));
      continue;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  EXPECT_EQ(taken, std::vector<std::string>{"67"});
  auto log = g_log.Take();
  // The WM_COMMAND for an accelerator carries 1 in its high word: (1 << 16) | 11.
  EXPECT_NE(std::find(log.begin(), log.end(), "COMMAND " + std::to_string((1 << 16) | 11)),
            log.end());
  EXPECT_TRUE(DestroyAcceleratorTable(t));
  // A destroyed table is no longer known, so destroying it again fails.
  EXPECT_FALSE(DestroyAcceleratorTable(t));
  EXPECT_EQ(LoadAccelerators(nullptr, "DocumentAccelerators"), 0u);
}

}  // namespace

namespace {

// Refuses each window creation. It does not call on, and it answers 0 for any other code.
LResult RefuseCreation(int code, WParam, LParam) { return code == HCBT_CREATEWND ? 1 : 0; }

// A window's menu bar and system menu go with the window however the window ends: destroyed,
// left behind by its thread, or refused while being made.
TEST(MenuTest, MenusGoWithTheirWindowHoweverItEnds) {
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = "MenuOwnerWindow";
  RegisterClass(wc);
  struct Case {
    const char* label;
    std::function<void(Menu bar, Menu* sys)> end;
  };
  // In each case the bar and its submenu, made fresh in the loop below, must be destroyed together
  // with the window.
  const Case cases[] = {
      {"destroyed",
       [](Menu bar, Menu* sys) {
         Window w =
             CreateWindow(0, "MenuOwnerWindow", "", 0, 0, 0, 10, 10, 0, bar, nullptr, nullptr);
         *sys = GetSystemMenu(w, false);
         DestroyWindow(w);
       }},
      {"left by its thread",
       [](Menu bar, Menu* sys) {
         UiThread ui([&] {
           Window w =
               CreateWindow(0, "MenuOwnerWindow", "", 0, 0, 0, 10, 10, 0, bar, nullptr, nullptr);
           *sys = GetSystemMenu(w, false);
         });
         // Stopping the thread leaves its window behind without an explicit DestroyWindow.
         ui.Stop();
       }},
      {"refused by the creation hook",
       [](Menu bar, Menu*) {
         Hook h = SetWindowsHookEx(WH_CBT, RefuseCreation, nullptr, GetCurrentThreadId());
         EXPECT_EQ(
             CreateWindow(0, "MenuOwnerWindow", "", 0, 0, 0, 10, 10, 0, bar, nullptr, nullptr), 0u);
         UnhookWindowsHookEx(h);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Menu bar = CreateMenu();
    Menu file = CreatePopupMenu();
    ASSERT_TRUE(AppendMenu(file, MF_STRING, 10, "Open"));
    ASSERT_TRUE(AppendMenu(bar, MF_POPUP, file, "File"));
    Menu sys = 0;
    c.end(bar, &sys);
    EXPECT_FALSE(IsMenu(bar));
    EXPECT_FALSE(IsMenu(file));
    // In the refused case no window existed to give a system menu, so sys stays 0 and is not
    // checked.
    if (sys != 0) {
      EXPECT_FALSE(IsMenu(sys));
    }
  }
  // A menu no window holds stays.
  Menu alone = CreatePopupMenu();
  // This window has no menu, and alone is attached to nothing, so destroying the window leaves it
  // alive.
  Window w = CreateWindow(0, "MenuOwnerWindow", "", 0, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  DestroyWindow(w);
  EXPECT_TRUE(IsMenu(alone));
  DestroyMenu(alone);
}

}  // namespace
