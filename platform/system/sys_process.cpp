#include "platform/system/sys_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <thread>

#include "platform/system/sys_path_native.h"
#include "platform/system/sys_spawn.h"

extern char** environ;

namespace {

int32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int32_t PROC_Start(SysProcess** process, const SysPath* program, const char* arguments,
                   const SysPath* workingFolder, int32_t extraFlags) {
  if (process != nullptr) *process = nullptr;
  if (process == nullptr || program == nullptr) return kSysIllegalArgument;
  if (!SysTagOk(program->version)) return kSysIncompatibleVersion;
  if (workingFolder != nullptr && !SysTagOk(workingFolder->version)) {
    return kSysIncompatibleVersion;
  }
  if (arguments != nullptr || extraFlags != 0) return kSysUnsupported;
  std::string native, folder;
  int32_t r = PATH_ToNative(program, &native);
  if (r != kSysOk) return r;
  if (workingFolder != nullptr) {
    r = PATH_ToNative(workingFolder, &folder);
    if (r != kSysOk) return r;
  }
  // A bare name would otherwise be searched for nowhere; name it from the current folder.
  if (native.find('/') == std::string::npos) native = "./" + native;
  // The program's own path is its only argument, as a start without a command line gives.
  char* argv[] = {const_cast<char*>(native.c_str()), nullptr};
  int e = sys_spawn::Spawn(native, argv, folder, false, process);
  return e == 0 ? kSysOk : e == ENOMEM ? kSysNoMemory : SYS_ErrorFromSystem(e);
}

namespace sys_spawn {

int Spawn(const std::string& program, char* const argv[], const std::string& folder,
          bool closeInherited, SysProcess** process) {
  auto* p = new (std::nothrow) SysProcess;
  if (p == nullptr) return ENOMEM;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (closeInherited) posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  int e = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) {
    delete p;
    return e;
  }
  p->version = kSysVersionTag;
  p->processId = pid;
  p->threadId = pid;
  p->waited = 0;
  p->exitCode = 0;
  if (process != nullptr) {
    *process = p;
  } else {
    PROC_Free(p);
  }
  return 0;
}

}  // namespace sys_spawn

int32_t PROC_Wait(SysProcess* process, int32_t* exitCode) {
  if (process == nullptr || exitCode == nullptr) return kSysIllegalArgument;
  if (!SysTagOk(process->version)) return kSysIncompatibleVersion;
  if (!process->waited) {
    int status = 0;
    pid_t got;
    do {
      got = waitpid(static_cast<pid_t>(process->processId), &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return SYS_ErrorFromSystem(errno);
    process->waited = 1;
    process->exitCode = ExitCodeOf(status);
  }
  *exitCode = process->exitCode;
  return kSysOk;
}

int32_t PROC_Free(SysProcess* process) {
  if (process == nullptr) return kSysOk;
  if (!SysTagOk(process->version)) return kSysIncompatibleVersion;
  if (!process->waited) {
    // The process keeps running; its exit status is collected in the background so that it
    // does not linger as a zombie once it ends.
    pid_t pid = static_cast<pid_t>(process->processId);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
      try {
        std::thread([pid] {
          int s = 0;
          while (waitpid(pid, &s, 0) < 0 && errno == EINTR) {
          }
        }).detach();
      } catch (...) {
        // Without a thread the ended process stays a zombie until this process exits.
      }
    }
  }
  process->version = 0;
  delete process;
  return kSysOk;
}

int64_t PROC_GetCurrentId() { return static_cast<int64_t>(getpid()); }
