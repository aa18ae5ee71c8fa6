// For tests that stop a program in the middle of its run: its standard error is a pipe that the
// test fills before the program starts, so the program's first message waits until the test
// reads it. Whatever the program does before that message, it cannot end first: the test acts
// on it (sends it a signal) at a moment it waits for, and only then reads what it writes, until
// its end. The program runs as RunToEnd runs it (run_to_end.h: its folder, environment and own
// process group, standard output to a file); standard input is empty. A program that outlives
// its time is killed. Header-only; the test's thread only.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "standins/testenv/run_to_end.h"

namespace brev_testing {

// Runs args[0] with its standard error stalled (above); whileStalled is called with its process
// id once it runs. What it wrote to standard error after the filling is in the result.
inline RunResult RunStalledAtFirstMessage(const std::vector<std::string>& args,
                                          const RunOptions& options,
                                          const std::function<void(pid_t)>& whileStalled) {
  namespace fs = std::filesystem;
  RunResult result;
  const fs::path out = options.folder / ".run-out";
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return result;
  }
  // Filled to the last byte: a write of any size waits (the flag is the pipe's, taken off again
  // before the program shares it).
  fcntl(err[1], F_SETFL, O_NONBLOCK);
  size_t filled = 0;
  const std::string chunk(4096, '.');
  for (size_t size : {chunk.size(), size_t(1)}) {
    for (ssize_t n; (n = write(err[1], chunk.data(), size)) > 0;) filled += size_t(n);
  }
  fcntl(err[1], F_SETFL, 0);
  const SpawnVectors spawn(args, ChangedEnvironment(options.changes));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, spawn.argv[0], &actions, &attributes, spawn.argv.data(),
                                  spawn.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(err[1]);
  EXPECT_EQ(spawned, 0) << args[0];
  if (spawned != 0) {
    close(err[0]);
    return result;
  }
  whileStalled(pid);
  // Read until every writer has gone (the program and whatever it started).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
  std::string all;
  for (bool open = true; open;) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << args[0] << " still ran after " << options.seconds << " s";
      break;
    }
    pollfd p{err[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(err[0], buffer, sizeof buffer);
    if (n > 0) all.append(buffer, size_t(n));
    open = n > 0 || (n < 0 && errno == EINTR);
  }
  close(err[0]);
  // Its end is seen without reaping it, so that its group is ended with it and no other.
  siginfo_t info{};
  while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << args[0] << " still ran after " << options.seconds << " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(-pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.err = all.size() > filled ? all.substr(filled) : "";
  std::ifstream s(out, std::ios::binary);
  result.out.assign(std::istreambuf_iterator<char>(s), {});
  std::error_code ignored;
  fs::remove(out, ignored);
  return result;
}

}  // namespace brev_testing
