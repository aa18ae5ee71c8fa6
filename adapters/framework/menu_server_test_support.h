// For the tests of an adapter's way to its integrator: the menu server "_BrevMenuServer_" run
// in the test's own process, whose "getHookPath" names the path the test set, and the
// Windows-model spelling of the test's paths. Test thread only (the path is read by the
// server's threads while a test waits on its request).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_transport.h"

namespace menu_server_testing {

// What "getHookPath" answers, in the Windows form; empty: the reply names no path.
inline std::string& AnsweredHookPath() {
  static std::string path;
  return path;
}

inline int32_t HookPathHandler(IpcServer*, int32_t, const void*, int32_t* replySize,
                               void** replyBytes) {
  if (replySize == nullptr) return 0;
  IpcMessage* reply = MSG_Create(kBserBufferHandedOff);
  if (!AnsweredHookPath().empty()) MSG_Put(reply, "path", BSER_STRING, AnsweredHookPath().c_str());
  *replySize = MSG_Size(reply);
  *replyBytes = MSG_Data(reply);
  MSG_Free(reply);
  return 0;
}

// The server runs from construction until Stop or destruction.
class HookPathServer {
 public:
  HookPathServer() {
    IpcEndpoint endpoint{};
    EXPECT_EQ(IPC_MakeEndpoint("_BrevMenuServer_", &endpoint), 0);
    EXPECT_EQ(IPC_StartServer(&server_, &endpoint, &HookPathHandler), 0);
  }
  ~HookPathServer() { Stop(); }
  HookPathServer(const HookPathServer&) = delete;
  HookPathServer& operator=(const HookPathServer&) = delete;

  void Stop() {
    if (server_ != nullptr) IPC_StopServer(server_);
    server_ = nullptr;
  }

 private:
  IpcServer* server_ = nullptr;
};

// /tmp/x as Z:\tmp\x, made absolute first.
inline std::string WinPath(const std::filesystem::path& p) {
  std::string s = "Z:" + std::filesystem::absolute(p).string();
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

}  // namespace menu_server_testing
