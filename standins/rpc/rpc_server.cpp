// Server half: listening pipes, object and interface registrations, one thread per
// connection that reads requests, dispatches them and writes the replies.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/checked_mutex.h"
#include "standins/rpc/rpc_internal.h"

namespace rpc {
namespace detail {
namespace {

struct Pipe {
  std::string name;
  int listenFd = -1;
  unsigned maxCalls = 1;
  brev::CheckedMutex slotLock;
  brev::CheckedCondVar slotFree;             // waited on with slotLock
  unsigned active GUARDED_BY(slotLock) = 0;  // calls running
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

// Process-wide; never destroyed, since connection threads may still run at exit.
struct Registry {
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

void SendReply(Conn* conn, Status status, const CallOut& out) {
  uint8_t fixed[kReplyFixed + kMaxOutArgs];
  const size_t argsSize = status == kOk ? out.argsSize : 0;
  const size_t bodySize = status == kOk ? out.bodySize : 0;
  Put32(fixed, static_cast<uint32_t>(kReplyFixed - 4 + argsSize + bodySize));
  Put32(fixed + 4, static_cast<uint32_t>(status));
  Put32(fixed + 8, static_cast<uint32_t>(argsSize));
  std::memcpy(fixed + kReplyFixed, out.args, argsSize);
  conn->WriteAll(fixed, kReplyFixed + argsSize, out.body, bodySize);
}

bool Welcome(Conn* conn, const Pipe* pipe) {
  uint8_t status[4];
  if (CheckPeer(conn->fd()) != kOk) {
    Put32(status, kAccessDenied);
    conn->WriteAll(status, 4);
    return false;
  }
  uint8_t head[10];
  if (!conn->ReadExact(head, sizeof head) || std::memcmp(head, "BRPC", 4) != 0 ||
      Get32(head + 4) != kProtocol) {
    return false;
  }
  std::string name(Get16(head + 8), '\0');
  if (!conn->ReadExact(name.data(), name.size())) return false;
  Put32(status, name == pipe->name ? kOk : kServerUnavailable);
  if (!conn->WriteAll(status, 4)) return false;
  return name == pipe->name;
}

// Serves one connection until the client leaves or sends bytes that make no sense.
void Serve(Pipe* pipe, int fd) {
  Conn* conn = new (std::nothrow) Conn(fd);
  if (conn == nullptr) {
    close(fd);
    return;
  }
  std::vector<uint8_t> args, body;
  // The caller's process, as the kernel knows it (the socket's peer).
  uint32_t callerPid = 0;
  ucred cred{};
  socklen_t credSize = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credSize) == 0)
    callerPid = static_cast<uint32_t>(cred.pid);
  if (Welcome(conn, pipe)) {
    for (;;) {
      uint8_t fixed[kRequestFixed];
      if (!conn->ReadExact(fixed, sizeof fixed)) break;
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
      if (length < kRequestFixed - 4 || argsSize > kMaxArgs ||
          argsSize > length - (kRequestFixed - 4))
        break;
      const size_t bodySize = static_cast<size_t>(length - (kRequestFixed - 4) - argsSize);
      if (!conn->ReadGrowing(&args, argsSize) || !conn->ReadGrowing(&body, bodySize)) break;

      CallOut out{};
      Routine routine = nullptr;
      Status status = Lookup(object, iface, procedure, &routine);
      if (status == kOk) {
        {
          brev::CheckedLock hold(pipe->slotLock);
          while (pipe->active >= pipe->maxCalls) pipe->slotFree.Wait(pipe->slotLock);
          ++pipe->active;
        }
        CallIn in{&object,     procedure, (flags & kFlagAsynchronous) != 0, args.data(), argsSize,
                  body.data(), bodySize, callerPid};
        status = routine(in, &out);
        {
          brev::CheckedLock hold(pipe->slotLock);
          --pipe->active;
        }
        pipe->slotFree.NotifyOne();
        if (out.argsSize > kMaxOutArgs) status = kServerFault;
      }
      SendReply(conn, status, out);
      MemFree(out.body);
      // Keep big request buffers from pinning memory between calls.
      if (body.capacity() > (1u << 20)) std::vector<uint8_t>().swap(body);
    }
  }
  delete conn;
}

void Listen(Pipe* pipe) {
  for (;;) {
    int fd = accept4(pipe->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE ||
          errno == ENOBUFS || errno == ENOMEM) {
        if (errno != EINTR && errno != ECONNABORTED) usleep(10000);
        continue;
      }
      return;
    }
    try {
      std::thread(Serve, pipe, fd).detach();
    } catch (const std::system_error&) {
      close(fd);
    }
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

}  // namespace
}  // namespace detail

using namespace detail;

Status RegisterPipe(const char* pipeName, unsigned maxConcurrentCalls) {
  if (pipeName == nullptr || maxConcurrentCalls == 0) return kInvalidArgument;
  Registry& reg = Reg();
  brev::CheckedLock hold(reg.lock);
  if (reg.pipes.count(pipeName) != 0) return kOk;
  std::string path;
  Status s = SocketPath(pipeName, true, &path);
  if (s != kOk) return s;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
  try {
    std::thread(Listen, pipe).detach();
  } catch (const std::system_error&) {
    close(fd);
    unlink(path.c_str());
    delete pipe;
    return kSystemError;
  }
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

}  // namespace rpc
