// The product menu through the host main window's messages: real menu loops and non-client
// paints of the window system, the host's own procedure recording what it saw.
#include "adapters/framework/product_menu.h"
#include "adapters/framework/product_menu_test_support.h"

using namespace winsys;
using namespace product_menu_testing;

namespace {

std::vector<std::string> g_host;  // what the host's own procedure saw

std::string MenuName(Menu m) {
  if (m == 0) return "none";
  if (m == PM().copy) return "copy";
  if (m == PM().product) return "product";
  return "other";
}

LResult HostProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  const int items = GetMenuItemCount(GetMenu(w));
  switch (msg) {
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      g_host.push_back("nc " + std::to_string(msg) + " items " + std::to_string(items));
      break;
    case WM_INITMENU: g_host.push_back("initmenu items " + std::to_string(items)); break;
    case WM_INITMENUPOPUP: g_host.push_back("initpopup " + MenuName(static_cast<Menu>(wp))); break;
    case WM_MENUSELECT:
      if (lp != 0) g_host.push_back("select " + std::to_string(wp & 0xFFFF));
      break;
    case WM_COMMAND: g_host.push_back("command " + std::to_string(wp)); break;
    case WM_MEASUREITEM: g_host.push_back("measure"); break;
    case WM_DRAWITEM: g_host.push_back("draw"); break;
    case WM_SYSCOLORCHANGE: g_host.push_back("syscolor"); break;
    default: break;
  }
  return DefWindowProc(w, msg, wp, lp);
}

// The main window's procedure while the framework has it subclassed.
LResult FrameworkProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  return ADAPT_MainWindowMenuProc(HostProc, w, msg, wp, lp);
}

void PumpPosted() {
  Msg m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

class MenuModesTest : public ProductMenuFixture {
 protected:
  Window Host(const char* className, uint32_t mode) {
    Window w = MakeHost(HostProc, className);
    SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(&FrameworkProc));
    SetActiveWindow(w);
    Open(mode);
    engineMenu_ = EngineMenu();
    ADAPT_SetEngineMenu(engineMenu_);
    PumpPosted();
    g_host.clear();
    return w;
  }
  void TearDown() override {
    ADAPT_CloseProductMenu(0);
    if (engineMenu_ != 0) DestroyMenu(engineMenu_);
    ProductMenuFixture::TearDown();
  }
  Menu engineMenu_ = 0;
};

const std::vector<std::string> kHostNonClient = {"nc 131 items 3", "nc 133 items 3",
                                                 "nc 134 items 3"};

TEST_F(MenuModesTest, CopyIsDrawnButNeverSeenByTheHostsNonClientHandling) {
  Window w = Host("PmModesPaint", kMenuModeCopy);
  test::PaintNonClient(w);
  EXPECT_EQ(g_host, kHostNonClient);
  const std::vector<std::string> screen = {"&Fichier >", "&Edition >", "C&orrecteur >", ""};
  EXPECT_EQ(test::MenuBarOnScreen(w), screen);
  EXPECT_EQ(GetMenuItemCount(GetMenu(w)), 3);
  EXPECT_EQ(PM().insertedAt, 2);
  EXPECT_EQ(PM().nonClient, 0);
  // The same through DrawMenuBar (the host redrawing its bar).
  g_host.clear();
  DrawMenuBar(w);
  EXPECT_EQ(g_host, (std::vector<std::string>{"nc 131 items 3", "nc 133 items 3"}));
  EXPECT_EQ(test::MenuBarOnScreen(w), screen);
}

TEST_F(MenuModesTest, CopyMenuLoopRunsTheEngineCommand) {
  Window w = Host("PmModesLoop", kMenuModeCopy);
  // The copy is opened from the bar: its commands move above the host's 1-20.
  ASSERT_TRUE(test::RunMenuBarLoop(w, 2, 22));
  EXPECT_EQ(PM().numbering, 21u);
  EXPECT_EQ(GetMenuItemCount(GetMenu(w)), 3);  // out again after the loop
  EXPECT_EQ(GetMenuItemCount(PM().copy), 0);
  EXPECT_FALSE(PM().copyFilled);
  PumpPosted();
  EXPECT_EQ(EngineLog(engine_), "meXR 77 5 1;");  // 22 stands for 0x1001
  // The host saw the bar with the copy in the loop, never the copy's own messages.
  EXPECT_EQ(g_host, (std::vector<std::string>{"initmenu items 4", "select 2"}));

  // A command in a submenu of the copy.
  g_host.clear();
  ResetEngine(engine_, 0);
  ASSERT_TRUE(test::RunMenuBarLoop(w, 2, 21 + 0x10));
  PumpPosted();
  EXPECT_EQ(EngineLog(engine_), "meXR 77 5 16;");
  EXPECT_EQ(g_host, (std::vector<std::string>{"initmenu items 4", "select 2"}));
}

TEST_F(MenuModesTest, HostCommandsAndStaleCopyCommandsGoToTheHost) {
  Window w = Host("PmModesHostCmd", kMenuModeCopy);
  ASSERT_TRUE(test::RunMenuBarLoop(w, 2, 22));
  PumpPosted();
  ResetEngine(engine_, 0);
  g_host.clear();
  // A host command chosen in a loop.
  ASSERT_TRUE(test::RunMenuBarLoop(w, 0, 5));
  PumpPosted();
  EXPECT_EQ(g_host, (std::vector<std::string>{"initmenu items 4", "select 0", "initpopup other",
                                              "select 5", "command 5"}));
  // A product number that is not the last item selected in the copy is the host's.
  g_host.clear();
  SendMessage(w, WM_COMMAND, 22, 0);
  EXPECT_EQ(g_host, (std::vector<std::string>{"command 22"}));
  EXPECT_EQ(EngineLog(engine_), "");
}

TEST_F(MenuModesTest, NumbersPastTheCommandWordLeaveTheCopyEmpty) {
  Window w = Host("PmModesOverflow", kMenuModeCopy);
  Menu wide = CreatePopupMenu();
  AppendMenu(wide, MF_STRING, 0x0100, "Bas");
  AppendMenu(wide, MF_STRING, 0xFF00, "Haut");
  ADAPT_SetEngineMenu(wide);
  // Above the host's 900 the range would reach past 0xFFFF: nothing is moved or copied.
  SendMessage(w, WM_ENTERMENULOOP, 0, 0);
  SendMessage(w, WM_INITMENU, GetMenu(w), 0);
  SendMessage(w, WM_INITMENUPOPUP, PM().copy, 2);
  EXPECT_EQ(GetMenuItemCount(PM().copy), 0);
  EXPECT_FALSE(PM().copyFilled);
  EXPECT_EQ(PM().numbering, 0x100u);
  EXPECT_EQ(GetMenuItemID(PM().product, 1), 0xFF00u);
  SendMessage(w, WM_EXITMENULOOP, 0, 0);
  EXPECT_EQ(GetMenuItemCount(GetMenu(w)), 3);
  EXPECT_EQ(g_host, (std::vector<std::string>{"initmenu items 4"}));
  DestroyMenu(wide);
}

TEST_F(MenuModesTest, BitmapTitleOfTheCopyDrawnThroughItsMask) {
  Window w = Host("PmModesCopyBitmap", kMenuModeCopy);
  ADAPT_ShowProductMenu(1);  // shows at the next insertion
  g_host.clear();
  test::PaintNonClient(w);
  EXPECT_EQ(g_host, kHostNonClient);  // neither the item nor its drawing reached the host
  const uint32_t back = ADAPT_MenuColor(kBitmapNormal);
  EXPECT_EQ(test::MenuBarPixel(w, 1, 0), 0x0000FFu);
  EXPECT_EQ(test::MenuBarPixel(w, 0, 0), back);       // masked
  EXPECT_EQ(test::MenuBarPixel(w, 2, 1), 0xFFFFFFu);  // white, but not masked
  EXPECT_EQ(test::MenuBarPixel(w, 3, 1), back);
  EXPECT_EQ(test::MenuBarOnScreen(w)[2], "#" + std::to_string(kProductMenuMarker));

  // Opened in a menu loop: the selected look.
  ASSERT_TRUE(test::RunMenuBarLoop(w, 2, 0));
  EXPECT_EQ(test::MenuBarPixel(w, 1, 0), 0x00FF00u);
  EXPECT_EQ(test::MenuBarPixel(w, 0, 0), ADAPT_MenuColor(kBitmapSelected));
  // Another window active: the inactive look.
  Window other = CreateWindow(0, "PmModesCopyBitmap", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                              0, 10, 10, 0, 0, nullptr, nullptr);
  SetActiveWindow(other);
  test::PaintNonClient(w);
  EXPECT_EQ(test::MenuBarPixel(w, 1, 0), 0xFF0000u);
  DestroyWindow(other);
  EXPECT_EQ(GetMenuItemCount(GetMenu(w)), 3);
}

TEST_F(MenuModesTest, BitmapTitleInTheBarKeepsItsPlace) {
  Window w = Host("PmModesInBar", kMenuModeInBar);
  EXPECT_EQ(BarTexts(), (std::vector<std::string>{"&Fichier", "&Edition", "C&orrecteur", ""}));
  ADAPT_ShowProductMenu(1);
  EXPECT_EQ(ADAPT_FindProductMenuPosition(GetMenu(w)), 2);
  EXPECT_EQ(test::MenuBarPixel(w, 1, 0), 0x0000FFu);
  EXPECT_EQ(test::MenuBarPixel(w, 0, 0), ADAPT_MenuColor(kBitmapNormal));
  EXPECT_EQ(std::count(g_host.begin(), g_host.end(), "draw"), 0);
  // Colours changed: the cached bitmaps go (and the host hears of it).
  EXPECT_TRUE(PM().cached[kBitmapNormal]);
  SendMessage(w, WM_SYSCOLORCHANGE, 0, 0);
  for (bool cached : PM().cached) EXPECT_FALSE(cached);
  EXPECT_EQ(g_host.back(), "syscolor");
  // Without its bitmap the item is the host's to draw.
  FW().engine = nullptr;
  g_host.clear();
  DrawMenuBar(w);
  EXPECT_NE(std::count(g_host.begin(), g_host.end(), "measure"), 0);
  EXPECT_NE(std::count(g_host.begin(), g_host.end(), "draw"), 0);
  FW().engine = engine_;
  ADAPT_ShowProductMenu(0);
  EXPECT_EQ(BarTexts()[2], "C&orrecteur");
}

TEST_F(MenuModesTest, ScopeMenusRebuiltWhenTheirNamesChanged) {
  Window w = Host("PmModesScopes", kMenuModeInBar);
  Side().scopeChanged = 1;
  ASSERT_TRUE(test::RunMenuBarLoop(w, 2, 0));
  EXPECT_EQ(EngineLog(engine_), "RebuildScopeMenus 0;");
  EXPECT_NE(std::find(g_host.begin(), g_host.end(), "initpopup product"), g_host.end());
  ResetEngine(engine_, 0);
  Side().scopeChanged = 0;
  ASSERT_TRUE(test::RunMenuBarLoop(w, 2, 0));
  EXPECT_EQ(EngineLog(engine_), "");
}

TEST_F(MenuModesTest, CommandsOnTheMainWindowByMode) {
  struct Case {
    const char* label;
    uint32_t mode;
    WParam wp;
    LParam lp;
    bool host;  // passed to the host
    const char* engine;
  };
  const Case cases[] = {
      {"below 0x400: not looked at", 0x300, 0x1001, 0, true, ""},
      {"0x400: product command", 0x400, 0x1001, 0, false, "meXR 77 5 1;"},
      {"0x400: not the engine's", 0x400, 0x0FFF, 0, true, ""},
      {"0x400: accelerator", 0x400, 0x10000 | 0x1001, 0, true, ""},
      {"0x400: control notification", 0x400, 0x1001, 0x55, true, ""},
      {"0x500: product command", 0x500, 0x1002, 0, false, "meXR 77 5 2;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Window w = Host("PmModesCommands", c.mode);
    ResetEngine(engine_, 0);
    SendMessage(w, WM_COMMAND, c.wp, c.lp);
    EXPECT_EQ(!g_host.empty() && g_host.back() == "command " + std::to_string(c.wp), c.host);
    EXPECT_EQ(EngineLog(engine_), c.engine);
    ADAPT_CloseProductMenu(0);
    DestroyMenu(engineMenu_);
    engineMenu_ = 0;
    DestroyWindow(w);
    FW().mainWindow = 0;
  }
}

}  // namespace
