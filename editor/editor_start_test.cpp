// The editor's single-instance probe against another process that holds the editor's server
// name: nobody there, an editor that answers, one that is stopped (named within the probe's
// bound), and one that holds the pipe but refuses it, whether on its way out or still starting
// (waited for until its process ends, found once it serves, named once the wait is over).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>

#include "editor/editor_start.h"
#include "menuhost/program_test_support.h"
#include "standins/debugout/debugout_test.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/rpc/rpc_test_env.h"

extern char** environ;

namespace {

using program_testing::WaitFor;

[[maybe_unused]] auto* const gFolders = rpc::test::InstallPrivateRuntime();

constexpr char kServer[] = "_BrevAppServer_";

ipc_peer::Record Named(const std::string& name) {
  ipc_peer::Record r;
  r.Text("_msgName", name);
  return r;
}

// The process that serves the editor's name, 0 when none answers.
pid_t ServingProcess() {
  ipc_peer::Record reply;
  if (ipc_peer::Call(kServer, Named("realPID"), &reply) != 0) return 0;
  const ipc_peer::Value* pid = reply.Find("pid");
  return pid != nullptr ? static_cast<pid_t>(pid->number) : 0;
}

bool Traced(const std::string& text) {
  for (const std::string& line : debugout::test::Captured())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The probe on a thread of its own, so that one that never ends fails the test instead of
// hanging it: the holder is then killed, which ends any wait on it.
class ProbeRun {
 public:
  ProbeRun()
      : run_(std::async(std::launch::async, [] {
          int64_t process = -1;
          const int32_t start = ED_ProbeRunningEditor(&process);
          return std::make_pair(start, process);
        })) {}
  bool Done() const { return run_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // The start code and the process named.
  std::pair<int32_t, int64_t> Result(pid_t holder) {
    if (run_.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the probe does not end";
      kill(holder, SIGKILL);
    }
    return run_.get();
  }

 private:
  std::future<std::pair<int32_t, int64_t>> run_;
};

class EditorProbe : public ::testing::Test {
 protected:
  void SetUp() override { debugout::test::StartCapture(); }

  void TearDown() override {
    EndHolder();
    ED_SetEndingEditorWait(-1);
    debugout::test::StopCapture();
  }

  // Starts the holder and waits until it serves, as a running editor does.
  void StartHolder() {
    char* argv[] = {const_cast<char*>(PIPE_HOLDER), nullptr};
    ASSERT_EQ(posix_spawn(&holder_, PIPE_HOLDER, nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(WaitFor([&] { return ServingProcess() == holder_; }));
  }

  // The holder stops serving, as an editor on its way out, and its process lives on.
  void StopServing() {
    ASSERT_EQ(ipc_peer::Call(kServer, Named("exit"), nullptr), 0);
    ASSERT_FALSE(ipc_peer::Answers(kServer));
  }

  void EndHolder() {
    if (holder_ == 0) return;
    kill(holder_, SIGKILL);
    waitpid(holder_, nullptr, 0);
    holder_ = 0;
  }

  pid_t holder_ = 0;
};

TEST_F(EditorProbe, TellsNobodyFromARunningEditorAndNamesAStoppedOne) {
  int64_t process = -1;
  EXPECT_EQ(ED_ProbeRunningEditor(&process), kStartOk);
  EXPECT_EQ(process, 0);

  ASSERT_NO_FATAL_FAILURE(StartHolder());
  EXPECT_EQ(ED_ProbeRunningEditor(&process), kStartAnotherEditor);
  EXPECT_EQ(process, holder_);

  // Stopped while it holds the pipe: the probe ends within its bound and names it.
  ASSERT_EQ(kill(holder_, SIGSTOP), 0);
  siginfo_t stopped{};
  ASSERT_EQ(waitid(P_PID, id_t(holder_), &stopped, WSTOPPED), 0);
  ProbeRun run;
  const auto [start, named] = run.Result(holder_);
  EXPECT_EQ(start, kStartOtherEditorNotAnswering);
  EXPECT_EQ(named, holder_);
  EXPECT_NE(ED_NotAnsweringText(holder_).find("(processus " + std::to_string(holder_) + ")"),
            std::string::npos)
      << ED_NotAnsweringText(holder_);
}

// A holder that refuses the connection: the probe waits, and what the holder does next decides.
TEST_F(EditorProbe, AHolderThatRefusesIsWaitedForUntilItEndsServesOrTheWaitIsOver) {
  struct Case {
    const char* label;
    int32_t waitMs;  // the bound of the wait for its end
    int signal;      // sent to the holder once the probe waits for it (0: none)
    int32_t start;   // the probe's answer
    bool named;      // whether the probe names the holder
  };
  // Past ProbeRun's minute: a probe that would tell only once its wait is over fails.
  constexpr int32_t kLong = 10 * 60 * 1000;
  const Case cases[] = {
      {"on its way out, then ended", kLong, SIGKILL, kStartOk, false},
      {"still starting, then serving", kLong, SIGUSR1, kStartAnotherEditor, true},
      {"on its way out past the bound", 200, 0, kStartOtherEditorNotAnswering, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NO_FATAL_FAILURE(StartHolder());
    ASSERT_NO_FATAL_FAILURE(StopServing());
    ED_SetEndingEditorWait(c.waitMs);
    const pid_t holder = holder_;
    ProbeRun run;
    if (c.signal != 0) {
      const std::string waits =
          "[BA] Waiting for the end of process " + std::to_string(holder) + ",";
      EXPECT_TRUE(WaitFor([&] { return Traced(waits) || run.Done(); }));
      EXPECT_TRUE(Traced(waits));
      EXPECT_FALSE(run.Done());  // neither before the holder's end nor before it serves
      ASSERT_EQ(kill(holder, c.signal), 0);
    }
    const auto [start, named] = run.Result(holder);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(named, c.named ? holder : 0);
    EndHolder();
  }
}

}  // namespace
