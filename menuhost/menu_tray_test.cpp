/*
 * Tests of the tray built at the end of start-up. Each test copies the engine library into its own
 * installation folder, writes the menu script the engine reads, publishes one installation and
 * starts the engine. It then builds the tray and checks the menu text, item data, hot keys and
 * icon. Commands are driven by WM_COMMAND on the tray window or by MENU_TrayCommand directly.
 * Their effect is read back from the engine's call log, from the posts an IPC server receives, or
 * from the notification icons and balloons the window system records.
 */
#include "menuhost/menu_tray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "menuhost/editor_control.h"
#include "menuhost/engine_control.h"
#include "menuhost/hot_keys.h"
#include "menuhost/integration_data.h"
#include "menuhost/menu_startup.h"
#include "menuhost/menuhost_test_support.h"
#include "menuhost/program_test_support.h"
#include "menuhost/tray_icon.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/rpc/rpc_test_env.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_shell.h"
#include "standins/winsys/winsys_test.h"

// The marker of the menu host's program file: with it the engine serves "BrevMenuEngine".
extern "C" __attribute__((visibility("default"))) void IAmBM() {}

namespace {

using menuhost_testing::MenuItems;
using menuhost_testing::WindowsOf;

namespace fs = std::filesystem;

// Installed during static initialisation, before any test runs; its root holds each test's folder.
[[maybe_unused]] auto* const gRuntime = rpc::test::InstallPrivateRuntime();

// The items a successful start appends after the engine's menu, written as MenuItems writes them:
// separator, new document, open document, separator, quit.
const std::vector<std::string> kFixedTail = {"-", "Nouveau document", "Ouvrir un document...", "-",
                                             "Quitter"};

// An installation with the engine stand-in in a private folder, its data published, the
// engine started and the hot-key window up, as at the end of a successful start.
class MenuTray : public ::testing::Test {
 protected:
  // Each test gets a fresh folder (tray1, tray2, ...) so that what one test leaves cannot feed the
  // next. The two environment variables point the engine at this folder's script and call log. The
  // hot-key window must exist before MENU_BuildTray, which registers hot keys.
  void SetUp() override {
    static int n = 0;
    root_ = fs::path(gRuntime->root()) / ("tray" + std::to_string(++n));
    fs::create_directories(root_ / "Brevoran" / "Adaptateurs");
    fs::copy_file(ENGINE_PATH, root_ / "Brevoran" / "BrevMoteur.dll");
    setenv("BREVORAN_ENGINE_SCRIPT", (root_ / "script.txt").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (root_ / "calls.log").c_str(), 1);
    IPC_Init();
    ASSERT_EQ(HK_CreateWindow(), 0);
  }
  // Undoes SetUp and Start in reverse: the tray goes first, while the hot-key window and engine it
  // uses still exist. Removal errors are ignored so that a leftover folder does not fail the test.
  void TearDown() override {
    MENU_RemoveTray();
    HK_DestroyWindow();
    MENU_ShutdownEngine();
    INTEG_UnpublishData();
    INTEG_FreeData(block_);
    IPC_Term();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // A new file renamed over the old one, so that the engine sees every change.
  void Script(const std::string& text) {
    std::ofstream(root_ / "script.new") << text;
    fs::rename(root_ / "script.new", root_ / "script.txt");
  }
  // Publishes one installation of the given kind, with its folder in the Windows form the program
  // reads, and starts the engine from it; either step failing is reported as a test failure.
  void Start(int32_t kind = 0) {
    block_ = INTEG_NewData();
    InstallationEntry e{};
    e.kind = kind;
    e.version = 0x90001;
    std::strcpy(e.folder, WindowsOf(root_ / "Brevoran").c_str());
    std::strcpy(e.engineFile, "BrevMoteur.dll");
    std::strcpy(e.adaptersFolder, "Adaptateurs");
    std::strcpy(e.productName, "Scribane");
    INTEG_StoreInstallations(block_, &e, 1, 0);
    ASSERT_EQ(INTEG_PublishData(block_), kIntegDataOk);
    ASSERT_EQ(MENU_StartEngine(block_), kEngineStarted);
  }
  // The whole call log the engine writes, as one string for substring searches.
  std::string Log() {
    std::ifstream in(root_ / "calls.log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  uint32_t TrayMenu() { return TRAY_Menu(MENU_Tray()); }
  uint32_t TrayWindow() { return TRAY_Window(MENU_Tray()); }

  fs::path root_;
  IntegrationData* block_ = nullptr;
};

// One root popup holding one command whose label carries a hot-key suffix after the slash, plus
// one hot key in the engine's own list.
TEST_F(MenuTray, OnePopupWithACommandCarryingAHotKey) {
  Script(
      "[menu]\n"
      "0 1 0 Brevoran\n"
      "1 0 0x00050100 Corriger/6000043\n"
      "[hotkeys]\n"
      "0x6000044 0x40000\n");
  Start();
  MENU_BuildTray(kStartCodeOk);
  ASSERT_NE(MENU_Tray(), nullptr);
  std::vector<std::string> expected = {"Corriger"};
  expected.insert(expected.end(), kFixedTail.begin(), kFixedTail.end());
  // The suffix is not shown: the item reads only "Corriger".
  EXPECT_EQ(MenuItems(TrayMenu()), expected);
  // The item's suffix and the engine's list are both registered, with their owner values.
  EXPECT_NE(HK_FindId(0x6000043, 0x50100), 0);
  EXPECT_NE(HK_FindId(0x6000044, 0x40000), 0);
  // Exactly these two, so nothing else was registered.
  EXPECT_EQ(HK_Count(), 2);
  auto icons = winsys::test::NotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].id, static_cast<uint32_t>(kIconKind0));
  EXPECT_EQ(icons[0].tip, kTrayTooltip);

  // Choosing the first item sends its id as WM_COMMAND to the tray window.
  uint32_t id = winsys::GetMenuItemID(TrayMenu(), 0);
  EXPECT_EQ(winsys::SendMessage(TrayWindow(), winsys::WM_COMMAND, id, 0), 0);
  // The item's command 0x00050100 splits into high half 0x0005 = 5 and low half 0x0100 = 256.
  EXPECT_NE(Log().find("meXR 0 5 256"), std::string::npos);
  // An id that no tray item carries is not handled, and the window answers 1 instead of 0.
  EXPECT_EQ(winsys::SendMessage(TrayWindow(), winsys::WM_COMMAND, 0xFFFF, 0), 1);
}

TEST_F(MenuTray, EngineItemsAsTheTrayShowsThem) {
  struct Case {
    const char* label;
    int32_t kind;
    const char* menu;
    std::vector<std::string> items;  // before the fixed tail; empty: no icon at all
  } cases[] = {
      {"a leading parenthesis disables and goes",
       0,
       "0 1 0 R\n1 0 0x10000 (Inactif\n",
       {"Inactif (grey)"}},
      {"a dash is a separator",
       0,
       "0 1 0 R\n1 0 0x10000 A\n1 0 0x20000 -\n1 0 0x30000 B\n",
       {"A", "-", "B"}},
      {"nested popup", 0, "0 1 0 R\n1 2 0 Sous\n2 0 0x20000 X\n", {"Sous >"}},
      {"editor item keeps its label", 0, "0 1 0 R\n1 0 0x30001 Presse/0\n", {"Presse"}},
      {"editor item of a kind-2 installation",
       2,
       "0 1 0 R\n1 0 0x30001 Presse\n",
       {"Analyse du presse-papiers"}},
      {"only the last root popup stays",
       0,
       "0 1 0 A\n0 2 0 B\n1 0 0x10000 FromA\n2 0 0x20000 FromB\n",
       {"FromB"}},
      {"a last root item that is no popup leaves no menu",
       0,
       "0 1 0 A\n0 0 0x10000 Cmd\n1 0 0x10000 X\n",
       {}},
      {"popups naming each other stop",
       0,
       "0 1 0 R\n1 0 0x10000 X\n1 1 0 Boucle\n",
       {"X", "Boucle >"}},
  };
  // Each case builds and removes a whole tray within one test, so the loop body ends by repeating
  // TearDown's steps.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Script("[menu]\n" + std::string(c.menu));
    Start(c.kind);
    MENU_BuildTray(kStartCodeOk);
    // An empty list means the engine's items gave no root menu, so neither a tray record nor an
    // icon is made.
    if (c.items.empty()) {
      EXPECT_EQ(MENU_Tray(), nullptr);
      EXPECT_TRUE(winsys::test::NotifyIcons().empty());
    } else {
      ASSERT_NE(MENU_Tray(), nullptr);
      std::vector<std::string> expected = c.items;
      expected.insert(expected.end(), kFixedTail.begin(), kFixedTail.end());
      EXPECT_EQ(MenuItems(TrayMenu()), expected);
    }
    MENU_RemoveTray();
    HK_DestroyWindow();
    // A fresh hot-key window for the next case, whose build registers its hot keys again.
    HK_CreateWindow();
    MENU_ShutdownEngine();
    INTEG_UnpublishData();
    INTEG_FreeData(block_);
    // Cleared so that TearDown does not free the last case's block a second time.
    block_ = nullptr;
  }
}

// No script is written, so the menu is the engine's default one. Positions index the tray menu:
// the four engine items come first, then the separator at 4, new and open document at 5 and 6, and
// quit at 8.
TEST_F(MenuTray, EditorItemsAndTheDefaultMenu) {
  Start();
  MENU_BuildTray(kStartCodeOk);
  ASSERT_NE(MENU_Tray(), nullptr);
  std::vector<std::string> expected = {"Correcteur", "Brevoran 1.0 (grey)", "-",
                                       "Analyse du presse-papiers"};
  expected.insert(expected.end(), kFixedTail.begin(), kFixedTail.end());
  EXPECT_EQ(MenuItems(TrayMenu()), expected);
  struct Case {
    int position;
    TrayItemData data;
  } cases[] = {{0, {0x10000, 0}},
               {3, {0x30001, 1}},
               {5, {kTrayNewDocument, 1}},
               {6, {kTrayOpenDocument, 1}},
               {8, {kTrayQuit, 0}}};
  // New and open document are carried out by the stand-alone editor (editor 1); quit is not.
  for (const Case& c : cases) {
    auto* d = static_cast<TrayItemData*>(
        TRAY_FindItemData(TrayMenu(), winsys::GetMenuItemID(TrayMenu(), c.position)));
    ASSERT_NE(d, nullptr) << c.position;
    EXPECT_EQ(d->command, c.data.command) << c.position;
    EXPECT_EQ(d->editor, c.data.editor) << c.position;
  }
  // The default menu's hot key is registered as well.
  EXPECT_NE(HK_FindId(0x6000056, 0x10000), 0);
}

// With the administration module loaded, the tray ends at open document, so quit and the separator
// before it are left out.
TEST_F(MenuTray, AdministrationModeLeavesQuitOut) {
  fs::copy_file(ADMIN_PATH, root_ / "Brevoran" / "Admin.dll");
  Start();
  ASSERT_TRUE(ENG_AdminModuleLoaded());
  MENU_BuildTray(kStartCodeOk);
  ASSERT_NE(MENU_Tray(), nullptr);
  std::vector<std::string> items = MenuItems(TrayMenu());
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back(), "Ouvrir un document...");
}

// The main thread is set to this one, and this thread's queue is then drained looking for the
// WM_QUIT that choosing quit should cause.
TEST_F(MenuTray, QuitItemEndsTheLoopWhenNoEditorRuns) {
  Start();
  MENU_BuildTray(kStartCodeOk);
  MENU_SetMainThread(winsys::GetCurrentThreadId());
  // Quit is the menu's last item.
  uint32_t quit = winsys::GetMenuItemID(TrayMenu(), winsys::GetMenuItemCount(TrayMenu()) - 1);
  EXPECT_EQ(winsys::SendMessage(TrayWindow(), winsys::WM_COMMAND, quit, 0), 0);
  winsys::Msg m;
  bool quitSeen = false;
  while (winsys::PeekMessage(&m, 0, 0, 0, 1)) quitSeen |= m.message == winsys::WM_QUIT;
  EXPECT_TRUE(quitSeen);
}

TEST_F(MenuTray, EngineCommandsSplitIntoHighAndLowHalves) {
  Start();
  MENU_TrayCommand(nullptr);  // nothing to run
  // 147 << 16 is 0x930000, with high half 147 and low half 0, so the log shows "meXR 0 147 0", the
  // same command a left click runs.
  TrayItemData command{static_cast<int32_t>(147u << 16), 0};
  MENU_TrayCommand(&command);
  EXPECT_NE(Log().find("meXR 0 147 0"), std::string::npos);
}

TEST_F(MenuTray, EditorItemsArePostedToTheRunningEditor) {
  std::mutex lock;
  std::vector<std::string> received;
  // The server takes the running editor's name. Each record it receives becomes one line: the
  // record's name, then its entries without "_msgName".
  ASSERT_TRUE(ipc_peer::Serve("_BrevAppServer_", [&](const ipc_peer::Record& r, ipc_peer::Record*) {
    std::string line = r.Name();
    for (const auto& [name, value] : r.entries)
      if (name != "_msgName") line += " " + name + "=" + std::to_string(value.number);
    std::lock_guard<std::mutex> hold(lock);
    received.push_back(line);
    return 0;
  }));
  // New document posts newDocument with options 0, and open document posts newDocument with
  // options 1. Engine command 0x30001 = 3 × 65536 + 1 = 196609 posts a clipboard record with that
  // command and parameter 1.
  TrayItemData items[] = {{kTrayNewDocument, 1}, {kTrayOpenDocument, 1}, {0x30001, 1}};
  for (TrayItemData& d : items) MENU_TrayCommand(&d);
  // Posts travel on connections of their own: their order is not kept.
  EXPECT_TRUE(program_testing::WaitFor([&] {
    std::lock_guard<std::mutex> hold(lock);
    return received.size() >= 3;
  }));
  ipc_peer::StopServing("_BrevAppServer_");
  std::lock_guard<std::mutex> hold(lock);
  std::sort(received.begin(), received.end());
  EXPECT_EQ(received, (std::vector<std::string>{"clipboard parameter=1 command=196609",
                                                "newDocument options=0", "newDocument options=1"}));
}

TEST_F(MenuTray, FailedStartShowsOnlyQuitAndTheErrorBalloon) {
  // Built without Start, after a failed start code: no engine runs, the menu holds only quit, and
  // the icon is the failed one.
  MENU_BuildTray(kStartNoInstallation);
  ASSERT_NE(MENU_Tray(), nullptr);
  EXPECT_EQ(MenuItems(TrayMenu()), (std::vector<std::string>{"Quitter"}));
  auto icons = winsys::test::NotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].id, static_cast<uint32_t>(kIconFailed));
  // The balloon is an error balloon, titled and worded for a failed start.
  MENU_ShowStartError(kStartNoInstallation);
  auto now = winsys::test::NotifyIcons()[0];
  EXPECT_EQ(now.balloonTitle, "Erreur au lancement");
  EXPECT_EQ(now.balloonText, "Brevoran Menu a rencontr\xE9 une erreur pendant son lancement (4).");
  EXPECT_EQ(now.balloonFlags, winsys::NIIF_ERROR);
  // A left click after a failed start shows the balloon again (this program's start code is
  // the one of a start that never ran).
  size_t before = winsys::test::BalloonHistory().size();
  ASSERT_TRUE(winsys::test::ClickNotifyIcon(TrayWindow(), kIconFailed, 0));
  winsys::Msg m;
  while (winsys::PeekMessage(&m, 0, 0, 0, 1)) winsys::DispatchMessage(&m);
  // Dispatching the click's messages shows one more balloon, and no engine command is run.
  EXPECT_EQ(winsys::test::BalloonHistory().size(), before + 1);
  EXPECT_EQ(Log().find("meXR"), std::string::npos);
}

TEST_F(MenuTray, ShutdownRemovesTheIconAndFreesTheMenu) {
  Start();
  MENU_BuildTray(kStartCodeOk);
  ASSERT_NE(MENU_Tray(), nullptr);
  uint32_t menu = TrayMenu();
  // Cleanup removes the icon, destroys the menu and releases the engine library; the second call
  // below finds nothing to do.
  MENU_Cleanup(false);
  EXPECT_EQ(MENU_Tray(), nullptr);
  EXPECT_TRUE(winsys::test::NotifyIcons().empty());
  EXPECT_FALSE(winsys::IsMenu(menu));
  EXPECT_EQ(ENG_GetLibrary(), nullptr);
  MENU_Cleanup(false);  // a second run finds nothing left
  // TearDown calls IPC_Term, so IPC is started again here.
  IPC_Init();
}

// With nothing published the icon is the failed one. Kinds 0, 1 and 2 get their own icons, kinds 4
// and 5 the default. Published data holding no installation also gives the default.
TEST_F(MenuTray, IconByTheSelectedInstallationsKind) {
  EXPECT_EQ(MENU_TrayIconId(), static_cast<uint32_t>(kIconFailed));  // nothing published
  const std::pair<int32_t, uint32_t> cases[] = {
      {0, kIconKind0}, {1, kIconKind1}, {2, kIconKind2}, {4, kIconDefault}, {5, kIconDefault}};
  for (auto [kind, icon] : cases) {
    IntegrationData* block = INTEG_NewData();
    InstallationEntry e{};
    e.kind = kind;
    std::strcpy(e.folder, "C:\\B");
    INTEG_StoreInstallations(block, &e, 1, 0);
    ASSERT_EQ(INTEG_PublishData(block), kIntegDataOk);
    EXPECT_EQ(MENU_TrayIconId(), icon) << kind;
    INTEG_FreeData(block);
  }
  IntegrationData* empty = INTEG_NewData();
  ASSERT_EQ(INTEG_PublishData(empty), kIntegDataOk);
  EXPECT_EQ(MENU_TrayIconId(), static_cast<uint32_t>(kIconDefault));
  INTEG_FreeData(empty);
}

}  // namespace
