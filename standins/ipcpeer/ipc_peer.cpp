/*
 * Implements both sides of a three-procedure RPC interface and the records that travel over it. On
 * the serving side, Serve stores a handler by endpoint and registers a per-user pipe and the
 * interface. The runtime then calls the kRoutines entries, and ProcCall and ProcPost pass each
 * request through Dispatch. Dispatch parses the arguments, copies the handler under gLock, counts
 * the call in gRunning, decodes the body and runs the handler. StopServing removes the handler and
 * waits on gCallEnded until that count drains. On the client side, Call, Post and Answers each
 * bind afresh, encode the record and call procedure 1, 2 or 0.
 */
#include "standins/ipcpeer/ipc_peer.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "standins/rpc/rpc_runtime.h"

namespace ipc_peer {
namespace {

// Identifiers in text form; ObjectOf picks one of the three object UUIDs by endpoint name.
constexpr char kInterfaceUuid[] = "3EB4F939-2517-425B-A82F-F4A52EDB290F";
constexpr char kEditorServerUuid[] = "DD066EBD-384F-49bb-BD38-CFD006B7B203";
constexpr char kMenuServerUuid[] = "CC391D7E-4B67-44c4-9D14-A8C8EDCFC108";
constexpr char kOtherUuid[] = "EE136EEE-6BE5-40ae-9DF0-8BD71C21AC36";
// Sent in every request's arguments and returned by ProcVersion.
constexpr uint32_t kServerVersion = 0x10000;
constexpr unsigned kMaxCalls = 10;

// Little-endian: Put32(p, 0x10000) writes 00 00 01 00, and Get32 reads it back.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

rpc::InterfaceId Interface() {
  rpc::InterfaceId i{};
  rpc::UuidFromString(kInterfaceUuid, &i.uuid);
  i.major = 1;
  return i;
}

// Every endpoint other than the two named ones shares a single object UUID.
rpc::Uuid ObjectOf(const std::string& endpoint) {
  const char* text = endpoint == "_BrevAppServer_"    ? kEditorServerUuid
                     : endpoint == "_BrevMenuServer_" ? kMenuServerUuid
                                                      : kOtherUuid;
  rpc::Uuid u{};
  rpc::UuidFromString(text, &u);
  return u;
}

// One pipe per effective user and endpoint: with uid 1000, "BrevHost.42" gives
// \pipe\U1000\BrevHost.42.
std::string PipeOf(const std::string& endpoint) {
  return "\\pipe\\U" + std::to_string(geteuid()) + "\\" + endpoint;
}

// Layout is name length n (terminator included), the name and its NUL, the version, then the body
// size, 12 + n bytes in all; "_BrevAppServer_" gives n = 16 and 28 bytes.
std::vector<uint8_t> RequestArgs(const std::string& endpoint, size_t bodySize) {
  std::vector<uint8_t> a(12 + endpoint.size() + 1);
  size_t n = endpoint.size() + 1;
  Put32(a.data(), static_cast<uint32_t>(n));
  std::memcpy(a.data() + 4, endpoint.c_str(), n);
  Put32(a.data() + 4 + n, kServerVersion);
  Put32(a.data() + 8 + n, static_cast<uint32_t>(bodySize));
  return a;
}

// Guards gHandlers and gRunning; gCallEnded waits on it.
std::mutex gLock;
// Made on first use and kept while an endpoint is served; released when the last one stops,
// so that a library serving endpoints can be unloaded without leaving it behind.
std::map<std::string, Handler>* gHandlers = nullptr;
// Creates the map on demand; callers must hold gLock.
std::map<std::string, Handler>& Handlers() {
  if (gHandlers == nullptr) gHandlers = new std::map<std::string, Handler>;
  return *gHandlers;
}
void ReleaseHandlersWhenEmpty() {
  if (gHandlers != nullptr && gHandlers->empty()) {
    delete gHandlers;
    gHandlers = nullptr;
  }
}

// The endpoint named in a request's arguments, when well formed.
bool ParseArgs(const rpc::CallIn& in, std::string* endpoint) {
  // The mirror of RequestArgs: n must be 1 to 256, the size exactly 12 + n, the name
  // NUL-terminated, and the stated body size equal to the body received.
  if (in.argsSize < 12) return false;
  size_t n = Get32(in.args);
  if (n == 0 || n > 256 || in.argsSize != 12 + n || in.args[4 + n - 1] != 0) return false;
  if (Get32(in.args + 8 + n) != in.bodySize) return false;
  endpoint->assign(reinterpret_cast<const char*>(in.args + 4));
  return true;
}

// Calls in progress by endpoint (under gLock), so that StopServing can wait for them: what a
// handler uses may go away as soon as StopServing returns.
std::map<std::string, int>* gRunning = nullptr;
std::condition_variable gCallEnded;
// The endpoint whose handler runs on this thread, if any.
thread_local const std::string* tServing = nullptr;

// Answers -1 for bad arguments or an unserved endpoint and 1 for a body that is not a record;
// otherwise it answers the handler's result.
int32_t Dispatch(const rpc::CallIn& in, Record* reply) {
  std::string endpoint;
  if (!ParseArgs(in, &endpoint)) return -1;
  Handler h;
  {
    std::lock_guard<std::mutex> hold(gLock);
    auto it = Handlers().find(endpoint);
    if (it == Handlers().end()) return -1;
    // A copy is taken so that the handler can run without gLock and keeps working even if
    // StopServing erases the map entry meanwhile.
    h = it->second;
    if (gRunning == nullptr) gRunning = new std::map<std::string, int>;
    // Counted before the lock is released, so a StopServing that starts now waits for this call.
    ++(*gRunning)[endpoint];
  }
  Record request;
  int32_t result = 1;
  if (Record::Decode(in.body, in.bodySize, &request)) {
    // Saved and restored, so a handler that is dispatched again on the same thread gets its outer
    // endpoint back afterwards.
    const std::string* outer = tServing;
    tServing = &endpoint;
    result = h(request, reply);
    tServing = outer;
  }
  h = nullptr;  // what the handler holds goes before StopServing may return
  std::lock_guard<std::mutex> hold(gLock);
  // Entries and the whole map go once they reach zero, as with the handler map.
  if (--(*gRunning)[endpoint] == 0) gRunning->erase(endpoint);
  if (gRunning->empty()) {
    delete gRunning;
    gRunning = nullptr;
  }
  // Every waiting StopServing wakes up and checks its own endpoint's count again.
  gCallEnded.notify_all();
  return result;
}

// Calls in progress on the endpoint, not counting the calling thread's own.
int OtherCallsRunning(const std::string& endpoint) {
  if (gRunning == nullptr) return 0;
  auto it = gRunning->find(endpoint);
  int n = it == gRunning->end() ? 0 : it->second;
  // Leaves out the caller's own call, so StopServing from inside a handler does not wait forever
  // for itself.
  if (tServing != nullptr && *tServing == endpoint) --n;
  return n;
}

// Procedure 0: four bytes of version and no body; Answers uses it as a probe.
rpc::Status ProcVersion(const rpc::CallIn&, rpc::CallOut* out) {
  Put32(out->args, kServerVersion);
  out->argsSize = 4;
  return rpc::kOk;
}

// The out arguments are 9 bytes: the result, the body size and a flag byte that is 1 when a body
// follows. If the allocation fails, the result is still sent, with size 0.
rpc::Status ProcCall(const rpc::CallIn& in, rpc::CallOut* out) {
  Record reply;
  int32_t result = Dispatch(in, &reply);
  size_t size = 0;
  if (result == 0 && !reply.entries.empty()) {
    std::vector<uint8_t> bytes = reply.Encode();
    out->body = rpc::MemAllocate(bytes.size());
    if (out->body != nullptr) {
      std::memcpy(out->body, bytes.data(), bytes.size());
      out->bodySize = size = bytes.size();
    }
  }
  Put32(out->args, static_cast<uint32_t>(result));
  Put32(out->args + 4, static_cast<uint32_t>(size));
  out->args[8] = size > 0 ? 1 : 0;
  out->argsSize = 9;
  return rpc::kOk;
}

// Procedure 2: the handler runs, but neither its result nor its reply goes back.
rpc::Status ProcPost(const rpc::CallIn& in, rpc::CallOut* out) {
  Record ignored;
  Dispatch(in, &ignored);
  out->argsSize = 0;
  return rpc::kOk;
}

// Array order gives the procedure numbers 0, 1 and 2 that Answers, Call and Post use.
const rpc::Routine kRoutines[] = {ProcVersion, ProcCall, ProcPost};

}  // namespace

// Each builder appends and returns the record for chaining; a repeated name adds a second entry,
// which Find never returns.
Record& Record::Int32(const std::string& name, int32_t v) {
  entries.push_back({name, Value{kInt32, v, {}}});
  return *this;
}
Record& Record::Int64(const std::string& name, int64_t v) {
  entries.push_back({name, Value{kInt64, v, {}}});
  return *this;
}
Record& Record::Text(const std::string& name, const std::string& v) {
  entries.push_back({name, Value{kString, 0, v}});
  return *this;
}
Record& Record::Bytes(const std::string& name, const std::string& v) {
  entries.push_back({name, Value{kBytes, 0, v}});
  return *this;
}

// A linear search that returns the first entry with that name.
const Value* Record::Find(const std::string& name) const {
  for (const auto& e : entries)
    if (e.first == name) return &e.second;
  return nullptr;
}

std::string Record::Name() const {
  const Value* v = Find("_msgName");
  return v != nullptr && v->kind == kString ? v->bytes : std::string();
}

// Int32("a", 5), for example, encodes as kind 3, length 12 (7 + 1 + 4), name length 1, 'a', 0,
// then 05 00 00 00. String values get a NUL added, which Decode strips.
std::vector<uint8_t> Record::Encode() const {
  std::vector<uint8_t> out = {'B', 'S', 'E', 'R', 8, 0, 0, 0};
  for (const auto& [name, v] : entries) {
    std::string value;
    if (v.kind == kInt32) {
      value.resize(4);
      Put32(reinterpret_cast<uint8_t*>(value.data()), static_cast<uint32_t>(v.number));
    } else if (v.kind == kInt64) {
      value.resize(8);
      Put32(reinterpret_cast<uint8_t*>(value.data()), static_cast<uint32_t>(v.number));
      Put32(reinterpret_cast<uint8_t*>(value.data()) + 4,
            static_cast<uint32_t>(static_cast<uint64_t>(v.number) >> 32));
    } else if (v.kind == kString) {
      value = v.bytes + std::string(1, '\0');
    } else {
      value = v.bytes;
    }
    size_t length = 7 + name.size() + value.size();
    size_t at = out.size();
    out.resize(at + length);
    out[at] = v.kind;
    Put32(&out[at + 1], static_cast<uint32_t>(length));
    out[at + 5] = static_cast<uint8_t>(name.size());
    // Copies the name's terminator too, filling the byte between the name and the value.
    std::memcpy(&out[at + 6], name.c_str(), name.size() + 1);
    std::memcpy(&out[at + 7 + name.size()], value.data(), value.size());
  }
  return out;
}

bool Record::Decode(const void* data, size_t size, Record* out) {
  const auto* p = static_cast<const uint8_t*>(data);
  out->entries.clear();
  // out is cleared first; on a later false it keeps the entries read before the bad one.
  if (p == nullptr || size < 8 || std::memcmp(p, "BSER", 4) != 0 || Get32(p + 4) != 8) return false;
  size_t at = 8;
  while (at < size) {
    // Seven bytes hold kind, length, name length and the name's terminator, even with an empty
    // name.
    if (size - at < 7) return false;
    uint8_t kind = p[at];
    size_t length = Get32(p + at + 1);
    size_t nameLength = p[at + 5];
    // An entry must hold its own header and name and must lie within the remaining bytes; a length
    // of 0 fails here, so the loop always advances.
    if (length < 7 + nameLength || length > size - at) return false;
    if (p[at + 6 + nameLength] != 0) return false;
    std::string name(reinterpret_cast<const char*>(p + at + 6), nameLength);
    const uint8_t* value = p + at + 7 + nameLength;
    size_t valueLength = length - 7 - nameLength;
    Value v;
    v.kind = kind;
    // The value size must fit the kind: 4 bytes for kInt32, 8 for kInt64, NUL-terminated for
    // kString; any other kind is refused.
    if (kind == kInt32 && valueLength == 4) {
      v.number = static_cast<int32_t>(Get32(value));
    } else if (kind == kInt64 && valueLength == 8) {
      v.number = static_cast<int64_t>(uint64_t(Get32(value)) | uint64_t(Get32(value + 4)) << 32);
    } else if (kind == kString && valueLength >= 1 && value[valueLength - 1] == 0) {
      v.bytes.assign(reinterpret_cast<const char*>(value), valueLength - 1);
    } else if (kind == kBytes) {
      v.bytes.assign(reinterpret_cast<const char*>(value), valueLength);
    } else {
      return false;
    }
    out->entries.push_back({name, v});
    at += length;
  }
  return true;
}

// The handler is stored before registration, so a call that arrives at once finds it; serving a
// name again replaces its handler.
bool Serve(const std::string& endpoint, Handler handler) {
  rpc::Uuid object = ObjectOf(endpoint);
  {
    std::lock_guard<std::mutex> hold(gLock);
    Handlers()[endpoint] = std::move(handler);
  }
  if (rpc::RegisterPipe(PipeOf(endpoint).c_str(), kMaxCalls) != rpc::kOk ||
      rpc::SetObjectType(object, object) != rpc::kOk ||
      rpc::RegisterInterface(Interface(), object, kRoutines, 3) != rpc::kOk) {
    std::lock_guard<std::mutex> hold(gLock);
    Handlers().erase(endpoint);
    ReleaseHandlersWhenEmpty();
    return false;
  }
  return true;
}

void StopServing(const std::string& endpoint) {
  std::unique_lock<std::mutex> hold(gLock);
  // The interface is unregistered only for an endpoint that was actually served.
  if (Handlers().erase(endpoint) > 0) rpc::UnregisterInterface(Interface(), ObjectOf(endpoint));
  ReleaseHandlersWhenEmpty();
  // wait releases gLock while blocked, so Dispatch can finish and notify.
  gCallEnded.wait(hold, [&] { return OtherCallsRunning(endpoint) == 0; });
}

namespace {

struct BindingDeleter {
  void operator()(rpc::Binding* b) const { rpc::BindingFree(b); }
};
using BindingPtr = std::unique_ptr<rpc::Binding, BindingDeleter>;

// Each call makes its own binding, which BindingPtr frees on every return path.
BindingPtr Bind(const std::string& endpoint) {
  rpc::Binding* b = nullptr;
  if (rpc::BindingCreate(PipeOf(endpoint).c_str(), ObjectOf(endpoint), &b) != rpc::kOk) {
    return nullptr;
  }
  return BindingPtr(b);
}

}  // namespace

bool Answers(const std::string& endpoint) {
  BindingPtr b = Bind(endpoint);
  if (!b) return false;
  rpc::CallReply reply{};
  // Procedure 0 with empty arguments; success depends only on the RPC status, not on the version
  // that comes back.
  bool ok = rpc::Call(b.get(), Interface(), 0, rpc::Blob{nullptr, 0}, rpc::Blob{nullptr, 0},
                      &reply) == rpc::kOk;
  rpc::MemFree(reply.body);
  return ok;
}

int32_t Call(const std::string& endpoint, const Record& request, Record* reply,
             unsigned timeoutMs) {
  // Cleared first, so every failed call leaves an empty reply.
  if (reply != nullptr) reply->entries.clear();
  BindingPtr b = Bind(endpoint);
  if (!b || rpc::BindingSetTimeout(b.get(), timeoutMs) != rpc::kOk) return kNobodyServes;
  std::vector<uint8_t> body = request.Encode();
  std::vector<uint8_t> args = RequestArgs(endpoint, body.size());
  rpc::CallReply out{};
  const rpc::Status s = rpc::Call(b.get(), Interface(), 1, rpc::Blob{args.data(), args.size()},
                                  rpc::Blob{body.data(), body.size()}, &out);
  if (s != rpc::kOk) {
    rpc::MemFree(out.body);
    return s == rpc::kCallTimedOut ? kNoAnswerInTime : kNobodyServes;
  }
  int32_t result = out.argsSize >= 4 ? static_cast<int32_t>(Get32(out.args)) : -1;
  if (reply != nullptr) {
    reply->entries.clear();
    if (out.body != nullptr) Record::Decode(out.body, out.bodySize, reply);
  }
  rpc::MemFree(out.body);
  // A handler result of 2 becomes 0x10002, -5 becomes -1, and missing out arguments also give -1.
  if (result > 0) return 0x10000 + result;
  return result < 0 ? -1 : 0;
}

// True only on RPC success; the handler's result never reaches the poster.
bool Post(const std::string& endpoint, const Record& request) {
  BindingPtr b = Bind(endpoint);
  if (!b) return false;
  std::vector<uint8_t> body = request.Encode();
  std::vector<uint8_t> args = RequestArgs(endpoint, body.size());
  rpc::CallReply out{};
  // A post is a call without out arguments; the peer answers at once after handling.
  bool ok = rpc::Call(b.get(), Interface(), 2, rpc::Blob{args.data(), args.size()},
                      rpc::Blob{body.data(), body.size()}, &out) == rpc::kOk;
  rpc::MemFree(out.body);
  return ok;
}

// "open,id=0x10,t=-2L,s=abc" gives _msgName "open", id as int32 16 (base 0 accepts hex), t as
// int64 -2 and s as "abc". An empty text or a trailing comma returns false.
bool ParseRequest(const std::string& text, Record* out) {
  out->entries.clear();
  size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (part.empty()) return false;
      out->Text("_msgName", part);
      first = false;
      continue;
    }
    const size_t eq = part.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
    const bool wide = !value.empty() && value.back() == 'L';
    const std::string digits = wide ? value.substr(0, value.size() - 1) : value;
    char* rest = nullptr;
    errno = 0;
    const long long number = std::strtoll(digits.c_str(), &rest, 0);
    // The whole value must be consumed without overflow. "3000000000" stays text, being outside
    // the int32 range and without 'L', and "L" alone stays text because no digits remain.
    const bool whole = !digits.empty() && rest != nullptr && *rest == 0 && errno == 0;
    if (whole && wide) {
      out->Int64(key, number);
    } else if (whole && number >= INT32_MIN && number <= INT32_MAX) {
      out->Int32(key, static_cast<int32_t>(number));
    } else {
      out->Text(key, value);
    }
  }
  return true;
}

bool ParseSeconds(const char* text, unsigned* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // The first character must be a digit, so "-1", "+5" and " 5" are refused though strtol accepts
  // them; "86400" passes and "86401" fails.
  if (*text < '0' || *text > '9' || *end != 0 || errno != 0 || v > 86400) return false;
  *out = static_cast<unsigned>(v);
  return true;
}

}  // namespace ipc_peer
