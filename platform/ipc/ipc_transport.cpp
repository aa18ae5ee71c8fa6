#include "platform/ipc/ipc_transport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include "interfaces/checked_mutex.h"
#include "platform/system/debug_trace.h"
#include "platform/system/sys_error.h"
#include "standins/rpc/rpc_runtime.h"

namespace {

// ---- The RPC interface: three procedures, arguments marshalled here ----
//   0 version: no arguments; out: int32 version
//   1 call:    endpoint name (uint32 length with terminator, bytes, 0), int32 version,
//              int32 request size, request bytes (the body);
//              out: int32 result, int32 reply size, uint8 reply present; reply bytes (body)
//   2 post:    as call, no out arguments
constexpr char kInterfaceUuid[] = "3EB4F939-2517-425B-A82F-F4A52EDB290F";
constexpr uint32_t kProcVersion = 0;
constexpr uint32_t kProcCall = 1;
constexpr uint32_t kProcPost = 2;
constexpr unsigned kMaxCallsPerPipe = 10;
constexpr size_t kMaxEndpointArg = 256;
constexpr size_t kCallOutArgs = 9;

const rpc::InterfaceId& Interface() {
  static const rpc::InterfaceId id = [] {
    rpc::InterfaceId i{};
    rpc::UuidFromString(kInterfaceUuid, &i.uuid);
    i.major = 1;
    i.minor = 0;
    return i;
  }();
  return id;
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Arguments of procedures 1 and 2. Returns the argument byte count.
size_t MarshalRequest(const char* endpointName, int32_t requestSize, uint8_t* out) {
  const size_t n = std::strlen(endpointName) + 1;
  Put32(out, static_cast<uint32_t>(n));
  std::memcpy(out + 4, endpointName, n);
  Put32(out + 4 + n, static_cast<uint32_t>(kIpcServerVersion));
  Put32(out + 8 + n, static_cast<uint32_t>(requestSize));
  return 12 + n;
}

struct Request {
  const char* endpointName;
  int32_t size;
  const void* bytes;
};

bool UnmarshalRequest(const rpc::CallIn& in, Request* out) {
  if (in.argsSize < 12) return false;
  const size_t n = Get32(in.args);
  if (n == 0 || n > kMaxEndpointArg || in.argsSize != 12 + n) return false;
  const char* name = reinterpret_cast<const char*>(in.args + 4);
  if (name[n - 1] != 0) return false;
  const int32_t size = static_cast<int32_t>(Get32(in.args + 8 + n));
  if (size < 0 || static_cast<size_t>(size) != in.bodySize) return false;
  *out = Request{name, size, in.body};
  return true;
}

// State kept in this library's own storage and never destroyed: RPC threads may still use it
// while the process exits. Idle (no server running, IPC_Term done) it holds no heap block,
// so a module that carries this library can be unloaded without leaving any behind.
template <typename T>
T& Lasting() {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T* object = new (storage) T;
  return *object;
}

// ---- Library state: the cleanup thread that completes posted calls ----

struct PostState {
  rpc::AsyncCall async;
};

struct Library {
  brev::CheckedMutex lock;
  bool inited GUARDED_BY(lock) = false;
  bool stop GUARDED_BY(lock) = false;
  bool signalled GUARDED_BY(lock) = false;             // the auto-reset event
  brev::CheckedCondVar event;                          // waited on with lock
  std::vector<PostState*> completed GUARDED_BY(lock);  // empty: no heap block
  bool threadEnded GUARDED_BY(lock) = false;
  brev::CheckedCondVar ended;  // waited on with lock
  // Started by IPC_Init and joined by IPC_Term, which `inited` keeps apart.
  std::thread thread;
};

Library& Lib() { return Lasting<Library>(); }

void CompletePost(PostState* state) {
  rpc::AsyncCompleteCall(&state->async, nullptr);  // releases any reply too
  delete state;
}

void CleanupThread() {
  Library& lib = Lib();
  brev::CheckedLock hold(lib.lock);
  for (;;) {
    while (!lib.signalled) lib.event.Wait(lib.lock);
    lib.signalled = false;
    std::vector<PostState*> done;
    done.swap(lib.completed);
    const bool stop = lib.stop;
    hold.Unlock();
    for (PostState* s : done) CompletePost(s);
    hold.Lock();
    if (stop && lib.completed.empty()) break;
  }
  lib.threadEnded = true;
  lib.ended.NotifyAll();
}

// Runs on an RPC run-time thread when a posted call has completed; hands the call to the
// cleanup thread, or completes it here when there is none any more.
void PostNotify(rpc::AsyncCall* call, rpc::AsyncEvent event) {
  if (event != rpc::AsyncEvent::kCallComplete) return;
  auto* state = static_cast<PostState*>(call->userData);
  Library& lib = Lib();
  {
    brev::CheckedLock hold(lib.lock);
    if (lib.inited && !lib.stop) {
      lib.completed.push_back(state);
      lib.signalled = true;
      lib.event.NotifyOne();
      return;
    }
  }
  CompletePost(state);
}

// ---- Endpoints and pipe names ----

struct UuidByName {
  const char* name;
  const char* uuid;
};
constexpr UuidByName kObjectUuids[] = {
    {"_BrevMenuServer_", "CC391D7E-4B67-44c4-9D14-A8C8EDCFC108"},
    {"_BrevAppServer_", "DD066EBD-384F-49bb-BD38-CFD006B7B203"},
};
constexpr char kOtherObjectUuid[] = "EE136EEE-6BE5-40ae-9DF0-8BD71C21AC36";

bool VersionOk(int32_t version) { return ((static_cast<uint32_t>(version) >> 16) & 0xFF) == 2; }

// The descriptor's name, when it is terminated within its field.
const char* EndpointName(const IpcEndpoint* e) {
  return std::memchr(e->name, 0, sizeof e->name) != nullptr ? e->name : nullptr;
}

// ---- Server table ----

struct ServerRecord;
struct ServerTable;
ServerTable& Table();

struct ServerTable {
  brev::CheckedMutex lock;  // annotations name it Table().lock, however the table is reached
  // Records never move; only the pointers do.
  std::vector<ServerRecord*> servers GUARDED_BY(Table().lock);
};

struct ServerRecord {
  IpcServer pub;  // first: the handed-out pointer is the record's address
  rpc::Uuid type;
  int32_t callsInProgress GUARDED_BY(Table().lock) = 0;
  bool stopped GUARDED_BY(Table().lock) = false;
};

ServerTable& Table() { return Lasting<ServerTable>(); }

ServerRecord* Record(IpcServer* server) { return reinterpret_cast<ServerRecord*>(server); }

// Whether a server of that endpoint name runs.
bool Running(const char* name) REQUIRES(Table().lock) {
  for (ServerRecord* r : Table().servers)
    if (std::strcmp(r->pub.endpoint.name, name) == 0) return true;
  return false;
}

// Finds a running server by endpoint name and counts a call in progress on it.
ServerRecord* Acquire(const char* name) {
  ServerTable& t = Table();
  brev::CheckedLock hold(Table().lock);
  for (ServerRecord* r : t.servers) {
    if (std::strcmp(r->pub.endpoint.name, name) == 0) {
      ++r->callsInProgress;
      return r;
    }
  }
  return nullptr;
}

void Release(ServerRecord* r) {
  bool free = false;
  {
    brev::CheckedLock hold(Table().lock);
    free = --r->callsInProgress == 0 && r->stopped;
  }
  if (free) delete r;
}

// ---- Server routines (RPC threads) ----

rpc::Status ProcVersion(const rpc::CallIn&, rpc::CallOut* out) {
  Put32(out->args, kIpcServerVersion);
  out->argsSize = 4;
  return rpc::kOk;
}

// The server whose handler runs on this thread and its caller's process.
thread_local const IpcServer* t_handlerServer = nullptr;
thread_local int64_t t_callerPid = 0;

struct HandlerScope {
  HandlerScope(const IpcServer* server, uint32_t pid) {
    t_handlerServer = server;
    t_callerPid = pid;
  }
  ~HandlerScope() {
    t_handlerServer = nullptr;
    t_callerPid = 0;
  }
};

rpc::Status ProcCall(const rpc::CallIn& in, rpc::CallOut* out) {
  Request req;
  if (!UnmarshalRequest(in, &req)) return rpc::kProtocolError;
  int32_t result = -1;
  int32_t replySize = 0;
  void* replyBytes = nullptr;
  if (ServerRecord* r = Acquire(req.endpointName)) {
    if (r->pub.handler != nullptr) {
      HandlerScope scope(&r->pub, in.callerPid);
      result = r->pub.handler(&r->pub, req.size, req.bytes, &replySize, &replyBytes);
    }
    Release(r);
  }
  if (replyBytes != nullptr && replySize > 0) {
    out->body = replyBytes;  // released by the run time once sent
    out->bodySize = static_cast<size_t>(replySize);
  } else {
    rpc::MemFree(replyBytes);
    replySize = 0;
  }
  Put32(out->args, static_cast<uint32_t>(result));
  Put32(out->args + 4, static_cast<uint32_t>(replySize));
  out->args[8] = out->body != nullptr ? 1 : 0;
  out->argsSize = kCallOutArgs;
  return rpc::kOk;
}

rpc::Status ProcPost(const rpc::CallIn& in, rpc::CallOut* out) {
  Request req;
  if (!UnmarshalRequest(in, &req)) return rpc::kProtocolError;
  if (ServerRecord* r = Acquire(req.endpointName)) {
    if (r->pub.handler != nullptr) {
      HandlerScope scope(&r->pub, in.callerPid);
      r->pub.handler(&r->pub, req.size, req.bytes, nullptr, nullptr);
    }
    Release(r);
  }
  out->argsSize = 0;
  return rpc::kOk;
}

const rpc::Routine kRoutines[] = {ProcVersion, ProcCall, ProcPost};

}  // namespace

// ---- Client connection ----

struct IpcConnection {
  rpc::Binding* binding;
  bool bounded;  // made by IPC_ConnectWithin: a call past its bound is reported
  int32_t serverVersion;
  char endpointName[kMaxEndpointArg];
};

// ---- Library ----

int32_t IPC_Init() {
  Library& lib = Lib();
  brev::CheckedLock hold(lib.lock);
  if (lib.inited) {
    DBG_Print("[IPC] Library already inited!");
    return kSysIpcState;
  }
  lib.stop = false;
  lib.signalled = false;
  lib.threadEnded = false;
  try {
    lib.thread = std::thread(CleanupThread);
  } catch (const std::system_error&) {
    return kSysUnknown;
  }
  lib.inited = true;
  return kSysOk;
}

void IPC_Term() {
  Library& lib = Lib();
  brev::CheckedLock hold(lib.lock);
  if (!lib.inited) return;
  lib.stop = true;
  lib.signalled = true;
  lib.event.NotifyOne();
  bool first = true;
  while (!lib.threadEnded) {
    if (!first) DBG_Print("[IPC] Still waiting for cleanup thread to terminate");
    first = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    while (!lib.threadEnded && lib.ended.WaitUntil(lib.lock, deadline) != std::cv_status::timeout) {
    }
  }
  hold.Unlock();
  lib.thread.join();
  hold.Lock();
  lib.inited = false;
}

// ---- Endpoints ----

int32_t IPC_MakeEndpoint(const char* name, IpcEndpoint* out) {
  if (name == nullptr || out == nullptr) return kSysIllegalArgument;
  const size_t n = std::strlen(name);
  if (n >= sizeof out->name) return kSysIllegalArgument;
  std::memset(out, 0, sizeof *out);
  out->version = kIpcEndpointVersion;
  out->flags = kIpcEndpointPerUser;
  std::memcpy(out->name, name, n + 1);
  const char* uuid = kOtherObjectUuid;
  for (const UuidByName& u : kObjectUuids)
    if (std::strcmp(u.name, name) == 0) uuid = u.uuid;
  std::memcpy(out->objectUuid, uuid, sizeof out->objectUuid);
  return kSysOk;
}

int32_t IPC_EndpointNameForProcess(int64_t processId, char* buffer) {
  if (buffer == nullptr) return kSysIllegalArgument;
  if (processId == -1)
    std::strcpy(buffer, "BrevMenuEngine");
  else if (processId < 0)
    std::strcpy(buffer, "BrevAppEngine");
  else
    std::snprintf(buffer, 64, "BrevHost.%lld", static_cast<long long>(processId));
  return kSysOk;
}

int32_t IpcBuildPipeName(int32_t flags, const char* endpointName, std::string* out) {
  if (endpointName == nullptr || out == nullptr) return kSysIllegalArgument;
  // The user's own text stands where the user's security id would: stable per user.
  std::string owner = (flags & kIpcEndpointPerUser) ? "U" + std::to_string(geteuid()) : "all";
  std::string name = "\\pipe\\" + owner + "\\" + endpointName;
  if (name.size() >= 256) return kSysUnknown;
  *out = std::move(name);
  return kSysOk;
}

// ---- Client ----

int32_t IPC_Connect(IpcConnection** out, const IpcEndpoint* endpoint) {
  return IPC_ConnectWithin(out, endpoint, 0, nullptr);
}

// A bound of 0 is IPC_Connect's: none.
int32_t IPC_ConnectWithin(IpcConnection** out, const IpcEndpoint* endpoint, int32_t timeoutMs,
                          int64_t* serverProcess) {
  if (serverProcess != nullptr) *serverProcess = 0;
  if (out == nullptr || endpoint == nullptr) return kSysIllegalArgument;
  if (!VersionOk(endpoint->version)) return kSysIncompatibleVersion;
  const char* name = EndpointName(endpoint);
  if (name == nullptr) return kSysIllegalArgument;
  auto* c = new (std::nothrow) IpcConnection{};
  if (c == nullptr) return kSysNoMemory;
  std::string pipe;
  rpc::Uuid object{};
  if (IpcBuildPipeName(endpoint->flags, name, &pipe) != kSysOk ||
      std::memchr(endpoint->objectUuid, 0, sizeof endpoint->objectUuid) == nullptr ||
      rpc::UuidFromString(endpoint->objectUuid, &object) != rpc::kOk ||
      rpc::BindingCreate(pipe.c_str(), object, &c->binding) != rpc::kOk) {
    delete c;
    return kSysUnknown;
  }
  c->bounded = timeoutMs != 0;
  if (c->bounded) rpc::BindingSetTimeout(c->binding, static_cast<unsigned>(std::max(timeoutMs, 1)));
  rpc::CallReply reply{};
  const rpc::Status s = rpc::Call(c->binding, Interface(), kProcVersion, {}, {}, &reply);
  rpc::MemFree(reply.body);
  if (serverProcess != nullptr) *serverProcess = rpc::BindingServerProcess(c->binding);
  if (s != rpc::kOk) {
    rpc::BindingFree(c->binding);
    delete c;
    return s == rpc::kCallTimedOut ? kIpcNoAnswer : kIpcNoServer;
  }
  c->serverVersion = reply.argsSize >= 4 ? static_cast<int32_t>(Get32(reply.args)) : 0;
  std::memcpy(c->endpointName, name, std::strlen(name) + 1);
  *out = c;
  return kSysOk;
}

int32_t IPC_Disconnect(IpcConnection* connection) {
  if (connection == nullptr) return kSysUnknown;
  rpc::BindingFree(connection->binding);
  delete connection;
  return kSysOk;
}

int32_t IPC_ConnectionServerVersion(const IpcConnection* connection) {
  return connection == nullptr ? 0 : connection->serverVersion;
}

int32_t IPC_Call(IpcConnection* connection, int32_t requestSize, const void* request,
                 IpcReply** reply) {
  if (reply != nullptr) *reply = nullptr;
  if (connection == nullptr || request == nullptr || requestSize < 0) return kSysIllegalArgument;
  uint8_t args[12 + kMaxEndpointArg];
  const size_t argsSize = MarshalRequest(connection->endpointName, requestSize, args);
  rpc::CallReply out{};
  const rpc::Status s = rpc::Call(connection->binding, Interface(), kProcCall, {args, argsSize},
                                  {request, static_cast<size_t>(requestSize)}, &out);
  // A failed transport is no answer: callers that need one test for the reply. A bounded
  // connection says when the server let the bound pass.
  if (s != rpc::kOk || out.argsSize != kCallOutArgs) {
    rpc::MemFree(out.body);
    return connection->bounded && s == rpc::kCallTimedOut ? int32_t{kIpcNoAnswer} : int32_t{kSysOk};
  }
  const int32_t result = static_cast<int32_t>(Get32(out.args));
  const uint32_t size = Get32(out.args + 4);
  if (result != 0 || out.args[8] == 0 || out.body == nullptr || size != out.bodySize) {
    rpc::MemFree(out.body);
    if (result > 0) {
      const int64_t shifted = int64_t{kIpcPositiveBase} + result;
      return shifted > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                           : static_cast<int32_t>(shifted);
    }
    return result < 0 ? kSysUnknown : kSysOk;
  }
  if (reply == nullptr) {
    rpc::MemFree(out.body);
    return kSysOk;
  }
  auto* r = static_cast<IpcReply*>(std::malloc(sizeof(IpcReply)));
  if (r == nullptr) {
    rpc::MemFree(out.body);
    return kSysNoMemory;
  }
  r->size = static_cast<int32_t>(size);
  r->bytes = out.body;
  *reply = r;
  return kSysOk;
}

int32_t IPC_Post(IpcConnection* connection, int32_t requestSize, const void* request) {
  if (connection == nullptr || request == nullptr || requestSize < 0) return kSysIllegalArgument;
  {
    Library& lib = Lib();
    brev::CheckedLock hold(lib.lock);
    if (!lib.inited) return kSysIpcState;
  }
  auto* state = new (std::nothrow) PostState{};
  if (state == nullptr) return kSysNoMemory;
  if (rpc::AsyncInitialize(&state->async, PostNotify, state) != rpc::kOk) {
    delete state;
    return kSysUnknown;
  }
  uint8_t args[12 + kMaxEndpointArg];
  const size_t argsSize = MarshalRequest(connection->endpointName, requestSize, args);
  const rpc::Status started =
      rpc::AsyncStart(&state->async, connection->binding, Interface(), kProcPost, {args, argsSize},
                      {request, static_cast<size_t>(requestSize)});
  if (started != rpc::kOk) {
    delete state;  // nothing of the run time's is left with a call that did not start
    return connection->bounded && started == rpc::kCallTimedOut ? int32_t{kIpcNoAnswer}
                                                                : int32_t{kSysUnknown};
  }
  return kSysOk;
}

int32_t IPC_ReplySize(const IpcReply* reply) { return reply == nullptr ? 0 : reply->size; }

void* IPC_ReplyData(const IpcReply* reply) { return reply == nullptr ? nullptr : reply->bytes; }

void IPC_FreeReply(IpcReply* reply) {
  if (reply == nullptr) return;
  rpc::MemFree(reply->bytes);
  std::free(reply);
}

// ---- Servers ----

int32_t IPC_StartServer(IpcServer** out, const IpcEndpoint* endpoint, IpcHandler handler) {
  if (out == nullptr || endpoint == nullptr || handler == nullptr) return kSysIllegalArgument;
  if (!VersionOk(endpoint->version)) return kSysIncompatibleVersion;
  const char* name = EndpointName(endpoint);
  if (name == nullptr) return kSysIllegalArgument;
  ServerTable& t = Table();
  {
    brev::CheckedLock hold(Table().lock);
    if (Running(name)) return kIpcServerRunning;
  }
  auto* r = new (std::nothrow) ServerRecord{};
  if (r == nullptr) return kSysNoMemory;
  r->pub.endpoint = *endpoint;
  r->pub.handler = handler;
  // The registrations may wait on other processes of the session: the table stays unlocked
  // meanwhile, so that the servers already running go on answering.
  std::string pipe;
  rpc::Status registered = rpc::kInvalidArgument;
  if (IpcBuildPipeName(endpoint->flags, name, &pipe) != kSysOk ||
      std::memchr(endpoint->objectUuid, 0, sizeof endpoint->objectUuid) == nullptr ||
      rpc::UuidFromString(endpoint->objectUuid, &r->type) != rpc::kOk ||
      (registered = rpc::RegisterPipe(pipe.c_str(), kMaxCallsPerPipe)) != rpc::kOk ||
      rpc::SetObjectType(r->type, r->type) != rpc::kOk ||
      rpc::RegisterInterface(Interface(), r->type, kRoutines, 3) != rpc::kOk) {
    delete r;
    if (registered == rpc::kTurnHeldUp) return kIpcServerHeldUp;
    return kSysUnknown;
  }
  brev::CheckedLock hold(Table().lock);
  int32_t result = kSysOk;
  if (Running(name)) {
    result = kIpcServerRunning;  // another thread started one of that name meanwhile
  } else {
    try {
      t.servers.push_back(r);
    } catch (const std::bad_alloc&) {
      result = kSysNoMemory;
    }
  }
  if (result != kSysOk) {
    rpc::UnregisterInterface(Interface(), r->type);
    delete r;
    return result;
  }
  *out = &r->pub;
  return kSysOk;
}

void IPC_StopServer(IpcServer* server) {
  if (server == nullptr) return;
  ServerRecord* r = Record(server);
  ServerTable& t = Table();
  bool free = false;
  {
    brev::CheckedLock hold(Table().lock);
    auto it = t.servers.begin();
    while (it != t.servers.end() && *it != r) ++it;
    if (it == t.servers.end()) return;
    t.servers.erase(it);
    if (t.servers.empty()) std::vector<ServerRecord*>().swap(t.servers);
    rpc::UnregisterInterface(Interface(), r->type);
    r->stopped = true;
    free = r->callsInProgress == 0;
  }
  if (free) delete r;
}

int32_t IPC_SetServerUserValue(IpcServer* server, int32_t value) {
  if (server == nullptr) return kSysIllegalArgument;
  __atomic_store_n(&server->userValue, value, __ATOMIC_RELAXED);
  return kSysOk;
}

int32_t IPC_GetServerUserValue(const IpcServer* server) {
  return server == nullptr ? 0 : __atomic_load_n(&server->userValue, __ATOMIC_RELAXED);
}

int64_t IPC_CallerProcessId(const IpcServer* server) {
  return server != nullptr && server == t_handlerServer ? t_callerPid : 0;
}
