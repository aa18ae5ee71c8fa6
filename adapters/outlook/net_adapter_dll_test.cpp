// NetAdapter.dll as the sample installation carries it, loaded into this process: its
// registration as the menu host reads it, its exports, and IA's answers before the engine.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interfaces/engine_records.h"
#include "menuhost/adapter_registry.h"
#include "menuhost/integration_data.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/kernel/kernel.h"
#include "standins/kernel/kernel_test.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

namespace {

[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

// BREV_SAMPLE_DIR comes from the build. These tests read the sample installation's adapters folder
// in place, so every test here sees the same NetAdapter.dll.
const std::string kFolder = std::string(BREV_SAMPLE_DIR) + "/Adaptateurs";
const std::string kAdapter = kFolder + "/NetAdapter.dll";

using IaFn = int16_t (*)(EngineRecord*);

// Reads the adapters folder through the menu host's registry and finds NetAdapter.dll's entry. It
// then compares, in the order the block holds them, every host entry that points back at that
// adapter.
TEST(NetAdapterRegistration, MenuHostListsBothHostPatterns) {
  SysPath* folder = PATH_FromNative(kFolder.c_str());
  ASSERT_NE(folder, nullptr);
  IntegrationData* block = INTEG_NewData();
  ASSERT_NE(block, nullptr);
  // The block is passed by address, so the read may replace it. The block freed at the end is
  // whatever the read left in `block`.
  ASSERT_EQ(ADREG_ReadAdapters(folder, &block), kIntegDataOk);
  PATH_Free(folder);
  // -1 means not listed, and the ASSERT_GE below then stops the test. If the file were listed
  // twice, `net` would keep the later index.
  int32_t net = -1;
  for (int32_t i = 0; i < INTEG_AdapterCount(block); ++i) {
    AdapterEntry a;
    ASSERT_TRUE(INTEG_GetAdapter(block, i, &a));
    if (std::string(a.fileName) == "NetAdapter.dll") {
      net = i;
      EXPECT_EQ(a.adapterFlags, 0u);
    }
  }
  ASSERT_GE(net, 0);
  struct Expected {
    const char* pattern;
    const char* qualifier;
    uint32_t lowest;
    uint32_t flags;
  };
  // Versions carry the major number in the high 16 bits. For example, 9u << 16 = 0x00090000 is
  // version 9 and 5u << 16 is version 5. The two flag values are the host kinds that the fixture's
  // records pass to IA below.
  const Expected expected[] = {{"*Outlook*.exe", "Outlook", 9u << 16, 0x100},
                               {"msimn.exe", "", 5u << 16, 0x101}};
  int found = 0;
  for (int32_t i = 0; i < INTEG_HostCount(block); ++i) {
    HostEntry h;
    ASSERT_TRUE(INTEG_GetHost(block, i, &h));
    if (h.adapterIndex != net) continue;
    // Guards the `expected` index: a third entry for this adapter fails here instead of reading
    // past the array.
    ASSERT_LT(found, 2);
    const Expected& e = expected[found++];
    EXPECT_STREQ(h.pattern, e.pattern);
    EXPECT_STREQ(h.qualifier, e.qualifier);
    EXPECT_EQ(h.lowest, e.lowest);
    // No host entry has an upper version bound.
    EXPECT_EQ(h.highest, 0xFFFFFFFFu);
    EXPECT_EQ(h.hostFlags, e.flags);
  }
  EXPECT_EQ(found, 2);
  INTEG_FreeData(block);
}

// The library is loaded once for the whole suite, and IA is looked up once. Each test starts with
// cleared window-system records and destroys the frames it made.
class NetAdapterDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The browser version is set before the library is loaded and before any IA call. The
    // older-browser test puts this same value back when it ends.
    kernel::test::SetRegistryString(
        kernel::kHKeyLocalMachine, "Software\\Microsoft\\Internet Explorer", "Version", "6.0.2900");
    // RTLD_NOW resolves every import at load time, so an unresolved symbol fails here with
    // dlerror's text instead of at the first call.
    library_ = dlopen(kAdapter.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    ia_ = reinterpret_cast<IaFn>(dlsym(library_, "IA"));
    ASSERT_NE(ia_, nullptr);
    winsys::WndClass wc;
    wc.proc = &winsys::DefWindowProc;
    wc.className = "NetAdapterTestFrame";
    // Registered once for the suite. Frames of this class use DefWindowProc only, so IA sees plain
    // top-level windows.
    winsys::RegisterClass(wc);
  }
  static void TearDownTestSuite() {
    if (library_ != nullptr) dlclose(library_);
    library_ = nullptr;
  }
  // Clearing the records makes ShownMessageBoxes count only the boxes of the current test.
  void SetUp() override { winsys::test::ClearRecords(); }
  void TearDown() override {
    for (winsys::Window w : windows_) winsys::DestroyWindow(w);
  }
  // The hidden and disabled variants exist to trigger IA's 0x7FFC refusal.
  winsys::Window Frame(bool visible, bool enabled = true) {
    const winsys::Window w =
        winsys::CreateWindow(0, "NetAdapterTestFrame", "Courrier", winsys::WS_OVERLAPPEDWINDOW, 0,
                             0, 300, 200, 0, 0, nullptr, nullptr);
    if (visible) winsys::ShowWindow(w, 1);
    if (!enabled) winsys::EnableWindow(w, false);
    windows_.push_back(w);
    return w;
  }
  // A hostVersion of 11u << 16 is major version 11, which lies above both registered lowest bounds
  // (9 and 5).
  static EngineRecord Record(uint16_t kind, winsys::Window window) {
    EngineRecord record{};
    record.version = kEngineRecordVersion;
    record.hostKind = kind;
    record.hostVersion = 11u << 16;
    record.hostWindow = window;
    return record;
  }
  // Static, so all tests share the one loaded library and its IA. Both are defined just below the
  // class.
  static void* library_;
  static IaFn ia_;
  std::vector<winsys::Window> windows_;
};
void* NetAdapterDll::library_ = nullptr;
IaFn NetAdapterDll::ia_ = nullptr;

TEST_F(NetAdapterDll, ExportsByName) {
  for (const char* name : {"IA",
                           "AuMy",
                           "ExternalRegister",
                           "InfosModule",
                           "FocusDoc0",
                           "InitAdrsBrevMoteur",
                           "InitAdrsToolbox",
                           "InitAdrsKabo",
                           "eCEd",
                           "eCSC",
                           "eCUn",
                           "eCaT",
                           "eCbV",
                           "eChT",
                           "eFiT",
                           "eFrP",
                           "eGDW",
                           "eGSP",
                           "eGeT",
                           "eIBm",
                           "eMjM",
                           "eXRp",
                           "ePal",
                           "ePrt",
                           "eReg",
                           "eSSP",
                           "eScB",
                           "eScE",
                           "eScN",
                           "eUpd",
                           "eWwP",
                           "egTR",
                           "ifDL",
                           "pDLL"})
    EXPECT_NE(dlsym(library_, name), nullptr) << name;
  // These three names must be absent from the export table.
  for (const char* name : {"EM", "eCMn", "eCtC"}) EXPECT_EQ(dlsym(library_, name), nullptr) << name;
  auto auMy = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(library_, "AuMy"));
  // AuMy maps 5 to 1 and 0 to 0.
  EXPECT_EQ(auMy(5), 1);
  EXPECT_EQ(auMy(0), 0);
}

// With no window (0x7FFF), a hidden frame, a disabled frame, or window 0 resolved to the first
// top-level window, IA refuses without showing any box.
TEST_F(NetAdapterDll, RefusalsBeforeTheOpenShowNothing) {
  EngineRecord none = Record(0x100, 0);
  // No frame exists yet in this test, and earlier tests' frames were destroyed in TearDown.
  EXPECT_EQ(ia_(&none), 0x7FFF) << "no top-level window in this process";
  const winsys::Window hidden = Frame(false);
  EngineRecord record = Record(0x101, hidden);
  EXPECT_EQ(ia_(&record), 0x7FFC);
  const winsys::Window disabled = Frame(true, false);
  record = Record(0x100, disabled);
  EXPECT_EQ(ia_(&record), 0x7FFC);
  record = Record(0x100, 0);  // the first top-level window, the hidden one
  EXPECT_EQ(ia_(&record), 0x7FFC);
  EXPECT_TRUE(winsys::test::ShownMessageBoxes().empty());
}

// Kind 0x200 is not one of the registered host kinds. The queued answer 1 closes the single box,
// and IA returns -1.
TEST_F(NetAdapterDll, UnknownHostKindIsReportedAsCode8) {
  const winsys::Window frame = Frame(true);
  EngineRecord record = Record(0x200, frame);
  winsys::test::QueueMessageBoxAnswer(1);
  EXPECT_EQ(ia_(&record), -1);
  EXPECT_EQ(winsys::test::ShownMessageBoxes().size(), 1u);
}

// An older browser, or none at all: the start code 1400 is what the box reports (without a
// text for it, in the generic form).
TEST_F(NetAdapterDll, ExplorerOlderThanFiveIsReportedAs1400AndNothingStays) {
  // The first pass deletes the key and the second sets version 4.72. Each pass expects -1, exactly
  // one box with code 1400, and no private window.
  const char* const kKey = "Software\\Microsoft\\Internet Explorer";
  // None first: a version found is kept for the life of the library.
  for (const char* version : {static_cast<const char*>(nullptr), "4.72.3110"}) {
    // Cleared on each pass so the size check counts only that pass's box.
    winsys::test::ClearRecords();
    if (version != nullptr)
      kernel::test::SetRegistryString(kernel::kHKeyLocalMachine, kKey, "Version", version);
    else
      kernel::test::DeleteRegistryKey(kernel::kHKeyLocalMachine, kKey);
    const winsys::Window frame = Frame(true);
    EngineRecord record = Record(0x101, frame);
    winsys::test::QueueMessageBoxAnswer(1);
    EXPECT_EQ(ia_(&record), -1);
    const auto boxes = winsys::test::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("(error 1400 raised)"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(winsys::FindWindow("BrevoranPrivateMsgWnd", nullptr), 0u)
        << "the framework never opened";
  }
  // Restores the version SetUpTestSuite set, for the tests that run after this one.
  kernel::test::SetRegistryString(kernel::kHKeyLocalMachine, kKey, "Version", "6.0.2900");
}

}  // namespace
