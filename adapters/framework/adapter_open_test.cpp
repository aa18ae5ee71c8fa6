// The framework's open and close as an adapter runs them: the test adapter module loaded
// through the platform's loader, opened on a copy of the sample installation against the
// engine stand-in, with the host's windows made in this process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "adapters/framework/adapter_host_test_support.h"
#include "adapters/framework/framework_test_env.h"
#include "adapters/framework/open_records.h"
#include "adapters/framework/testdata/test_adapter.h"
#include "interfaces/engine_records.h"
#include "menuhost/installations.h"
#include "menuhost/integrator.h"
#include "platform/loader/module_loader.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_module_name.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/engine/engine_framework.h"
#include "standins/sample/sample_installation.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_test.h"

namespace fs = std::filesystem;
using namespace winsys;

namespace {

// Open states and progress bits as the framework numbers them.
constexpr int32_t kClosed = 0, kLocating = 2, kEngineStarted = 3, kRegistering = 6, kOpen = 8;
// Request codes the framework puts to the adapter side: setAnswer presets the answer for a code,
// and requests() lists, in order, each code the adapter side was asked since its last clear.
constexpr int32_t kReqContainer = 1, kReqHotKeys = 7, kReqExisting = 8, kReqObjects = 10;
// Menu modes carried in the open's options; single tests OR other option bits (0x4, 0x10, 0x20,
// 0x80, 0x400, 0x10000000) onto them.
constexpr uint32_t kMode500 = 0x500, kMode600 = 0x600;

// Entry points resolved from one loaded copy of the test adapter; they point into that library and
// are valid only while it stays loaded, which is why TearDown resets the whole struct after
// unloading.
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
  TestAdapterSetExistingWindowFn setExisting;
  TestAdapterHooksFn hooks;
  TestAdapterPrivateWindowFn privateWindow;
};

// Casts the exported symbol's address to the test adapter's function type; the result is not
// checked here, so a missing export shows only when a test calls through it.
template <typename Fn>
Fn Get(SysLibrary* library, const char* name) {
  return reinterpret_cast<Fn>(DLIB_GetSymbol(library, name));
}

// Evaluated during static initialization, before any test runs; the variable itself is never read
// again.
[[maybe_unused]] auto* g_env = framework_testing::Folders();

// The test adapter as the installation carries it: each test loads its own copy, so that the
// engine binds a fresh module (a module's slots are bound once for its life).
Adapter LoadAdapter(const fs::path& file) {
  Adapter x;
  // overwrite_existing lets a reload into the same path replace an earlier copy instead of
  // failing.
  fs::copy_file(TEST_ADAPTER, file, fs::copy_options::overwrite_existing);
  SysPath* path = PATH_FromNative(file.c_str());
  x.library = DLIB_Load(path);
  // The path object is released right after loading; only the library handle is kept.
  PATH_Free(path);
  // On a failed load only library is set (to null) and every function pointer stays uninitialized;
  // SetUp asserts on library before calling any of them.
  if (x.library == nullptr) return x;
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
  x.setExisting = Get<TestAdapterSetExistingWindowFn>(x.library, "TestAdapter_SetExistingWindow");
  x.hooks = Get<TestAdapterHooksFn>(x.library, "TestAdapter_Hooks");
  x.privateWindow = Get<TestAdapterPrivateWindowFn>(x.library, "TestAdapter_PrivateWindow");
  return x;
}

using adapter_host_testing::HostProc;

// Global rather than a fixture member so that CloseOnEngineWindowDeath, a plain hook function with
// no fixture at hand, can reach the adapter through TheAdapter().
Adapter g_adapter;
Adapter& TheAdapter() { return g_adapter; }

// The Windows-model spelling of a folder, ending in a backslash.
std::string FolderOf(const fs::path& native) {
  SysPath* p = PATH_FromNative(native.c_str());
  // Starts empty, so a conversion that writes nothing still yields a terminated string, which then
  // becomes a lone backslash.
  char text[1024] = "";
  PATH_ToUtf8(p, text, sizeof text);
  PATH_Free(p);
  std::string out = text;
  // Adds the separator only when missing, so callers can append a file name directly, as in
  // FolderOf(dir_) + "BrevAdmin.dll".
  if (out.empty() || out.back() != '\\') out.push_back('\\');
  return out;
}

// Splits on single spaces: "alXR x 1 0 5" gives five words, a doubled space gives an empty word
// between them, a trailing space adds no empty word, and an empty line gives an empty list.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = line.find(' ', at);
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return words;
}

class FrameworkOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter runs across all tests and rows, so no folder name is reused within one run;
    // remove_all only clears what an earlier run left.
    static int n = 0;
    dir_ = framework_testing::Folders()->root() + "/open_" + std::to_string(++n);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    inst_ = sample_installation::CopyTo(fs::path(dir_) / "inst");
    fs::create_directories(inst_ / "Adaptateurs");
    // The adapter is loaded from the installation's own adapters folder, where the open expects to
    // find it.
    g_adapter = LoadAdapter(inst_ / "Adaptateurs" / "FrameworkTest.dll");
    ASSERT_NE(A().library, nullptr);
    // Clearing resets what the adapter side holds; the wiring test re-sets its answers after each
    // clear, and the resumed-open test clears to count only the requests that follow.
    A().clear();
    other_ = fs::path(dir_) / "other";
    fs::create_directories(other_);
    adapter_host_testing::PointEngineStandin(fs::path(dir_) / "script.txt",
                                             fs::path(dir_) / "calls.log");
    test::ClearRecords();
    // Every message box is answered OK at once, so an open that shows an error never waits; the
    // boxes are still recorded for Boxes().
    test::SetMessageBoxAnswerer([](const test::MessageBoxShown&) { return IDOK; });

    // The host's bar starts with two menus; a product menu placed in the bar makes it three, which
    // the tests check through GetMenuItemCount.
    const auto host =
        adapter_host_testing::MakeHostWindows("FrameworkTestHost", {"&Fichier", "&Edition"});
    main_ = host.main;
    bar_ = host.bar;
    container_ = host.container;
    A().setAnswer(kReqContainer, container_);
    // Without this answer the existing-documents list would not be reported complete.
    A().setAnswer(kReqExisting, 1);  // the list of existing documents is complete (empty)
  }

  void TearDown() override {
    // A test may end with the adapter still open or half open; any state other than kClosed is
    // closed here before its library goes away.
    if (A().library != nullptr && A().state() != kClosed) A().close(0);
    DLIB_Unload(A().library);
    // Resetting drops the function pointers into the unloaded library.
    g_adapter = Adapter();
    // Some tests destroy the main window themselves, hence the IsWindow check.
    if (IsWindow(main_)) DestroyWindow(main_);
    test::SetMessageBoxAnswerer(nullptr);
    // FreeRecord releases what the last Record call built; with count_ at 0 it frees no
    // installation records.
    FreeRecord();
    adapter_host_testing::ForgetEngineStandin();
  }

  static Adapter& A() { return TheAdapter(); }

  // The script is written to a new file each time (the stand-in rereads a changed file).
  void Script(const std::string& text) {
    const fs::path file = fs::path(dir_) / ("script" + std::to_string(++scripts_) + ".txt");
    std::ofstream(file) << text;
    // The third argument 1 makes setenv replace any script set by an earlier call.
    setenv("BREVORAN_ENGINE_SCRIPT", file.c_str(), 1);
  }
  // A new file, never rewritten in place: an engine unloaded before may still be mapped.
  void UseEngine(const char* built) {
    // copy_file without overwrite fails on an existing target, so the old file is removed first,
    // which also gives the new copy a new file.
    fs::remove(inst_ / "BrevMoteur.dll");
    fs::copy_file(built, inst_ / "BrevMoteur.dll");
  }

  // The engine log as written.
  std::vector<std::string> RawCalls() {
    return adapter_host_testing::ReadEngineLog(fs::path(dir_) / "calls.log");
  }
  // Without the host's messages the engine is shown (TMP) and the activations it is told of
  // (FenetreActivee): they follow what the host's windows do, not the open and close.
  std::vector<std::string> Calls() {
    std::vector<std::string> lines;
    // Only the first word names the entry; the rest of a log line is its arguments.
    for (std::string& line : RawCalls()) {
      const std::string name = line.substr(0, line.find(' '));
      if (name != "TMP" && name != "FenetreActivee") lines.push_back(std::move(line));
    }
    return lines;
  }
  // The entries called, without the window-flag queries of the window walks.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (const std::string& l : Calls()) {
      const std::string name = l.substr(0, l.find(' '));
      // GetBrevWndFlags calls depend on how many windows the walks meet, so they are dropped to
      // keep the expected lists fixed.
      if (name != "GetBrevWndFlags") names.push_back(name);
    }
    return names;
  }
  std::vector<int32_t> Requests() {
    int32_t codes[256];
    // requests() answers how many codes it holds, which may exceed the 256 written; min bounds the
    // copy, so 300 recorded codes give a vector of 256.
    const int32_t n = A().requests(codes, 256);
    return std::vector<int32_t>(codes, codes + std::min(n, 256));
  }
  size_t Boxes() { return test::ShownMessageBoxes().size(); }

  // An EngineRecord as the adapter side builds it, with the menu host's integrator helpers.
  void FreeRecord() {
    // Each installation record's paths are freed before the table and integrator record built from
    // them; count_ goes to 0 so a second call frees no records.
    for (int i = 0; i < count_; ++i) CFG_FreeRecordPaths(&records_[i]);
    INTEG_FreeInstallationInfo(count_, table_);
    INTEG_FreeIntegratorRecord(&integrator_);
    count_ = 0;
  }
  // Each call frees the previous record first, so a test may call Record or OpenRecord more than
  // once.
  EngineRecord* Record(int32_t kind = 0, bool secondInstallation = false) {
    FreeRecord();
    INTEG_BuildIntegratorRecord(&integrator_);
    // The start-up messages are read beside the configuration (no special file is served
    // here): the installation's "Res".
    integrator_.request = nullptr;
    std::free(integrator_.configPath);
    // The configuration path is replaced with a file name inside the installation's "Res" folder;
    // only the folder matters to where the start-up messages are read.
    integrator_.configPath = strdup((FolderOf(inst_ / "Res") + "dummy.ini").c_str());
    // A second installation uses other_, which holds no engine unless a test puts one there.
    count_ = secondInstallation ? 2 : 1;
    const fs::path folders[] = {inst_, other_};
    for (int i = 0; i < count_; ++i) {
      InstallationRecord& r = records_[i];
      // Each record is reset before filling, so no field from an earlier build survives.
      r = InstallationRecord{};
      r.kind = kind;
      r.folder = PATH_FromNative(folders[i].c_str());
      r.adaptersFolder = PATH_FromNative((folders[i] / "Adaptateurs").c_str());
      r.engineLibrary = PATH_FromNative((folders[i] / "BrevMoteur.dll").c_str());
      std::strcpy(r.productName, "Scribane");
    }
    // The installation table is built from records_ and checked; table_ is what the engine record
    // points to.
    EXPECT_EQ(INTEG_BuildInstallationInfo(records_, count_, table_), kIntegRecordBuilt);
    record_ = EngineRecord{};
    record_.version = kEngineRecordVersion;
    record_.integrator = &integrator_;
    record_.ownerModule = A().module();
    // An empty fixture-owned buffer of kEngineFolderBufferSize characters.
    record_.adaptersFolder = adapters_;
    record_.selectedKind = kind;
    record_.installations = table_;
    record_.installCount = uint16_t(count_);
    // The first installation, inst_, is the one selected.
    record_.selectedIndex = 0;
    return &record_;
  }
  AdapterOpenRecord OpenRecord(Window host) {
    AdapterOpenRecord r{};
    r.engineRecord = Record();
    r.hostWindow = host;
    // The mnemonic preference string handed to the open with each record.
    r.mnemonicPreference = "sbcdfghj";
    return r;
  }

  std::string dir_;
  fs::path inst_, other_;
  int scripts_ = 0;
  Window main_ = 0, container_ = 0;
  Menu bar_ = 0;
  IntegratorRecord integrator_{};
  // Two slots, matching the largest count_ Record builds.
  InstallationRecord records_[2]{};
  InstallationInfo table_[2]{};
  int count_ = 0;
  EngineRecord record_{};
  char adapters_[kEngineFolderBufferSize] = "";
};

TEST_F(FrameworkOpen, OpensInStagesAndClosesWhatItOpened) {
  // The script makes glXR 8 answer 0x1234, which the open must store as engineGlobal8.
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
  // Two host menus plus the product menu.
  EXPECT_EQ(GetMenuItemCount(bar_), 3);  // mode 0x500: the product menu sits in the bar
  EXPECT_EQ(A().progress(), 0x2u | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x400);
  // Calls() hides TMP and FenetreActivee lines, so this is the exact sequence of the open's engine
  // entries.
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
  // The engine is shown the main window's messages.
  SendMessage(main_, WM_USER + 7, 3, 0);
  const std::vector<std::string> raw = RawCalls();
  EXPECT_NE(std::find(raw.begin(), raw.end(), "TMP 0x407 3"), raw.end());

  EXPECT_EQ(A().close(0), 0);
  EXPECT_EQ(A().state(), kClosed);
  EXPECT_EQ(A().progress(), 0u);
  EXPECT_EQ(GetMenuItemCount(bar_), 2);
  const std::vector<std::string> calls = Calls();
  // The six open calls come first; the close adds exactly fiXR 2, EEPC and FTPC.
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 6, calls.end()),
            (std::vector<std::string>{"fiXR 2", "EEPC", "FTPC"}));
}

// Each row: what the engine or the installation does, and what the open answers.
struct ResultRow {
  const char* label;
  const char* engine;  // the engine library copied into the installation; "" none, NULL one
                       // that keeps its version block but cannot be loaded
  const char* script;
  // The answer preset for kReqObjects (10); 12 makes the adapter side refuse its objects.
  int32_t answer10;  // adapter request 10's answer
  int16_t result;
  size_t boxes;  // error boxes shown
  int32_t stateAfter;
  std::vector<std::string> entries;  // engine entries called, in order, open and close
  // Matched when the box text holds either alternative, so the language of the messages does not
  // matter.
  std::vector<std::string> boxSays = {};  // the box's text holds one of these (FR, UK)
};

TEST_F(FrameworkOpen, ResultTable) {
  // The entries a started engine has been through before its session opens.
  const std::vector<std::string> started = {"InitTB_Adapt", "glXR", "IEPC", "IsSpCustEl"};
  // Copies a and appends b, so started stays unchanged for later rows.
  auto plus = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const ResultRow rows[] = {
      {"no engine DLL in the folder: error 1 shown",
       "",
       "",
       0,
       -1,
       1,
       kClosed,
       {},
       {"est introuvable", "cannot be found"}},
      {"an engine DLL that cannot be loaded: error 2 shown",
       nullptr,
       "",
       0,
       -1,
       1,
       kClosed,
       {},
       {"ne peut pas", "cannot be loaded"}},
      {"engine answers -1: result -2, nothing shown",
       ENGINE_PATH,
       "InitTB_Adapt -1\n",
       0,
       -2,
       0,
       kClosed,
       {"InitTB_Adapt"}},
      {"engine answers -2: result -9, nothing shown",
       ENGINE_PATH,
       "InitTB_Adapt -2\n",
       0,
       -9,
       0,
       kClosed,
       {"InitTB_Adapt"}},
      {"engine answers -3: error 14 shown",
       ENGINE_PATH,
       "InitTB_Adapt -3\n",
       0,
       -1,
       1,
       kClosed,
       {"InitTB_Adapt"}},
      {"engine answers an unknown code: error 8 shown",
       ENGINE_PATH,
       "InitTB_Adapt 5\n",
       0,
       -1,
       1,
       kClosed,
       {"InitTB_Adapt"}},
      {"engine without InitTB_Adapt: error 15",
       ENGINE_WITHOUT_INIT_PATH,
       "",
       0,
       -1,
       1,
       kClosed,
       {}},
      {"engine too old for the session: error 15, then EEPC and FTPC", ENGINE_3_04_PATH, "", 0, -1,
       1, kClosed, plus(started, {"EEPC", "FTPC"})},
      {"session refused, handler answers 0: -1 closed without fiXR", ENGINE_PATH,
       "inXR 5\neiXR 0\n", 0, -1, 0, kClosed, plus(started, {"inXR", "eiXR", "EEPC", "FTPC"})},
      {"session refused, handler's code returned as it is", ENGINE_PATH, "inXR 5\neiXR 3\n", 0, 3,
       0, kEngineStarted, plus(started, {"inXR", "eiXR"})},
      {"adapter side refuses its objects: code returned, engine kept", ENGINE_PATH, "", 12, 12, 0,
       kLocating, started},
      {"engine without IEPC and window entries opens",
       ENGINE_WITHOUT_WINDOWS_PATH,
       "",
       0,
       0,
       0,
       kOpen,
       {"InitTB_Adapt", "glXR", "inXR", "pDLL"}},
      {"engine 4.80 opens", ENGINE_4_80_PATH, "", 0, 0, 0, kOpen, plus(started, {"inXR", "pDLL"})},
  };
  // The first row runs on the fixture's own SetUp; every later row gets a fresh folder, adapter
  // and host through TearDown and SetUp.
  bool first = true;
  for (const ResultRow& row : rows) {
    SCOPED_TRACE(row.label);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    if (row.engine == nullptr) {
      // The engine with a library it needs renamed to one that does not exist.
      std::ifstream in(ENGINE_PATH, std::ios::binary);
      std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // sizeof includes the terminating NUL, so needed is 15 characters and matches only the exact
      // name; at + 13 is its final 'o', and the x turns it into "libbrev_rpc.sx".
      const std::string needed("libbrev_rpc.so", sizeof "libbrev_rpc.so");
      const size_t at = image.find(needed);
      ASSERT_NE(at, std::string::npos);
      image[at + needed.size() - 2] = 'x';
      fs::remove(inst_ / "BrevMoteur.dll");
      std::ofstream(inst_ / "BrevMoteur.dll", std::ios::binary) << image;
    } else if (*row.engine == '\0') {
      fs::remove(inst_ / "BrevMoteur.dll");
    } else {
      UseEngine(row.engine);
    }
    Script(row.script);
    A().setAnswer(kReqObjects, row.answer10);
    AdapterOpenRecord r = OpenRecord(main_);
    EXPECT_EQ(A().open(&r, kMode500), row.result);
    EXPECT_EQ(Boxes(), row.boxes);
    EXPECT_EQ(A().state(), row.stateAfter);
    EXPECT_EQ(Entries(), row.entries);
    // The text is checked only when exactly one box was shown, as every row with boxSays expects.
    if (!row.boxSays.empty() && Boxes() == 1) {
      const std::string text = test::ShownMessageBoxes()[0].text;
      EXPECT_TRUE(text.find(row.boxSays[0]) != std::string::npos ||
                  text.find(row.boxSays[1]) != std::string::npos)
          << text;
    }
    // Rows with a positive result (3, 12) keep their state; only failures are cleaned up, through
    // the adapter side's close with kCloseFailedOpen (0x10).
    if (row.result < 0) {
      EXPECT_EQ(A().lastCloseFlags(), 0x10);  // through the adapter side's clean-up
      EXPECT_EQ(A().progress(), 0u);
      EXPECT_EQ(GetMenuItemCount(bar_), 2);
    }
  }
}

TEST_F(FrameworkOpen, AnOpenStoppedByTheAdapterSideGoesOnWithTheSameEngine) {
  // A document in the container: announced to the engine once it started.
  CreateWindow(0, "FrameworkTestHost", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, container_, 0,
               nullptr, nullptr);
  // The adapter side refuses its objects, so the first open stops at kLocating with the engine
  // already started.
  A().setAnswer(kReqObjects, 12);
  AdapterOpenRecord r = OpenRecord(main_);
  ASSERT_EQ(A().open(&r, kMode500), 12);
  ASSERT_EQ(A().state(), kLocating);
  // Kept to check that the resumed open reuses the loaded engine instead of loading it again.
  void* const engine = r.engineModule;
  A().setAnswer(kReqObjects, 0);
  ASSERT_EQ(A().open(&r, kMode500), 0);
  EXPECT_EQ(A().state(), kOpen);
  EXPECT_EQ(r.engineModule, engine);
  std::vector<std::string> entries;
  for (const std::string& line : RawCalls()) {
    const std::string name = line.substr(0, line.find(' '));
    // FenetreActivee stays in this list (unlike Calls()), showing the document window was
    // announced after the engine started.
    if (name != "TMP" && name != "GetBrevWndFlags") entries.push_back(line);
  }
  EXPECT_EQ(entries, (std::vector<std::string>{
                         "InitTB_Adapt flags=1 class=BrevoranToolboxClass proc=yes record=yes",
                         "glXR 8",
                         "IEPC module=no instance=engine admin=no",
                         "IsSpCustEl 1 0",
                         "FenetreActivee window",
                         "inXR 0x8000 \"Adaptateur d'essai\" engine-record",
                         "pDLL 1",
                     }));
  int asked = 0;
  for (int32_t code : Requests()) asked += code == kReqObjects ? 1 : 0;
  // One objects request per open: the resumed open asks again.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(A().close(0), 0);
  EXPECT_EQ(A().progress(), 0u);
}

TEST_F(FrameworkOpen, MissingFeatureShowsItsMinimumVersion) {
  // An engine lacking InitTB_Adapt; the box must name a minimum version.
  UseEngine(ENGINE_WITHOUT_INIT_PATH);
  AdapterOpenRecord r = OpenRecord(main_);
  EXPECT_EQ(A().open(&r, kMode500), -1);
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_NE(test::ShownMessageBoxes()[0].text.find("4.83"), std::string::npos)
      << test::ShownMessageBoxes()[0].text;
}

TEST_F(FrameworkOpen, SilentModeAnswersWithoutShowing) {
  Script("inXR 32\n");
  AdapterOpenRecord r = OpenRecord(main_);
  // 0x10000000 asks for silence: the session failure answers -1001 without a box, and the engine
  // is still stopped with EEPC and FTPC.
  EXPECT_EQ(A().open(&r, kMode500 | 0x10000000u), -1001);
  EXPECT_EQ(Boxes(), 0u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"InitTB_Adapt", "glXR", "IEPC", "IsSpCustEl",
                                                 "inXR", "EEPC", "FTPC"}));
}

TEST_F(FrameworkOpen, FailureAfterTheEngineStartedIsShownByTheEngine) {
  // An existing document that cannot be registered: code 5, shown through alXR, result 1,
  // the state stays where it stopped.
  A().setExisting(0xDEAD);
  AdapterOpenRecord r = OpenRecord(main_);
  EXPECT_EQ(A().open(&r, kMode500), 1);
  EXPECT_EQ(Boxes(), 0u);
  EXPECT_EQ(A().state(), kRegistering);
  const std::vector<std::string> calls = Calls();
  ASSERT_FALSE(calls.empty());
  // The last engine call is the alert; only words 0 and 2 to 4 are checked.
  const std::vector<std::string> alert = Words(calls.back());
  ASSERT_GE(alert.size(), 5u);
  EXPECT_EQ(alert[0], "alXR");
  EXPECT_EQ(std::vector<std::string>(alert.begin() + 2, alert.begin() + 5),
            (std::vector<std::string>{"1", "0", "5"}));
  EXPECT_EQ(A().close(0), 0);
  EXPECT_EQ(A().state(), kClosed);
}

TEST_F(FrameworkOpen, MenuBarRequiredFromMode500) {
  // The main window loses its menu bar, which mode 0x600 needs.
  SetMenu(main_, 0);
  AdapterOpenRecord r = OpenRecord(main_);
  EXPECT_EQ(A().open(&r, kMode600), -1);
  EXPECT_EQ(Boxes(), 1u);
  // The open fails before any engine entry is called.
  EXPECT_TRUE(Entries().empty());
  // With Ctrl and Shift held: 9, nothing shown.
  test::KeyDown(VK_CONTROL);
  test::KeyDown(VK_SHIFT);
  // Ctrl and Shift held turn the same failure into 9 with no new box.
  EXPECT_EQ(A().open(&r, kMode600), 9);
  test::KeyUp(VK_SHIFT);
  // Keys are released before further checks so that no later open sees them held.
  test::KeyUp(VK_CONTROL);
  EXPECT_EQ(Boxes(), 1u);
  A().close(0);
}

TEST_F(FrameworkOpen, WatchedWindowUsesThePrivateWindowAndItsTimer) {
  AdapterOpenRecord r = OpenRecord(main_);
  // No menu mode bits are given, together with 0x20 and 0x400.
  ASSERT_EQ(A().open(&r, 0x20 | 0x400), 0);
  // Progress bit 0x100 stands for the private window's timer.
  EXPECT_EQ(A().progress() & 0x100, 0x100u);  // the 200 ms timer on the private window
  EXPECT_NE(FindWindow("BrevoranPrivateMsgWnd", nullptr), 0u);
  // With this option the container request is never made.
  for (int32_t code : Requests()) EXPECT_NE(code, kReqContainer);  // no main window
  EXPECT_EQ(A().close(0), 0);
  EXPECT_EQ(FindWindow("BrevoranPrivateMsgWnd", nullptr), 0u);
  // Menu mode 0 is 0x600, which needs a main window's menu bar.
  A().clear();
  // Without 0x400 the open needs a menu bar (mode 0 is 0x600) and fails with a box.
  EXPECT_EQ(A().open(&r, 0x20), -1);
  EXPECT_EQ(Boxes(), 1u);
}

TEST_F(FrameworkOpen, SecondOpenResumesTheSession) {
  Script("[framework]\nno pDLL\n");
  AdapterOpenRecord r = OpenRecord(main_);
  ASSERT_EQ(A().open(&r, kMode500), 0);
  EXPECT_EQ(A().state(), kEngineStarted);
  Script("");
  // The resumed open calls inXR again, then pDLL, and completes.
  ASSERT_EQ(A().open(&r, kMode500), 0);
  EXPECT_EQ(A().state(), kOpen);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"InitTB_Adapt", "glXR", "IEPC", "IsSpCustEl",
                                                 "inXR", "inXR", "pDLL"}));
}

TEST_F(FrameworkOpen, ParentSessionAndClearedBlockFlags) {
  AdapterOpenRecord r = OpenRecord(main_);
  r.parentSession = 0x300;
  r.sessionName = "Session";
  // Option 0x10 turns InitTB_Adapt's flags from 1 to 0; the parent session and name go to inXR.
  ASSERT_EQ(A().open(&r, kMode500 | 0x10), 0);
  const std::vector<std::string> calls = Calls();
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[0], "InitTB_Adapt flags=0 class=BrevoranToolboxClass proc=yes record=yes");
  EXPECT_EQ(calls[4], "inXR 0x80008000 \"Session\" 1 0x300 record");
}

TEST_F(FrameworkOpen, TheMainWindowsDeathClosesTheAdapter) {
  AdapterOpenRecord r = OpenRecord(main_);
  ASSERT_EQ(A().open(&r, kMode500), 0);
  const size_t opened = Entries().size();
  // Destroying the host's main window closes the adapter with flags 0x20.
  DestroyWindow(main_);
  EXPECT_EQ(A().state(), kClosed);
  EXPECT_EQ(A().lastCloseFlags(), 0x20);
  EXPECT_EQ(A().progress(), 0u);
  const std::vector<std::string> entries = Entries();
  // Only the close's entries follow the open's.
  EXPECT_EQ(std::vector<std::string>(entries.begin() + opened, entries.end()),
            (std::vector<std::string>{"fiXR", "EEPC", "FTPC"}));
  EXPECT_EQ(FindWindow("BrevoranPrivateMsgWnd", nullptr), 0u);
}

TEST_F(FrameworkOpen, CloseAfterTheHostDiedStillFreesTheEngine) {
  // The host's windows stay unsubclassed (options 0x80 and 4): the test's host outlives the
  // close that takes them for gone.
  AdapterOpenRecord r = OpenRecord(main_);
  // 0x80 and 0x4 keep the host's windows unsubclassed.
  ASSERT_EQ(A().open(&r, kMode500 | 0x80 | 0x4), 0);
  const size_t opened = Entries().size();
  const Window privateWindow = FindWindow("BrevoranPrivateMsgWnd", nullptr);
  ASSERT_NE(privateWindow, 0u);
  // The host says its windows and the engine are gone: no window, menu or engine session is
  // touched, but the engine DLL and the atoms are freed.
  EXPECT_EQ(A().close(1), 0);
  EXPECT_EQ(A().state(), kClosed);
  EXPECT_EQ(A().progress(), 0u);
  const std::vector<std::string> entries = Entries();
  EXPECT_EQ(std::vector<std::string>(entries.begin() + opened, entries.end()),
            std::vector<std::string>{"FTPC"});
  EXPECT_EQ(GetMenuItemCount(bar_), 3);  // the product menu left where it was
  EXPECT_TRUE(IsWindow(privateWindow));
  EXPECT_EQ(GlobalFindAtom(u"BrevActiveWndProp"), 0u);
  EXPECT_EQ(GlobalFindAtom(u"BrevUnlockDocTableProp"), 0u);
  // Left to the host: the window and the class that names this module's procedure.
  DestroyWindow(privateWindow);
  UnregisterClass("BrevoranPrivateMsgWnd", nullptr);
}

TEST_F(FrameworkOpen, StagedUpdateOfTheAdministrationModule) {
  // An installed administration module and, separately, a source copy and a companion file to be
  // staged.
  fs::copy_file(ADMIN_PATH, inst_ / "BrevAdmin.dll", fs::copy_options::overwrite_existing);
  const fs::path source = fs::path(dir_) / "BrevAdmin.dll";
  fs::copy_file(ADMIN_PATH, source);
  std::ofstream(fs::path(dir_) / "BrevAdmin.rsm") << "new companion";
  const std::string folder = FolderOf(inst_);
  // Stages each source under its file name in the installation folder; 0 is success.
  ASSERT_EQ(
      LDR_StageFile(folder.c_str(), (FolderOf(dir_) + "BrevAdmin.dll").c_str(), "BrevAdmin.dll", 1),
      0);
  ASSERT_EQ(
      LDR_StageFile(folder.c_str(), (FolderOf(dir_) + "BrevAdmin.rsm").c_str(), "BrevAdmin.rsm", 1),
      0);
  Script("nlad 1239 BrevAdmin.dll\nnlad 0\n");
  AdapterOpenRecord r = OpenRecord(main_);
  ASSERT_EQ(A().open(&r, kMode500), 0);
  // The two nlad calls run before the engine is started.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"nlad", "nlad", "InitTB_Adapt", "glXR", "IEPC",
                                                 "IsSpCustEl", "inXR", "pDLL"}));
  EXPECT_NE(r.adminModule, nullptr);
  std::ifstream companion(inst_ / "BrevAdmin.rsm");
  std::string text;
  std::getline(companion, text);
  // The companion staged beside the module replaced the installed file.
  EXPECT_EQ(text, "new companion");
}

TEST_F(FrameworkOpen, StagedUpdateWithoutCompanionAndFailures) {
  fs::copy_file(ADMIN_PATH, inst_ / "BrevAdmin.dll", fs::copy_options::overwrite_existing);
  fs::copy_file(ADMIN_PATH, fs::path(dir_) / "BrevAdmin.dll");
  const std::string folder = FolderOf(inst_);
  ASSERT_EQ(
      LDR_StageFile(folder.c_str(), (FolderOf(dir_) + "BrevAdmin.dll").c_str(), "BrevAdmin.dll", 1),
      0);
  // Nothing staged for the companion is no failure.
  Script("nlad 1239 BrevAdmin.dll\nnlad 0\n");
  AdapterOpenRecord r = OpenRecord(main_);
  EXPECT_EQ(A().open(&r, kMode500), 0);
  A().close(0);

  struct Case {
    const char* label;
    const char* script;
    uint32_t options;
    int16_t result;
    size_t boxes;
  } cases[] = {
      {"staged module missing: 13 shown", "nlad 1239 Absent.dll\n", kMode500, -1, 1},
      {"still pending after the update: 13", "nlad 1239 BrevAdmin.dll\nnlad 1239 x\n", kMode500, -1,
       1},
      {"silent update failure: -1000", "nlad 1239 Absent.dll\n", kMode500 | 0x10000000u, -1000, 0},
      {"any other scan failure: -998 as -1, nothing shown", "nlad 1203\n", kMode500, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::ClearRecords();
    // Restaged for every case, so each open finds a pending update.
    ASSERT_EQ(LDR_StageFile(folder.c_str(), (FolderOf(dir_) + "BrevAdmin.dll").c_str(),
                            "BrevAdmin.dll", 1),
              0);
    Script(c.script);
    AdapterOpenRecord again = OpenRecord(main_);
    EXPECT_EQ(A().open(&again, c.options), c.result);
    EXPECT_EQ(Boxes(), c.boxes);
    // Every failing update leaves the adapter fully closed.
    EXPECT_EQ(A().state(), kClosed);
  }
}

TEST_F(FrameworkOpen, NewerEngineInAnotherInstallationsUpdateFolder) {
  fs::create_directories(other_ / "updt" / "p0");
  // The newer engine sits in the update folder of the second installation, not the selected one.
  fs::copy_file(ENGINE_NEWER_PATH, other_ / "updt" / "p0" / "BrevMoteur.dll");
  AdapterOpenRecord r{};
  r.engineRecord = Record(0, true);
  r.hostWindow = main_;
  r.mnemonicPreference = "sbcdfghj";
  ASSERT_EQ(A().open(&r, kMode500), 0);
  char name[1024] = "";
  ASSERT_GT(DLIB_GetModuleFileName(r.engineModule, name, sizeof name), 0);
  // The loaded engine's path, in the Windows-model spelling, shows it came from the other
  // installation's update folder.
  EXPECT_NE(std::string(name).find("updt\\p0\\BrevMoteur.dll"), std::string::npos) << name;
}

// The engine destroys its main window and the adapter is asked to close from inside that
// call: the close waits until the engine's call has returned.
Hook g_hook = 0;
Window g_engineMain = 0;
LResult CloseOnEngineWindowDeath(int code, WParam wp, LParam lp) {
  // Asks for the deferred close with flags 0x40 while the engine's DestroyWindow is on the stack,
  // and always passes the hook on.
  if (code == HCBT_DESTROYWND && Window(wp) == g_engineMain) TheAdapter().deferClose(0x40);
  return CallNextHookEx(g_hook, code, wp, lp);
}

TEST_F(FrameworkOpen, CloseInsideTheEngineWaitsForItsCallToReturn) {
  AdapterOpenRecord r = OpenRecord(main_);
  ASSERT_EQ(A().open(&r, kMode500), 0);
  auto make = reinterpret_cast<EngineTestMakeWindowFn>(
      DLIB_GetModuleSymbol(r.engineModule, "EngineTest_MakeWindow"));
  auto destroy = reinterpret_cast<EngineTestDestroyWindowFn>(
      DLIB_GetModuleSymbol(r.engineModule, "EngineTest_DestroyWindow"));
  ASSERT_TRUE(make && destroy);
  g_engineMain = make(kEngineTestMain, 0);
  ASSERT_NE(g_engineMain, 0u);
  EXPECT_EQ(ClassNameOf(g_engineMain), "BrevoranToolboxClass");
  g_hook = SetWindowsHookEx(WH_CBT, CloseOnEngineWindowDeath, nullptr, GetCurrentThreadId());
  EXPECT_EQ(destroy(g_engineMain), 1);  // the engine's code was still there
  UnhookWindowsHookEx(g_hook);
  // Still open right after: the close only runs once the loop dispatches it.
  EXPECT_EQ(A().state(), kOpen);
  // Up to 100 rounds of 5 ms, stopping as soon as the adapter is closed.
  for (int i = 0; i < 100 && A().state() != kClosed; ++i) {
    Msg msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    usleep(5000);
  }
  EXPECT_EQ(A().state(), kClosed);
  // The flags given to deferClose reach the close.
  EXPECT_EQ(A().lastCloseFlags(), 0x40);
}

// The engine's other windows (a correction window, a document frame) leave the adapter open
// when they go; its main window takes the adapter along.
TEST_F(FrameworkOpen, OnlyTheEnginesMainWindowTakesTheAdapterAlong) {
  AdapterOpenRecord r = OpenRecord(main_);
  ASSERT_EQ(A().open(&r, kMode500), 0);
  auto make = reinterpret_cast<EngineTestMakeWindowFn>(
      DLIB_GetModuleSymbol(r.engineModule, "EngineTest_MakeWindow"));
  auto destroy = reinterpret_cast<EngineTestDestroyWindowFn>(
      DLIB_GetModuleSymbol(r.engineModule, "EngineTest_DestroyWindow"));
  ASSERT_TRUE(make && destroy);
  // Dispatches every waiting message per round, stopping early once the adapter is closed.
  const auto pump = [](int rounds) {
    for (int i = 0; i < rounds && A().state() != kClosed; ++i) {
      Msg msg;
      while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
      usleep(5000);
    }
  };
  // Neither a floating window nor a document frame closes the adapter, even after five rounds.
  for (const int32_t kind : {kEngineTestFloating, kEngineTestDocumentFrame}) {
    const Window w = make(kind, 0);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(destroy(w), 1);
    pump(5);
    EXPECT_EQ(A().state(), kOpen) << "kind " << kind;
  }
  // The engine's main window does, once the loop has run.
  EXPECT_EQ(destroy(make(kEngineTestMain, 0)), 1);
  pump(100);
  EXPECT_EQ(A().state(), kClosed);
}

}  // namespace

// What the open leaves on the host's windows for each menu mode, and what the close takes back.
struct WiringRow {
  const char* label;
  uint32_t options;
  bool mainSubclassed;
  bool privateWindow;
  // The expected menu count; the product menu adds a third item only where the mode keeps it in
  // the bar.
  int barItems;  // the host's bar had 2
};

TEST_F(FrameworkOpen, OpenBindsTheHostWindowsAndCloseUnbindsThem) {
  const WiringRow rows[] = {
      {"mode 0x300: no menu handling", 0x300, true, false, 2},
      {"mode 0x500: the product menu stays in the bar", kMode500, true, false, 3},
      {"mode 0x600: the copy enters the bar only for menu loops", kMode600, true, false, 2},
      {"option 0x80: a private window, the main window left alone", kMode500 | 0x80, false, true,
       3},
  };
  // The request code with which the adapter side is told of a window's destruction.
  constexpr int32_t kReqDestroyed = 12;
  const auto destroyedNotices = [this] {
    int n = 0;
    for (int32_t code : Requests()) n += code == kReqDestroyed ? 1 : 0;
    return n;
  };
  for (const WiringRow& row : rows) {
    SCOPED_TRACE(row.label);
    // All rows share one fixture, so the answers SetUp gave are set again after each clear.
    A().clear();
    A().setAnswer(kReqContainer, container_);
    A().setAnswer(kReqExisting, 1);
    AdapterOpenRecord r = OpenRecord(main_);
    ASSERT_EQ(A().open(&r, row.options), 0);
    ASSERT_EQ(A().state(), kOpen);
    // Hook bit 0x1 is the full CBT hook; progress bits 0x20 and 0x400 are set whatever the row.
    EXPECT_EQ(A().hooks() & 0x1, 0x1);  // the full CBT hook
    EXPECT_EQ(A().progress() & 0x420u, 0x420u);
    const auto hostProc = reinterpret_cast<intptr_t>(&HostProc);
    // Subclassed means the main window's procedure no longer equals HostProc; the container is
    // subclassed in every row.
    EXPECT_EQ(GetWindowLongPtr(main_, GWLP_WNDPROC) != hostProc, row.mainSubclassed);
    EXPECT_NE(GetWindowLongPtr(container_, GWLP_WNDPROC), hostProc);
    EXPECT_EQ(A().privateWindow() != 0, row.privateWindow);
    EXPECT_EQ(FindWindow("BrevoranPrivateMsgWnd", nullptr) != 0, row.privateWindow);
    EXPECT_NE(r.productMenu, 0u);
    EXPECT_EQ(GetMenuItemCount(bar_), row.barItems);
    if (row.barItems == 3) {
      // The product menu is placed after the host's two menus, at index 2.
      EXPECT_EQ(GetSubMenu(bar_, 2), r.productMenu);
    }
    // One CBT hook: a window's death is told to the adapter side once.
    DestroyWindow(
        CreateWindow(0, "FrameworkTestHost", "", WS_POPUP, 0, 0, 10, 10, 0, 0, nullptr, nullptr));
    EXPECT_EQ(destroyedNotices(), 1);

    EXPECT_EQ(A().close(0), 0);
    EXPECT_EQ(A().hooks(), 0);
    EXPECT_EQ(A().progress(), 0u);
    // Closing restores the host's procedures on both windows and takes the product menu out of the
    // bar.
    EXPECT_EQ(GetWindowLongPtr(main_, GWLP_WNDPROC), hostProc);
    EXPECT_EQ(GetWindowLongPtr(container_, GWLP_WNDPROC), hostProc);
    EXPECT_EQ(A().privateWindow(), 0u);
    EXPECT_EQ(FindWindow("BrevoranPrivateMsgWnd", nullptr), 0u);
    EXPECT_EQ(GetMenuItemCount(bar_), 2);
    DestroyWindow(
        CreateWindow(0, "FrameworkTestHost", "", WS_POPUP, 0, 0, 10, 10, 0, 0, nullptr, nullptr));
    // Still one notice after the close: no hook remains.
    EXPECT_EQ(destroyedNotices(), 1);  // no hook left behind
  }
}

TEST_F(FrameworkOpen, ResumedOpenInstallsTheHooksOnce) {
  constexpr int32_t kReqDestroyed = 12;
  Script("[framework]\nno pDLL\n");
  AdapterOpenRecord r = OpenRecord(main_);
  // The first open stops at kEngineStarted; the second completes; a third on an open adapter does
  // nothing.
  ASSERT_EQ(A().open(&r, kMode600), 0);
  ASSERT_EQ(A().state(), kEngineStarted);
  Script("");
  ASSERT_EQ(A().open(&r, kMode600), 0);
  ASSERT_EQ(A().state(), kOpen);
  EXPECT_EQ(A().open(&r, kMode600), 0);
  // Clears the requests so only the destruction notice below is counted.
  A().clear();
  DestroyWindow(
      CreateWindow(0, "FrameworkTestHost", "", WS_POPUP, 0, 0, 10, 10, 0, 0, nullptr, nullptr));
  int notices = 0;
  for (int32_t code : Requests()) notices += code == kReqDestroyed ? 1 : 0;
  EXPECT_EQ(notices, 1);
  // The main window was subclassed once: one close puts the host's procedure back.
  EXPECT_EQ(A().close(0), 0);
  // One close restores HostProc, so the resumed opens subclassed the main window only once.
  EXPECT_EQ(GetWindowLongPtr(main_, GWLP_WNDPROC), reinterpret_cast<intptr_t>(&HostProc));
  EXPECT_EQ(A().hooks(), 0);
}
