// Server half: listening pipes, object and interface registrations, and the threads that
// serve a pipe. Each pipe has one poller thread, which accepts connections, reads their hellos
// and watches kept connections for their next request, and at most maxCalls worker threads,
// each of which reads one request, runs its routine and writes the reply. So the threads of a
// pipe stay bounded whatever its clients do: a connection that has not sent its hello within
// kHelloTimeoutMs is closed, and at most kMaxConnections are open at once (one more takes the
// place of the one that has been idle the longest; when every one is busy, further
// connections wait in the listen queue).
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>

#include <csignal>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "interfaces/checked_mutex.h"
#include "standins/debugout/debugout.h"
#include "standins/rpc/rpc_internal.h"
#include "standins/rpc/rpc_test.h"

namespace rpc {
namespace detail {
namespace {

// A client sends its hello as soon as it is connected: one that stays silent this long is
// stuck or is no client.
constexpr int64_t kHelloTimeoutMs = 3000;
// Open connections of one pipe (kept ones included).
constexpr size_t kMaxConnections = 256;
// Once a request has started, its bytes come at once, and a reply is taken as it is sent: a
// peer that takes longer over either loses its connection rather than keep a worker. The limit
// is on the whole request (and the whole reply), not on each read, so a peer that trickles its
// bytes cannot stretch it.
constexpr int64_t kRequestDeadlineMs = 10000;
constexpr size_t kHelloFixed = 10;  // "BRPC", protocol, name length

// A registration's turn on the socket folder comes as soon as the process before it has made
// its socket listen, which takes no time: one not given its turn within this limit waits behind
// a process that is stuck (stopped, or hung) and would wait forever.
constexpr int64_t kTurnWaitMs = 5000;
constexpr int64_t kTurnPollMs = 5;
// The longest limit the environment may set: longer waits are no one's wish, and every deadline
// stays far from the clock's end.
constexpr int64_t kMostLimitMs = 3600 * 1000;

// The variable's value as a trace line shows it: printable ASCII, other bytes as \xNN, cut
// after 40 bytes.
std::string Shown(const char* text) {
  std::string shown;
  for (size_t i = 0; text[i] != 0; ++i) {
    if (i == 40) return shown + "...";
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown;
}

// The variables and values already said, under g_sayLock.
brev::CheckedMutex g_sayLock;
// Trivially destroyed: still readable once the set below is gone. Written by the set's
// destructor, at exit or when the library is unloaded, while other threads may read it.
std::atomic<bool> g_saidGone{false};
static_assert(std::is_trivially_destructible_v<std::atomic<bool>>);

// The set, or null once it is gone (at exit, or when the library is unloaded with the engine
// that brought it in: a set made with new and never destroyed would then be lost). The set is
// destroyed under the lock, so a thread that found it finishes with it first.
std::set<std::string>* SaidValues() REQUIRES(g_sayLock) {
  static struct Said {
    std::set<std::string> values;
    ~Said() {
      brev::CheckedLock hold(g_sayLock);
      g_saidGone = true;
    }
  } said;
  return g_saidGone ? nullptr : &said.values;
}

// Says once per variable and value, on the debug trace, what was made of a value that is not a
// limit as it stands. The trace is written without the lock, which is held only while the set
// is looked at: a trace that cannot be written for a while never holds up the set's end.
void SayOnce(const char* variable, const char* text, const std::string& why, int64_t used) {
  {
    brev::CheckedLock hold(g_sayLock);
    std::set<std::string>* said = SaidValues();
    if (said == nullptr || !said->insert(std::string(variable) + "=" + text).second) return;
  }
  const std::string line = std::string("[RPC] ") + variable + "=\"" + Shown(text) + "\" " + why +
                           ": " + std::to_string(used) + " is used\n";
  debugout::Write(line.c_str());
}

// A limit in milliseconds from the environment variable: a positive decimal number, at most
// kMostLimitMs (a larger one is cut to it); the fallback when the variable is unset or empty, or
// holds anything else. What is cut or refused is said on the debug trace.
int64_t MillisecondsFrom(const char* variable, int64_t fallback) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == 0) return fallback;
  int64_t ms = 0;
  bool digits = true;
  for (const char* p = text; *p != 0 && digits; ++p) {
    digits = *p >= '0' && *p <= '9';
    if (digits) ms = std::min<int64_t>(ms * 10 + (*p - '0'), kMostLimitMs + 1);
  }
  if (!digits || ms == 0) {
    SayOnce(variable, text, "is not a positive number of milliseconds", fallback);
    return fallback;
  }
  if (ms > kMostLimitMs) {
    SayOnce(variable, text, "is more than " + std::to_string(kMostLimitMs) + " milliseconds",
            kMostLimitMs);
    return kMostLimitMs;
  }
  return ms;
}

// The request limit of pipes registered from now on: BREVORAN_RPC_REQUEST_MS when it holds
// a positive number of milliseconds.
int64_t RequestDeadlineMs() {
  return MillisecondsFrom("BREVORAN_RPC_REQUEST_MS", kRequestDeadlineMs);
}

// The limit of a wait for the registration turn that starts now.
int64_t TurnWaitMs() { return MillisecondsFrom("BREVORAN_RPC_TURN_MS", kTurnWaitMs); }

// One accepted connection. The poller owns it while it waits for its hello or its next
// request; a worker while it serves a request (the poller then does not touch it).
struct Link {
  enum State { kHello, kIdle, kBusy };
  explicit Link(int fd) : conn(fd) {}
  Conn conn;
  State state = kHello;
  uint8_t hello[kHelloFixed + kMaxPipeName];
  size_t helloGot = 0;
  int64_t since = 0;  // accepted (hello) or last handed back (idle)
  uint32_t callerPid = 0;
  bool broken = false;  // set by the worker: the poller closes it
};

struct Pipe {
  std::string name;
  int listenFd = -1;
  int epollFd = -1;
  int wakeFd = -1;  // workers hand connections back through it
  unsigned maxCalls = 1;
  int64_t requestDeadlineMs = kRequestDeadlineMs;  // for reading a request, and for its reply
  // The poller's own.
  std::unordered_map<int, Link*> links;
  bool listening = true;
  // Shared with the workers.
  brev::CheckedMutex lock;
  brev::CheckedCondVar work;                 // waited on with lock
  std::deque<Link*> ready GUARDED_BY(lock);  // a request is waiting on each
  std::vector<Link*> done GUARDED_BY(lock);  // served, back to the poller
  unsigned workers GUARDED_BY(lock) = 0;     // threads started
  unsigned waiting GUARDED_BY(lock) = 0;     // of which wait for a connection
};
struct Registration {
  InterfaceId iface;
  Uuid type;
  std::vector<Routine> routines;
  int count;
};

bool SameUuid(const Uuid& a, const Uuid& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }

struct UuidLess {
  bool operator()(const Uuid& a, const Uuid& b) const {
    return std::memcmp(a.bytes, b.bytes, 16) < 0;
  }
};

// Process-wide; never destroyed, since connection threads may still run at exit. Calls look
// their routines up under lock, so it is never held while waiting for anything outside the
// process.
struct Registry {
  brev::CheckedMutex registering;  // one pipe registration of the process at a time
  // The deadline (NowMs) of the wait for the registration turn that the process's registrations
  // share while the turn stays taken; 0 once one is given it.
  int64_t turnDeadline GUARDED_BY(registering) = 0;
  brev::CheckedMutex lock;
  std::map<std::string, Pipe*> pipes GUARDED_BY(lock);
  std::map<Uuid, Uuid, UuidLess> objectTypes GUARDED_BY(lock);
  std::vector<Registration> interfaces GUARDED_BY(lock);
};

Registry& Reg() {
  static Registry* registry = new Registry;
  return *registry;
}

// The routine for a call, or why there is none.
Status Lookup(const Uuid& object, const InterfaceId& iface, uint32_t procedure, Routine* out) {
  Registry& reg = Reg();
  brev::CheckedLock hold(reg.lock);
  auto type = reg.objectTypes.find(object);
  if (type == reg.objectTypes.end()) return kUnknownInterface;
  for (const Registration& r : reg.interfaces) {
    if (!SameUuid(r.type, type->second) || !SameUuid(r.iface.uuid, iface.uuid)) continue;
    if (r.iface.major != iface.major || iface.minor > r.iface.minor) return kUnknownInterface;
    if (procedure >= r.routines.size()) return kProcedureOutOfRange;
    *out = r.routines[procedure];
    return kOk;
  }
  return kUnknownInterface;
}

bool SendReply(Conn* conn, Status status, const CallOut& out) {
  uint8_t fixed[kReplyFixed + kMaxOutArgs];
  const size_t argsSize = status == kOk ? out.argsSize : 0;
  const size_t bodySize = status == kOk ? out.bodySize : 0;
  Put32(fixed, static_cast<uint32_t>(kReplyFixed - 4 + argsSize + bodySize));
  Put32(fixed + 4, static_cast<uint32_t>(status));
  Put32(fixed + 8, static_cast<uint32_t>(argsSize));
  std::memcpy(fixed + kReplyFixed, out.args, argsSize);
  return conn->WriteAll(fixed, kReplyFixed + argsSize, out.body, bodySize);
}

// Reads one request and answers it; false when the connection is to be closed.
bool ServeRequest(Link* link, int64_t deadlineMs, RequestBuffer* args, RequestBuffer* body) {
  Conn* conn = &link->conn;
  conn->SetDeadline(NowMs() + deadlineMs);
  uint8_t fixed[kRequestFixed];
  if (!conn->ReadExact(fixed, sizeof fixed)) return false;
  const uint64_t length = Get32(fixed);
  InterfaceId iface;
  const uint32_t procedure = Get32(fixed + 4);
  std::memcpy(iface.uuid.bytes, fixed + 8, 16);
  iface.major = Get16(fixed + 24);
  iface.minor = Get16(fixed + 26);
  Uuid object;
  std::memcpy(object.bytes, fixed + 28, 16);
  const uint32_t flags = Get32(fixed + 44);
  const uint32_t argsSize = Get32(fixed + 48);
  // Refused before any of it is read: no request of ours is that long.
  if (length < kRequestFixed - 4 || length > kMaxRequestLength || argsSize > kMaxArgs ||
      argsSize > length - (kRequestFixed - 4))
    return false;
  const size_t bodySize = static_cast<size_t>(length - (kRequestFixed - 4) - argsSize);
  if (!conn->ReadGrowing(args, argsSize) || !conn->ReadGrowing(body, bodySize)) return false;

  // The routine takes the time it needs (it may wait on the user).
  conn->SetDeadline(0);
  CallOut out{};
  Routine routine = nullptr;
  Status status = Lookup(object, iface, procedure, &routine);
  if (status == kOk) {
    CallIn in{&object,      procedure,      (flags & kFlagAsynchronous) != 0,
              args->data(), argsSize,       body->data(),
              bodySize,     link->callerPid};
    status = routine(in, &out);
    if (out.argsSize > kMaxOutArgs) status = kServerFault;
  }
  // A reply the client did not take whole leaves the connection unusable.
  conn->SetDeadline(NowMs() + deadlineMs);
  const bool sent = SendReply(conn, status, out);
  MemFree(out.body);
  // Keep big request buffers from pinning memory between calls.
  if (body->capacity() > (1u << 20)) body->Release();
  return sent;
}

// A worker: serves the connections whose request has come, one request at a time (and the
// next ones at once when the client has already sent them), then hands each back.
void Work(Pipe* pipe) {
  RequestBuffer args, body;
  for (;;) {
    Link* link = nullptr;
    {
      brev::CheckedLock hold(pipe->lock);
      ++pipe->waiting;
      while (pipe->ready.empty()) pipe->work.Wait(pipe->lock);
      --pipe->waiting;
      link = pipe->ready.front();
      pipe->ready.pop_front();
    }
    do {
      if (!ServeRequest(link, pipe->requestDeadlineMs, &args, &body)) {
        link->broken = true;
        // What a failed request brought in is not kept for the next one.
        args.Release();
        body.Release();
      }
    } while (!link->broken && link->conn.Buffered());
    {
      brev::CheckedLock hold(pipe->lock);
      pipe->done.push_back(link);
    }
    const uint64_t one = 1;
    ssize_t ignored = write(pipe->wakeFd, &one, sizeof one);
    (void)ignored;
  }
}

// ---- The poller (one thread per pipe; every function below runs on it) ----

void Drop(Pipe* pipe, Link* link) {
  epoll_ctl(pipe->epollFd, EPOLL_CTL_DEL, link->conn.fd(), nullptr);
  pipe->links.erase(link->conn.fd());
  delete link;
}

// Watches a kept connection for its next request (one event, then it is the worker's).
bool WatchIdle(Pipe* pipe, Link* link) {
  link->state = Link::kIdle;
  link->since = NowMs();
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  ev.data.fd = link->conn.fd();
  return epoll_ctl(pipe->epollFd, EPOLL_CTL_MOD, link->conn.fd(), &ev) == 0;
}

void SendStatus(int fd, Status status) {
  uint8_t bytes[4];
  Put32(bytes, static_cast<uint32_t>(status));
  // A fresh connection's send buffer takes four bytes at once.
  ssize_t ignored = send(fd, bytes, 4, MSG_NOSIGNAL | MSG_DONTWAIT);
  (void)ignored;
}

// Reads what has come of a hello; answers it once whole.
void ReadHello(Pipe* pipe, Link* link) {
  const int fd = link->conn.fd();
  for (;;) {
    size_t want = kHelloFixed;
    if (link->helloGot >= kHelloFixed) {
      if (std::memcmp(link->hello, "BRPC", 4) != 0 || Get32(link->hello + 4) != kProtocol)
        return Drop(pipe, link);
      const size_t nameSize = Get16(link->hello + 8);
      // No pipe has a longer name: it cannot be this one.
      if (nameSize > kMaxPipeName) {
        SendStatus(fd, kServerUnavailable);
        return Drop(pipe, link);
      }
      want = kHelloFixed + nameSize;
    }
    if (link->helloGot == want) break;
    // Exactly the hello: the first request stays in the socket for the worker.
    const ssize_t got = recv(fd, link->hello + link->helloGot, want - link->helloGot, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got <= 0) return Drop(pipe, link);
    link->helloGot += static_cast<size_t>(got);
  }
  const std::string name(reinterpret_cast<const char*>(link->hello) + kHelloFixed,
                         link->helloGot - kHelloFixed);
  if (name != pipe->name) {
    SendStatus(fd, kServerUnavailable);
    return Drop(pipe, link);
  }
  SendStatus(fd, kOk);
  // Workers wait for the socket within each request's deadline (Conn::SetDeadline).
  if (!WatchIdle(pipe, link)) Drop(pipe, link);
}

// A kept connection became readable: its next request, or the client has left.
void RequestCame(Pipe* pipe, Link* link) {
  uint8_t probe;
  const ssize_t got = recv(link->conn.fd(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    if (!WatchIdle(pipe, link)) Drop(pipe, link);
    return;
  }
  if (got <= 0) return Drop(pipe, link);
  link->state = Link::kBusy;
  bool start = false;
  {
    brev::CheckedLock hold(pipe->lock);
    pipe->ready.push_back(link);
    if (pipe->waiting == 0 && pipe->workers < pipe->maxCalls) {
      ++pipe->workers;
      start = true;
    }
  }
  pipe->work.NotifyOne();
  if (!start) return;
  try {
    std::thread(Work, pipe).detach();
  } catch (const std::system_error&) {
    brev::CheckedLock hold(pipe->lock);
    --pipe->workers;
    // Without any worker nobody would ever take it.
    if (pipe->workers == 0) {
      pipe->ready.pop_back();
      hold.Unlock();
      Drop(pipe, link);
    }
  }
}

// Connections the workers have finished with: watched again, or closed.
void TakeBack(Pipe* pipe) {
  uint64_t count;
  ssize_t ignored = read(pipe->wakeFd, &count, sizeof count);
  (void)ignored;
  std::vector<Link*> done;
  {
    brev::CheckedLock hold(pipe->lock);
    done.swap(pipe->done);
  }
  for (Link* link : done) {
    if (link->broken || !WatchIdle(pipe, link)) Drop(pipe, link);
  }
}

// Makes room for one more connection: closes the one that has waited the longest for its
// hello or its next request. False when every connection is being served.
bool Evict(Pipe* pipe) {
  Link* oldest = nullptr;
  for (const auto& [fd, link] : pipe->links) {
    if (link->state == Link::kBusy) continue;
    if (link->state == Link::kIdle) {
      // A request already on its way is served, not cut off.
      uint8_t probe;
      if (recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) > 0) continue;
    }
    if (oldest == nullptr || link->since < oldest->since) oldest = link;
  }
  if (oldest == nullptr) return false;
  Drop(pipe, oldest);
  return true;
}

void SetListening(Pipe* pipe, bool on) {
  if (pipe->listening == on) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = pipe->listenFd;
  if (epoll_ctl(pipe->epollFd, on ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, pipe->listenFd, &ev) == 0)
    pipe->listening = on;
}

void AcceptAll(Pipe* pipe) {
  for (;;) {
    if (pipe->links.size() >= kMaxConnections && !Evict(pipe)) {
      // Every connection is busy: the next ones wait in the listen queue.
      SetListening(pipe, false);
      return;
    }
    const int fd = accept4(pipe->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors or memory: the listen queue keeps them for a moment.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) usleep(10000);
      return;
    }
    // Another user's process is told so before any hello, and nothing more.
    if (CheckPeer(fd) != kOk) {
      SendStatus(fd, kAccessDenied);
      close(fd);
      continue;
    }
    Link* link = new (std::nothrow) Link(fd);
    if (link == nullptr) {
      close(fd);
      continue;
    }
    ucred cred{};
    socklen_t credSize = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credSize) == 0)
      link->callerPid = static_cast<uint32_t>(cred.pid);
    link->since = NowMs();
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    try {
      pipe->links.emplace(fd, link);
    } catch (const std::bad_alloc&) {
      delete link;
      continue;
    }
    if (epoll_ctl(pipe->epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) {
      pipe->links.erase(fd);
      delete link;
    }
  }
}

// Closes the connections whose hello is late; answers the milliseconds until the next one
// is due (-1: none waits).
int ExpireHellos(Pipe* pipe) {
  const int64_t now = NowMs();
  std::vector<Link*> late;
  int64_t next = -1;
  for (const auto& [fd, link] : pipe->links) {
    if (link->state != Link::kHello) continue;
    const int64_t due = link->since + kHelloTimeoutMs;
    if (due <= now) {
      late.push_back(link);
    } else if (next < 0 || due - now < next) {
      next = due - now;
    }
  }
  for (Link* link : late) Drop(pipe, link);
  return static_cast<int>(next);
}

void Poll(Pipe* pipe) {
  epoll_event events[64];
  int timeout = -1;
  for (;;) {
    const int n = epoll_wait(pipe->epollFd, events, 64, timeout);
    if (n < 0 && errno != EINTR) return;
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == pipe->listenFd) {
        AcceptAll(pipe);
      } else if (fd == pipe->wakeFd) {
        TakeBack(pipe);
      } else if (auto it = pipe->links.find(fd); it != pipe->links.end()) {
        Link* link = it->second;
        if (link->state == Link::kHello)
          ReadHello(pipe, link);
        else if (link->state == Link::kIdle)
          RequestCame(pipe, link);
      }
    }
    timeout = ExpireHellos(pipe);
    if (pipe->links.size() < kMaxConnections) SetListening(pipe, true);
  }
}

// A socket file left by a process that has ended answers no connection.
bool Stale(const sockaddr_un& addr) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool stale = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 &&
                     errno == ECONNREFUSED;
  close(fd);
  return stale;
}

std::atomic<int> g_waitingForTurn{0};  // registrations of this process waiting for their turn

// The registrations of a session take turns on its socket folder (an flock of the folder), from
// the first bind until the socket listens. A file that refuses connections during one's turn is
// then one left by a process that has ended, never that of a server of another process halfway
// through its start: replacing that one would leave two processes serving the pipe, one of
// them out of reach. A process stopped or hung inside its turn must not stop every later start
// of the session without a word: the turn is waited for up to a shared deadline only (HeldUp()
// then). The first registration of the process to find the turn taken sets the deadline
// (*deadline, TurnWaitMs from now), and the later ones keep it until one is given the turn, or
// until a limit has passed since it ran out: a start whose registrations follow one another
// waits for a stuck process once, not once each.
// Without the folder, no turn is taken.
class FolderTurn {
 public:
  FolderTurn(const std::string& socketPath, int64_t* deadline) {
    const std::string folder = socketPath.substr(0, socketPath.rfind('/'));
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    ++g_waitingForTurn;
    for (int64_t limit = -1;;) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        *deadline = 0;
        break;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (limit < 0) {
        limit = TurnWaitMs();
        // A shared wait that ran out more than a limit ago was another start's.
        const int64_t now = NowMs();
        if (*deadline == 0 || now - *deadline > limit) *deadline = now + limit;
      }
      // The clock counts whole milliseconds: only once it is past the deadline has the whole
      // wait gone by.
      const int64_t left = *deadline - NowMs();
      if (left < 0) {
        heldUp_ = true;
        break;
      }
      usleep(static_cast<useconds_t>(std::clamp<int64_t>(left, 1, kTurnPollMs) * 1000));
    }
    --g_waitingForTurn;
  }
  ~FolderTurn() {
    if (fd_ >= 0) close(fd_);
  }
  FolderTurn(const FolderTurn&) = delete;
  FolderTurn& operator=(const FolderTurn&) = delete;

  bool HeldUp() const { return heldUp_; }

 private:
  int fd_ = -1;
  bool heldUp_ = false;
};

}  // namespace
}  // namespace detail

using namespace detail;

Status RegisterPipe(const char* pipeName, unsigned maxConcurrentCalls) {
  if (pipeName == nullptr || maxConcurrentCalls == 0) return kInvalidArgument;
  Registry& reg = Reg();
  brev::CheckedLock registering(reg.registering);
  {
    brev::CheckedLock hold(reg.lock);
    if (reg.pipes.count(pipeName) != 0) return kOk;
  }
  std::string path;
  Status s = SocketPath(pipeName, true, &path);
  if (s != kOk) return s;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // Calls of the pipes already served go on meanwhile: the registry is not locked.
  FolderTurn turn(path, &reg.turnDeadline);
  if (turn.HeldUp()) return kTurnHeldUp;
  // Non-blocking: the poller accepts until the queue is empty.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return kSystemError;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EADDRINUSE || !Stale(addr) || unlink(path.c_str()) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      const int err = errno;
      close(fd);
      return err == EADDRINUSE ? kAddressInUse : kSystemError;
    }
  }
  chmod(path.c_str(), 0600);
  if (listen(fd, 128) != 0) {
    close(fd);
    unlink(path.c_str());
    return kSystemError;
  }
  Pipe* pipe = new (std::nothrow) Pipe;
  if (pipe == nullptr) {
    close(fd);
    unlink(path.c_str());
    return kOutOfMemory;
  }
  pipe->name = pipeName;
  pipe->listenFd = fd;
  pipe->maxCalls = maxConcurrentCalls;
  pipe->requestDeadlineMs = RequestDeadlineMs();
  pipe->epollFd = epoll_create1(EPOLL_CLOEXEC);
  pipe->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  bool started = pipe->epollFd >= 0 && pipe->wakeFd >= 0;
  for (int watched : {pipe->listenFd, pipe->wakeFd}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = watched;
    started = started && epoll_ctl(pipe->epollFd, EPOLL_CTL_ADD, watched, &ev) == 0;
  }
  if (started) {
    try {
      std::thread(Poll, pipe).detach();
    } catch (const std::system_error&) {
      started = false;
    }
  }
  if (!started) {
    if (pipe->epollFd >= 0) close(pipe->epollFd);
    if (pipe->wakeFd >= 0) close(pipe->wakeFd);
    close(fd);
    unlink(path.c_str());
    delete pipe;
    return kSystemError;
  }
  brev::CheckedLock hold(reg.lock);
  reg.pipes[pipeName] = pipe;
  return kOk;
}

Status SetObjectType(const Uuid& object, const Uuid& type) {
  Registry& reg = Reg();
  brev::CheckedLock hold(reg.lock);
  reg.objectTypes[object] = type;
  return kOk;
}

Status RegisterInterface(const InterfaceId& iface, const Uuid& type, const Routine* routines,
                         uint32_t routineCount) {
  if (routines == nullptr || routineCount == 0) return kInvalidArgument;
  std::vector<Routine> table(routines, routines + routineCount);
  Registry& reg = Reg();
  brev::CheckedLock hold(reg.lock);
  for (Registration& r : reg.interfaces) {
    if (!SameUuid(r.type, type) || !SameUuid(r.iface.uuid, iface.uuid)) continue;
    if (r.routines != table || r.iface.major != iface.major || r.iface.minor != iface.minor)
      return kAlreadyRegistered;
    ++r.count;
    return kOk;
  }
  reg.interfaces.push_back(Registration{iface, type, std::move(table), 1});
  return kOk;
}

Status UnregisterInterface(const InterfaceId& iface, const Uuid& type) {
  Registry& reg = Reg();
  brev::CheckedLock hold(reg.lock);
  for (auto it = reg.interfaces.begin(); it != reg.interfaces.end(); ++it) {
    if (!SameUuid(it->type, type) || !SameUuid(it->iface.uuid, iface.uuid)) continue;
    if (--it->count == 0) reg.interfaces.erase(it);
    return kOk;
  }
  return kNotRegistered;
}

namespace test {

int RegistrationsWaitingForTurn() { return detail::g_waitingForTurn.load(); }

int64_t TurnLimitMs() { return detail::TurnWaitMs(); }

int64_t RequestLimitMs() { return detail::RequestDeadlineMs(); }

pid_t StopAProcessInItsTurn() {
  std::string folder;
  if (detail::SocketFolder(true, &folder) != kOk) return -1;
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const char taken = dir >= 0 && flock(dir, LOCK_EX) == 0 ? 1 : 0;
    if (write(ready[1], &taken, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char taken = 0;
  const bool held = child > 0 && read(ready[0], &taken, 1) == 1 && taken == 1;
  close(ready[0]);
  int status = 0;
  if (held && kill(child, SIGSTOP) == 0 && waitpid(child, &status, WUNTRACED) == child &&
      WIFSTOPPED(status))
    return child;
  if (child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return -1;
}

}  // namespace test
}  // namespace rpc
