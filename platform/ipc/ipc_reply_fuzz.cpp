// Answers a client's call with arbitrary bytes from a fake server: the RPC run time's reply
// reading and IPC_Call's unmarshalling must hold, whatever a server sends.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/ipc_transport.h"
#include "standins/rpc/rpc_test.h"

namespace {

char g_base[] = "/tmp/brev-ipc-reply-fuzz-XXXXXX";
IpcEndpoint g_endpoint;
std::mutex g_lock;
std::vector<uint8_t> g_answer;  // what the fake server sends as the call's reply

void RemoveBase() {
  std::error_code ignored;
  std::filesystem::remove_all(g_base, ignored);
}

bool ReadAll(int fd, void* dst, size_t n) {
  auto* p = static_cast<uint8_t*>(dst);
  while (n > 0) {
    ssize_t got = recv(fd, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Skips one request frame.
bool SkipRequest(int fd) {
  uint8_t length[4];
  if (!ReadAll(fd, length, 4)) return false;
  std::vector<uint8_t> rest(length[0] | length[1] << 8 | length[2] << 16 |
                            static_cast<uint32_t>(length[3]) << 24);
  return ReadAll(fd, rest.data(), rest.size());
}

// Welcomes every client, answers its version probe properly and its next request with the
// fuzzer's bytes, then hangs up.
void FakeServer(int listener) {
  for (;;) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    uint8_t hello[10];
    if (ReadAll(fd, hello, 10)) {
      std::vector<uint8_t> name(hello[8] | hello[9] << 8);
      const uint8_t welcome[4] = {0, 0, 0, 0};
      // version reply: length 12, status 0, 4 bytes of arguments: 0x10000
      const uint8_t version[16] = {12, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 1, 0};
      if (ReadAll(fd, name.data(), name.size()) && send(fd, welcome, 4, MSG_NOSIGNAL) == 4 &&
          SkipRequest(fd) && send(fd, version, 16, MSG_NOSIGNAL) == 16 && SkipRequest(fd)) {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_answer.empty()) send(fd, g_answer.data(), g_answer.size(), MSG_NOSIGNAL);
      }
    }
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }
}

void Start() {
  if (mkdtemp(g_base) == nullptr) std::abort();
  std::atexit(RemoveBase);
  setenv("XDG_RUNTIME_DIR", g_base, 1);
  const std::string folder = rpc::test::SocketFolder();
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  IPC_MakeEndpoint("BrevHost.1", &g_endpoint);
  std::string pipe;
  IpcBuildPipeName(g_endpoint.flags, g_endpoint.name, &pipe);
  const std::string path = rpc::test::SocketPathForPipe(pipe.c_str());
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 16) != 0)
    std::abort();
  std::thread(FakeServer, listener).detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_answer.assign(data, data + size);
  }
  IpcConnection* c = nullptr;
  if (IPC_Connect(&c, &g_endpoint) != 0) std::abort();
  const char request[] = "request";
  IpcReply* reply = nullptr;
  IPC_Call(c, sizeof request, request, &reply);
  if (reply != nullptr) {
    // Whatever came back is readable to its last byte.
    volatile uint8_t sum = 0;
    const auto* bytes = static_cast<const uint8_t*>(IPC_ReplyData(reply));
    for (int32_t i = 0; i < IPC_ReplySize(reply); ++i) sum = sum + bytes[i];
  }
  IPC_FreeReply(reply);
  IPC_Disconnect(c);
  return 0;
}
