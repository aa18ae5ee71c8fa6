#include "standins/rpc/rpc_runtime.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "standins/debugout/debugout_test.h"
#include "standins/rpc/rpc_test.h"
#include "standins/rpc/rpc_test_env.h"
#include "standins/testenv/scoped_variable.h"

namespace {

auto* const g_env = rpc::test::InstallPrivateRuntime();

rpc::Uuid U(const char* text) {
  rpc::Uuid u{};
  EXPECT_EQ(rpc::UuidFromString(text, &u), rpc::kOk) << text;
  return u;
}

const rpc::InterfaceId kIface{U("3EB4F939-2517-425B-A82F-F4A52EDB290F"), 1, 0};

// Procedure 0 echoes args and body; 1 fails; 2 blocks until released; 3 reports its object.
std::mutex g_gateLock;
std::condition_variable g_gateChanged;
int g_inside = 0;
int g_maxInside = 0;
bool g_open = false;

void CloseGate() {
  std::lock_guard<std::mutex> hold(g_gateLock);
  g_open = false;
  g_inside = g_maxInside = 0;
}

rpc::Status Echo(const rpc::CallIn& in, rpc::CallOut* out) {
  out->argsSize = in.argsSize < rpc::kMaxOutArgs ? in.argsSize : rpc::kMaxOutArgs;
  if (out->argsSize > 0) std::memcpy(out->args, in.args, out->argsSize);
  if (in.bodySize > 0) {
    out->body = rpc::MemAllocate(in.bodySize);
    std::memcpy(out->body, in.body, in.bodySize);
    out->bodySize = in.bodySize;
  }
  return rpc::kOk;
}

rpc::Status Fail(const rpc::CallIn&, rpc::CallOut* out) {
  out->body = rpc::MemAllocate(10);  // released by the run time, not sent
  out->bodySize = 10;
  return rpc::kServerFault;
}

rpc::Status Gate(const rpc::CallIn&, rpc::CallOut* out) {
  std::unique_lock<std::mutex> hold(g_gateLock);
  ++g_inside;
  if (g_inside > g_maxInside) g_maxInside = g_inside;
  g_gateChanged.notify_all();
  g_gateChanged.wait(hold, [] { return g_open; });
  --g_inside;
  out->argsSize = 0;
  return rpc::kOk;
}

rpc::Status Object(const rpc::CallIn& in, rpc::CallOut* out) {
  std::memcpy(out->args, in.object->bytes, 16);
  out->argsSize = 16;
  out->args[16] = in.asynchronous ? 1 : 0;
  out->argsSize = 17;
  return rpc::kOk;
}

const rpc::Routine kRoutines[] = {Echo, Fail, Gate, Object};

// Serves kIface for an object under a pipe of its own.
struct Served {
  std::string pipe;
  rpc::Uuid object;
};

Served Serve(const char* pipe, const char* object) {
  Served s{pipe, U(object)};
  EXPECT_EQ(rpc::RegisterPipe(pipe, 10), rpc::kOk);
  EXPECT_EQ(rpc::SetObjectType(s.object, s.object), rpc::kOk);
  EXPECT_EQ(rpc::RegisterInterface(kIface, s.object, kRoutines, 4), rpc::kOk);
  return s;
}

struct BindingHolder {
  rpc::Binding* b = nullptr;
  BindingHolder(const std::string& pipe, const rpc::Uuid& object) {
    EXPECT_EQ(rpc::BindingCreate(pipe.c_str(), object, &b), rpc::kOk);
  }
  ~BindingHolder() { rpc::BindingFree(b); }
};

TEST(RpcUuid, ParsesTextForm) {
  rpc::Uuid u{};
  EXPECT_EQ(rpc::UuidFromString("cc391d7e-4b67-44c4-9D14-A8C8EDCFC108", &u), rpc::kOk);
  EXPECT_EQ(u.bytes[0], 0xCC);
  EXPECT_EQ(u.bytes[15], 0x08);
  for (const char* bad :
       {"", "CC391D7E4B6744c49D14A8C8EDCFC108", "CC391D7E-4B67-44c4-9D14-A8C8EDCFC10",
        "CC391D7E-4B67-44c4-9D14-A8C8EDCFC1088", "GC391D7E-4B67-44c4-9D14-A8C8EDCFC108"})
    EXPECT_EQ(rpc::UuidFromString(bad, &u), rpc::kInvalidArgument) << bad;
}

TEST(RpcCall, ArgsAndBodiesTravelBothWays) {
  Served s = Serve("\\pipe\\t\\echo", "EE136EEE-6BE5-40ae-9DF0-8BD71C21AC36");
  BindingHolder b(s.pipe, s.object);
  for (size_t size : {size_t{0}, size_t{64}, size_t{100000}, size_t{3} << 20}) {
    std::vector<uint8_t> body(size);
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<uint8_t>(i * 7);
    const char args[] = "arguments";
    rpc::CallReply reply{};
    ASSERT_EQ(rpc::Call(b.b, kIface, 0, {args, sizeof args}, {body.data(), size}, &reply),
              rpc::kOk);
    EXPECT_EQ(reply.argsSize, sizeof args);
    EXPECT_STREQ(reinterpret_cast<char*>(reply.args), args);
    ASSERT_EQ(reply.bodySize, size);
    if (size > 0) {
      EXPECT_EQ(std::memcmp(reply.body, body.data(), size), 0);
    }
    rpc::MemFree(reply.body);
  }
  rpc::CallReply reply{};
  ASSERT_EQ(rpc::Call(b.b, kIface, 3, {nullptr, 0}, {nullptr, 0}, &reply), rpc::kOk);
  EXPECT_EQ(std::memcmp(reply.args, s.object.bytes, 16), 0);
  EXPECT_EQ(reply.args[16], 0);
}

TEST(RpcCall, FailuresAreStatuses) {
  Served s = Serve("\\pipe\\t\\fail", "DD066EBD-384F-49bb-BD38-CFD006B7B203");
  rpc::CallReply reply{};
  {
    BindingHolder nobody("\\pipe\\t\\nobody", s.object);
    EXPECT_EQ(rpc::Call(nobody.b, kIface, 0, {}, {}, &reply), rpc::kServerUnavailable);
  }
  BindingHolder b(s.pipe, s.object);
  EXPECT_EQ(rpc::Call(b.b, kIface, 1, {}, {}, &reply), rpc::kServerFault);
  EXPECT_EQ(reply.body, nullptr);
  EXPECT_EQ(rpc::Call(b.b, kIface, 4, {}, {}, &reply), rpc::kProcedureOutOfRange);
  rpc::InterfaceId v2 = kIface;
  v2.major = 2;
  EXPECT_EQ(rpc::Call(b.b, v2, 0, {}, {}, &reply), rpc::kUnknownInterface);
  // The pipe is there but the object is not served: dispatch is by object, then type.
  BindingHolder other(s.pipe, U("00000000-0000-0000-0000-000000000001"));
  EXPECT_EQ(rpc::Call(other.b, kIface, 0, {}, {}, &reply), rpc::kUnknownInterface);
  // The connection survives failed calls.
  EXPECT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kOk);
  const std::string longName = "\\pipe\\" + std::string(250, 'x');
  rpc::Binding* none = nullptr;
  EXPECT_EQ(rpc::BindingCreate(longName.c_str(), s.object, &none), rpc::kNameTooLong);
  EXPECT_EQ(rpc::RegisterPipe(longName.c_str(), 10), rpc::kNameTooLong);
}

TEST(RpcRegistration, PipesAndInterfacesCount) {
  Served s = Serve("\\pipe\\t\\reg", "CC391D7E-4B67-44c4-9D14-A8C8EDCFC108");
  EXPECT_EQ(rpc::RegisterPipe(s.pipe.c_str(), 10), rpc::kOk);  // again, in the same process
  EXPECT_EQ(rpc::RegisterInterface(kIface, s.object, kRoutines, 4), rpc::kOk);
  const rpc::Routine otherTable[] = {Fail};
  EXPECT_EQ(rpc::RegisterInterface(kIface, s.object, otherTable, 1), rpc::kAlreadyRegistered);
  BindingHolder b(s.pipe, s.object);
  rpc::CallReply reply{};
  EXPECT_EQ(rpc::UnregisterInterface(kIface, s.object), rpc::kOk);
  EXPECT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kOk);
  EXPECT_EQ(rpc::UnregisterInterface(kIface, s.object), rpc::kOk);
  EXPECT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kUnknownInterface);
  EXPECT_EQ(rpc::UnregisterInterface(kIface, s.object), rpc::kNotRegistered);
}

TEST(RpcRegistration, StaleSocketIsReplaced) {
  const char* pipe = "\\pipe\\t\\stale";
  const std::string folder = rpc::test::SocketFolder();
  mkdir(folder.c_str(), 0700);
  const std::string path = rpc::test::SocketPathForPipe(pipe);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);  // a socket file nobody listens on
  rpc::Uuid object = U("00000000-0000-0000-0000-0000000000AA");
  {
    BindingHolder b(pipe, object);
    rpc::CallReply reply{};
    EXPECT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kServerUnavailable);
  }
  Served s = Serve(pipe, "00000000-0000-0000-0000-0000000000AA");
  BindingHolder b(pipe, object);
  rpc::CallReply reply{};
  EXPECT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kOk);
}

// A server of another process halfway through its start, its socket bound but not listening
// yet, holds its turn on the socket folder: a registration waits for the turn, then finds the
// pipe served, rather than take that socket for one left by an ended process and replace it.
TEST(RpcRegistration, ARegistrationWaitsForAServerHalfwayThroughItsStart) {
  const char* pipe = "\\pipe\\t\\starting";
  const std::string folder = rpc::test::SocketFolder();
  mkdir(folder.c_str(), 0700);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(flock(dir, LOCK_EX), 0);
  const int other = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, rpc::test::SocketPathForPipe(pipe).c_str());
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  std::atomic<bool> done{false};
  std::atomic<int32_t> status{rpc::kOk};
  std::thread registration([&] {
    status = rpc::RegisterPipe(pipe, 10);
    done = true;
  });
  // Until it waits for the folder, or went ahead without.
  while (!done && rpc::test::RegistrationsWaitingForTurn() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(listen(other, 8), 0);
  close(dir);
  registration.join();
  EXPECT_EQ(status, rpc::kAddressInUse);
  close(other);
}

// A process stopped (or hung) inside its registration turn holds up the registrations of the
// session for a limited time only: a later one gives up with kTurnHeldUp, and while it waits,
// the pipes this process already serves go on answering.
TEST(RpcRegistration, AProcessStoppedInItsTurnHoldsRegistrationsUpForALimitedTime) {
  constexpr int64_t kLimitMs = 1500;
  const brev_testing::ScopedVariable limit("BREVORAN_RPC_TURN_MS", std::to_string(kLimitMs));
  Served s = Serve("\\pipe\\t\\serving", "00000000-0000-0000-0000-0000000000AC");
  const pid_t holder = rpc::test::StopAProcessInItsTurn();
  ASSERT_GT(holder, 0);
  struct EndAtExit {
    pid_t pid;
    void End() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);  // its turn is given back
      pid = -1;
    }
    ~EndAtExit() { End(); }
  } end{holder};

  std::atomic<bool> done{false};
  std::atomic<int32_t> status{rpc::kOk};
  std::atomic<int64_t> tookMs{-1};
  std::thread registration([&] {
    const auto start = std::chrono::steady_clock::now();
    status = rpc::RegisterPipe("\\pipe\\t\\after-the-stopped-one", 10);
    tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now() - start)
                 .count();
    done = true;
  });
  while (!done && rpc::test::RegistrationsWaitingForTurn() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    BindingHolder b(s.pipe, s.object);
    EXPECT_EQ(rpc::BindingSetTimeout(b.b, 10000), rpc::kOk);
    rpc::CallReply reply{};
    EXPECT_EQ(rpc::Call(b.b, kIface, 0, {"ping", 4}, {}, &reply), rpc::kOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply.args), reply.argsSize), "ping");
    rpc::MemFree(reply.body);
  }
  // Ended by the test whatever happens, which ends any wait for its turn.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  end.End();
  registration.join();
  EXPECT_EQ(status, rpc::kTurnHeldUp);
  EXPECT_GE(tookMs, kLimitMs);
  EXPECT_LT(tookMs, kLimitMs + 5000);
  EXPECT_EQ(rpc::test::RegistrationsWaitingForTurn(), 0);
  // Nothing was made: once the holder is gone, the same registration goes through.
  EXPECT_NE(access(rpc::test::SocketPathForPipe("\\pipe\\t\\after-the-stopped-one").c_str(), F_OK),
            0);
  EXPECT_EQ(rpc::RegisterPipe("\\pipe\\t\\after-the-stopped-one", 10), rpc::kOk);
}

// A stuck process's holder, ended (SIGKILL, waited for) when the scope ends, if not before.
struct StoppedHolder {
  StoppedHolder() : pid(rpc::test::StopAProcessInItsTurn()) {}
  ~StoppedHolder() { End(); }
  void End() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  pid_t pid;
};

// A registration on a thread of its own: its status once done.
struct Registering {
  explicit Registering(const char* pipe)
      : thread([this, pipe] {
          status = rpc::RegisterPipe(pipe, 10);
          done = true;
        }) {}
  ~Registering() {
    if (thread.joinable()) thread.join();
  }
  // Until it waits for its turn, or is done without waiting.
  void UntilWaitingOrDone() {
    while (!done && rpc::test::RegistrationsWaitingForTurn() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Until done, or 20 seconds at most.
  void UntilDone() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::atomic<bool> done{false};
  std::atomic<int32_t> status{rpc::kOk};
  std::thread thread;
};

// The registrations of a process share one wait for a turn that a stuck process keeps: once it
// has run out, a later registration gives up at once, whatever limit is then set, so a start
// that registers several pipes waits once. Once the turn has been given, a new wait starts.
TEST(RpcRegistration, TheRegistrationsOfAProcessShareOneWaitForAStuckTurn) {
  ASSERT_EQ(rpc::RegisterPipe("\\pipe\\t\\shared-wait-before", 10), rpc::kOk);  // no wait running
  brev_testing::ScopedVariable limit("BREVORAN_RPC_TURN_MS", "200");
  {
    StoppedHolder holder;
    ASSERT_GT(holder.pid, 0);
    EXPECT_EQ(rpc::RegisterPipe("\\pipe\\t\\shared-wait-first", 10), rpc::kTurnHeldUp);
    // A limit of ten minutes: the shared wait has run out all the same.
    limit.Set("600000");
    Registering second("\\pipe\\t\\shared-wait-second");
    second.UntilDone();
    holder.End();  // ends a wait that was not shared
    second.thread.join();
    EXPECT_EQ(second.status, rpc::kTurnHeldUp);
  }
  // The stuck process has gone: the turn is given, and the wait is over.
  EXPECT_EQ(rpc::RegisterPipe("\\pipe\\t\\shared-wait-second", 10), rpc::kOk);
  // A process stuck later holds registrations up for a new wait, which ends when it goes.
  {
    StoppedHolder holder;
    ASSERT_GT(holder.pid, 0);
    Registering later("\\pipe\\t\\shared-wait-later");
    later.UntilWaitingOrDone();
    holder.End();
    later.thread.join();
    EXPECT_EQ(later.status, rpc::kOk);
  }
}

// The limits from the environment: a positive decimal number of milliseconds, cut to one hour,
// else the default; what is cut or refused is said once on the debug trace, its value escaped.
TEST(RpcRegistration, LimitsFromTheEnvironmentAreNumbersCutToAnHour) {
  struct Case {
    const char* value;  // nullptr: unset
    int64_t turnMs;
    const char* said;  // the trace's end after the value, "" for none
  } cases[] = {
      {nullptr, 5000, ""},
      {"", 5000, ""},
      {"250", 250, ""},
      {"0250", 250, ""},
      {"3600000", 3600000, ""},
      {"3600001", 3600000, "\" is more than 3600000 milliseconds: 3600000 is used\n"},
      {"9223372036854775807", 3600000, "\" is more than 3600000 milliseconds: 3600000 is used\n"},
      {"99999999999999999999999", 3600000,
       "\" is more than 3600000 milliseconds: 3600000 is used\n"},
      {"0", 5000, "\" is not a positive number of milliseconds: 5000 is used\n"},
      {"-5", 5000, "\" is not a positive number of milliseconds: 5000 is used\n"},
      {" 250", 5000, "\" is not a positive number of milliseconds: 5000 is used\n"},
      {"250ms", 5000, "\" is not a positive number of milliseconds: 5000 is used\n"},
      {"1e3", 5000, "\" is not a positive number of milliseconds: 5000 is used\n"},
      {"\x1B]0;x\a", 5000, "\" is not a positive number of milliseconds: 5000 is used\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    const brev_testing::ScopedVariable limit("BREVORAN_RPC_TURN_MS", c.value);
    debugout::test::StartCapture();
    EXPECT_EQ(rpc::test::TurnLimitMs(), c.turnMs);
    EXPECT_EQ(rpc::test::TurnLimitMs(), c.turnMs);  // said once
    const std::vector<std::string> lines = debugout::test::StopCapture();
    if (*c.said == 0) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    std::string shown;
    for (const char* p = c.value; *p != 0; ++p) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(*p));
      shown += *p >= 0x20 && *p < 0x7F ? std::string(1, *p) : std::string(escaped);
    }
    EXPECT_EQ(lines, std::vector<std::string>{"[RPC] BREVORAN_RPC_TURN_MS=\"" + shown + c.said});
  }
  brev_testing::ScopedVariable request("BREVORAN_RPC_REQUEST_MS", "9223372036854775807");
  EXPECT_EQ(rpc::test::RequestLimitMs(), 3600000);
  request.Set("x");
  EXPECT_EQ(rpc::test::RequestLimitMs(), 10000);
}

// The largest limit the environment can hold does not overflow the deadline: the registration
// waits for the stuck process, and is given the turn when it goes.
TEST(RpcRegistration, TheLargestLimitWaitsForTheTurnWithoutOverflow) {
  ASSERT_EQ(rpc::RegisterPipe("\\pipe\\t\\largest-before", 10), rpc::kOk);  // no wait running
  const brev_testing::ScopedVariable limit("BREVORAN_RPC_TURN_MS", "9223372036854775807");
  StoppedHolder holder;
  ASSERT_GT(holder.pid, 0);
  Registering registering("\\pipe\\t\\largest");
  registering.UntilWaitingOrDone();
  holder.End();
  registering.thread.join();
  EXPECT_EQ(registering.status, rpc::kOk);
}

TEST(RpcConcurrency, AtMostTenCallsRunPerPipe) {
  CloseGate();
  Served s = Serve("\\pipe\\t\\gate", "00000000-0000-0000-0000-0000000000BB");
  constexpr int kCallers = 16;
  std::vector<std::thread> callers;
  std::atomic<int> ok{0};
  BindingHolder shared(s.pipe, s.object);  // one binding used by every thread at once
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&] {
      rpc::CallReply reply{};
      if (rpc::Call(shared.b, kIface, 2, {}, {}, &reply) == rpc::kOk) ++ok;
    });
  }
  {
    std::unique_lock<std::mutex> hold(g_gateLock);
    ASSERT_TRUE(
        g_gateChanged.wait_for(hold, std::chrono::seconds(30), [] { return g_inside == 10; }));
  }
  // Six calls wait for a slot; give them a chance to (wrongly) enter.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    std::lock_guard<std::mutex> hold(g_gateLock);
    EXPECT_EQ(g_inside, 10);
    g_open = true;
  }
  g_gateChanged.notify_all();
  for (auto& t : callers) t.join();
  EXPECT_EQ(ok.load(), kCallers);
  EXPECT_EQ(g_maxInside, 10);
}

struct AsyncResult {
  std::mutex lock;
  std::condition_variable done;
  int notified = 0;
};

void Notified(rpc::AsyncCall* call, rpc::AsyncEvent event) {
  auto* r = static_cast<AsyncResult*>(call->userData);
  std::lock_guard<std::mutex> hold(r->lock);
  if (event == rpc::AsyncEvent::kCallComplete) ++r->notified;
  r->done.notify_all();
}

TEST(RpcAsync, CompletesAfterTheRoutineReturns) {
  CloseGate();
  Served s = Serve("\\pipe\\t\\async", "00000000-0000-0000-0000-0000000000CC");
  BindingHolder b(s.pipe, s.object);
  AsyncResult result;
  rpc::AsyncCall call{};
  ASSERT_EQ(rpc::AsyncInitialize(&call, Notified, &result), rpc::kOk);
  ASSERT_EQ(rpc::AsyncStart(&call, b.b, kIface, 2, {}, {}), rpc::kOk);
  {
    std::unique_lock<std::mutex> hold(g_gateLock);
    ASSERT_TRUE(
        g_gateChanged.wait_for(hold, std::chrono::seconds(30), [] { return g_inside == 1; }));
  }
  EXPECT_EQ(rpc::AsyncCompleteCall(&call, nullptr), rpc::kCallPending);
  {
    std::lock_guard<std::mutex> hold(g_gateLock);
    g_open = true;
  }
  g_gateChanged.notify_all();
  {
    std::unique_lock<std::mutex> hold(result.lock);
    ASSERT_TRUE(
        result.done.wait_for(hold, std::chrono::seconds(30), [&] { return result.notified == 1; }));
  }
  EXPECT_EQ(rpc::AsyncCompleteCall(&call, nullptr), rpc::kOk);
  EXPECT_EQ(call.runtime, nullptr);

  // The routine sees the call as asynchronous; its reply reaches the completion.
  ASSERT_EQ(rpc::AsyncStart(&call, b.b, kIface, 3, {}, {}), rpc::kOk);
  {
    std::unique_lock<std::mutex> hold(result.lock);
    ASSERT_TRUE(
        result.done.wait_for(hold, std::chrono::seconds(30), [&] { return result.notified == 2; }));
  }
  rpc::CallReply reply{};
  EXPECT_EQ(rpc::AsyncCompleteCall(&call, &reply), rpc::kOk);
  EXPECT_EQ(reply.argsSize, 17u);
  EXPECT_EQ(reply.args[16], 1);

  BindingHolder nobody("\\pipe\\t\\nobody", s.object);
  EXPECT_EQ(rpc::AsyncStart(&call, nobody.b, kIface, 0, {}, {}), rpc::kServerUnavailable);
}

// A binding's time-out ends a call that gets no answer in time, whether the server never lets
// it in or its routine is still running; a later call of the binding starts afresh. The start of
// an asynchronous call that the server never lets in ends at the time-out too.
TEST(RpcCall, ABindingTimeOutEndsACallWithoutAnswer) {
  CloseGate();
  Served s = Serve("\\pipe\\t\\late", "00000000-0000-0000-0000-0000000000CD");
  BindingHolder b(s.pipe, s.object);
  EXPECT_EQ(rpc::BindingSetTimeout(nullptr, 100), rpc::kInvalidArgument);
  ASSERT_EQ(rpc::BindingSetTimeout(b.b, 300), rpc::kOk);
  rpc::CallReply reply{};
  EXPECT_EQ(rpc::Call(b.b, kIface, 2, {}, {}, &reply), rpc::kCallTimedOut) << "routine waits";
  {
    std::lock_guard<std::mutex> hold(g_gateLock);
    g_open = true;
  }
  g_gateChanged.notify_all();
  const char args[] = "again";
  ASSERT_EQ(rpc::Call(b.b, kIface, 0, {args, sizeof args}, {}, &reply), rpc::kOk);
  EXPECT_STREQ(reinterpret_cast<char*>(reply.args), args);

  // A socket that takes connections and never answers a hello.
  const char* const mute = "\\pipe\\t\\mute";
  const std::string path = rpc::test::SocketPathForPipe(mute);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  BindingHolder m(mute, s.object);
  ASSERT_EQ(rpc::BindingSetTimeout(m.b, 300), rpc::kOk);
  EXPECT_EQ(rpc::Call(m.b, kIface, 0, {}, {}, &reply), rpc::kCallTimedOut) << "no welcome";
  AsyncResult result;
  rpc::AsyncCall call{};
  ASSERT_EQ(rpc::AsyncInitialize(&call, Notified, &result), rpc::kOk);
  auto start = std::async(std::launch::async,
                          [&] { return rpc::AsyncStart(&call, m.b, kIface, 0, {}, {}); });
  if (start.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the start waits past the time-out";
    close(listener);  // drops the connection it waits on
    listener = -1;
  }
  EXPECT_EQ(start.get(), rpc::kCallTimedOut) << "no welcome";
  EXPECT_EQ(call.runtime, nullptr);
  if (listener >= 0) close(listener);
  unlink(path.c_str());
}

// ---- The per-user folder and the peer checks ----

TEST(RpcSecurity, FolderMustBeOursAndClosed) {
  const std::string folder = rpc::test::SocketFolder();
  mkdir(folder.c_str(), 0700);
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  EXPECT_EQ(rpc::RegisterPipe("\\pipe\\t\\open", 10), rpc::kAccessDenied);
  {
    BindingHolder b("\\pipe\\t\\open", U("00000000-0000-0000-0000-000000000001"));
    rpc::CallReply reply{};
    EXPECT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kAccessDenied);
  }
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  // A symbolic link in place of the folder is refused too.
  const std::string moved = folder + ".real";
  ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
  ASSERT_EQ(symlink(moved.c_str(), folder.c_str()), 0);
  EXPECT_EQ(rpc::RegisterPipe("\\pipe\\t\\link", 10), rpc::kAccessDenied);
  unlink(folder.c_str());
  ASSERT_EQ(rename(moved.c_str(), folder.c_str()), 0);
  EXPECT_EQ(rpc::RegisterPipe("\\pipe\\t\\fine", 10), rpc::kOk);
}

int ConnectRaw(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

uint32_t ReadStatus(int fd) {
  uint8_t b[4];
  size_t got = 0;
  while (got < 4) {
    ssize_t n = read(fd, b + got, 4 - got);
    if (n <= 0) return 0xFFFFFFFF;
    got += static_cast<size_t>(n);
  }
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

TEST(RpcSecurity, HelloMustNameThePipe) {
  Served s = Serve("\\pipe\\t\\hello", "00000000-0000-0000-0000-0000000000DD");
  int fd = ConnectRaw(rpc::test::SocketPathForPipe(s.pipe.c_str()));
  ASSERT_GE(fd, 0);
  const std::string hello = rpc::test::HelloFor("\\pipe\\t\\other");
  ASSERT_EQ(write(fd, hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
  EXPECT_EQ(ReadStatus(fd), static_cast<uint32_t>(rpc::kServerUnavailable));
  close(fd);
  // Garbage after a good hello closes that connection only.
  fd = ConnectRaw(rpc::test::SocketPathForPipe(s.pipe.c_str()));
  const std::string good = rpc::test::HelloFor(s.pipe.c_str());
  ASSERT_EQ(write(fd, good.data(), good.size()), static_cast<ssize_t>(good.size()));
  EXPECT_EQ(ReadStatus(fd), 0u);
  std::vector<uint8_t> junk(60, 0xFF);
  ASSERT_EQ(write(fd, junk.data(), junk.size()), 60);
  EXPECT_EQ(ReadStatus(fd), 0xFFFFFFFFu);  // closed
  close(fd);
  BindingHolder b(s.pipe, s.object);
  rpc::CallReply reply{};
  EXPECT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kOk);
}

// ---- Bounds: what a stuck or careless client of the same user can cost a server ----

// True when the peer closes the connection within the time (bytes that come first are read).
bool ClosedWithin(int fd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return true;
  }
}

TEST(RpcBounds, AConnectionWithoutHelloIsClosedWithinSeconds) {
  Served s = Serve("\\pipe\\t\\silent", "00000000-0000-0000-0000-000000000101");
  const std::string hello = rpc::test::HelloFor(s.pipe.c_str());
  struct Case {
    const char* label;
    size_t sent;  // bytes of the hello sent, then nothing more
  } cases[] = {{"nothing", 0},
               {"part of the fixed bytes", 6},
               {"all but the name", 10},
               {"all but the last byte", hello.size() - 1}};
  std::vector<int> fds;
  for (const Case& c : cases) {
    const int fd = ConnectRaw(rpc::test::SocketPathForPipe(s.pipe.c_str()));
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, hello.data(), c.sent), static_cast<ssize_t>(c.sent));
    fds.push_back(fd);
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    EXPECT_TRUE(ClosedWithin(fds[i], std::chrono::seconds(10))) << cases[i].label;
    close(fds[i]);
  }
  // A hello that comes in pieces, all within the time, is welcomed.
  const int fd = ConnectRaw(rpc::test::SocketPathForPipe(s.pipe.c_str()));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, hello.data(), 5), 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(write(fd, hello.data() + 5, hello.size() - 5), static_cast<ssize_t>(hello.size() - 5));
  EXPECT_EQ(ReadStatus(fd), 0u);
  close(fd);
}

size_t ThreadCount() {
  size_t n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

TEST(RpcBounds, ManyKeptConnectionsCostNoThreadsAndLeaveRoomForMore) {
  Served s = Serve("\\pipe\\t\\crowd", "00000000-0000-0000-0000-000000000102");
  const std::string path = rpc::test::SocketPathForPipe(s.pipe.c_str());
  const std::string hello = rpc::test::HelloFor(s.pipe.c_str());
  {
    // One call first, so that the pipe's worker exists before counting.
    BindingHolder b(s.pipe, s.object);
    rpc::CallReply reply{};
    ASSERT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kOk);
  }
  const size_t before = ThreadCount();
  // More welcomed, silent connections than a pipe keeps open: each is let in.
  constexpr int kConnections = 300;
  std::vector<int> fds;
  for (int i = 0; i < kConnections; ++i) {
    const int fd = ConnectRaw(path);
    ASSERT_GE(fd, 0) << i;
    fds.push_back(fd);
    ASSERT_EQ(write(fd, hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
    ASSERT_EQ(ReadStatus(fd), 0u) << i;
  }
  EXPECT_LE(ThreadCount(), before + 1) << "no thread per connection";
  // The server is still there for a new client, which takes the place of the oldest idle one.
  BindingHolder b(s.pipe, s.object);
  const char args[] = "still served";
  rpc::CallReply reply{};
  ASSERT_EQ(rpc::Call(b.b, kIface, 0, {args, sizeof args}, {}, &reply), rpc::kOk);
  EXPECT_STREQ(reinterpret_cast<char*>(reply.args), args);
  EXPECT_TRUE(ClosedWithin(fds.front(), std::chrono::seconds(10))) << "the oldest made room";
  for (int fd : fds) close(fd);
  EXPECT_LE(ThreadCount(), before + 1);
}

// The first bytes of a request frame: its length word, then the call's fixed fields.
std::string RequestHead(uint32_t length, const rpc::Uuid& object, uint32_t argsSize) {
  std::string head(52, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(0, length);
  std::memcpy(&head[8], kIface.uuid.bytes, 16);
  head[24] = static_cast<char>(kIface.major);
  std::memcpy(&head[28], object.bytes, 16);
  put32(48, argsSize);
  return head;
}

// A connection to the pipe that has been welcomed.
int Welcomed(const std::string& pipe) {
  const int fd = ConnectRaw(rpc::test::SocketPathForPipe(pipe.c_str()));
  const std::string hello = rpc::test::HelloFor(pipe.c_str());
  if (fd < 0 || write(fd, hello.data(), hello.size()) != static_cast<ssize_t>(hello.size()) ||
      ReadStatus(fd) != 0) {
    ADD_FAILURE() << "not welcomed on " << pipe;
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Every worker of a pipe taken by a client that sends a request a byte at a time: each such
// request has a deadline as a whole, so they lose their connections and a legitimate call is
// answered. The deadline runs from a request's first byte, not from the connection.
TEST(RpcBounds, TricklingRequestsLoseTheirWorkersAtTheirDeadline) {
  Served s;
  {
    const brev_testing::ScopedVariable shortDeadline("BREVORAN_RPC_REQUEST_MS", "1000");
    s = Serve("\\pipe\\t\\trickle", "00000000-0000-0000-0000-000000000103");
  }
  BindingHolder b(s.pipe, s.object);
  ASSERT_EQ(rpc::BindingSetTimeout(b.b, 10000), rpc::kOk);
  rpc::CallReply reply{};
  ASSERT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kOk);
  // The kept connection waits longer than the deadline before its next request.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kOk) << "an idle kept connection";

  // A well-formed request, which would take its senders half a minute to finish.
  const std::string request = RequestHead(52 - 4 + 100, s.object, 0) + std::string(100, 'r');
  std::vector<int> fds;
  for (int i = 0; i < 10; ++i) {  // as many as the pipe's workers
    const int fd = Welcomed(s.pipe);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, request.data(), 14), 14);
    fds.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread trickler([&] {
    for (size_t at = 14; !stop && at < request.size(); ++at) {
      for (int fd : fds) send(fd, &request[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const char args[] = "served";
  rpc::Binding* fresh = nullptr;
  ASSERT_EQ(rpc::BindingCreate(s.pipe.c_str(), s.object, &fresh), rpc::kOk);
  ASSERT_EQ(rpc::BindingSetTimeout(fresh, 10000), rpc::kOk);
  EXPECT_EQ(rpc::Call(fresh, kIface, 0, {args, sizeof args}, {}, &reply), rpc::kOk);
  EXPECT_STREQ(reinterpret_cast<char*>(reply.args), args);
  rpc::BindingFree(fresh);
  for (size_t i = 0; i < fds.size(); ++i)
    EXPECT_TRUE(ClosedWithin(fds[i], std::chrono::seconds(5))) << "trickler " << i;
  stop = true;
  trickler.join();
  for (int fd : fds) close(fd);
}

// A request that announces more than any call carries is refused before a byte of it is read;
// a client does not send one; the largest that fits travels.
TEST(RpcBounds, ARequestLongerThanTheBoundIsRefusedUnread) {
  Served s = Serve("\\pipe\\t\\long", "00000000-0000-0000-0000-000000000104");
  const uint32_t bound = static_cast<uint32_t>(52 - 4 + rpc::kMaxCallBytes);
  struct Case {
    const char* label;
    uint32_t length;
  } cases[] = {{"one byte over", bound + 1}, {"nearly 4 GiB", 0xFFFFFFF0u}};
  for (const Case& c : cases) {
    const size_t held = rpc::test::RequestBytesHeld();
    const int fd = Welcomed(s.pipe);
    ASSERT_GE(fd, 0);
    const std::string head = RequestHead(c.length, s.object, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    EXPECT_TRUE(ClosedWithin(fd, std::chrono::seconds(2))) << c.label;
    EXPECT_LE(rpc::test::RequestBytesHeld(), held) << c.label;
    close(fd);
  }
  BindingHolder b(s.pipe, s.object);
  const char args[] = "largest";
  std::vector<uint8_t> body(rpc::kMaxCallBytes - sizeof args, 0x5A);
  rpc::CallReply reply{};
  EXPECT_EQ(rpc::Call(b.b, kIface, 0, {args, sizeof args}, {body.data(), body.size() + 1}, &reply),
            rpc::kInvalidArgument);
  ASSERT_EQ(rpc::Call(b.b, kIface, 0, {args, sizeof args}, {body.data(), body.size()}, &reply),
            rpc::kOk);
  EXPECT_EQ(reply.bodySize, body.size());
  rpc::MemFree(reply.body);
}

// A request cut off halfway gives back the buffer its bytes went to.
TEST(RpcBounds, AFailedRequestGivesBackItsBuffer) {
  Served s = Serve("\\pipe\\t\\cut", "00000000-0000-0000-0000-000000000105");
  const size_t held = rpc::test::RequestBytesHeld();
  const int fd = Welcomed(s.pipe);
  ASSERT_GE(fd, 0);
  const std::string head = RequestHead(52 - 4 + (3u << 20), s.object, 0);
  const std::vector<char> part(2u << 20, 'b');
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  auto waitFor = [](auto done) {
    for (int i = 0; i < 500 && !done(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return rpc::test::RequestBytesHeld() >= held + (1u << 20); }))
      << "the worker reads into a buffer";
  close(fd);
  EXPECT_TRUE(waitFor([&] { return rpc::test::RequestBytesHeld() <= held; }))
      << rpc::test::RequestBytesHeld() - held << " bytes still held";
}

constexpr uid_t kOtherUid = 65534;

// Runs fn in a child process under another user id; its exit code, or 77 when the
// machine does not let us change user.
template <typename Fn>
pid_t ForkAsOther(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kOtherUid) != 0 || setuid(kOtherUid) != 0) _exit(77);
    _exit(fn());
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(RpcSecurity, ServerRefusesAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a client under another user id";
  Served s = Serve("\\pipe\\t\\peer", "00000000-0000-0000-0000-0000000000EE");
  // Open the way on purpose, as a careless folder mode would; the uid check must still hold.
  const std::string path = rpc::test::SocketPathForPipe(s.pipe.c_str());
  chmod(g_env->root().c_str(), 0755);
  chmod(rpc::test::SocketFolder().c_str(), 0711);
  chmod((g_env->root() + "/run").c_str(), 0711);
  chmod(path.c_str(), 0666);
  const std::string hello = rpc::test::HelloFor(s.pipe.c_str());
  pid_t child = ForkAsOther([&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 2;
    // The server may refuse before the hello arrives; only its answer matters.
    send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    if (ReadStatus(fd) != rpc::kAccessDenied) return 1;
    return ReadStatus(fd) == 0xFFFFFFFF ? 0 : 4;  // and closed
  });
  const int code = Wait(child);
  chmod(rpc::test::SocketFolder().c_str(), 0700);
  chmod((g_env->root() + "/run").c_str(), 0700);
  if (code == 77) GTEST_SKIP() << "this machine does not let a process change its user id";
  EXPECT_EQ(code, 0);
}

// Without XDG_RUNTIME_DIR and with a temporary folder every user shares, another user who
// makes the folder names the run time could predict ("brevoran-rpc-<uid>") does not keep this
// user's pipes from serving: their folder has a random name, made by this user alone.
TEST(RpcSecurity, WithoutARuntimeFolderNoFolderOfAnotherUserIsUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string shared = g_env->root() + "/shared-tmp";
  mkdir(shared.c_str(), 0700);
  chmod(shared.c_str(), 01777);
  chmod(g_env->root().c_str(), 0755);
  const std::string ours = std::to_string(geteuid());
  pid_t child = ForkAsOther([&] {
    for (const char* name : {"brevoran-rpc-", "brevoran-winsys-", "brevoran-kernel-"})
      if (mkdir((shared + "/" + name + ours).c_str(), 0777) != 0) return 1;
    return 0;
  });
  const int code = Wait(child);
  chmod(g_env->root().c_str(), 0700);
  if (code == 77) GTEST_SKIP() << "this machine does not let a process change its user id";
  ASSERT_EQ(code, 0);
  std::string folder, socket;
  {
    const brev_testing::ScopedVariable noRuntime("XDG_RUNTIME_DIR", nullptr),
        sharedTmp("TMPDIR", shared), data("XDG_DATA_HOME", g_env->root() + "/data-without-runtime");
    folder = rpc::test::SocketFolder();
    Served s = Serve("\\pipe\\t\\no-runtime", "00000000-0000-0000-0000-0000000000AB");
    {
      BindingHolder b(s.pipe, s.object);
      rpc::CallReply reply{};
      EXPECT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kOk);
    }
    socket = rpc::test::SocketPathForPipe(s.pipe.c_str());
  }
  EXPECT_EQ(folder.rfind(shared + "/brevoran-", 0), 0u) << folder;
  EXPECT_NE(folder, shared + "/brevoran-rpc-" + ours);
  EXPECT_EQ(socket.rfind(folder + "/", 0), 0u) << socket;
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(RpcSecurity, ClientRefusesAnotherUsersServer) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a server under another user id";
  const char* pipe = "\\pipe\\t\\impostor";
  const std::string otherDir = g_env->root() + "/other";
  mkdir(otherDir.c_str(), 0700);
  ASSERT_EQ(chown(otherDir.c_str(), kOtherUid, kOtherUid), 0);
  chmod(g_env->root().c_str(), 0755);
  const std::string otherSocket = otherDir + "/sock";
  int ready[2], finish[2];
  ASSERT_EQ(pipe2(ready, 0), 0);
  ASSERT_EQ(pipe2(finish, 0), 0);
  pid_t child = ForkAsOther([&] {
    close(ready[0]);
    close(finish[1]);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, otherSocket.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0)
      return 2;
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) return 3;
    // Welcome whoever comes, as an impostor would.
    int conn = accept(fd, nullptr, nullptr);
    if (conn >= 0) {
      char hello[512];
      if (read(conn, hello, sizeof hello) > 0) {
        const char welcome[4] = {0, 0, 0, 0};
        if (write(conn, welcome, 4) != 4) return 3;
      }
    }
    if (read(finish[0], &c, 1) < 0) return 3;
    return 0;
  });
  close(ready[1]);
  close(finish[0]);
  char c = 0;
  const bool started = read(ready[0], &c, 1) == 1;
  if (started) {
    // Put the impostor's socket where our pipe's socket belongs.
    mkdir(rpc::test::SocketFolder().c_str(), 0700);
    ASSERT_EQ(link(otherSocket.c_str(), rpc::test::SocketPathForPipe(pipe).c_str()), 0);
    BindingHolder b(pipe, U("00000000-0000-0000-0000-0000000000FF"));
    rpc::CallReply reply{};
    EXPECT_EQ(rpc::Call(b.b, kIface, 0, {}, {}, &reply), rpc::kAccessDenied);
  }
  close(finish[1]);
  // The refused connection was closed before any hello: the impostor's accept sees EOF.
  const int code = Wait(child);
  close(ready[0]);
  if (code == 77) GTEST_SKIP() << "this machine does not let a process change its user id";
  EXPECT_TRUE(started);
  EXPECT_EQ(code, 0);
}

}  // namespace
