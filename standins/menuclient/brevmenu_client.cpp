// brevmenu-client: sends one message to the menu host's server "_BrevMenuServer_" and prints
// the call's result and the reply's entries, one a line. For people and scripts driving a
// running menu host without its user interface.
//   brevmenu-client version | bm-path | hook-path | hosts
//   brevmenu-client load-ba [OPTIONS [ID]]      (ID -1: restart; default: start the editor)
//   brevmenu-client register ID | unregister ID (ID -2: the editor)
//   brevmenu-client exit [OPTIONS]
//   brevmenu-client hotkey-change KEY OWNER [KEY OWNER...] | hotkey-remove KEY OWNER [...]
//   brevmenu-client copy DST SRC [--dir | NAME...]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "standins/ipcpeer/ipc_peer.h"

namespace {

using ipc_peer::Record;

int64_t ProcessId(const char* text) {
  long long v = std::strtoll(text, nullptr, 0);
  if (v == -1) return -1;
  if (v == -2) return static_cast<int64_t>(0xFFFFFFFFFFFFFFFEull);
  return v;
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

void Print(const Record& reply) {
  for (const auto& [name, v] : reply.entries) {
    if (v.kind == ipc_peer::kInt32 || v.kind == ipc_peer::kInt64) {
      std::printf("%s=%lld\n", name.c_str(), static_cast<long long>(v.number));
    } else if (v.kind == ipc_peer::kString) {
      std::printf("%s=%s\n", name.c_str(), v.bytes.c_str());
    } else {
      std::printf("%s=", name.c_str());
      for (unsigned char c : v.bytes) std::printf("%02x", c);
      std::printf("\n");
    }
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: brevmenu-client version|bm-path|hook-path|hosts|load-ba [O [ID]]|"
               "register ID|unregister ID|exit [O]|hotkey-change K O...|hotkey-remove K O...|"
               "copy DST SRC [--dir|NAME...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  Record request;
  if (command == "version") {
    request.Text("_msgName", "getVersion");
  } else if (command == "bm-path") {
    request.Text("_msgName", "getBMPath");
  } else if (command == "hook-path") {
    request.Text("_msgName", "getHookPath");
  } else if (command == "hosts") {
    request.Text("_msgName", "getRegisteredHosts");
  } else if (command == "load-ba") {
    request.Text("_msgName", "loadBA");
    request.Int32("options", argc > 2 ? std::atoi(argv[2]) : 0);
    if (argc > 3) request.Int64("parameter", ProcessId(argv[3]));
  } else if ((command == "register" || command == "unregister") && argc == 3) {
    request.Text("_msgName", command == "register" ? "registerHost" : "unregisterHost");
    request.Int64("fromProcess", ProcessId(argv[2]));
  } else if (command == "exit") {
    request.Text("_msgName", "exit");
    request.Int32("options", argc > 2 ? std::atoi(argv[2]) : 0);
  } else if ((command == "hotkey-change" || command == "hotkey-remove") && argc >= 4 &&
             argc % 2 == 0) {
    request.Text("_msgName", command == "hotkey-change" ? "hotKeyChange" : "hotKeyRemove");
    std::string pairs;
    for (int i = 2; i + 1 < argc; i += 2) {
      pairs += Le32(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 0)));
      pairs += Le32(static_cast<uint32_t>(std::strtol(argv[i + 1], nullptr, 0)));
    }
    request.Bytes("parameter", pairs);
  } else if (command == "copy" && argc >= 4) {
    request.Text("_msgName", "copyWithElevation");
    request.Text("dstPath", argv[2]);
    request.Text("srcPath", argv[3]);
    if (argc > 4 && std::string(argv[4]) == "--dir") {
      request.Int32("directoryCopy", 1);
    } else {
      std::string names;
      for (int i = 4; i < argc; ++i) names += std::string(argv[i]) + std::string(1, '\0');
      request.Bytes("parameter", names);
      request.Int32("size", argc - 4);
    }
  } else {
    return Usage();
  }
  Record reply;
  int32_t result = ipc_peer::Call("_BrevMenuServer_", request, &reply);
  if (result == -100) {
    std::printf("result=no server\n");
    return 1;
  }
  std::printf("result=%d\n", static_cast<int>(result));
  Print(reply);
  return result == 0 ? 0 : 1;
}
