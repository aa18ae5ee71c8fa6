// For the tests of the scripts: running a command line through bash in the tree's root and
// keeping its exit status, standard output and standard error apart. Test code only.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern char** environ;

namespace script_testing {

struct Ran {
  int status = -1;  // the exit status, -1 when the command did not end normally
  std::string out, err;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs `bash -c command` in the source tree's root; scratch is a folder for its output.
inline Ran Bash(const std::string& command, const std::string& scratch) {
  const std::string out = scratch + "/command.out", err = scratch + "/command.err";
  const std::string script = "cd '" + std::string(BREV_SOURCE_DIR) + "' && " + command;
  char bash[] = "/bin/bash", dashC[] = "-c";
  std::string text = script;
  char* argv[] = {bash, dashC, text.data(), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Ran ran;
  pid_t pid = 0;
  if (posix_spawn(&pid, bash, &files, nullptr, argv, environ) == 0) {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  }
  posix_spawn_file_actions_destroy(&files);
  ran.out = ReadAll(out);
  ran.err = ReadAll(err);
  return ran;
}

// A new empty folder under the test's temporary folder.
inline std::string NewFolder(const std::string& name) {
  std::string dir = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
  if (mkdtemp(dir.data()) == nullptr) return "";
  return dir;
}

}  // namespace script_testing
