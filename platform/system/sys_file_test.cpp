/*
 * Exercises the file layer through its public calls: the flag checks and open dispositions, reads
 * and writes with their count limits, seek, position and size, the tag check on every call, and
 * the whole-file lock. Files live in a TempDir and are named with Windows-style spellings through
 * dir.win, while the results are checked through std::filesystem on the real path. The lock tests
 * also start a helper program that takes a job from job.txt in its own folder and reports in
 * result.txt, so exclusion is checked between processes as well as between two opens in one
 * process.
 */
#include "platform/system/sys_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/system/sys_path_test_util.h"
#include "platform/system/sys_process.h"

namespace {

namespace fs = std::filesystem;
using sys_test::Path;
using sys_test::PathPtr;
using sys_test::ReadFile;
using sys_test::TempDir;
using sys_test::WriteFile;

// Closing goes through FILE_Close, so a FilePtr that is reset or leaves scope releases the
// descriptor and any lock it holds; the lock tests rely on reset closing.
struct FileCloser {
  void operator()(SysFile* f) const { FILE_Close(f); }
};
using FilePtr = std::unique_ptr<SysFile, FileCloser>;

// Opens a file from a Windows-style spelling and returns FILE_Open's result; on a failure it also
// expects FILE_Open to have set the output pointer to NULL.
int32_t Open(FilePtr* out, const std::string& windows, int32_t flags) {
  // Starts from a non-null value that is never dereferenced, so the check below can tell that a
  // failing FILE_Open cleared the output rather than leaving it untouched.
  SysFile* f = reinterpret_cast<SysFile*>(1);
  PathPtr p = Path(windows);
  int32_t r = FILE_Open(&f, p.get(), flags);
  if (r != kSysOk) {
    EXPECT_EQ(f, nullptr);
  }
  // Only a successful open is handed to the FilePtr; after a failure it is left empty, and in both
  // cases whatever it held before is closed.
  out->reset(r == kSysOk ? f : nullptr);
  return r;
}

TEST(SysFileOpen, FlagRules) {
  TempDir dir;
  FilePtr f;
  // Creation bits without write access, create with create-new, nothing, unknown bits.
  for (int32_t flags : {0, 4, 8, 16, 5, 22, 6 | 16, 32, 2 | 64}) {
    // Traced against the flag enum: 5 is read with create, 22 is write with create and create-new,
    // 6 | 16 is that same pair spelled out, and 32 and 64 are bits the enum does not define; each
    // must be refused.
    EXPECT_EQ(Open(&f, dir.win("x"), flags), kSysIllegalArgument) << flags;
  }
  // No refused open makes the file, not even the ones that carry the create bit.
  EXPECT_FALSE(fs::exists(dir / "x"));
  SysFile* raw = nullptr;
  EXPECT_EQ(FILE_Open(&raw, nullptr, 1), kSysIllegalArgument);
  EXPECT_EQ(FILE_Open(nullptr, Path(dir.win("x")).get(), 1), kSysIllegalArgument);
  PathPtr p = Path(dir.win("x"));
  // A copy of a valid path with its tag zeroed shows that FILE_Open rejects a path by its tag.
  SysPath stale = *p;
  stale.version = 0;
  EXPECT_EQ(FILE_Open(&raw, &stale, 1), kSysIncompatibleVersion);
}

TEST(SysFileOpen, CreationDispositions) {
  TempDir dir;
  FilePtr f;
  // Without create, or with truncate alone, a missing file is never made, and a missing folder on
  // the way gives the same not-found result.
  EXPECT_EQ(Open(&f, dir.win("missing"), kSysFileRead), kSysFileNotFound);
  EXPECT_EQ(Open(&f, dir.win("missing"), kSysFileWrite | kSysFileTruncate), kSysFileNotFound);
  EXPECT_EQ(Open(&f, dir.win("no\\such\\folder"), 6), kSysFileNotFound);
  EXPECT_EQ(Open(&f, "Q:\\x", 6), kSysFileNotFound);  // unmapped drive
  EXPECT_FALSE(fs::exists(dir / "missing"));

  struct Case {
    int32_t flags;
    int32_t result;
    const char* content;  // afterwards; NULL: the file does not exist
  };
  // Each case rewrites f with four bytes, opens it and checks the content once it is closed:
  // truncate empties it with or without create, and create-new refuses an existing file without
  // changing it.
  const Case onExisting[] = {
      {kSysFileRead, 0, "data"},
      {kSysFileWrite, 0, "data"},
      {kSysFileWrite | kSysFileCreate, 0, "data"},
      {kSysFileWrite | kSysFileTruncate, 0, ""},
      {kSysFileWrite | kSysFileCreate | kSysFileTruncate, 0, ""},
      {kSysFileWrite | kSysFileCreateNew, kSysFileExists, "data"},
  };
  for (const auto& c : onExisting) {
    WriteFile(dir / "f", "data");
    // The name is spelled F while the file on disk is f, so the open is expected to match names
    // regardless of case.
    EXPECT_EQ(Open(&f, dir.win("F"), c.flags), c.result) << c.flags;
    f.reset();
    EXPECT_EQ(ReadFile(dir / "f"), c.content) << c.flags;
  }
  const Case onMissing[] = {
      {kSysFileWrite | kSysFileCreate, 0, ""},
      {kSysFileWrite | kSysFileCreate | kSysFileTruncate, 0, ""},
      {kSysFileWrite | kSysFileCreateNew, 0, ""},
      {kSysFileRead | kSysFileWrite | kSysFileCreateNew | kSysFileTruncate, 0, ""},
  };
  for (const auto& c : onMissing) {
    // Removing the file each round makes every case start from a missing file, so create-new
    // succeeds here where it fails above; even read with create-new and truncate makes an empty
    // file.
    fs::remove(dir / "New.txt");
    EXPECT_EQ(Open(&f, dir.win("New.txt"), c.flags), c.result) << c.flags;
    f.reset();
    EXPECT_TRUE(fs::exists(dir / "New.txt")) << c.flags;  // created with the given spelling
  }
  fs::create_directory(dir / "folder");
  // A folder at the name cannot be opened as a file, for reading or for writing, and is reported
  // as access denied rather than not found.
  EXPECT_EQ(Open(&f, dir.win("folder"), kSysFileRead), kSysAccessDenied);
  EXPECT_EQ(Open(&f, dir.win("folder"), kSysFileWrite), kSysAccessDenied);
}

TEST(SysFileReadWrite, RoundTripAndCounts) {
  TempDir dir;
  FilePtr f;
  ASSERT_EQ(Open(&f, dir.win("rw.bin"), kSysFileRead | kSysFileWrite | kSysFileCreate), 0);
  const std::string text = "hello, world";
  int64_t count = static_cast<int64_t>(text.size());
  ASSERT_EQ(FILE_Write(f.get(), text.data(), &count), 0);
  EXPECT_EQ(count, 12);
  // Twelve bytes are written, so seeking to 7 leaves 12 - 7 = 5 bytes; a read of up to 64 returns
  // exactly those five, "world".
  ASSERT_EQ(FILE_Seek(f.get(), 7), 0);
  char buffer[64] = {};
  count = 64;
  ASSERT_EQ(FILE_Read(f.get(), buffer, &count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  count = 64;
  ASSERT_EQ(FILE_Read(f.get(), buffer, &count), 0);  // at the end
  EXPECT_EQ(count, 0);
  int64_t position = 0;
  // The reads leave the position at the end, 12, which is also the size.
  ASSERT_EQ(FILE_Tell(f.get(), &position), 0);
  EXPECT_EQ(position, 12);
  int64_t size = 0;
  ASSERT_EQ(FILE_GetSize(f.get(), &size), 0);
  EXPECT_EQ(size, 12);

  struct Case {
    int64_t count;
    int32_t read;
    int32_t write;
  };
  // For each count, both read and write must set *count to 0: a negative count is an illegal
  // argument for both, while 2^31 and 2^40 exceed what one call accepts and give different errors
  // for read and write.
  const Case limits[] = {
      {-1, kSysIllegalArgument, kSysIllegalArgument},
      {int64_t{1} << 31, kSysUnknown, kSysLimitReached},
      {int64_t{1} << 40, kSysUnknown, kSysLimitReached},
  };
  for (const auto& c : limits) {
    count = c.count;
    EXPECT_EQ(FILE_Read(f.get(), buffer, &count), c.read) << c.count;
    EXPECT_EQ(count, 0);
    count = c.count;
    EXPECT_EQ(FILE_Write(f.get(), buffer, &count), c.write) << c.count;
    EXPECT_EQ(count, 0);
  }
  count = 5;
  // A NULL buffer is refused, and the count is still set to 0.
  EXPECT_EQ(FILE_Read(f.get(), nullptr, &count), kSysIllegalArgument);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(FILE_Read(f.get(), buffer, nullptr), kSysIllegalArgument);
  EXPECT_EQ(FILE_Seek(f.get(), -1), kSysIllegalArgument);
}

TEST(SysFileReadWrite, WritingAReadOnlyFileFails) {
  TempDir dir;
  WriteFile(dir / "ro", "data");
  FilePtr f;
  ASSERT_EQ(Open(&f, dir.win("ro"), kSysFileRead), 0);
  int64_t count = 2;
  EXPECT_EQ(FILE_Write(f.get(), "xx", &count), kSysAccessDenied);
  EXPECT_EQ(count, 0);
}

TEST(SysFileSize, SetSizeKeepsThePosition) {
  TempDir dir;
  FilePtr f;
  ASSERT_EQ(Open(&f, dir.win("s.bin"), kSysFileRead | kSysFileWrite | kSysFileCreate), 0);
  std::string block(200, 'b');
  int64_t count = 200;
  ASSERT_EQ(FILE_Write(f.get(), block.data(), &count), 0);
  ASSERT_EQ(FILE_Seek(f.get(), 100), 0);
  // Cutting the file to 0 while the position is 100 leaves the position beyond the end, unchanged.
  ASSERT_EQ(FILE_SetSize(f.get(), 0), 0);
  int64_t position = -5, size = -5;
  ASSERT_EQ(FILE_Tell(f.get(), &position), 0);
  EXPECT_EQ(position, 100);
  ASSERT_EQ(FILE_GetSize(f.get(), &size), 0);
  EXPECT_EQ(size, 0);
  ASSERT_EQ(FILE_SetSize(f.get(), 5000), 0);
  ASSERT_EQ(FILE_GetSize(f.get(), &size), 0);
  EXPECT_EQ(size, 5000);
  EXPECT_EQ(FILE_SetSize(f.get(), -1), kSysIllegalArgument);
  // Seeking past the end is allowed; a write there extends the file.
  ASSERT_EQ(FILE_Seek(f.get(), 6000), 0);
  count = 1;
  ASSERT_EQ(FILE_Write(f.get(), "z", &count), 0);
  ASSERT_EQ(FILE_GetSize(f.get(), &size), 0);
  // The one byte written at 6000 makes the size 6000 + 1 = 6001, the gap counted in it.
  EXPECT_EQ(size, 6001);
}

TEST(SysFileTag, EveryCallChecksTheTag) {
  // A record whose tag does not match, with an invalid descriptor; each call must reject it by its
  // tag.
  SysFile stale{0x20000, -1};
  int64_t value = 7;
  char buffer[4];
  EXPECT_EQ(FILE_Read(&stale, buffer, &value), kSysIncompatibleVersion);
  // Outputs are set even on a rejection: the read count to 0 here, and the position and size to -1
  // below.
  EXPECT_EQ(value, 0);
  value = 1;
  EXPECT_EQ(FILE_Write(&stale, buffer, &value), kSysIncompatibleVersion);
  EXPECT_EQ(FILE_Seek(&stale, 0), kSysIncompatibleVersion);
  EXPECT_EQ(FILE_Tell(&stale, &value), kSysIncompatibleVersion);
  EXPECT_EQ(value, -1);
  value = 7;
  EXPECT_EQ(FILE_GetSize(&stale, &value), kSysIncompatibleVersion);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(FILE_SetSize(&stale, 0), kSysIncompatibleVersion);
  EXPECT_EQ(FILE_Lock(&stale), kSysIncompatibleVersion);
  EXPECT_EQ(FILE_Unlock(&stale), kSysIncompatibleVersion);
  // The record is a local that FILE_Open never made, so Close must reject it without freeing it.
  EXPECT_EQ(FILE_Close(&stale), kSysIncompatibleVersion);  // and frees nothing
  EXPECT_EQ(FILE_Close(nullptr), 0);
  EXPECT_EQ(FILE_Read(nullptr, buffer, &value), kSysIllegalArgument);
  EXPECT_EQ(FILE_Lock(nullptr), kSysIllegalArgument);
}

// --- locks ---

std::string HelperProgram() { return sys_test::Win(SYS_TEST_HELPER); }

// Runs the helper with a job in its own folder and returns what it reported.
std::string RunHelper(const TempDir& dir, const std::string& name, const std::string& job) {
  // Each run gets a folder of its own, so the job.txt and result.txt of one run never mix with
  // those of another.
  fs::create_directories(dir / name);
  WriteFile(dir / (name + "/job.txt"), job);
  SysProcess* process = nullptr;
  PathPtr program = Path(HelperProgram());
  PathPtr folder = Path(dir.win(name));
  EXPECT_EQ(PROC_Start(&process, program.get(), nullptr, folder.get(), 0), 0);
  // A failed start returns a text that no expectation matches, so the calling test fails instead
  // of waiting on a NULL process.
  if (process == nullptr) return "<not started>";
  int32_t code = -1;
  EXPECT_EQ(PROC_Wait(process, &code), 0);
  PROC_Free(process);
  // Read only once the helper has ended, so its report is complete.
  return ReadFile(dir / (name + "/result.txt"));
}

TEST(SysFileLock, ExcludesAnotherProcessUntilUnlocked) {
  TempDir dir;
  // The helper job: try the lock once on the file's real path and report "got" or "busy".
  const std::string probe = "trylock " + (dir / "BM.lock");
  FilePtr holder;
  ASSERT_EQ(Open(&holder, dir.win("BM.lock"), kSysFileWrite | kSysFileCreate), 0);
  // An open file that is not locked does not block another process.
  EXPECT_EQ(RunHelper(dir, "free", probe), "got");
  ASSERT_EQ(FILE_Lock(holder.get()), 0);
  EXPECT_EQ(RunHelper(dir, "held", probe), "busy");
  // Opening and closing the same file elsewhere in this process keeps the lock.
  {
    FilePtr other;
    // This open uses another spelling of the same name and only reads; its close at the end of the
    // block must not drop the lock that holder still has.
    ASSERT_EQ(Open(&other, dir.win("bm.LOCK"), kSysFileRead), 0);
  }
  EXPECT_EQ(RunHelper(dir, "after-close", probe), "busy");
  ASSERT_EQ(FILE_Unlock(holder.get()), 0);
  EXPECT_EQ(RunHelper(dir, "released", probe), "got");
  // Closing a locked file releases the lock.
  ASSERT_EQ(FILE_Lock(holder.get()), 0);
  holder.reset();
  // Closing through reset, without FILE_Unlock, also frees the lock for the helper.
  EXPECT_EQ(RunHelper(dir, "closed", probe), "got");
}

TEST(SysFileLock, AnotherProcessWaitsForTheLock) {
  TempDir dir;
  fs::create_directories(dir / "job");
  WriteFile(dir / "job/job.txt", "lock " + dir.win("BM.lock"));
  WriteFile(dir / "job/log.txt", "held");
  FilePtr holder;
  ASSERT_EQ(Open(&holder, dir.win("BM.lock"), kSysFileWrite | kSysFileCreate), 0);
  ASSERT_EQ(FILE_Lock(holder.get()), 0);
  SysProcess* process = nullptr;
  ASSERT_EQ(
      PROC_Start(&process, Path(HelperProgram()).get(), nullptr, Path(dir.win("job")).get(), 0), 0);
  // Once the helper asks for the lock, give it time it must spend waiting.
  for (int i = 0; i < 3000 && !fs::exists(dir / "job/waiting"); ++i) {
    // Polls for up to 3000 x 10 ms, about 30 seconds, for the helper's waiting mark.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(dir / "job/waiting"));
  // With the mark present, 100 ms without result.txt shows the helper is blocked and not merely
  // slow to ask.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(dir / "job/result.txt"));
  // The log turns to "released" while the lock is still held, just before the unlock; a result of
  // acquired:released shows the helper read it only after the lock was granted.
  WriteFile(dir / "job/log.txt", "released");
  ASSERT_EQ(FILE_Unlock(holder.get()), 0);
  int32_t code = -1;
  ASSERT_EQ(PROC_Wait(process, &code), 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(dir / "job/result.txt"), "acquired:released");
  PROC_Free(process);
}

TEST(SysFileLock, TwoOpensInOneProcessExcludeEachOther) {
  TempDir dir;
  FilePtr first, second;
  ASSERT_EQ(Open(&first, dir.win("l"), kSysFileWrite | kSysFileCreate), 0);
  // The second open of the same file in this process, without create since the first one made it.
  ASSERT_EQ(Open(&second, dir.win("l"), kSysFileWrite), 0);
  ASSERT_EQ(FILE_Lock(first.get()), 0);
  // Atomic because the waiter thread sets it while the main thread reads it.
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    EXPECT_EQ(FILE_Lock(second.get()), 0);
    acquired = true;
  });
  // The waiter has 50 ms to reach FILE_Lock; a flag still unset means it is blocked by the first
  // open's lock, even though both opens belong to one process.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired.load());
  ASSERT_EQ(FILE_Unlock(first.get()), 0);
  // join returns only once the waiter's FILE_Lock was granted, which needs the unlock above.
  waiter.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_EQ(FILE_Unlock(second.get()), 0);
}

}  // namespace
