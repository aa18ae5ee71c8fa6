// The editor's server while its UI thread waits in a question or a dialog: clients on several
// threads of this process and of another one send every message at once. The relayed
// requests run inside the modal loop; the clipboard window, busy with its question or dialog,
// refuses the clipboard check; nothing crashes. And another process cannot pass for the editor
// itself with "fromProcess" (-2, -1): its request still runs on the UI thread.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/document_window.h"
#include "editor/editor_app.h"
#include "editor/editor_bundle.h"
#include "editor/editor_server.h"
#include "platform/ipc/ipc_transport.h"
#include "platform/text/text_escape.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/richedit/richedit.h"
#include "standins/richedit/richedit_test.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

std::string RuntimeDir() { return getenv("XDG_RUNTIME_DIR"); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string EngineLog() { return ReadAll(RuntimeDir() + "/busy-bundle.log"); }

void PutClipboardText(const std::u16string& text) {
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  GlobalBlock b = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(b), text.c_str(), bytes);
  GlobalUnlock(b);
  SetClipboardData(CF_UNICODETEXT, b);
  CloseClipboard();
}

// Runs brevipc-send with the requests; its lines go to `out`. Answers its pid, 0 on failure.
pid_t StartSender(const std::vector<std::string>& requests, const std::string& out) {
  std::vector<std::string> args = {IPC_SEND_PROGRAM, kEditorEndpoint};
  args.insert(args.end(), requests.begin(), requests.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, IPC_SEND_PROGRAM, &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  EXPECT_EQ(spawned, 0) << "could not start " << IPC_SEND_PROGRAM;
  return spawned == 0 ? child : 0;
}

int ExitCodeOf(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// One request and what it must answer: the call's result and, when `key` is given, that
// reply entry (numbers in decimal).
struct Expected {
  std::string request;
  int32_t result;
  std::string key;
  std::string value;
};

std::string ValueText(const ipc_peer::Value& v) {
  return v.kind == ipc_peer::kString ? v.bytes : std::to_string(v.number);
}

// The clients: `threads` threads of this process send every request one after the other, each
// starting at another one; another process sends them all at once, one a thread. Once all have
// answered, the UI thread is woken.
class Clients {
 public:
  Clients(std::vector<Expected> expected, int threads, uint32_t uiThread)
      : expected_(std::move(expected)), threads_(threads), uiThread_(uiThread) {}
  ~Clients() {
    if (coordinator_.joinable()) coordinator_.join();
  }

  void Start() {
    if (started_.exchange(true)) return;
    results_.assign(static_cast<size_t>(threads_), std::vector<std::string>(expected_.size()));
    std::vector<std::string> requests;
    for (const Expected& e : expected_) requests.push_back(e.request);
    const std::string out = RuntimeDir() + "/sender.txt";
    const pid_t child = StartSender(requests, out);
    coordinator_ = std::thread([this, child, out] {
      std::vector<std::thread> senders;
      for (int t = 0; t < threads_; ++t) senders.emplace_back([this, t] { Send(t); });
      for (std::thread& s : senders) s.join();
      senderExit_ = child != 0 ? ExitCodeOf(child) : -1;
      senderLines_ = ReadAll(out);
      done_ = true;
      PostThreadMessage(uiThread_, WM_NULL, 0, 0);
    });
  }
  bool Started() const { return started_.load(); }
  bool Done() const { return done_.load(); }
  void Wait() {
    if (coordinator_.joinable()) coordinator_.join();
  }

  // Every answer against the table; call after Wait.
  void Check() const {
    for (int t = 0; t < threads_; ++t)
      for (size_t i = 0; i < expected_.size(); ++i)
        EXPECT_EQ(results_[static_cast<size_t>(t)][i], Want(expected_[i]))
            << "thread " << t << ": " << expected_[i].request;
    EXPECT_EQ(senderExit_, 0);
    std::istringstream lines(senderLines_);
    std::string line;
    for (size_t i = 0; i < expected_.size(); ++i) {
      ASSERT_TRUE(std::getline(lines, line)) << "the other process answered " << i << " lines";
      const Expected& e = expected_[i];
      const std::string head = std::to_string(i) + " result=" + std::to_string(e.result);
      EXPECT_EQ(line.rfind(head, 0), 0u) << "other process: " << e.request << ": " << line;
      if (!e.key.empty()) {
        // Its text as brevipc-send shows outside text.
        const std::string shown = TXT_EscapeForTerminal(e.value);
        EXPECT_NE((line + " ").find(" " + e.key + "=" + shown + " "), std::string::npos)
            << "other process: " << e.request << ": " << line;
      }
    }
  }

 private:
  static std::string Want(const Expected& e) {
    return std::to_string(e.result) + (e.key.empty() ? "" : " " + e.key + "=" + e.value);
  }
  void Send(int t) {
    for (size_t k = 0; k < expected_.size(); ++k) {
      const size_t i = (k + static_cast<size_t>(t) * 3) % expected_.size();
      ipc_peer::Record request, reply;
      std::string got = "unreadable request";
      if (ipc_peer::ParseRequest(expected_[i].request, &request)) {
        got = std::to_string(ipc_peer::Call(kEditorEndpoint, request, &reply));
        if (!expected_[i].key.empty()) {
          const ipc_peer::Value* v = reply.Find(expected_[i].key);
          got += " " + expected_[i].key + "=" + (v ? ValueText(*v) : "<none>");
        }
      }
      results_[static_cast<size_t>(t)][i] = got;
    }
  }

  const std::vector<Expected> expected_;
  const int threads_;
  const uint32_t uiThread_;
  std::atomic<bool> started_{false}, done_{false};
  std::thread coordinator_;
  std::vector<std::vector<std::string>> results_;  // [thread][request], written by its thread
  int senderExit_ = -1;
  std::string senderLines_;
};

class BusyEditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsePrivateRuntimeFolder();
    const std::string dir = RuntimeDir();
    std::ofstream(dir + "/busy-bundle.script") << "[table]\nteste test\n";
    setenv("BREVORAN_ENGINE_SCRIPT", (dir + "/busy-bundle.script").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (dir + "/busy-bundle.log").c_str(), 1);
    ASSERT_EQ(IPC_Init(), 0);
    ED_SetUiThread(GetCurrentThreadId());
    if (!ED_BundleReady()) {
      ASSERT_EQ(ED_StartBundleAt(BUNDLE_STANDIN, editor_bundle::kRequestFormat,
                                 sizeof(editor_bundle::BundleRequest),
                                 kBundleStartFlags + kBundleAddedFlags, 0, ED_AppHostCallback),
                kBundleReady);
    }
    ED_BindAlertFunction();
    ASSERT_EQ(ED_StartServer(), kServerStarted);
  }
  void SetUp() override {
    ASSERT_TRUE(ED_InitClipboardWindow());
    clip_ = ED_ClipboardWindow();
    doc_ = ED_Document(clip_);
    ASSERT_NE(doc_, nullptr);
  }
  void TearDown() override {
    test::SetMessageBoxAnswerer(nullptr);
    test::SetDialogAnswerer(nullptr);
    for (;;) {
      Window w = ED_FindDocumentWindow(1, false);
      if (w == 0 || w == clip_) w = ED_FindDocumentWindow(2, false);
      if (w == 0) break;
      DestroyWindow(w);
    }
    ED_ReleaseClipboardWindow();
    Pump();
    test::ClearRecords();
  }

  // Every message of the endpoint, with what each answers while the UI thread waits.
  std::vector<Expected> AllMessages(const char* exitOptions) const {
    return {
        {"getVersion", 0, "version", std::to_string(ED_GetVersion())},
        {"realPID", 0, "pid", std::to_string(getpid())},
        // Refused: a close runs, or the document's close is refused.
        {std::string("exit,options=") + exitOptions, kIpcPositiveBase + 1, "", ""},
        {"newDocument,options=0", 0, "", ""},
        {"newDocument,options=1", 0, "", ""},  // the open dialog, cancelled
        {"clipboard,parameter=1,command=0x101", 0, "", ""},
        {"clipboard,parameter=5,window=" + std::to_string(clip_), 0, "", ""},
        {"clipboard,parameter=10", 0, "message", ED_LoadString(kStrCopyBack)},
    };
  }

  // The clipboard window's engine editor holds a correction; the clipboard holds other text.
  void PrepareClipboardWindow() {
    SendMessage(doc_->engineEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"corrig\u00E9"));
    SendMessage(doc_->engineEditor, richedit::EM_SETMODIFY, 1, 0);
    PutClipboardText(u"presse-papiers \u0153");
    hiddenBefore_ = richedit::test::Text(doc_->hiddenEditor);
    visibleBefore_ = richedit::test::Text(doc_->visibleEditor);
    logBefore_ = EngineLog().size();
  }
  // While the clients are done and the UI thread still waits: the check did not run.
  void NoteEditors() {
    hiddenAtEnd_ = richedit::test::Text(doc_->hiddenEditor);
    visibleAtEnd_ = richedit::test::Text(doc_->visibleEditor);
    busyAtEnd_ = doc_->busyCount;
  }
  void ExpectTheCheckRefused() {
    EXPECT_GT(busyAtEnd_, 0);
    EXPECT_EQ(hiddenAtEnd_, hiddenBefore_);
    EXPECT_EQ(visibleAtEnd_, visibleBefore_);
    const std::string log = EngineLog().substr(logBefore_);
    EXPECT_EQ(log.find("TVBR_CallScribane run"), std::string::npos) << log;
  }
  // Handles what is left, noting a quit (nothing here may make the program quit).
  bool PumpSeesQuit() {
    bool quit = false;
    Msg m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) quit = true;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    return quit;
  }

  Window clip_ = 0;
  AppDocument* doc_ = nullptr;
  std::u16string hiddenBefore_, visibleBefore_, hiddenAtEnd_, visibleAtEnd_;
  int32_t busyAtEnd_ = 0;
  size_t logBefore_ = 0;
};

TEST_F(BusyEditorTest, ClientsWhileTheClipboardWindowAsksItsQuestion) {
  PrepareClipboardWindow();
  Clients clients(AllMessages("1"), 3, GetCurrentThreadId());
  int questions = 0;
  // The engine's question (alXR) holds the UI thread until every client has its answer; other
  // dialogs (the open dialog of newDocument) are cancelled.
  test::SetMessageBoxAnswerer([&](const test::MessageBoxShown& box) -> int {
    if (box.caption != "Brevoran") return IDNO;
    ++questions;
    clients.Start();
    if (!clients.Done()) return 0;
    NoteEditors();
    return IDNO;
  });
  test::SetDialogAnswerer([](Window d) { test::ClickButton(d, IDCANCEL); });
  // Closing the clipboard window with a modified engine editor asks the question.
  EXPECT_EQ(SendMessage(clip_, WM_CLOSE, 0, 0), 0);
  ASSERT_TRUE(clients.Started());
  clients.Wait();
  EXPECT_GT(questions, 0);
  clients.Check();
  ExpectTheCheckRefused();
  EXPECT_FALSE(PumpSeesQuit());
  EXPECT_TRUE(IsWindow(clip_));
  EXPECT_EQ(doc_->busyCount, 0);  // nothing stays busy
}

TEST_F(BusyEditorTest, ClientsWhileTheClipboardWindowShowsADialog) {
  PrepareClipboardWindow();
  // A modified document: each exit asks to save it, Yes, and the save dialog is cancelled.
  Window w = 0;
  ASSERT_EQ(ED_OpenDocumentWindow("", kOpenShow, &w), kOpenDone);
  AppDocument* d = ED_Document(w);
  SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"texte"));
  SendMessage(d->visibleEditor, richedit::EM_SETMODIFY, 1, 0);
  Clients clients(AllMessages("0"), 3, GetCurrentThreadId());
  Window held = 0;
  // The clipboard window's colour dialog holds the UI thread until every client has its answer.
  test::SetDialogAnswerer([&](Window dialog) {
    if (held == 0) held = dialog;
    if (dialog != held) {
      test::ClickButton(dialog, IDCANCEL);
      return;
    }
    clients.Start();
    if (!clients.Done()) return;
    NoteEditors();
    test::ClickButton(dialog, IDCANCEL);
  });
  test::SetMessageBoxAnswerer([](const test::MessageBoxShown&) { return IDYES; });
  SendMessage(clip_, WM_COMMAND, 21, 0);
  ASSERT_NE(held, 0u);
  ASSERT_TRUE(clients.Started());
  clients.Wait();
  clients.Check();
  ExpectTheCheckRefused();
  EXPECT_FALSE(PumpSeesQuit());
  EXPECT_TRUE(IsWindow(w));  // its close was refused each time
  EXPECT_EQ(doc_->busyCount, 0);
}

TEST_F(BusyEditorTest, AnotherProcessCannotPassForTheEditor) {
  auto count = [] {
    int n = 0;
    while (ED_FindDocumentWindow(n + 1, false) != 0) ++n;
    return n;
  };
  const int before = count();
  // The pair (-2, -1) from another process: relayed to this thread like any other request, so
  // the new document is a window of this thread.
  const std::string out = RuntimeDir() + "/impostor.txt";
  const pid_t child =
      StartSender({"newDocument,options=0,fromProcess=-2L", "realPID,fromProcess=-2L"}, out);
  ASSERT_NE(child, 0);
  std::atomic<bool> ended{false};
  int exitCode = -1;
  const uint32_t ui = GetCurrentThreadId();
  std::thread waiter([&] {
    exitCode = ExitCodeOf(child);
    ended = true;
    PostThreadMessage(ui, WM_NULL, 0, 0);
  });
  Msg m;
  while (!ended.load() && GetMessage(&m, 0, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  waiter.join();
  EXPECT_EQ(exitCode, 0);
  const std::string lines = ReadAll(out);
  EXPECT_EQ(lines.rfind("0 result=0\n1 result=0 pid=" + std::to_string(getpid()) + "\n", 0), 0u)
      << lines;
  EXPECT_EQ(count(), before + 1);
  Window w = ED_FindDocumentWindow(1, true);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(GetWindowThreadProcessId(w, nullptr), GetCurrentThreadId());
}

}  // namespace
