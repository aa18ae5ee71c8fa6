// A menu host instance whose end is slow, for the tests of a start that finds one: it serves
// "_BrevMenuServer_" as a failed start does (the reduced mode: "getVersion" and "exit" answered,
// anything else refused with 10) until it is asked to exit; then it stops serving, but its
// process, which holds the server's name until it ends, lives on until it is killed.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "standins/ipcpeer/ipc_peer.h"

namespace {

constexpr char kServer[] = "_BrevMenuServer_";
constexpr int32_t kVersion = 0x00030002;
constexpr int32_t kNotServed = 10;

int32_t ServeUntilExit(const ipc_peer::Record& request, ipc_peer::Record* reply) {
  const std::string name = request.Name();
  if (name == "getVersion") {
    reply->Int32("version", kVersion);
    return 0;
  }
  if (name != "exit") return kNotServed;
  ipc_peer::StopServing(kServer);
  return 0;
}

}  // namespace

int main() {
  if (!ipc_peer::Serve(kServer, ServeUntilExit)) return 1;
  for (;;) pause();
}
