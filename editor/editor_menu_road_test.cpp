// The editor as the menu host starts it, across real processes, on private copies of the
// sample installation: BrevoranMenu starts BrevoranApp, which loads the engine bundle
// stand-in. The tray opens a file through the open dialog, the engine's hot key and the
// document's engine menu correct it, and the quit saves it (or, unable to write, keeps both
// programs and the file as they were). Each test has its own runtime, data and temporary
// folders and ends every process started from its copy.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/document_window.h"
#include "menuhost/program_test_support.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/rpc/rpc_test_env.h"
#include "standins/sample/sample_installation.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_desk.h"
#include "standins/winsys/winsys_test.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ipc_peer::Record;
using program_testing::EndProcessesOfCopy;
using program_testing::ReadFile;
using program_testing::WaitExit;
using program_testing::WaitFor;
using winsys::desk::AnswerKind;

[[maybe_unused]] auto* const gRuntime = rpc::test::InstallPrivateRuntime();

Record Named(const std::string& name) {
  Record r;
  r.Text("_msgName", name);
  return r;
}

class EditorMenuRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = fs::path(gRuntime->root()) / ("road" + std::to_string(++n));
    sample_ = sample_installation::CopyTo(root_ / "sample");
    fs::create_directories(root_ / "data");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (root_ / "engine.log").c_str(), 1);
    setenv("BREVORAN_RELOADER_LOG", (root_ / "reloader.log").c_str(), 1);
    // The engine's hot key Ctrl+Shift+V (command 0x10000) is the bundle's check.
    std::ofstream(root_ / "script.txt") << "[bundle]\ncheck 0x10000\n[table]\nteste test\nHelo "
                                           "Hello\n";
    setenv("BREVORAN_ENGINE_SCRIPT", (root_ / "script.txt").c_str(), 1);
    // What every process shows, so that a test can wait for what the user would see.
    setenv("BREVORAN_SCREEN", (root_ / "screen.txt").c_str(), 1);
  }

  void TearDown() override {
    for (pid_t p : helpers_) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    EndProcessesOfCopy(sample_);
    for (pid_t p : started_) waitpid(p, nullptr, WNOHANG);
    unsetenv("BREVORAN_ENGINE_SCRIPT");
    unsetenv("BREVORAN_ENGINE_LOG");
    unsetenv("BREVORAN_SCREEN");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  pid_t Spawn(const fs::path& program) {
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    started_.push_back(pid);
    return pid;
  }

  static bool Answers(const char* endpoint) {
    Record reply;
    return ipc_peer::Call(endpoint, Named("getVersion"), &reply) == 0;
  }

  // The editor's process id, once its server answers.
  static pid_t EditorPid() {
    Record reply;
    if (ipc_peer::Call("_BrevAppServer_", Named("realPID"), &reply) != 0) return 0;
    const ipc_peer::Value* pid = reply.Find("pid");
    return pid != nullptr ? static_cast<pid_t>(pid->number) : 0;
  }

  static bool Running(pid_t pid) {
    std::string stat = ReadFile(fs::path("/proc") / std::to_string(pid) / "stat");
    return !stat.empty() && stat.find(") Z") == std::string::npos;
  }


  // Starts the menu host and waits for the end of its start (its icon shown) and for the
  // editor it started.
  pid_t StartBoth(pid_t* editor) {
    pid_t menu = Spawn(sample_ / "Integrateur" / "BrevoranMenu.exe");
    EXPECT_TRUE(WaitFor([&] { return MenuIconShown(menu); }));
    EXPECT_TRUE(WaitFor([&] { return (*editor = EditorPid()) != 0; }));
    return menu;
  }

  bool ChooseInTray(pid_t menu, const std::string& item) {
    for (const auto& icon : winsys::desk::Icons()) {
      if (icon.processId != static_cast<uint32_t>(menu)) continue;
      return winsys::desk::QueueAnswer(static_cast<uint32_t>(menu), AnswerKind::kPopup, item) &&
             winsys::desk::ClickIcon(icon, 1);
    }
    return false;
  }

  bool MenuIconShown(pid_t menu) {
    for (const auto& icon : winsys::desk::Icons())
      if (icon.processId == static_cast<uint32_t>(menu)) return true;
    return false;
  }

  std::string EngineLog() { return ReadFile(root_ / "engine.log"); }
  std::string Screen() { return ReadFile(root_ / "screen.txt"); }

  size_t Count(const std::string& what) { return program_testing::Count(EngineLog(), what); }

  // Opens the file through the tray's "Ouvrir un document..." and the open dialog; answers
  // the document's window.
  winsys::Window OpenThroughTheTray(pid_t menu, pid_t editor, const fs::path& file) {
    EXPECT_TRUE(WaitFor([&] { return MenuIconShown(menu); }));
    EXPECT_TRUE(winsys::desk::QueueAnswer(static_cast<uint32_t>(editor), AnswerKind::kFile,
                                          "0:" + file.string()));
    EXPECT_TRUE(ChooseInTray(menu, "Ouvrir un document..."));
    winsys::Window w = 0;
    EXPECT_TRUE(WaitFor(
        [&] { return (w = winsys::FindWindow(kDocumentClass, file.filename().c_str())) != 0; }));
    return w;
  }

  fs::path root_, sample_;
  std::vector<pid_t> started_;
  std::vector<pid_t> helpers_;  // ended with SIGKILL at the end of the test
};

TEST_F(EditorMenuRoad, OpenCheckFromTheHotKeyAndTheMenuThenQuitSaving) {
  const fs::path file = root_ / "lettre.txt";
  std::ofstream(file, std::ios::binary) << "Un teste, Helo.\n";
  pid_t editor = 0;
  pid_t menu = StartBoth(&editor);
  ASSERT_NE(editor, 0);
  winsys::Window w = OpenThroughTheTray(menu, editor, file);
  ASSERT_NE(w, 0u);

  // The engine's hot key with the document in front: the check runs on the editor's thread.
  winsys::test::SetForeground(w);
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& k : winsys::test::HotKeys())
      if (k.processId == static_cast<uint32_t>(menu) && k.vk == 'V') return true;
    return false;
  }));
  ASSERT_TRUE(winsys::test::PressHotKey(winsys::MOD_CONTROL | winsys::MOD_SHIFT, 'V'));
  ASSERT_TRUE(WaitFor([&] { return Count("check done changes=2") == 1; })) << EngineLog();
  // The document's engine menu: nothing is left to correct.
  ASSERT_TRUE(winsys::test::RunMenuBarLoopByText(w, "Brevoran", "V\xE9rifier"));
  ASSERT_TRUE(WaitFor([&] { return Count("check done changes=0") == 1; })) << EngineLog();
  EXPECT_EQ(ReadFile(file), "Un teste, Helo.\n");  // not saved yet

  // "Quitter": the menu host asks the editor to exit, the save question is answered Yes.
  ASSERT_TRUE(winsys::desk::QueueAnswer(static_cast<uint32_t>(editor), AnswerKind::kBox,
                                        std::to_string(winsys::IDYES)));
  ASSERT_TRUE(ChooseInTray(menu, "Quitter"));
  EXPECT_EQ(WaitExit(menu), 0);
  EXPECT_TRUE(WaitFor([&] { return !Running(editor); }));
  EXPECT_EQ(ReadFile(file), "Un test, Hello.\r\n");
  EXPECT_EQ(Count("TVBR_CallScribane end"), 1u);
}

TEST_F(EditorMenuRoad, AFailedSaveKeepsBothRunningAndTheFileThenASecondQuitSaves) {
  const fs::path file = root_ / "note.txt";
  std::string before = "Helo le monde, un teste de plus.\n";
  std::string after = "Hello le monde, un test de plus.\r\n";
  for (int i = 0; i < 2000; ++i) {
    before += "ligne de remplissage\n";
    after += "ligne de remplissage\r\n";
  }
  std::ofstream(file, std::ios::binary) << before;
  pid_t editor = 0;
  pid_t menu = StartBoth(&editor);
  ASSERT_NE(editor, 0);
  winsys::Window w = OpenThroughTheTray(menu, editor, file);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(winsys::test::RunMenuBarLoopByText(w, "Brevoran", "V\xE9rifier"));
  ASSERT_TRUE(WaitFor([&] { return Count("check done changes=2") == 1; })) << EngineLog();

  // The editor's files may hold 16 KB at most: enough for the window system's records, not
  // for the document.
  rlimit old{};
  ASSERT_EQ(prlimit(editor, RLIMIT_FSIZE, nullptr, &old), 0);
  const rlimit small{16384, old.rlim_max};  // the soft limit only, so that it can be lifted
  ASSERT_EQ(prlimit(editor, RLIMIT_FSIZE, &small, nullptr), 0);
  ASSERT_TRUE(winsys::desk::QueueAnswer(static_cast<uint32_t>(editor), AnswerKind::kBox,
                                        std::to_string(winsys::IDYES)));
  ASSERT_TRUE(ChooseInTray(menu, "Quitter"));
  // The question was answered, the error shown (with its default answer), nothing ended: the
  // editor's second answered box is the error's, and a request it relays to the thread that
  // showed them is served only once that thread is back from the quit it refused.
  const std::string answered = "[" + std::to_string(editor) + "] message box answered: ";
  ASSERT_TRUE(WaitFor([&] { return program_testing::Count(Screen(), answered) == 2; })) << Screen();
  EXPECT_NE(Screen().find(answered + "OK"), std::string::npos) << Screen();
  EXPECT_EQ(EditorPid(), editor);
  EXPECT_TRUE(Running(editor));
  EXPECT_EQ(waitpid(menu, nullptr, WNOHANG), 0);
  EXPECT_TRUE(Answers("_BrevMenuServer_"));
  EXPECT_TRUE(Answers("_BrevAppServer_"));
  EXPECT_EQ(ReadFile(file), before);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(root_))
    if (e.path().filename().string().rfind("note.txt", 0) == 0 || e.path().extension() == ".tmp")
      left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"note.txt"});

  // Lifted: a second quit saves and both end.
  ASSERT_EQ(prlimit(editor, RLIMIT_FSIZE, &old, nullptr), 0);
  ASSERT_TRUE(winsys::desk::QueueAnswer(static_cast<uint32_t>(editor), AnswerKind::kBox,
                                        std::to_string(winsys::IDYES)));
  ASSERT_TRUE(ChooseInTray(menu, "Quitter"));
  EXPECT_EQ(WaitExit(menu), 0);
  EXPECT_TRUE(WaitFor([&] { return !Running(editor); }));
  EXPECT_EQ(ReadFile(file), after);
}

TEST_F(EditorMenuRoad, ClipboardTextFromAnotherProcessComesBackCorrected) {
  pid_t editor = 0;
  pid_t menu = StartBoth(&editor);
  ASSERT_NE(editor, 0);
  const std::u16string text = u"Helo \u017E\u2019 teste";
  ASSERT_TRUE(winsys::OpenClipboard(0));
  winsys::EmptyClipboard();
  winsys::GlobalBlock b = winsys::GlobalAlloc(winsys::GMEM_MOVEABLE, (text.size() + 1) * 2);
  std::memcpy(winsys::GlobalLock(b), text.c_str(), (text.size() + 1) * 2);
  winsys::GlobalUnlock(b);
  ASSERT_TRUE(winsys::SetClipboardData(winsys::CF_UNICODETEXT, b));
  winsys::CloseClipboard();

  ASSERT_EQ(
      ipc_peer::Call("_BrevAppServer_",
                     Named("clipboard").Int32("parameter", 1).Int32("command", 0x10000), nullptr),
      0);
  ASSERT_TRUE(WaitFor([&] { return Count("check done changes=2") == 1; })) << EngineLog();
  // The editor's clipboard window (its only window of the document class).
  winsys::Window clip = 0;
  for (winsys::Window w = winsys::FindWindowEx(0, 0, kDocumentClass, nullptr); w != 0;
       w = winsys::FindWindowEx(0, w, kDocumentClass, nullptr)) {
    uint32_t pid = 0;
    winsys::GetWindowThreadProcessId(w, &pid);
    if (pid == static_cast<uint32_t>(editor)) clip = w;
  }
  ASSERT_NE(clip, 0u);
  ASSERT_EQ(
      ipc_peer::Call(
          "_BrevAppServer_",
          Named("clipboard").Int32("parameter", 5).Int32("window", static_cast<int32_t>(clip)),
          nullptr),
      0);
  ASSERT_TRUE(winsys::OpenClipboard(0));
  winsys::GlobalBlock got = winsys::GetClipboardData(winsys::CF_UNICODETEXT);
  ASSERT_NE(got, 0u);
  std::u16string back(static_cast<const char16_t*>(winsys::GlobalLock(got)));
  winsys::GlobalUnlock(got);
  winsys::CloseClipboard();
  EXPECT_EQ(back, u"Hello \u017E\u2019 test");

  ASSERT_TRUE(ChooseInTray(menu, "Quitter"));
  EXPECT_EQ(WaitExit(menu), 0);
  EXPECT_TRUE(WaitFor([&] { return !Running(editor); }));
}

// Two editors started at once beside the menu host: one serves, the other ends with -1.
TEST_F(EditorMenuRoad, TwoEditorsStartedAtOnceLeaveOne) {
  pid_t first = 0;
  pid_t menu = StartBoth(&first);
  ASSERT_NE(first, 0);
  // The menu host's own editor goes; two start at once in its place.
  ASSERT_EQ(ipc_peer::Call("_BrevAppServer_", Named("exit").Int32("options", 1), nullptr), 0);
  ASSERT_TRUE(WaitFor([&] { return !Running(first); }));
  const fs::path program = sample_ / "Integrateur" / "BrevoranApp.exe";
  pid_t a = Spawn(program);
  pid_t b = Spawn(program);
  int status = 0;
  pid_t quiet = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (pid_t p : {a, b})
      if (waitpid(p, &status, WNOHANG) == p) quiet = p;
    return quiet != 0;
  }));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  const pid_t serving = quiet == a ? b : a;
  EXPECT_TRUE(WaitFor([&] { return EditorPid() == serving; }));
  EXPECT_EQ(waitpid(serving, nullptr, WNOHANG), 0);
  // The menu host's quit reaches the one left.
  ASSERT_TRUE(ChooseInTray(menu, "Quitter"));
  EXPECT_EQ(WaitExit(menu), 0);
  EXPECT_EQ(WaitExit(serving), 0);
}

// The menu host's editor stopped while it holds its server's pipe: another start of the editor is
// held up for the probe's bound only, says which process does not answer, and ends. The stopped
// one, let go on, still serves.
TEST_F(EditorMenuRoad, AStoppedEditorIsNamedAndHoldsNoStartForEver) {
  pid_t editor = 0;
  const pid_t menu = StartBoth(&editor);
  ASSERT_NE(editor, 0);
  ASSERT_EQ(kill(editor, SIGSTOP), 0);
  ASSERT_TRUE(WaitFor([&] { return program_testing::AllThreadsStopped(editor); }));
  const pid_t second = Spawn(sample_ / "Integrateur" / "BrevoranApp.exe");
  EXPECT_EQ(WaitExit(second), 255);
  const std::string box = "[" + std::to_string(second) +
                          "] message box: Alerte de l'\xC3\xA9"
                          "diteur Brevoran: Un autre \xC3\xA9"
                          "diteur Brevoran (processus " +
                          std::to_string(editor) +
                          ") est lanc\xC3\xA9 mais ne r\xC3\xA9pond pas : l'\xC3\xA9"
                          "diteur ne peut pas se lancer tant qu'il tourne. [OK]";
  EXPECT_NE(Screen().find(box), std::string::npos) << Screen();
  ASSERT_EQ(kill(editor, SIGCONT), 0);
  EXPECT_EQ(EditorPid(), editor);
  ASSERT_TRUE(ChooseInTray(menu, "Quitter"));
  EXPECT_EQ(WaitExit(menu), 0);
  EXPECT_TRUE(WaitFor([&] { return !Running(editor); }));
}

// An editor on its way out keeps its server's pipe until its process ends, its server stopped:
// a start of the editor then waits for that end and serves in its place, however slow the end.
TEST_F(EditorMenuRoad, AStartWaitsForAnEditorOnItsWayOutThenServes) {
  pid_t first = 0;
  const pid_t menu = StartBoth(&first);
  ASSERT_NE(first, 0);
  ASSERT_EQ(ipc_peer::Call("_BrevAppServer_", Named("exit").Int32("options", 1), nullptr), 0);
  ASSERT_TRUE(WaitFor([&] { return !Running(first); }));
  // In its place, a holder of the name whose end is slow: asked to exit, it stops serving and
  // lives on until it is killed.
  char* argv[] = {const_cast<char*>(PIPE_HOLDER), nullptr};
  pid_t holder = 0;
  ASSERT_EQ(posix_spawn(&holder, PIPE_HOLDER, nullptr, nullptr, argv, environ), 0);
  helpers_.push_back(holder);
  ASSERT_TRUE(WaitFor([&] { return EditorPid() == holder; }));
  ASSERT_EQ(ipc_peer::Call("_BrevAppServer_", Named("exit"), nullptr), 0);
  ASSERT_FALSE(Answers("_BrevAppServer_"));

  const fs::path trace = root_ / "trace.txt";
  setenv("BREVORAN_DEBUG_OUTPUT", trace.c_str(), 1);
  const pid_t next = Spawn(sample_ / "Integrateur" / "BrevoranApp.exe");
  unsetenv("BREVORAN_DEBUG_OUTPUT");
  const std::string waits =
      "[BA] Waiting for the end of process " + std::to_string(holder) + ", which holds";
  // Whichever comes first: the start waits for the holder, or it ends without.
  ASSERT_TRUE(
      WaitFor([&] { return ReadFile(trace).find(waits) != std::string::npos || !Running(next); }));
  ASSERT_NE(ReadFile(trace).find(waits), std::string::npos) << ReadFile(trace);
  EXPECT_TRUE(Running(next));
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
  helpers_.pop_back();  // its number may go to another process
  EXPECT_TRUE(WaitFor([&] { return EditorPid() == next; })) << ReadFile(trace) << Screen();
  ASSERT_TRUE(ChooseInTray(menu, "Quitter"));
  EXPECT_EQ(WaitExit(menu), 0);
  EXPECT_TRUE(WaitFor([&] { return !Running(next); }));
}

}  // namespace
