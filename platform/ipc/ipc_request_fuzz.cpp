// Sends arbitrary bytes, after a good hello, to an IPC server of this process: the RPC run
// time's frame reading, the request unmarshalling and a handler reading BSER must hold.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_transport.h"
#include "standins/rpc/rpc_test.h"

namespace {

int32_t Handler(IpcServer*, int32_t size, const void* request, int32_t* replySize,
                void** replyBytes) {
  IpcMessageReader* r = MSG_OpenReader(request, size, 0);
  char name[32];
  MSG_Get(r, "_msgName", BSER_STRING, name, sizeof name);
  MSG_CloseReader(r);
  if (replySize != nullptr && name[0] == 'r') {
    *replyBytes = std::malloc(4);
    std::memcpy(*replyBytes, "pong", 4);
    *replySize = 4;
  }
  return name[0] == 'p' ? 1 : 0;
}

std::string g_socket;
std::string g_hello;
char g_base[] = "/tmp/brev-ipc-fuzz-XXXXXX";

void RemoveBase() {
  std::error_code ignored;
  std::filesystem::remove_all(g_base, ignored);
}

void Start() {
  if (mkdtemp(g_base) == nullptr) std::abort();
  std::atexit(RemoveBase);
  setenv("XDG_RUNTIME_DIR", g_base, 1);
  IpcEndpoint e;
  IpcServer* server = nullptr;
  if (IPC_MakeEndpoint("BrevHost.1", &e) != 0 || IPC_StartServer(&server, &e, Handler) != 0)
    std::abort();
  std::string pipe;
  IpcBuildPipeName(e.flags, e.name, &pipe);
  g_socket = rpc::test::SocketPathForPipe(pipe.c_str());
  g_hello = rpc::test::HelloFor(pipe.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, g_socket.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  send(fd, g_hello.data(), g_hello.size(), MSG_NOSIGNAL);
  if (size > 0) send(fd, data, size, MSG_NOSIGNAL);
  shutdown(fd, SHUT_WR);
  // Whatever the server answers, it must end the connection once our bytes run out.
  char sink[4096];
  while (recv(fd, sink, sizeof sink, 0) > 0) {
  }
  close(fd);
  return 0;
}
