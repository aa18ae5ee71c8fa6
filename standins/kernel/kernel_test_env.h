// For the kernel tests: a private runtime folder per test program, so that named objects and
// the registry of parallel test runs never meet.
#pragma once
#include "standins/testenv/private_folders.h"

namespace kernel_testing {

using PrivateRuntime = brev_testing::PrivateFolders;

inline PrivateRuntime* Runtime() { return brev_testing::InstallPrivateFolders(); }

}  // namespace kernel_testing
