/*
 * Runs the engine start and stop on a temporary installation, with environment variables pointing
 * the test engine libraries at a script that sets their answers and at a log where each entry they
 * receive is written as one line. The fixture copies a built engine into the folder, gives
 * MENU_StartEngine a block with that single installation, and compares the logged entry names,
 * start codes, records and start error texts with what each step and stop leave behind. TearDown
 * stops the engine, frees the block, restores PATH and removes the folder, so each test begins
 * with no engine. Free tests cover ENG_AppendToPath, ENG_BuildEngineRecord and ENG_WindowProc
 * alone.
 */
#include "menuhost/engine_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "menuhost/installations.h"
#include "menuhost/integration_data.h"
#include "menuhost/integrator.h"
#include "menuhost/menu_startup.h"
#include "menuhost/menuhost_test_support.h"
#include "platform/loader/module_loader.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"

namespace fs = std::filesystem;

namespace {

// The program's own runtime, data and temporary folders: the window system's state and the
// shared memory never land in the user's real ones.
const auto* const g_privateFolders = brev_testing::InstallPrivateFolders();

using menuhost_testing::WindowsOf;

// One installation in a private folder, the engine stand-in's script and call log.
class EngineStart : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp needs the trailing XXXXXX and a writable buffer; an unset or empty TMPDIR falls back
    // to /tmp.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/menuhost_engine_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    main_ = root_ / "Brevoran";
    fs::create_directories(main_ / "Adaptateurs");
    fs::create_directories(main_ / "Libs");
    setenv("BREVORAN_ENGINE_SCRIPT", (root_ / "script.txt").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (root_ / "calls.log").c_str(), 1);
    // Every start appends the Libs folder to the process PATH through ENG_AddLibsToPath, so the
    // value is kept here for TearDown to put back.
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override {
    // The shutdown comes first: it closes any engine a test left running and frees the
    // integrator's installation table before the block is freed and the folder holding the engine
    // library is removed.
    MENU_ShutdownEngine();
    INTEG_FreeData(block_);
    setenv("PATH", savedPath_.c_str(), 1);
    fs::remove_all(root_);
  }

  void UseEngine(const char* built, const char* name = "BrevMoteur.dll") {
    // The copy takes the name the block gives as engine file; overwriting lets a test replace an
    // earlier copy.
    fs::copy_file(built, main_ / name, fs::copy_options::overwrite_existing);
    engineName_ = name;
  }
  void Script(const std::string& text) { std::ofstream(root_ / "script.txt") << text; }
  std::vector<std::string> Calls() {
    // A log that was never written gives no lines, which is what a start that called no entry
    // expects.
    std::vector<std::string> lines;
    std::ifstream in(root_ / "calls.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> EntryNames() {
    std::vector<std::string> names;
    // The entry name is the text before the first space; a line without a space stays whole.
    for (const std::string& l : Calls()) names.push_back(l.substr(0, l.find(' ')));
    return names;
  }
  const IntegrationData* Block() {
    // block_ is replaced without freeing the earlier block, so the loops below free it and null it
    // after each case.
    block_ = INTEG_NewData();
    InstallationEntry e{};
    e.kind = 0;
    e.version = 0x90001;
    std::strcpy(e.folder, WindowsOf(main_).c_str());
    std::strcpy(e.engineFile, engineName_.c_str());
    std::strcpy(e.adaptersFolder, "Adaptateurs");
    std::strcpy(e.productName, "Scribane");
    INTEG_StoreInstallations(block_, &e, 1, 0);
    return block_;
  }

  fs::path root_, main_;
  std::string engineName_ = "BrevMoteur.dll";
  std::string savedPath_;
  IntegrationData* block_ = nullptr;
};

TEST_F(EngineStart, EntriesInOrderThenStopped) {
  UseEngine(ENGINE_PATH);
  ASSERT_EQ(MENU_StartEngine(Block()), kEngineStarted);
  EXPECT_NE(ENG_GetLibrary(), nullptr);
  EXPECT_FALSE(ENG_AdminModuleLoaded());
  EXPECT_EQ(ENG_SelectedKind(), 0);
  EXPECT_FALSE(ENG_IsStarting());
  // flags=8 is kMenuHostInitFlags and the class is kEngineWindowClass, as CallInitTB_Adapt fills
  // the init block.
  std::vector<std::string> expected = {
      "InitTB_Adapt flags=8 class=brevoranMenu_kabo_class proc=yes record=yes",
      "IEPC module=yes instance=engine admin=no",
      "inXR 0x80010000 0 1 0x300 record",
  };
  EXPECT_EQ(Calls(), expected);

  EngineRecord* r = ENG_GetEngineRecord();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->version, 7);
  EXPECT_EQ(r->installCount, 1);
  EXPECT_EQ(r->selectedIndex, 0);
  EXPECT_NE(r->instance, 0);
  EXPECT_NE(r->ownerModule, nullptr);
  // The built record ends both folders with a backslash, and its version is kEngineRecordVersion.
  EXPECT_EQ(std::string(r->adaptersFolder), WindowsOf(main_ / "Adaptateurs") + "\\");
  EXPECT_EQ(std::string(r->installations[0].folder), WindowsOf(main_) + "\\");
  ASSERT_NE(r->integrator, nullptr);
  EXPECT_EQ(r->integrator->request, &GetIntegratorData);

  // The shutdown stops with both flags set, so the log gains EEPC, then FTPC, then fiXR with
  // argument 0, and ENG_SelectedKind answers kNoSelectedKind once the record is gone.
  MENU_ShutdownEngine();
  EXPECT_EQ(ENG_GetLibrary(), nullptr);
  EXPECT_EQ(ENG_GetEngineRecord(), nullptr);
  EXPECT_EQ(ENG_SelectedKind(), -1);
  std::vector<std::string> names = EntryNames();
  EXPECT_EQ(names,
            (std::vector<std::string>{"InitTB_Adapt", "IEPC", "inXR", "EEPC", "FTPC", "fiXR"}));
  EXPECT_EQ(Calls().back(), "fiXR 0");
}

// Each failed start is stopped as far as it got, and its balloon names the engine library and
// whether an entry is missing or refused.
TEST_F(EngineStart, FailuresAndTheStopsTheyGet) {
  // The literal is split because a hex escape is greedy: "\xE9es" would read the following e as a
  // further hex digit.
  const std::string missing =
      "ne fournit pas toutes les entr\xE9"
      "es du moteur";
  const std::string refused = "refuse de d\xE9marrer le moteur";
  // Each case names the engine library, its script, the expected start code, the logged entries
  // and the defect text of the start error balloon.
  struct Case {
    const char* engine;
    const char* script;
    int32_t code;
    std::vector<std::string> entries;
    std::string defect;
  } cases[] = {
      {ENGINE_WITHOUT_INIT_PATH, "", kEngineEntryFailed, {}, missing},
      {ENGINE_WITHOUT_INXR_PATH,
       "",
       kEngineNoSession,
       {"InitTB_Adapt", "IEPC", "EEPC", "FTPC"},
       missing},
      {ENGINE_PATH,
       "inXR 5\n",
       kEngineEntryFailed,
       {"InitTB_Adapt", "IEPC", "inXR", "EEPC", "FTPC", "fiXR"},
       refused},
      {ENGINE_PATH,
       "InitTB_Adapt 0x10003\n",
       kEngineEntryFailed,
       {"InitTB_Adapt", "EEPC", "FTPC"},
       refused},
      {ENGINE_PATH,
       "InitTB_Adapt 0x20000\nIEPC 9\n",
       kEngineStarted,
       {"InitTB_Adapt", "IEPC", "inXR"},
       ""},
  };
  // Worked cases: "InitTB_Adapt 0x10003" has 3 in its low 16 bits, so it is refused after
  // initFound is set and the stop calls EEPC and FTPC; "0x20000" has 0 there and succeeds, and
  // "IEPC 9" changes nothing because IEPC's answer is not read; "inXR 5" is refused after
  // inxrFound is set, so fiXR runs too.
  int n = 0;
  for (const Case& c : cases) {
    // A library stays mapped once loaded: each case gets its own installation folder.
    main_ = root_ / ("case" + std::to_string(n++));
    fs::create_directories(main_ / "Adaptateurs");
    UseEngine(c.engine);
    Script(c.script);
    // Clearing the log and the start problem leaves only this case's calls and balloon to check.
    fs::remove(root_ / "calls.log");
    MENU_ClearStartProblem();
    EXPECT_EQ(MENU_StartEngine(Block()), c.code) << c.engine << " " << c.script;
    EXPECT_EQ(EntryNames(), c.entries) << c.engine << " " << c.script;
    // A failed start has already stopped itself inside MENU_StartEngine, so nothing of it remains.
    if (c.code != kEngineStarted) {
      EXPECT_EQ(ENG_GetLibrary(), nullptr);
      EXPECT_EQ(ENG_GetEngineRecord(), nullptr);
      std::string title, text;
      ASSERT_TRUE(MENU_StartErrorText(c.code, &title, &text));
      // The file named is the native path LoadEngine stored in the context, which EntryFailed
      // passes to MENU_SetStartProblem.
      EXPECT_EQ(text, "Le fichier \xAB " + (main_ / "BrevMoteur.dll").string() + " \xBB " +
                          c.defect + " : Brevoran Menu ne peut pas s'en servir pour son lancement.")
          << c.engine << " " << c.script;
    }
    // For the one started case this unloads the engine without its closing entries; after a failed
    // case it only resets the cleared progress record.
    MENU_StopEngine(false, false);
    INTEG_FreeData(block_);
    block_ = nullptr;
  }
  MENU_ClearStartProblem();
}

// An engine library that does not load ends the start with a balloon that names the file and
// what is wrong with it.
TEST_F(EngineStart, AnEngineLibraryThatDoesNotLoadIsNamedWithWhatIsWrong) {
  const fs::path library = main_ / "BrevMoteur.dll";
  struct Case {
    const char* label;
    std::function<void()> make;
    const char* defect;
  } cases[] = {
      {"no file", [] {}, "est introuvable"},
      {"a file that is no library", [&] { std::ofstream(library) << "not a library"; },
       "ne peut pas \xEAtre charg\xE9 comme biblioth\xE8que"},
      {"a folder", [&] { fs::create_directory(library); }, "est un dossier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removes whatever the previous case made at the library path, file or folder.
    fs::remove_all(library);
    c.make();
    MENU_ClearStartProblem();
    EXPECT_EQ(MENU_StartEngine(Block()), kEngineNotLoaded);
    // The failed start frees the engine record with everything else it allocated.
    EXPECT_EQ(ENG_GetEngineRecord(), nullptr);
    std::string title, text;
    ASSERT_TRUE(MENU_StartErrorText(kStartEngineNotLoaded, &title, &text));
    EXPECT_EQ(title, "Erreur au lancement");
    EXPECT_EQ(text, "Le fichier \xAB " + library.string() + " \xBB " + c.defect +
                        " : Brevoran Menu ne peut pas s'en servir pour son lancement.");
    INTEG_FreeData(block_);
    block_ = nullptr;
  }
  // A null block must still bring the start to LoadEngine, the only step that answers
  // kEngineNotLoaded.
  EXPECT_EQ(MENU_StartEngine(nullptr), kEngineNotLoaded);
}

TEST_F(EngineStart, AdministrationModule) {
  UseEngine(ENGINE_PATH);
  fs::copy_file(ADMIN_PATH, main_ / "Admin.dll");
  ASSERT_EQ(MENU_StartEngine(Block()), kEngineStarted);
  EXPECT_TRUE(ENG_AdminModuleLoaded());
  std::vector<std::string> calls = Calls();
  ASSERT_EQ(calls.size(), 4u);
  // Four lines are the scan and the three entries; kind=15 is kLoaderKindMenuHost and host=yes
  // reflects the engine record handed as hostData.
  EXPECT_EQ(calls[0], "nlad kind=15 engine=BrevMoteur.dll host=yes");
  EXPECT_EQ(calls[2], "IEPC module=yes instance=engine admin=yes");
  MENU_ShutdownEngine();
  // The stop replaces the progress record with a fresh one, which clears adminLoaded.
  EXPECT_FALSE(ENG_AdminModuleLoaded());
}

TEST_F(EngineStart, AdministrationRefusal) {
  UseEngine(ENGINE_PATH);
  fs::copy_file(ADMIN_PATH, main_ / "Admin.dll");
  Script("nlad 1216\n");
  EXPECT_EQ(MENU_StartEngine(Block()), kEngineLoaderError);
  // A nonzero loader code gives kEngineLoaderError, and gLoaderCode keeps it after the failed
  // start's stop.
  EXPECT_EQ(ENG_LoaderCode(), -1);
  // Only the scan is logged: the stop skips EEPC, FTPC and fiXR because no entry was looked up
  // before the scan failed.
  EXPECT_EQ(EntryNames(), (std::vector<std::string>{"nlad"}));
  EXPECT_EQ(ENG_GetLibrary(), nullptr);
}

TEST_F(EngineStart, StagedUpdateWithCompanion) {
  // The administration module asks for its own update; the staged copy is a plain library,
  // so the second scan finds no administration module any more.
  UseEngine(ENGINE_PATH);
  fs::copy_file(ADMIN_PATH, main_ / "Admin.dll");
  fs::create_directories(main_ / "rmv_dir.adm");
  fs::copy_file(PLAIN_LIBRARY_PATH, main_ / "rmv_dir.adm" / "Admin.dll");
  std::ofstream(main_ / "rmv_dir.adm" / "Admin.rsm") << "companion";
  // ENG_ApplyStagedUpdate applies the staged Admin.dll, cuts the name at its first dot to apply
  // Admin.rsm, removes both staged copies and scans again.
  Script("nlad 1239 Admin.dll\n");
  ASSERT_EQ(MENU_StartEngine(Block()), kEngineStarted);
  EXPECT_EQ(ENG_LoaderCode(), 0);
  EXPECT_FALSE(ENG_AdminModuleLoaded());
  EXPECT_FALSE(fs::exists(main_ / "rmv_dir.adm" / "Admin.dll"));
  EXPECT_FALSE(fs::exists(main_ / "rmv_dir.adm" / "Admin.rsm"));
  EXPECT_TRUE(fs::exists(main_ / "Admin.rsm"));
  // Equal sizes show that the staged plain library replaced the administration module in the main
  // folder.
  EXPECT_EQ(fs::file_size(main_ / "Admin.dll"), fs::file_size(PLAIN_LIBRARY_PATH));
  EXPECT_EQ(EntryNames(), (std::vector<std::string>{"nlad", "InitTB_Adapt", "IEPC", "inXR"}));
}

TEST_F(EngineStart, StagedUpdateAskedAgain) {
  UseEngine(ENGINE_PATH);
  fs::copy_file(ADMIN_PATH, main_ / "Admin.dll");
  fs::create_directories(main_ / "rmv_dir.adm");
  fs::copy_file(PLAIN_LIBRARY_PATH, main_ / "rmv_dir.adm" / "Module.dll");
  // The second scan asks for the update again, so ENG_ApplyStagedUpdate answers
  // kStagedUpdateFailed, 1, after Module.dll was already applied; its missing companion is
  // accepted as not found.
  Script("nlad 1239 Module.dll\n");  // every scan answers the same
  EXPECT_EQ(MENU_StartEngine(Block()), kEngineLoaderError);
  EXPECT_EQ(ENG_LoaderCode(), 1);
  EXPECT_TRUE(fs::exists(main_ / "Module.dll"));
}

TEST_F(EngineStart, StagedModuleMissing) {
  UseEngine(ENGINE_PATH);
  fs::copy_file(ADMIN_PATH, main_ / "Admin.dll");
  // Nothing is staged under that name, so the first LDR_ApplyStagedFile fails and the code is 1.
  Script("nlad 1239 Missing.dll\n");
  EXPECT_EQ(MENU_StartEngine(Block()), kEngineLoaderError);
  EXPECT_EQ(ENG_LoaderCode(), 1);
}

TEST_F(EngineStart, LibsFolderGoesOnThePath) {
  UseEngine(ENGINE_PATH);
  // A PATH ending in its separator gets no second one before the appended folder.
  setenv("PATH", "/usr/bin;", 1);
  ASSERT_EQ(MENU_StartEngine(Block()), kEngineStarted);
  // The main folder is the parent of the folder that holds the running program.
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  // The expected folder is in Windows form with a trailing backslash, taken from the program's
  // grandparent folder.
  std::string libs = WindowsOf(fs::path(exe).parent_path().parent_path()) + "\\Libs\\";
  EXPECT_EQ(std::string(std::getenv("PATH")), "/usr/bin;" + libs);
}

TEST(EnginePath, AppendToPath) {
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  struct Case {
    const char* before;
    const char* folder;
    int32_t result;
    const char* after;
  } cases[] = {
      {"a;b", "C:\\Brev\\Libs\\", 0, "a;b;C:\\Brev\\Libs\\"},
      {"a;c:\\brev\\LIBS\\;b", "C:\\Brev\\Libs\\", 0, "a;c:\\brev\\LIBS\\;b"},  // already there
      {"a; ", "C:\\Brev\\Libs\\", 0, "a;C:\\Brev\\Libs\\"},
      {"a;\t\n", "X", 0, "a;X"},
      {"a;C:\\Brev\\Libs\\Old", "C:\\Brev\\Libs", 0, "a;C:\\Brev\\Libs\\Old;C:\\Brev\\Libs"},
      {"C:\\Brev\\Libs\\Old\\C:\\Brev\\Libs", "C:\\Brev\\Libs", 0,
       "C:\\Brev\\Libs\\Old\\C:\\Brev\\Libs;C:\\Brev\\Libs"},
      {"a", "", 87, "a"},
  };
  // The cases show that the comparison is of whole items ignoring case, so a longer path or an
  // item merely ending in the folder is no match, and that a trailing blank or whitespace item is
  // dropped before the folder is appended.
  for (const Case& c : cases) {
    setenv("PATH", c.before, 1);
    EXPECT_EQ(ENG_AppendToPath(c.folder), c.result) << c.before;
    EXPECT_STREQ(std::getenv("PATH"), c.after) << c.before;
  }
  EXPECT_EQ(ENG_AppendToPath(nullptr), 87);
  unsetenv("PATH");
  EXPECT_EQ(ENG_AppendToPath("X"), 203);
  // 32760 characters, a separator and "folder" make 32767, which with its terminator exceeds 32767
  // bytes: 111, and PATH is left as it was.
  std::string huge(32760, 'p');
  setenv("PATH", huge.c_str(), 1);
  EXPECT_EQ(ENG_AppendToPath("folder"), 111);
  EXPECT_EQ(std::string(std::getenv("PATH")), huge);
  setenv("PATH", saved.c_str(), 1);
}

TEST(EngineRecordBuild, RefusesAFolderTooLongForItsBuffer) {
  // engine need not be initialized: ENG_BuildEngineRecord clears it before anything else.
  EngineRecord engine;
  IntegratorRecord integrator{};
  // No installation: an empty record with its folder buffer.
  ASSERT_EQ(ENG_BuildEngineRecord(nullptr, 0, -1, &engine, &integrator), 0);
  EXPECT_EQ(engine.version, 7);
  EXPECT_EQ(engine.integrator, &integrator);
  EXPECT_EQ(engine.installations, nullptr);
  ASSERT_NE(engine.adaptersFolder, nullptr);
  EXPECT_STREQ(engine.adaptersFolder, "");
  // Even the empty record owns a folder buffer that the caller frees.
  std::free(engine.adaptersFolder);
  // A selected index outside count 1 is refused before any allocation, so there is nothing to
  // free.
  EXPECT_EQ(ENG_BuildEngineRecord(nullptr, 1, 3, &engine, &integrator), -4);

  // An adapters folder of 511 bytes becomes 512 with its backslash: no room for the
  // terminator in the 512-byte buffer.
  for (size_t length : {510u, 511u}) {
    InstallationRecord record{};
    record.folder = PATH_FromUtf8("Z:\\f");
    // The folder text is exactly length bytes: "Z:\" plus length - 3 letters.
    std::string folder = "Z:\\" + std::string(length - 3, 'a');
    record.adaptersFolder = PATH_FromUtf8(folder.c_str());
    ASSERT_NE(record.adaptersFolder, nullptr);
    int32_t r = ENG_BuildEngineRecord(&record, 1, 0, &engine, &integrator);
    EXPECT_EQ(r, length == 510u ? 0 : -3) << length;
    if (r == 0) {
      EXPECT_EQ(std::strlen(engine.adaptersFolder), 511u);
    }
    // The table and buffer are freed after the refused build too, as the caller owns them either
    // way.
    INTEG_FreeInstallationInfo(engine.installCount, engine.installations);
    std::free(engine.installations);
    std::free(engine.adaptersFolder);
    CFG_FreeRecordPaths(&record);
  }
}

// The whole chain on a copy of the sample installation: its configuration, the choice, the
// block with the adapters found there, then the engine started and stopped.
TEST_F(EngineStart, SampleInstallation) {
  fs::path sample = sample_installation::CopyTo(root_ / "sample");
  fs::copy_file(STD_ADAPTER_PATH, sample / "Adaptateurs" / "StdAdapter.dll",
                fs::copy_options::skip_existing);
  SysPath* config = PATH_FromNative((sample / "Integrateur" / "BrevoranConfig.ini").c_str());
  InstallationRecord records[kMaxConfiguredInstallations] = {};
  int32_t n = CFG_ReadInstallations(records, kMaxConfiguredInstallations, config);
  PATH_Free(config);
  int32_t selected = -1;
  // The sample configuration yields one selectable installation at index 0.
  ASSERT_EQ(CFG_SelectInstallation(records, n, &selected), 1);
  EXPECT_EQ(records[0].kind, 0);
  ASSERT_EQ(INTEG_BuildData(records, 1, selected, &block_), 0);
  CFG_FreeRecords(records, kMaxConfiguredInstallations);
  AdapterEntry standard;
  // The block built from the sample holds the standard adapter found in its Adaptateurs folder.
  EXPECT_EQ(INTEG_FindStandardAdapter(block_, "Standard32", &standard), 0);

  ASSERT_EQ(MENU_StartEngine(block_), kEngineStarted);
  EXPECT_EQ(EntryNames(), (std::vector<std::string>{"InitTB_Adapt", "IEPC", "inXR"}));
  EXPECT_EQ(std::string(ENG_GetEngineRecord()->installations[0].folder), WindowsOf(sample) + "\\");
  MENU_ShutdownEngine();
  EXPECT_EQ(EntryNames(),
            (std::vector<std::string>{"InitTB_Adapt", "IEPC", "inXR", "EEPC", "FTPC", "fiXR"}));
}

TEST(EngineWindow, DefaultHandlingOnceStarted) {
  winsys::WndClass wc;
  wc.proc = [](winsys::Window w, uint32_t m, winsys::WParam wp, winsys::LParam lp) {
    return static_cast<winsys::LResult>(
        ENG_WindowProc(reinterpret_cast<void*>(uintptr_t(w)), m, wp, lp));
  };
  wc.className = "brevoranMenu_kabo_class";
  ASSERT_NE(winsys::RegisterClass(wc), 0);
  winsys::Window w = winsys::CreateWindow(0, "brevoranMenu_kabo_class", "abcd", 0, 0, 0, 0, 0, 0, 0,
                                          nullptr, nullptr);
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(ENG_IsStarting());
  const uint32_t kGetTextLength = 0x000E;
  // No start is running, so ENG_WindowProc passes the message to default handling, which answers
  // the 4 characters of "abcd".
  EXPECT_EQ(ENG_WindowProc(reinterpret_cast<void*>(uintptr_t(w)), kGetTextLength, 0, 0), 4);
  winsys::DestroyWindow(w);
}

}  // namespace
