// Two real processes: this test as the client, ipc_peer_server as the server.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/ipc/bser_message.h"
#include "platform/ipc/ipc_transport.h"
#include "standins/rpc/rpc_test.h"
#include "standins/rpc/rpc_test_env.h"

extern char** environ;

namespace {

auto* const g_env = rpc::test::InstallPrivateRuntime();
constexpr uid_t kOtherUid = 65534;

// A running server program; stopped at the end of the test whatever happens.
class PeerServer {
 public:
  // Starts the program; when asUid is set, in a child that first becomes that user.
  bool Start(const std::vector<std::string>& endpoints, uid_t asUid = 0,
             const std::string& runtimeDir = "") {
    int out[2];
    if (pipe(out) != 0) return false;
    std::vector<std::string> args = {IPC_PEER_SERVER};
    args.insert(args.end(), endpoints.begin(), endpoints.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
      if (runtimeDir.empty() || std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env.push_back(*e);
    if (!runtimeDir.empty()) env.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      // 77: this machine does not let us run the program as that user.
      if (asUid != 0 && (setgroups(0, nullptr) != 0 || setgid(asUid) != 0 || setuid(asUid) != 0 ||
                         access(argv[0], X_OK) != 0))
        _exit(77);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    if (pid_ < 0) {
      close(out[0]);
      return false;
    }
    // Wait for "ready" (or the end of the program) without guessing how long it takes.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 30000) == 1) {
      char buf[64];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    return line == "ready\n";
  }
  pid_t pid() const { return pid_; }
  // Stops the program (SIGSTOP) and waits until all its threads have stopped.
  bool Stop() {
    siginfo_t info{};
    return pid_ > 0 && kill(pid_, SIGSTOP) == 0 &&
           waitid(P_PID, id_t(pid_), &info, WSTOPPED) == 0 && info.si_code == CLD_STOPPED;
  }
  // The exit code once ended (waits).
  int Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~PeerServer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }

 private:
  pid_t pid_ = 0;
};

struct Message {
  IpcMessage* m = MSG_Create(0);
  ~Message() { MSG_Free(m); }
};

int32_t Send(IpcConnection* c, const Message& msg, IpcReply** reply = nullptr) {
  return IPC_Call(c, MSG_Size(msg.m), MSG_Data(msg.m), reply);
}

TEST(IpcTwoProcesses, CallsPostsAndResults) {
  PeerServer server;
  ASSERT_TRUE(server.Start({"BrevHost.41", "BrevHost.42"}));
  IpcEndpoint e41, e42;
  IPC_MakeEndpoint("BrevHost.41", &e41);
  IPC_MakeEndpoint("BrevHost.42", &e42);
  IpcConnection *c41 = nullptr, *c42 = nullptr;
  ASSERT_EQ(IPC_Connect(&c41, &e41), 0);
  ASSERT_EQ(IPC_Connect(&c42, &e42), 0);

  // Another process cannot serve the same endpoint at the same time.
  {
    PeerServer second;
    EXPECT_FALSE(second.Start({"BrevHost.41"}));
    EXPECT_EQ(second.Wait(), 3);
  }
  // A synchronous exchange of BSER records.
  {
    Message req;
    MSG_Put(req.m, "_msgName", BSER_STRING, "echo");
    MSG_Put(req.m, "text", BSER_STRING, "caf\xC3\xA9 cr\xC3\xA8me");
    MSG_Put(req.m, "n", BSER_INT32, 41);
    const uint8_t data[] = {1, 2, 3, 4};
    MSG_Put(req.m, "data", BSER_BINARY, data, 4);
    IpcReply* reply = nullptr;
    ASSERT_EQ(Send(c41, req, &reply), 0);
    ASSERT_NE(reply, nullptr);
    IpcMessageReader* r = MSG_OpenReader(IPC_ReplyData(reply), IPC_ReplySize(reply), 0);
    char text[64];
    EXPECT_EQ(MSG_Get(r, "_msgName", BSER_STRING, text, sizeof text), 0);
    EXPECT_STREQ(text, "echoed");
    EXPECT_EQ(MSG_Get(r, "text", BSER_STRING, text, sizeof text), 0);
    EXPECT_STREQ(text, "caf\xC3\xA9 cr\xC3\xA8me");
    int32_t n = 0;
    EXPECT_EQ(MSG_Get(r, "n", BSER_INT32, &n), 0);
    EXPECT_EQ(n, 42);
    int64_t pid = 0;
    EXPECT_EQ(MSG_Get(r, "pid", BSER_INT64, &pid), 0);
    EXPECT_NE(pid, static_cast<int64_t>(getpid()));
    EXPECT_GT(pid, 0);
    // The server's handler knows who called it.
    int64_t callerPid = 0;
    EXPECT_EQ(MSG_Get(r, "callerPid", BSER_INT64, &callerPid), 0);
    EXPECT_EQ(callerPid, static_cast<int64_t>(getpid()));
    uint8_t back[4];
    int32_t size = 4;
    EXPECT_EQ(MSG_Get(r, "data", BSER_BINARY, back, &size), 0);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    MSG_CloseReader(r);
    IPC_FreeReply(reply);
  }
  // A handler's positive result r arrives as 0x10000 + r, a negative one as -1.
  for (auto [code, expected] : {std::pair{3, 0x10003}, std::pair{-9, -1}, std::pair{0, 0}}) {
    Message req;
    MSG_Put(req.m, "_msgName", BSER_STRING, "status");
    MSG_Put(req.m, "code", BSER_INT32, code);
    IpcReply* reply = reinterpret_cast<IpcReply*>(1);
    EXPECT_EQ(Send(c42, req, &reply), expected) << code;
    EXPECT_EQ(reply, nullptr);
  }
  // A post reaches the server; a later call sees it once it has been handled.
  ASSERT_EQ(IPC_Init(), 0);
  {
    Message note;
    MSG_Put(note.m, "_msgName", BSER_STRING, "note");
    MSG_Put(note.m, "value", BSER_INT32, 1234);
    ASSERT_EQ(IPC_Post(c41, MSG_Size(note.m), MSG_Data(note.m)), 0);
    Message ask;
    MSG_Put(ask.m, "_msgName", BSER_STRING, "lastNote");
    int32_t value = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (value != 1234 && std::chrono::steady_clock::now() < deadline) {
      IpcReply* reply = nullptr;
      ASSERT_EQ(Send(c41, ask, &reply), 0);
      IpcMessageReader* r = MSG_OpenReader(IPC_ReplyData(reply), IPC_ReplySize(reply), 0);
      MSG_Get(r, "value", BSER_INT32, &value);
      MSG_CloseReader(r);
      IPC_FreeReply(reply);
      if (value != 1234) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(value, 1234);
  }
  // A stopped endpoint: its pipe still reaches the process, which no longer serves the name.
  {
    Message stop;
    MSG_Put(stop.m, "_msgName", BSER_STRING, "stop");
    MSG_Put(stop.m, "endpoint", BSER_STRING, "BrevHost.41");
    ASSERT_EQ(Send(c42, stop, nullptr), 0);
    Message status;
    MSG_Put(status.m, "_msgName", BSER_STRING, "status");
    MSG_Put(status.m, "code", BSER_INT32, 1);
    EXPECT_EQ(Send(c41, status), -1);
    EXPECT_EQ(Send(c42, status), 0x10001);
  }
  // An endpoint nobody serves.
  IpcEndpoint absent;
  IPC_MakeEndpoint("BrevHost.43", &absent);
  IpcConnection* none = nullptr;
  EXPECT_EQ(IPC_Connect(&none, &absent), 2);

  Message quit;
  MSG_Put(quit.m, "_msgName", BSER_STRING, "quit");
  EXPECT_EQ(Send(c42, quit), 0);
  EXPECT_EQ(server.Wait(), 0);
  // The server has gone: the kept connection fails, which a call reports as 0 without reply.
  IpcReply* reply = reinterpret_cast<IpcReply*>(1);
  EXPECT_EQ(Send(c42, quit, &reply), 0);
  EXPECT_EQ(reply, nullptr);
  // A post cannot start at all.
  EXPECT_EQ(IPC_Post(c42, MSG_Size(quit.m), MSG_Data(quit.m)), -1);
  IPC_Disconnect(c41);
  IPC_Disconnect(c42);
  IPC_Term();
}

TEST(IpcTwoProcesses, AServerRestartIsFoundAgain) {
  IpcEndpoint e;
  IPC_MakeEndpoint("_BrevAppServer_", &e);
  IpcConnection* c = nullptr;
  Message status;
  MSG_Put(status.m, "_msgName", BSER_STRING, "status");
  MSG_Put(status.m, "code", BSER_INT32, 2);
  Message quit;
  MSG_Put(quit.m, "_msgName", BSER_STRING, "quit");
  {
    PeerServer first;
    ASSERT_TRUE(first.Start({"_BrevAppServer_"}));
    ASSERT_EQ(IPC_Connect(&c, &e), 0);
    EXPECT_EQ(Send(c, status), 0x10002);
    EXPECT_EQ(Send(c, quit), 0);
    EXPECT_EQ(first.Wait(), 0);
  }
  PeerServer second;
  ASSERT_TRUE(second.Start({"_BrevAppServer_"}));
  EXPECT_EQ(Send(c, status), 0x10002);  // the same connection reaches the new server
  EXPECT_EQ(Send(c, quit), 0);
  EXPECT_EQ(second.Wait(), 0);
  IPC_Disconnect(c);
}

// A server that does not answer (its process stopped) holds a bounded connection up to the
// bound only, whether it stops before the connection or between calls or posts, and is named by
// its process; a server that answers is named too.
TEST(IpcTwoProcesses, ABoundedConnectionSaysWhichServerDidNotAnswer) {
  PeerServer server;
  ASSERT_TRUE(server.Start({"BrevHost.51"}));
  IpcEndpoint e;
  IPC_MakeEndpoint("BrevHost.51", &e);
  Message status;
  MSG_Put(status.m, "_msgName", BSER_STRING, "status");
  MSG_Put(status.m, "code", BSER_INT32, 2);
  IpcConnection* c = nullptr;
  int64_t process = -1;
  ASSERT_EQ(IPC_ConnectWithin(&c, &e, 200, &process), 0);
  EXPECT_EQ(process, server.pid());
  EXPECT_EQ(Send(c, status), 0x10002);

  ASSERT_TRUE(server.Stop());
  EXPECT_EQ(Send(c, status), kIpcNoAnswer);
  ASSERT_EQ(IPC_Init(), 0);
  auto posted = std::async(std::launch::async,
                           [&] { return IPC_Post(c, MSG_Size(status.m), MSG_Data(status.m)); });
  if (posted.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the post waits for the stopped server";
    kill(server.pid(), SIGCONT);  // lets it go
  }
  EXPECT_EQ(posted.get(), kIpcNoAnswer);
  IPC_Term();
  IPC_Disconnect(c);
  IpcConnection* late = nullptr;
  process = -1;
  EXPECT_EQ(IPC_ConnectWithin(&late, &e, 200, &process), kIpcNoAnswer);
  EXPECT_EQ(late, nullptr);
  EXPECT_EQ(process, server.pid());

  // Nobody serves: nobody is named.
  IpcEndpoint absent;
  IPC_MakeEndpoint("BrevHost.52", &absent);
  process = -1;
  EXPECT_EQ(IPC_ConnectWithin(&late, &absent, 200, &process), kIpcNoServer);
  EXPECT_EQ(process, 0);
  kill(server.pid(), SIGCONT);
}

TEST(IpcTwoProcesses, AServerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the server under another user id";
  // The other user's runtime folder, reachable by that user.
  chmod(g_env->root().c_str(), 0755);
  const std::string otherRun = g_env->root() + "/other-run";
  mkdir(otherRun.c_str(), 0700);
  ASSERT_EQ(chown(otherRun.c_str(), kOtherUid, kOtherUid), 0);
  PeerServer server;
  // Under "all", its pipe has the very name ours would have: only the user check tells.
  if (!server.Start({"all:BrevHost.77"}, kOtherUid, otherRun)) {
    if (server.Wait() == 77)
      GTEST_SKIP() << "this machine cannot run the server program under uid " << kOtherUid;
    FAIL() << "the server did not start under uid " << kOtherUid;
  }
  // Its socket, put where our own pipe of that endpoint belongs, must still be refused.
  std::string pipe;
  ASSERT_EQ(IpcBuildPipeName(0, "BrevHost.77", &pipe), 0);
  const std::string ours = rpc::test::SocketPathForPipe(pipe.c_str());
  const std::string theirs = otherRun + "/brevoran-rpc" + ours.substr(ours.rfind('/'));
  mkdir(rpc::test::SocketFolder().c_str(), 0700);
  ASSERT_EQ(link(theirs.c_str(), ours.c_str()), 0) << theirs;
  IpcEndpoint e;
  IPC_MakeEndpoint("BrevHost.77", &e);
  e.flags = 0;
  IpcConnection* c = nullptr;
  EXPECT_EQ(IPC_Connect(&c, &e), 2);
  EXPECT_EQ(c, nullptr);
  // And a runtime folder of another user is not used at all.
  setenv("XDG_RUNTIME_DIR", otherRun.c_str(), 1);
  EXPECT_EQ(IPC_Connect(&c, &e), 2);
  setenv("XDG_RUNTIME_DIR", (g_env->root() + "/run").c_str(), 1);
}

}  // namespace
