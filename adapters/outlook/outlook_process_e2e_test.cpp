// The mail adapter in the simulated Outlook, end to end: the menu host on a private copy of
// the sample installation publishes the integration data and owns its invisible window;
// Outlook.exe integrates the suite (NetAdapter.dll through IA) and plays a scenario while
// this test plays the user's other programs (the clipboard's holder, a clipboard viewer, a
// window in front). Each test has its own runtime, data and temporary folders and ends every
// process it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "adapters/outlook/clipboard_text_test_support.h"
#include "menuhost/program_test_support.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/kernel/kernel.h"
#include "standins/kernel/kernel_test.h"
#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_test.h"

namespace {

namespace fs = std::filesystem;
using namespace winsys;

auto* const gFolders = brev_testing::InstallPrivateFolders();

constexpr char kTestWindowClass[] = "OutlookEndToEndOther";
// The engine's context (glXR 8), through which the adapter shows its alerts.
constexpr char kEngineScript[] = "glXR.8 0x454E47\n[doc table]\nHelo Hello\n";

// The mail as the scenario composes it (UTF-8, escapes of the scenario) and as the
// transcript shows the editor's text.
constexpr char kMail[] = "Helo Jean,\\r> merci pour ton mot\\rEcris a jean@ex.fr";
constexpr char kShownMail[] =
    "Helo Jean,\\x0D\\x0A> merci pour ton mot\\x0D\\x0AEcris a jean@ex.fr";
constexpr char kShownCorrected[] =
    "Hello Jean,\\x0D\\x0A> merci pour ton mot\\x0D\\x0AEcris a jean@ex.fr";

// The scenario file's text: one step a line.
std::string Scenario(const std::vector<std::string>& steps) {
  std::string text;
  for (const std::string& step : steps) text += step + "\n";
  return text;
}

// Runs this thread's messages (the test's own windows answer other processes) until done.
bool PumpUntil(const std::function<bool()>& done, int seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Msg msg;
    if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      DispatchMessage(&msg);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

LResult Plain(Window w, uint32_t msg, WParam wp, LParam lp) {
  return DefWindowProc(w, msg, wp, lp);
}

// A clipboard viewer that forwards nothing down the chain.
LResult Swallower(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_DRAWCLIPBOARD || msg == WM_CHANGECBCHAIN) return 0;
  return DefWindowProc(w, msg, wp, lp);
}

class OutlookProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = fs::path(gFolders->root()) / ("outlook" + std::to_string(++n));
    sample_ = sample_installation::CopyTo(root_ / "sample");
    std::ofstream(root_ / "script.txt", std::ios::binary) << kEngineScript;
    setenv("BREVORAN_ENGINE_SCRIPT", (root_ / "script.txt").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (root_ / "engine.log").c_str(), 1);
    // The machine's browser, which the adapter requires.
    kernel::test::SetRegistryString(
        kernel::kHKeyLocalMachine, "Software\\Microsoft\\Internet Explorer", "Version", "6.0.2900");
    WndClass wc;
    wc.proc = &Plain;
    wc.className = kTestWindowClass;
    RegisterClass(wc);
  }

  void TearDown() override {
    programs_.EndAll();
    program_testing::EndProcessesOfCopy(sample_);
    unsetenv("BREVORAN_ENGINE_SCRIPT");
    unsetenv("BREVORAN_ENGINE_LOG");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void StartMenuHost() {
    menu_ = programs_.Spawn({(sample_ / "Integrateur" / "BrevoranMenu.exe").string()});
    ASSERT_TRUE(program_testing::WaitFor(program_testing::MenuHookReady, 30));
  }

  void StopMenuHost() {
    ipc_peer::Record exit;
    exit.Text("_msgName", "exit").Int32("options", 1);
    EXPECT_EQ(ipc_peer::Call(program_testing::kMenuServer, exit, nullptr), 0);
    EXPECT_EQ(WaitExit(menu_), 0);
  }

  pid_t StartOutlook(const std::string& scenario) {
    std::ofstream(root_ / "scenario.txt", std::ios::binary) << scenario;
    return programs_.Spawn(
        {OUTLOOK_PATH, (root_ / "scenario.txt").string(), (root_ / "transcript.txt").string()});
  }

  // The exit status (128 + signal), or -1; this thread's messages run meanwhile.
  int WaitExit(pid_t pid) {
    int status = 0;
    if (!PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return -1;
    programs_.Forget(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::vector<std::string> Lines(const fs::path& p) {
    std::vector<std::string> out;
    std::istringstream in(program_testing::ReadFile(p));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::vector<std::string> Transcript() { return Lines(root_ / "transcript.txt"); }
  std::vector<std::string> EngineLog() { return Lines(root_ / "engine.log"); }
  // The transcript's events (without the windows shown after each step) and the engine log.
  std::string Dump() {
    std::vector<std::string> events;
    for (const std::string& line : Transcript())
      if (line.rfind("window ", 0) != 0 && line.rfind("text ", 0) != 0) events.push_back(line);
    return testing::PrintToString(events) + "\n" + testing::PrintToString(EngineLog());
  }
  // The transcript's lines from the one that starts with `from` (empty when none) up to the
  // next step.
  std::vector<std::string> StepLines(const std::string& from) {
    const auto all = Transcript();
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : all) {
      if (in && line.rfind("step ", 0) == 0) break;
      in = in || line.rfind(from, 0) == 0;
      if (in) out.push_back(line);
    }
    return out;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  static std::string Find(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) return l;
    return "";
  }
  bool Logged(const std::string& prefix) { return Has(EngineLog(), prefix); }
  // The texts of the engine's alerts, quoted as the engine logs them.
  std::vector<std::string> Alerts() {
    std::vector<std::string> texts;
    for (const std::string& line : EngineLog())
      if (line.rfind("alXR ", 0) == 0 && line.find('"') != std::string::npos)
        texts.push_back(line.substr(line.find('"')));
    return texts;
  }

  fs::path root_, sample_;
  pid_t menu_ = 0;
  program_testing::StartedPrograms programs_;
};

TEST_F(OutlookProcesses, RichEditMailIsCorrectedThroughTheProductPopup) {
  StartMenuHost();
  const pid_t outlook = StartOutlook(Scenario({
      "explorer Bo\xC3\xAEte de r\xC3\xA9"
      "ception",
      std::string("compose ") + kMail,
      "dialog V\xC3\xA9rifier les noms",
      "integrate",
      "pump 300",
      "close",
      "click V\xC3\xA9rifier",
      "wait-log mail check ",
      "compose-hidden Bonjour",
      "pump 300",
      "show",
      "pump 300",
      "quit",
  }));
  EXPECT_EQ(WaitExit(outlook), 0) << Dump();

  const auto integrated = StepLines("step 4 integrate");
  EXPECT_TRUE(Has(integrated, "ia 0")) << Dump();
  const auto shown = StepLines("step 5 pump");
  EXPECT_NE(Find(shown, "window 1 explorer").find("[BrevXRMenu]"), std::string::npos) << Dump();
  EXPECT_NE(Find(shown, "window 2 inspector").find("[BrevXRMenu]"), std::string::npos);
  EXPECT_EQ(Find(shown, "window 3 dialog"),
            "window 3 dialog \"V\\xC3\\xA9rifier les noms\" visible no-bar");
  EXPECT_EQ(Find(shown, "text 2 "), std::string("text 2 \"") + kShownMail + "\"");

  const auto checked = StepLines("step 8 wait-log");
  EXPECT_EQ(Find(checked, "text 2 "), std::string("text 2 \"") + kShownCorrected + "\"") << Dump();
  EXPECT_EQ(Find(StepLines("step 7 click"), "clicked "), "clicked 1");
  EXPECT_TRUE(Logged("mail check document 0")) << Dump();
  EXPECT_EQ(mail_testing::ClipboardText(), "Hello Jean,\r\n> merci pour ton mot\r\nEcris a jean@ex.fr");

  // The inspector made hidden gets its popup once shown.
  EXPECT_EQ(Find(StepLines("step 10 pump"), "window 3 inspector").find("[BrevXRMenu]"),
            std::string::npos);
  const auto late = StepLines("step 12 pump");
  // The adapter watches it (a subclass) until it quits.
  EXPECT_NE(Find(late, "window 3 inspector \"Sans titre - Message\" visible subclassed")
                .find("[BrevXRMenu]"),
            std::string::npos)
      << Dump();

  const auto quit = StepLines("step 13 quit");
  EXPECT_TRUE(Has(quit, "quit 1")) << Dump();
  EXPECT_TRUE(Has(quit, "subclassed 0")) << Dump();
  // Quit closed the adapter's engine session; no alert came up on the way.
  EXPECT_TRUE(Logged("fiXR 2")) << Dump();
  EXPECT_TRUE(Alerts().empty()) << Dump();
  EXPECT_TRUE(Has(Transcript(), "end 0"));
  StopMenuHost();
}

// The scenario of the failures: the mail composed, the check started from the popup.
std::string CheckScenario() {
  return Scenario({
      "explorer Courrier",
      std::string("compose ") + kMail,
      "integrate",
      "pump 200",
      "click V\xC3\xA9rifier",
      "wait-log mail check ",
      "quit",
  });
}

// A clipboard viewer that takes the clipboard as soon as the mail's text lands in it (the
// host's copy), and keeps it until told; it forwards every notice down the chain.
struct Grabber {
  Window next = 0;
  bool holding = false;
};
Grabber g_grabber;

LResult GrabbingViewer(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_DRAWCLIPBOARD) {
    if (!g_grabber.holding && OpenClipboard(w)) {
      std::string text;
      if (const GlobalBlock block = GetClipboardData(CF_TEXT); block != 0) {
        text = static_cast<const char*>(GlobalLock(block));
        GlobalUnlock(block);
      }
      g_grabber.holding = text.rfind("Helo Jean,", 0) == 0;
      if (!g_grabber.holding) CloseClipboard();
    }
    if (g_grabber.next != 0) SendMessage(g_grabber.next, msg, wp, lp);
    return 0;
  }
  if (msg == WM_CHANGECBCHAIN) {
    if (static_cast<Window>(wp) == g_grabber.next)
      g_grabber.next = static_cast<Window>(lp);
    else if (g_grabber.next != 0)
      SendMessage(g_grabber.next, msg, wp, lp);
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

TEST_F(OutlookProcesses, ClipboardHeldByAnotherProgramStopsTheCheckWithError3) {
  StartMenuHost();
  WndClass wc;
  wc.proc = &GrabbingViewer;
  wc.className = "OutlookEndToEndGrabber";
  RegisterClass(wc);
  const Window grabber =
      CreateWindow(0, "OutlookEndToEndGrabber", "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  g_grabber = Grabber{};
  g_grabber.next = SetClipboardViewer(grabber);
  const pid_t outlook = StartOutlook(CheckScenario());
  const int status = WaitExit(outlook);
  EXPECT_TRUE(g_grabber.holding) << "the host's copy reached the clipboard";
  if (g_grabber.holding) CloseClipboard();
  ChangeClipboardChain(grabber, g_grabber.next);
  DestroyWindow(grabber);
  EXPECT_EQ(status, 0) << Dump();
  EXPECT_TRUE(Has(StepLines("step 3 integrate"), "ia 0")) << Dump();
  EXPECT_EQ(Find(StepLines("step 6 wait-log"), "text 2 "),
            std::string("text 2 \"") + kShownMail + "\"")
      << Dump();
  EXPECT_TRUE(Logged("mail check no-document")) << Dump();
  // The alert of error 3, once.
  EXPECT_EQ(Alerts(), std::vector<std::string>{"\"Le presse-papiers n'est pas disponible.\""})
      << Dump();
  EXPECT_TRUE(Has(StepLines("step 7 quit"), "subclassed 0"));
  StopMenuHost();
}

TEST_F(OutlookProcesses, ViewerThatDoesNotForwardLeavesTheProbeToFindTheCopy) {
  StartMenuHost();
  WndClass wc;
  wc.proc = &Swallower;
  wc.className = "OutlookEndToEndSwallower";
  RegisterClass(wc);
  const Window swallower =
      CreateWindow(0, "OutlookEndToEndSwallower", "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  const Window next = SetClipboardViewer(swallower);
  const pid_t outlook = StartOutlook(CheckScenario());
  EXPECT_EQ(WaitExit(outlook), 0) << Dump();
  EXPECT_EQ(Find(StepLines("step 6 wait-log"), "text 2 "),
            std::string("text 2 \"") + kShownCorrected + "\"")
      << Dump();
  EXPECT_TRUE(Logged("mail check document 0")) << Dump();
  EXPECT_TRUE(Alerts().empty()) << Dump();
  ChangeClipboardChain(swallower, next);
  DestroyWindow(swallower);
  StopMenuHost();
}

// The user moved one of the product's items to the standard bar: the popup's removal at the
// adapter's end cannot find it there. A click on it once the adapter is unloaded reaches no
// code of the adapter (it would run unloaded code, and Outlook would crash).
TEST_F(OutlookProcesses, AClickAfterTheAdapterIsUnloadedDoesNoHarm) {
  StartMenuHost();
  const pid_t outlook = StartOutlook(Scenario({
      "explorer Courrier",
      std::string("compose ") + kMail,
      "integrate",
      "pump 200",
      "move V\xC3\xA9rifier",
      "unload",
      "click V\xC3\xA9rifier",
      "pump 100",
      "quit",
  }));
  EXPECT_EQ(WaitExit(outlook), 0) << Dump();
  EXPECT_TRUE(Has(StepLines("step 3 integrate"), "ia 0")) << Dump();
  EXPECT_EQ(Find(StepLines("step 7 click"), "clicked "), "clicked 0") << Dump();
  EXPECT_FALSE(Logged("mail check ")) << Dump();
  EXPECT_TRUE(Has(Transcript(), "end 0")) << Dump();
  StopMenuHost();
}

TEST_F(OutlookProcesses, OutlookNotInTheForegroundRefusesTheStart) {
  StartMenuHost();
  const pid_t outlook = StartOutlook(Scenario({
      "explorer Courrier",
      std::string("compose ") + kMail,
      "wait-foreground-elsewhere",
      "integrate",
      "quit",
  }));
  // Another program comes to the front once Outlook's windows are up.
  ASSERT_TRUE(PumpUntil([&] { return Has(Transcript(), "step 3 wait-foreground-elsewhere"); }))
      << Dump();
  const Window other =
      CreateWindow(0, kTestWindowClass, "Autre programme", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                   200, 100, 0, 0, nullptr, nullptr);
  test::SetForeground(other);
  EXPECT_EQ(WaitExit(outlook), 0) << Dump();
  const auto integrated = StepLines("step 4 integrate");
  EXPECT_TRUE(Has(integrated, "ia -1")) << Dump();
  // Nothing of the adapter stays: no popup, no listener, no subclass.
  EXPECT_EQ(Find(integrated, "window 2 inspector").find("BrevXRMenu"), std::string::npos);
  EXPECT_TRUE(Has(StepLines("step 5 quit"), "quit 0")) << "no add-in listens";
  EXPECT_TRUE(Has(StepLines("step 5 quit"), "subclassed 0"));
  DestroyWindow(other);
  StopMenuHost();
}

}  // namespace
