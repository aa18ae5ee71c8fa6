// The debugger output channel: where a process's trace lines go. One channel per process
// (a shared library), like the OS facility it replaces. Lines are dropped unless the
// environment variable BREVORAN_DEBUG_OUTPUT names a sink: "stderr" or a file path
// (appended to). Each line reaches the sink stamped with the local time and the process id
// ("12:34:56.789 pid 4242: [BM] ..."), as a debugger's view of the output shows them; the text
// itself is what the caller wrote. Tests capture the texts through debugout_test.h.
#pragma once
#include "standins/standin_export.h"

namespace debugout {

// Sends one line (already terminated by the caller) to the debugger output.
STANDIN_API void Write(const char* text);

}  // namespace debugout
