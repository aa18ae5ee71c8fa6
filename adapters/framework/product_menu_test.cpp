// The product menu: its making and place for each menu mode, its title, copying and
// renumbering, the commands it runs, and its bitmaps.
#include "adapters/framework/product_menu.h"

#include "adapters/framework/hot_keys.h"
#include "adapters/framework/product_menu_test_support.h"

using namespace winsys;
using namespace product_menu_testing;

namespace {

// An empty subclass so that every test here shares ProductMenuFixture's SetUp and TearDown. SetUp
// loads the engine fixture, answers engine queries and puts the framework in the open state.
// TearDown destroys any host window, frees the bitmaps and resets PM() and FW().
class ProductMenuTest : public ProductMenuFixture {};

TEST_F(ProductMenuTest, EachModePlacesTheMenuAndTheCloseUndoesIt) {
  // One row for each menu mode. The bar's texts are given after the open and after the close,
  // together with whether the open also made a copy menu.
  struct Case {
    const char* label;
    uint32_t mode;
    int32_t closeFlags;
    std::vector<std::string> open;  // the bar after the open
    std::vector<std::string> closed;
    bool copy;
  };
  const std::vector<std::string> host = {"&Fichier", "&Edition", ""};
  const std::vector<std::string> with = {"&Fichier", "&Edition", "C&orrecteur", ""};
  // Modes 0x300 and 0x400 leave the bar as it is. Mode 0x500 puts the title before the untitled
  // last item, and kCloseKeepProductMenu leaves it there. Modes 0x600 and 0 make a copy, and with
  // them the keep flag leaves nothing in the bar.
  const Case cases[] = {
      {"caller only", 0x300, 0, host, host, false},
      {"commands only", 0x400, 0, host, host, false},
      {"stays in the bar", 0x500, 0, with, host, false},
      {"left in the bar by the close", 0x500, kCloseKeepProductMenu, with, with, false},
      {"copy", 0x600, 0, host, host, true},
      {"copy, keep flag: nothing left in the bar", 0x600, kCloseKeepProductMenu, host, host, true},
      {"mode 0 is the copy", 0x000, 0, host, host, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh host is made for each case because the previous case has changed or destroyed its
    // bar.
    MakeHost(DefWindowProc, "PmHostModes");
    Open(c.mode);
    EXPECT_EQ(BarTexts(), c.open);
    EXPECT_EQ(PM().copy != 0, c.copy);
    ASSERT_NE(PM().product, 0u);
    Menu product = PM().product;
    Menu copy = PM().copy;
    // Right after an open, in every mode, the product menu holds the single item with ID 1,
    // numbering is 1 and base is 0xFFFF, before any engine menu is set.
    EXPECT_EQ(GetMenuItemCount(product), 1);
    EXPECT_EQ(GetMenuItemID(product, 0), 1u);
    EXPECT_EQ(PM().numbering, 1u);
    EXPECT_EQ(PM().base, 0xFFFFu);
    ADAPT_CloseProductMenu(c.closeFlags);
    EXPECT_EQ(BarTexts(), c.closed);
    // The product menu survives the close only in the 0x500 case with the keep flag, where the bar
    // still holds it.
    EXPECT_EQ(IsMenu(product), c.closed == with);  // kept only while the bar points at it
    if (c.copy) {
      EXPECT_FALSE(IsMenu(copy));
    }
    // Zeroing mainWindow after destroying it lets TearDown skip a window that is already gone.
    DestroyWindow(FW().mainWindow);
    FW().mainWindow = 0;
  }
}

// The preference string lists candidate letters in order. The first letter that is not already a
// mnemonic in the bar and that occurs in the title gets the '&'. If no letter qualifies, the title
// is left with no '&' at all.
TEST_F(ProductMenuTest, TitleMnemonicUsesAFreeLetterWithTheFixedTable) {
  struct Case {
    const char* label;
    const char* title;
    const char* preference;
    const char* want;
  };
  const Case cases[] = {
      // The bar uses f and e: the third letter, o, gets the '&' (and a given '&' moves).
      {"third preference", "Cor&recteur", "feoclrtx", "C&orrecteur"},
      {"every letter taken", "Correcteur", "fe", "Correcteur"},
      {"letter absent from the title", "Correcteur", "fez", "Correcteur"},
      // Windows-1252 upper-case E acute matches its lower case, whatever the locale.
      {"accented letter", "\xC9tiquettes", "fe\xE9", "&\xC9tiquettes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MakeHost(DefWindowProc, "PmHostMnemonic");
    // kMenuModeInBar so that the product menu is placed in the bar, where the bar's f and e count
    // as taken.
    FW().options = kMenuModeInBar;
    ASSERT_EQ(ADAPT_OpenProductMenu(c.title, c.preference, 0), 1);
    EXPECT_STREQ(PM().title, c.want);
    char text[256] = {};
    // The product menu's single item carries the same text as PM().title.
    GetMenuString(PM().product, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, c.want);
    ADAPT_CloseProductMenu(0);
    DestroyWindow(FW().mainWindow);
    FW().mainWindow = 0;
  }
}

// With kOptSilent, the product menu's item is given no text, so GetMenuString copies nothing.
TEST_F(ProductMenuTest, SilentModeAndTheCallersMenu) {
  MakeHost(DefWindowProc, "PmHostSilent");
  FW().options = kMenuModeInBar | uint32_t{kOptSilent};
  ASSERT_EQ(ADAPT_OpenProductMenu("Correcteur", "feo", 0), 1);
  char text[256] = {'x', 0};
  EXPECT_EQ(GetMenuString(PM().product, 0, text, sizeof text, MF_BYPOSITION), 0);
  ADAPT_CloseProductMenu(0);

  Menu mine = CreatePopupMenu();
  AppendMenu(mine, MF_STRING, 5, "Mine");
  // With kOptCallerProductMenu, the menu passed to the open becomes the product menu itself
  // instead of a new one.
  FW().options = kMenuModeInBar | uint32_t{kOptCallerProductMenu};
  ASSERT_EQ(ADAPT_OpenProductMenu("Correcteur", "feo", mine), 1);
  EXPECT_EQ(PM().product, mine);
  // Position 2 is after &Fichier and &Edition and before the untitled last item. After the close,
  // -1 shows that the menu is no longer in the bar.
  EXPECT_EQ(ADAPT_FindProductMenuPosition(GetMenu(FW().mainWindow)), 2);
  ADAPT_CloseProductMenu(0);
  EXPECT_TRUE(IsMenu(mine));  // the caller's, never destroyed here
  EXPECT_EQ(ADAPT_FindProductMenuPosition(GetMenu(FW().mainWindow)), -1);
  DestroyMenu(mine);
}

TEST_F(ProductMenuTest, ShownStateAndLookSwitchKeepThePosition) {
  MakeHost(DefWindowProc, "PmHostShown");
  Open(0x400);
  EXPECT_EQ(ADAPT_SetProductMenuShown(1, -1, 0), -1);  // below 0x500
  ADAPT_CloseProductMenu(0);
  Open(0x500);
  Menu bar = GetMenu(FW().mainWindow);
  EXPECT_EQ(ADAPT_SetProductMenuShown(1, 0, 0), 2);  // already shown: nothing moves
  // Hiding returns the position the menu held (2). A second hide finds nothing to hide and gives
  // -1.
  EXPECT_EQ(ADAPT_SetProductMenuShown(0, -1, 0), 2);
  EXPECT_EQ(ADAPT_SetProductMenuShown(0, -1, 0), -1);
  // Showing again at position 0, with 1 as the third argument, makes the title the bar's first
  // item.
  EXPECT_EQ(ADAPT_SetProductMenuShown(1, 0, 1), 0);
  EXPECT_EQ(BarTexts()[0], "C&orrecteur");
  // The redraw count taken here lets the test check that switching the look redraws the bar.
  const uint32_t redraws = test::MenuBarRedraws(FW().mainWindow);
  // The bitmap look at the same place, then the text again.
  ADAPT_ShowProductMenu(1);
  // The bitmap look stays at the same position. The item becomes owner-drawn, and
  // kProductMenuMarker in its item data is what marks it as the product menu.
  EXPECT_EQ(ADAPT_FindProductMenuPosition(bar), 0);
  MenuItemInfo info;
  info.mask = MIIM_FTYPE | MIIM_DATA;
  ASSERT_TRUE(GetMenuItemInfo(bar, 0, true, &info));
  EXPECT_NE(info.type & MFT_OWNERDRAW, 0u);
  EXPECT_EQ(info.itemData, kProductMenuMarker);
  ADAPT_ShowProductMenu(0);
  EXPECT_EQ(BarTexts()[0], "C&orrecteur");
  EXPECT_GT(test::MenuBarRedraws(FW().mainWindow), redraws);
  ADAPT_CloseProductMenu(0);
}

TEST_F(ProductMenuTest, CopyEmptyAndRenumber) {
  Menu source = EngineMenu();
  AppendMenu(source, MF_STRING | MF_MENUBREAK, 0x1003, "Colonne");
  Menu shallow = CreatePopupMenu();
  // A third argument of 0 copies the items but reuses the source's submenu handles. With 1, each
  // submenu is copied as a new menu with the same IDs.
  ADAPT_CopyMenu(shallow, source, 0);
  ASSERT_EQ(GetMenuItemCount(shallow), 6);
  EXPECT_EQ(GetMenuItemID(shallow, 0), 0x1000u);
  EXPECT_EQ(GetSubMenu(shallow, 3), GetSubMenu(source, 3));  // the same submenu
  EXPECT_NE(GetMenuState(shallow, 2, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  EXPECT_EQ(GetMenuItemID(shallow, 5), 0u);  // breaks carry no command
  char text[64] = {};
  GetMenuString(shallow, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Dictionnaires");

  Menu deep = CreatePopupMenu();
  ADAPT_CopyMenu(deep, source, 1);
  Menu deepSub = GetSubMenu(deep, 3);
  ASSERT_NE(deepSub, 0u);
  EXPECT_NE(deepSub, GetSubMenu(source, 3));
  EXPECT_EQ(GetMenuItemID(deepSub, 0), 0x1010u);
  // Emptying with 1 also empties the nested popups, while leaving them as live menus that the test
  // then destroys itself.
  ADAPT_EmptyMenu(deep, 1);
  EXPECT_EQ(GetMenuItemCount(deep), 0);
  EXPECT_TRUE(IsMenu(deepSub));  // removed, not destroyed
  EXPECT_EQ(GetMenuItemCount(deepSub), 0);

  // Renumbering moves commands, never separators; no menu and 0 start again at 1.
  PM().numbering = 0x1000;
  // Each command ID moves by the new start minus the old numbering, here 0x2000 - 0x1000. So
  // 0x1000 becomes 0x2000 and 0x1010 becomes 0x2010. The submenu changed is the source's own,
  // because the shallow copy shares it.
  ADAPT_RenumberMenu(shallow, 0x2000);
  EXPECT_EQ(PM().numbering, 0x2000u);
  EXPECT_EQ(GetMenuItemID(shallow, 0), 0x2000u);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(shallow, 3), 0), 0x2010u);
  EXPECT_EQ(GetMenuItemID(shallow, 2), 0u);
  // A null menu with a start of 0 still resets numbering, here to 1.
  ADAPT_RenumberMenu(0, 0);
  EXPECT_EQ(PM().numbering, 1u);

  PM().base = 0x1000;
  // Indices count from base + 2048: with base 0x1000, ID 0x1000 + 2048 + 5 gives 5. An ID below
  // the base gives 0.
  EXPECT_EQ(ADAPT_EngineCommandIndex(0x0FFF), 0u);
  EXPECT_EQ(ADAPT_EngineCommandIndex(0x1000 + 2048 + 5), 5u);
  DestroyMenu(shallow);
  DestroyMenu(deep);
  DestroyMenu(deepSub);
  DestroyMenu(source);
}

TEST_F(ProductMenuTest, EngineMenuReplacesTheItemsWithOwnPopups) {
  MakeHost(DefWindowProc, "PmHostEngineMenu");
  Open(0x600);
  Menu engineMenu = EngineMenu();
  // Setting the engine menu fills the product menu with the engine menu's five items and sets both
  // base and numbering to 0x1000.
  ADAPT_SetEngineMenu(engineMenu);
  EXPECT_EQ(GetMenuItemCount(PM().product), 5);
  EXPECT_EQ(PM().base, 0x1000u);
  EXPECT_EQ(PM().numbering, 0x1000u);
  // Renumbering the product menu leaves the engine's own menu as it was.
  ADAPT_RenumberMenu(PM().product, 21);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(engineMenu, 3), 0), 0x1010u);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(PM().product, 3), 0), 21u + 0x10);
  // A second call does not add items: the count stays 5.
  ADAPT_SetEngineMenu(engineMenu);  // again: the old popups go
  EXPECT_EQ(GetMenuItemCount(PM().product), 5);
  ADAPT_CloseProductMenu(0);
  DestroyMenu(engineMenu);
}

// With base 0x1000 and numbering 21, a menu ID maps to ID - 21 + 0x1000. So 22 gives 0x1001, and
// 23 gives 0x1002.
TEST_F(ProductMenuTest, CheckingMenuCommands) {
  PM().base = 0x1000;
  PM().numbering = 21;
  struct Case {
    const char* label;
    uint32_t command;
    Window control;
    int32_t want;
    uint32_t engineCommand;
    int32_t accelerator;
  };
  // A nonzero control marks a control notification, not a menu command. A high word of 1 marks an
  // accelerator, and its low word is mapped. For ID 2, the mapping gives 0x0FED, which EngineQuery
  // does not know, so the result is 0.
  const Case cases[] = {
      {"control notification", 22, 0x1234, kNotMenuCommand, 0, 0},
      {"above 0x1FFFF", 0x20000, 0, kNotMenuCommand, 0, 0},
      {"menu command", 22, 0, 1, 0x1001, 0},
      {"accelerator", 0x10000 | 23, 0, 1, 0x1002, 1},
      {"unknown to the engine", 2, 0, 0, (2 + 0x1000 - 21) & 0xFFFF, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    uint32_t engineCommand = 0;
    int32_t accelerator = 0;
    EXPECT_EQ(ADAPT_CheckMenuCommand(c.command, c.control, &engineCommand, &accelerator), c.want);
    if (c.want >= 0) {
      EXPECT_EQ(engineCommand, c.engineCommand);
      EXPECT_EQ(accelerator, c.accelerator);
    }
  }
}

// EngineQuery answers 0x1005 with 0x50005, which the engine log shows as menu part 5 and item 5.
// Shift alone adds 0x200 (5 + 512 = 517) and skips the document check. A failed check runs nothing
// yet still returns 1. The default item 0x2001 goes to bpXR, and the side's print runs only when
// the engine does not take the key.
TEST_F(ProductMenuTest, RunningEngineCommands) {
  PM().base = 0xF100;
  struct Case {
    const char* label;
    uint32_t command;
    int32_t modifiers;
    int32_t documentCheck;
    int32_t keyTaken;
    int32_t want;
    std::string engine;
  };
  const Case cases[] = {
      {"menu and item parts", 0x1005, 0, 1, 0, 1, "meXR 77 5 5;"},
      {"no document to work on", 0x1005, 0, 0, 0, 1, ""},
      {"Shift alone skips the document check", 0x1005, kModShift, 0, 0, 1, "meXR 77 5 517;"},
      {"Shift with Ctrl does not", 0x1005, kModShift | kModCtrl, 0, 0, 1, ""},
      {"default item, engine takes it", 0x2001, 0, 1, 1, 1, "bpXR 77 0;"},
      {"default item, printed", 0x2001, 0, 1, 0, 1, "bpXR 77 0;"},
      {"unknown to the engine", 0x3000, 0, 1, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from an empty side log and sets the side's document-check answer. The
    // keyTaken value tells the fixture engine whether it takes the default item.
    Side() = SideLog{};
    Side().documentCheck = c.documentCheck;
    ResetEngine(engine_, c.keyTaken);
    EXPECT_EQ(ADAPT_RunEngineCommand(c.command, c.modifiers), c.want);
    EXPECT_EQ(EngineLog(engine_), c.engine);
    const bool printed =
        std::find(Side().calls.begin(), Side().calls.end(), "ePrt 77") != Side().calls.end();
    EXPECT_EQ(printed, c.command == 0x2001 && c.keyTaken == 0);
    // A run that returns 1 goes through the side's callBracketed, seen as "bracket in" second in
    // the log and "bracket out" last.
    if (c.want == 1) {
      EXPECT_EQ(Side().calls[1], "bracket in");
      EXPECT_EQ(Side().calls.back(), "bracket out");
    }
  }
  // Shortcut-path codes ask the engine again with the command base.
  Side() = SideLog{};
  ResetEngine(engine_, 0);
  // For command 9 the query returns a shortcut code with the Shift bit. The adapter then asks
  // again for the base 0xF100 plus the 5 in the code, that is 0xF105. The answer 0x70002 runs as
  // part 7, item 2 + 0x200 = 514.
  FW().ifXR = [](int32_t selector, int32_t first, int32_t second) -> intptr_t {
    Side().Add("ifXR " + std::to_string(selector) + " " + std::to_string(first));
    (void)second;
    if (first == 9) return 0xF805 | kShortcutShiftBit;  // a shortcut with Shift
    if (first == 0xF105) return 0x70002;
    return 0;
  };
  EXPECT_EQ(ADAPT_RunEngineCommand(9, 0), 1);
  EXPECT_EQ(Side().calls[2], "ifXR 44 " + std::to_string(0xF105));
  EXPECT_EQ(EngineLog(engine_), "meXR 77 7 514;");  // 0x200 added: no document check
  // Outside the open state: a warning beep and nothing run.
  FW().state = kStateHooks;
  const size_t beeps = test::Beeps().size();
  EXPECT_EQ(ADAPT_RunEngineCommand(0x1005, 0), 0);
  ASSERT_EQ(test::Beeps().size(), beeps + 1);
  EXPECT_EQ(test::Beeps().back(), MB_ICONWARNING);
}

TEST_F(ProductMenuTest, HandlingAMenuCommand) {
  PM().base = 0x1000;
  PM().numbering = 21;
  // 22 maps to 0x1001, which EngineQuery answers with 0x50001, so it runs as "meXR 77 5 1;".
  EXPECT_EQ(ADAPT_HandleMenuCommand(22, 0, 0), kCommandRun);
  EXPECT_EQ(EngineLog(engine_), "meXR 77 5 1;");
  EXPECT_EQ(ADAPT_HandleMenuCommand(22, 0x77, 0), kNotMenuCommand);
  // 5 maps to 5 - 21 + 0x1000 = 0x0FF0, a command the engine does not know.
  EXPECT_EQ(ADAPT_HandleMenuCommand(5, 0, 0), kNotEngineCommand);
}

// ---- bitmaps ----

TEST_F(ProductMenuTest, BitmapsByIndexCachedAndFreed) {
  MakeHost(DefWindowProc, "PmHostBitmaps");
  struct Case {
    int32_t index;
    uint32_t color;  // pixel (1, 0)
  };
  const Case cases[] = {{kBitmapNormal, 0x0000FF},
                        {kBitmapSelected, 0x00FF00},
                        {kBitmapInactive, 0xFF0000},
                        {kBitmapMask, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // A cached load returns the same handle each time. An uncached load gives a separate handle
    // that the caller deletes.
    GdiObject b = ADAPT_LoadMenuBitmap(c.index | kBitmapCached);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(test::BitmapPixel(b, 1, 0), c.color);
    EXPECT_EQ(ADAPT_LoadMenuBitmap(c.index | kBitmapCached), b);
    GdiObject own = ADAPT_LoadMenuBitmap(c.index | kBitmapUncached);
    EXPECT_NE(own, b);
    DeleteObject(own);
  }
  // Index 4 with the cache flag, and a bare 0, both give no bitmap.
  EXPECT_EQ(ADAPT_LoadMenuBitmap(4 | kBitmapCached), 0u);
  EXPECT_EQ(ADAPT_LoadMenuBitmap(0), 0u);
  for (bool cached : PM().cached) EXPECT_FALSE(cached);

  // Drawn transparent at load: through the mask over the menu colour of its index.
  GdiObject see = ADAPT_LoadMenuBitmap(kBitmapSelected | kBitmapUncached | kBitmapTransparent);
  EXPECT_EQ(test::BitmapPixel(see, 0, 0), ADAPT_MenuColor(kBitmapSelected));
  EXPECT_EQ(test::BitmapPixel(see, 1, 0), 0x00FF00u);
  EXPECT_EQ(test::BitmapPixel(see, 2, 1), 0xFFFFFFu);  // white, but not under the mask
  DeleteObject(see);
  ADAPT_FreeMenuBitmaps();
}

TEST_F(ProductMenuTest, MissingLooksFallBackToTheNormalBitmap) {
  // The fixture library has only the normal bitmap, so asking for the selected look returns the
  // normal bitmap's pixel 0x0000FF.
  SysLibrary* partial = LoadFixture("menu_engine_only_normal.dll");
  ASSERT_NE(partial, nullptr);
  FW().engine = partial;
  GdiObject selected = ADAPT_LoadMenuBitmap(kBitmapSelected | kBitmapCached);
  ASSERT_NE(selected, 0u);
  EXPECT_EQ(test::BitmapPixel(selected, 1, 0), 0x0000FFu);
  // The resource module comes first.
  ADAPT_FreeMenuBitmaps();
  ADAPT_SetMenuResourceModule(DLIB_GetHandle(engine_));
  EXPECT_EQ(test::BitmapPixel(ADAPT_LoadMenuBitmap(kBitmapSelected | kBitmapCached), 1, 0),
            0x00FF00u);
  ADAPT_FreeMenuBitmaps();
  ADAPT_SetMenuResourceModule(nullptr);
  FW().engine = nullptr;
  // With no resource module and no engine there is nowhere to load from, so the result is 0.
  EXPECT_EQ(ADAPT_LoadMenuBitmap(kBitmapNormal | kBitmapCached), 0u);
  FW().engine = engine_;
  DLIB_Unload(partial);
}

TEST_F(ProductMenuTest, MenuColoursFollowFlatMenus) {
  uint32_t flat = 0;
  // Indices 0 and 2 take the bar colour and index 1 takes the highlight. Both follow whether flat
  // menus are on.
  const bool flatMenus = SystemParametersInfo(SPI_GETFLATMENU, 0, &flat, 0) && flat != 0;
  EXPECT_EQ(ADAPT_MenuColor(0), GetSysColor(flatMenus ? COLOR_MENUBAR : COLOR_MENU));
  EXPECT_EQ(ADAPT_MenuColor(2), GetSysColor(flatMenus ? COLOR_MENUBAR : COLOR_MENU));
  EXPECT_EQ(ADAPT_MenuColor(1), GetSysColor(flatMenus ? COLOR_MENUHILIGHT : COLOR_HIGHLIGHT));
}

TEST_F(ProductMenuTest, TransparentDrawingCentredWithMaskOrColour) {
  Window w = MakeHost(DefWindowProc, "PmHostDraw");
  Dc window = GetDC(w);
  GdiObject target = CreateCompatibleBitmap(window, 8, 4);
  Dc dc = CreateCompatibleDC(window);
  SelectObject(dc, target);
  GdiObject bitmap = ADAPT_LoadMenuBitmap(kBitmapNormal | kBitmapUncached);
  GdiObject mask = ADAPT_LoadMenuBitmap(kBitmapMask | kBitmapUncached);
  const uint32_t kBack = 0x123456;

  // Without a mask the white pixel lets the background through; centred in 8x4: at (2,1).
  const Rect rect{0, 0, 8, 4};
  // Without a mask, 0xFFFFFF is the key: white pixels let kBack through. The centring puts bitmap
  // pixel (0,0) at (2,1) in the 8x4 target.
  EXPECT_EQ(ADAPT_DrawTransparentBitmap(dc, &rect, bitmap, 0, 0xFFFFFF, kBack), 1);
  EXPECT_EQ(GetPixel(dc, 2, 1), 0x0000FFu);
  EXPECT_EQ(GetPixel(dc, 4, 2), kBack);  // the white pixel (2,1) of the bitmap
  EXPECT_EQ(GetPixel(dc, 0, 0), 0u);     // outside the bitmap: untouched

  // With the mask: its set bits show the background, the white pixel stays.
  EXPECT_EQ(ADAPT_DrawTransparentBitmap(dc, &rect, bitmap, mask, 0xFFFFFF, kBack), 1);
  // With the mask, the masked pixels show kBack and the key colour is not used, so bitmap pixel
  // (2,1), drawn at (4,2), stays white.
  EXPECT_EQ(GetPixel(dc, 2, 1), kBack);
  EXPECT_EQ(GetPixel(dc, 4, 2), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc, 5, 2), kBack);

  // A rectangle smaller than the bitmap: offsets 0, from its corner.
  const Rect small{1, 1, 3, 2};
  // The 2x1 rectangle at (1,1) is smaller than the bitmap, so there is no centring: bitmap pixel
  // (1,0) lands at (2,1).
  EXPECT_EQ(ADAPT_DrawTransparentBitmap(dc, &small, bitmap, mask, 0xFFFFFF, 0), 1);
  EXPECT_EQ(GetPixel(dc, 2, 1), 0x0000FFu);
  // Without a rectangle or bitmap, nothing is drawn and the result is 0.
  EXPECT_EQ(ADAPT_DrawTransparentBitmap(dc, nullptr, 0, mask, 0xFFFFFF, 0), 0);

  DeleteDC(dc);
  DeleteObject(target);
  DeleteObject(bitmap);
  DeleteObject(mask);
  ReleaseDC(w, window);
}

}  // namespace
