/*
 * Tests installation reading and selection against real folders. The InstallFolders fixture makes
 * a private temporary folder, and Install copies engine library fixtures into installation
 * folders. WriteConfig puts the configuration file in an "Integrateur" subfolder, so entries such
 * as "..\k1" resolve to folders beside it. Choose runs CFG_ReadInstallations, then
 * CFG_SelectInstallation, and returns the kinds kept. Expected paths are compared as the UTF-8
 * text of SysPath values built from native paths. The last tests pass selected records to the
 * integration data block, check its bytes, and read them back.
 */
#include "menuhost/installations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menuhost/adapter_registry.h"
#include "menuhost/integration_data.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"

namespace fs = std::filesystem;

namespace {

// Fixture libraries are files named name + ".dll" under the MENUHOST_FIXTURES folder.
fs::path Fixture(const std::string& name) { return fs::path(MENUHOST_FIXTURES) / (name + ".dll"); }

// Gives "<null>" for a null path or a failed conversion, so a failing comparison shows readable
// text.
std::string Utf8(const SysPath* p) {
  char text[1024] = "";
  if (p == nullptr || PATH_ToUtf8(p, text, sizeof text) != 0) return "<null>";
  return text;
}

// Builds the expected text for a native path through PATH_FromNative, so expectations on temporary
// folders follow its mapping.
std::string WindowsOf(const fs::path& native) {
  SysPath* p = PATH_FromNative(native.c_str());
  std::string s = Utf8(p);
  PATH_Free(p);
  return s;
}

// A private folder for one test, removed at the end.
class InstallFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the XXXXXX in the pattern buffer, which
    // then holds the new folder's name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/menuhost_inst_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // Frees all 64 slots. Slots never filled hold null paths, because records_ starts zeroed and
    // CFG_ReadInstallations clears every slot.
    CFG_FreeRecords(records_, kMaxConfiguredInstallations);
    fs::remove_all(root_);
  }

  // An installation folder holding the engine fixture under `engineName` and, when asked,
  // an "Adaptateurs" folder.
  fs::path Install(const std::string& folder, const std::string& engine, bool adapters = true,
                   const std::string& engineName = "Moteur.dll") {
    fs::path dir = root_ / folder;
    fs::create_directories(dir);
    // An empty engine name installs a folder with no library; overwriting lets tests reuse a
    // folder.
    if (!engine.empty())
      fs::copy_file(Fixture(engine), dir / engineName, fs::copy_options::overwrite_existing);
    if (adapters) fs::create_directories(dir / "Adaptateurs");
    return dir;
  }

  SysPath* WriteConfig(const std::string& text, const std::string& name = "BrevoranConfig.ini") {
    // With the file in root_/Integrateur, the entry ".." names root_ and "..\k1" names root_/k1.
    // Binary mode keeps CRLF line endings as written. The caller frees the returned path.
    fs::create_directories(root_ / "Integrateur");
    std::ofstream(root_ / "Integrateur" / name, std::ios::binary) << text;
    return PATH_FromNative((root_ / "Integrateur" / name).c_str());
  }

  // Reads and chooses; answers the kinds kept, in order.
  std::vector<int32_t> Choose(const std::string& ini, int32_t* selected) {
    SysPath* config = WriteConfig(ini);
    // Records from a previous call are overwritten, not freed, so tests that call Choose twice
    // free records_ in between.
    int32_t n = CFG_ReadInstallations(records_, kMaxConfiguredInstallations, config);
    PATH_Free(config);
    int32_t kept = CFG_SelectInstallation(records_, n, selected);
    std::vector<int32_t> kinds;
    for (int32_t i = 0; i < kept; ++i) kinds.push_back(records_[i].kind);
    return kinds;
  }

  fs::path root_;
  InstallationRecord records_[kMaxConfiguredInstallations] = {};
};

TEST_F(InstallFolders, ReadsFoldersRelativeToTheConfiguration) {
  // Six entries: ".." is root_, and the quoted value is trimmed and unquoted, with its backslash
  // taken as a separator. The empty value still counts, and "/opt/x" maps to a Windows path. The
  // two POSIX paths with a backslash in a name get no folder.
  SysPath* config = WriteConfig(
      "; installations\r\n[FOLDERS]\r\nmain=..\r\nquoted=  \"..\\Autre Dossier\"  "
      "\r\nempty=\r\nabs=/opt/x\r\nsplit=/opt/v\\x/inst\r\nagain=/opt/w\\y\r\n");
  FolderEntryRefusal refused;
  int32_t n = CFG_ReadInstallations(records_, kMaxConfiguredInstallations, config, &refused);
  PATH_Free(config);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(Utf8(records_[0].folder), WindowsOf(root_));
  EXPECT_EQ(Utf8(records_[1].folder), WindowsOf(root_ / "Autre Dossier"));
  EXPECT_EQ(records_[2].folder, nullptr);  // no value: an empty record
  EXPECT_EQ(Utf8(records_[3].folder), "Z:\\opt\\x");
  // A POSIX name holding a backslash is never split (v\x read as v, x): no folder, the first
  // such entry named.
  EXPECT_EQ(records_[4].folder, nullptr);
  EXPECT_EQ(records_[5].folder, nullptr);
  // Only the first refused entry is reported, named up to the end of the name that holds the
  // backslash.
  EXPECT_EQ(refused.entry, 4);
  EXPECT_EQ(refused.named, "/opt/v\\x");
}

TEST_F(InstallFolders, NoConfigurationGivesNoRecords) {
  EXPECT_EQ(CFG_ReadInstallations(records_, kMaxConfiguredInstallations, nullptr), 0);
  SysPath* missing = PATH_FromNative((root_ / "none.ini").c_str());
  EXPECT_EQ(CFG_ReadInstallations(records_, kMaxConfiguredInstallations, missing), 0);
  PATH_Free(missing);
  SysPath* other = WriteConfig("[other]\nmain=..\n");
  EXPECT_EQ(CFG_ReadInstallations(records_, kMaxConfiguredInstallations, other), 0);
  PATH_Free(other);
  // Section lookup ignores case but not blanks, so "[ folders ]" is not the folders section.
  SysPath* spaced = WriteConfig("[ folders ]\nmain=..\n");
  EXPECT_EQ(CFG_ReadInstallations(records_, kMaxConfiguredInstallations, spaced), 0);
  PATH_Free(spaced);
  int32_t selected = 5;
  EXPECT_EQ(CFG_SelectInstallation(records_, 0, &selected), 0);
  // selected is reset to -1 even when there are no records.
  EXPECT_EQ(selected, -1);
}

TEST_F(InstallFolders, AtMost64EntriesAreRead) {
  std::string ini = "[folders]\n";
  for (int i = 0; i < 70; ++i) ini += "k" + std::to_string(i) + "=dir" + std::to_string(i) + "\n";
  SysPath* config = WriteConfig(ini);
  // Only capacity entries are read; entry 63 resolves against the configuration's own folder.
  EXPECT_EQ(CFG_ReadInstallations(records_, kMaxConfiguredInstallations, config), 64);
  PATH_Free(config);
  EXPECT_EQ(Utf8(records_[63].folder), WindowsOf(root_ / "Integrateur" / "dir63"));
}

TEST_F(InstallFolders, PreferenceOrder) {
  Install("k0", "engine_kind0");
  Install("k1", "engine_kind1");
  Install("k2", "engine_kind2");
  // Kind 4 is installed without an adapters folder, since validation asks none of it.
  Install("k4", "engine_kind4", false);
  struct Case {
    const char* ini;
    std::vector<int32_t> kinds;
  } cases[] = {
      {"[folders]\na=..\\k1\nb=..\\k2\n", {2, 1}},
      {"[folders]\na=..\\k1\nb=..\\k2\nc=..\\k0\n", {0, 2, 1}},
      {"[folders]\na=..\\k4\nb=..\\k1\n", {1, 4}},
      {"[folders]\na=..\\k4\n", {4}},
  };
  for (const Case& c : cases) {
    int32_t selected = -1;
    EXPECT_EQ(Choose(c.ini, &selected), c.kinds) << c.ini;
    EXPECT_EQ(selected, 0) << c.ini;
    CFG_FreeRecords(records_, kMaxConfiguredInstallations);
  }
}

TEST_F(InstallFolders, RecordsOfTheChosenInstallation) {
  // The engine is found under a name other than "Moteur.dll", so the library is identified by its
  // content, not its name.
  fs::path k2 = Install("k2", "engine_kind2", true, "BrevMoteur.dll");
  fs::path k4 = Install("k4", "engine_kind4", false);
  int32_t selected = -1;
  ASSERT_EQ(Choose("[folders]\na=..\\k4\nb=..\\k2\n", &selected), (std::vector<int32_t>{2, 4}));
  const InstallationRecord& r = records_[0];
  EXPECT_EQ(Utf8(r.folder), WindowsOf(k2));
  EXPECT_EQ(Utf8(r.engineLibrary), WindowsOf(k2 / "BrevMoteur.dll"));
  EXPECT_EQ(Utf8(r.adaptersFolder), WindowsOf(k2 / "Adaptateurs"));
  EXPECT_EQ(r.version, 0x30000);
  EXPECT_STREQ(r.productName, "Le Dazor Scribane");
  EXPECT_EQ(records_[1].adaptersFolder, nullptr);  // kind 4 keeps none
  EXPECT_EQ(records_[1].version, 0x40002);
  // Slot 2 held no record after the read, and the selection left it cleared.
  EXPECT_EQ(records_[2].folder, nullptr);  // vacated records are cleared
}

TEST_F(InstallFolders, InvalidFoldersAreDropped) {
  Install("noadapters", "engine_kind0", false);
  Install("zero", "engine_zero_version");
  Install("nokind", "engine_no_kind");
  Install("other", "not_engine");
  Install("plain", "plain");
  Install("good", "engine_kind1");
  int32_t selected = -1;
  // Only "good" passes validation: the others fail on the folder, the adapters folder or
  // CFG_FindEngineFile, and their records are removed.
  auto kinds = Choose(
      "[folders]\na=..\\missing\nb=..\\noadapters\nc=..\\zero\nd=..\\nokind\ne=..\\other\nf=.."
      "\\plain\ng=..\\good\n",
      &selected);
  EXPECT_EQ(kinds, (std::vector<int32_t>{1}));
  EXPECT_EQ(Utf8(records_[0].folder), WindowsOf(root_ / "good"));
}

TEST_F(InstallFolders, FirstOfEachKindStays) {
  Install("first", "engine_kind2");
  Install("second", "engine_kind2");
  int32_t selected = -1;
  // Two installations of one kind: the earlier entry in the file stays.
  ASSERT_EQ(Choose("[folders]\na=..\\first\nb=..\\second\n", &selected), (std::vector<int32_t>{2}));
  EXPECT_EQ(Utf8(records_[0].folder), WindowsOf(root_ / "first"));
}

TEST_F(InstallFolders, BestFourKeptAndUnknownKindsLast) {
  Install("k3", "engine_kind3");
  Install("k5", "engine_kind5");
  Install("k4", "engine_kind4", false);
  Install("k1", "engine_kind1");
  Install("k0", "engine_kind0");
  Install("k2", "engine_kind2");
  int32_t selected = -1;
  // Kinds 1 and 4 rank first; 3 and 5 rank equal in last place and keep their file order, because
  // the sort is stable.
  EXPECT_EQ(Choose("[folders]\na=..\\k3\nb=..\\k5\nc=..\\k4\nd=..\\k1\n", &selected),
            (std::vector<int32_t>{1, 4, 3, 5}));  // kinds outside the order last, in file order
  EXPECT_EQ(selected, 0);
  CFG_FreeRecords(records_, kMaxConfiguredInstallations);
  // With six valid kinds, the sort gives 0, 2, 1, 4, 3, 5. Trimming to four drops 3 and 5, and
  // slot 4 is cleared.
  EXPECT_EQ(
      Choose("[folders]\na=..\\k3\nb=..\\k5\nc=..\\k4\nd=..\\k1\ne=..\\k0\nf=..\\k2\n", &selected),
      (std::vector<int32_t>{0, 2, 1, 4}));
  EXPECT_EQ(records_[4].folder, nullptr);
  CFG_FreeRecords(records_, kMaxConfiguredInstallations);
  EXPECT_EQ(Choose("[folders]\na=..\\k3\n", &selected), (std::vector<int32_t>{3}));
  EXPECT_EQ(selected, 0);
}

// The ".bak" file is not taken despite holding an engine, and the non-engine ".dll" is skipped.
// The uppercase ".DLL" is accepted.
TEST_F(InstallFolders, EngineFileIsTheFirstEngineInListingOrder) {
  fs::path dir = root_ / "many";
  fs::create_directories(dir);
  fs::copy_file(Fixture("not_engine"), dir / "a_other.dll");
  fs::copy_file(Fixture("engine_kind1"), dir / "c_engine.dll");
  fs::copy_file(Fixture("engine_kind2"), dir / "B_ENGINE.DLL");
  fs::copy_file(Fixture("engine_kind0"), dir / "0_engine.dll.bak");
  SysPath* folder = PATH_FromNative(dir.c_str());
  InstallationRecord r{};
  char name[256];
  ASSERT_EQ(CFG_FindEngineFile(folder, name, &r), 0);
  EXPECT_STREQ(name, "B_ENGINE.DLL");
  EXPECT_EQ(r.kind, 2);
  PATH_Free(folder);
  SysPath* empty = PATH_FromNative((root_ / "nothing").c_str());
  // A folder that does not exist yields the not-found result.
  EXPECT_EQ(CFG_FindEngineFile(empty, name, &r), 102);
  PATH_Free(empty);
}

TEST(Configuration, PathFromArguments) {
  char prog[] = "BrevoranMenu.exe", opt[] = "-if", val[] = "/etc/brev/config.ini", upper[] = "-IF";
  char* withValue[] = {prog, opt, val, nullptr};
  SysPath* p = CFG_ConfigPathFromArgs(3, withValue);
  EXPECT_EQ(Utf8(p), "Z:\\etc\\brev\\config.ini");
  PATH_Free(p);
  char* last[] = {prog, val, opt, nullptr};
  // "-if" as the last argument has no value, and "-IF" does not match, so both give null.
  EXPECT_EQ(CFG_ConfigPathFromArgs(3, last), nullptr);
  char* capitals[] = {prog, upper, val, nullptr};
  EXPECT_EQ(CFG_ConfigPathFromArgs(3, capitals), nullptr);
  char* programOnly[] = {opt, val, nullptr};  // entry 0 is never looked at
  EXPECT_EQ(CFG_ConfigPathFromArgs(2, programOnly), nullptr);
  // A POSIX name holding a backslash is never split (v\x read as v, x): refused and named.
  const struct {
    std::string given;
    const char* windows;  // NULL: refused
    std::string named;
    bool isFile;
  } cases[] = {
      {"/tmp/v\\x/BrevoranConfig.ini", nullptr, "/tmp/v\\x", false},
      {"/tmp/config\\x.ini", nullptr, "/tmp/config\\x.ini", true},
      {"Z:\\tmp\\v\\x.ini", "Z:\\tmp\\v\\x.ini", "", false},  // a Windows path: separators
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    std::string given = c.given;
    char* args[] = {prog, opt, given.data(), nullptr};
    SysPath* path = CFG_ConfigPathFromArgs(3, args);
    EXPECT_EQ(path == nullptr ? "<none>" : Utf8(path), c.windows ? c.windows : "<none>");
    PATH_Free(path);
    // isFile starts true to show that CFG_ConfigArgRefused resets it.
    bool isFile = true;
    EXPECT_EQ(CFG_ConfigArgRefused(3, args, &isFile), c.named);
    EXPECT_EQ(isFile, c.isFile);
  }
}

TEST(Configuration, DefaultPathIsBesideTheProgram) {
  SysPath* p = CFG_DefaultConfigPath();
  char exe[4096];
  // readlink does not terminate its output, hence the size - 1 limit and the explicit null.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  EXPECT_EQ(Utf8(p), WindowsOf(fs::path(exe).parent_path() / "BrevoranConfig.ini"));
  PATH_Free(p);
}

TEST_F(InstallFolders, BlockFromInstallationsAndAdapters) {
  fs::path k0 = Install("k0", "engine_kind0", true, "BrevMoteur.dll");
  Install("k4", "engine_kind4", false);
  fs::path adapters = k0 / "Adaptateurs";
  fs::copy_file(Fixture("adapter_std"), adapters / "StdAdapter.dll");
  fs::copy_file(Fixture("adapter_mail"), adapters / "MailAdapter.dll");
  fs::copy_file(Fixture("adapter_net"), adapters / "NetAdapter.dll");
  fs::copy_file(Fixture("adapter_no_equals"), adapters / "A_NoEquals.dll");
  fs::copy_file(Fixture("adapter_bad_patterns"), adapters / "B_Bad.dll");
  fs::copy_file(Fixture("adapter_other_id"), adapters / "C_OtherId.dll");
  fs::copy_file(Fixture("plain"), adapters / "D_Plain.dll");
  std::ofstream(adapters / "E_Text.dll") << "not a library";
  fs::create_directories(adapters / "F_Folder.dll");

  int32_t selected = -1;
  ASSERT_EQ(Choose("[folders]\na=..\\k4\nb=..\\k0\n", &selected), (std::vector<int32_t>{0, 4}));
  IntegrationData* block = nullptr;
  ASSERT_EQ(INTEG_BuildData(records_, 2, selected, &block), 0);

  const uint8_t* b = INTEG_DataBytes(block);
  // Reads a little-endian 32-bit word at a byte offset.
  auto at32 = [&](size_t o) {
    return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24;
  };
  auto text = [&](size_t o) { return std::string(reinterpret_cast<const char*>(b + o)); };
  EXPECT_EQ(at32(0), 2u);
  EXPECT_EQ(at32(4), 0u);
  // Installation entries start at byte 8 and take 712 bytes each. Within an entry: kind, version,
  // folder text from offset 8, engine file name at 520, adapters folder name at 584 and product
  // name at 648.
  EXPECT_EQ(at32(8), 0u);         // kind
  EXPECT_EQ(at32(12), 0x90001u);  // version 9.1
  EXPECT_EQ(text(16), WindowsOf(k0));
  EXPECT_EQ(text(8 + 520), "BrevMoteur.dll");
  EXPECT_EQ(text(8 + 584), "Adaptateurs");
  EXPECT_EQ(text(8 + 648), "Scribane");
  EXPECT_EQ(at32(8 + 712), 4u);
  EXPECT_EQ(text(8 + 712 + 520), "Moteur.dll");
  // The kind 4 entry has no adapters folder, so its name field is empty.
  EXPECT_EQ(text(8 + 712 + 584), "");
  EXPECT_EQ(text(8 + 712 + 648), "Verbo mage");

  // Adapters in listing order; only the three well-formed ones.
  ASSERT_EQ(INTEG_AdapterCount(block), 3);
  ASSERT_EQ(INTEG_HostCount(block), 4);
  AdapterEntry a;
  const char* files[] = {"MailAdapter.dll", "NetAdapter.dll", "StdAdapter.dll"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(INTEG_GetAdapter(block, i, &a));
    EXPECT_STREQ(a.fileName, files[i]);
  }
  ASSERT_TRUE(INTEG_GetAdapter(block, 1, &a));
  EXPECT_EQ(a.adapterFlags, 8u);
  ASSERT_EQ(INTEG_FindStandardAdapter(block, "Standard32", &a), 0);
  EXPECT_STREQ(a.fileName, "StdAdapter.dll");

  // Back to records.
  InstallationRecord back[4] = {};
  int32_t sel = -1;
  // INTEG_GetInstallations rebuilds full paths from the stored names, and the caller frees them.
  ASSERT_EQ(INTEG_GetInstallations(block, back, &sel), 2);
  EXPECT_EQ(sel, 0);
  EXPECT_EQ(Utf8(back[0].engineLibrary), WindowsOf(k0 / "BrevMoteur.dll"));
  EXPECT_EQ(Utf8(back[0].adaptersFolder), WindowsOf(adapters));
  EXPECT_EQ(back[1].adaptersFolder, nullptr);
  EXPECT_STREQ(back[1].productName, "Verbo mage");
  CFG_FreeRecords(back, 2);
  INTEG_FreeData(block);
}

TEST_F(InstallFolders, BlockBuildFailures) {
  Install("k0", "engine_kind0");
  Install("k4", "engine_kind4", false);
  int32_t selected = -1;
  ASSERT_EQ(Choose("[folders]\na=..\\k0\n", &selected).size(), 1u);
  // The block pointer starts non-null, so the test shows that a failed build resets it to null.
  IntegrationData* block = reinterpret_cast<IntegrationData*>(1);
  EXPECT_EQ(INTEG_BuildData(records_, 1, selected, &block), 6);  // no adapter in the folder
  EXPECT_EQ(block, nullptr);
  CFG_FreeRecords(records_, kMaxConfiguredInstallations);
  ASSERT_EQ(Choose("[folders]\na=..\\k4\n", &selected).size(), 1u);
  EXPECT_EQ(INTEG_BuildData(records_, 1, selected, &block), -1);  // kind 4: no adapters folder
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(ADREG_ReadAdapters(nullptr, &block), -1);
}

TEST(InstallationEntries, AtMostFourAreWritten) {
  InstallationRecord records[6] = {};
  for (int i = 0; i < 6; ++i) {
    std::string folder = "Z:\\inst" + std::to_string(i);
    records[i].kind = i;
    records[i].folder = PATH_FromUtf8(folder.c_str());
    records[i].engineLibrary = PATH_FromUtf8((folder + "\\Moteur.dll").c_str());
    std::snprintf(records[i].productName, sizeof records[i].productName, "P%d", i);
  }
  IntegrationData* block = INTEG_NewData();
  // Only four entries are written, so a selected index of 5 is refused.
  EXPECT_EQ(INTEG_SetInstallations(&block, records, 6, 5), -4);  // the selected one is not kept
  ASSERT_EQ(INTEG_SetInstallations(&block, records, 6, 1), 0);
  EXPECT_EQ(INTEG_InstallCount(block), 4);
  EXPECT_EQ(INTEG_SelectedIndex(block), 1);
  InstallationEntry e;
  ASSERT_TRUE(INTEG_GetInstallationEntry(block, 3, &e));
  EXPECT_STREQ(e.folder, "Z:\\inst3");
  EXPECT_STREQ(e.engineFile, "Moteur.dll");
  // A null adaptersFolder is written as an empty name, and the engine path is stored as its file
  // name only.
  EXPECT_STREQ(e.adaptersFolder, "");
  EXPECT_STREQ(e.productName, "P3");
  EXPECT_FALSE(INTEG_GetInstallationEntry(block, 4, &e));
  // The header after the four entries is untouched.
  EXPECT_EQ(INTEG_AdapterCount(block), 0);
  EXPECT_TRUE(INTEG_CheckData(INTEG_DataBytes(block), INTEG_DataSize(block)));
  INTEG_FreeData(block);
  CFG_FreeRecords(records, 6);
}

}  // namespace
