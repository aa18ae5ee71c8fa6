/*
 * Shared plumbing of the RPC client and server: status text, UUID parsing, allocation,
 * little-endian field access, and the socket-file location of each pipe inside a private folder.
 * Connect maps a pipe name to a hashed socket path, connects with an optional deadline, checks
 * that the peer runs under the same user, sends a hello naming the pipe in full and reads a 4-byte
 * status. ReadReply then reads one framed reply from that Conn. A nonzero Conn deadline turns
 * reads and writes into non-blocking attempts paced by poll; deadline 0 blocks without limit.
 * RequestBuffer capacities are summed in one process-wide counter that a test hook reads.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "standins/private_folder.h"
#include "standins/rpc/rpc_internal.h"
#include "standins/rpc/rpc_test.h"

namespace rpc {

const char* StatusText(Status status) {
  switch (status) {
    case kOk: return "ok";
    case kInvalidArgument: return "invalid argument";
    case kOutOfMemory: return "out of memory";
    case kNameTooLong: return "name too long";
    case kServerUnavailable: return "server unavailable";
    case kAccessDenied: return "access denied";
    case kAddressInUse: return "pipe served by another process";
    case kUnknownInterface: return "unknown interface";
    case kProcedureOutOfRange: return "procedure out of range";
    case kCallFailed: return "call failed";
    case kProtocolError: return "protocol error";
    case kAlreadyRegistered: return "already registered";
    case kNotRegistered: return "not registered";
    case kCallPending: return "call pending";
    case kServerFault: return "server fault";
    case kSystemError: return "system error";
    case kCallTimedOut: return "call timed out";
    case kTurnHeldUp: return "registration turn held up by another process";
  }
  // Reached for values outside the enum, such as a status cast from bytes received off the wire.
  return "unknown status";
}

// Accepts exactly 8-4-4-4-12 hex digits, with dashes at 8, 13, 18 and 23, in either letter case.
// Each pair of digits becomes one byte in text order, so "0011…" gives bytes[0] = 0x00 and
// bytes[1] = 0x11. On failure, `out` may already be partly written.
Status UuidFromString(const char* text, Uuid* out) {
  if (text == nullptr || out == nullptr) return kInvalidArgument;
  if (std::strlen(text) != 36) return kInvalidArgument;
  int byte = 0;
  for (int i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return kInvalidArgument;
      ++i;
      continue;
    }
    int value = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = text[i + k];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return kInvalidArgument;
      value = value * 16 + d;
    }
    out->bytes[byte++] = static_cast<uint8_t>(value);
    i += 2;
  }
  return kOk;
}

// A request for 0 bytes asks malloc for 1, so a null result only ever means failure.
void* MemAllocate(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void MemFree(void* block) { std::free(block); }

namespace detail {

// Monotonic milliseconds, so deadlines are not moved by changes to the wall clock.
int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

namespace {
// Sum of the capacities of all live RequestBuffers.
std::atomic<size_t> g_requestBytesHeld{0};
}  // namespace

// Grows to exactly `size` and never shrinks. Example: capacity 100 and Reserve(300) add 200 to the
// counter. If realloc fails, the old block and capacity stay as they were.
bool RequestBuffer::Reserve(size_t size) {
  if (size <= capacity_) return true;
  auto* grown = static_cast<uint8_t*>(std::realloc(data_, size));
  if (grown == nullptr) return false;
  g_requestBytesHeld += size - capacity_;
  data_ = grown;
  capacity_ = size;
  return true;
}

void RequestBuffer::Release() {
  std::free(data_);
  g_requestBytesHeld -= capacity_;
  data_ = nullptr;
  capacity_ = 0;
}

// The Put and Get helpers store and read fields little-endian, low byte first.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string Base() { return standin_folder::PrivateFolderPath("rpc"); }

// FNV-1a, 64 bits: socket names stay short whatever the pipe name; the hello names the
// pipe in full, so a collision is refused, never misrouted.
uint64_t Hash(const std::string& s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// An empty Base means no private folder. If the folder is missing and creation was not asked for,
// no server has made it yet, so the result is kServerUnavailable. An existing folder must also
// pass IsPrivateFolder.
Status SocketFolder(bool create, std::string* path) {
  *path = Base();
  if (path->empty()) return kAccessDenied;  // no private folder for this session
  if (create && !session_folder::MakePrivateFolder(*path))
    return errno == EACCES ? kAccessDenied : kSystemError;
  if (access(path->c_str(), F_OK) != 0 && errno == ENOENT) return kServerUnavailable;
  return standin_folder::IsPrivateFolder(*path) ? kOk : kAccessDenied;
}

std::string SocketFileName(const std::string& pipeName) {
  // "/np-" plus 16 hex digits is 20 characters, which with the terminator fits in 24.
  char name[24];
  std::snprintf(name, sizeof name, "/np-%016llx", static_cast<unsigned long long>(Hash(pipeName)));
  return name;
}

Status SocketPath(const std::string& pipeName, bool create, std::string* path) {
  if (pipeName.empty() || pipeName.size() > kMaxPipeName) return kNameTooLong;
  Status s = SocketFolder(create, path);
  if (s != kOk) return s;
  *path += SocketFileName(pipeName);
  // `>=` leaves room for the terminator, which Connect copies into sun_path with path.size() + 1
  // bytes.
  if (path->size() >= sizeof(sockaddr_un::sun_path)) return kNameTooLong;
  return kOk;
}

std::string HelloBytes(const std::string& pipeName) {
  // Layout: the four magic letters, a 4-byte protocol number, a 2-byte name length, then the name
  // bytes.
  std::string hello = "BRPC";
  uint8_t b[6];
  Put32(b, kProtocol);
  Put16(b + 4, static_cast<uint16_t>(pipeName.size()));
  hello.append(reinterpret_cast<char*>(b), 6);
  hello += pipeName;
  return hello;
}

Status CheckPeer(int fd, uint32_t* pid) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return kSystemError;
  // A peer running under a different effective user is refused before any bytes are exchanged.
  if (cred.uid != geteuid()) return kAccessDenied;
  if (pid != nullptr) *pid = static_cast<uint32_t>(cred.pid);
  return kOk;
}

Conn::~Conn() {
  if (fd_ >= 0) close(fd_);
}

// Serves buffered bytes first, then refills the buffer only once it is empty. With a deadline set,
// each recv is non-blocking after WaitReady, and EAGAIN loops back to wait again. A return of 0
// means the peer closed and counts as failure.
bool Conn::ReadExact(void* dst, size_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  while (n > 0) {
    if (start_ < end_) {
      size_t take = end_ - start_ < n ? end_ - start_ : n;
      std::memcpy(out, buffer_ + start_, take);
      start_ += take;
      out += take;
      n -= take;
      continue;
    }
    if (deadline_ != 0 && !WaitReady(POLLIN)) return false;
    // Large remainders go straight to the destination; small ones through the buffer.
    const bool direct = n >= sizeof buffer_;
    const int flags = deadline_ != 0 ? MSG_DONTWAIT : 0;
    ssize_t got = direct ? recv(fd_, out, n, flags) : recv(fd_, buffer_, sizeof buffer_, flags);
    if (got < 0 && (errno == EINTR || (flags != 0 && (errno == EAGAIN || errno == EWOULDBLOCK))))
      continue;
    if (got <= 0) return false;
    if (direct) {
      out += got;
      n -= static_cast<size_t>(got);
    } else {
      start_ = 0;
      end_ = static_cast<size_t>(got);
    }
  }
  return true;
}

// Polls in slices of at most 60 s until the deadline and sets timedOut_ once it passes. Example:
// 200 ms left gives poll(…, 200). Only meaningful with a nonzero deadline.
bool Conn::WaitReady(short events) {
  for (;;) {
    const int64_t left = deadline_ - NowMs();
    if (left <= 0) {
      timedOut_ = true;
      return false;
    }
    pollfd p{fd_, events, 0};
    const int n = poll(&p, 1, left > 60000 ? 60000 : static_cast<int>(left));
    if (n > 0) return true;  // ready, or an error or hang-up that the next call reports
    if (n < 0 && errno != EINTR) return false;
  }
}

// Chunks double: kFirstChunk, then as much as has already been read. With K = kFirstChunk,
// capacity goes K, 2K, 4K…, and the last chunk is cut to what remains. Memory follows the bytes
// that actually arrive, not the claimed n.
bool Conn::ReadGrowing(RequestBuffer* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    size_t chunk = got < kFirstChunk ? kFirstChunk : got;
    if (chunk > n - got) chunk = n - got;
    if (!out->Reserve(got + chunk) || !ReadExact(out->data() + got, chunk)) return false;
    got += chunk;
  }
  return true;
}

// MSG_NOSIGNAL makes a closed peer give EPIPE rather than raise SIGPIPE. writeError_ keeps that
// errno, or ETIMEDOUT when the deadline passed.
bool Conn::WriteAll(const void* a, size_t na, const void* b, size_t nb, const void* c, size_t nc) {
  iovec iov[3] = {
      {const_cast<void*>(a), na}, {const_cast<void*>(b), nb}, {const_cast<void*>(c), nc}};
  int first = 0;
  while (first < 3) {
    if (iov[first].iov_len == 0) {
      ++first;
      continue;
    }
    msghdr msg{};
    msg.msg_iov = iov + first;
    msg.msg_iovlen = 3 - first;
    ssize_t sent = sendmsg(fd_, &msg, MSG_NOSIGNAL | (deadline_ != 0 ? MSG_DONTWAIT : 0));
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (deadline_ != 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (WaitReady(POLLOUT)) continue;
        writeError_ = ETIMEDOUT;
        return false;
      }
      writeError_ = errno;
      return false;
    }
    size_t left = static_cast<size_t>(sent);
    // Example: pieces of 52, 10 and 0 bytes with 57 sent. The first piece is used up, the second
    // advances by 5 with 5 left, and the empty third is skipped by the outer loop.
    while (first < 3 && left >= iov[first].iov_len) {
      left -= iov[first].iov_len;
      iov[first].iov_len = 0;
      ++first;
    }
    if (first < 3) {
      iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
  return true;
}

// connect() that gives up at the deadline: a server whose listen queue is full makes a
// blocking connect wait, a non-blocking one answer EAGAIN until there is room.
int ConnectBy(int fd, const sockaddr_un& addr, int64_t deadline) {
  const auto* a = reinterpret_cast<const sockaddr*>(&addr);
  // With no deadline, connect blocks and is only retried when interrupted.
  if (deadline == 0) {
    int rc;
    do rc = connect(fd, a, sizeof addr);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
  }
  const int mode = fcntl(fd, F_GETFL);
  if (mode < 0 || fcntl(fd, F_SETFL, mode | O_NONBLOCK) != 0) return errno;
  int err = 0;
  for (;;) {
    if (connect(fd, a, sizeof addr) == 0) break;
    err = errno;
    if (err != EAGAIN && err != EINTR) break;
    if (NowMs() >= deadline) {
      err = ETIMEDOUT;
      break;
    }
    // While the listen queue is full, the connect is retried every 10 ms.
    usleep(10000);
    err = 0;
  }
  // Blocking mode is restored on success, so reads and writes after the deadline is cleared block
  // as expected.
  if (err == 0 && fcntl(fd, F_SETFL, mode) != 0) err = errno;
  return err;
}

Status Connect(const std::string& pipeName, int64_t deadline, Conn** out, uint32_t* serverPid) {
  std::string path;
  Status s = SocketPath(pipeName, false, &path);
  if (s != kOk) return s;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kSystemError;
  Conn* conn = new (std::nothrow) Conn(fd);
  if (conn == nullptr) {
    close(fd);
    return kOutOfMemory;
  }
  conn->SetDeadline(deadline);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Fits because SocketPath already checked the path length against sun_path.
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (const int err = ConnectBy(fd, addr, deadline); err != 0) {
    delete conn;
    return (err == ENOENT || err == ECONNREFUSED) ? kServerUnavailable
           : (err == EACCES || err == EPERM)      ? kAccessDenied
           : err == ETIMEDOUT                     ? kCallTimedOut
                                                  : kSystemError;
  }
  // serverPid may be null; CheckPeer only writes it when it is not.
  s = CheckPeer(fd, serverPid);
  if (s != kOk) {
    delete conn;
    return s;
  }
  // A server that refuses us may answer before our hello is through: its answer counts.
  const std::string hello = HelloBytes(pipeName);
  conn->WriteAll(hello.data(), hello.size());
  uint8_t welcome[4];
  if (!conn->ReadExact(welcome, 4)) {
    const bool late = conn->TimedOut();
    delete conn;
    return late ? kCallTimedOut : kServerUnavailable;
  }
  // The server's first word is a Status. Any value but kOk is returned to the caller as is.
  s = static_cast<Status>(Get32(welcome));
  if (s != kOk) {
    delete conn;
    return s;
  }
  *out = conn;
  return kOk;
}

// Header: a length counting bytes after the length field at 0, the remote status at 4 and the args
// size at 8. With length L and args A, the body is L − (kReplyFixed − 4) − A bytes. L is widened
// to 64 bits, and the checks keep each subtraction from going below zero.
Status ReadReply(Conn* conn, CallReply* reply, Status* remoteStatus) {
  uint8_t fixed[kReplyFixed];
  if (!conn->ReadExact(fixed, sizeof fixed)) return conn->TimedOut() ? kCallTimedOut : kCallFailed;
  const uint64_t length = Get32(fixed);
  const uint32_t argsSize = Get32(fixed + 8);
  if (length < kReplyFixed - 4 || argsSize > kMaxOutArgs || argsSize > length - (kReplyFixed - 4))
    return kProtocolError;
  const size_t bodySize = static_cast<size_t>(length - (kReplyFixed - 4) - argsSize);
  *remoteStatus = static_cast<Status>(Get32(fixed + 4));
  reply->argsSize = argsSize;
  reply->body = nullptr;
  reply->bodySize = 0;
  // The args are read into reply's fixed array, which kMaxOutArgs bounds.
  if (argsSize > 0 && !conn->ReadExact(reply->args, argsSize))
    return conn->TimedOut() ? kCallTimedOut : kCallFailed;
  // The body grows as its bytes arrive: a peer's claimed length alone allocates nothing.
  size_t got = 0;
  uint8_t* body = nullptr;
  while (got < bodySize) {
    size_t chunk = got < kFirstChunk ? kFirstChunk : got;
    if (chunk > bodySize - got) chunk = bodySize - got;
    auto* grown =
        static_cast<uint8_t*>(got == 0 ? MemAllocate(chunk) : std::realloc(body, got + chunk));
    if (grown == nullptr) {
      MemFree(body);
      return kOutOfMemory;
    }
    body = grown;
    if (!conn->ReadExact(body + got, chunk)) {
      MemFree(body);
      return conn->TimedOut() ? kCallTimedOut : kCallFailed;
    }
    got += chunk;
  }
  reply->body = body;
  reply->bodySize = bodySize;
  return kOk;
}

}  // namespace detail

namespace test {

// Test hooks expose internal paths, the hello bytes and the buffer byte counter.
std::string SocketFolder() { return detail::Base(); }

std::string SocketPathForPipe(const char* pipeName) {
  return detail::Base() + detail::SocketFileName(pipeName);
}

std::string HelloFor(const char* pipeName) { return detail::HelloBytes(pipeName); }

size_t RequestBytesHeld() { return detail::g_requestBytesHeld; }

}  // namespace test
}  // namespace rpc
