#include "platform/loader/module_loader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/system/fs_names.h"
#include "standins/engine/standin_script.h"
#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/system_faults.h"
#include "standins/winsys/atom_table.h"

namespace {

namespace fs = std::filesystem;

std::string Fixture(const char* name) { return std::string(LDR_FIXTURES) + "/" + name; }

// The system's path model of a POSIX path: Z:\ is the POSIX root.
std::string Win(const fs::path& p) {
  std::string s = "Z:" + p.string();
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

// Runtime, data and temporary folders of this program: the window system's state (atoms)
// never lands in the user's own.
const auto* const g_folders = brev_testing::InstallPrivateFolders();

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Each test: its own folder, installation copy, engine script and call log.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = fs::temp_directory_path() / "brevldr.XXXXXX";
    root_ = mkdtemp(tmpl.data());
    inst_ = root_ / "inst";
    fs::create_directories(inst_);
    setenv(engine_standin::kScriptVariable, (root_ / "script.txt").c_str(), 1);
    setenv(engine_standin::kLogVariable, (root_ / "calls.log").c_str(), 1);
  }
  void TearDown() override {
    LDR_FreeScannedModule();
    unsetenv(engine_standin::kScriptVariable);
    unsetenv(engine_standin::kLogVariable);
    fs::remove_all(root_);
  }
  void Script(const std::string& text) { WriteFile(root_ / "script.txt", text); }
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    std::ifstream in(root_ / "calls.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void Put(const std::string& source, const std::string& name) {
    fs::copy_file(source, inst_ / name, fs::copy_options::overwrite_existing);
  }
  LoaderRecord Record(char* engineName) {
    LoaderRecord r{};
    r.size = sizeof r;
    r.kind = 15;
    r.engineName = engineName;
    r.adminResult = 77;
    return r;
  }
  std::string Folder() const { return Win(inst_) + "\\"; }

  fs::path root_, inst_;
};

TEST_F(Loader, RecognisesOurOwnImagesOnly) {
  std::vector<uint8_t> engine;
  {
    std::string bytes = ReadFile(ENGINE_PATH);
    engine.assign(bytes.begin(), bytes.end());
  }
  auto variant = [&](const char* name, size_t at, uint8_t value) {
    std::string bytes(engine.begin(), engine.end());
    bytes[at] = char(value);
    WriteFile(inst_ / name, bytes);
  };
  variant("class32.dll", 4, 1);      // other class
  variant("bigendian.dll", 5, 2);    // other byte order
  variant("machine.dll", 18, 0x28);  // other architecture
  variant("object.dll", 16, 1);      // a relocatable object, not a module
  WriteFile(inst_ / "x.dll", "MZ this is text\n");
  WriteFile(inst_ / "short.dll",
            "\x7f"
            "ELF");
  // The identification and machine fields intact, the rest of the header cut off.
  WriteFile(inst_ / "cut.dll", std::string(engine.begin(), engine.begin() + 40));
  ASSERT_EQ(mkfifo((inst_ / "fifo.dll").c_str(), 0600), 0);  // never waited on

  struct Case {
    std::string file;
    int32_t image;
  } cases[] = {
      {Win(ENGINE_PATH), 1},           {Win(Fixture("nores.dll")), 1},
      {Win(inst_ / "class32.dll"), 0}, {Win(inst_ / "bigendian.dll"), 0},
      {Win(inst_ / "machine.dll"), 0}, {Win(inst_ / "object.dll"), 0},
      {Win(inst_ / "x.dll"), 0},       {Win(inst_ / "short.dll"), 0},
      {Win(inst_ / "cut.dll"), 0},     {Win(inst_ / "fifo.dll"), 0},
      {Win(inst_ / "missing.dll"), 0}, {Win(inst_), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LDR_IsWin32Image(c.file.c_str()), c.image) << c.file;
  EXPECT_EQ(LDR_IsWin32Image(nullptr), 0);
}

TEST_F(Loader, InternalNameAndPackedVersion) {
  char name[64];
  uint32_t version = 1;
  ASSERT_EQ(LDR_GetInternalName(Win(ENGINE_PATH).c_str(), name, sizeof name, &version), 1);
  EXPECT_STREQ(name, "BrevMoteur");
  EXPECT_EQ(version, uint32_t((9 * 256 + 1) << 16 | 2));  // 9.1.2
  ASSERT_EQ(LDR_GetInternalName(Win(Fixture("engine_v0.dll")).c_str(), name, 5, &version), 1);
  EXPECT_STREQ(name, "Brev");                 // cut to size - 1
  EXPECT_EQ(version, uint32_t(5 << 16 | 3));  // 0.5.3
  // The French block, whatever the first translation is.
  ASSERT_EQ(
      LDR_GetInternalName(Win(Fixture("english_first.dll")).c_str(), name, sizeof name, nullptr),
      1);
  EXPECT_STREQ(name, "BrevMoteur");
  ASSERT_EQ(LDR_GetInternalName(Win(ADMIN_PATH).c_str(), name, sizeof name, nullptr), 1);
  EXPECT_STREQ(name, "Scribane/Administrateur");
  EXPECT_EQ(LDR_GetInternalName(Win(Fixture("nores.dll")).c_str(), name, sizeof name, &version), 0);
  EXPECT_EQ(version, 0u);
  WriteFile(inst_ / "x.dll", "text");
  EXPECT_EQ(LDR_GetInternalName(Win(inst_ / "x.dll").c_str(), name, sizeof name, nullptr), 0);
}

TEST_F(Loader, ScanOfTheSampleInstallation) {
  sample_installation::CopyTo(inst_);
  char engine[100] = "stale";
  LoaderRecord rec = Record(engine);
  EXPECT_EQ(LDR_ScanModules(Folder().c_str(), &rec, sizeof engine), 0);
  EXPECT_STREQ(engine, "BrevMoteur.dll");
  EXPECT_EQ(rec.engineVersion, uint32_t((9 * 256 + 1) << 16 | 2));
  EXPECT_EQ(rec.adminModule, nullptr);
  EXPECT_EQ(rec.adminResult, 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(Loader, FirstEngineInListingOrderWinsAndOthersAreSkipped) {
  WriteFile(inst_ / "a-text.dll", "not a library");
  Put(Fixture("nores.dll"), "b-nores.dll");
  Put(Fixture("english_first.dll"), "C-second.DLL");
  Put(ENGINE_PATH, "d-third.dll");
  Put(ENGINE_PATH, ".hidden.dll");
  Put(ENGINE_PATH, "engine.so");
  fs::create_directories(inst_ / "folder.dll");
  char engine[100];
  LoaderRecord rec = Record(engine);
  EXPECT_EQ(LDR_FindModules(Folder().c_str(), ".dll", &rec, sizeof engine), 0);
  EXPECT_STREQ(engine, "C-second.DLL");
  EXPECT_EQ(rec.engineVersion, uint32_t((2 * 256 + 0) << 16 | 1));

  // A suffix without a dot gets one; a folder path without the final backslash still works.
  std::string folder = Win(inst_);
  EXPECT_EQ(LDR_FindModules(folder.c_str(), "so", &rec, sizeof engine), 0);
  EXPECT_STREQ(engine, "engine.so");
  // Without a name buffer the engine is not looked for.
  LoaderRecord noEngine = Record(nullptr);
  EXPECT_EQ(LDR_FindModules(Folder().c_str(), ".dll", &noEngine, 0), 0);
  EXPECT_EQ(noEngine.engineVersion, 0u);
}

TEST_F(Loader, EngineNameThatDoesNotFitIsSkipped) {
  Put(ENGINE_PATH, "AVeryLongEngineFileName.dll");
  Put(Fixture("engine_v0.dll"), "b.dll");
  char engine[100];
  std::memset(engine, 'x', sizeof engine);
  LoaderRecord rec = Record(engine);
  EXPECT_EQ(LDR_FindModules(Folder().c_str(), ".dll", &rec, 8), 0);
  EXPECT_STREQ(engine, "b.dll");
  EXPECT_EQ(engine[8], 'x');  // nothing written past the size given
  EXPECT_EQ(rec.engineVersion, uint32_t(5 << 16 | 3));
  EXPECT_EQ(LDR_FindModules(Folder().c_str(), ".dll", &rec, 5), 0);  // neither fits
  EXPECT_STREQ(engine, "");
}

TEST_F(Loader, AdministrationModuleAnswers) {
  sample_installation::CopyTo(inst_);
  Put(ADMIN_PATH, "Admin.dll");
  struct Case {
    const char* script;
    int16_t result;
  } cases[] = {
      {"", 0},
      {"nlad 0", 0},
      {"nlad 5", 0},
      {"nlad 1203", -1},
      {"nlad 1216", -1},
      {"nlad 1235", -1},
      {"nlad 1239 BrevMoteur.dll", 1239},
  };
  for (const Case& c : cases) {
    Script(c.script);
    char engine[100];
    int hostData = 0;
    LoaderRecord rec = Record(engine);
    rec.hostData = &hostData;
    LDR_FreeScannedModule();
    EXPECT_EQ(LDR_ScanModules(Folder().c_str(), &rec, sizeof engine), c.result) << c.script;
    EXPECT_NE(rec.adminModule, nullptr);
    EXPECT_STREQ(engine, "BrevMoteur.dll");
    if (c.result == 1239) {
      EXPECT_STREQ(rec.stagedName, "BrevMoteur.dll");
    }
    int32_t answer = 0;
    if (std::strlen(c.script) > 5) answer = std::atoi(c.script + 5);
    EXPECT_EQ(LDR_GetAdminResult(), answer) << c.script;
  }
  EXPECT_EQ(Log().front(), "nlad kind=15 engine=BrevMoteur.dll host=yes");
  EXPECT_EQ(Log().size(), std::size(cases));
}

TEST_F(Loader, AdministrationModuleWithoutEntryOrThatCannotLoad) {
  Put(ENGINE_PATH, "BrevMoteur.dll");
  Put(Fixture("admin_nonlad.dll"), "admin.dll");
  char engine[100];
  LoaderRecord rec = Record(engine);
  EXPECT_EQ(LDR_ScanModules(Folder().c_str(), &rec, sizeof engine), 0);
  EXPECT_NE(rec.adminModule, nullptr);
  EXPECT_EQ(LDR_FindAdminModule(Folder().c_str()), rec.adminModule);
  EXPECT_TRUE(Log().empty());  // not called

  fs::remove(inst_ / "admin.dll");
  Put(Fixture("admin_broken.dll"), "admin.dll");
  LDR_FreeScannedModule();
  EXPECT_EQ(LDR_FindModules(Folder().c_str(), ".dll", &rec, sizeof engine), -1);
  EXPECT_EQ(rec.adminModule, nullptr);
  EXPECT_STREQ(engine, "BrevMoteur.dll");  // the engine is still found
  EXPECT_EQ(LDR_ScanModules(Folder().c_str(), &rec, sizeof engine), -1);
  EXPECT_EQ(LDR_FindAdminModule(Folder().c_str()), nullptr);
}

TEST_F(Loader, AdministrationModuleFoundThroughAGlobalAtom) {
  // The global atom table is per user: keep this test's atoms in its own runtime folder.
  fs::create_directories(root_ / "run");
  fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  const std::string programRuntime = std::getenv("XDG_RUNTIME_DIR");
  setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  Put(ENGINE_PATH, "BrevMoteur.dll");
  Put(ADMIN_PATH, "admin.dll");
  std::u16string folder;
  for (char c : Folder()) folder += char16_t(static_cast<unsigned char>(c));
  winsys::Atom atom = winsys::GlobalAddAtom(folder.c_str());
  ASSERT_NE(atom, 0);
  void* admin = LDR_FindAdminModuleByAtom(atom);
  EXPECT_NE(admin, nullptr);
  EXPECT_TRUE(Log().empty());  // found, not called
  winsys::GlobalDeleteAtom(atom);
  EXPECT_EQ(LDR_FindAdminModuleByAtom(atom), nullptr);  // the atom is gone
  EXPECT_EQ(LDR_FindAdminModuleByAtom(0), nullptr);
  setenv("XDG_RUNTIME_DIR", programRuntime.c_str(), 1);
}

TEST(LoaderPaths, StagingFolderNames) {
  struct InCase {
    const char* path;
    int32_t result, isFolder;
  } in[] = {
      {"C:\\App\\RMV_DIR.ADM\\", 1, 1},
      {"C:\\App\\rmv_dir.adm", 1, 1},
      {"C:\\App\\rmv_dir.adm\\x.dll", 1, 0},
      {"C:\\App\\rmv_dir.admx", 0, 0},
      {"rmv_dir.adm\\x", 1, 0},
      {"C:\\App\\xrmv_dir.adm\\", 0, 0},
      {"C:\\App\\rmv_dir.adm\\\\", 1, 0},
      {"", 0, 0},
  };
  for (const InCase& c : in) {
    int32_t isFolder = 9;
    EXPECT_EQ(LDR_InStagingFolder(c.path, &isFolder), c.result) << c.path;
    EXPECT_EQ(isFolder, c.isFolder) << c.path;
  }
  std::string longPath = "C:\\" + std::string(250, 'a') + "\\rmv_dir.adm";
  EXPECT_EQ(LDR_InStagingFolder(longPath.c_str(), nullptr), 0);

  struct ForCase {
    const char* folder;
    const char* staging;
  } forCases[] = {
      {"C:\\App", "C:\\App\\rmv_dir.adm"},
      {"C:\\App\\", "C:\\App\\rmv_dir.adm"},
      {"C:\\App\\Rmv_Dir.Adm", "C:\\App\\Rmv_Dir.Adm\\"},
      {"C:\\App\\rmv_dir.adm\\sub", ""},
      {"", ""},
  };
  for (const ForCase& c : forCases) {
    char out[64] = "junk";
    EXPECT_EQ(LDR_StagingFolderFor(c.folder, out, sizeof out), int32_t(std::strlen(c.staging)));
    EXPECT_STREQ(out, c.staging) << c.folder;
  }
  char tiny[8];
  EXPECT_EQ(LDR_StagingFolderFor("C:\\App", tiny, sizeof tiny), -1);
  EXPECT_STREQ(tiny, "");

  struct AbsCase {
    const char* path;
    int32_t absolute;
  } abs[] = {{"C:\\x", 1},   {"z:\\", 1}, {"C:x", 0},   {"\\\\server\\share", 1},
             {"\\\\\\x", 0}, {"\\x", 0},  {"x.dll", 0}, {"1:\\x", 0}};
  for (const AbsCase& c : abs) EXPECT_EQ(LDR_IsAbsolutePath(c.path), c.absolute) << c.path;
}

TEST_F(Loader, FileExists) {
  WriteFile(inst_ / "f.dll", "x");
  int32_t isFolder = 9;
  EXPECT_EQ(LDR_FileExists(Win(inst_ / "f.dll").c_str(), &isFolder), 1);
  EXPECT_EQ(isFolder, 0);
  EXPECT_EQ(LDR_FileExists(Win(inst_ / "F.DLL").c_str(), &isFolder), 1);  // any letter case
  EXPECT_EQ(LDR_FileExists(Win(inst_).c_str(), &isFolder), 1);
  EXPECT_EQ(isFolder, 1);
  EXPECT_EQ(LDR_FileExists(Win(inst_ / "g.dll").c_str(), &isFolder), 0);
  EXPECT_EQ(isFolder, 0);
}

TEST_F(Loader, StagingWritesCompanionsOnlyWhenNamesDiffer) {
  fs::create_directories(root_ / "src");
  WriteFile(root_ / "src" / "a.dll", "new a");
  const std::string src = Win(root_ / "src" / "a.dll");
  const fs::path staging = inst_ / "rmv_dir.adm";

  // The staging folder gets its mode whatever the umask.
  const mode_t was = umask(077);
  EXPECT_EQ(LDR_StageFile(Folder().c_str(), src.c_str(), "A.DLL", 0), 0);
  umask(was);
  EXPECT_EQ(ReadFile(staging / "a.dll"), "new a");
  EXPECT_FALSE(fs::exists(staging / "a.dll.trg"));
  struct stat st;
  ASSERT_EQ(stat(staging.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  EXPECT_EQ(LDR_StageFile(Folder().c_str(), src.c_str(), "b.dll", 1), 0);
  EXPECT_EQ(ReadFile(staging / "a.dll.trg"), std::string("b.dll\0", 6));

  // Without overwrite an existing staged copy (and its companion) stays.
  WriteFile(root_ / "src" / "a.dll", "newer a");
  EXPECT_EQ(LDR_StageFile(Folder().c_str(), src.c_str(), "c.dll", 0), 0);
  EXPECT_EQ(ReadFile(staging / "a.dll"), "new a");
  EXPECT_EQ(ReadFile(staging / "a.dll.trg"), std::string("b.dll\0", 6));
  // With overwrite both are replaced; the companion is in the OEM code page (é is 0x82).
  EXPECT_EQ(LDR_StageFile(Folder().c_str(), src.c_str(), "\xE9t\xE9.dll", 1), 0);
  EXPECT_EQ(ReadFile(staging / "a.dll"), "newer a");
  EXPECT_EQ(ReadFile(staging / "a.dll.trg"), std::string("\x82t\x82.dll\0", 8));

  // A companion that cannot be written (a pipe in its place, not waited on): the error is
  // returned and the staged copy goes with it.
  fs::remove(staging / "a.dll.trg");
  ASSERT_EQ(mkfifo((staging / "a.dll.trg").c_str(), 0600), 0);
  EXPECT_NE(LDR_StageFile(Folder().c_str(), src.c_str(), "d.dll", 1), 0);
  EXPECT_FALSE(fs::exists(staging / "a.dll"));
}

TEST_F(Loader, StagingErrors) {
  fs::create_directories(root_ / "src");
  WriteFile(root_ / "src" / "a.dll", "a");
  fs::create_directories(inst_ / "rmv_dir.adm");
  WriteFile(inst_ / "rmv_dir.adm" / "s.dll", "s");
  ASSERT_EQ(mkfifo((root_ / "src" / "pipe.dll").c_str(), 0600), 0);
  struct Case {
    std::string dest, source;
    const char* finalName;
    int32_t result;
  } cases[] = {
      {Folder(), Win(root_ / "src" / "missing.dll"), nullptr, 2},
      {Folder(), Win(root_ / "src"), nullptr, 2},                      // a folder
      {Folder(), Win(root_ / "src" / "pipe.dll"), nullptr, 2},         // not a file
      {Folder(), Win(inst_ / "rmv_dir.adm" / "s.dll"), nullptr, 161},  // already staged
      {Win(inst_ / "rmv_dir.adm" / "sub"), Win(root_ / "src" / "a.dll"), nullptr, 161},
      {Folder(), Win(root_ / "src" / "a.dll"), "..\\evil.dll", 161},  // final name outside
      {Folder(), Win(root_ / "src" / "a.dll"), "Z:\\tmp\\evil.dll", 161},
      // A destination that does not exist: its path is not found (the source is there).
      {Win(root_ / "nowhere"), Win(root_ / "src" / "a.dll"), nullptr, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LDR_StageFile(c.dest.c_str(), c.source.c_str(), c.finalName, 1), c.result)
        << c.source;
  }
  EXPECT_FALSE(fs::exists(inst_ / "rmv_dir.adm" / "a.dll"));
}

TEST_F(Loader, ApplyMovesTheStagedCopyIntoPlace) {
  fs::create_directories(root_ / "src");
  WriteFile(inst_ / "a.dll", "old a");
  WriteFile(root_ / "src" / "a.dll", "new a");
  ASSERT_EQ(LDR_StageFile(Folder().c_str(), Win(root_ / "src" / "a.dll").c_str(), nullptr, 0), 0);
  EXPECT_EQ(LDR_ApplyStagedFile(Win(inst_).c_str(), "a.dll", 0), 0);
  EXPECT_EQ(ReadFile(inst_ / "a.dll"), "new a");
  EXPECT_FALSE(fs::exists(inst_ / "rmv_dir.adm"));  // emptied and removed

  // With a companion, the file lands under the companion's name.
  ASSERT_EQ(LDR_StageFile(Folder().c_str(), Win(root_ / "src" / "a.dll").c_str(), "\xE9.dll", 0),
            0);
  fs::rename(inst_ / "rmv_dir.adm" / "a.dll.trg", inst_ / "rmv_dir.adm" / "a.dll.TRG");
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), "A.DLL", 0), 0);  // any letter case
  EXPECT_EQ(ReadFile(inst_ / "\xC3\xA9.dll"), "new a");             // UTF-8 on disk
  EXPECT_FALSE(fs::exists(inst_ / "rmv_dir.adm"));

  // An absolute name inside the destination.
  ASSERT_EQ(LDR_StageFile(Folder().c_str(), Win(root_ / "src" / "a.dll").c_str(), nullptr, 0), 0);
  WriteFile(inst_ / "a.dll", "old again");
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), Win(inst_ / "a.dll").c_str(), 0), 0);
  EXPECT_EQ(ReadFile(inst_ / "a.dll"), "new a");
}

// Applying an update writes the file beside the old one, puts it on disk and renames it over
// the old one before the folder's entry goes to disk: a failure keeps the old file and the
// update for the next start; a crash at any step leaves the old file or the new one, whole.
TEST_F(Loader, ApplyReplacesTheFileInOneStep) {
  const fs::path staging = inst_ / "rmv_dir.adm";
  const std::string target = (inst_ / "a.dll").string();
  const std::string temp = target + ".ldr-new";
  const std::string folder = inst_.string();
  auto stage = [&] {
    fs::create_directories(staging);
    WriteFile(staging / "a.dll", "new a");
    WriteFile(inst_ / "a.dll", "old a");
  };
  stage();
  system_faults::StartLog();
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0), 0);
  const std::vector<std::string> log = system_faults::Log();
  system_faults::StopLog();
  const std::vector<std::string> replacing = {"fsync " + temp, "rename " + temp + " " + target,
                                              "fsync " + folder};
  EXPECT_NE(std::search(log.begin(), log.end(), replacing.begin(), replacing.end()), log.end())
      << ::testing::PrintToString(log);
  for (const std::string& line : log) EXPECT_NE(line, "unlink " + target);
  EXPECT_EQ(ReadFile(inst_ / "a.dll"), "new a");

  struct Fault {
    const char* name;
    const char* call;
    std::string watched;
    int error;
  } faults[] = {
      {"the rename fails", "rename", target, EIO},
      {"the disk is full", "fsync", temp, ENOSPC},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    stage();
    system_faults::Arm(f.call, f.watched, f.error);
    EXPECT_NE(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0), 0);
    EXPECT_TRUE(system_faults::AllStruck());
    system_faults::Disarm();
    EXPECT_EQ(ReadFile(inst_ / "a.dll"), "old a");
    EXPECT_EQ(ReadFile(staging / "a.dll"), "new a");
    EXPECT_FALSE(fs::exists(temp));
  }

  struct Kill {
    const char* name;
    const char* call;
    std::string watched;
    int skip;
    const char* expected;
  } kills[] = {
      {"before the new file goes to disk", "fsync", temp, 0, "old a"},
      {"before the rename", "rename", target, 0, "old a"},
      {"before the folder goes to disk", "fsync", folder, 1, "new a"},
  };
  for (const Kill& k : kills) {
    SCOPED_TRACE(k.name);
    stage();
    ASSERT_EQ(system_faults::CrashDuring(k.call, k.watched, k.skip,
                                         [&] { LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0); }),
              system_faults::kKilledAtTheFault);
    EXPECT_EQ(ReadFile(inst_ / "a.dll"), k.expected);
    EXPECT_EQ(ReadFile(staging / "a.dll"), "new a");  // applied again at the next start
    // The next start applies it.
    EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0), 0);
    EXPECT_EQ(ReadFile(inst_ / "a.dll"), "new a");
    EXPECT_FALSE(fs::exists(temp));
  }
}

TEST_F(Loader, ApplyWithNothingStaged) {
  fs::create_directories(inst_ / "rmv_dir.adm");
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 1), 2);
  EXPECT_FALSE(fs::exists(inst_ / "rmv_dir.adm"));
  fs::create_directories(inst_ / "rmv_dir.adm" / "a.dll");  // a folder is not a staged copy
  WriteFile(inst_ / "rmv_dir.adm" / "other.dll", "o");
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 1), 2);
  EXPECT_TRUE(fs::exists(inst_ / "rmv_dir.adm" / "other.dll"));  // not empty: kept
}

TEST_F(Loader, CompanionsThatCannotBeTrusted) {
  const fs::path staging = inst_ / "rmv_dir.adm";
  struct Case {
    std::string companion;
    int32_t result;
  } cases[] = {
      {std::string(300, 'x'), 1392},
      {std::string(255, 'y') + '\0', 1392},  // 256 bytes
      {std::string("..\\evil.dll\0", 12), 161},
      {std::string("sub\\evil.dll\0", 13), 161},
      {Win(root_ / "evil.dll") + '\0', 161},  // absolute, outside
      {std::string("rmv_dir.adm\0", 12), 161},
      {std::string("\0", 1), 161},  // empty name
  };
  for (const Case& c : cases) {
    fs::create_directories(staging);
    WriteFile(staging / "a.dll", "update");
    WriteFile(staging / "a.dll.trg", c.companion);
    EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0), c.result) << c.companion;
    EXPECT_TRUE(fs::exists(staging / "a.dll"));  // kept without a forced clean-up
    EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 1), c.result) << c.companion;
    EXPECT_FALSE(fs::exists(staging));  // dropped with it, and the empty folder removed
    EXPECT_FALSE(fs::exists(root_ / "evil.dll"));
    EXPECT_FALSE(fs::exists(inst_ / "a.dll"));
  }
  // A companion that is a pipe cannot be read whole; it is not waited on.
  fs::create_directories(staging);
  WriteFile(staging / "a.dll", "update");
  ASSERT_EQ(mkfifo((staging / "a.dll.trg").c_str(), 0600), 0);
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0), 1392);
  EXPECT_TRUE(fs::exists(staging / "a.dll"));
  fs::remove_all(staging);
  // An absolute companion name inside the destination is fine.
  fs::create_directories(staging);
  WriteFile(staging / "a.dll", "update");
  WriteFile(staging / "a.dll.trg", Win(inst_ / "b.dll") + '\0');
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0), 0);
  EXPECT_EQ(ReadFile(inst_ / "b.dll"), "update");
}

TEST_F(Loader, NamesFromTheAdministrationModuleStayInside) {
  const fs::path staging = inst_ / "rmv_dir.adm";
  fs::create_directories(staging);
  WriteFile(staging / "evil.dll", "update");
  fs::create_directories(root_ / "other");
  for (const std::string& name :
       {std::string("..\\evil.dll"), Win(root_ / "other" / "evil.dll"),
        std::string("a/../evil.dll"), Win(inst_ / ".." / "evil.dll"), std::string("rmv_dir.adm")}) {
    EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), name.c_str(), 1), 161) << name;
  }
  EXPECT_FALSE(fs::exists(root_ / "evil.dll"));
  EXPECT_FALSE(fs::exists(root_ / "other" / "evil.dll"));
  EXPECT_TRUE(fs::exists(staging / "evil.dll"));
}

TEST_F(Loader, StagingFolderAsDestinationIsRefused) {
  // The final file would be the staged copy itself: applying must not consume it.
  const fs::path staging = inst_ / "rmv_dir.adm";
  fs::create_directories(staging);
  WriteFile(staging / "a.dll", "update");
  for (int32_t force : {0, 1}) {
    EXPECT_EQ(LDR_ApplyStagedFile(Win(staging).c_str(), "a.dll", force), 161);
    EXPECT_EQ(ReadFile(staging / "a.dll"), "update");
  }
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0), 0);
  EXPECT_EQ(ReadFile(inst_ / "a.dll"), "update");
}

TEST_F(Loader, FailedCopyKeepsTheUpdateUnlessACleanUpIsForced) {
  const fs::path staging = inst_ / "rmv_dir.adm";
  auto stage = [&] {
    fs::create_directories(staging);
    WriteFile(staging / "a.dll", "update");
    WriteFile(staging / "a.dll.trg", std::string("b.dll\0", 6));
  };
  stage();
  fs::create_directories(inst_ / "b.dll" / "busy");  // the target cannot be replaced
  EXPECT_NE(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0), 0);
  EXPECT_EQ(ReadFile(staging / "a.dll"), "update");
  EXPECT_TRUE(fs::exists(staging / "a.dll.trg"));
  // A forced clean-up drops the update and its companion; the target stays as it was.
  EXPECT_NE(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 1), 0);
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_TRUE(fs::is_directory(inst_ / "b.dll" / "busy"));
  // Kept, it is applied by the next start.
  stage();
  EXPECT_NE(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0), 0);
  fs::remove_all(inst_ / "b.dll");
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0), 0);
  EXPECT_EQ(ReadFile(inst_ / "b.dll"), "update");
  EXPECT_FALSE(fs::exists(staging));

  // A target folder that is missing: path not found, never "nothing staged" (2).
  fs::create_directories(staging);
  WriteFile(staging / "c.dll", "update");
  const std::string missing = Win(inst_ / "sub" / "c.dll");
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), missing.c_str(), 0), 3);
  EXPECT_EQ(ReadFile(staging / "c.dll"), "update");
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), missing.c_str(), 1), 3);
  EXPECT_FALSE(fs::exists(staging));
}

// A write past the process's file-size limit fails the copy like a full disk: the target and,
// without a forced clean-up, the staged copy stay; nothing ends the process.
TEST_F(Loader, CopyPastTheFileSizeLimitFailsAsADiskFull) {
  const fs::path staging = inst_ / "rmv_dir.adm";
  fs::create_directories(staging);
  WriteFile(staging / "a.dll", std::string(64 * 1024, 'u'));
  WriteFile(inst_ / "a.dll", "old");
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const int32_t kept = LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 0);
  const int32_t forced = LDR_ApplyStagedFile(Folder().c_str(), "a.dll", 1);
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(kept, 112);
  EXPECT_EQ(forced, 112);
  EXPECT_EQ(ReadFile(inst_ / "a.dll"), "old");
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(std::distance(fs::directory_iterator(inst_), {}), 1) << "no temporary file left";
}

TEST_F(Loader, StagedEngineUpdateThroughTheAdministrationModule) {
  sample_installation::CopyTo(inst_);
  Put(ADMIN_PATH, "Admin.dll");
  // A newer engine is staged; the administration module announces it.
  ASSERT_EQ(
      LDR_StageFile(Folder().c_str(), Win(Fixture("engine_v0.dll")).c_str(), "BrevMoteur.dll", 0),
      0);
  Script("nlad 1239 engine_v0.dll\nnlad 0\n");
  char engine[100];
  LoaderRecord rec = Record(engine);
  ASSERT_EQ(LDR_ScanModules(Folder().c_str(), &rec, sizeof engine), 1239);
  EXPECT_EQ(rec.engineVersion, uint32_t((9 * 256 + 1) << 16 | 2));
  LDR_FreeScannedModule();
  rec.adminModule = nullptr;
  EXPECT_EQ(LDR_ApplyStagedFile(Folder().c_str(), rec.stagedName, 1), 0);
  EXPECT_EQ(LDR_ScanModules(Folder().c_str(), &rec, sizeof engine), 0);
  EXPECT_STREQ(engine, "BrevMoteur.dll");
  EXPECT_EQ(rec.engineVersion, uint32_t(5 << 16 | 3));  // the staged engine is in place
  EXPECT_FALSE(fs::exists(inst_ / "rmv_dir.adm"));
}

TEST_F(Loader, OemSettingDoesNotChangeWhatIsFound) {
  Put(ENGINE_PATH, "\xC3\xA9ngine.dll");  // "éngine.dll" on disk
  FS_SetFileApisToOem(true);
  char engine[100];
  LoaderRecord rec = Record(engine);
  EXPECT_EQ(LDR_FindModules(Folder().c_str(), ".dll", &rec, sizeof engine), 0);
  EXPECT_TRUE(FS_AreFileApisOem());  // restored after the version queries
  FS_SetFileApisToOem(false);
  EXPECT_STREQ(engine, "\xE9ngine.dll");  // ANSI
}

}  // namespace
