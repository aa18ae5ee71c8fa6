// A small library for the system layer's loading tests: plain C exports, one of them
// standing for a decorated name, and private state per loaded copy.
#include "export.h"

namespace {
int g_counter = 0;
}

BREV_EXPORT int SysTestAnswer() { return 42; }
BREV_EXPORT int SysTestTwice(int value) { return 2 * value; }
BREV_EXPORT int SysTestCount() { return ++g_counter; }
