// What the stand-ins of the suite's other programs (the editor, hosts) need to meet the menu
// host over local RPC: the suite's three-procedure interface on the RPC stand-in, with its
// endpoints, and a small reader and writer of its named-field records (4 bytes "BSER", a
// 32-bit header length 8, then entries: kind byte, 32-bit entry length, name-length byte,
// name with terminator, value; little-endian). Written from the wire format alone.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ipc_peer {

enum Kind : uint8_t { kInt32 = 3, kInt64 = 4, kBytes = 10, kString = 11 };

struct Value {
  uint8_t kind = 0;
  int64_t number = 0;
  std::string bytes;  // kBytes, kString (without terminator)
};

// A record: entries by name, in the order written.
struct Record {
  std::vector<std::pair<std::string, Value>> entries;
  Record& Int32(const std::string& name, int32_t v);
  Record& Int64(const std::string& name, int64_t v);
  Record& Text(const std::string& name, const std::string& v);
  Record& Bytes(const std::string& name, const std::string& v);
  const Value* Find(const std::string& name) const;
  std::string Name() const;  // "_msgName", empty when absent
  std::vector<uint8_t> Encode() const;
  // False for bytes that are not a well-formed record.
  static bool Decode(const void* data, size_t size, Record* out);
};

// A request handler: the result (0 success; a positive r reaches the caller as 0x10000 + r)
// and the reply's entries (sent only with result 0 and when not empty).
using Handler = std::function<int32_t(const Record& request, Record* reply)>;

// Serves an endpoint of this user ("_BrevAppServer_", "BrevAppEngine", "BrevHost.<pid>"...)
// until the process ends; handlers run on RPC threads. False when it cannot be served.
bool Serve(const std::string& endpoint, Handler handler);
// Stops serving an endpoint; returns once the calls in progress on it have ended (but for the
// caller's own, when a handler stops its own endpoint).
void StopServing(const std::string& endpoint);

// Results of Call beside those of IPC_Call.
constexpr int32_t kNobodyServes = -100;
constexpr int32_t kNoAnswerInTime = -101;

// Client side: a synchronous call (result as IPC_Call gives it: 0, 0x10000 + r, -1;
// kNobodyServes when nobody serves the endpoint or the call broke; with a time-out in
// milliseconds, kNoAnswerInTime when the whole call took longer, 0 waiting as long as the
// handler takes) and a one-way post (false when nobody serves).
int32_t Call(const std::string& endpoint, const Record& request, Record* reply,
             unsigned timeoutMs = 0);
bool Post(const std::string& endpoint, const Record& request);
// True when the endpoint answers the version procedure.
bool Answers(const std::string& endpoint);

// A request written on one line: "name,key=value,..." gives "_msgName" = name, then each
// entry: a whole number is an int32, with a final 'L' an int64 ("fromProcess=-2L"); anything
// else is a string. False for an empty name or an entry without '='.
bool ParseRequest(const std::string& text, Record* out);

// A tool's time-out argument: whole seconds, from 0 to a day. False for anything else.
bool ParseSeconds(const char* text, unsigned* out);

}  // namespace ipc_peer
