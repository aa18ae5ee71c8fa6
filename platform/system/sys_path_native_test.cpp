// The OS boundary of paths: drive mapping, case-insensitive lookup, POSIX paths.
#include "platform/system/sys_path_native.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/system/sys_path_test_util.h"

namespace {

using sys_test::Path;
using sys_test::PathPtr;
using sys_test::ScopedEnv;
using sys_test::TempDir;
using sys_test::Text;

std::string Native(const std::string& windows, int32_t* result = nullptr) {
  std::string out;
  int32_t r = PATH_NativeFromUtf8(windows.c_str(), &out);
  if (result != nullptr) *result = r;
  return r == kSysOk ? out : "<" + std::to_string(r) + ">";
}

TEST(SysPathNative, MapsDrivesRootsAndRelativePaths) {
  ScopedEnv drives("BREVORAN_DRIVES",
                   "C=/srv/c;d:=/srv/d/;\\\\Files\\Share=/mnt/share;bad;E=relative");
  struct Case {
    const char* windows;
    const char* native;
  };
  const Case cases[] = {
      {"Z:\\home\\a\\x.txt", "/home/a/x.txt"},
      {"z:\\", "/"},
      {"\\x\\y", "/x/y"},  // rooted: the current drive, Z:
      {"rel\\x", "rel/x"},
      {"C:\\x", "/srv/c/x"},
      {"c:\\", "/srv/c"},
      {"C:rel\\x", "/srv/c/rel/x"},  // drive-relative: from the drive's root ...
      {"Z:rel", "rel"},              // ... or the current folder, which lies on Z:
      {"Z:/x/y", "/x/y"},            // a forward slash after the drive is its root
      {"z:/", "/"},
      {"C:/x", "/srv/c/x"},
      {"D:\\y\\z", "/srv/d/y/z"},
      {"\\\\files\\share\\a", "/mnt/share/a"},
      {"Z:\\a\\..\\b\\.\\c", "/b/c"},
      {"Z:\\..\\..\\x", "/x"},  // never above the root
      {"C:\\..\\x", "/srv/c/x"},
      {"..\\x", "../x"},  // relative paths may climb
      {"/already/posix", "/already/posix"},
      {"E:\\x", "<102>"},  // a relative mapping is ignored
      {"F:\\x", "<102>"},
      {"\\\\other\\share\\a", "<102>"},
      {"\\\\files\\sharex\\a", "<102>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Native(c.windows), c.native) << c.windows;
}

TEST(SysPathNative, UnmappedWithoutTheVariable) {
  ScopedEnv drives("BREVORAN_DRIVES", std::nullopt);
  EXPECT_EQ(Native("C:\\x"), "<102>");
  EXPECT_EQ(Native("\\\\server\\share"), "<102>");
  EXPECT_EQ(Native("Z:\\x"), "/x");
  std::string out;
  EXPECT_EQ(PATH_ToNative(nullptr, &out), kSysIllegalArgument);
  PathPtr p = Path("Z:\\x");
  EXPECT_EQ(PATH_ToNative(p.get(), nullptr), kSysIllegalArgument);
  SysPath stale = *p;
  stale.version = 0;
  EXPECT_EQ(PATH_ToNative(&stale, &out), kSysIncompatibleVersion);
}

TEST(SysPathNative, LooksUpComponentsWithoutRegardToCase) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Docs/Sub");
  sys_test::WriteFile(dir / "Docs/Sub/Readme.TXT", "x");
  sys_test::WriteFile(dir / "Docs/\xC3\x89t\xC3\xA9.txt", "x");  // Été.txt
  struct Case {
    std::string windows;
    std::string native;
  };
  const Case cases[] = {
      {dir.win("Docs\\Sub\\Readme.TXT"), dir / "Docs/Sub/Readme.TXT"},  // exact
      {dir.win("DOCS\\sub\\readme.txt"), dir / "Docs/Sub/Readme.TXT"},
      {dir.win("docs\\SUB"), dir / "Docs/Sub"},
      {dir.win("docs\\\xC3\xA9T\xC3\x89.TXT"), dir / "Docs/\xC3\x89t\xC3\xA9.txt"},  // éTÉ.TXT
      // missing components keep their spelling: creations use it
      {dir.win("docs\\New.txt"), dir / "Docs/New.txt"},
      {dir.win("docs\\NewDir\\Deeper"), dir / "Docs/NewDir/Deeper"},
      {dir.win("docs\\sub\\..\\SUB\\readme.txt"), dir / "Docs/Sub/Readme.TXT"},
  };
  for (const auto& c : cases) EXPECT_EQ(Native(c.windows), c.native) << c.windows;
}

TEST(SysPathNative, SeveralCaseMatchesResolveToTheFirstInListingOrder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "ab");
  std::filesystem::create_directories(dir / "AB");
  EXPECT_EQ(Native(dir.win("Ab")), dir / "AB");
  EXPECT_EQ(Native(dir.win("ab")), dir / "ab");  // the exact spelling wins
}

// A POSIX name may hold a backslash; the model would read it as a separator and name another
// file (/tmp/v\x/sample as /tmp/v/x/sample): such a path is refused, never split. What is
// accepted maps back to the same POSIX path.
// The same POSIX path, whatever its separators.
std::string Normal(const std::string& native) {
  std::string n = std::filesystem::path(native).lexically_normal().string();
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  return n;
}

TEST(SysPathNative, PosixPathsBecomeDriveZAndNoNameIsSplit) {
  struct Case {
    const char* native;
    const char* windows;  // NULL: refused
  };
  const Case cases[] = {
      {"/home/a", "Z:\\home\\a"},
      {"/", "Z:\\"},
      {"//x//y/", "Z:\\x\\y"},
      {"a/b", "a\\b"},
      {"/tmp/a b/\xC3\xA9t\xC3\xA9", "Z:\\tmp\\a b\\\xC3\xA9t\xC3\xA9"},
      {"", nullptr},
      {"/tmp/v\\x/sample", nullptr},
      {"/tmp/v\\x", nullptr},
      {"/tmp/\\", nullptr},
      {"/tmp/x\\/", nullptr},
      {"\\tmp", nullptr},
      {"v\\x/sample", nullptr},  // a relative path too
      {"C:\\x", nullptr},        // a POSIX name, not a drive
  };
  for (const auto& c : cases) {
    for (const bool asText : {false, true}) {
      // PATH_FromUtf8 takes a text starting with '/' as a POSIX path as well (one without a
      // backslash: in its texts a backslash separates the model names appended to a folder).
      if (asText && (c.native[0] != '/' || c.windows == nullptr)) continue;
      SCOPED_TRACE(std::string(c.native) + (asText ? " (as text)" : ""));
      PathPtr p(asText ? PATH_FromUtf8(c.native) : PATH_FromNative(c.native));
      if (c.windows == nullptr) {
        EXPECT_EQ(p, nullptr);
        continue;
      }
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(Text(p.get()), c.windows);
      std::string back;
      ASSERT_EQ(PATH_ToNative(p.get(), &back), kSysOk);
      EXPECT_EQ(Normal(back), Normal(c.native));
    }
  }
  EXPECT_EQ(PATH_FromNative(nullptr), nullptr);
  EXPECT_EQ(PATH_FromNative(("/" + std::string(510, 'a')).c_str()), nullptr);
  PathPtr appended(PATH_FromUtf8("/data/5/Dictionnaires personnels\\UK Lexique"));
  ASSERT_NE(appended, nullptr);
  EXPECT_EQ(Text(appended.get()), "Z:\\data\\5\\Dictionnaires personnels\\UK Lexique");
}

// The folder a refusal names, and why, for the messages that say so.
TEST(SysPathNative, SaysWhichNameHoldsABackslash) {
  struct Case {
    const char* native;
    const char* named;
    const char* why;
  };
  const Case cases[] = {
      {"/home/a/tmp", "", ""},
      {"/tmp/v\\x", "/tmp/v\\x", "its name holds a backslash"},
      {"/tmp/v\\x/", "/tmp/v\\x", "its name holds a backslash"},
      {"/tmp/v\\x/sample/Integrateur", "/tmp/v\\x",
       "the name of /tmp/v\\x on its way holds a backslash"},
      {"/a\\b/c\\d", "/a\\b", "the name of /a\\b on its way holds a backslash"},
      {"rel\\x/y", "rel\\x", "the name of rel\\x on its way holds a backslash"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PATH_NativeNameWithBackslash(c.native), c.named) << c.native;
    EXPECT_EQ(PATH_NativeRefusal(c.native), c.why) << c.native;
  }
}

// Every special folder that comes from a POSIX folder refuses one with a backslash in a name,
// and says which folder it was.
TEST(SysPathNative, SpecialFoldersWithABackslashAreRefused) {
  ScopedEnv tmp("TMPDIR", "/tmp/v\\x");
  ScopedEnv data("XDG_DATA_HOME", "/home/v\\x/data");
  ScopedEnv programs("BREVORAN_PROGRAM_FILES", std::nullopt);
  ScopedEnv common("BREVORAN_COMMON_DATA", "/srv/common");
  ScopedEnv documents("XDG_DOCUMENTS_DIR", "/home/a\\b");
  struct Case {
    int32_t number;
    const char* native;  // what the environment gives
    bool refused;
  };
  const Case cases[] = {
      {kSysFolderTemp, "/tmp/v\\x", true},
      {kSysFolderAppData, "/home/v\\x/data", true},
      {kSysFolderProgramFiles, "/home/v\\x/data/brevoran-programs", true},
      {kSysFolderCommonAppData, "/srv/common", false},
      {kSysFolderDocuments, "/home/a\\b", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.native);
    std::string native;
    ASSERT_TRUE(PATH_SpecialFolderNative(c.number, &native));
    EXPECT_EQ(native, c.native);
    PathPtr p(PATH_SpecialFolder(c.number));
    EXPECT_EQ(p == nullptr, c.refused);
  }
  std::string none;
  EXPECT_FALSE(PATH_SpecialFolderNative(99, &none));
}

TEST(SysPathNames, CompareAsNtfsListsThem) {
  EXPECT_LT(PATH_CompareNames("a", "B"), 0);
  EXPECT_GT(PATH_CompareNames("b", "A"), 0);
  EXPECT_LT(PATH_CompareNames("AB", "ab"), 0);  // equal without case: bytes decide
  EXPECT_EQ(PATH_CompareNames("same", "same"), 0);
  EXPECT_GT(PATH_CompareNames("_x", "a"), 0);  // upper-cased, '_' comes after letters
  EXPECT_TRUE(PATH_NamesEqualFolded("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"));
  EXPECT_TRUE(PATH_NamesEqualFolded("\xC5\x93uvre", "\xC5\x92UVRE"));  // œuvre, ŒUVRE
  EXPECT_FALSE(PATH_NamesEqualFolded("e", "\xC3\xA9"));
}

TEST(SysPathDriveMap, ParsesEntries) {
  struct Case {
    const char* drives;
    const char* root;
    const char* folder;  // NULL: not found
  };
  const Case cases[] = {
      {"C=/a", "C:", "/a"},
      {"c:=/a/", "C:", "/a"},
      {"D=/d;C=/c", "c:", "/c"},
      {"C=", "C:", nullptr},
      {"C=rel", "C:", nullptr},
      {";;=;C", "C:", nullptr},
      {"\\\\S\\x\\=/srv", "\\\\s\\X", "/srv"},
      {"CC=/x", "C:", nullptr},
      {"C=/", "C:", "/"},
  };
  for (const auto& c : cases) {
    std::string folder;
    bool found = sys_path_detail::LookUpDriveMap(c.drives, c.root, &folder);
    EXPECT_EQ(found, c.folder != nullptr) << c.drives;
    if (found && c.folder != nullptr) {
      EXPECT_EQ(folder, c.folder) << c.drives;
    }
  }
}

}  // namespace
