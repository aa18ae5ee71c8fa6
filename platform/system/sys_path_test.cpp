// The path model: normalisation, editing, combination, special folders and name lists.
#include "platform/system/sys_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/system/sys_path_native.h"
#include "platform/system/sys_path_test_util.h"

namespace {

using sys_test::Path;
using sys_test::PathPtr;
using sys_test::ScopedEnv;
using sys_test::TempDir;
using sys_test::Text;
using sys_test::Win;

// Each case gives the normalised text, its length in units and its root length, and a null text
// means Path must refuse the input; for example "C:\temp\" loses its trailing backslash to give 7
// units with the 3-unit root "C:\", while "\\server\share" is all root (14) and a server without a
// share, or an empty share name, is refused.
TEST(SysPathNormalise, RootsAndTrailingBackslashes) {
  struct Case {
    const char* input;
    const char* text;  // NULL: refused
    // Counted in units, not bytes, which matters once the text holds non-ASCII characters.
    int32_t length;
    // For a relative path such as "abc\def" the root covers the first component (3), so "abc"
    // alone is entirely root.
    int32_t root;
  };
  const Case cases[] = {
      {"C:\\temp\\", "C:\\temp", 7, 3},
      {"C:\\", "C:\\", 3, 3},
      {"C:\\\\\\", "C:\\", 3, 3},
      {"\\", "\\", 1, 1},
      {"\\dir\\", "\\dir", 4, 1},
      {"C:name", "C:name", 6, 2},
      {"C:", "C:", 2, 2},
      {"abc", "abc", 3, 3},
      {"abc\\def\\", "abc\\def", 7, 3},
      {"\\\\server\\share\\dir", "\\\\server\\share\\dir", 18, 14},
      {"\\\\server\\share", "\\\\server\\share", 14, 14},
      {"\\\\server\\share\\", "\\\\server\\share", 14, 14},
      {"\\\\server", nullptr, 0, 0},
      {"\\\\server\\", nullptr, 0, 0},
      {"\\\\server\\\\share", nullptr, 0, 0},
      {"", nullptr, 0, 0},
      // POSIX paths become their Z:\ form
      {"/", "Z:\\", 3, 3},
      {"/home//a/", "Z:\\home\\a", 9, 3},
  };
  for (const auto& c : cases) {
    PathPtr p = Path(c.input);
    if (c.text == nullptr) {
      EXPECT_EQ(p, nullptr) << c.input;
      continue;
    }
    ASSERT_NE(p, nullptr) << c.input;
    // Repeated backslashes collapse, so "C:\\\" and "/home//a/" each keep a single separator;
    // POSIX paths gain the 3-unit root "Z:\".
    EXPECT_EQ(Text(p.get()), c.text);
    EXPECT_EQ(p->length, c.length) << c.input;
    EXPECT_EQ(p->rootLength, c.root) << c.input;
    // Every path returned must carry the version tag that each later call checks.
    EXPECT_EQ(p->version, kSysVersionTag);
    // The text is terminated right at length, so length never counts the terminator.
    EXPECT_EQ(p->path[p->length], 0);
  }
}

// The limit is 511 units: "C:\" plus 508 letters is exactly 511 and is accepted, while one more
// letter makes 512 and is refused.
TEST(SysPathNormalise, AtMost511Units) {
  EXPECT_NE(Path("C:\\" + std::string(508, 'a')), nullptr);  // 511 units
  EXPECT_EQ(Path("C:\\" + std::string(509, 'a')), nullptr);  // 512 units
  // A character beyond U+FFFF takes two units.
  const std::string emoji = "\xF0\x9F\x98\x80";
  // The four-byte UTF-8 sequence counts as two units, so 3 + 506 + 2 = 511 fits and 3 + 507 + 2 =
  // 512 does not.
  EXPECT_NE(Path("C:\\" + std::string(506, 'a') + emoji), nullptr);
  EXPECT_EQ(Path("C:\\" + std::string(507, 'a') + emoji), nullptr);
  // Bytes that are not valid UTF-8 refuse the whole path rather than being replaced.
  EXPECT_EQ(Path("C:\\bad\xFF"), nullptr);  // not UTF-8
  EXPECT_EQ(PATH_FromUtf8(nullptr), nullptr);
}

TEST(SysPathNormalise, KeepsNonAsciiTextExactly) {
  const std::string text = "C:\\\xC3\xA9t\xC3\xA9\\\xE2\x82\xAC";  // C:\été\€
  PathPtr p = Path(text);
  ASSERT_NE(p, nullptr);
  // The 12 UTF-8 bytes become 8 units, one per character here, and converting back must return the
  // same bytes.
  EXPECT_EQ(p->length, 8);
  EXPECT_EQ(Text(p.get()), text);
}

// RemoveLast keeps the root: "C:\a" becomes "C:\" with the root backslash intact, "C:a" becomes
// "C:", and a path that is only its root cannot be cut.
TEST(SysPathRemoveLast, CutsAtTheLastBackslashAfterTheRoot) {
  struct Case {
    const char* input;
    const char* result;  // NULL: 101
  };
  const Case cases[] = {
      {"C:\\a", "C:\\"},
      {"C:\\a\\b", "C:\\a"},
      {"C:\\", nullptr},
      {"C:a", "C:"},
      {"\\a", "\\"},
      {"abc", nullptr},
      {"abc\\def", "abc"},
      {"\\\\server\\share\\dir", "\\\\server\\share"},
      {"\\\\server\\share", nullptr},
  };
  for (const auto& c : cases) {
    PathPtr p = Path(c.input);
    ASSERT_NE(p, nullptr) << c.input;
    int32_t r = PATH_RemoveLast(p.get());
    if (c.result == nullptr) {
      EXPECT_EQ(r, kSysInvalidPath) << c.input;
      // A refused cut leaves the path exactly as it was.
      EXPECT_EQ(Text(p.get()), c.input);
    } else {
      EXPECT_EQ(r, 0) << c.input;
      EXPECT_EQ(Text(p.get()), c.result);
    }
  }
  // The network path cut after its share, then refused.
  PathPtr unc = Path("\\\\server\\share\\dir");
  ASSERT_EQ(PATH_RemoveLast(unc.get()), 0);
  // 14 is the length of "\\server\share", the whole root, so a second cut has nothing left to
  // remove.
  EXPECT_EQ(unc->length, 14);
  EXPECT_EQ(PATH_RemoveLast(unc.get()), kSysInvalidPath);
}

// Append adds a separator unless the path ends in a root that needs none ("C:\" or "C:"); an empty
// component still adds the backslash, and a component holding a backslash or invalid UTF-8 is
// refused without touching the path.
TEST(SysPathAppend, InsertsOneBackslashAndChecksRoom) {
  struct Case {
    const char* path;
    const char* component;
    int32_t result;
    const char* text;
  };
  const Case cases[] = {
      {"C:\\a", "x", 0, "C:\\a\\x"},
      {"C:\\", "x", 0, "C:\\x"},
      {"C:", "x", 0, "C:x"},
      {"C:\\a", "", 0, "C:\\a\\"},
      {"C:\\a", "b\\c", kSysInvalidPath, "C:\\a"},
      {"C:\\a", "\xC3\xA9", 0, "C:\\a\\\xC3\xA9"},
      {"C:\\a", "\xFF", kSysInvalidPath, "C:\\a"},
  };
  for (const auto& c : cases) {
    PathPtr p = Path(c.path);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PATH_Append(p.get(), c.component), c.result) << c.path << " + " << c.component;
    EXPECT_EQ(Text(p.get()), c.text);
  }
  // Room: 509 units, a backslash and one more fill the 511.
  PathPtr full = Path("C:\\" + std::string(506, 'a'));
  // 3 + 506 = 509 units, so two units of room remain for the separator and the component.
  ASSERT_EQ(full->length, 509);
  // "xy" would need 3 units, giving 512, so the path must stay at 509.
  EXPECT_EQ(PATH_Append(full.get(), "xy"), kSysInvalidPath);
  EXPECT_EQ(full->length, 509);
  EXPECT_EQ(PATH_Append(full.get(), "x"), 0);
  EXPECT_EQ(full->length, 511);
  // At 511 even an empty component needs its backslash, which would make 512.
  EXPECT_EQ(PATH_Append(full.get(), ""), kSysInvalidPath);

  PathPtr p = Path("C:\\a");
  // Null arguments give kSysIllegalArgument, a different code from the kSysInvalidPath used for
  // unusable text.
  EXPECT_EQ(PATH_Append(nullptr, "x"), kSysIllegalArgument);
  EXPECT_EQ(PATH_Append(p.get(), nullptr), kSysIllegalArgument);
}

// The last component is the text after the final backslash beyond the root; a path that is only
// its root gives an empty string, and that includes the relative "abc".
TEST(SysPathText, ToUtf8AndLastComponent) {
  PathPtr p = Path("C:\\dir\\file.txt");
  char buffer[64];
  ASSERT_EQ(PATH_GetLastComponent(p.get(), buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "file.txt");
  struct Case {
    const char* path;
    const char* last;
  };
  const Case cases[] = {
      {"C:\\", ""},
      {"C:\\a", "a"},
      {"\\\\server\\share", ""},
      {"\\\\server\\share\\dir", "dir"},
      {"abc", ""},
      {"C:a", "a"},
      {"\\", ""},
  };
  for (const auto& c : cases) {
    PathPtr q = Path(c.path);
    ASSERT_EQ(PATH_GetLastComponent(q.get(), buffer, sizeof buffer), 0) << c.path;
    EXPECT_STREQ(buffer, c.last) << c.path;
  }
  // Exactly fitting, one byte short (cleared), bad arguments.
  char small[16];
  std::memset(small, 'x', sizeof small);
  // "C:\dir\file.txt" is 15 bytes, so 16 bytes hold it with its terminator.
  EXPECT_EQ(PATH_ToUtf8(p.get(), small, 16), 0);
  EXPECT_STREQ(small, "C:\\dir\\file.txt");
  std::memset(small, 'x', sizeof small);
  // One byte short fails with kSysUnknown and leaves an empty string rather than a truncated one.
  EXPECT_EQ(PATH_ToUtf8(p.get(), small, 15), kSysUnknown);
  EXPECT_EQ(small[0], 0);
  std::memset(small, 'x', sizeof small);
  // "file.txt" needs 9 bytes with its terminator, so 8 fails the same way.
  EXPECT_EQ(PATH_GetLastComponent(p.get(), small, 8), kSysUnknown);
  EXPECT_EQ(small[0], 0);
  // A zero-sized buffer is an argument error, not a short buffer.
  EXPECT_EQ(PATH_ToUtf8(p.get(), small, 0), kSysIllegalArgument);
  EXPECT_EQ(PATH_ToUtf8(p.get(), nullptr, 10), kSysIllegalArgument);
  EXPECT_EQ(PATH_ToUtf8(nullptr, small, 10), kSysIllegalArgument);
}

// A path whose tag does not match is rejected by every call before anything else is done: status
// calls return kSysIncompatibleVersion, calls that build a path return null, and Free ignores it.
TEST(SysPathTag, EveryCallChecksTheVersionTag) {
  PathPtr good = Path("C:\\a");
  // The copy keeps the valid text, length and root, so only the tag differs.
  SysPath stale = *good;
  stale.version = 0x20000;
  char buffer[16];
  EXPECT_EQ(PATH_Append(&stale, "x"), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_RemoveLast(&stale), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_ToUtf8(&stale, buffer, 16), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_GetLastComponent(&stale, buffer, 16), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_SetCurrentDirectory(&stale), kSysIncompatibleVersion);
  // The null info pointer is not reached, because the tag is checked first; CreateUnique with a
  // null argument behaves the same way.
  EXPECT_EQ(PATH_GetInfo(&stale, nullptr), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_CreateDirectory(&stale), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_RemoveDirectory(&stale), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_DeleteFile(&stale), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_CopyFile(&stale, good.get()), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_Move(good.get(), &stale), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_CreateDirectories(&stale), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_CopyTree(&stale, good.get()), kSysIncompatibleVersion);
  EXPECT_EQ(PATH_RemoveTree(&stale), kSysIncompatibleVersion);
  SysNameList* list = nullptr;
  EXPECT_EQ(PATH_ListDirectory(&stale, &list, nullptr, nullptr), kSysIncompatibleVersion);
  // A failed listing must leave the output list null.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(PATH_Clone(&stale), nullptr);
  EXPECT_EQ(PATH_Combine(&stale, good.get()), nullptr);
  EXPECT_EQ(PATH_Combine(good.get(), &stale), nullptr);
  EXPECT_EQ(PATH_CreateUnique(&stale, nullptr, 1), nullptr);
  PATH_Free(&stale);  // ignored
  PATH_Free(nullptr);
  EXPECT_EQ(PATH_Clone(nullptr), nullptr);
}

TEST(SysPathClone, IsAnExactCopy) {
  PathPtr p = Path("\\\\server\\share\\dir");
  PathPtr c(PATH_Clone(p.get()));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->length, p->length);
  EXPECT_EQ(c->rootLength, p->rootLength);
  // The copy must keep the root length as well as the text, or later cuts would stop at a
  // different point.
  EXPECT_EQ(Text(c.get()), Text(p.get()));
}

// Combine(relative, base) resolves "." and ".." but never climbs above the base's root ("..\..\.."
// on "C:\a" gives "C:\"); a path starting with a backslash takes only the base's root, and a
// drive-relative or fully qualified path ignores the base.
TEST(SysPathCombine, PutsRelativePathsOnTheBase) {
  struct Case {
    const char* relative;
    const char* base;
    const char* result;
  };
  const Case cases[] = {
      {"x\\y", "C:\\a", "C:\\a\\x\\y"},
      {"x", "C:\\", "C:\\x"},
      {"..\\x", "C:\\a\\b", "C:\\a\\x"},
      {"..\\..\\..", "C:\\a", "C:\\"},
      {".\\x\\.\\y\\", "C:\\", "C:\\x\\y"},
      {"\\x", "C:\\a\\b", "C:\\x"},
      {"\\x", "\\\\s\\sh\\d", "\\\\s\\sh\\x"},
      {"..\\x", "\\\\s\\sh", "\\\\s\\sh\\x"},
      {"D:\\q\\..\\r", "C:\\a", "D:\\r"},
      {"\\\\s\\sh\\d", "C:\\a", "\\\\s\\sh\\d"},
      {"D:x", "C:\\a", "D:x"},
      {"conf\\..\\Libs", "Z:\\opt\\brev", "Z:\\opt\\brev\\Libs"},
      // A rooted path onto a relative base: the base has no root to lend, the path stays
      // relative (as the shell's combine gives it).
      {"\\one\\two", "relative", "one\\two"},
      {"\\one\\two\\three\\", "relative\\dir", "one\\two\\three"},
      {"\\one\\..\\two", "rel\\sub", "two"},
      {"\\x", "D:y", "D:\\x"},
  };
  for (const auto& c : cases) {
    PathPtr rel = Path(c.relative), base = Path(c.base);
    ASSERT_NE(rel, nullptr) << c.relative;
    ASSERT_NE(base, nullptr) << c.base;
    PathPtr out(PATH_Combine(rel.get(), base.get()));
    ASSERT_NE(out, nullptr) << c.relative << " on " << c.base;
    EXPECT_EQ(Text(out.get()), c.result) << c.relative << " on " << c.base;
  }
  // A null relative path gives null, while a null base means the current directory, as the next
  // test shows.
  EXPECT_EQ(PATH_Combine(nullptr, Path("C:\\").get()), nullptr);
  // Too long once combined.
  PathPtr longRel = Path(std::string(300, 'r'));
  PathPtr longBase = Path("C:\\" + std::string(300, 'b'));
  // 300 + 1 + 303 = 604 units, well past 511, so the combination is refused.
  EXPECT_EQ(PATH_Combine(longRel.get(), longBase.get()), nullptr);
}

// The test changes the working directory of the whole process, so the original is saved and
// restored at the end.
TEST(SysPathCurrentDirectory, SetGetAndCombineWithoutBase) {
  TempDir dir;
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  PathPtr target = Path(dir.win());
  ASSERT_EQ(PATH_SetCurrentDirectory(target.get()), 0);
  PathPtr now(PATH_CurrentDirectory());
  ASSERT_NE(now, nullptr);
  char real[4096];
  ASSERT_NE(getcwd(real, sizeof real), nullptr);
  // The expected text is whatever getcwd reports after the change, converted to its Windows-style
  // form.
  EXPECT_EQ(Text(now.get()), Win(real));
  PathPtr rel = Path("sub\\x.txt");
  // With no base, the relative path is combined onto the current directory.
  PathPtr combined(PATH_Combine(rel.get(), nullptr));
  ASSERT_NE(combined, nullptr);
  EXPECT_EQ(Text(combined.get()), Win(real) + "\\sub\\x.txt");
  PathPtr missing = Path(dir.win("nothing"));
  // A directory that does not exist gives kSysFileNotFound.
  EXPECT_EQ(PATH_SetCurrentDirectory(missing.get()), kSysFileNotFound);
  EXPECT_EQ(PATH_SetCurrentDirectory(nullptr), kSysIllegalArgument);
  ASSERT_EQ(chdir(saved), 0);
}

// Each folder is derived from the environment set here: Temp from TMPDIR, ProgramFiles and
// CommonAppData as subfolders of XDG_DATA_HOME, AppData as XDG_DATA_HOME itself; with the
// XDG_*_DIR variables unset, Documents and Desktop are expected to come from the copied
// user-dirs.dirs under the config home.
TEST(SysPathSpecialFolder, ComesFromTheEnvironment) {
  TempDir dir;
  std::filesystem::create_directories(dir / "config");
  std::filesystem::copy_file(std::string(getenv("BREV_TESTDATA")) + "/user-dirs.dirs",
                             dir / "config/user-dirs.dirs");
  ScopedEnv home("HOME", dir / "home");
  ScopedEnv tmp("TMPDIR", dir / "tmp");
  ScopedEnv data("XDG_DATA_HOME", dir / "data");
  ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
  ScopedEnv docs("XDG_DOCUMENTS_DIR", std::nullopt);
  ScopedEnv desk("XDG_DESKTOP_DIR", std::nullopt);
  ScopedEnv programs("BREVORAN_PROGRAM_FILES", std::nullopt);
  ScopedEnv common("BREVORAN_COMMON_DATA", std::nullopt);
  struct Case {
    int32_t number;
    std::string folder;
  };
  const Case cases[] = {
      {kSysFolderTemp, dir / "tmp"},
      {kSysFolderProgramFiles, dir / "data/brevoran-programs"},
      {kSysFolderCommonAppData, dir / "data/brevoran-common"},
      {kSysFolderAppData, dir / "data"},
      {kSysFolderDocuments, dir / "home/Mes documents"},
      {kSysFolderDesktop, "/srv/bureau"},
  };
  for (const auto& c : cases) {
    PathPtr p(PATH_SpecialFolder(c.number));
    ASSERT_NE(p, nullptr) << c.number;
    EXPECT_EQ(Text(p.get()), Win(c.folder)) << c.number;
  }
  // Numbers that name no folder, such as 0 and 7, give null.
  EXPECT_EQ(PATH_SpecialFolder(0), nullptr);
  EXPECT_EQ(PATH_SpecialFolder(7), nullptr);
}

// Absolute override variables are taken as they are, while a relative XDG_DATA_HOME is ignored, so
// AppData falls back to HOME/.local/share; an unset TMPDIR gives /tmp, and a config home without
// user-dirs.dirs gives HOME/Desktop.
TEST(SysPathSpecialFolder, OverridesAndFallbacks) {
  TempDir dir;
  ScopedEnv home("HOME", dir / "home");
  ScopedEnv tmp("TMPDIR", std::nullopt);
  ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
  ScopedEnv config("XDG_CONFIG_HOME", dir / "noconfig");
  ScopedEnv docs("XDG_DOCUMENTS_DIR", dir / "docs");
  ScopedEnv desk("XDG_DESKTOP_DIR", std::nullopt);
  ScopedEnv programs("BREVORAN_PROGRAM_FILES", dir / "pf");
  ScopedEnv common("BREVORAN_COMMON_DATA", dir / "common");
  struct Case {
    int32_t number;
    std::string folder;
  };
  const Case cases[] = {
      {kSysFolderTemp, "/tmp"},
      {kSysFolderProgramFiles, dir / "pf"},
      {kSysFolderCommonAppData, dir / "common"},
      {kSysFolderAppData, dir / "home/.local/share"},
      {kSysFolderDocuments, dir / "docs"},
      {kSysFolderDesktop, dir / "home/Desktop"},
  };
  for (const auto& c : cases) {
    PathPtr p(PATH_SpecialFolder(c.number));
    ASSERT_NE(p, nullptr) << c.number;
    EXPECT_EQ(Text(p.get()), Win(c.folder)) << c.number;
  }
}

// The suite's own temporary folders go where no other user can make their names first.
TEST(SysPathSpecialFolder, PrivateTemporaryFolder) {
  // A TMPDIR of mode 0700 is used directly; a world-writable sticky 01777 one is passed over for
  // XDG_RUNTIME_DIR while that is 0700, and once it is also open to others no folder is returned.
  TempDir dir;
  std::filesystem::create_directories(dir / "tmp");
  std::filesystem::create_directories(dir / "shared");
  std::filesystem::create_directories(dir / "run");
  chmod((dir / "tmp").c_str(), 0700);
  chmod((dir / "shared").c_str(), 01777);
  chmod((dir / "run").c_str(), 0700);
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir / "run");
  {
    ScopedEnv tmp("TMPDIR", dir / "tmp");
    PathPtr p(PATH_PrivateTemporaryFolder());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Text(p.get()), Win(dir / "tmp"));
  }
  {
    ScopedEnv tmp("TMPDIR", dir / "shared");
    PathPtr p(PATH_PrivateTemporaryFolder());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Text(p.get()), Win(dir / "run"));
    chmod((dir / "run").c_str(), 0777);  // no private session folder either
    EXPECT_EQ(PATH_PrivateTemporaryFolder(), nullptr);
  }
}

// ParseUserDirsLine matches the exact key after optional leading blanks, needs a double-quoted
// value that is absolute or starts with "$HOME" followed by a slash or the end, replaces "$HOME"
// with the given home, unescapes \" and drops a trailing slash.
TEST(SysPathUserDirs, ParsesTheLinesOfTheFile) {
  struct Case {
    const char* line;
    bool ok;
    const char* folder;
  };
  const Case cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", true, "/h/Docs"},
      {"  XDG_DOCUMENTS_DIR=\"/abs/Docs/\"", true, "/abs/Docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"", true, "/h/My \"Docs\""},
      {"XDG_DOCUMENTS_DIR=\"$HOME\"", true, "/h"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/x\"", false, ""},
      {"XDG_DOCUMENTS_DIRX=\"$HOME/x\"", false, ""},
      {"XDG_DOCUMENTS_DIR=$HOME/x", false, ""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/x", false, ""},
      {"XDG_DOCUMENTS_DIR=\"relative\"", false, ""},
      {"XDG_DOCUMENTS_DIR=\"$HOMEx\"", false, ""},
      {"XDG_DESKTOP_DIR=\"$HOME/Desk\"", false, ""},
  };
  for (const auto& c : cases) {
    std::string folder;
    EXPECT_EQ(sys_path_detail::ParseUserDirsLine(c.line, "XDG_DOCUMENTS_DIR", "/h", &folder), c.ok)
        << c.line;
    if (c.ok) {
      EXPECT_EQ(folder, c.folder) << c.line;
    }
  }
}

// Null lists are tolerated: the count is -1, items are null and Free does nothing.
TEST(SysNameList, KeepsNamesInOrderAndGrows) {
  EXPECT_EQ(SYS_NameListCount(nullptr), -1);
  EXPECT_EQ(SYS_NameListItem(nullptr, 0), nullptr);
  SYS_NameListFree(nullptr);
  SysNameList* list = SYS_NameListNew();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SYS_NameListCount(list), 0);
  EXPECT_EQ(SYS_NameListAppend(list, nullptr), kSysIllegalArgument);
  EXPECT_EQ(SYS_NameListAppend(nullptr, "x"), kSysIllegalArgument);
  // Past the first 1024 text bytes and the first 64 offsets; one name longer than a step.
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i)
    names.push_back("name-" + std::to_string(i) + std::string(i % 40, 'z'));
  names.push_back(std::string(3000, 'L'));
  // An empty name must still count as an entry and come back as "".
  names.push_back("");
  for (const auto& n : names) ASSERT_EQ(SYS_NameListAppend(list, n.c_str()), 0);
  ASSERT_EQ(SYS_NameListCount(list), static_cast<int32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(SYS_NameListItem(list, static_cast<int32_t>(i)), names[i]);
  }
  EXPECT_EQ(SYS_NameListItem(list, -1), nullptr);
  // An index equal to the count is out of range, just as -1 is.
  EXPECT_EQ(SYS_NameListItem(list, static_cast<int32_t>(names.size())), nullptr);
  SYS_NameListFree(list);
}

}  // namespace
