#include "menuhost/editor_control.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "menuhost/program_test_support.h"
#include "platform/ipc/ipc_allocator.h"
#include "platform/ipc/ipc_transport.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/rpc/rpc_test_env.h"
#include "standins/winsys/winsys.h"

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

}  // namespace
