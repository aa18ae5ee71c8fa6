// SysPath operations on a real folder tree.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/system/sys_file.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/system/sys_path_test_util.h"
#include "interfaces/access_acl.h"
#include "standins/testenv/access_acls.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/system_faults.h"

namespace {

namespace fs = std::filesystem;
using sys_test::Path;
using sys_test::PathPtr;
using sys_test::ReadFile;
using sys_test::ScopedEnv;
using sys_test::TempDir;
using sys_test::Text;
using sys_test::WriteFile;

std::vector<std::string> Names(const SysNameList* list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < SYS_NameListCount(list); ++i) out.push_back(SYS_NameListItem(list, i));
  return out;
}

std::vector<std::string> List(const std::string& windows, int32_t* result = nullptr) {
  PathPtr p = Path(windows);
  SysNameList* list = reinterpret_cast<SysNameList*>(1);
  int32_t r = PATH_ListDirectory(p.get(), &list, nullptr, nullptr);
  if (result != nullptr) *result = r;
  if (r != kSysOk) {
    EXPECT_EQ(list, nullptr);
    return {};
  }
  std::vector<std::string> names = Names(list);
  SYS_NameListFree(list);
  return names;
}

TEST(SysPathInfo, KindSizeAndTimes) {
  TempDir dir;
  WriteFile(dir / "f.bin", std::string(1234, 'x'));
  fs::create_directory(dir / "sub");
  timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};  // 2001-09-09 01:46:40 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / "f.bin").c_str(), times, 0), 0);

  SysFileInfo info{};
  ASSERT_EQ(PATH_GetInfo(Path(dir.win("f.bin")).get(), &info), 0);
  EXPECT_EQ(info.kind, kSysKindFile);
  EXPECT_EQ(info.size, 1234);
  EXPECT_EQ(info.lastWrite.seconds, 1000000000 + kSysUnixEpochOffset);
  EXPECT_EQ(info.lastWrite.nanoseconds, 123456789);
  EXPECT_GT(info.creation.seconds, kSysUnixEpochOffset);

  ASSERT_EQ(PATH_GetInfo(Path(dir.win("SUB")).get(), &info), 0);
  EXPECT_EQ(info.kind, kSysKindFolder);
  EXPECT_EQ(info.size, 0);

  EXPECT_EQ(PATH_GetInfo(Path(dir.win("f.bin")).get(), nullptr), 0);
  EXPECT_EQ(PATH_GetInfo(Path(dir.win("missing")).get(), &info), kSysFileNotFound);
  EXPECT_EQ(PATH_GetInfo(Path(dir.win("f.bin\\below")).get(), &info), kSysFileNotFound);
  EXPECT_EQ(PATH_GetInfo(Path("Q:\\x").get(), &info), kSysFileNotFound);
  EXPECT_EQ(PATH_GetInfo(nullptr, &info), kSysIllegalArgument);
}

TEST(SysPathSingleOps, CreateRemoveDelete) {
  TempDir dir;
  PathPtr sub = Path(dir.win("sub"));
  EXPECT_EQ(PATH_CreateDirectory(sub.get()), 0);
  EXPECT_EQ(PATH_CreateDirectory(sub.get()), kSysFileExists);
  EXPECT_EQ(PATH_CreateDirectory(Path(dir.win("no\\sub")).get()), kSysFileNotFound);
  WriteFile(dir / "sub/f", "x");
  EXPECT_EQ(PATH_RemoveDirectory(sub.get()), kSysUnknown);  // not empty
  EXPECT_EQ(PATH_DeleteFile(Path(dir.win("SUB\\F")).get()), 0);
  EXPECT_FALSE(fs::exists(dir / "sub/f"));
  EXPECT_EQ(PATH_DeleteFile(Path(dir.win("sub\\f")).get()), kSysFileNotFound);
  EXPECT_EQ(PATH_DeleteFile(sub.get()), kSysInvalidFileType);  // a folder
  EXPECT_EQ(PATH_RemoveDirectory(sub.get()), 0);
  EXPECT_EQ(PATH_RemoveDirectory(sub.get()), kSysFileNotFound);
  EXPECT_EQ(PATH_CreateDirectory(nullptr), kSysIllegalArgument);
}

TEST(SysPathSingleOps, CopyFileNeverOverwrites) {
  TempDir dir;
  WriteFile(dir / "a.txt", "alpha");
  WriteFile(dir / "b.txt", "beta");
  chmod((dir / "a.txt").c_str(), 0640);
  EXPECT_EQ(PATH_CopyFile(Path(dir.win("A.TXT")).get(), Path(dir.win("c.txt")).get()), 0);
  EXPECT_EQ(ReadFile(dir / "c.txt"), "alpha");
  EXPECT_EQ(fs::status(dir / "c.txt").permissions(), fs::status(dir / "a.txt").permissions());
  EXPECT_EQ(fs::last_write_time(dir / "c.txt"), fs::last_write_time(dir / "a.txt"));
  EXPECT_EQ(PATH_CopyFile(Path(dir.win("a.txt")).get(), Path(dir.win("b.txt")).get()),
            kSysFileExists);
  EXPECT_EQ(ReadFile(dir / "b.txt"), "beta");
  EXPECT_EQ(PATH_CopyFile(Path(dir.win("none")).get(), Path(dir.win("d")).get()), kSysFileNotFound);
  fs::create_directory(dir / "folder");
  EXPECT_EQ(PATH_CopyFile(Path(dir.win("folder")).get(), Path(dir.win("e")).get()),
            kSysAccessDenied);
  EXPECT_FALSE(fs::exists(dir / "e"));
}

TEST(SysPathMove, RenamesWithoutReplacing) {
  TempDir dir;
  WriteFile(dir / "a.txt", "alpha");
  WriteFile(dir / "b.txt", "beta");
  fs::create_directory(dir / "folder");
  EXPECT_EQ(PATH_Move(Path(dir.win("a.txt")).get(), Path(dir.win("b.txt")).get()), kSysFileExists);
  EXPECT_EQ(ReadFile(dir / "a.txt"), "alpha");
  EXPECT_EQ(ReadFile(dir / "b.txt"), "beta");
  EXPECT_EQ(PATH_Move(Path(dir.win("A.txt")).get(), Path(dir.win("FOLDER\\moved.txt")).get()), 0);
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  EXPECT_EQ(ReadFile(dir / "folder/moved.txt"), "alpha");
  EXPECT_EQ(PATH_Move(Path(dir.win("folder")).get(), Path(dir.win("renamed")).get()), 0);
  EXPECT_EQ(ReadFile(dir / "renamed/moved.txt"), "alpha");
  EXPECT_EQ(PATH_Move(Path(dir.win("none")).get(), Path(dir.win("x")).get()), kSysFileNotFound);
}

TEST(SysPathMove, MovesASymbolicLinkAsALink) {
  TempDir dir;
  fs::create_directory(dir / "to");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  WriteFile(dir / "target.txt", "t");
  fs::create_symlink(dir / "target.txt", dir / "link");
  for (const char* name : {"dangling", "link"}) {
    EXPECT_EQ(PATH_Move(Path(dir.win(name)).get(), Path(dir.win(std::string("to\\") + name)).get()),
              0)
        << name;
    EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
    EXPECT_TRUE(fs::is_symlink(dir / (std::string("to/") + name))) << name;
  }
  EXPECT_EQ(ReadFile(dir / "target.txt"), "t");
}

TEST(SysPathMove, AFileWeMayNotReadIsMovedAndReportedMoved) {
  TempDir dir;
  WriteFile(dir / "secret.txt", "s");
  fs::permissions(dir / "secret.txt", fs::perms::owner_write, fs::perm_options::replace);
  PathPtr from = Path(dir.win("secret.txt"));
  PathPtr to = Path(dir.win("moved.txt"));
  if (geteuid() != 0) {
    EXPECT_EQ(PATH_Move(from.get(), to.get()), 0);
  } else {
    // Root reads everything: move as an ordinary user in a child process.
    const uid_t nobody = 65534;
    ASSERT_EQ(chown(dir.path().c_str(), nobody, nobody), 0);
    ASSERT_EQ(chown((dir / "secret.txt").c_str(), nobody, nobody), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
      _exit(PATH_Move(from.get(), to.get()) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "could not become an ordinary user";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_FALSE(fs::exists(dir / "secret.txt"));
  EXPECT_TRUE(fs::exists(dir / "moved.txt"));
}

TEST(SysPathMove, ChangesTheSpellingOfAName) {
  TempDir dir;
  WriteFile(dir / "report.txt", "r");
  EXPECT_EQ(PATH_Move(Path(dir.win("report.txt")).get(), Path(dir.win("Report.TXT")).get()), 0);
  EXPECT_EQ(List(dir.win()), std::vector<std::string>{"Report.TXT"});
  EXPECT_EQ(PATH_Move(Path(dir.win("Report.TXT")).get(), Path(dir.win("Report.TXT")).get()), 0);
  WriteFile(dir / "other.txt", "o");
  EXPECT_EQ(PATH_Move(Path(dir.win("other.txt")).get(), Path(dir.win("REPORT.txt")).get()),
            kSysFileExists);
  EXPECT_EQ(ReadFile(dir / "Report.TXT"), "r");
}

TEST(SysPathMove, CopiesAcrossFileSystems) {
  TempDir dir;
  // /dev/shm is a separate memory file system on most systems.
  struct stat a, b;
  if (stat("/dev/shm", &b) != 0 || stat(dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev ||
      access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second file system to move to";
  }
  char pattern[] = "/dev/shm/brev_sys_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string other = pattern;
  WriteFile(dir / "big.bin", std::string(300000, 'q'));
  int32_t r =
      PATH_Move(Path(dir.win("big.bin")).get(), Path(sys_test::Win(other) + "\\big.bin").get());
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(fs::exists(dir / "big.bin"));
  EXPECT_EQ(ReadFile(other + "/big.bin"), std::string(300000, 'q'));
  fs::remove_all(other);
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// A replacement made, written through its own file and put in place.
int32_t SaveThrough(const std::string& made, const std::string& old, const std::string& text) {
  PathPtr source = Path(sys_test::Win(made)), destination = Path(sys_test::Win(old));
  SysFile* file = nullptr;
  int32_t r = PATH_CreateReplacement(source.get(), destination.get(), &file);
  if (r != kSysOk) return r;
  int64_t count = static_cast<int64_t>(text.size());
  r = FILE_Write(file, text.data(), &count);
  const int32_t finished = PATH_FinishReplacement(file, source.get(), destination.get());
  return r != kSysOk ? r : finished;
}

// The new file's data goes to disk, then it is renamed over the old one, then the folder's
// entry goes to disk; the old file is never removed on its own.
TEST(SysPathFinishReplacement, ReplacesInOneStepAfterTheDataIsOnDisk) {
  TempDir dir;
  WriteFile(dir / "doc.txt", "old");
  system_faults::StartLog();
  EXPECT_EQ(SaveThrough(dir / "doc.new", dir / "doc.txt", "new"), 0);
  EXPECT_EQ(system_faults::Log(),
            (std::vector<std::string>{"fsync " + (dir / "doc.new"),
                                      "rename " + (dir / "doc.new") + " " + (dir / "doc.txt"),
                                      "fsync " + dir.path()}));
  system_faults::StopLog();
  EXPECT_EQ(ReadFile(dir / "doc.txt"), "new");
  EXPECT_FALSE(fs::exists(dir / "doc.new"));
}

TEST(SysPathFinishReplacement, AFailureLeavesTheOldFile) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  struct Case {
    const char* name;
    const char* call;
    const char* target;  // the file the fault watches
    int error;
  } cases[] = {
      {"the data cannot be put on disk", "fsync", "doc.new", EIO},
      {"the rename fails", "rename", "doc.txt", EIO},
      {"the disk is full", "rename", "doc.txt", ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "doc.txt", "old");
    system_faults::Arm(c.call, c.target, c.error);
    EXPECT_NE(SaveThrough(dir / "doc.new", dir / "doc.txt", "new"), 0);
    EXPECT_TRUE(system_faults::AllStruck());
    system_faults::Disarm();
    EXPECT_EQ(ReadFile(dir / "doc.txt"), "old");
    EXPECT_EQ(ReadFile(dir / "doc.new"), "new");  // for the caller to keep or remove
    fs::remove(dir / "doc.new");
  }
  // A folder in the way is not taken.
  EXPECT_EQ(SaveThrough(dir / "doc.new", dir / "folder", "new"), kSysUnknown);
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  fs::remove(dir / "doc.new");
  // A failing last step is reported, the replacement being done.
  system_faults::Arm("fsync", dir.path(), EIO, 1);  // the file's own passes
  EXPECT_EQ(SaveThrough(dir / "doc.new", dir / "doc.txt", "new"), kSysIoError);
  system_faults::Disarm();
  EXPECT_EQ(ReadFile(dir / "doc.txt"), "new");
}

// The new file of a save is private while it is written and gets the old one's permissions
// last, whatever the process's umask: a private file stays private, a shared one shared.
TEST(SysPathCreateReplacement, TakesTheOldFilesPermissionsLast) {
  TempDir dir;
  const mode_t umasks[] = {022, 077, 0};
  const mode_t modes[] = {0600, 0640, 0644, 0400, 0755, 0660};
  for (mode_t mask : umasks) {
    const mode_t before = umask(mask);
    for (mode_t mode : modes) {
      SCOPED_TRACE(testing::Message() << std::oct << "umask " << mask << " mode " << mode);
      WriteFile(dir / "doc.txt", "old");
      ASSERT_EQ(chmod((dir / "doc.txt").c_str(), mode), 0);
      SysFile* file = nullptr;
      ASSERT_EQ(PATH_CreateReplacement(Path(dir.win("doc.new")).get(),
                                       Path(dir.win("doc.txt")).get(), &file),
                0);
      EXPECT_EQ(ModeOf(dir / "doc.new"), 0600u);
      EXPECT_EQ(ReadFile(dir / "doc.new"), "");
      ASSERT_EQ(PATH_FinishReplacement(file, Path(dir.win("doc.new")).get(),
                                       Path(dir.win("doc.txt")).get()),
                0);
      EXPECT_EQ(ModeOf(dir / "doc.txt"), mode);
      EXPECT_FALSE(fs::exists(dir / "doc.new"));
    }
    // Without an old file, a new file's usual permissions.
    fs::remove(dir / "doc.txt");
    ASSERT_EQ(SaveThrough(dir / "doc.new", dir / "doc.txt", "x"), 0);
    EXPECT_EQ(ModeOf(dir / "doc.txt"), 0666 & ~mask);
    umask(before);
  }
  // Through a link, the file it names; the link is replaced, its target left.
  WriteFile(dir / "real.txt", "old");
  ASSERT_EQ(chmod((dir / "real.txt").c_str(), 0640), 0);
  fs::create_symlink(dir / "real.txt", dir / "link.txt");
  ASSERT_EQ(SaveThrough(dir / "link.new", dir / "link.txt", "new"), 0);
  EXPECT_EQ(ModeOf(dir / "link.txt"), 0640u);
  EXPECT_EQ(ReadFile(dir / "real.txt"), "old");
}

TEST(SysPathCreateReplacement, NeverTakesWhatIsThere) {
  TempDir dir;
  WriteFile(dir / "doc.txt", "old");
  WriteFile(dir / "doc.new", "stale");
  ASSERT_EQ(chmod((dir / "doc.new").c_str(), 0644), 0);
  ASSERT_EQ(chmod((dir / "doc.txt").c_str(), 0600), 0);
  SysFile* file = reinterpret_cast<SysFile*>(1);
  EXPECT_EQ(
      PATH_CreateReplacement(Path(dir.win("doc.new")).get(), Path(dir.win("doc.txt")).get(), &file),
      kSysFileExists);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(ReadFile(dir / "doc.new"), "stale");
  EXPECT_EQ(ModeOf(dir / "doc.new"), 0644u);
  // A link planted at the new file's name is not followed.
  fs::remove(dir / "doc.new");
  fs::create_symlink(dir / "elsewhere", dir / "doc.new");
  EXPECT_NE(
      PATH_CreateReplacement(Path(dir.win("doc.new")).get(), Path(dir.win("doc.txt")).get(), &file),
      0);
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  // The descriptor of the native form writes the new file.
  fs::remove(dir / "doc.new");
  int fd = -2;
  ASSERT_EQ(PATH_CreateReplacementNative(dir / "doc.new", dir / "doc.txt", &fd), 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "new", 3), 3);
  EXPECT_EQ(PATH_FinishReplacementNative(fd, dir / "doc.new", dir / "doc.txt"), 0);
  EXPECT_EQ(ReadFile(dir / "doc.txt"), "new");
  EXPECT_EQ(ModeOf(dir / "doc.txt"), 0600u);
  // Without a descriptor to hand it over, no file is made.
  EXPECT_EQ(PATH_CreateReplacementNative(dir / "doc.new", dir / "doc.txt", nullptr),
            kSysIllegalArgument);
  EXPECT_FALSE(fs::exists(dir / "doc.new"));
}

// The POSIX forms serve a caller that resolved its links itself: a link found at the
// destination, when the new file is made or when it takes its place, is somebody else's and
// lends the new file neither its target's owner nor its permissions.
TEST(SysPathCreateReplacementNative, ALinkAtTheDestinationLendsNothing) {
  TempDir dir;
  const std::string doc = dir / "doc.txt", made = dir / "doc.new", other = dir / "other.txt";
  auto linkInPlace = [&] {
    fs::remove(doc);
    fs::create_symlink(other, doc);
  };
  struct Case {
    const char* name;
    bool linkFirst;  // the link is there when the new file is made, else only at the end
  } cases[] = {{"when the new file is made", true}, {"when it takes its place", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(doc);
    WriteFile(doc, "old");
    ASSERT_EQ(chmod(doc.c_str(), 0600), 0);
    WriteFile(other, "theirs");
    ASSERT_EQ(chmod(other.c_str(), 0666), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(chown(other.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    }
    if (c.linkFirst) linkInPlace();
    int fd = -1;
    ASSERT_EQ(PATH_CreateReplacementNative(made, doc, &fd), 0);
    EXPECT_EQ(write(fd, "new", 3), 3);
    if (!c.linkFirst) linkInPlace();
    ASSERT_EQ(PATH_FinishReplacementNative(fd, made, doc), 0);
    struct stat st;
    ASSERT_EQ(lstat(doc.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile(doc), "new");
    EXPECT_EQ(ReadFile(other), "theirs");
    EXPECT_EQ(ModeOf(other), 0666u);
  }
}

// The owner and group follow where the writer may give them; where it may not, the group it
// gets instead sees no more than everybody else.
TEST(SysPathCreateReplacement, KeepsTheOwnerWhereItMay) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempDir dir;
  WriteFile(dir / "doc.txt", "old");
  ASSERT_EQ(chown((dir / "doc.txt").c_str(), 4321, 5432), 0);
  ASSERT_EQ(chmod((dir / "doc.txt").c_str(), 0640), 0);
  ASSERT_EQ(SaveThrough(dir / "doc.new", dir / "doc.txt", "new"), 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "doc.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 5432u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Another user allowed to write in the folder cannot give its file away; a member of the
  // old file's group keeps that group.
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  fs::create_directory(dir / "shared");
  ASSERT_EQ(chmod((dir / "shared").c_str(), 0777), 0);
  struct Case {
    mode_t old;
    bool member;
    gid_t group;
    mode_t expected;
  } cases[] = {{0640, false, brev_testing::kOtherGroup, 0600},
               {0664, false, brev_testing::kOtherGroup, 0644},
               {0604, false, brev_testing::kOtherGroup, 0600},
               {0660, false, brev_testing::kOtherGroup, 0600},
               {0640, true, 5432, 0640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.old << (c.member ? " member" : ""));
    const std::string old = dir / "shared/doc.txt", made = dir / "shared/doc.new";
    WriteFile(old, "old");
    ASSERT_EQ(chown(old.c_str(), 4321, 5432), 0);
    ASSERT_EQ(chmod(old.c_str(), c.old), 0);
    std::vector<gid_t> groups;
    if (c.member) groups.push_back(5432);
    ASSERT_EQ(brev_testing::AsOtherUser([&] { return SaveThrough(made, old, "new") == 0; }, groups),
              brev_testing::kStepTrue);
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, brev_testing::kOtherUser);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    EXPECT_EQ(ReadFile(old), "new");
  }
}

// A user who may only read the old file (its own, without the owner's write permission)
// still saves over it: every byte goes through the file the creation opened, and the mode
// comes last. Whatever is put at the new file's name meanwhile is never written through,
// nor renamed into the old file's place.
TEST(SysPathCreateReplacement, TheOwnerSavesFilesItMayOnlyRead) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  fs::create_directory(dir / "shared");
  ASSERT_EQ(chmod((dir / "shared").c_str(), 0777), 0);
  const std::string old = dir / "shared/doc.txt", made = dir / "shared/doc.new";
  for (mode_t mode : {0444, 0400, 0500, 0640}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    WriteFile(old, "old");
    ASSERT_EQ(chown(old.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    ASSERT_EQ(chmod(old.c_str(), mode), 0);
    ASSERT_EQ(brev_testing::AsOtherUser([&] { return SaveThrough(made, old, "new") == 0; }),
              brev_testing::kStepTrue);
    EXPECT_EQ(ReadFile(old), "new");
    EXPECT_EQ(ModeOf(old), mode);
  }

  // Another user's link put at the name between the creation and the end.
  const std::string victim = dir / "shared/private.txt";
  WriteFile(victim, "private");
  WriteFile(old, "old");
  for (const std::string& p : {victim, old})
    ASSERT_EQ(chown(p.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
  ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
  ASSERT_EQ(brev_testing::AsOtherUser([&] {
              PathPtr source = Path(sys_test::Win(made)), destination = Path(sys_test::Win(old));
              SysFile* file = nullptr;
              if (PATH_CreateReplacement(source.get(), destination.get(), &file) != 0) return false;
              // What the other user does: its link in the new file's place.
              unlink(made.c_str());
              if (symlink(victim.c_str(), made.c_str()) != 0) return false;
              int64_t count = 3;
              const bool wrote = FILE_Write(file, "new", &count) == 0 && count == 3;
              return wrote && PATH_FinishReplacement(file, source.get(), destination.get()) ==
                                  kSysFileExists;
            }),
            brev_testing::kStepTrue);
  EXPECT_EQ(ReadFile(victim), "private");
  EXPECT_EQ(ReadFile(old), "old");
  EXPECT_TRUE(fs::is_symlink(made));
}

// A save through the SysPath form or the POSIX one, with what it could not carry over.
int32_t SaveBy(bool native, const std::string& made, const std::string& old, int32_t* notice) {
  if (!native) {
    PathPtr source = Path(sys_test::Win(made)), destination = Path(sys_test::Win(old));
    SysFile* file = nullptr;
    int32_t r = PATH_CreateReplacement(source.get(), destination.get(), &file);
    if (r != kSysOk) return r;
    int64_t count = 3;
    r = FILE_Write(file, "new", &count);
    const int32_t finished = PATH_FinishReplacement(file, source.get(), destination.get(), notice);
    return r != kSysOk ? r : finished;
  }
  int fd = -1;
  int32_t r = PATH_CreateReplacementNative(made, old, &fd);
  if (r != kSysOk) return r;
  const bool wrote = write(fd, "new", 3) == 3;
  r = PATH_FinishReplacementNative(fd, made, old, notice);
  return wrote ? r : kSysIoError;
}

// Whether the other user (with the groups given) may open the file for reading; root only.
bool OtherUserReads(const std::string& path, const std::vector<gid_t>& groups) {
  return brev_testing::AsOtherUser(
             [&] {
               const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
               if (fd >= 0) close(fd);
               return fd >= 0;
             },
             groups) == brev_testing::kStepTrue;
}

// A file under an access ACL keeps it through a save: under an ACL the mode's group bits are
// the mask, and the mode alone would hand the owning group the mask's right and drop every
// named entry. In a setgid team folder, a team member the ACL keeps out stays out and a user
// it names keeps reading; a file without an ACL gets none, even where the folder's default
// ACL would give a new file one.
TEST(SysPathFinishReplacement, CarriesTheOldFilesAccessAcl) {
  TempDir dir;
  if (!brev_testing::KeepsAcls(dir.path())) GTEST_SKIP() << "the file system keeps no ACLs";
  const bool root = geteuid() == 0;
  constexpr gid_t kTeam = 4545;
  brev_testing::PassageTo passage(dir.path());
  struct Case {
    const char* name;
    mode_t folderMode;
    const char* folderDefault;  // the folder's default ACL, or ""
    mode_t mode;                // the old file's, before its ACL
    const char* acl;            // the old file's access ACL, or "" for none
    std::vector<gid_t> otherGroups;
  } cases[] = {
      {"a private file and a named reader", 02771, "", 0600, "u::rw,u:65534:r,g::---,m::r,o::---",
       {}},
      {"a team member the ACL keeps out", 02770, "", 0600, "u::rw,u:4242:r,g::---,m::r,o::---",
       {kTeam}},
      {"a named user kept out, others let in", 02771, "", 0644, "u::rw,u:65534:---,g::r,m::r,o::r",
       {}},
      {"no ACL where the folder's default names a reader", 0771,
       "u::rwx,u:65534:r,g::r-x,m::r-x,o::---", 0640, "", {}},
  };
  for (const bool native : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (native ? ", POSIX form" : ", SysPath form"));
      const std::string folder = dir / "team";
      fs::remove_all(folder);
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
      if (root) {
        ASSERT_EQ(chown(folder.c_str(), 0, kTeam), 0);
      }
      ASSERT_EQ(chmod(folder.c_str(), root ? c.folderMode : c.folderMode & 0777), 0);
      if (c.folderDefault[0] != 0) {
        ASSERT_EQ(brev_testing::SetAcl(folder, c.folderDefault, true), 0);
      }
      const std::string doc = folder + "/doc.lex", made = folder + "/doc.writing";
      WriteFile(doc, "old");
      ASSERT_EQ(chmod(doc.c_str(), c.mode), 0);
      if (c.acl[0] != 0) {
        ASSERT_EQ(brev_testing::SetAcl(doc, c.acl), 0);
      } else {
        removexattr(doc.c_str(), access_acl::kAttribute);
      }
      const std::string aclBefore = brev_testing::AclOf(doc);
      const mode_t modeBefore = ModeOf(doc);
      ASSERT_EQ(aclBefore == "none", c.acl[0] == 0);
      const bool readBefore = root && OtherUserReads(doc, c.otherGroups);

      int32_t notice = -1;
      ASSERT_EQ(SaveBy(native, made, doc, &notice), 0);
      EXPECT_EQ(notice, kSysReplacementWhole);
      EXPECT_EQ(ReadFile(doc), "new");
      EXPECT_EQ(brev_testing::AclOf(doc), aclBefore);
      EXPECT_EQ(ModeOf(doc), modeBefore);
      if (root) {
        EXPECT_EQ(OtherUserReads(doc, c.otherGroups), readBefore);
      }
    }
  }
}

// Where the new file cannot take the ACL (a file system without ACLs), the save is done with
// permissions that grant nobody more than the ACL did: the group bits are the owning group's
// entry, not the mask; whoever a named entry kept out stays out. The caller is told.
TEST(SysPathFinishReplacement, WithoutTheAclGrantsNobodyMoreAndSaysSo) {
  TempDir dir;
  if (!brev_testing::KeepsAcls(dir.path())) GTEST_SKIP() << "the file system keeps no ACLs";
  const bool root = geteuid() == 0;
  constexpr gid_t kTeam = 4545;
  brev_testing::PassageTo passage(dir.path());
  const std::string folder = dir / "team";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  if (root) {
    ASSERT_EQ(chown(folder.c_str(), 0, kTeam), 0);
  }
  ASSERT_EQ(chmod(folder.c_str(), root ? 02771 : 0771), 0);
  struct Case {
    const char* name;
    const char* acl;
    mode_t mode;      // the old file's (its group bits the mask)
    mode_t expected;  // the new file's
    std::vector<gid_t> otherGroups;
  } cases[] = {
      {"a private file and a named reader", "u::rw,u:65534:r,g::---,m::r,o::---", 0640, 0600, {}},
      {"a team member the ACL keeps out", "u::rw,u:4242:rw,g::---,m::rw,o::---", 0660, 0600,
       {kTeam}},
      {"a named user kept out", "u::rw,u:65534:---,g::r,m::r,o::r", 0644, 0600, {}},
      {"a named group", "u::rw,g::r,g:4343:rw,m::rw,o::r", 0664, 0644, {}},
  };
  for (const bool native : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (native ? ", POSIX form" : ", SysPath form"));
      const std::string doc = folder + "/doc.lex", made = folder + "/doc.writing";
      fs::remove(doc);
      WriteFile(doc, "old");
      ASSERT_EQ(brev_testing::SetAcl(doc, c.acl), 0);
      ASSERT_EQ(ModeOf(doc), c.mode);
      const bool readBefore = root && OtherUserReads(doc, c.otherGroups);
      system_faults::Arm("fsetxattr", "doc.writing", ENOTSUP);
      int32_t notice = -1;
      EXPECT_EQ(SaveBy(native, made, doc, &notice), 0);
      EXPECT_TRUE(system_faults::AllStruck());
      system_faults::Disarm();
      EXPECT_EQ(notice, kSysReplacementWithoutAcl);
      EXPECT_EQ(ReadFile(doc), "new");
      EXPECT_EQ(brev_testing::AclOf(doc), "none");
      EXPECT_EQ(ModeOf(doc), c.expected);
      if (root && !readBefore) {
        EXPECT_FALSE(OtherUserReads(doc, c.otherGroups));
      }
    }
  }
}

// Saved by a user who cannot give the file the old group (its own goes on it instead), the
// ACL comes along with the old group's right under that group's name: the old group's
// members keep their right, the new group gets no more than everybody else had.
TEST(SysPathFinishReplacement, CarriesTheAclToAnotherGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempDir dir;
  if (!brev_testing::KeepsAcls(dir.path())) GTEST_SKIP() << "the file system keeps no ACLs";
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  fs::create_directory(dir / "shared");
  ASSERT_EQ(chmod((dir / "shared").c_str(), 0777), 0);
  const std::string old = dir / "shared/doc.txt", made = dir / "shared/doc.new";
  WriteFile(old, "old");
  ASSERT_EQ(chown(old.c_str(), 4321, 5432), 0);
  ASSERT_EQ(brev_testing::SetAcl(old, "u::rw,u:4242:rw,g::rw,m::rw,o::r"), 0);
  ASSERT_EQ(brev_testing::AsOtherUser([&] { return SaveThrough(made, old, "new") == 0; }),
            brev_testing::kStepTrue);
  struct stat st;
  ASSERT_EQ(stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, brev_testing::kOtherUser);
  EXPECT_EQ(st.st_gid, brev_testing::kOtherGroup);
  const std::string expected = brev_testing::AclOf(old);
  ASSERT_EQ(brev_testing::SetAcl(old, "u::rw,u:4242:rw,g::r,g:5432:rw,m::rw,o::r"), 0);
  EXPECT_EQ(expected, brev_testing::AclOf(old));
  EXPECT_EQ(ReadFile(old), "new");
}

// The lock file of a start: a regular file of the user's own alone, opened without ever
// following a link or waiting on a pipe.
TEST(SysPathOpenOwnFile, RefusesAnythingButTheUsersOwnRegularFile) {
  TempDir dir;
  WriteFile(dir / "target", "t");
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_symlink(dir / "missing", dir / "dangling");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  fs::create_directory(dir / "folder");
  WriteFile(dir / "twice", "t");
  fs::create_hard_link(dir / "twice", dir / "second");
  WriteFile(dir / "others", "t");
  // A pipe nobody reads would hold the open: the child's end is the answer.
  auto refused = [&](const std::string& name) {
    SysFile* file = reinterpret_cast<SysFile*>(1);
    return brev_testing::InChild(
        [&] {
          return PATH_OpenOwnFile(Path(dir.win(name)).get(), &file) == kSysInvalidFileType &&
                 file == nullptr;
        },
        20);
  };
  for (const char* name : {"link", "dangling", "fifo", "folder", "twice"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(refused(name), brev_testing::kStepTrue);
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // Made when missing, private; opened again when there.
  for (int round = 0; round < 2; ++round) {
    SysFile* file = nullptr;
    ASSERT_EQ(PATH_OpenOwnFile(Path(dir.win("own")).get(), &file), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ModeOf(dir / "own") & 077, 0u);
    FILE_Close(file);
  }
  if (geteuid() != 0) GTEST_SKIP() << "another user's file needs root to give it away";
  ASSERT_EQ(chown((dir / "others").c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup),
            0);
  EXPECT_EQ(refused("others"), brev_testing::kStepTrue);
}

TEST(SysPathCreateDirectories, MakesMissingParents) {
  TempDir dir;
  EXPECT_EQ(PATH_CreateDirectories(Path(dir.win("a\\b\\c")).get()), 0);
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_EQ(PATH_CreateDirectories(Path(dir.win("A\\B\\c")).get()), 0);  // exists
  EXPECT_EQ(PATH_CreateDirectories(Path(dir.win("A\\b\\D\\e")).get()), 0);
  EXPECT_TRUE(fs::is_directory(dir / "a/b/D/e"));  // no second "A"
  WriteFile(dir / "file", "x");
  EXPECT_EQ(PATH_CreateDirectories(Path(dir.win("file")).get()), kSysUnknown);
  EXPECT_NE(PATH_CreateDirectories(Path(dir.win("file\\x")).get()), 0);
  EXPECT_EQ(PATH_CreateDirectories(Path("Q:\\x\\y").get()), kSysInvalidPath);  // no drive Q:
  EXPECT_EQ(PATH_CreateDirectories(nullptr), kSysIllegalArgument);
}

TEST(SysPathCreateUnique, FilesAndFoldersWithRandomNames) {
  TempDir dir;
  PathPtr folder = Path(dir.win());
  PathPtr file(PATH_CreateUnique(folder.get(), "tmp*.dat", kSysKindFile));
  ASSERT_NE(file, nullptr);
  char name[256];
  ASSERT_EQ(PATH_GetLastComponent(file.get(), name, sizeof name), 0);
  EXPECT_TRUE(std::regex_match(name, std::regex("tmp[0-9a-f]{8}\\.dat"))) << name;
  EXPECT_TRUE(fs::is_regular_file(dir / name));
  EXPECT_EQ(fs::file_size(dir / name), 0u);

  PathPtr sub(PATH_CreateUnique(folder.get(), nullptr, kSysKindFolder));
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(PATH_GetLastComponent(sub.get(), name, sizeof name), 0);
  EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{8}"))) << name;
  EXPECT_TRUE(fs::is_directory(dir / name));

  // Two draws give two names.
  PathPtr other(PATH_CreateUnique(folder.get(), "tmp*.dat", kSysKindFile));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(Text(other.get()), Text(file.get()));

  const std::string longest = std::string(247, 'p') + "*";  // 248 bytes
  PathPtr big(PATH_CreateUnique(folder.get(), longest.c_str(), kSysKindFile));
  EXPECT_NE(big, nullptr);

  const std::string tooLong = std::string(248, 'p') + "*";  // 249 bytes
  const char* refused[] = {"a**", "none", "*x*", tooLong.c_str()};
  for (const char* pattern : refused) {
    EXPECT_EQ(PATH_CreateUnique(folder.get(), pattern, kSysKindFile), nullptr) << pattern;
  }
  EXPECT_EQ(PATH_CreateUnique(folder.get(), "*", 0), nullptr);
  EXPECT_EQ(PATH_CreateUnique(folder.get(), "*", 3), nullptr);
  EXPECT_EQ(PATH_CreateUnique(nullptr, "*", kSysKindFile), nullptr);
  EXPECT_EQ(PATH_CreateUnique(Path(dir.win("missing")).get(), "*", kSysKindFile), nullptr);
}

TEST(SysPathList, SortedWithoutRegardToCaseAndFiltered) {
  TempDir dir;
  for (const char* n : {"b.txt", "A.txt", "c", "a2", "_u", "B.TXT"}) WriteFile(dir / n, "x");
  fs::create_directory(dir / "Folder");
  EXPECT_EQ(List(dir.win()),
            (std::vector<std::string>{"A.txt", "a2", "B.TXT", "b.txt", "c", "Folder", "_u"}));

  struct Seen {
    int calls = 0;
    std::vector<std::string> order;
  } seen;
  auto filter = [](const char* name, void* user) -> int16_t {
    auto* s = static_cast<Seen*>(user);
    ++s->calls;
    s->order.push_back(name);
    std::string n = name;
    return n.size() > 4 && (n.substr(n.size() - 4) == ".txt" || n.substr(n.size() - 4) == ".TXT");
  };
  SysNameList* list = nullptr;
  ASSERT_EQ(PATH_ListDirectory(Path(dir.win()).get(), &list, filter, &seen), 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"A.txt", "B.TXT", "b.txt"}));
  EXPECT_EQ(seen.calls, 7);
  EXPECT_EQ(seen.order.front(), "A.txt");  // the filter sees the listing order
  SYS_NameListFree(list);
}

TEST(SysPathList, EmptyMissingAndOddNames) {
  TempDir dir;
  fs::create_directory(dir / "empty");
  int32_t r = -99;
  EXPECT_TRUE(List(dir.win("EMPTY"), &r).empty());
  EXPECT_EQ(r, 0);
  List(dir.win("missing"), &r);
  EXPECT_EQ(r, kSysFileNotFound);
  WriteFile(dir / "file", "x");
  List(dir.win("file"), &r);
  EXPECT_EQ(r, kSysFileNotFound);
  // A name that is not UTF-8 cannot be spelled as a path: it is left out.
  WriteFile(dir / "empty/ok", "x");
  WriteFile(dir / "empty/bad\xFF", "x");
  EXPECT_EQ(List(dir.win("empty")), std::vector<std::string>{"ok"});
  SysNameList* list = nullptr;
  EXPECT_EQ(PATH_ListDirectory(nullptr, &list, nullptr, nullptr), kSysIllegalArgument);
  EXPECT_EQ(PATH_ListDirectory(Path(dir.win()).get(), nullptr, nullptr, nullptr),
            kSysIllegalArgument);
}

void MakeTree(const std::string& root) {
  fs::create_directories(root + "/d1/d2");
  fs::create_directories(root + "/empty");
  WriteFile(root + "/top.txt", "top");
  WriteFile(root + "/d1/one.txt", "one");
  WriteFile(root + "/d1/d2/two.txt", "two");
}

TEST(SysPathCopyTree, CopiesEverything) {
  TempDir dir;
  MakeTree(dir / "src");
  ASSERT_EQ(PATH_CopyTree(Path(dir.win("SRC")).get(), Path(dir.win("dst")).get()), 0);
  EXPECT_EQ(ReadFile(dir / "dst/top.txt"), "top");
  EXPECT_EQ(ReadFile(dir / "dst/d1/one.txt"), "one");
  EXPECT_EQ(ReadFile(dir / "dst/d1/d2/two.txt"), "two");
  EXPECT_TRUE(fs::is_directory(dir / "dst/empty"));
  // A file alone, refusals.
  EXPECT_EQ(PATH_CopyTree(Path(dir.win("src\\top.txt")).get(), Path(dir.win("t.txt")).get()), 0);
  EXPECT_EQ(ReadFile(dir / "t.txt"), "top");
  EXPECT_EQ(PATH_CopyTree(Path(dir.win("src")).get(), Path(dir.win("dst")).get()), kSysFileExists);
  EXPECT_EQ(PATH_CopyTree(Path(dir.win("none")).get(), Path(dir.win("x")).get()), kSysFileNotFound);
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_EQ(PATH_CopyTree(nullptr, Path(dir.win("x")).get()), kSysIllegalArgument);
}

TEST(SysPathCopyTree, ReportsTheFirstFailureNotTheLast) {
  TempDir dir;
  // The destination's path is long enough that the first entry's name no longer fits the
  // 511 units of a path, while the later, shorter one does.
  std::string deep;
  while (sys_test::Win(dir.path() + deep).size() < 470) deep += "/" + std::string(40, 'd');
  fs::create_directories(dir.path() + deep);
  std::string destination = dir.path() + deep + "/t";
  size_t room = 511 - sys_test::Win(destination).size() - 1;
  fs::create_directories(dir / "src");
  std::string longName = "a" + std::string(room, 'x');  // one unit too long, listed first
  WriteFile(dir / "src/" + longName, "lost");
  WriteFile(dir / "src/b", "kept");
  int32_t r = PATH_CopyTree(Path(dir.win("src")).get(), Path(sys_test::Win(destination)).get());
  EXPECT_EQ(r, kSysInvalidPath);
  EXPECT_EQ(ReadFile(destination + "/b"), "kept");  // later entries are still copied
}

TEST(SysPathCopyTree, ReportsAnUnreadableSourceFolder) {
  TempDir dir;
  MakeTree(dir / "src");
  chmod((dir / "src/d1").c_str(), 0300);  // may be entered, not listed
  auto copy = [&] {
    return PATH_CopyTree(Path(dir.win("src")).get(), Path(dir.win("dst")).get()) ==
           kSysAccessDenied;
  };
  if (geteuid() != 0) {
    EXPECT_TRUE(copy());
  } else {
    // Permissions do not bind the super-user: the tree and the copy are another user's.
    const brev_testing::PassageTo passage(dir.path());
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      ASSERT_EQ(lchown(e.path().c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    ASSERT_EQ(chown(dir.path().c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    EXPECT_EQ(brev_testing::AsOtherUser(copy), brev_testing::kStepTrue);
  }
  EXPECT_EQ(ReadFile(dir / "dst/top.txt"), "top");
  chmod((dir / "src/d1").c_str(), 0700);
}

TEST(SysPathRemoveTree, RemovesEverythingButFollowsNoLink) {
  TempDir dir;
  MakeTree(dir / "tree");
  MakeTree(dir / "outside");
  fs::create_directory_symlink(dir / "outside", dir / "tree/d1/link");
  fs::create_symlink(dir / "outside/top.txt", dir / "tree/filelink");
  EXPECT_EQ(PATH_RemoveTree(Path(dir.win("TREE")).get()), 0);
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(ReadFile(dir / "outside/d1/d2/two.txt"), "two");
  EXPECT_EQ(ReadFile(dir / "outside/top.txt"), "top");
  EXPECT_EQ(PATH_RemoveTree(Path(dir.win("outside\\top.txt")).get()), 0);
  EXPECT_FALSE(fs::exists(dir / "outside/top.txt"));
  EXPECT_EQ(PATH_RemoveTree(Path(dir.win("tree")).get()), kSysFileNotFound);
  EXPECT_EQ(PATH_RemoveTree(nullptr), kSysIllegalArgument);
}

}  // namespace
