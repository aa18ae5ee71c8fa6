// Started processes. A program is started directly (no shell), with no arguments besides
// its own path, in the caller's environment and open inheritable files.
#pragma once
#include <cstdint>

#include "platform/system/sys_path.h"

struct SysProcess {
  uint32_t version;  // kSysVersionTag
  int64_t processId;
  int64_t threadId;  // the main thread's id (equal to the process id here)
  int32_t waited;    // 1 once the exit status was collected
  int32_t exitCode;
};

// -4 NULL out or program; -5 bad program path or working folder; -7 when arguments or
// extra flags are given; -2 no memory; the SysError of a failed start (a missing program
// gives 102). The process runs in the working folder when one is given.
int32_t PROC_Start(SysProcess** process, const SysPath* program, const char* arguments,
                   const SysPath* workingFolder, int32_t extraFlags);
// Forgets the process (it keeps running); NULL gives 0.
int32_t PROC_Free(SysProcess* process);
int64_t PROC_GetCurrentId();
// Waits for the process to end; its exit code (128 + signal when killed). -4, -5, or the
// error of the wait.
int32_t PROC_Wait(SysProcess* process, int32_t* exitCode);
