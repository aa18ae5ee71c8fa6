// A module for the private-group rule's tests: it keeps its own answers, which it must take
// along when it is unloaded.
#include <unistd.h>

#include "interfaces/private_group.h"

// Whether the process's group is its user's alone (1 or 0), looked up through the rule that
// keeps answers.
extern "C" __attribute__((visibility("default"))) int LookAGroupUp() {
  return private_group::GroupIsOwnersAlone(getegid(), geteuid()) ? 1 : 0;
}
