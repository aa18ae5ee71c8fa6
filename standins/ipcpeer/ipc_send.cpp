// brevipc-send: sends requests to an endpoint of this user from a process of its own, all at
// once, each on a thread of its own, then prints each call's result and its reply's entries
// in the order of the command line, one request a line:
//   brevipc-send [--timeout S] ENDPOINT REQUEST...  REQUEST: "name,key=value,..."
//   -> "<n> result=<result> key=value ..."   (result -100: nobody serves the endpoint;
//                                              -101: no answer within the time-out)
// Ends with 0 once every call has returned; 1 when nobody serves the endpoint (said on standard
// error with the runtime folder tried) or a call got no answer within S seconds (30 unless
// given; 0 waits as long as the server takes); 2 on a usage error or a request it cannot read,
// naming the argument. What the user typed and what the server answered are shown escaped for
// the terminal (interfaces/terminal_text.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/terminal_text.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/private_folder.h"
#include "standins/rpc/rpc_test.h"

namespace {

constexpr char kUsage[] =
    "usage: brevipc-send [--timeout S] ENDPOINT REQUEST...\n"
    "Sends every REQUEST at once, each on a thread of its own, to ENDPOINT of this user (a pipe\n"
    "name such as _BrevMenuServer_ or BrevAppEngine, in the runtime folder of XDG_RUNTIME_DIR),\n"
    "then prints one line per request, in order: \"<n> result=<result> key=value ...\".\n"
    "REQUEST: name,key=value,...: the message name, then entries: a whole number is an int32,\n"
    "one ending in L an int64 (fromProcess=-2L), anything else a string.\n"
    "--timeout S: give up on a call that has no answer after S seconds (default 30; 0 waits as\n"
    "long as the server takes); its result is -101.\n"
    "Exit status: 0 every call returned, 1 nobody serves ENDPOINT or a call got no answer in\n"
    "time, 2 usage error.\n";

constexpr unsigned kDefaultTimeoutSeconds = 30;

int UsageError(const std::string& what) {
  std::fprintf(stderr, "brevipc-send: %s\n", what.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// What the user typed or the server answered, as the terminal shows it.
std::string Shown(const std::string& text) { return terminal_text::Escaped(text); }

std::string Line(size_t index, int32_t result, const ipc_peer::Record& reply) {
  std::string out = std::to_string(index) + " result=" + std::to_string(result);
  for (const auto& [name, v] : reply.entries) {
    out += " " + Shown(name) + "=";
    if (v.kind == ipc_peer::kInt32 || v.kind == ipc_peer::kInt64) {
      out += std::to_string(v.number);
    } else if (v.kind == ipc_peer::kString) {
      out += Shown(v.bytes);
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
  int first = 1;
  unsigned timeoutSeconds = kDefaultTimeoutSeconds;
  if (first < argc && std::strcmp(argv[first], "--timeout") == 0) {
    if (first + 1 >= argc) return UsageError("--timeout needs a number of seconds");
    if (!ipc_peer::ParseSeconds(argv[first + 1], &timeoutSeconds))
      return UsageError("--timeout: \"" + Shown(argv[first + 1]) +
                        "\" is not a number of seconds from 0 to 86400");
    first += 2;
  }
  if (first < argc && argv[first][0] == '-')
    return UsageError("unknown option \"" + Shown(argv[first]) + "\"");
  if (first >= argc) return UsageError("no endpoint given");
  if (first + 1 >= argc) return UsageError("no request given for " + Shown(argv[first]));
  const std::string endpoint = argv[first];
  std::vector<ipc_peer::Record> requests(static_cast<size_t>(argc - first - 1));
  for (size_t i = 0; i < requests.size(); ++i) {
    const char* text = argv[first + 1 + i];
    if (!ipc_peer::ParseRequest(text, &requests[i]))
      return UsageError("cannot read the request \"" + Shown(text) + "\"");
  }
  std::vector<std::string> lines(requests.size());
  std::vector<int32_t> results(requests.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < requests.size(); ++i) {
    threads.emplace_back([&, i] {
      ipc_peer::Record reply;
      results[i] = ipc_peer::Call(endpoint, requests[i], &reply, timeoutSeconds * 1000u);
      lines[i] = Line(i, results[i], reply);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  int status = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i] == ipc_peer::kNobodyServes) {
      if (const std::string why = standin_folder::WhyNoSessionFolder(); !why.empty()) {
        std::fprintf(stderr, "brevipc-send: %s cannot be reached: %s\n", Shown(endpoint).c_str(),
                     Shown(why).c_str());
      } else {
        std::fprintf(stderr, "brevipc-send: nobody serves %s in the runtime folder %s\n",
                     Shown(endpoint).c_str(), Shown(rpc::test::SocketFolder()).c_str());
      }
      return 1;
    }
    if (results[i] == ipc_peer::kNoAnswerInTime) {
      std::fprintf(stderr, "brevipc-send: %s gave no answer to request %zu (\"%s\") within %u s\n",
                   Shown(endpoint).c_str(), i, Shown(requests[i].Name()).c_str(), timeoutSeconds);
      status = 1;
    }
  }
  return status;
}
