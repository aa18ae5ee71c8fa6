// For tests of command-line programs and scripts: runs one to its end in a folder of the test's
// own, with a given standard input, an environment changed by the test, and what it writes to
// standard output and standard error read back. A program that outlives its time is killed,
// so a test never leaves one running. Also a fixture giving each test the folders a user's
// program runs with. Header-only; the test's thread only.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace brev_testing {

struct RunResult {
  int status = -1;  // the exit status, 128 + the signal for one killed, -1 when it was timed out
  int signal = 0;   // the signal that ended it, 0 when it exited
  std::string out;  // standard output
  std::string err;  // standard error
  double cpuSeconds = 0;  // the processor time it and the children it waited for used
};

struct RunOptions {
  std::filesystem::path folder;      // where it runs and keeps its output files
  std::vector<std::string> changes;  // "NAME=value" sets, a bare "NAME" removes
  std::string input;                 // its standard input (a pipe, closed after it)
  // When set, called once the input is written and before the pipe is closed, with the
  // program's process id and its standard output's file: a test acts on the program while it
  // still waits for input.
  std::function<void(pid_t, const std::filesystem::path&)> whileWaiting;
  int seconds = 60;
};

// Options for a run in folder with the environment changes given.
inline RunOptions RunIn(std::filesystem::path folder, std::vector<std::string> changes = {}) {
  RunOptions o;
  o.folder = std::move(folder);
  o.changes = std::move(changes);
  return o;
}

// The environment of this process with the changes applied in order: a later change of a
// name replaces an earlier one.
inline std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) out.push_back(*e);
  for (const std::string& c : changes) {
    std::erase_if(out, [&](const std::string& entry) { return nameOf(entry) == nameOf(c); });
    if (c.find('=') != std::string::npos) out.push_back(c);
  }
  return out;
}

// head, then args: one command line.
inline std::vector<std::string> CommandLine(std::vector<std::string> head,
                                            const std::vector<std::string>& args) {
  head.insert(head.end(), args.begin(), args.end());
  return head;
}

// The argument and environment vectors that posix_spawn takes, with the strings they point into.
struct SpawnVectors {
  SpawnVectors(const std::vector<std::string>& args, const std::vector<std::string>& env)
      : argStrings(args), envStrings(env) {
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  SpawnVectors(const SpawnVectors&) = delete;
  SpawnVectors& operator=(const SpawnVectors&) = delete;
  std::vector<std::string> argStrings, envStrings;
  std::vector<char*> argv, envp;
};

// Runs args[0] (a path) with the arguments that follow it.
inline RunResult RunToEnd(const std::vector<std::string>& args, const RunOptions& options) {
  namespace fs = std::filesystem;
  RunResult result;
  const fs::path out = options.folder / ".run-out", err = options.folder / ".run-err";
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return result;
  }
  const SpawnVectors spawn(args, ChangedEnvironment(options.changes));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Its own process group, so that a script's children end with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, spawn.argv[0], &actions, &attributes, spawn.argv.data(),
                  spawn.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(input[0]);
  EXPECT_EQ(spawned, 0) << args[0];
  if (spawned != 0) {
    close(input[1]);
    return result;
  }
  // Inputs are small: the pipe holds them whether or not the program reads. A program that
  // ended before it read leaves the write failing (EPIPE), not the test ending.
  signal(SIGPIPE, SIG_IGN);
  if (!options.input.empty()) {
    [[maybe_unused]] const ssize_t written =
        write(input[1], options.input.data(), options.input.size());
  }
  if (options.whileWaiting) options.whileWaiting(pid, out);
  close(input[1]);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
  // Its end is seen without reaping it, so its number (and its group's) stays taken until
  // whatever it left in its group is ended too.
  siginfo_t info{};
  while (waitid(P_PID, pid_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      ADD_FAILURE() << args[0] << " still ran after " << options.seconds << " s";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-pid, SIGKILL);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  auto read = [](const fs::path& p) {
    std::ifstream s(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(s), {});
  };
  result.out = read(out);
  result.err = read(err);
  std::error_code ignored;
  for (const fs::path& p : {out, err}) fs::remove(p, ignored);
  return result;
}

// The command-line conventions of a usage error: status 2, nothing on standard output, the
// message first on standard error and the usage after it.
inline void ExpectUsageError(const RunResult& r, const std::string& message,
                             const std::string& usage) {
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
  EXPECT_NE(r.err.find(usage), std::string::npos) << r.err;
}

// And of --help: status 0, the usage first on standard output, nothing on standard error.
inline void ExpectHelp(const RunResult& r, const std::string& usage) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(usage, 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
}

// A fixture for tests that run programs as a user does: each test has a fresh folder under
// TMPDIR with "run", "data", "tmp", "home" and "work" below it, the user's alone, removed with
// everything in it at the test's end.
class RunFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/" +
                          ::testing::UnitTest::GetInstance()->current_test_suite()->name() +
                          "-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* sub : {"run", "data", "tmp", "home", "work"}) {
      fs::create_directories(root_ / sub);
      fs::permissions(root_ / sub, fs::perms::owner_all);
    }
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // A run in "work" with XDG_RUNTIME_DIR, XDG_DATA_HOME, TMPDIR and HOME in the test's folders,
  // then the changes given.
  RunOptions InFolders(const std::vector<std::string>& changes = {}) const {
    return RunIn(root_ / "work", CommandLine({"XDG_RUNTIME_DIR=" + (root_ / "run").string(),
                                              "XDG_DATA_HOME=" + (root_ / "data").string(),
                                              "TMPDIR=" + (root_ / "tmp").string(),
                                              "HOME=" + (root_ / "home").string()},
                                             changes));
  }

  std::filesystem::path root_;
};

}  // namespace brev_testing
