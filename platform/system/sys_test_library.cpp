// A small library for the system layer's loading tests: plain C exports, one of them
// standing for a decorated name, private state per loaded copy, and a call into the C
// library so that the loader brings in a dependency with exports of its own.
#include <unistd.h>

#include "platform/system/export.h"

namespace {
int g_counter = 0;
}

BREV_EXPORT int SysTestAnswer() { return 42; }
BREV_EXPORT int SysTestTwice(int value) { return 2 * value; }
BREV_EXPORT int SysTestCount() { return ++g_counter; }
BREV_EXPORT int SysTestProcessId() { return static_cast<int>(getpid()); }
