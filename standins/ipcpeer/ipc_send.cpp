// brevipc-send: sends requests to an endpoint of this user from a process of its own, all at
// once, each on a thread of its own, then prints each call's result and its reply's entries
// in the order of the command line, one request a line:
//   brevipc-send ENDPOINT REQUEST...     REQUEST: "name,key=value,..." (ipc_peer::ParseRequest)
//   -> "<n> result=<result> key=value ..."   (result -100: nobody serves the endpoint)
// Ends with 0 once every call has returned, 2 on a request it cannot read.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "standins/ipcpeer/ipc_peer.h"

namespace {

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
  if (argc < 3) {
    std::fprintf(stderr, "usage: brevipc-send ENDPOINT name,key=value... [...]\n");
    return 2;
  }
  const std::string endpoint = argv[1];
  std::vector<ipc_peer::Record> requests(static_cast<size_t>(argc - 2));
  for (size_t i = 0; i < requests.size(); ++i) {
    if (!ipc_peer::ParseRequest(argv[i + 2], &requests[i])) {
      std::fprintf(stderr, "cannot read request %s\n", argv[i + 2]);
      return 2;
    }
  }
  std::vector<std::string> lines(requests.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < requests.size(); ++i) {
    threads.emplace_back([&, i] {
      ipc_peer::Record reply;
      const int32_t result = ipc_peer::Call(endpoint, requests[i], &reply);
      lines[i] = Line(i, result, reply);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}
