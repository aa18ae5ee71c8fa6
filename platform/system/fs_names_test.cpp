/*
 * Tests the ANSI/OEM switch and the ANSI-name file helpers, each test in a fresh folder made with
 * mkdtemp under TMPDIR or /tmp. The switch is process-wide, so it is forced back to ANSI before
 * and after each test, and the folder is then removed. Path builds an ANSI name for the helpers,
 * Touch writes a file through the standard library under a UTF-8 name, and List collects a whole
 * FS_FindFirst/FS_FindNext listing in order and closes it.
 */
#include "platform/system/fs_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class FsNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fsnames.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(templ.data()));
    dir_ = templ;
    // A test that stopped with OEM on must not leak the switch into the next one.
    FS_SetFileApisToOem(false);
  }
  void TearDown() override {
    FS_SetFileApisToOem(false);
    std::filesystem::remove_all(dir_);
  }
  std::string Path(const std::string& ansiName) const { return dir_ + "/" + ansiName; }
  void Touch(const std::string& utf8Name, const std::string& body = "x") {
    std::ofstream(dir_ + "/" + utf8Name) << body;
  }
  // do/while because FS_FindFirst has already put the first entry in data; a NULL listing gives an
  // empty vector.
  std::vector<std::string> List(const std::string& wildcard, int32_t mask) {
    std::vector<std::string> names;
    FsFindData data;
    FsFind* f = FS_FindFirst(Path(wildcard).c_str(), mask, &data);
    if (!f) return names;
    do names.push_back(data.name);
    while (FS_FindNext(f, &data));
    EXPECT_EQ(1, FS_FindClose(f));
    return names;
  }
  std::string dir_;
};

TEST_F(FsNamesTest, OemConversionOnlyWhenSwitchedOn) {
  char out[16];
  // "été" in ANSI.
  EXPECT_STREQ("\xE9t\xE9", FS_ToFileApi("\xE9t\xE9", out));
  FS_SetFileApisToOem(true);
  EXPECT_STREQ("\x82t\x82", FS_ToFileApi("\xE9t\xE9", out));
  EXPECT_STREQ("\xE9t\xE9", FS_FromFileApi("\x82t\x82", out));
  // The euro sign has no OEM byte; a box-drawing byte has no ANSI one.
  EXPECT_STREQ("?", FS_ToFileApi("\x80", out));
  EXPECT_STREQ("?", FS_FromFileApi("\xB3", out));
  char inPlace[] =
      "\xC9"
      "cole";
  FS_ToFileApi(inPlace, inPlace);
  EXPECT_STREQ(
      "\x90"
      "cole",
      inPlace);
  // Only the first two bytes are converted; the others must stay as they were.
  char run[4] = {'\xE0', '\xE0', '\xE0', '\xE0'};
  FS_ToFileApiN(run, run, 2);
  EXPECT_EQ('\x85', run[0]);
  EXPECT_EQ('\xE0', run[2]);
  char sized[4];
  // Size 4 allows 3 bytes: the fourth source byte is dropped and a terminator written.
  EXPECT_EQ(3, FS_ToFileApiSized("\xE9t\xE9s", sized, 4));
  EXPECT_STREQ("\x82t\x82", sized);
  EXPECT_EQ(0, FS_ToFileApiSized("abc", sized, 0));
  // Every ANSI letter shared by both pages goes there and back.
  for (int b = 0xC0; b <= 0xFF; ++b)
    EXPECT_EQ(b, FS_OemToAnsiByte(FS_AnsiToOemByte(uint8_t(b)))) << b;
}

TEST_F(FsNamesTest, OpenRemoveAndTheNameLimit) {
  // ANSI names reach the disk as UTF-8.
  const std::string ansi = Path("caf\xE9.txt");
  FILE* f = FS_OpenStream(ansi.c_str(), "w");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/caf\xC3\xA9.txt"));
  EXPECT_EQ(0, FS_Remove(ansi.c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/caf\xC3\xA9.txt"));
  // The file is already gone, so the second removal fails.
  EXPECT_NE(0, FS_Remove(ansi.c_str()));

  // A name of 260 bytes is refused, never cut down to another file's name.
  std::string victim = Path("v");
  while (victim.size() < 259) victim += 'v';
  Touch(victim.substr(dir_.size() + 1));
  const std::string tooLong = victim + "x";
  ASSERT_EQ(260u, tooLong.size());
  errno = 0;
  EXPECT_EQ(nullptr, FS_OpenStream(tooLong.c_str(), "w"));
  EXPECT_EQ(ENAMETOOLONG, errno);
  EXPECT_EQ(-1, FS_Remove(tooLong.c_str()));
  EXPECT_TRUE(std::filesystem::exists(victim));
  EXPECT_EQ(-1, FS_CreateNewFile(tooLong.c_str(), 0));
  FILE* ok = FS_OpenStream(victim.c_str(), "r");  // 259 bytes is fine
  ASSERT_NE(nullptr, ok);
  std::fclose(ok);
}

TEST_F(FsNamesTest, BytesWithoutACharacterKeepNamesApart) {
  // The five bytes Windows-1252 leaves undefined are still five different names.
  const std::string a = Path("x\x81"), b = Path("x\x8D");
  // Each undefined byte reaches the disk as its own control character, so both files are created.
  EXPECT_EQ(1, FS_CreateNewFile(a.c_str(), 0));
  EXPECT_EQ(1, FS_CreateNewFile(b.c_str(), 0));
  EXPECT_EQ(0, FS_Remove(b.c_str()));
  FILE* f = FS_OpenStream(a.c_str(), "r");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  // ... and a listing gives the name back as it was created.
  EXPECT_EQ((std::vector<std::string>{"x\x81"}), List("x*", kFsFindFiles));
}

TEST_F(FsNamesTest, WildcardsNeverNameAFile) {
  // A listing reports a character without an ANSI byte as '?': handing that name back must
  // not reach a file that really is called "?.dll".
  Touch("\xE4\xB8\x80.dll");
  Touch("?.dll", "keep");
  Touch("star*", "keep");
  // The real "?.dll" and the name without an ANSI byte both list as "?.dll".
  EXPECT_EQ((std::vector<std::string>{"?.dll", "?.dll"}), List("*.dll", kFsFindFiles));
  errno = 0;
  EXPECT_EQ(-1, FS_Remove(Path("?.dll").c_str()));
  EXPECT_EQ(EINVAL, errno);
  EXPECT_EQ(-1, FS_Remove(Path("star*").c_str()));
  EXPECT_EQ(nullptr, FS_OpenStream(Path("?.dll").c_str(), "w"));
  EXPECT_EQ(-1, FS_CreateNewFile(Path("new?").c_str(), 0));
  EXPECT_EQ(-1, FS_Rename(Path("?.dll").c_str(), Path("moved").c_str()));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/?.dll"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/star*"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/new?"));
}

TEST_F(FsNamesTest, CreateNewFileAndRename) {
  const std::string a = Path("a.txt"), b = Path("b.txt");
  EXPECT_EQ(1, FS_CreateNewFile(a.c_str(), 0));
  std::ofstream(a) << "keep";
  // 0 means the name exists; the body read back shows O_EXCL left the file untouched.
  EXPECT_EQ(0, FS_CreateNewFile(a.c_str(), 0));
  std::ifstream in(a);
  std::string body;
  in >> body;
  EXPECT_EQ("keep", body);
  // A missing parent folder is a failure (-1), not "already exists" (0).
  EXPECT_EQ(-1, FS_CreateNewFile(Path("missing/x").c_str(), 0));
  EXPECT_EQ(1, FS_CreateNewFile(Path("ro").c_str(), kFsAttrReadOnly));
  struct stat st;
  ASSERT_EQ(0, stat(Path("ro").c_str(), &st));
  // No write bit at all for owner, group or others.
  EXPECT_EQ(0, int(st.st_mode & 0222));

  EXPECT_EQ(0, FS_Rename(a.c_str(), b.c_str()));
  EXPECT_FALSE(std::filesystem::exists(a));
  Touch("a.txt", "other");
  // b.txt exists now, so moving the new a.txt onto it is refused.
  EXPECT_EQ(-1, FS_Rename(a.c_str(), b.c_str()));  // never replaces
  EXPECT_EQ(-1, FS_Rename(Path("none").c_str(), Path("none2").c_str()));
}

TEST_F(FsNamesTest, CopyName) {
  char out[4];
  // The full length 6 comes back though only "abc" fits.
  EXPECT_EQ(6, FS_CopyName("abcdef", out, 4));
  EXPECT_STREQ("abc", out);
  char same[] = "same";
  // dst is the name itself, so nothing is copied even though size 1 would cut it to "".
  EXPECT_EQ(4, FS_CopyName(same, same, 1));
  EXPECT_STREQ("same", same);
}

TEST_F(FsNamesTest, FindWithMasksInNameOrder) {
  Touch("b.dll");
  Touch("A.DLL");
  Touch("c.txt");
  Touch(".hidden.dll");
  Touch("\xC3\xA9t\xC3\xA9.dll");  // été
  Touch("\xE4\xB8\x80.dll");       // no ANSI byte: reported with '?'
  Touch("ro.dll");
  chmod((dir_ + "/ro.dll").c_str(), 0444);
  std::filesystem::create_directory(dir_ + "/sub.dll");

  // Files only: the hidden name, the read-only file, the folder and c.txt are left out; '?' sorts
  // before the letters, and A.DLL before b.dll without regard to case.
  EXPECT_EQ((std::vector<std::string>{"?.dll", "A.DLL", "b.dll", "\xE9t\xE9.dll"}),
            List("*.dll", kFsFindFiles));
  EXPECT_EQ((std::vector<std::string>{"?.dll", "A.DLL", "b.dll", "ro.dll", "\xE9t\xE9.dll"}),
            List("*.DLL", kFsFindFiles | kFsFindReadOnly));
  const auto all = List("*.*", kFsFindFiles | kFsFindReadOnly | kFsFindHidden | kFsFindFolders);
  // Seven files plus the folder; ".hidden.dll" comes first because '.' folds below every letter.
  EXPECT_EQ(8u, all.size());
  EXPECT_EQ(".hidden.dll", all[0]);
  EXPECT_EQ("\xE9t\xE9.dll", all[7]);  // É sorts after the ASCII letters
  EXPECT_EQ((std::vector<std::string>{"sub.dll"}), List("*.dll", kFsFindFolders));
  // An upper-case pattern with '?' finds the accented name without regard to case.
  EXPECT_EQ((std::vector<std::string>{"\xE9t\xE9.dll"}), List("\xC9T?.DLL", kFsFindFiles));
  EXPECT_TRUE(List("*.none", kFsFindFiles).empty());
  FsFindData data;
  // opendir fails on a missing folder, so there is no listing at all.
  EXPECT_EQ(nullptr, FS_FindFirst(Path("nofolder/*").c_str(), kFsFindFiles, &data));
  EXPECT_EQ(0, FS_FindNext(nullptr, &data));
  EXPECT_EQ(0, FS_FindClose(nullptr));

  // A pattern without wildcards lists just that entry, here a folder accepted by kFsFindFolders.
  FsFind* f = FS_FindFirst(Path("sub.dll").c_str(), kFsFindFolders, &data);
  ASSERT_NE(nullptr, f);
  EXPECT_TRUE(data.attributes & kFsAttrDirectory);
  FS_FindClose(f);
  f = FS_FindFirst(Path("b.dll").c_str(), kFsFindFiles, &data);
  ASSERT_NE(nullptr, f);
  // Touch wrote the single byte "x".
  EXPECT_EQ(1u, data.size);
  EXPECT_GT(data.writeTime, 116444736000000000LL);
  FS_FindClose(f);
}

TEST_F(FsNamesTest, WindowsModelNamesGoThroughTheDriveMapping) {
  // Z:\ is the POSIX root; another drive exists only through BREVORAN_DRIVES.
  std::string win = "Z:" + dir_;
  for (char& c : win) c = c == '/' ? '\\' : c;
  FILE* f = FS_OpenStream((win + "\\w.txt").c_str(), "wb");
  ASSERT_NE(nullptr, f);
  std::fclose(f);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/w.txt"));

  // Q: maps to the test folder while the variable is set, and a lower-case drive letter with an
  // upper-case name still finds the file.
  setenv("BREVORAN_DRIVES", ("Q=" + dir_).c_str(), 1);
  FsFindData data;
  FsFind* find = FS_FindFirst("Q:\\*.TXT", kFsFindFiles, &data);
  ASSERT_NE(nullptr, find);
  EXPECT_STREQ("w.txt", data.name);
  FS_FindClose(find);
  EXPECT_EQ(0, FS_Rename("Q:\\w.txt", "Q:\\v.txt"));
  EXPECT_EQ(0, FS_Remove("q:\\V.TXT"));  // found without regard to case
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/v.txt"));
  unsetenv("BREVORAN_DRIVES");
  EXPECT_EQ(nullptr, FS_OpenStream("Q:\\w.txt", "wb"));  // unmapped drive
}

}  // namespace
