// StdAdapter.dll opened through EM with the test as its outside caller: the test runs its own
// menu server naming a private copy of the hook library, publishes an integration block for
// an installation built from the engine stand-in, and loads its own copy of the adapter from
// that installation's "Adaptateurs".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapters/framework/adapter_host_test_support.h"
#include "adapters/framework/menu_server_test_support.h"
#include "adapters/standard/testdata/request_server.h"
#include "menuhost/installations.h"
#include "menuhost/integration_data.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_test.h"

namespace fs = std::filesystem;
using namespace winsys;

namespace {

using EmFn = int16_t (*)(EmBlock*, DocAccessCallback);

auto* const gFolders = brev_testing::InstallPrivateFolders();

constexpr int32_t kOpenAnswer = 5;
constexpr int32_t kNotifyOpened = 2;
constexpr uint32_t kCallerMenu = kEmOptCallerMenu;

using menu_server_testing::WinPath;

class StdAdapterOpen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { IPC_Init(); }
  static void TearDownTestSuite() { IPC_Term(); }

  void SetUp() override {
    static int n = 0;
    dir_ = gFolders->root() + "/open_" + std::to_string(++n);
    fs::create_directories(dir_);
    // The installation: the engine stand-in, the start-up messages and this adapter.
    inst_ = fs::path(dir_) / "inst";
    fs::create_directories(inst_ / "Adaptateurs");
    fs::create_directories(inst_ / "Res");
    fs::copy_file(ENGINE_PATH, inst_ / "BrevMoteur.dll");
    fs::copy_file(BOOT_ERRORS_PATH, inst_ / "Res" / "BootErrors.ini");
    fs::copy_file(STD_ADAPTER_PATH, inst_ / "Adaptateurs" / "StdAdapter.dll");
    const fs::path hook = fs::path(dir_) / "hook" / "brevhook.dll";
    fs::create_directories(hook.parent_path());
    fs::copy_file(BREVHOOK_PATH, hook);
    // The menu server names the test's copy of the hook library.
    menu_server_testing::AnsweredHookPath() = WinPath(hook);
    Publish(2);

    adapter_host_testing::PointEngineStandin(fs::path(dir_) / "script.txt",
                                             fs::path(dir_) / "calls.log");
    test::ClearRecords();
    test::SetMessageBoxAnswerer([](const test::MessageBoxShown&) { return IDOK; });

    const auto host = adapter_host_testing::MakeHostWindows("StdAdapterTestHost", {"&Fichier"});
    main_ = host.main;
    bar_ = host.bar;
    container_ = host.container;

    SysPath* path = PATH_FromNative((inst_ / "Adaptateurs" / "StdAdapter.dll").c_str());
    library_ = DLIB_Load(path);
    PATH_Free(path);
    ASSERT_NE(library_, nullptr);
    em_ = reinterpret_cast<EmFn>(DLIB_GetSymbol(library_, "EM"));
    ASSERT_NE(em_, nullptr);
    std_testing::CurrentServer() = &caller_;
  }

  void TearDown() override {
    if (em_ != nullptr) Close();
    if (library_ != nullptr) DLIB_Unload(library_);
    std_testing::CurrentServer() = nullptr;
    if (IsWindow(main_)) DestroyWindow(main_);
    test::SetMessageBoxAnswerer(nullptr);
    INTEG_UnpublishData();
    server_.Stop();
    adapter_host_testing::ForgetEngineStandin();
  }

  // The block the menu host would publish for the installation, as the given kind.
  void Publish(int32_t kind) {
    InstallationRecord record{};
    record.kind = kind;
    record.folder = PATH_FromNative(inst_.c_str());
    record.adaptersFolder = PATH_FromNative((inst_ / "Adaptateurs").c_str());
    record.engineLibrary = PATH_FromNative((inst_ / "BrevMoteur.dll").c_str());
    record.version = 0x00050000;
    std::strcpy(record.productName, "Scribane");
    IntegrationData* block = nullptr;
    ASSERT_EQ(INTEG_BuildData(&record, 1, 0, &block), kIntegDataOk);
    CFG_FreeRecordPaths(&record);
    ASSERT_EQ(INTEG_PublishData(block), kIntegDataOk);
    INTEG_FreeData(block);
  }

  // The same installation in a block that lists no adapter.
  void PublishWithoutAdapters() {
    INTEG_UnpublishData();
    IntegrationData* block = INTEG_NewData();
    ASSERT_NE(block, nullptr);
    InstallationEntry entry{};
    entry.kind = 2;
    entry.version = 0x00050000;
    std::snprintf(entry.folder, sizeof entry.folder, "%s", WinPath(inst_).c_str());
    std::snprintf(entry.engineFile, sizeof entry.engineFile, "BrevMoteur.dll");
    std::snprintf(entry.adaptersFolder, sizeof entry.adaptersFolder, "Adaptateurs");
    std::snprintf(entry.productName, sizeof entry.productName, "Scribane");
    INTEG_StoreInstallations(block, &entry, 1, 0);
    ASSERT_EQ(INTEG_PublishData(block), kIntegDataOk);
    INTEG_FreeData(block);
  }

  std::vector<std::string> EngineCalls() {
    return adapter_host_testing::ReadEngineLog(fs::path(dir_) / "calls.log");
  }
  bool EngineCalled(const std::string& line) {
    for (const std::string& l : EngineCalls())
      if (l == line) return true;
    return false;
  }
  // An open as callers below 768 send it: the windows and options in the block.
  EmBlock OlderOpen(int32_t version, uint32_t options = kCallerMenu) {
    EmBlock block{};
    block.command = kEmOpen;
    block.version = version;
    block.options = options;
    block.hostWindow = int32_t(main_);
    block.container = int32_t(container_);
    return block;
  }
  // An open from 768: the windows, options and callback in the extension x, which the
  // block points at.
  EmBlock ExtensionOpen(int32_t version, EmExtension* x) {
    *x = EmExtension{};
    x->version = version;
    x->options = kCallerMenu;
    x->hostWindow = int32_t(main_);
    x->container = int32_t(container_);
    x->callback = &std_testing::ServerCallback;
    EmBlock block{};
    block.command = kEmOpen;
    block.version = version;
    block.charSpec = reinterpret_cast<intptr_t>(x);
    return block;
  }
  int16_t Close() {
    EmBlock close{};
    close.command = kEmClose;
    return em_(&close, &std_testing::ServerCallback);
  }
  // Neither a message shown, nor a notification to the caller, nor a call of the engine.
  void ExpectNothingStarted() {
    EXPECT_TRUE(test::ShownMessageBoxes().empty());
    EXPECT_TRUE(caller_.Notifications().empty());
    EXPECT_TRUE(EngineCalls().empty());
  }
  int16_t Event(int32_t code, int32_t value) {
    EmBlock block{};
    block.command = kEmEvent;
    block.options = uint32_t(code);
    block.hostWindow = value;
    return em_(&block, &std_testing::ServerCallback);
  }

  std::string dir_;
  fs::path inst_;
  menu_server_testing::HookPathServer server_;
  SysLibrary* library_ = nullptr;
  EmFn em_ = nullptr;
  std_testing::RequestServer caller_;
  Window main_ = 0, container_ = 0;
  Menu bar_ = 0;
};

// An open from 768: the extension's result area receives the caller's menu and hot keys.
TEST_F(StdAdapterOpen, OpenFrom768FillsTheExtensionsResultArea) {
  EmExtension x;
  EmBlock block = ExtensionOpen(820, &x);
  ASSERT_EQ(em_(&block, nullptr), kOpenAnswer);
  EXPECT_EQ(block.version, kEmAdapterVersion);
  EXPECT_TRUE(test::ShownMessageBoxes().empty());
  const std::vector<int32_t> notes = caller_.Notifications();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes.front(), kNotifyOpenStarts);
  EXPECT_EQ(notes.back(), kNotifyOpened);
  EXPECT_NE(x.openResult.productMenu, 0);
  EXPECT_TRUE(IsMenu(Menu(x.openResult.productMenu)));
  ASSERT_NE(x.openResult.menuTitle, nullptr);
  EXPECT_NE(std::string(x.openResult.menuTitle), "");
  EXPECT_EQ(x.openResult.hotKeyCount == 0, x.openResult.hotKeys == nullptr);
  EXPECT_TRUE(EngineCalled("pDLL 1"));
}

// Below 768 the result goes to the block's own result area (574-767) or, at 573, the product
// menu into the block; the integrator is asked first whether it accepts this adapter.
TEST_F(StdAdapterOpen, OpenBelow768AnswersThroughTheBlock) {
  EmOpenResult result{};
  EmBlock block = OlderOpen(600);
  block.resultOrKey = reinterpret_cast<intptr_t>(&result);
  ASSERT_EQ(em_(&block, &std_testing::ServerCallback), kOpenAnswer);
  EXPECT_EQ(caller_.Notifications().back(), kNotifyOpened);
  EXPECT_NE(result.productMenu, 0);
  EXPECT_EQ(result.menuTitle, nullptr);  // not part of the older result
}

TEST_F(StdAdapterOpen, OpenAt573HandsTheProductMenuInTheBlock) {
  EmBlock block = OlderOpen(573);
  ASSERT_EQ(em_(&block, &std_testing::ServerCallback), kOpenAnswer);
  EXPECT_EQ(caller_.Notifications().back(), kNotifyOpened);
  EXPECT_NE(block.charSpec, 0);
  EXPECT_TRUE(IsMenu(Menu(block.charSpec)));
}

// Below 768 an adapter the integrator does not list is refused silently; from 768 the
// integrator is not asked.
TEST_F(StdAdapterOpen, UnlistedAdapterIsRefusedBelow768Only) {
  PublishWithoutAdapters();
  EmBlock block = OlderOpen(600);
  EXPECT_EQ(em_(&block, &std_testing::ServerCallback), 0);
  ExpectNothingStarted();

  EmExtension x;
  block = ExtensionOpen(768, &x);
  EXPECT_EQ(em_(&block, nullptr), kOpenAnswer);
  EXPECT_EQ(caller_.Notifications().back(), kNotifyOpened);
}

// Neither menu server nor integrator window: string 272 owned by the host window.
TEST_F(StdAdapterOpen, WithoutMenuServerShowsNoIntegrator) {
  server_.Stop();
  EmBlock block = OlderOpen(600, 0);
  EXPECT_EQ(em_(&block, &std_testing::ServerCallback), 0);
  const auto shown = test::ShownMessageBoxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.rfind("This Brevoran product requires the\nBrevoran integrator", 0), 0u);
  EXPECT_TRUE(caller_.Notifications().empty());
  EXPECT_TRUE(EngineCalls().empty());
}

// After an open the caller's events reach the engine; after the close they are refused.
TEST_F(StdAdapterOpen, EventsAfterAnOpenReachTheEngine) {
  EmBlock block = OlderOpen(600);
  EmOpenResult result{};
  block.resultOrKey = reinterpret_cast<intptr_t>(&result);
  ASSERT_EQ(em_(&block, &std_testing::ServerCallback), kOpenAnswer);
  EXPECT_EQ(Event(1, 0x4321), 0);
  EXPECT_TRUE(EngineCalled("meXR " + std::to_string(0x4321) + " 1 0"));
  EXPECT_EQ(Event(7, 9), 0);
  EXPECT_TRUE(EngineCalled("meXR 9 6 0"));

  EXPECT_EQ(Close(), 0);
  EXPECT_EQ(Event(1, 5), 1);
  EXPECT_FALSE(EngineCalled("meXR 5 1 0"));
}

// The framework's failures are no open, whatever their sign: 1 (the engine's session handler
// refused with 1, shown by the engine), 9 (no menu bar while Ctrl and Shift are held, nothing
// shown), -1 (no engine in the installation; no menu bar). No notification 2, no answer 5,
// no events taken.
TEST_F(StdAdapterOpen, FrameworkFailuresAreNoOpen) {
  struct Row {
    const char* label;
    const char* script;
    uint32_t options;
    bool removeEngine;
    bool removeMenuBar;
    bool ctrlShift;
    size_t boxes;
  };
  const Row rows[] = {
      {"session handler answers 5, shown: 1", "inXR 5\neiXR 5\n", kCallerMenu, false, false, false,
       0},
      {"no menu bar, Ctrl+Shift held: 9", "", 0, false, true, true, 0},
      {"no menu bar: -1", "", 0, false, true, false, 1},
      {"no engine in the installation: -1", "", kCallerMenu, true, false, false, 1},
  };
  int scripts = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    test::ClearRecords();
    caller_.log.clear();
    const fs::path script = fs::path(dir_) / ("script" + std::to_string(++scripts) + ".txt");
    std::ofstream(script) << row.script;
    setenv("BREVORAN_ENGINE_SCRIPT", script.c_str(), 1);
    if (row.removeEngine) fs::rename(inst_ / "BrevMoteur.dll", inst_ / "Moteur.old");
    if (row.removeMenuBar) SetMenu(main_, 0);
    if (row.ctrlShift) {
      test::KeyDown(VK_CONTROL);
      test::KeyDown(VK_SHIFT);
    }
    EmBlock block = OlderOpen(600, row.options);
    EmOpenResult result{};
    block.resultOrKey = reinterpret_cast<intptr_t>(&result);
    EXPECT_EQ(em_(&block, &std_testing::ServerCallback), 0);
    EXPECT_EQ(result.productMenu, 0);
    if (row.ctrlShift) {
      test::KeyUp(VK_SHIFT);
      test::KeyUp(VK_CONTROL);
    }
    EXPECT_EQ(test::ShownMessageBoxes().size(), row.boxes);
    // The integrator was reached and the framework's open ran.
    const std::vector<int32_t> notes = caller_.Notifications();
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), kNotifyOpenStarts);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), kNotifyOpened), 0);
    EXPECT_EQ(Event(1, 3), 1);
    EXPECT_FALSE(EngineCalled("meXR 3 1 0"));
    Close();
    if (row.removeEngine) fs::rename(inst_ / "Moteur.old", inst_ / "BrevMoteur.dll");
    if (row.removeMenuBar) SetMenu(main_, bar_);
  }
}

// An integrator whose installation is not of the adapter's kind: nothing opens, nothing shown.
TEST_F(StdAdapterOpen, NoInstallationOfTheAdaptersKindOpensNothing) {
  INTEG_UnpublishData();
  Publish(3);
  EmBlock block = OlderOpen(600);
  EXPECT_EQ(em_(&block, &std_testing::ServerCallback), 0);
  ExpectNothingStarted();
}

// The engine's document side, through the adapter: after pDLL the engine hands its menu over
// (ifDL 65); "Vérifier" from the product menu reads the document and finds the table's word;
// after the user typed ahead of it, "Appliquer" finds it again at its new place, selects it and
// replaces it inside one correction sequence.
class StdAdapterEngineDocument : public StdAdapterOpen {
 protected:
  void SetUp() override {
    StdAdapterOpen::SetUp();
    std::ofstream(fs::path(dir_) / "script.txt") << "[doc table]\nal\xE9 all\xE9\n";
    caller_.document = "Bonjour,\nJe suis al\xE9 au march\xE9.\n";
  }
  // The product menu's item with this text, chosen as the host's menu bar would.
  void Choose(Menu product, const char* text) {
    for (int i = 0; i < GetMenuItemCount(product); ++i) {
      char label[64] = {};
      GetMenuString(product, uint32_t(i), label, sizeof label, MF_BYPOSITION);
      if (std::string(label) == text) {
        SendMessage(main_, WM_COMMAND, GetMenuItemID(product, i), 0);
        return;
      }
    }
    ADD_FAILURE() << "no item " << text;
  }
  template <typename Fn>
  Fn EngineExport(const char* name) {
    SysPath* path = PATH_FromNative((inst_ / "BrevMoteur.dll").c_str());
    SysLibrary* engine = DLIB_Load(path);
    PATH_Free(path);
    Fn fn = engine != nullptr ? reinterpret_cast<Fn>(DLIB_GetSymbol(engine, name)) : nullptr;
    if (engine != nullptr) DLIB_Unload(engine);  // still held by the adapter
    return fn;
  }
};

TEST_F(StdAdapterEngineDocument, CorrectionFollowsTheUsersEdit) {
  EmExtension x;
  EmBlock block = ExtensionOpen(820, &x);
  ASSERT_EQ(em_(&block, nullptr), kOpenAnswer);
  EXPECT_TRUE(EngineCalled("ifDL 65 1"));
  const Menu product = Menu(x.openResult.productMenu);
  ASSERT_EQ(GetMenuItemCount(product), 2);

  // F7 (0x76) stands for "Vérifier" while the engine's menu is given.
  using IfxrFn = intptr_t (*)(int32_t, int32_t, intptr_t);
  const auto ifxr = EngineExport<IfxrFn>("ifXR");
  ASSERT_NE(ifxr, nullptr);
  EXPECT_EQ(ifxr(43, 0x76, 0), 0x7101);

  Choose(product, "V\xE9rifier");
  EXPECT_TRUE(EngineCalled("check 7 length=32 found=1")) << testing::PrintToString(EngineCalls());
  caller_.document.insert(0, "XY");
  caller_.log.clear();
  Choose(product, "Appliquer");
  EXPECT_TRUE(EngineCalled("apply 7 replaced=1"));
  EXPECT_EQ(caller_.document, "XYBonjour,\nJe suis all\xE9 au march\xE9.\n");

  bool selected = false, replaced = false;
  for (const auto& r : caller_.log) {
    if (r.opcode == kDocSetSelection && r.subCode == 2 && r.start == 19) selected = true;
    if (r.opcode == kDocReplaceRange && r.start == 19 && r.length == 3) replaced = true;
  }
  std::string seen;
  for (const auto& r : caller_.log) {
    seen += std::to_string(r.opcode) + "/" + std::to_string(r.subCode) + "@" +
            std::to_string(r.start) + "+" + std::to_string(r.length) + " ";
  }
  EXPECT_TRUE(selected) << seen;
  EXPECT_TRUE(replaced) << seen;
  const std::vector<int32_t> notes = caller_.Notifications();
  EXPECT_NE(std::find(notes.begin(), notes.end(), kNotifyCorrectionBegins), notes.end());
  EXPECT_EQ(notes.back(), kNotifyCorrectionEnds);
}

// Without a table the engine gives no menu: the product menu keeps its one title item.
TEST_F(StdAdapterEngineDocument, NoTableNoEngineMenu) {
  std::ofstream(fs::path(dir_) / "script2.txt") << "";
  setenv("BREVORAN_ENGINE_SCRIPT", (fs::path(dir_) / "script2.txt").c_str(), 1);
  EmExtension x;
  EmBlock block = ExtensionOpen(820, &x);
  ASSERT_EQ(em_(&block, nullptr), kOpenAnswer);
  EXPECT_TRUE(EngineCalled("pDLL 1"));
  for (const std::string& line : EngineCalls()) EXPECT_EQ(line.rfind("ifDL", 0), std::string::npos);
  EXPECT_EQ(GetMenuItemCount(Menu(x.openResult.productMenu)), 1);
}

}  // namespace
