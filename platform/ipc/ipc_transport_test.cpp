#include "platform/ipc/ipc_transport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/bser_message.h"
#include "standins/debugout/debugout_test.h"
#include "standins/rpc/rpc_test.h"
#include "standins/rpc/rpc_test_env.h"

namespace {

auto* const g_env = rpc::test::InstallPrivateRuntime();

IpcEndpoint Endpoint(const char* name) {
  IpcEndpoint e{};
  EXPECT_EQ(IPC_MakeEndpoint(name, &e), 0) << name;
  return e;
}

// A small request: "_msgName" and an optional int32 "code".
std::vector<uint8_t> Request(const char* msgName, int32_t code = 0) {
  IpcMessage* m = MSG_Create(0);
  MSG_Put(m, "_msgName", BSER_STRING, msgName);
  MSG_Put(m, "code", BSER_INT32, code);
  std::vector<uint8_t> bytes(MSG_Data(m), MSG_Data(m) + MSG_Size(m));
  MSG_Free(m);
  return bytes;
}

std::string MsgName(const void* bytes, int32_t size) {
  IpcMessageReader* r = MSG_OpenReader(bytes, size, 0);
  char name[64];
  MSG_Get(r, "_msgName", BSER_STRING, name, sizeof name);
  MSG_CloseReader(r);
  return name;
}

int32_t Code(const void* bytes, int32_t size) {
  IpcMessageReader* r = MSG_OpenReader(bytes, size, 0);
  int32_t code = 0;
  MSG_Get(r, "code", BSER_INT32, &code);
  MSG_CloseReader(r);
  return code;
}

// A gate that handlers can wait at, and the test can open.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  int waiting = 0;
  bool open = false;
  int posts = 0;
  int lastPostCode = 0;
  bool postHadReplyPointers = true;
};
Gate g_gate;

// "reply": answers a message naming the request; "result": returns "code" (leaving bytes
// when asked); "silent": 0 without reply; "gate": waits for the test, then reads its user
// value; posts record their code.
int32_t Handler(IpcServer* server, int32_t size, const void* request, int32_t* replySize,
                void** replyBytes) {
  const std::string name = MsgName(request, size);
  const int32_t code = Code(request, size);
  if (replySize == nullptr) {
    std::lock_guard<std::mutex> hold(g_gate.lock);
    ++g_gate.posts;
    g_gate.lastPostCode = code;
    g_gate.postHadReplyPointers = replyBytes != nullptr;
    g_gate.changed.notify_all();
    return 0;
  }
  if (name == "reply" || (name == "result" && code == 5)) {
    IpcMessage* m = MSG_Create(kBserBufferHandedOff);
    MSG_Put(m, "_msgName", BSER_STRING, "replied");
    MSG_Put(m, "endpoint", BSER_STRING, server->endpoint.name);
    MSG_Put(m, "code", BSER_INT32, code + 1);
    std::vector<uint8_t> big(static_cast<size_t>(code > 0 ? code : 0), 0x42);
    MSG_Put(m, "big", BSER_BINARY, big.data(), static_cast<int32_t>(big.size()));
    *replySize = MSG_Size(m);
    *replyBytes = MSG_Data(m);
    MSG_Free(m);
    return name == "result" ? code : 0;
  }
  if (name == "result") return code;
  if (name == "gate") {
    std::unique_lock<std::mutex> hold(g_gate.lock);
    ++g_gate.waiting;
    g_gate.changed.notify_all();
    g_gate.changed.wait(hold, [] { return g_gate.open; });
    --g_gate.waiting;
    return IPC_GetServerUserValue(server);  // the record must still be there
  }
  return 0;
}

struct ConnectionHolder {
  IpcConnection* c = nullptr;
  ~ConnectionHolder() { IPC_Disconnect(c); }
};

TEST(IpcEndpoints, ObjectUuidsByName) {
  struct Case {
    const char* name;
    const char* uuid;
  };
  const Case cases[] = {
      {"_BrevMenuServer_", "CC391D7E-4B67-44c4-9D14-A8C8EDCFC108"},
      {"_BrevAppServer_", "DD066EBD-384F-49bb-BD38-CFD006B7B203"},
      {"BrevHost.1234", "EE136EEE-6BE5-40ae-9DF0-8BD71C21AC36"},
      {"_brevmenuserver_", "EE136EEE-6BE5-40ae-9DF0-8BD71C21AC36"},
  };
  for (const Case& c : cases) {
    IpcEndpoint e = Endpoint(c.name);
    EXPECT_EQ(e.version, 0x20000);
    EXPECT_EQ(e.flags, 1);
    EXPECT_STREQ(e.name, c.name);
    EXPECT_STREQ(e.objectUuid, c.uuid) << c.name;
  }
  IpcEndpoint e{};
  EXPECT_EQ(IPC_MakeEndpoint(std::string(63, 'n').c_str(), &e), 0);
  EXPECT_EQ(IPC_MakeEndpoint(std::string(64, 'n').c_str(), &e), -4);
  EXPECT_EQ(IPC_MakeEndpoint(nullptr, &e), -4);
  EXPECT_EQ(IPC_MakeEndpoint("x", nullptr), -4);
}

TEST(IpcEndpoints, NamesForProcesses) {
  struct Case {
    int64_t pid;
    const char* name;
  };
  const Case cases[] = {{1234, "BrevHost.1234"},      {-1, "BrevMenuEngine"},
                        {-2, "BrevAppEngine"},        {0, "BrevHost.0"},
                        {INT64_MIN, "BrevAppEngine"}, {INT64_MAX, "BrevHost.9223372036854775807"}};
  for (const Case& c : cases) {
    char buffer[64];
    EXPECT_EQ(IPC_EndpointNameForProcess(c.pid, buffer), 0);
    EXPECT_STREQ(buffer, c.name);
  }
}

TEST(IpcEndpoints, PipeNames) {
  std::string pipe;
  EXPECT_EQ(IpcBuildPipeName(1, "_BrevMenuServer_", &pipe), 0);
  EXPECT_EQ(pipe, "\\pipe\\U" + std::to_string(geteuid()) + "\\_BrevMenuServer_");
  EXPECT_EQ(IpcBuildPipeName(0, "x", &pipe), 0);
  EXPECT_EQ(pipe, "\\pipe\\all\\x");
  EXPECT_EQ(IpcBuildPipeName(0, std::string(255 - 10, 'n').c_str(), &pipe), 0);
  EXPECT_EQ(pipe.size(), 255u);
  EXPECT_EQ(IpcBuildPipeName(0, std::string(256 - 10, 'n').c_str(), &pipe), -1);
}

TEST(IpcClient, ArgumentAndVersionChecks) {
  IpcConnection* c = reinterpret_cast<IpcConnection*>(1);
  IpcEndpoint e = Endpoint("BrevHost.args");
  EXPECT_EQ(IPC_Connect(nullptr, &e), -4);
  EXPECT_EQ(IPC_Connect(&c, nullptr), -4);
  IpcEndpoint wrong = e;
  wrong.version = 0x10000;
  EXPECT_EQ(IPC_Connect(&c, &wrong), -5);
  IpcServer* s = nullptr;
  EXPECT_EQ(IPC_StartServer(&s, &wrong, Handler), -5);
  EXPECT_EQ(IPC_StartServer(&s, &e, nullptr), -4);
  EXPECT_EQ(IPC_StartServer(nullptr, &e, Handler), -4);
  IpcEndpoint unterminated = e;
  std::memset(unterminated.name, 'x', sizeof unterminated.name);
  EXPECT_EQ(IPC_Connect(&c, &unterminated), -4);
  EXPECT_EQ(IPC_StartServer(&s, &unterminated, Handler), -4);
  // An object UUID that is no UUID: no binding can be made.
  IpcEndpoint badUuid = e;
  std::strcpy(badUuid.objectUuid, "EE136EEE-6BE5-40ae-9DF0-8BD71C21AC3Z");
  EXPECT_EQ(IPC_Connect(&c, &badUuid), -1);
  EXPECT_EQ(IPC_StartServer(&s, &badUuid, Handler), -1);
  // Nobody serves it: 2, and no connection.
  EXPECT_EQ(IPC_Connect(&c, &e), 2);
  EXPECT_EQ(c, reinterpret_cast<IpcConnection*>(1));
  uint8_t byte = 0;
  EXPECT_EQ(IPC_Call(nullptr, 1, &byte, nullptr), -4);
  EXPECT_EQ(IPC_Post(nullptr, 1, &byte), -4);
  EXPECT_EQ(IPC_Disconnect(nullptr), -1);
  EXPECT_EQ(IPC_ReplySize(nullptr), 0);
  EXPECT_EQ(IPC_ReplyData(nullptr), nullptr);
  IPC_FreeReply(nullptr);
  IPC_StopServer(nullptr);
  EXPECT_EQ(IPC_SetServerUserValue(nullptr, 1), -4);
  EXPECT_EQ(IPC_GetServerUserValue(nullptr), 0);
}

TEST(IpcCalls, ResultsAndReplies) {
  IpcEndpoint e = Endpoint("_BrevMenuServer_");
  IpcServer* server = nullptr;
  ASSERT_EQ(IPC_StartServer(&server, &e, Handler), 0);
  ASSERT_NE(server, nullptr);
  ConnectionHolder c;
  ASSERT_EQ(IPC_Connect(&c.c, &e), 0);
  EXPECT_EQ(IPC_ConnectionServerVersion(c.c), 0x10000);

  // A reply message comes back whole.
  std::vector<uint8_t> req = Request("reply", 70000);
  IpcReply* reply = reinterpret_cast<IpcReply*>(1);
  ASSERT_EQ(IPC_Call(c.c, static_cast<int32_t>(req.size()), req.data(), &reply), 0);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(MsgName(IPC_ReplyData(reply), IPC_ReplySize(reply)), "replied");
  EXPECT_EQ(Code(IPC_ReplyData(reply), IPC_ReplySize(reply)), 70001);
  EXPECT_GT(IPC_ReplySize(reply), 70000);
  IPC_FreeReply(reply);
  // Without a reply pointer the bytes are released (the sanitizer build checks).
  EXPECT_EQ(IPC_Call(c.c, static_cast<int32_t>(req.size()), req.data(), nullptr), 0);

  struct Case {
    const char* msg;
    int32_t code;
    int32_t result;
  };
  const Case cases[] = {
      {"result", 5, 0x10005},  // positive result: shifted, its reply dropped
      {"result", 1, 0x10001},
      {"result", 0x7FFFFFFF, 0x7FFFFFFF},  // no overflow into a negative result
      {"result", -3, -1},
      {"silent", 0, 0},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> r = Request(k.msg, k.code);
    reply = reinterpret_cast<IpcReply*>(1);
    EXPECT_EQ(IPC_Call(c.c, static_cast<int32_t>(r.size()), r.data(), &reply), k.result)
        << k.msg << " " << k.code;
    EXPECT_EQ(reply, nullptr);
  }
  // Bytes that are not a message still travel: the transport never looks inside.
  const char raw[] = "raw";
  EXPECT_EQ(IPC_Call(c.c, 0, raw, &reply), 0);
  IPC_StopServer(server);
}

TEST(IpcServers, DuplicateNamesAndStableRecords) {
  IpcEndpoint a = Endpoint("BrevHost.1"), b = Endpoint("BrevHost.2"), d = Endpoint("BrevHost.3");
  IpcServer *sa = nullptr, *sb = nullptr, *sd = nullptr, *dup = reinterpret_cast<IpcServer*>(1);
  ASSERT_EQ(IPC_StartServer(&sa, &a, Handler), 0);
  EXPECT_EQ(IPC_StartServer(&dup, &a, Handler), 1);
  EXPECT_EQ(dup, reinterpret_cast<IpcServer*>(1));
  ASSERT_EQ(IPC_SetServerUserValue(sa, 41), 0);
  ASSERT_EQ(IPC_StartServer(&sb, &b, Handler), 0);
  ASSERT_EQ(IPC_StartServer(&sd, &d, Handler), 0);
  IPC_StopServer(sb);
  IPC_StopServer(sb);  // already stopped: ignored
  EXPECT_EQ(IPC_GetServerUserValue(sa), 41);
  EXPECT_STREQ(sa->endpoint.name, "BrevHost.1");

  ConnectionHolder ca, cd, cb;
  ASSERT_EQ(IPC_Connect(&ca.c, &a), 0);
  ASSERT_EQ(IPC_Connect(&cd.c, &d), 0);
  std::vector<uint8_t> req = Request("result", 2);
  EXPECT_EQ(IPC_Call(ca.c, static_cast<int32_t>(req.size()), req.data(), nullptr), 0x10002);
  EXPECT_EQ(IPC_Call(cd.c, static_cast<int32_t>(req.size()), req.data(), nullptr), 0x10002);
  // B's pipe stays and its object type is still served (by A and D): the call reaches the
  // process, which has no server of that name any more.
  ASSERT_EQ(IPC_Connect(&cb.c, &b), 0);
  EXPECT_EQ(IPC_Call(cb.c, static_cast<int32_t>(req.size()), req.data(), nullptr), -1);
  IPC_StopServer(sa);
  EXPECT_EQ(IPC_Call(ca.c, static_cast<int32_t>(req.size()), req.data(), nullptr), -1);
  EXPECT_EQ(IPC_Call(cd.c, static_cast<int32_t>(req.size()), req.data(), nullptr), 0x10002);
  IPC_StopServer(sd);
  // Nothing serves the type now: the transport fails, which a call reports as 0.
  EXPECT_EQ(IPC_Call(cd.c, static_cast<int32_t>(req.size()), req.data(), nullptr), 0);
  IpcConnection* none = nullptr;
  EXPECT_EQ(IPC_Connect(&none, &d), 2);
}

TEST(IpcServers, AFailedRegistrationLeavesTheTable) {
  IpcEndpoint e = Endpoint("BrevHost.folder");
  IpcServer* first = nullptr;
  ASSERT_EQ(IPC_StartServer(&first, &e, Handler), 0);  // makes the socket folder
  const std::string folder = rpc::test::SocketFolder();
  ASSERT_EQ(chmod(folder.c_str(), 0770), 0);  // a folder others may enter is not used
  IpcEndpoint other = Endpoint("BrevHost.refused");
  IpcServer* s = reinterpret_cast<IpcServer*>(1);
  EXPECT_EQ(IPC_StartServer(&s, &other, Handler), -1);
  EXPECT_EQ(s, reinterpret_cast<IpcServer*>(1));
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  EXPECT_EQ(IPC_StartServer(&s, &other, Handler), 0);  // the name was not taken
  IPC_StopServer(s);
  IPC_StopServer(first);
}

// Another process of the session stuck halfway through starting a server holds a start up for
// a limited time only, which then says so; the servers already running answer meanwhile.
TEST(IpcServers, AStartHeldUpByAStuckProcessGivesUpWhileTheOthersAnswer) {
  setenv("BREVORAN_RPC_TURN_MS", "1000", 1);
  IpcEndpoint running = Endpoint("BrevHost.running");
  IpcServer* first = nullptr;
  ASSERT_EQ(IPC_StartServer(&first, &running, Handler), 0);
  const pid_t holder = rpc::test::StopAProcessInItsTurn();
  ASSERT_GT(holder, 0);
  std::atomic<bool> done{false};
  std::atomic<int32_t> result{0};
  IpcServer* held = reinterpret_cast<IpcServer*>(1);
  std::thread start([&] {
    IpcEndpoint later = Endpoint("BrevHost.later");
    result = IPC_StartServer(&held, &later, Handler);
    done = true;
  });
  while (!done && rpc::test::RegistrationsWaitingForTurn() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<int32_t> answer{-100};
  std::atomic<bool> answered{false};
  std::thread call([&] {
    ConnectionHolder c;
    std::vector<uint8_t> req = Request("result", 2);
    if (IPC_Connect(&c.c, &running) == 0)
      answer = IPC_Call(c.c, static_cast<int32_t>(req.size()), req.data(), nullptr);
    answered = true;
  });
  // The call is answered before the start gives up (which a stuck table would prevent).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!answered && !done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(answered);
  EXPECT_FALSE(done);
  while (!done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(holder, SIGKILL);  // ends any wait that outlived the test's patience
  waitpid(holder, nullptr, 0);
  start.join();
  call.join();
  EXPECT_EQ(answer, 0x10002);
  EXPECT_EQ(result, kIpcServerHeldUp);
  EXPECT_EQ(held, reinterpret_cast<IpcServer*>(1));
  IpcEndpoint later = Endpoint("BrevHost.later");
  EXPECT_EQ(IPC_StartServer(&held, &later, Handler), 0);  // the name was not taken
  IPC_StopServer(held);
  IPC_StopServer(first);
  unsetenv("BREVORAN_RPC_TURN_MS");
}

TEST(IpcServers, StopDuringACallFreesTheRecordAfterIt) {
  {
    std::lock_guard<std::mutex> hold(g_gate.lock);
    g_gate.open = false;
  }
  IpcEndpoint e = Endpoint("_BrevAppServer_");
  IpcServer* server = nullptr;
  ASSERT_EQ(IPC_StartServer(&server, &e, Handler), 0);
  IPC_SetServerUserValue(server, 7);
  ConnectionHolder c;
  ASSERT_EQ(IPC_Connect(&c.c, &e), 0);
  int32_t result = 0;
  std::thread caller([&] {
    std::vector<uint8_t> req = Request("gate");
    result = IPC_Call(c.c, static_cast<int32_t>(req.size()), req.data(), nullptr);
  });
  {
    std::unique_lock<std::mutex> hold(g_gate.lock);
    ASSERT_TRUE(g_gate.changed.wait_for(hold, std::chrono::seconds(30),
                                        [] { return g_gate.waiting == 1; }));
  }
  IPC_StopServer(server);  // returns while the handler still runs
  IpcConnection* after = nullptr;
  EXPECT_EQ(IPC_Connect(&after, &e), 2);
  {
    std::lock_guard<std::mutex> hold(g_gate.lock);
    g_gate.open = true;
  }
  g_gate.changed.notify_all();
  caller.join();
  EXPECT_EQ(result, 0x10007);  // the handler read its record's user value after the stop
  // The name is free again.
  ASSERT_EQ(IPC_StartServer(&server, &e, Handler), 0);
  IPC_StopServer(server);
}

TEST(IpcPosts, NeedTheLibraryAndReachTheHandler) {
  IpcEndpoint e = Endpoint("BrevHost.post");
  IpcServer* server = nullptr;
  ASSERT_EQ(IPC_StartServer(&server, &e, Handler), 0);
  ConnectionHolder c;
  ASSERT_EQ(IPC_Connect(&c.c, &e), 0);
  std::vector<uint8_t> req = Request("note", 31);
  EXPECT_EQ(IPC_Post(c.c, static_cast<int32_t>(req.size()), req.data()), -8);

  ASSERT_EQ(IPC_Init(), 0);
  debugout::test::StartCapture();
  EXPECT_EQ(IPC_Init(), -8);
  EXPECT_EQ(debugout::test::StopCapture(),
            std::vector<std::string>{"[IPC] Library already inited!\n"});

  const int before = g_gate.posts;
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(IPC_Post(c.c, static_cast<int32_t>(req.size()), req.data()), 0);
  {
    std::unique_lock<std::mutex> hold(g_gate.lock);
    ASSERT_TRUE(g_gate.changed.wait_for(hold, std::chrono::seconds(30),
                                        [&] { return g_gate.posts == before + 5; }));
    EXPECT_EQ(g_gate.lastPostCode, 31);
    EXPECT_FALSE(g_gate.postHadReplyPointers);
  }
  // A post to a name the process does not serve is started all the same; nothing answers.
  IPC_StopServer(server);
  EXPECT_EQ(IPC_Post(c.c, static_cast<int32_t>(req.size()), req.data()), 0);
  IPC_Term();
  EXPECT_EQ(IPC_Post(c.c, static_cast<int32_t>(req.size()), req.data()), -8);
  // The library can start again after it ended.
  ASSERT_EQ(IPC_Init(), 0);
  IPC_Term();
  IPC_Term();  // not initialised: nothing to do
}

}  // namespace
