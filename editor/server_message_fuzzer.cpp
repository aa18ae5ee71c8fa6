// The editor's server messages on any bytes: never a crash, replies only with results 0.
#include <cstdint>
#include <cstdlib>

#include "editor/editor_server.h"
#include "platform/ipc/ipc_allocator.h"
#include "standins/testenv/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    setenv("XDG_RUNTIME_DIR", brev_testing::FuzzScratchFolder("edfuzz"), 1);
    return true;
  }();
  (void)ready;
  int32_t replySize = 0;
  void* reply = nullptr;
  int32_t r = ED_HandleServerMessage(static_cast<int32_t>(size), data, &replySize, &reply);
  if (reply != nullptr && r != 0) std::abort();
  IpcHeapFree(reply);
  return 0;
}
