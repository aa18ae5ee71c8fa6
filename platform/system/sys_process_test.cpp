/*
 * Tests PROC_Start, PROC_Wait and PROC_Free by starting a helper program inside a TempDir. Each
 * test writes a job.txt into the folder the helper runs in and checks its effects there: a
 * result.txt, an exit code, or a wait on a file. Refused starts are shown to start nothing, and a
 * freed process is watched through /proc until it has been collected.
 */
#include "platform/system/sys_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/system/sys_path_test_util.h"

namespace {

namespace fs = std::filesystem;
using sys_test::Path;
using sys_test::PathPtr;
using sys_test::ReadFile;
using sys_test::TempDir;
using sys_test::WriteFile;

// The helper's POSIX path in the Windows-model spelling, the form the SysPath arguments are built
// from.
PathPtr Helper() { return Path(sys_test::Win(SYS_TEST_HELPER)); }

TEST(SysProcessStart, RunsInTheWorkingFolder) {
  TempDir dir;
  fs::create_directories(dir / "Work");
  WriteFile(dir / "Work/job.txt", "pwd");
  SysProcess* process = nullptr;
  // The folder is named in another case: found as the file system spells it.
  ASSERT_EQ(PROC_Start(&process, Helper().get(), nullptr, Path(dir.win("WORK")).get(), 0), 0);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->version, kSysVersionTag);
  EXPECT_GT(process->processId, 0);
  // A new child, not the test's own process.
  EXPECT_NE(process->processId, PROC_GetCurrentId());
  int32_t code = -1;
  ASSERT_EQ(PROC_Wait(process, &code), 0);
  EXPECT_EQ(code, 0);
  // Compared against the canonical form, with any links in the temporary folder's path resolved.
  EXPECT_EQ(fs::path(ReadFile(dir / "Work/result.txt")), fs::canonical(dir / "Work"));
  EXPECT_EQ(PROC_Free(process), 0);
}

TEST(SysProcessStart, WithoutWorkingFolderUsesTheCallers) {
  TempDir dir;
  WriteFile(dir / "job.txt", "exit 7");
  // The folder is changed for the whole test process here and put back at the end of the test.
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  SysProcess* process = nullptr;
  ASSERT_EQ(PROC_Start(&process, Helper().get(), nullptr, nullptr, 0), 0);
  int32_t code = -1;
  ASSERT_EQ(PROC_Wait(process, &code), 0);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(PROC_Wait(process, &code), 0);  // asked again: the same answer
  EXPECT_EQ(code, 7);
  PROC_Free(process);
  ASSERT_EQ(chdir(saved), 0);
}

TEST(SysProcessStart, RefusalsStartNothing) {
  TempDir dir;
  fs::create_directories(dir / "w");
  WriteFile(dir / "w/job.txt", "pwd");
  PathPtr helper = Helper();
  PathPtr folder = Path(dir.win("w"));
  // A non-null dummy, so each refusal is seen to reset *process to nullptr.
  SysProcess* process = reinterpret_cast<SysProcess*>(1);
  EXPECT_EQ(PROC_Start(&process, helper.get(), "-x", folder.get(), 0), kSysUnsupported);
  EXPECT_EQ(process, nullptr);
  EXPECT_EQ(PROC_Start(&process, helper.get(), nullptr, folder.get(), 1), kSysUnsupported);
  EXPECT_EQ(PROC_Start(&process, nullptr, nullptr, folder.get(), 0), kSysIllegalArgument);
  EXPECT_EQ(PROC_Start(nullptr, helper.get(), nullptr, folder.get(), 0), kSysIllegalArgument);
  // A copy whose zeroed tag makes it a stale path, tried both as program and as working folder.
  SysPath stale = *helper;
  stale.version = 0;
  EXPECT_EQ(PROC_Start(&process, &stale, nullptr, folder.get(), 0), kSysIncompatibleVersion);
  EXPECT_EQ(PROC_Start(&process, helper.get(), nullptr, &stale, 0), kSysIncompatibleVersion);
  // Had any refused start run the helper, its pwd job would have written result.txt.
  EXPECT_FALSE(fs::exists(dir / "w/result.txt"));

  EXPECT_EQ(PROC_Start(&process, Path(dir.win("missing.exe")).get(), nullptr, nullptr, 0),
            kSysFileNotFound);
  EXPECT_EQ(process, nullptr);
  WriteFile(dir / "plain.exe", "not a program");
  // Without execute bits the start fails with some system error; only its being nonzero is
  // checked.
  chmod((dir / "plain.exe").c_str(), 0644);
  EXPECT_NE(PROC_Start(&process, Path(dir.win("plain.exe")).get(), nullptr, nullptr, 0), 0);
  EXPECT_EQ(process, nullptr);
}

TEST(SysProcessFree, TheProcessRunsOnAndIsCollectedWhenItEnds) {
  TempDir dir;
  // The job blocks until go exists, so the process is still running when it is freed.
  WriteFile(dir / "job.txt", "wait " + (dir / "go"));
  SysProcess* process = nullptr;
  ASSERT_EQ(PROC_Start(&process, Helper().get(), nullptr, Path(dir.win()).get(), 0), 0);
  int64_t pid = process->processId;
  EXPECT_EQ(PROC_Free(process), 0);
  const std::string proc = "/proc/" + std::to_string(pid);
  // Its /proc entry shows the process alive after PROC_Free.
  EXPECT_TRUE(fs::exists(proc));
  WriteFile(dir / "go", "");
  // Collected, not left as a zombie: its entry goes away.
  for (int i = 0; i < 3000 && fs::exists(proc); ++i) {
    // Polls for up to 3000 steps of 10 ms, about 30 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(fs::exists(proc));
  EXPECT_EQ(PROC_Free(nullptr), 0);
  // A zeroed tag: both calls refuse it at the tag check, before any wait on process id 1.
  SysProcess stale{0, 1, 1, 0, 0};
  EXPECT_EQ(PROC_Free(&stale), kSysIncompatibleVersion);
  int32_t code;
  EXPECT_EQ(PROC_Wait(&stale, &code), kSysIncompatibleVersion);
}

TEST(SysProcessId, IsThisProcess) {
  EXPECT_EQ(PROC_GetCurrentId(), static_cast<int64_t>(getpid()));
}

}  // namespace
