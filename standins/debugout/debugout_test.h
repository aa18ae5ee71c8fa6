// Test-only access to the debugger output: capture what the process wrote.
#pragma once
#include <string>
#include <vector>
#include "standins/standin_export.h"

namespace debugout::test {

// Starts keeping every written text in memory (clears what was kept before).
STANDIN_API void StartCapture();
// Stops keeping texts and hands back what was kept, one element per Write call.
STANDIN_API std::vector<std::string> StopCapture();
// What was kept so far, without stopping.
STANDIN_API std::vector<std::string> Captured();

}  // namespace debugout::test
