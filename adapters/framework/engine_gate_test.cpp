/*
 * Exercises engine_gate against fixture DLLs and temporary folders. Paths are built in POSIX form
 * and turned into Windows form by Win before they reach the gate. Because the feature cache lives
 * for the whole process, the gate tests reset it before each case and once more at the end.
 */
#include "adapters/framework/engine_gate.h"

#include <filesystem>
#include <string>

#include "adapters/framework/framework_test_env.h"
#include "interfaces/engine_records.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_path.h"

namespace {

using namespace framework_testing;
namespace fs = std::filesystem;

// Joins the fixture directory and a file name in POSIX form.
std::string Fixture(const char* name) { return std::string(FRAMEWORK_FIXTURES) + "/" + name; }

// Converts to Windows form before loading; returns null when loading fails.
SysLibrary* Load(const std::string& posix) {
  SysPath* path = PATH_FromUtf8(Win(posix).c_str());
  SysLibrary* library = DLIB_Load(path);
  PATH_Free(path);
  return library;
}

// Returns the last path component of the loaded library, which shows which file a search picked.
std::string LoadedFile(SysLibrary* library) {
  SysPath* path = DLIB_GetPath(library);
  char name[260] = {};
  PATH_GetLastComponent(path, name, sizeof name);
  PATH_Free(path);
  return name;
}

// Traces: (4, 80, 0) gives "4.8" because 80 % 10 is 0 and 80 / 10 is 8; (1, 5, 12345) keeps all
// five build digits because %04u only sets a minimum width. The returned length must equal strlen
// of the text.
TEST(EngineGateTest, VersionTexts) {
  struct Case {
    uint32_t packed;
    const char* text;
  } cases[] = {
      {PackVersion(4, 83, 0), "4.83"},          {PackVersion(4, 80, 0), "4.8"},
      {PackVersion(3, 4, 0), "3.04"},           {PackVersion(4, 1, 1), "4.01.0001"},
      {PackVersion(2, 90, 0), "2.9"},           {PackVersion(10, 0, 0), "10.0"},
      {PackVersion(1, 5, 12345), "1.05.12345"},
  };
  for (const Case& c : cases) {
    char buffer[32];
    EXPECT_EQ(ADAPT_FormatVersion(buffer, c.packed), static_cast<int32_t>(strlen(c.text)));
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(EngineGateTest, FileVersionsAndInternalNames) {
  const std::string engine = Win(Fixture("engine_4_83.dll"));
  // The file version's build is 0 for this fixture, unlike the product version build of 7 read by
  // ADAPT_GetModuleVersion.
  EXPECT_EQ(ADAPT_GetFileVersion(engine.c_str()), PackVersion(4, 83, 0));
  // The build of a module's version comes from its product version.
  EXPECT_EQ(ADAPT_GetModuleVersion(nullptr, engine.c_str()), PackVersion(4, 83, 7));
  SysLibrary* loaded = Load(Fixture("engine_4_83.dll"));
  ASSERT_NE(loaded, nullptr);
  // The same version is expected when it is read through the loaded module's handle instead of the
  // file name.
  EXPECT_EQ(ADAPT_GetModuleVersion(DLIB_GetHandle(loaded), nullptr), PackVersion(4, 83, 7));
  DLIB_Unload(loaded);
  const std::string text = NewFolder("versions") + "/text.dll";
  WriteAll(text, "not a library");
  // A file without version information gives 0. A null name gives 0 as well, because PathOfAnsi
  // returns null and FixedInfo fails.
  EXPECT_EQ(ADAPT_GetFileVersion(Win(text).c_str()), 0u);
  EXPECT_EQ(ADAPT_GetFileVersion(nullptr), 0u);

  char name[16];
  EXPECT_EQ(ADAPT_ReadInternalName(engine.c_str(), name, sizeof name), 1);
  EXPECT_STREQ(name, "BrevMoteur");
  EXPECT_EQ(ADAPT_ReadInternalName(Win(Fixture("plain.dll")).c_str(), name, sizeof name), 1);
  EXPECT_STREQ(name, "Autre");
  // A file that is not a library has no internal name, so the call answers 0.
  EXPECT_EQ(ADAPT_ReadInternalName(Win(text).c_str(), name, sizeof name), 0);
}

TEST(EngineGateTest, FeaturesByKindAndEngineVersion) {
  // Resets first, since another test may have left an engine noted in the process-wide cache.
  ADAPT_ResetFeatureGate();
  // Before an engine is loaded.
  EXPECT_EQ(ADAPT_EngineFeatureGate(0), 0u);
  EXPECT_EQ(ADAPT_EngineFeatureGate(kFeatureVersionQuery | 6), kNoEngineVersion);

  // Traces: kind 1 with 3.4.0 passes only features 4 and 5 (minimum 2.30, the others 3.30), giving
  // 0x30. plain.dll has no version, so kind 2 gets only the uncompared features 0 to 3, giving
  // 0x0F. Kind 3 has no table row and gets nothing.
  struct Case {
    const char* label;
    const char* engine;
    int32_t kind;
    uint32_t bits;  // features 0-7 expected available
  } cases[] = {
      {"kind 0, 4.83.7: everything", "engine_4_83.dll", 0, 0xFF},
      {"kind 0, 3.4.0: features 0 and 1", "engine_3_04.dll", 0, 0x03},
      {"kind 1, 3.4.0: features 4 and 5", "engine_3_04.dll", 1, 0x30},
      {"kind 2, no version: features 0-3 without comparing", "plain.dll", 2, 0x0F},
      {"kind 2, 4.83.7", "engine_4_83.dll", 2, 0xFF},
      {"kind 3: nothing", "engine_4_83.dll", 3, 0x00},
      {"kind 4, 3.4.0: everything", "engine_3_04.dll", 4, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Resets each case, because the engine version is read only at the first note after a reset.
    ADAPT_ResetFeatureGate();
    SysLibrary* engine = Load(Fixture(c.engine));
    ASSERT_NE(engine, nullptr);
    ADAPT_NoteEngineLoaded(engine, c.kind);
    uint32_t bits = 0;
    for (uint32_t f = 0; f < 8; ++f) bits |= ADAPT_EngineFeatureGate(f) << f;
    EXPECT_EQ(bits, c.bits);
    // Feature numbers are taken modulo 32.
    EXPECT_EQ(ADAPT_EngineFeatureGate(33), (c.bits >> 1) & 1);
    DLIB_Unload(engine);
  }
  // Version queries answer the table, for the kind of the engine noted.
  ADAPT_ResetFeatureGate();
  SysLibrary* engine = Load(Fixture("plain.dll"));
  ADAPT_NoteEngineLoaded(engine, 2);
  // Kind 2's table holds 0 for feature 0, so the query answers 0, just as it does for kind 3,
  // which has no row.
  EXPECT_EQ(ADAPT_EngineFeatureGate(kFeatureVersionQuery | 0), 0u);
  EXPECT_EQ(ADAPT_EngineFeatureGate(kFeatureVersionQuery | 7), PackVersion(2, 63, 0));
  DLIB_Unload(engine);
  ADAPT_ResetFeatureGate();
  engine = Load(Fixture("plain.dll"));
  ADAPT_NoteEngineLoaded(engine, 3);
  EXPECT_EQ(ADAPT_EngineFeatureGate(kFeatureVersionQuery | 0), 0u);
  EXPECT_EQ(ADAPT_EngineFeatureGate(kFeatureVersionQuery | 7), 0u);
  DLIB_Unload(engine);
  // ADAPT_FeatureMinimum reads the table directly and needs no noted engine.
  EXPECT_EQ(ADAPT_FeatureMinimum(0, 6), PackVersion(4, 80, 0));
  EXPECT_EQ(ADAPT_FeatureMinimum(0, 7), PackVersion(4, 83, 0));
  ADAPT_ResetFeatureGate();
}

TEST(EngineGateTest, EngineDllSearch) {
  // 0.dll fails the image check and a.dll's internal name is "Autre", so B.dll is the first match
  // ahead of c.dll.
  const std::string folder = NewFolder("engines");
  WriteAll(folder + "/0.dll", "text, not a library");
  fs::copy_file(Fixture("plain.dll"), folder + "/a.dll");
  fs::copy_file(Fixture("engine_3_04.dll"), folder + "/B.dll");
  fs::copy_file(Fixture("engine_4_83.dll"), folder + "/c.dll");
  SysLibrary* engine = nullptr;
  // The first engine listed (names in order without regard to case).
  EXPECT_EQ(ADAPT_FindEngineDll((Win(folder) + "\\").c_str(), &engine), kEngineDllLoaded);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(LoadedFile(engine), "B.dll");
  DLIB_Unload(engine);
  // A file named directly.
  EXPECT_EQ(ADAPT_FindEngineDll(Win(folder + "/c.dll").c_str(), &engine), kEngineDllLoaded);
  EXPECT_EQ(LoadedFile(engine), "c.dll");
  DLIB_Unload(engine);
  // A file named directly that is not a library gives kEngineDllNotLoadable and leaves engine
  // null.
  EXPECT_EQ(ADAPT_FindEngineDll(Win(folder + "/0.dll").c_str(), &engine), kEngineDllNotLoadable);
  EXPECT_EQ(engine, nullptr);
  const std::string empty = NewFolder("no-engine");
  fs::copy_file(Fixture("plain.dll"), empty + "/a.dll");
  // A folder whose only DLL is not the engine, an empty path, and a folder whose listing fails all
  // give kEngineDllNotFound.
  EXPECT_EQ(ADAPT_FindEngineDll((Win(empty) + "\\").c_str(), &engine), kEngineDllNotFound);
  EXPECT_EQ(ADAPT_FindEngineDll("", &engine), kEngineDllNotFound);
  EXPECT_EQ(ADAPT_FindEngineDll((Win(folder) + "\\missing\\").c_str(), &engine),
            kEngineDllNotFound);
}

TEST(EngineGateTest, NewerEngineInAnotherInstallationsUpdateFolder) {
  const std::string root = NewFolder("installs");
  // Creates an installation folder, optionally with updt/<kindFolder>/eng.dll, and returns it in
  // Windows form with a trailing backslash.
  auto make = [&](const char* name, const char* kindFolder, const char* engine) {
    std::string folder = root + "/" + name;
    fs::create_directories(folder);
    if (kindFolder != nullptr) {
      fs::create_directories(folder + "/updt/" + kindFolder);
      if (engine != nullptr) {
        fs::copy_file(Fixture(engine), folder + "/updt/" + kindFolder + "/eng.dll");
      }
    }
    return Win(folder) + "\\";
  };
  std::string selected = make("sel", nullptr, nullptr);
  fs::copy_file(Fixture("engine_4_83.dll"), root + "/sel/eng.dll");
  std::string older = make("older", "p0", "engine_3_04.dll");
  std::string noKind = make("nokind", "p2", "engine_4_90.dll");
  std::string newer = make("newer", "p0", "engine_4_90.dll");
  std::string otherKind = make("otherkind", "p0", "engine_4_90.dll");
  // Index 1 is the selected installation, of kind 0. "older" holds 3.04, "nokind" has only a p2
  // folder so p0 is missing, and "otherkind" (kind 3) and "newer" (kind 0) both hold 4.90.
  InstallationInfo table[5]{};
  std::string folders[5] = {older, selected, noKind, otherKind, newer};
  int32_t kinds[5] = {0, 0, 0, 3, 0};
  for (int i = 0; i < 5; ++i) {
    table[i].folder = folders[i].data();
    table[i].kind = kinds[i];
  }
  char out[260] = {};
  // engineVersion 0 makes the search read sel\eng.dll (4.83). "otherkind" comes before "newer"
  // with an equal version and ties never replace, so expecting "newer" means kind 3 is not
  // accepted as compatible with kind 0.
  EXPECT_EQ(ADAPT_FindNewerEngine(table, 5, 1, 0, selected.c_str(), "eng.dll", 0, out, "eng.dll",
                                  nullptr),
            1);
  EXPECT_EQ(std::string(out), newer + "updt\\p0\\");
  // A current version at least as high as every candidate: nothing.
  out[0] = 0;
  // A current version of 4.90 equals the best candidate, and only a strictly higher version
  // counts.
  EXPECT_EQ(ADAPT_FindNewerEngine(table, 5, 1, 0, selected.c_str(), "eng.dll",
                                  PackVersion(4, 90, 0), out, "eng.dll", nullptr),
            0);
  // Without the scan's name, or with the flag: nothing.
  EXPECT_EQ(ADAPT_FindNewerEngine(table, 5, 1, 0, selected.c_str(), "", 0, out, "eng.dll", nullptr),
            0);
  EXPECT_EQ(ADAPT_FindNewerEngine(table, 5, 1, 1, selected.c_str(), "eng.dll", 0, out, "eng.dll",
                                  nullptr),
            0);
}

}  // namespace
