// brevipc-send: sends requests to an endpoint of this user from a process of its own, all at
// once, each on a thread of its own, then prints each call's result and its reply's entries
// in the order of the command line, one request a line:
//   brevipc-send ENDPOINT REQUEST...     REQUEST: "name,key=value,..." (ipc_peer::ParseRequest)
//   -> "<n> result=<result> key=value ..."   (result -100: nobody serves the endpoint)
// Ends with 0 once every call has returned; 1 when nobody serves the endpoint (said on standard
// error with the runtime folder tried); 2 on a usage error or a request it cannot read.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "standins/ipcpeer/ipc_peer.h"
#include "standins/rpc/rpc_test.h"

namespace {

constexpr char kUsage[] =
    "usage: brevipc-send ENDPOINT REQUEST...\n"
    "Sends every REQUEST at once, each on a thread of its own, to ENDPOINT of this user (a pipe\n"
    "name such as _BrevMenuServer_ or BrevAppEngine, in the runtime folder of XDG_RUNTIME_DIR),\n"
    "then prints one line per request, in order: \"<n> result=<result> key=value ...\".\n"
    "REQUEST: name,key=value,...: the message name, then entries: a whole number is an int32,\n"
    "one ending in L an int64 (fromProcess=-2L), anything else a string.\n"
    "Exit status: 0 every call returned, 1 nobody serves ENDPOINT, 2 usage error.\n";

constexpr int32_t kNobodyServes = -100;  // ipc_peer::Call

std::string Line(size_t index, int32_t result, const ipc_peer::Record& reply) {
  std::string out = std::to_string(index) + " result=" + std::to_string(result);
  for (const auto& [name, v] : reply.entries) {
    out += " " + name + "=";
    if (v.kind == ipc_peer::kInt32 || v.kind == ipc_peer::kInt64) {
      out += std::to_string(v.number);
    } else if (v.kind == ipc_peer::kString) {
      out += v.bytes;
    } else {
      for (unsigned char c : v.bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", c);
        out += hex;
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string endpoint = argv[1];
  std::vector<ipc_peer::Record> requests(static_cast<size_t>(argc - 2));
  for (size_t i = 0; i < requests.size(); ++i) {
    if (!ipc_peer::ParseRequest(argv[i + 2], &requests[i])) {
      std::fprintf(stderr, "brevipc-send: cannot read the request \"%s\"\n", argv[i + 2]);
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  std::vector<std::string> lines(requests.size());
  std::vector<int32_t> results(requests.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < requests.size(); ++i) {
    threads.emplace_back([&, i] {
      ipc_peer::Record reply;
      results[i] = ipc_peer::Call(endpoint, requests[i], &reply);
      lines[i] = Line(i, results[i], reply);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  for (int32_t result : results) {
    if (result == kNobodyServes) {
      std::fprintf(stderr, "brevipc-send: nobody serves %s in the runtime folder %s\n",
                   endpoint.c_str(), rpc::test::SocketFolder().c_str());
      return 1;
    }
  }
  return 0;
}
