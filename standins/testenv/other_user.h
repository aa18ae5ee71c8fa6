// For tests: steps run as another user. Tests run as root, where permissions never refuse;
// what only a normal user meets is shown by a child process that takes the unprivileged user
// 65534 (and group 65534, with the supplementary groups given), or another user id given, and
// runs the step. Needs root (tests skip otherwise). Header-only; the test's thread.
#pragma once
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "standins/testenv/child_wait.h"

namespace brev_testing {

inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;
// A user id (and group id) that no account entry names on the test machines, as an arbitrary
// user id of a container; tests check that it has none before they rely on it.
inline constexpr uid_t kUnlistedUser = 4242;
inline constexpr gid_t kUnlistedGroup = 4242;

// The end of a step run by InChild or AsOtherUser.
enum ChildEnd : int {
  kStepTrue = 0,
  kStepFalse = 1,
  kNoOtherUser = 77,  // the user could not be taken
  kChildFailed = -1,  // no child, or one that died or outlived its time (killed then)
};

// Runs step in a child process and waits for its end, at most `seconds`.
inline int InChild(const std::function<bool()>& step, int seconds = 60) {
  const pid_t child = fork();
  if (child < 0) return kChildFailed;
  if (child == 0) _exit(step() ? kStepTrue : kStepFalse);
  int status = 0;
  if (!WaitForChild(child, seconds, &status)) return kChildFailed;
  return WIFEXITED(status) ? WEXITSTATUS(status) : kChildFailed;
}

// Runs step as the user and group given, with the supplementary groups given, in a child
// process (see InChild).
inline int AsUser(uid_t user, gid_t group, const std::function<bool()>& step,
                  const std::vector<gid_t>& groups = {}, int seconds = 60) {
  return InChild(
      [&] {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(group) != 0 || setuid(user) != 0)
          _exit(kNoOtherUser);
        return step();
      },
      seconds);
}

// Runs step as user 65534 in a child process (see InChild).
inline int AsOtherUser(const std::function<bool()>& step, const std::vector<gid_t>& groups = {},
                       int seconds = 60) {
  return AsUser(kOtherUser, kOtherGroup, step, groups, seconds);
}

// Runs step through `run` (AsOtherUser, or a variant of it that takes the step): the text the
// step answers, or "ended with N" (a ChildEnd or the child's status) when it did not end true.
inline std::string StepSaying(const std::function<int(const std::function<bool()>&)>& run,
                              const std::function<std::string()>& step) {
  int said[2];
  if (pipe(said) != 0) return "no pipe";
  const int end = run([&] {
    const std::string text = step();
    return write(said[1], text.data(), text.size()) == ssize_t(text.size());
  });
  close(said[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(said[0]);
  return end == kStepTrue ? text : "ended with " + std::to_string(end);
}

// Lets the other user pass through the folders that lead to a path (private test folders
// among them): everyone's search permission is added where it lacks, and taken back when the
// scope ends.
class PassageTo {
 public:
  explicit PassageTo(const std::filesystem::path& path) {
    for (std::filesystem::path p = std::filesystem::absolute(path); p != p.root_path();
         p = p.parent_path()) {
      struct stat st;
      if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IXOTH) == 0 &&
          chmod(p.c_str(), (st.st_mode & 07777) | S_IXOTH) == 0)
        opened_.emplace_back(p, st.st_mode & 07777);
    }
  }
  ~PassageTo() {
    for (const auto& [p, mode] : opened_) chmod(p.c_str(), mode);
  }
  PassageTo(const PassageTo&) = delete;
  PassageTo& operator=(const PassageTo&) = delete;

 private:
  std::vector<std::pair<std::filesystem::path, mode_t>> opened_;
};

}  // namespace brev_testing
