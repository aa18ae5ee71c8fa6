// Pieces shared by the client and server halves of the RPC stand-in: the socket folder, the
// connection with its buffered reads, and the frame layouts.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "standins/rpc/rpc_runtime.h"

namespace rpc::detail {

// Frames, all integers little-endian:
//   hello   "BRPC", u32 protocol 1, u16 pipe name length, pipe name   (client -> server)
//   welcome u32 status                                                (server -> client)
//   request u32 length of what follows, u32 procedure, interface uuid[16], u16 major,
//           u16 minor, object uuid[16], u32 flags (bit 0 asynchronous), u32 args size,
//           args, body (the rest)
//   reply   u32 length of what follows, u32 status, u32 args size, args, body (the rest)
constexpr uint32_t kProtocol = 1;
constexpr size_t kRequestFixed = 4 + 4 + 16 + 2 + 2 + 16 + 4 + 4;
constexpr size_t kReplyFixed = 4 + 4 + 4;
constexpr uint32_t kFlagAsynchronous = 1;
constexpr size_t kMaxArgs = 64 * 1024;
// The largest length word of a request the server reads (kMaxCallBytes, rpc_runtime.h).
constexpr uint64_t kMaxRequestLength = kRequestFixed - 4 + kMaxCallBytes;
constexpr size_t kMaxPipeName = 255;

// CLOCK_MONOTONIC in milliseconds: the clock of every deadline here.
int64_t NowMs();

void Put16(uint8_t* p, uint16_t v);
void Put32(uint8_t* p, uint32_t v);
uint16_t Get16(const uint8_t* p);
uint32_t Get32(const uint8_t* p);

// The per-user folder of sockets. create: make it when missing (servers). Checks that it is
// a real directory of ours that nobody else may enter.
std::string Base();  // the folder's path, unchecked
std::string SocketFileName(const std::string& pipeName);
Status SocketFolder(bool create, std::string* path);
Status SocketPath(const std::string& pipeName, bool create, std::string* path);
std::string HelloBytes(const std::string& pipeName);
// 0 when the peer of a connected socket runs under our user id; *pid (optional) is then its
// process.
Status CheckPeer(int fd, uint32_t* pid = nullptr);

// The bytes of one request on the server, grown as they arrive. What every such buffer holds
// is counted (rpc::test::RequestBytesHeld), so that tests see a failed request give it back.
class RequestBuffer {
 public:
  RequestBuffer() = default;
  ~RequestBuffer() { Release(); }
  RequestBuffer(const RequestBuffer&) = delete;
  RequestBuffer& operator=(const RequestBuffer&) = delete;

  uint8_t* data() { return data_; }
  size_t capacity() const { return capacity_; }
  // Room for at least size bytes, keeping those held; false when memory fails.
  bool Reserve(size_t size);
  void Release();

 private:
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
};

// One connected socket with a read buffer.
class Conn {
 public:
  explicit Conn(int fd) : fd_(fd) {}
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  int fd() const { return fd_; }
  // Reads and writes fail once this CLOCK_MONOTONIC time (NowMs) has passed; 0: never.
  void SetDeadline(int64_t atMs) {
    deadline_ = atMs;
    timedOut_ = false;
  }
  // The last read or write failed because the deadline had passed.
  bool TimedOut() const { return timedOut_; }
  bool ReadExact(void* dst, size_t n);
  // Sends every byte of up to three pieces.
  bool WriteAll(const void* a, size_t na, const void* b = nullptr, size_t nb = 0,
                const void* c = nullptr, size_t nc = 0);
  // errno of the last failed write (EPIPE when the peer had gone).
  int lastWriteError() const { return writeError_; }
  // Reads n bytes into a buffer, growing it only as the bytes arrive, so that a peer's
  // claimed length alone never makes us allocate.
  bool ReadGrowing(RequestBuffer* out, size_t n);
  // Bytes already received and not yet read.
  bool Buffered() const { return start_ < end_; }

 private:
  // Waits until the socket is ready for events within the deadline; false once it passed.
  bool WaitReady(short events);

  int fd_;
  int writeError_ = 0;
  int64_t deadline_ = 0;
  bool timedOut_ = false;
  size_t start_ = 0, end_ = 0;
  uint8_t buffer_[16384];
};

// Connects to a pipe: folder check, connect, peer check, hello. With a deadline (NowMs time,
// 0: none) a server that does not let us in by then gives kCallTimedOut; the connection
// returned keeps that deadline. *serverPid (optional) is set to the process listening on the
// pipe once the peer check passed, also when the hello fails after it.
Status Connect(const std::string& pipeName, int64_t deadline, Conn** out,
               uint32_t* serverPid = nullptr);

constexpr size_t kFirstChunk = 256 * 1024;

// Reads one reply frame. The body goes to MemAllocate'd memory. kCallTimedOut when the
// connection's deadline passes first.
Status ReadReply(Conn* conn, CallReply* reply, Status* remoteStatus);

}  // namespace rpc::detail
