#include "menuhost/editor_control.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "menuhost/host_registry.h"
#include "menuhost/program_test_support.h"
#include "platform/ipc/ipc_allocator.h"
#include "platform/ipc/ipc_transport.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/rpc/rpc_test_env.h"
#include "standins/winsys/winsys.h"

extern char** environ;

namespace {

[[maybe_unused]] auto* const gRuntime = rpc::test::InstallPrivateRuntime();

// An editor server inside the test: it records what reaches it.
class FakeEditorServer {
 public:
  FakeEditorServer() {
    ipc_peer::Serve("_BrevAppServer_", [this](const ipc_peer::Record& r, ipc_peer::Record* out) {
      std::lock_guard<std::mutex> hold(mu_);
      std::string line = r.Name();
      if (const ipc_peer::Value* v = r.Find("options")) line += " " + std::to_string(v->number);
      seen_.push_back(line);
      if (r.Name() == "realPID") out->Int64("pid", 4242);
      return 0;
    });
  }
  ~FakeEditorServer() { ipc_peer::StopServing("_BrevAppServer_"); }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> hold(mu_);
    return seen_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> seen_;
};

// The editor's server held by another process (the editor's pipe holder: it serves until asked
// to exit, then lives on), in a session of its own, so that no server of this process ever had
// that name there. Stopped (SIGSTOP), it is an editor that does not answer.
class HeldEditor {
 public:
  HeldEditor() : saved_(std::getenv("XDG_RUNTIME_DIR")) {
    static int n = 0;
    const std::filesystem::path runtime =
        std::filesystem::path(gRuntime->root()) / ("held" + std::to_string(++n));
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    char* argv[] = {const_cast<char*>(PIPE_HOLDER), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, PIPE_HOLDER, nullptr, nullptr, argv, environ), 0);
    EXPECT_TRUE(program_testing::WaitFor([&] { return Serving() == pid_; }));
  }
  ~HeldEditor() {
    Continue();
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
  }
  pid_t pid() const { return pid_; }
  // Once every thread of it has stopped. A call that would wait for it for ever is let go after
  // a minute (it is continued), so that the test fails instead of hanging.
  bool Stop() {
    siginfo_t stopped{};
    if (kill(pid_, SIGSTOP) != 0 || waitid(P_PID, id_t(pid_), &stopped, WSTOPPED) != 0)
      return false;
    let_go_ = false;
    watch_ = std::thread([this] {
      std::unique_lock<std::mutex> hold(lock_);
      if (!changed_.wait_for(hold, std::chrono::minutes(1), [this] { return let_go_; })) {
        ADD_FAILURE() << "a call waits for the stopped editor past any bound";
        kill(pid_, SIGCONT);
      }
    });
    return true;
  }
  void Continue() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      let_go_ = true;
    }
    changed_.notify_all();
    if (watch_.joinable()) watch_.join();
    kill(pid_, SIGCONT);
  }

 private:
  // The process that answers "realPID" on the editor's server, 0 when none does.
  static pid_t Serving() {
    ipc_peer::Record request, reply;
    request.Text("_msgName", "realPID");
    if (ipc_peer::Call(kEditorServerName, request, &reply) != 0) return 0;
    const ipc_peer::Value* pid = reply.Find("pid");
    return pid != nullptr ? static_cast<pid_t>(pid->number) : 0;
  }

  std::string saved_;
  pid_t pid_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  bool let_go_ = true;
  std::thread watch_;
};

bool QuitPosted() {
  winsys::Msg m;
  return winsys::PeekMessage(&m, 0, winsys::WM_QUIT, winsys::WM_QUIT, 1 /* remove */) &&
         m.message == winsys::WM_QUIT;
}

class EditorControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IPC_Init();
    MENU_SetMainThread(winsys::GetCurrentThreadId());
    while (QuitPosted()) {
    }
  }
  void TearDown() override {
    APP_SetAnswerWait(-1);
    MENU_EndPendingQuit();
    MENU_TakeRestartRequest();
    while (QuitPosted()) {
    }
    IPC_Term();
  }
};

TEST(ReloaderCommandLine, IsQuotedPathsAndProcessId) {
  EXPECT_EQ(MENU_ReloaderCommandLine("Z:\\opt\\Brevoran\\Integrateur\\BrevoranMenu.exe", 1234),
            "\"Z:\\opt\\Brevoran\\Integrateur\\Reloader.exe\" "
            "-path:\"Z:\\opt\\Brevoran\\Integrateur\\BrevoranMenu.exe\" -pid:1234 -opt:-q");
  EXPECT_EQ(MENU_ReloaderCommandLine("/a/b/menu", 7),
            "\"/a/b/Reloader.exe\" -path:\"/a/b/menu\" -pid:7 -opt:-q");
  EXPECT_EQ(MENU_ReloaderCommandLine("menu", 7), "\"Reloader.exe\" -path:\"menu\" -pid:7 -opt:-q");
}

TEST_F(EditorControlTest, QuitWithoutEditorEndsAtOnce) {
  EXPECT_FALSE(APP_IsRunning());
  MENU_RequestQuit();
  EXPECT_FALSE(MENU_IsQuitPending());
  EXPECT_TRUE(QuitPosted());
  APP_PostExit(1, 0);  // nobody to tell: nothing happens
  EXPECT_EQ(APP_GetRealPid(), 0);
}

TEST_F(EditorControlTest, QuitWithEditorWaitsForIt) {
  FakeEditorServer editor;
  ASSERT_TRUE(APP_IsRunning());
  EXPECT_EQ(APP_GetRealPid(), 4242);
  MENU_RequestRestart();
  EXPECT_TRUE(MENU_IsQuitPending());
  EXPECT_TRUE(MENU_IsRestartRequested());
  EXPECT_FALSE(QuitPosted());
  // A quit after the restart request drops the restart.
  MENU_RequestQuit();
  EXPECT_FALSE(MENU_IsRestartRequested());
  // While the editor answers the check changes nothing.
  MENU_CheckPendingQuit();
  EXPECT_TRUE(MENU_IsQuitPending());
  EXPECT_TRUE(MENU_EndPendingQuit());
  EXPECT_FALSE(MENU_IsQuitPending());
  EXPECT_TRUE(QuitPosted());
  APP_PostExit(1, 0);
  APP_PostExit(0, 1);
  // Posts arrive in the background.
  EXPECT_TRUE(program_testing::WaitFor([&] { return editor.Seen().size() >= 5; }));
  std::vector<std::string> seen = editor.Seen();
  std::sort(seen.begin(), seen.end());  // posts may overtake each other
  EXPECT_EQ(seen, (std::vector<std::string>{"exit 0", "exit 1", "exit 2", "exit 2", "realPID"}));
}

TEST_F(EditorControlTest, KilledEditorEndsAPendingQuit) {
  {
    FakeEditorServer editor;
    MENU_RequestQuit();
    ASSERT_TRUE(MENU_IsQuitPending());
  }
  MENU_CheckPendingQuit();
  EXPECT_FALSE(MENU_IsQuitPending());
  EXPECT_TRUE(QuitPosted());
}

// An editor that holds its server but does not answer is told from one that does not run and
// named by its process, within the bound: no other editor is started, a quit goes at once, a
// quit that waits for it ends, and it stays registered. The server's own calls ("exit" 0) name
// no one.
TEST_F(EditorControlTest, AnEditorThatDoesNotAnswerIsNamedAndNotWaitedFor) {
  APP_SetAnswerWait(200);
  HeldEditor editor;
  const int64_t held = editor.pid();
  ASSERT_TRUE(editor.Stop());
  IpcConnection* c = nullptr;
  int64_t process = -1;
  EXPECT_EQ(APP_Reach(&c, &process), EditorReach::kNotAnswering);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(process, held);
  EXPECT_FALSE(APP_IsRunning());
  int64_t silent = -1;
  EXPECT_EQ(APP_Start(true, &silent), kAppNotAnswering);  // and no other editor started
  EXPECT_EQ(silent, held);
  silent = -1;
  EXPECT_EQ(APP_GetRealPid(&silent), 0);
  EXPECT_EQ(silent, held);
  EXPECT_TRUE(HOST_IsAlive(kEditorHostId));

  silent = -1;
  MENU_RequestRestart(&silent);
  EXPECT_EQ(silent, held);
  EXPECT_FALSE(MENU_IsQuitPending());
  EXPECT_TRUE(QuitPosted());
  MENU_RequestQuit();
  EXPECT_TRUE(QuitPosted());

  // It answers again, is asked to exit, and stops answering while the quit waits for it: the
  // check ends the wait and names it.
  editor.Continue();
  EXPECT_EQ(APP_GetRealPid(), held);
  MENU_RequestQuit(&silent);
  EXPECT_EQ(silent, 0);
  ASSERT_TRUE(MENU_IsQuitPending());
  ASSERT_TRUE(editor.Stop());
  silent = -1;
  MENU_CheckPendingQuit(&silent);
  EXPECT_EQ(silent, held);
  EXPECT_FALSE(MENU_IsQuitPending());
  EXPECT_TRUE(QuitPosted());
}

}  // namespace
