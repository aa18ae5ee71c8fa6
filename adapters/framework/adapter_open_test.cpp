// The framework's open and close as an adapter runs them: the test adapter module loaded
// through the platform's loader, opened on a copy of the sample installation against the
// engine stand-in, with the host's windows made in this process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "adapters/framework/framework_test_env.h"
#include "adapters/framework/open_records.h"
#include "adapters/framework/testdata/test_adapter.h"
#include "interfaces/engine_records.h"
#include "menuhost/installations.h"
#include "menuhost/integrator.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_module_name.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/engine/engine_framework.h"
#include "standins/sample/sample_installation.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_test.h"

namespace fs = std::filesystem;
using namespace winsys;

namespace {

// Open states and progress bits as the framework numbers them.
constexpr int32_t kClosed = 0, kLocating = 2, kEngineStarted = 3, kRegistering = 6, kOpen = 8;
constexpr int32_t kReqContainer = 1, kReqHotKeys = 7, kReqExisting = 8, kReqObjects = 10;
constexpr uint32_t kMode500 = 0x500, kMode600 = 0x600;

struct Adapter {
  SysLibrary* library = nullptr;
  TestAdapterSetAnswerFn setAnswer;
  TestAdapterRequestsFn requests;
  TestAdapterClearFn clear;
  TestAdapterOpenFn open;
  TestAdapterCloseFn close;
  TestAdapterStateFn state;
  TestAdapterProgressFn progress;
  TestAdapterLastCloseFlagsFn lastCloseFlags;
  TestAdapterDeferCloseFn deferClose;
  TestAdapterModuleFn module;
};

template <typename Fn>
Fn Get(SysLibrary* library, const char* name) {
  return reinterpret_cast<Fn>(DLIB_GetSymbol(library, name));
}

Adapter& TheAdapter() {
  static Adapter a = [] {
    framework_testing::Folders();
    Adapter x;
    SysPath* path = PATH_FromNative(TEST_ADAPTER);
    x.library = DLIB_Load(path);
    PATH_Free(path);
    x.setAnswer = Get<TestAdapterSetAnswerFn>(x.library, "TestAdapter_SetAnswer");
    x.requests = Get<TestAdapterRequestsFn>(x.library, "TestAdapter_Requests");
    x.clear = Get<TestAdapterClearFn>(x.library, "TestAdapter_Clear");
    x.open = Get<TestAdapterOpenFn>(x.library, "TestAdapter_Open");
    x.close = Get<TestAdapterCloseFn>(x.library, "TestAdapter_Close");
    x.state = Get<TestAdapterStateFn>(x.library, "TestAdapter_State");
    x.progress = Get<TestAdapterProgressFn>(x.library, "TestAdapter_Progress");
    x.lastCloseFlags = Get<TestAdapterLastCloseFlagsFn>(x.library, "TestAdapter_LastCloseFlags");
    x.deferClose = Get<TestAdapterDeferCloseFn>(x.library, "TestAdapter_DeferClose");
    x.module = Get<TestAdapterModuleFn>(x.library, "TestAdapter_Module");
    return x;
  }();
  return a;
}

LResult HostProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  return DefWindowProc(w, msg, wp, lp);
}

class FrameworkOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(A().library, nullptr);
    A().clear();
    static int n = 0;
    dir_ = framework_testing::Folders()->root() + "/open_" + std::to_string(++n);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    inst_ = sample_installation::CopyTo(fs::path(dir_) / "inst");
    other_ = fs::path(dir_) / "other";
    fs::create_directories(other_);
    setenv(engine_standin_script(), (fs::path(dir_) / "script.txt").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (fs::path(dir_) / "calls.log").c_str(), 1);
    test::ClearRecords();
    test::SetMessageBoxAnswerer([](const test::MessageBoxShown&) { return IDOK; });

    static bool registered = false;
    if (!registered) {
      WndClass wc;
      wc.proc = HostProc;
      wc.className = "FrameworkTestHost";
      registered = RegisterClass(wc) != 0;
    }
    main_ = CreateWindow(0, "FrameworkTestHost", "Hôte", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                         640, 480, 0, 0, nullptr, nullptr);
    bar_ = CreateMenu();
    AppendMenu(bar_, MF_POPUP, CreatePopupMenu(), "&Fichier");
    AppendMenu(bar_, MF_POPUP, CreatePopupMenu(), "&Edition");
    SetMenu(main_, bar_);
    container_ = CreateWindow(0, "FrameworkTestHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 600, 400,
                              main_, 0, nullptr, nullptr);
    A().setAnswer(kReqContainer, container_);
    A().setAnswer(kReqExisting, 1);  // the list of existing documents is complete (empty)
  }

  void TearDown() override {
    if (A().state() != kClosed) A().close(0);
    if (IsWindow(main_)) DestroyWindow(main_);
    test::SetMessageBoxAnswerer(nullptr);
    for (int i = 0; i < count_; ++i) {
      CFG_FreeRecordPaths(&records_[i]);
    }
    INTEG_FreeInstallationInfo(count_, table_);
    INTEG_FreeIntegratorRecord(&integrator_);
    unsetenv("BREVORAN_ENGINE_SCRIPT");
    unsetenv("BREVORAN_ENGINE_LOG");
  }

  static const char* engine_standin_script() { return "BREVORAN_ENGINE_SCRIPT"; }
  static Adapter& A() { return TheAdapter(); }

  // The script is written to a new file each time (the stand-in rereads a changed file).
  void Script(const std::string& text) {
    const fs::path file = fs::path(dir_) / ("script" + std::to_string(++scripts_) + ".txt");
    std::ofstream(file) << text;
    setenv("BREVORAN_ENGINE_SCRIPT", file.c_str(), 1);
  }
  void UseEngine(const char* built) {
    fs::copy_file(built, inst_ / "BrevMoteur.dll", fs::copy_options::overwrite_existing);
  }

  std::vector<std::string> Calls() {
    std::vector<std::string> lines;
    std::ifstream in(fs::path(dir_) / "calls.log");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // The entries called, without the window-flag queries of the window walks.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const std::string& l : Calls()) {
      const std::string name = l.substr(0, l.find(' '));
      if (name != "GetBrevWndFlags") names.push_back(name);
    }
    return names;
  }
  std::vector<int32_t> Requests() {
    int32_t codes[256];
    const int32_t n = A().requests(codes, 256);
    return std::vector<int32_t>(codes, codes + std::min(n, 256));
  }
  size_t Boxes() { return test::ShownMessageBoxes().size(); }

  // An EngineRecord as the adapter side builds it, with the menu host's integrator helpers.
  EngineRecord* Record(int32_t kind = 0, bool secondInstallation = false) {
    INTEG_BuildIntegratorRecord(&integrator_);
    count_ = secondInstallation ? 2 : 1;
    const fs::path folders[] = {inst_, other_};
    for (int i = 0; i < count_; ++i) {
      InstallationRecord& r = records_[i];
      r = InstallationRecord{};
      r.kind = kind;
      r.folder = PATH_FromNative(folders[i].c_str());
      r.adaptersFolder = PATH_FromNative((folders[i] / "Adaptateurs").c_str());
      r.engineLibrary = PATH_FromNative((folders[i] / "BrevMoteur.dll").c_str());
      std::strcpy(r.productName, "Scribane");
    }
    EXPECT_EQ(INTEG_BuildInstallationInfo(records_, count_, table_), kIntegRecordBuilt);
    record_ = EngineRecord{};
    record_.version = kEngineRecordVersion;
    record_.integrator = &integrator_;
    record_.ownerModule = A().module();
    record_.adaptersFolder = adapters_;
    record_.selectedKind = kind;
    record_.installations = table_;
    record_.installCount = uint16_t(count_);
    record_.selectedIndex = 0;
    return &record_;
  }
  AdapterOpenRecord OpenRecord(Window host) {
    AdapterOpenRecord r{};
    r.engineRecord = Record();
    r.hostWindow = host;
    r.mnemonicPreference = "sbcdfghj";
    return r;
  }

  std::string dir_;
  fs::path inst_, other_;
  int scripts_ = 0;
  Window main_ = 0, container_ = 0;
  Menu bar_ = 0;
  IntegratorRecord integrator_{};
  InstallationRecord records_[2]{};
  InstallationInfo table_[2]{};
  int count_ = 0;
  EngineRecord record_{};
  char adapters_[kEngineFolderBufferSize] = "";
};

TEST_F(FrameworkOpen, OpensInStagesAndClosesWhatItOpened) {
  Script("glXR.8 0x1234\n");
  AdapterOpenRecord r = OpenRecord(main_);
  ASSERT_EQ(A().open(&r, kMode500), 0);
  EXPECT_EQ(A().state(), kOpen);
  EXPECT_EQ(Boxes(), 0u);
  EXPECT_NE(r.engineModule, nullptr);
  EXPECT_NE(r.engineInstance, 0);
  EXPECT_EQ(record_.instance, r.engineInstance);  // the caller's record gets it too
  EXPECT_EQ(r.engineGlobal8, 0x1234u);
  EXPECT_NE(r.productMenu, 0u);
  EXPECT_EQ(GetMenuItemCount(bar_), 3);  // mode 0x500: the product menu sits in the bar
  EXPECT_EQ(A().progress(), 0x2u | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x400);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "InitTB_Adapt flags=1 class=BrevoranToolboxClass proc=yes record=yes",
                         "glXR 8",
                         "IEPC module=yes instance=engine admin=no",
                         "IsSpCustEl 1 0",
                         "inXR 0x8000 \"Adaptateur d'essai\" engine-record",
                         "pDLL 1",
                     }));
  EXPECT_EQ(Requests(), (std::vector<int32_t>{kReqHotKeys, kReqContainer, kReqObjects,
                                              kTestCallECMn, kReqExisting}));
  // A second open of an open adapter does nothing.
  EXPECT_EQ(A().open(&r, kMode500), 0);
  EXPECT_EQ(Calls().size(), 6u);

  EXPECT_EQ(A().close(0), 0);
  EXPECT_EQ(A().state(), kClosed);
  EXPECT_EQ(A().progress(), 0u);
  EXPECT_EQ(GetMenuItemCount(bar_), 2);
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 6, calls.end()),
            (std::vector<std::string>{"fiXR 2", "EEPC", "FTPC"}));
}

}  // namespace
