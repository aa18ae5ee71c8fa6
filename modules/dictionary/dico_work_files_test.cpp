/*
 * Checks the working folder and support files against the DicoTest fixture and the lookup lines,
 * records, strings and resources each test sets up. Placement and 0700 modes are checked whatever
 * the umask, and a Verbomage others could enter or that is not a real folder is refused. The tests
 * also cover recursive removal, conversion of common records to UTF-8, the exactly-one-line rule,
 * and resource lists with subfolders and refused paths. Several tests change the umask or
 * environment around the call under test.
 */
#include "modules/dictionary/dico_work_files.h"

#include <regex>

#include "modules/dictionary/dico_test_support.h"

namespace dicotest {
namespace {

using WorkFilesTest = DicoTest;

TEST_F(WorkFilesTest, WorkFolderIsAUniqueFolderInsideAPrivateVerbomage) {
  umask(0);  // even a permissive mask leaves "Verbomage" closed to others
  ASSERT_EQ(dico::DICO_MakeWorkFolder(), dico::kWorkFolderOk);
  // The zero mask shows the modes do not depend on it; the mask is then set to 022.
  umask(022);
  struct stat st;
  ASSERT_EQ(lstat(Parent().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::path work = Work();
  EXPECT_EQ(work.parent_path(), Parent());
  EXPECT_TRUE(std::regex_match(work.filename().string(), std::regex("[0-9a-f]{8}")));
  EXPECT_TRUE(fs::is_directory(work));
  ASSERT_EQ(lstat(work.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the work folder too, whatever the mask";
  // Made once: a second call keeps it.
  EXPECT_EQ(dico::DICO_MakeWorkFolder(), dico::kWorkFolderOk);
  // The same folder comes back, so the second call reused it instead of making another.
  EXPECT_EQ(Work(), work);
}

// Whoever can write into "Verbomage" could swap the stylesheets we run: such a folder is
// refused, and nothing is made, opened or removed in it.
TEST_F(WorkFilesTest, AVerbomageOthersCouldEnterIsRefused) {
  // Each case builds, in place of Verbomage, something that must be refused before the call.
  struct Case {
    const char* name;
    void (*make)(const fs::path& parent, const fs::path& root);
  };
  const Case cases[] = {
      {"open to the group",
       [](const fs::path& p, const fs::path&) {
         fs::create_directory(p);
         // Group bits set: fails the 077 check even though the folder is ours.
         chmod(p.c_str(), 0770);
       }},
      {"open to others",
       [](const fs::path& p, const fs::path&) {
         fs::create_directory(p);
         chmod(p.c_str(), 0707);
       }},
      {"a link to a private folder",
       [](const fs::path& p, const fs::path& root) {
         fs::create_directory(root / "elsewhere");
         chmod((root / "elsewhere").c_str(), 0700);
         // The link target is itself private, so only the link check can refuse it.
         fs::create_directory_symlink(root / "elsewhere", p);
       }},
      {"a file", [](const fs::path& p, const fs::path&) { WriteFileBytes(p, "x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no Verbomage and no link target, so no case sees another's leftovers.
    fs::remove_all(Parent());
    fs::remove_all(fs::path(root_) / "elsewhere");
    c.make(Parent(), root_);
    EXPECT_EQ(dico::DICO_MakeWorkFolder(), dico::kWorkFolderRefused);
    EXPECT_EQ(dico::WorkFolder(), nullptr);
    // With no working folder, the XML session is expected to find no stylesheet.
    EXPECT_EQ(dico::DICO_StartXmlSession(), dico::kXmlSessionNoStylesheet);
    EXPECT_FALSE(dico::DICO_HasStylesheet());
    // When the link target exists it must still be empty: nothing was made through the link.
    if (fs::is_directory(fs::path(root_) / "elsewhere")) {
      EXPECT_TRUE(fs::is_empty(fs::path(root_) / "elsewhere"));
    }
    XML_Init();  // the removal below releases the layer once
    dico::DICO_RemoveWorkFolder();
    // With no working folder, removal must leave the refused entry alone; symlink_status counts a
    // link as existing.
    EXPECT_TRUE(fs::exists(fs::symlink_status(Parent())));
    dico::DICO_EndXmlSession();
  }
}

// In a temporary folder every user shares, another user may have made "Verbomage" first: the
// working folder then goes in the session's private folder, never in theirs.
TEST_F(WorkFilesTest, ASharedTemporaryFolderIsNotUsed) {
  const fs::path shared = fs::path(root_) / "shared";
  const fs::path session = fs::path(root_) / "run";
  fs::create_directories(shared / "Verbomage");
  // The sticky bit and open mode of a folder all users share; the Verbomage inside is also left
  // open to all.
  chmod(shared.c_str(), 01777);
  chmod((shared / "Verbomage").c_str(), 0777);  // as another user would leave it
  // As root, the folder is handed to another uid so that it also fails the ownership check.
  if (geteuid() == 0) chown((shared / "Verbomage").c_str(), 65534, 65534);
  fs::create_directories(session);
  chmod(session.c_str(), 0700);
  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = oldRuntime != nullptr ? oldRuntime : "";
  // Both variables point at the test folders; the working folder is expected in the session
  // folder, not in the shared one.
  setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
  setenv("TMPDIR", shared.c_str(), 1);
  ASSERT_EQ(dico::DICO_MakeWorkFolder(), dico::kWorkFolderOk);
  EXPECT_EQ(Work().parent_path(), session / "Verbomage");
  struct stat st;
  ASSERT_EQ(lstat((session / "Verbomage").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Nothing may be made in the other user's folder.
  EXPECT_TRUE(fs::is_empty(shared / "Verbomage"));
  // XDG_RUNTIME_DIR is restored as it was, unset when it had no value; TMPDIR goes back to the
  // test root.
  if (oldRuntime != nullptr) {
    setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
  setenv("TMPDIR", root_.c_str(), 1);
}

TEST_F(WorkFilesTest, RemovingTakesTheWholeFolderAndForgetsIt) {
  ASSERT_EQ(dico::DICO_MakeWorkFolder(), dico::kWorkFolderOk);
  fs::path work = Work();
  // A nested file shows that removal is recursive.
  WriteFileBytes(work / "a" / "b.txt", "x");
  // Balances the XML_Cleanup inside DICO_RemoveWorkFolder.
  XML_Init();
  dico::DICO_RemoveWorkFolder();
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(dico::WorkFolder(), nullptr);
  EXPECT_TRUE(fs::is_directory(Parent()));  // other processes' folders live beside ours
}

TEST_F(WorkFilesTest, CommonRecordIsWrittenAsUtf8AfterTheDeclaration) {
  ASSERT_EQ(dico::DICO_MakeWorkFolder(), dico::kWorkFolderOk);
  // Characters of three UTF-8 bytes for one UTF-16 unit, and one of a surrogate pair.
  const std::string record =
      "<fields><field code=\"eco\">Économie ’ € 𝄞</field><field code=\"x\">€€€€</field></fields>";
  AddCommon("fields", record);
  SysPath* path = PathOf(Work() / "fields.xml");
  EXPECT_EQ(dico::DICO_WriteCommonFile("fields", path), dico::kFileWritten);
  PATH_Free(path);
  // The declaration is followed by the record bytes unchanged, so the UTF-16 round trip must keep
  // the three-byte and four-byte characters.
  EXPECT_EQ(ReadFile(Work() / "fields.xml"), std::string(dico::kXmlDeclaration) + record);
  // Exactly one lookup is made: on index common, by name, asking for at most one line.
  ASSERT_EQ(E().requests.size(), 1u);
  EXPECT_EQ(E().requests[0].index, "common");
  EXPECT_EQ(E().requests[0].kind, kLookupName);
  EXPECT_EQ(E().requests[0].maximum, 1);
}

TEST_F(WorkFilesTest, CommonRecordNeedsExactlyOneLineThatReads) {
  struct Case {
    const char* name;
    Lookup lookup;
    bool recordExists;
    bool written;
  };
  // Lines are tab-separated with the key in the fourth column, k here; a lookup result of 5 counts
  // as failed.
  const Case cases[] = {
      {"one line", {0, {"fields\tz\t0\tk"}}, true, true},
      {"one line, more exist", {kDataCut, {"fields\tz\t0\tk"}}, true, true},
      {"no line", {0, {}}, true, false},
      {"two lines", {0, {"fields\tz\t0\tk", "fields\tz\t0\tk"}}, true, false},
      {"failed lookup", {5, {"fields\tz\t0\tk"}}, true, false},
      {"no fourth column", {0, {"fields\tz\t0"}}, true, false},
      {"no record", {0, {"fields\tz\t0\tk"}}, false, false},
  };
  ASSERT_EQ(dico::DICO_MakeWorkFolder(), dico::kWorkFolderOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    E().commonLines["fields"] = c.lookup;
    // Records are cleared for each case so that the no-record case finds no key k.
    E().records.clear();
    if (c.recordExists) E().records["k"] = Utf16("<fields/>");
    // Removed first, so the existence check reflects only this case's write.
    fs::remove(Work() / "fields.xml");
    SysPath* path = PathOf(Work() / "fields.xml");
    EXPECT_EQ(dico::DICO_WriteCommonFile("fields", path),
              c.written ? dico::kFileWritten : dico::kFileNotWritten);
    PATH_Free(path);
    EXPECT_EQ(fs::exists(Work() / "fields.xml"), c.written);
  }
}

TEST_F(WorkFilesTest, ResourceFilesFollowTheirListIntoSubFolders) {
  E().strings[{1001, 1}] = "main.xsl";
  E().strings[{1001, 2}] = "";  // an empty item is skipped, the list goes on
  E().strings[{1001, 3}] = "a/b/deep.xsl";
  E().strings[{1001, 4}] = "missing.xsl";  // no resource: left out
  E().strings[{1001, 5}] = "../escape.xsl";
  E().strings[{1001, 7}] = "after-the-end.xsl";  // item 6 ends the list
  // Item 4 gets no resource and item 6 has no string, so the list ends at 6 and item 7 is never
  // read.
  for (int id : {1, 2, 3, 5, 7}) E().resources[{Xhtr(), id}] = "<r" + std::to_string(id) + "/>";
  // A resource of the other type with id 3 must not be picked up.
  E().resources[{Xhdi(), 3}] = "not this type";
  ASSERT_EQ(dico::DICO_MakeWorkFolder(), dico::kWorkFolderOk);
  const mode_t saved = umask(002);  // a desktop's: folders made stay closed all the same
  dico::DICO_WriteResourceFiles(1001, Xhtr());
  umask(saved);
  EXPECT_EQ(ReadFile(Work() / "main.xsl"), "<r1/>");
  EXPECT_EQ(ReadFile(Work() / "a" / "b" / "deep.xsl"), "<r3/>");
  // The folders made for a/b/deep.xsl must be 0700 despite the 002 mask.
  for (const fs::path& folder : {Work() / "a", Work() / "a" / "b"}) {
    struct stat st;
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  EXPECT_FALSE(fs::exists(Work() / "missing.xsl"));
  // ../escape.xsl is refused, so nothing appears beside the working folder.
  EXPECT_FALSE(fs::exists(Parent() / "escape.xsl"));
  EXPECT_FALSE(fs::exists(Work() / "after-the-end.xsl"));
}

TEST_F(WorkFilesTest, ResourcePathsWithEmptyOrDotComponentsAreRefused) {
  E().resources[{Xhtr(), 1}] = "x";
  ASSERT_EQ(dico::DICO_MakeWorkFolder(), dico::kWorkFolderOk);
  // Each path has an empty, "." or ".." component: the empty string, a leading slash, a doubled
  // slash and a trailing slash included.
  for (const char* path : {"", "/abs.xsl", "a//b.xsl", "./a.xsl", "a/../../b.xsl", "a/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(dico::DICO_WriteResourceFile(path, Xhtr(), 1), dico::kFileNotWritten);
  }
  // A nested path with an existing resource is written.
  EXPECT_EQ(dico::DICO_WriteResourceFile("a/b.xsl", Xhtr(), 1), dico::kFileWritten);
  // Id 2 has no resource, so the same path fails.
  EXPECT_EQ(dico::DICO_WriteResourceFile("a/b.xsl", Xhtr(), 2), dico::kFileNotWritten);
}

TEST_F(WorkFilesTest, SupportFilesAreWrittenOnceWithTheFolder) {
  AddCommon("fields", "<fields/>");
  AddCommon("registers", "<registers/>");
  E().strings[{1001, 1}] = "main.xsl";
  E().strings[{1002, 1}] = "page.css";
  E().resources[{Xhtr(), 1}] = "xsl";
  E().resources[{Xhdi(), 1}] = "css";
  // One call must make the folder itself, then write both common files and one item from each
  // list.
  dico::DICO_WriteSupportFiles();
  fs::path work = Work();
  ASSERT_FALSE(work.empty());
  EXPECT_EQ(ReadFile(work / "registers.xml"), std::string(dico::kXmlDeclaration) + "<registers/>");
  EXPECT_EQ(ReadFile(work / "fields.xml"), std::string(dico::kXmlDeclaration) + "<fields/>");
  EXPECT_EQ(ReadFile(work / "main.xsl"), "xsl");
  EXPECT_EQ(ReadFile(work / "page.css"), "css");
}

}  // namespace
}  // namespace dicotest
