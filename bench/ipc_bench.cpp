// IPC speed: IPC_Call round trips against a plain Unix-socket echo with the same
// length-prefixed framing, in the same run, with their ratio; BSER writes and look-ups.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_main.h"
#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_transport.h"

namespace {

// ---- The reference: a plain echo over one Unix stream socket ----

bool ReadAll(int fd, void* dst, size_t n) {
  // Loops even with MSG_WAITALL because recv may still return fewer bytes, for example after a
  // signal. A return of 0 (peer closed) or an error gives false.
  auto* p = static_cast<uint8_t*>(dst);
  while (n > 0) {
    ssize_t got = recv(fd, p, n, MSG_WAITALL);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// A frame is the 4-byte length in host byte order followed by the payload, sent as one gather
// write. A partial send advances the iovecs. For example, with size 10 and 6 bytes sent, the
// header is used up, s=2, first=1, and the payload iovec moves on by 2 with 8 bytes left.
bool WriteFrame(int fd, const void* data, uint32_t size) {
  iovec iov[2] = {{&size, 4}, {const_cast<void*>(data), size}};
  size_t left = 4 + size;
  // Index of the first iovec that still has unsent bytes.
  int first = 0;
  while (left > 0) {
    msghdr msg{};
    msg.msg_iov = iov + first;
    msg.msg_iovlen = 2 - first;
    // With MSG_NOSIGNAL a closed peer yields an error here instead of raising SIGPIPE.
    ssize_t sent = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    left -= static_cast<size_t>(sent);
    size_t s = static_cast<size_t>(sent);
    // With an empty payload, s=0 and iov[1] has length 0, so first reaches 2 and the loop ends
    // once the header has been sent.
    while (first < 2 && s >= iov[first].iov_len) {
      s -= iov[first].iov_len;
      iov[first].iov_len = 0;
      ++first;
    }
    if (first < 2) {
      iov[first].iov_base = static_cast<uint8_t*>(iov[first].iov_base) + s;
      iov[first].iov_len -= s;
    }
  }
  return true;
}

// Reads one frame into buffer (resized to the frame's length).
bool ReadFrame(int fd, std::vector<uint8_t>* buffer) {
  uint32_t size = 0;
  if (!ReadAll(fd, &size, 4)) return false;
  // A zero length gives an empty buffer; ReadAll with n=0 returns true at once.
  buffer->resize(size);
  return ReadAll(fd, buffer->data(), size);
}

// The server thread accepts one connection and echoes frames until a read or write fails. client
// is the connected end. The constructor aborts on setup failure and relies on XDG_RUNTIME_DIR,
// which main sets to a fresh folder so the bind cannot collide.
struct PlainEcho {
  int client = -1;
  PlainEcho() {
    int fds[2];
    // A listening socket in the runtime folder, as the RPC pipes are.
    const std::string path = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/plain-echo";
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener, 4) != 0)
      std::abort();
    std::thread([listener] {
      int fd = accept(listener, nullptr, nullptr);
      std::vector<uint8_t> buffer;
      while (ReadFrame(fd, &buffer) &&
             WriteFrame(fd, buffer.data(), static_cast<uint32_t>(buffer.size()))) {
      }
      close(fd);
    }).detach();
    // connect may run before the thread's accept, because the listen backlog of 4 holds the
    // pending connection.
    fds[0] = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fds[0], reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    client = fds[0];
  }
};

void BM_PlainSocketEcho(benchmark::State& state) {
  // Static, so both payload sizes share one connection and one echo thread.
  static PlainEcho echo;
  std::vector<uint8_t> request(static_cast<size_t>(state.range(0)), 0x5A), reply;
  for (auto _ : state) {
    if (!WriteFrame(echo.client, request.data(), static_cast<uint32_t>(request.size())) ||
        !ReadFrame(echo.client, &reply)) {
      state.SkipWithError("plain echo failed");
      break;
    }
    benchmark::DoNotOptimize(reply.data());
  }
  // Bytes are counted twice: the request sent and the equal-sized reply received.
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

// ---- IPC_Call against an echo server of this process ----

int32_t EchoHandler(IpcServer*, int32_t size, const void* request, int32_t* replySize,
                    void** replyBytes) {
  // The reply is a malloc'd copy of the request, with the same size and the return value 0.
  void* copy = std::malloc(static_cast<size_t>(size));
  std::memcpy(copy, request, static_cast<size_t>(size));
  *replySize = size;
  *replyBytes = copy;
  return 0;
}

struct IpcEcho {
  IpcConnection* connection = nullptr;
  IpcEcho() {
    IpcEndpoint e;
    IpcServer* server = nullptr;
    // Server and client live in this process, and any setup failure aborts.
    if (IPC_MakeEndpoint("BrevHost.1", &e) != 0 || IPC_StartServer(&server, &e, EchoHandler) != 0 ||
        IPC_Connect(&connection, &e) != 0)
      std::abort();
  }
};

void BM_IpcCallEcho(benchmark::State& state) {
  static IpcEcho echo;
  std::vector<uint8_t> request(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    IpcReply* reply = nullptr;
    if (IPC_Call(echo.connection, static_cast<int32_t>(request.size()), request.data(), &reply) !=
            0 ||
        IPC_ReplySize(reply) != state.range(0)) {
      state.SkipWithError("IPC_Call failed");
      break;
    }
    benchmark::DoNotOptimize(IPC_ReplyData(reply));
    IPC_FreeReply(reply);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

// Real time is used because the echo work happens on another thread, outside this thread's
// processor time.
BENCHMARK(BM_PlainSocketEcho)->Arg(64)->Arg(64 * 1024)->UseRealTime();
BENCHMARK(BM_IpcCallEcho)->Arg(64)->Arg(64 * 1024)->UseRealTime();

// ---- BSER on a 10-entry message ----

const char* const kNames[10] = {"_msgName", "version", "pid",  "path", "options",
                                "command",  "window",  "data", "hook", "last"};

// Each entry is stored under kNames, in that order, so BM_MsgGet10 looks up every one of them.
void Fill(IpcMessage* m) {
  static const uint8_t raw[16] = {};
  MSG_Put(m, kNames[0], BSER_STRING, "HotKeysCommand");
  MSG_Put(m, kNames[1], BSER_INT32, 0x10000);
  MSG_Put(m, kNames[2], BSER_INT64, int64_t{123456789});
  MSG_Put(m, kNames[3], BSER_STRING, "Z:\\home\\user\\Documents\\lettre.txt");
  MSG_Put(m, kNames[4], BSER_INT32, 2);
  MSG_Put(m, kNames[5], BSER_INT32, 17);
  MSG_Put(m, kNames[6], BSER_INT32, 4242);
  MSG_Put(m, kNames[7], BSER_BINARY, raw, 16);
  MSG_Put(m, kNames[8], BSER_STRING, "brevhook.dll");
  MSG_Put(m, kNames[9], BSER_INT32, -1);
}

void BM_MsgPut10(benchmark::State& state) {
  for (auto _ : state) {
    // Creation and freeing sit inside the loop, so allocation is part of the measured cost.
    IpcMessage* m = MSG_Create(0);
    Fill(m);
    benchmark::DoNotOptimize(MSG_Data(m));
    MSG_Free(m);
  }
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_MsgPut10);

void BM_MsgGet10(benchmark::State& state) {
  // The message and reader are built once outside the loop, so only the look-ups are timed. The
  // reader is closed before the message is freed.
  IpcMessage* m = MSG_Create(0);
  Fill(m);
  IpcMessageReader* r = MSG_OpenReader(MSG_Data(m), MSG_Size(m), 0);
  for (auto _ : state) {
    int32_t kind = 0, size = 0;
    for (const char* name : kNames) {
      MSG_GetInfo(r, name, &kind, &size);
      benchmark::DoNotOptimize(size);
    }
  }
  state.SetItemsProcessed(state.iterations() * 10);
  MSG_CloseReader(r);
  MSG_Free(m);
}
BENCHMARK(BM_MsgGet10);

}  // namespace

int main(int argc, char** argv) {
  // A private runtime folder for the pipes of this run.
  char base[] = "/tmp/brev-ipc-bench-XXXXXX";
  if (mkdtemp(base) == nullptr) return 1;
  const std::string run = std::string(base) + "/run";
  // The run folder is made owner-only, and XDG_RUNTIME_DIR is set before RunAll so PlainEcho binds
  // inside it.
  std::filesystem::create_directory(run);
  std::filesystem::permissions(run, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  brev_bench::MedianReporter reporter;
  const bool ran = brev_bench::RunAll(argc, argv, &reporter);
  std::error_code ignored;
  // remove_all takes an error_code so a failed cleanup cannot throw, and it runs before ran is
  // checked.
  std::filesystem::remove_all(base, ignored);
  if (!ran) return 1;
  // IPC_Call / plain socket per size.
  for (const char* size : {"64", "65536"}) {
    // UseRealTime adds the "/real_time" suffix to the reported names. Sizes where either time is
    // missing are skipped.
    const double plain = reporter.Time(std::string("BM_PlainSocketEcho/") + size + "/real_time");
    const double ipc = reporter.Time(std::string("BM_IpcCallEcho/") + size + "/real_time");
    if (plain <= 0 || ipc <= 0) continue;
    std::printf("IPC_Call / plain socket, %s bytes: %.2f (target at most 1.5)\n", size,
                ipc / plain);
  }
  return 0;
}
