// Client half: bindings with their kept connections, synchronous calls, and asynchronous
// calls whose completion a reactor thread waits for.
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "interfaces/checked_mutex.h"
#include "standins/rpc/rpc_internal.h"

namespace rpc {

// A binding is the client's handle to one pipe name and object. Call takes a kept connection from
// idle, most recent first, and returns it there after a complete reply. AsyncStart always opens
// its own connection instead.
struct Binding {
  std::string pipeName;
  Uuid object;
  std::atomic<unsigned> timeoutMs{0};  // of each synchronous call; 0: none
  std::atomic<uint32_t> serverPid{0};  // the process behind the latest connection made
  brev::CheckedMutex lock;
  std::vector<detail::Conn*> idle GUARDED_BY(lock);  // connections kept for the next call
};

namespace detail {
namespace {

// Header layout, little-endian: total length excluding the length field itself at 0, procedure at
// 4, interface uuid at 8, major at 24, minor at 26, object at 28, flags at 44, args size at 48.
// Header, args and body then go out in one gathered write.
bool SendRequest(Conn* conn, const Uuid& object, const InterfaceId& iface, uint32_t procedure,
                 uint32_t flags, Blob args, Blob body) {
  uint8_t fixed[kRequestFixed];
  Put32(fixed, static_cast<uint32_t>(kRequestFixed - 4 + args.size + body.size));
  Put32(fixed + 4, procedure);
  std::memcpy(fixed + 8, iface.uuid.bytes, 16);
  Put16(fixed + 24, iface.major);
  Put16(fixed + 26, iface.minor);
  std::memcpy(fixed + 28, object.bytes, 16);
  Put32(fixed + 44, flags);
  Put32(fixed + 48, static_cast<uint32_t>(args.size));
  return conn->WriteAll(fixed, sizeof fixed, args.data, args.size, body.data, body.size);
}

// Null data is refused only when its size is nonzero. The body may use only what kMaxCallBytes
// leaves after the args.
Status CheckBlobs(Blob args, Blob body) {
  if ((args.data == nullptr && args.size > 0) || (body.data == nullptr && body.size > 0))
    return kInvalidArgument;
  if (args.size > kMaxArgs || body.size > kMaxCallBytes - args.size) return kInvalidArgument;
  return kOk;
}

// ---- Asynchronous calls ----

struct Pending;

// A single epoll instance watches the connection of every started asynchronous call. A detached
// thread runs RunReactor on it for the life of the process.
struct Reactor {
  int epoll = -1;
  brev::CheckedMutex lock;
  // Every call started and not yet completed by its caller: the run time owns them until
  // then (the poller only holds an opaque pointer to each).
  std::unordered_set<Pending*> inFlight GUARDED_BY(lock);
};

// Set by StartReactor under g_reactorOnce and never freed. It stays null if starting failed.
Reactor* g_reactor = nullptr;

// Created by AsyncStart and freed by AsyncCompleteCall. The reactor thread writes done, status and
// reply under the lock; the caller's thread reads them under the same lock.
struct Pending {
  AsyncCall* call;
  Conn* conn;
  bool done GUARDED_BY(g_reactor->lock) = false;
  Status status GUARDED_BY(g_reactor->lock) = kCallPending;
  CallReply reply GUARDED_BY(g_reactor->lock){};
};
std::once_flag g_reactorOnce;

// Runs on the reactor thread once the connection is readable or hung up. The deadline was cleared,
// so ReadReply blocks until the whole reply or a failure arrives. The descriptor leaves the epoll
// set before its Conn is deleted.
void Finish(Pending* p) {
  Status remote = kOk;
  CallReply reply{};
  Status s = ReadReply(p->conn, &reply, &remote);
  if (s == kOk) s = remote;
  epoll_ctl(g_reactor->epoll, EPOLL_CTL_DEL, p->conn->fd(), nullptr);
  delete p->conn;
  p->conn = nullptr;
  // The caller may free its call state as soon as it sees the call done.
  AsyncCall* call = p->call;
  // Copied before done is published, because once done is visible the caller may free `call` at
  // any moment.
  const AsyncNotify notify = call->notify;
  {
    brev::CheckedLock hold(g_reactor->lock);
    p->reply = reply;
    p->status = s;
    p->done = true;
  }
  // Called without the lock held, so the notify function may itself call AsyncCompleteCall, which
  // takes that lock.
  notify(call, AsyncEvent::kCallComplete);
}

// Waits without a timeout for up to 32 ready connections at a time. An interrupted wait is
// retried, and any other epoll error ends the thread.
void RunReactor() {
  epoll_event events[32];
  for (;;) {
    int n = epoll_wait(g_reactor->epoll, events, 32, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < n; ++i) Finish(static_cast<Pending*>(events[i].data.ptr));
  }
}

void StartReactor() {
  auto* r = new (std::nothrow) Reactor;
  if (r == nullptr) return;
  r->epoll = epoll_create1(EPOLL_CLOEXEC);
  if (r->epoll < 0) {
    delete r;
    return;
  }
  try {
    // g_reactor is set before the thread starts because RunReactor reads it. If the thread cannot
    // be created, everything is undone and AsyncStart reports kSystemError.
    g_reactor = r;
    std::thread(RunReactor).detach();
  } catch (const std::system_error&) {
    close(r->epoll);
    g_reactor = nullptr;
    delete r;
  }
}

}  // namespace
}  // namespace detail

using namespace detail;

Status BindingCreate(const char* pipeName, const Uuid& object, Binding** out) {
  if (pipeName == nullptr || out == nullptr) return kInvalidArgument;
  // An empty name is reported as kNameTooLong too.
  if (pipeName[0] == 0 || std::strlen(pipeName) > kMaxPipeName) return kNameTooLong;
  auto* b = new (std::nothrow) Binding;
  if (b == nullptr) return kOutOfMemory;
  b->pipeName = pipeName;
  b->object = object;
  *out = b;
  return kOk;
}

Status BindingSetTimeout(Binding* binding, unsigned milliseconds) {
  if (binding == nullptr) return kInvalidArgument;
  binding->timeoutMs = milliseconds;
  return kOk;
}

uint32_t BindingServerProcess(const Binding* binding) {
  return binding == nullptr ? 0 : binding->serverPid.load();
}

// The caller must make sure no call is still using the binding. Kept connections are closed here.
void BindingFree(Binding* binding) {
  if (binding == nullptr) return;
  {
    // No other user is left; the lock only keeps the rule on idle plain.
    brev::CheckedLock hold(binding->lock);
    for (Conn* c : binding->idle) delete c;
  }
  delete binding;
}

Status Call(Binding* binding, const InterfaceId& iface, uint32_t procedure, Blob args, Blob body,
            CallReply* reply) {
  if (binding == nullptr || reply == nullptr) return kInvalidArgument;
  // The reply is emptied first, so every failing return leaves no body for the caller to free.
  reply->argsSize = 0;
  reply->body = nullptr;
  reply->bodySize = 0;
  Status s = CheckBlobs(args, body);
  if (s != kOk) return s;
  Conn* conn = nullptr;
  {
    brev::CheckedLock hold(binding->lock);
    if (!binding->idle.empty()) {
      conn = binding->idle.back();
      binding->idle.pop_back();
    }
  }
  const unsigned timeout = binding->timeoutMs;
  // Example: a timeout of 500 with NowMs at 10000 gives a deadline of 10500. A timeout of 0 gives
  // deadline 0, meaning no limit.
  const int64_t deadline = timeout == 0 ? 0 : NowMs() + timeout;
  const bool reused = conn != nullptr;
  if (reused) conn->SetDeadline(deadline);
  uint32_t server = 0;
  if (conn == nullptr) {
    s = Connect(binding->pipeName, deadline, &conn, &server);
    if (server != 0) binding->serverPid = server;
    if (s != kOk) return s;
  }
  if (!SendRequest(conn, binding->object, iface, procedure, 0, args, body)) {
    const int err = conn->lastWriteError();
    delete conn;
    if (err == ETIMEDOUT) return kCallTimedOut;
    // A kept connection whose server has gone received nothing: a new one may find a
    // server that has started since.
    if (!reused || (err != EPIPE && err != ECONNRESET)) return kCallFailed;
    s = Connect(binding->pipeName, deadline, &conn, &server);
    if (server != 0) binding->serverPid = server;
    if (s != kOk) return s;
    if (!SendRequest(conn, binding->object, iface, procedure, 0, args, body)) {
      const bool late = conn->lastWriteError() == ETIMEDOUT;
      delete conn;
      return late ? kCallTimedOut : kCallFailed;
    }
  }
  Status remote = kOk;
  s = ReadReply(conn, reply, &remote);
  // After a failed read the stream position is unknown, so the connection is dropped rather than
  // kept.
  if (s != kOk) {
    delete conn;
    return s;
  }
  // Idle connections carry no deadline; the next Call sets its own.
  conn->SetDeadline(0);
  {
    brev::CheckedLock hold(binding->lock);
    // If the vector cannot grow, conn stays non-null and is deleted just below.
    try {
      binding->idle.push_back(conn);
      conn = nullptr;
    } catch (const std::bad_alloc&) {
    }
  }
  delete conn;
  // A remote failure still keeps the connection, but its body is dropped and the remote status is
  // returned. Otherwise remote is kOk.
  if (remote != kOk) {
    MemFree(reply->body);
    reply->body = nullptr;
    reply->bodySize = 0;
    reply->argsSize = 0;
  }
  return remote;
}

// Must run before AsyncStart, which refuses a call without a notify function. It also clears
// runtime, so completing a never-started call gives kInvalidArgument.
Status AsyncInitialize(AsyncCall* call, AsyncNotify notify, void* userData) {
  if (call == nullptr || notify == nullptr) return kInvalidArgument;
  call->notify = notify;
  call->userData = userData;
  call->runtime = nullptr;
  return kOk;
}

Status AsyncStart(AsyncCall* call, Binding* binding, const InterfaceId& iface, uint32_t procedure,
                  Blob args, Blob body) {
  if (call == nullptr || call->notify == nullptr || binding == nullptr) return kInvalidArgument;
  Status s = CheckBlobs(args, body);
  if (s != kOk) return s;
  std::call_once(g_reactorOnce, StartReactor);
  if (g_reactor == nullptr) return kSystemError;
  Conn* conn = nullptr;
  const unsigned timeout = binding->timeoutMs;
  // Each asynchronous call gets a fresh connection, deleted by Finish. No server process is
  // recorded for it.
  if ((s = Connect(binding->pipeName, timeout == 0 ? 0 : NowMs() + timeout, &conn)) != kOk)
    return s;
  if (!SendRequest(conn, binding->object, iface, procedure, kFlagAsynchronous, args, body)) {
    const bool late = conn->lastWriteError() == ETIMEDOUT;
    delete conn;
    return late ? kCallTimedOut : kCallFailed;
  }
  // The reply is read once it is there, whenever that is.
  conn->SetDeadline(0);
  auto* p = new (std::nothrow) Pending{call, conn};
  if (p == nullptr) {
    delete conn;
    return kOutOfMemory;
  }
  try {
    brev::CheckedLock hold(g_reactor->lock);
    // The Pending is registered and call->runtime set before the epoll registration. The reactor
    // may finish and notify at once, and AsyncCompleteCall then needs runtime to find it.
    g_reactor->inFlight.insert(p);
  } catch (const std::bad_alloc&) {
    delete conn;
    delete p;
    return kOutOfMemory;
  }
  call->runtime = p;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP;
  ev.data.ptr = p;
  if (epoll_ctl(g_reactor->epoll, EPOLL_CTL_ADD, conn->fd(), &ev) != 0) {
    call->runtime = nullptr;
    {
      brev::CheckedLock hold(g_reactor->lock);
      g_reactor->inFlight.erase(p);
    }
    delete conn;
    delete p;
    return kSystemError;
  }
  return kOk;
}

// Returns kCallPending until the reactor has finished the call, then frees the Pending. The reply
// body passes to `reply`, or is freed when `reply` is null. A second completion finds runtime null
// and gives kInvalidArgument.
Status AsyncCompleteCall(AsyncCall* call, CallReply* reply) {
  if (call == nullptr || call->runtime == nullptr) return kInvalidArgument;
  auto* p = static_cast<Pending*>(call->runtime);
  Status s;
  CallReply done;
  {
    brev::CheckedLock hold(g_reactor->lock);
    if (!p->done) return kCallPending;
    g_reactor->inFlight.erase(p);
    s = p->status;
    done = p->reply;
  }
  if (reply != nullptr) {
    *reply = done;
  } else {
    MemFree(done.body);
  }
  call->runtime = nullptr;
  delete p;
  return s;
}

}  // namespace rpc
