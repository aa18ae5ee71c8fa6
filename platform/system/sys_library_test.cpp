/*
 * Tests the DLIB_ library calls against a test library and copies of it in temporary folders. The
 * tests cover loading, finding plain exports and the same exports by decorated names, and
 * undecorating names. They also check that two copies of one file load as separate instances whose
 * exports stay out of the global name space, and that failed loads and records with a bad tag are
 * refused. Each test that loads a library unloads it before it ends.
 */
#include "platform/system/sys_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/system/sys_path_test_util.h"

namespace {

namespace fs = std::filesystem;
using sys_test::Path;
using sys_test::PathPtr;
using sys_test::TempDir;
using sys_test::Text;

using IntFn = int (*)();
using TwiceFn = int (*)(int);

PathPtr TestLibrary() { return Path(sys_test::Win(SYS_TEST_LIBRARY)); }

// The three decorated forms must give the very address of the plain export. Malformed decorations
// and an empty name give NULL.
TEST(SysLibrary, LoadsAndFindsPlainAndDecoratedNames) {
  PathPtr path = TestLibrary();
  SysLibrary* lib = DLIB_Load(path.get());
  ASSERT_NE(lib, nullptr);
  EXPECT_NE(DLIB_GetHandle(lib), nullptr);
  auto answer = reinterpret_cast<IntFn>(DLIB_GetSymbol(lib, "SysTestAnswer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  for (const char* decorated : {"_SysTestAnswer@0", "SysTestAnswer@0", "@SysTestAnswer@0"}) {
    EXPECT_EQ(DLIB_GetSymbol(lib, decorated), reinterpret_cast<void*>(answer)) << decorated;
  }
  // Only the decorated name is asked for; it resolves because "_SysTestTwice@4" stands for
  // SysTestTwice.
  auto twice = reinterpret_cast<TwiceFn>(DLIB_GetSymbol(lib, "_SysTestTwice@4"));
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice(21), 42);
  // A trailing "@" without digits, or with a non-digit after it, is not a decoration, so nothing
  // is looked up. "_Missing@4" undecorates, but no such export exists.
  for (const char* missing : {"Missing", "_Missing@4", "_SysTestAnswer@", "_SysTestAnswer@x", ""}) {
    EXPECT_EQ(DLIB_GetSymbol(lib, missing), nullptr) << missing;
  }
  EXPECT_EQ(DLIB_GetSymbol(lib, nullptr), nullptr);
  // DLIB_GetPath answers a new path, owned and freed here apart from the library record.
  PathPtr copy(DLIB_GetPath(lib));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Text(copy.get()), Text(path.get()));
  DLIB_Unload(lib);
}

// dlsym on the raw handle also searches the libraries this one depends on, but DLIB_GetSymbol
// answers only names the library itself exports.
TEST(SysLibrary, NamesOfTheLibrariesItDependsOnAreNotItsExports) {
  SysLibrary* lib = DLIB_Load(TestLibrary().get());
  ASSERT_NE(lib, nullptr);
  ASSERT_NE(DLIB_GetSymbol(lib, "SysTestProcessId"), nullptr);
  // The handle's own look-up reaches the C library the test library calls into ...
  ASSERT_NE(dlsym(DLIB_GetHandle(lib), "getpid"), nullptr);
  // ... but the library exports none of its names, plain or decorated.
  for (const char* name : {"getpid", "_getpid@0", "malloc", "printf"}) {
    EXPECT_EQ(DLIB_GetSymbol(lib, name), nullptr) << name;
  }
  DLIB_Unload(lib);
}

// Two copies of one file load as separate instances, each with its own SysTestCount state: one
// answers 1 then 2 while the other still starts at 1.
TEST(SysLibrary, LoadsPrivatelyOneInstancePerFile) {
  TempDir dir;
  fs::copy_file(SYS_TEST_LIBRARY, dir / "One.DLL");
  fs::copy_file(SYS_TEST_LIBRARY, dir / "two.dll");
  SysLibrary* one = DLIB_Load(Path(dir.win("one.dll")).get());  // another case: still found
  SysLibrary* two = DLIB_Load(Path(dir.win("two.dll")).get());
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // The exports never enter the process's global name space.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "SysTestCount"), nullptr);
  auto countOne = reinterpret_cast<IntFn>(DLIB_GetSymbol(one, "SysTestCount"));
  auto countTwo = reinterpret_cast<IntFn>(DLIB_GetSymbol(two, "SysTestCount"));
  ASSERT_NE(countOne, nullptr);
  ASSERT_NE(countTwo, nullptr);
  // Different addresses show two instances rather than one shared module.
  EXPECT_NE(countOne, countTwo);
  EXPECT_EQ(countOne(), 1);
  EXPECT_EQ(countOne(), 2);
  EXPECT_EQ(countTwo(), 1);
  DLIB_Unload(one);
  DLIB_Unload(two);
}

// Load fails for a file that is not a library, a missing file, a path on drive Q:, NULL, and a
// path whose version tag is zeroed.
TEST(SysLibrary, FailedLoadsAndBadObjects) {
  TempDir dir;
  sys_test::WriteFile(dir / "text.dll", "not a library");
  EXPECT_EQ(DLIB_Load(Path(dir.win("text.dll")).get()), nullptr);
  EXPECT_EQ(DLIB_Load(Path(dir.win("missing.dll")).get()), nullptr);
  EXPECT_EQ(DLIB_Load(Path("Q:\\lib.dll").get()), nullptr);
  EXPECT_EQ(DLIB_Load(nullptr), nullptr);
  PathPtr path = TestLibrary();
  SysPath stalePath = *path;
  stalePath.version = 0;
  EXPECT_EQ(DLIB_Load(&stalePath), nullptr);
  // Every accessor answers NULL for this record, and Unload ignores it.
  SysLibrary stale{0x20000, nullptr, nullptr};
  EXPECT_EQ(DLIB_GetSymbol(&stale, "SysTestAnswer"), nullptr);
  EXPECT_EQ(DLIB_GetPath(&stale), nullptr);
  EXPECT_EQ(DLIB_GetHandle(&stale), nullptr);
  EXPECT_EQ(DLIB_GetHandle(nullptr), nullptr);
  DLIB_Unload(&stale);  // ignored
  DLIB_Unload(nullptr);
}

// Only the last "@" followed by digits ends a decoration, so "a@b@12" gives "a@b". "_@4" leaves an
// empty name and is refused.
TEST(SysLibrary, UndecoratesStdcallAndFastcallNames) {
  struct Case {
    const char* name;
    const char* plain;  // NULL: not decorated
  };
  const Case cases[] = {
      {"_GetData@16", "GetData"}, {"FocusDoc0@8", "FocusDoc0"},
      {"@Fast@8", "Fast"},        {"_X@0", "X"},
      {"Plain", nullptr},         {"_Plain", nullptr},
      {"_@4", nullptr},           {"Name@", nullptr},
      {"Name@1a", nullptr},       {"a@b@12", "a@b"},
  };
  for (const auto& c : cases) {
    char plain[64];
    bool ok = DLIB_UndecorateName(c.name, plain, sizeof plain);
    EXPECT_EQ(ok, c.plain != nullptr) << c.name;
    // The text is compared only when the call succeeded.
    if (ok && c.plain != nullptr) {
      EXPECT_STREQ(plain, c.plain);
    }
  }
  // "_LongName@4" stands for eight characters plus a terminator, more than the four bytes given,
  // so the call fails.
  char tiny[4];
  EXPECT_FALSE(DLIB_UndecorateName("_LongName@4", tiny, sizeof tiny));
}

}  // namespace
