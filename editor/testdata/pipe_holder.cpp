// A holder of the editor's server name, for the tests of a start that finds one: it serves
// "_BrevAppServer_" ("getVersion" and "realPID" answered) until it is asked to exit; then it stops
// serving, but its process, which holds the pipe until it ends, lives on until it is killed, as an
// editor whose end is slow. SIGUSR1 makes it serve again, as an editor still starting does once
// its server is up.
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "standins/ipcpeer/ipc_peer.h"

namespace {

constexpr char kServer[] = "_BrevAppServer_";
constexpr int32_t kVersion = 0x00030002;
constexpr int32_t kNoReply = 1;

int32_t ServeUntilExit(const ipc_peer::Record& request, ipc_peer::Record* reply) {
  const std::string name = request.Name();
  if (name == "getVersion") {
    reply->Int32("version", kVersion);
    return 0;
  }
  if (name == "realPID") {
    reply->Int64("pid", getpid());
    return 0;
  }
  if (name != "exit") return kNoReply;
  ipc_peer::StopServing(kServer);
  return 0;
}

}  // namespace

int main() {
  // Only this thread takes SIGUSR1: the server's threads, started below, inherit the mask.
  sigset_t again;
  sigemptyset(&again);
  sigaddset(&again, SIGUSR1);
  if (pthread_sigmask(SIG_BLOCK, &again, nullptr) != 0) return 1;
  if (!ipc_peer::Serve(kServer, ServeUntilExit)) return 1;
  for (;;) {
    int signal = 0;
    if (sigwait(&again, &signal) == 0 && !ipc_peer::Serve(kServer, ServeUntilExit)) return 1;
  }
}
