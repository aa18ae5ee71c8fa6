// Private to the system layer: the one place a program is started (posix_spawn, never a
// shell), shared by the plain start and the command-line start.
#pragma once
#include <string>

#include "platform/system/sys_process.h"

namespace sys_spawn {

// Starts program (a POSIX path) with argv (ending in null), in folder when not empty; with
// closeInherited, every descriptor past the standard three is closed in the child. On success
// *process (when given) is the new SysProcess; without it the process runs on and is reaped in
// the background. 0, or an errno value (ENOMEM when the record cannot be made).
int Spawn(const std::string& program, char* const argv[], const std::string& folder,
          bool closeInherited, SysProcess** process);

}  // namespace sys_spawn
