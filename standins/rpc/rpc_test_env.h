// For the RPC and IPC tests: private folders per test program run (standins/testenv), so
// that tests running in parallel never see each other's pipes.
#pragma once
#include "standins/testenv/private_folders.h"

namespace rpc::test {

using PrivateRuntimeEnvironment = brev_testing::PrivateFolders;

// Installs the environment once per program; returns it.
inline PrivateRuntimeEnvironment* InstallPrivateRuntime() {
  return brev_testing::InstallPrivateFolders();
}

}  // namespace rpc::test
