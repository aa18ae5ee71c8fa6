/*
 * Tests the shared-memory calls only through their public functions, inside a runtime folder that
 * InstallPrivateFolders sets up for the whole program. The tests cover creating, mapping and
 * sharing objects, refused arguments and sizes, long names, and a creator replacing a leftover.
 * They also check that the objects' folder must be private and, when run as root, that user 65534
 * can neither take nor open a name and that foreign, readable or linked objects are refused. Each
 * name ends in the process id, so test processes running at the same time stay apart.
 */
#include "platform/ipc/ipc_shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "standins/testenv/private_folders.h"

namespace {

// Set up at namespace scope, before any test runs; the private-folder test expects objects under
// this root's run/brevoran-shm.
const auto* const g_folders = brev_testing::InstallPrivateFolders();

// Names of the session: each test uses names of its own process all the same.
std::string Unique(const char* base) { return std::string(base) + "." + std::to_string(getpid()); }

// The file a name stands for.
std::string ObjectName(const std::string& name) {
  // 2048 bytes leaves room for the longest name tried, 1017 characters, plus the folder and
  // prefix.
  char buffer[2048];
  EXPECT_EQ(IPC_SharedMemoryObjectName(name.c_str(), buffer, sizeof buffer), 0);
  return buffer;
}
// The object is a plain file, so stat and access take its path directly.
std::string PosixPath(const std::string& name) { return ObjectName(name); }

TEST(IpcSharedMemory, CreateOpenMapAndShare) {
  const std::string name = Unique("BrevIntegData");
  IpcSharedMemory* created = nullptr;
  // 10000 is not a page multiple, so the views below cover both a whole object and one that starts
  // part-way through it.
  ASSERT_EQ(IPC_CreateSharedMemory(&created, name.c_str(), 10000), 0);
  struct stat st;
  ASSERT_EQ(stat(PosixPath(name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_size, 10000);

  auto* writer = static_cast<char*>(IPC_MapSharedMemory(created, 0, 10000));
  ASSERT_NE(writer, nullptr);
  // The last byte reads as zero because the empty file was grown to its size.
  EXPECT_EQ(writer[9999], 0);  // zero-filled
  std::strcpy(writer + 5000, "shared");

  IpcSharedMemory* opened = nullptr;
  ASSERT_EQ(IPC_OpenSharedMemory(&opened, name.c_str()), 0);
  // Openers do not know the size: 0 maps the whole object.
  auto* reader = static_cast<char*>(IPC_MapSharedMemory(opened, 0, 0));
  ASSERT_NE(reader, nullptr);
  EXPECT_STREQ(reader + 5000, "shared");
  // With 4096-byte pages the tail view spans the remaining 5904 bytes, so the string written at
  // 5000 sits 904 bytes into it.
  const long page = sysconf(_SC_PAGESIZE);
  auto* tail = static_cast<char*>(IPC_MapSharedMemory(opened, page, 0));
  ASSERT_NE(tail, nullptr);
  EXPECT_STREQ(tail + 5000 - page, "shared");

  // 10001 bytes from offset 0 is one byte more than the object; with 4096-byte pages, 3 * page is
  // 12288, beyond its 10000 bytes.
  EXPECT_EQ(IPC_MapSharedMemory(opened, 1, 10), nullptr);        // not page-aligned
  EXPECT_EQ(IPC_MapSharedMemory(opened, 0, 10001), nullptr);     // past the end
  EXPECT_EQ(IPC_MapSharedMemory(opened, 3 * page, 0), nullptr);  // offset past the end
  EXPECT_EQ(IPC_MapSharedMemory(nullptr, 0, 10), nullptr);

  // Unmapping ignores the size, so 0 works for each view, even the one mapped with 10000.
  EXPECT_EQ(IPC_UnmapSharedMemory(tail, 0), 0);
  EXPECT_EQ(IPC_UnmapSharedMemory(reader, 0), 0);
  EXPECT_EQ(IPC_UnmapSharedMemory(writer, 10000), 0);
  EXPECT_EQ(IPC_UnmapSharedMemory(nullptr, 0), 0);
  EXPECT_EQ(IPC_CloseSharedMemory(opened), 0);
  EXPECT_EQ(IPC_CloseSharedMemory(created), 0);
  EXPECT_EQ(IPC_CloseSharedMemory(nullptr), 0);

  EXPECT_EQ(IPC_RemoveSharedMemory(name.c_str()), 0);
  EXPECT_NE(access(PosixPath(name).c_str(), F_OK), 0);
  // A non-null start value shows that a failed open resets the handle to NULL.
  opened = reinterpret_cast<IpcSharedMemory*>(1);
  EXPECT_EQ(IPC_OpenSharedMemory(&opened, name.c_str()), -1);
  EXPECT_EQ(opened, nullptr);
}

TEST(IpcSharedMemory, CreatorReplacesALeftover) {
  const std::string name = Unique("Leftover");
  IpcSharedMemory* first = nullptr;
  ASSERT_EQ(IPC_CreateSharedMemory(&first, name.c_str(), 4096), 0);
  auto* old = static_cast<char*>(IPC_MapSharedMemory(first, 0, 0));
  std::strcpy(old, "old");
  IpcSharedMemory* second = nullptr;
  // Creating again unlinks the first file and makes a new one, while first still holds the old
  // file open and old still maps it.
  ASSERT_EQ(IPC_CreateSharedMemory(&second, name.c_str(), 8192), 0);
  IpcSharedMemory* opened = nullptr;
  ASSERT_EQ(IPC_OpenSharedMemory(&opened, name.c_str()), 0);
  auto* fresh = static_cast<char*>(IPC_MapSharedMemory(opened, 0, 0));
  ASSERT_NE(fresh, nullptr);
  // The opener reaches the new zero-filled file, not the one holding "old".
  EXPECT_STREQ(fresh, "");
  IPC_UnmapSharedMemory(old, 0);
  IPC_UnmapSharedMemory(fresh, 0);
  IPC_CloseSharedMemory(first);
  IPC_CloseSharedMemory(second);
  IPC_CloseSharedMemory(opened);
  IPC_RemoveSharedMemory(name.c_str());
}

TEST(IpcSharedMemory, BadNamesAndSizes) {
  IpcSharedMemory* h = reinterpret_cast<IpcSharedMemory*>(1);
  EXPECT_EQ(IPC_CreateSharedMemory(&h, nullptr, 10), -1);
  EXPECT_EQ(h, nullptr);
  // Sizes of 0 or below are refused before any file is made.
  EXPECT_EQ(IPC_CreateSharedMemory(&h, Unique("zero").c_str(), 0), -1);
  EXPECT_EQ(IPC_CreateSharedMemory(&h, Unique("negative").c_str(), -5), -1);
  // "Local\" and the name must stay under 1024 characters.
  EXPECT_EQ(IPC_CreateSharedMemory(&h, std::string(1018, 'n').c_str(), 10), -1);
  // A NULL handle pointer gives -4, not the -1 of the other failures.
  EXPECT_EQ(IPC_CreateSharedMemory(nullptr, "x", 10), -4);
  EXPECT_EQ(IPC_OpenSharedMemory(&h, Unique("missing").c_str()), -1);
  EXPECT_EQ(IPC_RemoveSharedMemory(nullptr), -4);
  EXPECT_EQ(IPC_RemoveSharedMemory(Unique("missing").c_str()), 0);
  // Any byte may be in a name, '/' included.
  const std::string odd = Unique("a/b\\c d%");
  ASSERT_EQ(IPC_CreateSharedMemory(&h, odd.c_str(), 100), 0);
  IpcSharedMemory* o = nullptr;
  EXPECT_EQ(IPC_OpenSharedMemory(&o, odd.c_str()), 0);
  IPC_CloseSharedMemory(o);
  IPC_CloseSharedMemory(h);
  IPC_RemoveSharedMemory(odd.c_str());
}

// Every name under the length limit works, also those too long for a system object name;
// names that differ only at their end stay apart.
TEST(IpcSharedMemory, LongNamesUpToTheLimit) {
  const std::string base = Unique("Long");
  // 1017 is the longest length that fits with the six-character prefix.
  for (size_t length : {size_t{240}, size_t{600}, size_t{1017}}) {
    // The run of n's gives a exactly length characters: with a 9-character base and length 240,
    // 230 n's plus 'a' make 240.
    const std::string a = base + std::string(length - base.size() - 1, 'n') + "a";
    const std::string b = base + std::string(length - base.size() - 1, 'n') + "b";
    ASSERT_EQ(a.size(), length);
    IpcSharedMemory *ha = nullptr, *hb = nullptr, *oa = nullptr;
    ASSERT_EQ(IPC_CreateSharedMemory(&ha, a.c_str(), 4096), 0) << length;
    ASSERT_EQ(IPC_CreateSharedMemory(&hb, b.c_str(), 4096), 0) << length;
    auto* va = static_cast<char*>(IPC_MapSharedMemory(ha, 0, 0));
    auto* vb = static_cast<char*>(IPC_MapSharedMemory(hb, 0, 0));
    ASSERT_NE(va, nullptr);
    ASSERT_NE(vb, nullptr);
    std::strcpy(va, "first");
    std::strcpy(vb, "second");
    ASSERT_EQ(IPC_OpenSharedMemory(&oa, a.c_str()), 0) << length;
    auto* view = static_cast<char*>(IPC_MapSharedMemory(oa, 0, 0));
    ASSERT_NE(view, nullptr);
    // Reading "first" through a separate open of a shows that b, which differs only in its last
    // character, is a separate object.
    EXPECT_STREQ(view, "first") << length;
    IPC_UnmapSharedMemory(view, 0);
    IPC_UnmapSharedMemory(va, 0);
    IPC_UnmapSharedMemory(vb, 0);
    IPC_CloseSharedMemory(oa);
    IPC_CloseSharedMemory(ha);
    IPC_CloseSharedMemory(hb);
    EXPECT_EQ(IPC_RemoveSharedMemory(a.c_str()), 0);
    EXPECT_EQ(IPC_RemoveSharedMemory(b.c_str()), 0);
    EXPECT_EQ(IPC_OpenSharedMemory(&oa, a.c_str()), -1) << length;
  }
}

// The objects live in a folder of the session that only the user can enter.
TEST(IpcSharedMemory, ObjectsLiveInTheSessionsPrivateFolder) {
  const std::string name = Unique("Private");
  IpcSharedMemory* h = nullptr;
  ASSERT_EQ(IPC_CreateSharedMemory(&h, name.c_str(), 4096), 0);
  // The helper's runtime folder is root/run, so objects go into its brevoran-shm subfolder.
  const std::string folder = g_folders->root() + "/run/brevoran-shm";
  EXPECT_EQ(ObjectName(name), folder + "/Local%5C" + name);
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  IPC_CloseSharedMemory(h);
  IPC_RemoveSharedMemory(name.c_str());
  // A folder of that name that others may enter is not used, nor a link to a private one.
  for (const char* how : {"open to others", "a link"}) {
    SCOPED_TRACE(how);
    // Each case starts without the folder and builds its own replacement: a 0755 folder or a link
    // to a 0700 folder.
    std::filesystem::remove_all(folder);
    if (std::string(how) == "a link") {
      const std::string elsewhere = g_folders->root() + "/elsewhere";
      mkdir(elsewhere.c_str(), 0700);
      ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
    } else {
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
      chmod(folder.c_str(), 0755);
    }
    // Both calls refuse the folder itself, and create does not repair it.
    EXPECT_EQ(IPC_CreateSharedMemory(&h, name.c_str(), 4096), -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(IPC_OpenSharedMemory(&h, name.c_str()), -1);
    // remove deletes the link itself, not the folder it points to, so the name is free again for
    // the next case.
    std::filesystem::remove(folder);
  }
}

// Another local user can neither make one of our names first (so our start never fails on
// it) nor open ours.
TEST(IpcSharedMemory, AnotherUserCannotTakeOrOpenAName) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string name = Unique("Squatted");
  IpcSharedMemory* h = nullptr;
  // Creating once makes the private folder exist, so the other user meets a 0700 folder rather
  // than a missing one.
  ASSERT_EQ(IPC_CreateSharedMemory(&h, name.c_str(), 4096), 0);  // the folder exists
  IPC_CloseSharedMemory(h);
  IPC_RemoveSharedMemory(name.c_str());
  const std::string object = ObjectName(name);
  // What another user could try on the name: a system object or a file of that name.
  auto asOtherUser = [&](bool create) {
    // The child switches to user and group 65534 and exits with 77 if it cannot, 1 if shm_open or
    // open on the path succeeded, and 0 otherwise; a child that does not exit normally reports -1.
    pid_t child = fork();
    if (child == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
      const int flags = create ? O_RDWR | O_CREAT | O_EXCL : O_RDONLY;
      const int mode = create ? 0666 : 0;
      const bool took =
          shm_open(object.c_str(), flags, mode) >= 0 || open(object.c_str(), flags, mode) >= 0;
      _exit(took ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const int taken = asOtherUser(true);
  if (taken == 77) GTEST_SKIP() << "this machine does not let a process change its user id";
  EXPECT_EQ(taken, 0);
  ASSERT_EQ(IPC_CreateSharedMemory(&h, name.c_str(), 4096), 0);
  EXPECT_EQ(asOtherUser(false), 0);
  IPC_CloseSharedMemory(h);
  IPC_RemoveSharedMemory(name.c_str());
}

TEST(IpcSharedMemory, AnotherUsersObjectIsNotOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant an object of another user";
  const std::string name = Unique("Planted");
  IpcSharedMemory* h = nullptr;
  ASSERT_EQ(IPC_CreateSharedMemory(&h, name.c_str(), 4096), 0);
  IPC_CloseSharedMemory(h);
  const std::string posix = ObjectName(name);
  // Ours refuses the file, because its owner is no longer the effective user.
  ASSERT_EQ(chown(posix.c_str(), 65534, 65534), 0);
  EXPECT_EQ(IPC_OpenSharedMemory(&h, name.c_str()), -1);
  // A world-readable object of ours is refused too, and so is a link to one of ours.
  ASSERT_EQ(chown(posix.c_str(), geteuid(), getegid()), 0);
  // 0644 gives group and others read access, which Ours refuses.
  ASSERT_EQ(chmod(posix.c_str(), 0644), 0);
  EXPECT_EQ(IPC_OpenSharedMemory(&h, name.c_str()), -1);
  const std::string other = Unique("Other");
  ASSERT_EQ(IPC_CreateSharedMemory(&h, other.c_str(), 4096), 0);
  IPC_CloseSharedMemory(h);
  ASSERT_EQ(unlink(posix.c_str()), 0);
  // O_NOFOLLOW makes the open fail on a link, even one to our own object.
  ASSERT_EQ(symlink(ObjectName(other).c_str(), posix.c_str()), 0);
  EXPECT_EQ(IPC_OpenSharedMemory(&h, name.c_str()), -1);
  IPC_RemoveSharedMemory(name.c_str());
  IPC_RemoveSharedMemory(other.c_str());
}

// A runtime folder of its own (another session, another test) sees none of this one's objects.
TEST(IpcSharedMemory, EachRuntimeFolderHasItsOwnNames) {
  // Restored at the end so that other tests keep the runtime folder the helper installed.
  const std::string saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string runA = g_folders->root() + "/run-a", runB = g_folders->root() + "/run-b";
  mkdir(runA.c_str(), 0700);
  mkdir(runB.c_str(), 0700);
  const std::string name = Unique("PerRuntime");
  setenv("XDG_RUNTIME_DIR", runA.c_str(), 1);
  IpcSharedMemory *a = nullptr, *o = nullptr;
  ASSERT_EQ(IPC_CreateSharedMemory(&a, name.c_str(), 4096), 0);
  const std::string nameA = ObjectName(name);
  setenv("XDG_RUNTIME_DIR", runB.c_str(), 1);
  // The object's path follows XDG_RUNTIME_DIR at each call, so in runB the same name gives another
  // path and runA's object cannot be opened.
  EXPECT_NE(ObjectName(name), nameA);
  EXPECT_EQ(IPC_OpenSharedMemory(&o, name.c_str()), -1);
  setenv("XDG_RUNTIME_DIR", runA.c_str(), 1);
  EXPECT_EQ(IPC_OpenSharedMemory(&o, name.c_str()), 0);
  IPC_CloseSharedMemory(o);
  IPC_CloseSharedMemory(a);
  EXPECT_EQ(IPC_RemoveSharedMemory(name.c_str()), 0);
  char small[8];
  // An 8-byte buffer cannot hold the path and its NUL, so the call gives -1 rather than a cut
  // path.
  EXPECT_EQ(IPC_SharedMemoryObjectName(name.c_str(), small, sizeof small), -1);
  EXPECT_EQ(IPC_SharedMemoryObjectName(name.c_str(), nullptr, 10), -4);
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
