#include "adapters/framework/relays.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "adapters/framework/adapter_exports.h"
#include "adapters/framework/adapter_side.h"
#include "adapters/framework/doc_table.h"
#include "adapters/framework/engine_gate.h"
#include "adapters/framework/engine_window.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/framework_test_env.h"
#include "adapters/framework/private_message.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_path.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

using namespace winsys;

namespace {

[[maybe_unused]] auto* g_env = framework_testing::Folders();

// What the engine and the adapter side were asked, in order.
std::vector<std::string> g_calls;
intptr_t g_enabledAnswer = 0;
int32_t g_infosAnswer = 0;
int32_t g_idxrAnswer = 1;
int32_t g_clwndAnswer = 0;
uint32_t g_brevFlags = 0;  // every window of class "RelaysEngine" answers these
uint32_t g_uiThread = 0;
bool g_noteActivateApp = false;  // windows made visible activate the application
Window g_currentDocument = 0;    // adapter request 5's answer

void Note(const std::string& s) { g_calls.push_back(s); }
std::string N(intptr_t v) { return std::to_string(v); }

intptr_t Requests(int32_t code, intptr_t argument) {
  switch (code) {
    case kReqWindowEnabled: {
      const auto* r = reinterpret_cast<const intptr_t*>(argument);
      Note("req0 " + N(r[0]) + " " + N(r[1]) + " " + N(r[2]));
      return g_enabledAnswer;
    }
    case kReqModuleInfo: Note("req2 " + N(argument)); return 77;
    case kReqActivateApp:
      if (g_noteActivateApp) Note("req" + N(code) + " " + N(argument));
      return 0;
    case kReqFocusDocument:
    case kReqUnfocusDocument: Note("req" + N(code) + " " + N(argument)); return 0;
    case kReqCurrentDocument: return static_cast<intptr_t>(g_currentDocument);
    default: return 0;
  }
}
int32_t Close(int32_t code) {
  Note("close " + N(code));
  FW().state = kStateClosed;
  return 0;
}
int32_t Bracketed(int32_t (*fn)(intptr_t), intptr_t argument) {
  Note("bracket");
  return fn(argument);
}
int32_t Infos(int16_t selector, intptr_t, intptr_t) {
  Note("infos " + N(selector));
  return g_infosAnswer;
}
int16_t ExternalRegister(int32_t window, int16_t code, int16_t flag) {
  Note("ExternalRegister " + N(window) + " " + N(code) + " " + N(flag));
  return 0;
}

intptr_t IfXR(int32_t selector, int32_t first, int32_t second) {
  Note("ifXR " + N(selector) + " " + N(first) + " " + N(second) +
       (GetCurrentThreadId() == g_uiThread ? " ui" : " other"));
  return 0;
}
void FenetreActivee(Window w) {
  Note("FenetreActivee " + N(w));
  // The engine answers with the focus notice: the framework's own announcement is ignored.
  FocusDoc0(w, 1);
}
int32_t IdXR(Msg* msg) {
  Note("idXR " + N(msg->message));
  if (g_idxrAnswer == 0) msg->lParam = 4242;
  return g_idxrAnswer;
}
LResult Tmp(Window, uint32_t message, WParam) { return message == WM_USER + 5 ? 0x100 : 0; }
int32_t MyEnableWindow(int32_t first, int32_t which, int32_t enabled) {
  Note("myEnableWindow " + N(first) + " " + N(which) + " " + N(enabled));
  return 0;
}
int32_t MyGetSystemInfo(int32_t selector, int32_t) { return selector == 3 ? 0x4 : 0; }
int32_t HideTBToolbars(int32_t, int32_t show) {
  Note("HideTBToolbars " + N(show));
  return 0;
}
int32_t ClWnd(Window w, int32_t, int32_t) {
  Note("ClWnd " + N(w));
  return g_clwndAnswer;
}
uint32_t BrevFlags(Window w) { return ClassNameOf(w) == "RelaysEngine" ? g_brevFlags : 0; }
int32_t RunCommand(int32_t command, int32_t modifiers) {
  Note("command " + N(command) + " " + N(modifiers));
  return 1;
}

LResult HostProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  return DefWindowProc(w, msg, wp, lp);
}

void Pump() {
  Msg m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}
// The message loop until done(), moving the clock so that timers fall due (an earlier case
// may have taken the clock over).
template <typename Done>
void PumpUntil(Done done) {
  for (int i = 0; i < 100 && !done(); ++i) {
    test::AdvanceClock(1);
    Pump();
  }
}

class RelaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_enabledAnswer = 0;
    g_infosAnswer = 0;
    g_idxrAnswer = 1;
    g_clwndAnswer = 0;
    g_noteActivateApp = false;
    g_currentDocument = 0;
    g_brevFlags = kEngineWindow;
    g_uiThread = GetCurrentThreadId();
    for (const char* name : {"RelaysHost", "RelaysEngine"}) {
      WndClass wc;
      wc.proc = std::string(name) == "RelaysEngine" ? ADAPT_EngineWndProc : HostProc;
      wc.className = name;
      RegisterClass(wc);
    }
    AdapterSideRecord side{};
    side.request = Requests;
    side.close = Close;
    side.callBracketed = Bracketed;
    side.infosModule = Infos;
    side.externalRegister = ExternalRegister;
    ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
    FrameworkState& fw = FW();
    fw = FrameworkState{};
    fw.state = kStateOpen;
    fw.uiThread = g_uiThread;
    fw.engineReady = true;
    fw.ifXR = IfXR;
    fw.fenetreActivee = FenetreActivee;
    fw.idXR = IdXR;
    fw.tmp = Tmp;
    fw.myEnableWindow = MyEnableWindow;
    fw.myGetSystemInfo = MyGetSystemInfo;
    fw.hideTBToolbars = HideTBToolbars;
    fw.clWnd = ClWnd;
    fw.getBrevWndFlags = BrevFlags;
    ADAPT_SetPrivateMenuHooks(PrivateMenuHooks{RunCommand, nullptr, nullptr, nullptr});
    ADAPT_ResetRelays();
    ADAPT_ResetExports();
    ASSERT_NE(ADAPT_CreatePrivateWindow(nullptr), 0u);
    // As the open starts it without a main window.
    SetTimer(FW().privateWindow, kRelayTimer, kFrontBackTimerMs, nullptr);
    Pump();
    g_calls.clear();
  }
  void TearDown() override {
    ADAPT_DestroyPrivateWindow();
    ADAPT_ReleaseAllDocWindows();
    ADAPT_SetPrivateMenuHooks(PrivateMenuHooks{});
    Pump();
    FW() = FrameworkState{};
    for (Window w : made_) {
      if (IsWindow(w)) DestroyWindow(w);
    }
  }
  Window Make(const char* cls, uint32_t style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
              Window parent = 0) {
    const Window w = CreateWindow(0, cls, "", style, 0, 0, 50, 50, parent, 0, nullptr, nullptr);
    made_.push_back(w);
    return w;
  }
  std::vector<Window> made_;
};

TEST_F(RelaysTest, WorkFromOtherThreadsRunsOnTheUserInterfaceThread) {
  std::thread([] { EXPECT_EQ(ADAPT_CallEngineOnUiThread(22, 0, 5), 0); }).join();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(ADAPT_PostedRecordCount(), 1);
  Pump();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ifXR 22 0 5 ui"}));
  EXPECT_EQ(ADAPT_PostedRecordCount(), 0);

  // An event goes to the engine inside the adapter side's bracket, as the 32-bit message.
  Msg event;
  event.window = 9;
  event.message = WM_KEYDOWN;
  event.wParam = 'A';
  std::thread([&] { EXPECT_EQ(ADAPT_GiveEventOnUiThread(event), 0); }).join();
  Pump();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ifXR 22 0 5 ui", "bracket", "idXR 256"}));

  // On the user-interface thread: at once, nothing kept.
  g_calls.clear();
  ADAPT_CallEngineOnUiThread(22, 1, 2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ifXR 22 1 2 ui"}));
  EXPECT_EQ(ADAPT_PostedRecordCount(), 0);
}

TEST_F(RelaysTest, PostedIdsThatNameNoRecordOfOursAreIgnored) {
  const uint32_t message = ADAPT_PrivateMessage();
  uintptr_t eventId = 0;
  std::thread([&] {
    auto event = std::make_unique<PostedEngineEvent>();
    eventId = ADAPT_KeepPostedEvent(std::move(event));
  }).join();
  struct Case {
    const char* label;
    uint16_t code;
    LParam value;
  };
  const Case cases[] = {
      {"zero", kPrivEngineCall, 0},
      {"made-up id", kPrivEngineCall, 123456},
      {"pointer-like", kPrivEngineEvent, static_cast<LParam>(0x7fff12345678)},
      {"negative", kPrivEngineEvent, -1},
      {"event id as a call", kPrivEngineCall, static_cast<LParam>(eventId)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PostMessage(FW().privateWindow, message, c.code, c.value);
    Pump();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(ADAPT_PostedRecordCount(), 1);
  }
  // Records are not run before the engine started, only freed.
  FW().engineReady = false;
  PostMessage(FW().privateWindow, message, kPrivEngineEvent, static_cast<LParam>(eventId));
  Pump();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(ADAPT_PostedRecordCount(), 0);
}

TEST_F(RelaysTest, PrivateCodesOfTheUserInterfaceThread) {
  const uint32_t message = ADAPT_PrivateMessage();
  const Window priv = FW().privateWindow;
  // Code 1 runs the engine command with its modifiers; not open, a warning beep.
  PostMessage(priv, message, kPrivEngineCommand, 0x02000031);
  Pump();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"command 49 512"}));
  test::ClearRecords();
  FW().state = kStateDocumentsRegistered;
  PostMessage(priv, message, kPrivEngineCommand, 49);
  Pump();
  EXPECT_EQ(test::Beeps(), (std::vector<uint32_t>{0x30}));
  FW().state = kStateOpen;

  // Code 8 announces the window (the focus notice it causes is ignored); code 3 goes on.
  g_calls.clear();
  PostMessage(priv, message, kPrivWindowActivated, 77);
  PostMessage(priv, message, kPrivUnhandled, 78);
  Pump();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"FenetreActivee 77"}));

  // Code 2: high word 1 completes a reserved entry, an engine window's entry is released;
  // high word 0 releases.
  const Window doc = Make("RelaysHost");
  const Window engine = Make("RelaysEngine");
  ASSERT_NE(ADAPT_ReserveDocEntry(doc), nullptr);
  ASSERT_NE(ADAPT_ReserveDocEntry(engine), nullptr);
  PostMessage(priv, message, 0x10000 | kPrivDocumentEntry, doc);
  PostMessage(priv, message, 0x10000 | kPrivDocumentEntry, engine);
  Pump();
  ASSERT_NE(ADAPT_FindDocWindow(doc, kFindDocument), nullptr);
  EXPECT_NE(ADAPT_FindDocWindow(doc, kFindDocument)->prevWindowProc, nullptr);
  EXPECT_EQ(ADAPT_FindDocWindow(engine, kFindDocument), nullptr);
  PostMessage(priv, message, kPrivDocumentEntry, doc);
  Pump();
  EXPECT_EQ(ADAPT_FindDocWindow(doc, kFindDocument), nullptr);
  EXPECT_EQ(GetWindowLongPtr(doc, GWLP_WNDPROC), reinterpret_cast<intptr_t>(HostProc));
}

TEST_F(RelaysTest, DeathOfTheMainOrPrivateWindowClosesTheAdapter) {
  const Window main = Make("RelaysHost");
  FW().mainWindow = main;
  ASSERT_EQ(ADAPT_SubclassMainWindow(main), 1);
  DestroyWindow(main);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"close 32"}));

  // Not open yet: nothing.
  g_calls.clear();
  FW().state = kStateDocumentsRegistered;
  const Window priv = FW().privateWindow;
  FW().privateWindow = 0;
  DestroyWindow(priv);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(RelaysTest, ACloseDeferredOutOfAnEngineCallRunsFromTheMessageLoop) {
  ADAPT_CloseAdapter(kCloseEngineWindowDied, true);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(ADAPT_DeferredCloseCode(), kCloseEngineWindowDied);
  // Messages sent while the engine's call still runs do not run it.
  SendMessage(FW().privateWindow, WM_ACTIVATEAPP, 1, 0);
  SendMessage(FW().privateWindow, WM_NULL, 0, 0);
  EXPECT_TRUE(g_calls.empty());
  PumpUntil([] { return !g_calls.empty(); });
  EXPECT_EQ(g_calls, (std::vector<std::string>{"close 64"}));
  EXPECT_EQ(ADAPT_DeferredCloseCode(), 0);
}

TEST_F(RelaysTest, TheEngineSeesTheMainWindowsMessagesFromTheEngineStart) {
  const Window main = Make("RelaysHost");
  FW().mainWindow = main;
  ASSERT_EQ(ADAPT_SubclassMainWindow(main), 1);
  EXPECT_EQ(SendMessage(main, WM_USER + 5, 0, 0), 0x100);
  // The first WM_QUERYNEWPALETTE only marks a change pending; the next one goes to TMP.
  EXPECT_EQ(SendMessage(main, WM_QUERYNEWPALETTE, 0, 0), 0);
  FW().state = kStateLocatingEngine;
  EXPECT_EQ(SendMessage(main, WM_USER + 5, 0, 0), 0);
  FW().state = kStateOpen;
  EXPECT_EQ(ADAPT_UnsubclassMainWindow(), 1);
  EXPECT_EQ(GetWindowLongPtr(main, GWLP_WNDPROC), reinterpret_cast<intptr_t>(HostProc));
}

TEST_F(RelaysTest, FloatingWindowShowsAndHides) {
  const Window floating = Make("RelaysHost");
  EXPECT_EQ(eXRp(kFloatRemember, floating, 0), 0);
  EXPECT_EQ(eXRp(kFloatShown, 0, 0), 0);
  EXPECT_EQ(eXRp(kFloatHide, 0, 0), 0);
  EXPECT_FALSE(IsWindowVisible(floating));
  ShowWindow(floating, SW_SHOW);
  EXPECT_EQ(eXRp(kFloatHide, 0, 0), 0);  // already hidden by us: left alone
  EXPECT_TRUE(IsWindowVisible(floating));
  ShowWindow(floating, SW_HIDE);
  EXPECT_EQ(eXRp(kFloatShowAgain, 0, 0), 0);
  EXPECT_TRUE(IsWindowVisible(floating));
  ShowWindow(floating, SW_HIDE);
  EXPECT_EQ(eXRp(kFloatShowAgain, 0, 0), 0);  // shown once only
  EXPECT_FALSE(IsWindowVisible(floating));
  // Code 1: shows a hidden window, else runs the command like 6.
  eXRp(kFloatHide, 0, 0);
  ShowWindow(floating, SW_SHOW);
  EXPECT_EQ(eXRp(kFloatToggleOrCommand, 12, 0), 1);  // shown again, no command
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(eXRp(kFloatToggleOrCommand, 12, 0), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"command 12 -1"}));
  EXPECT_EQ(eXRp(kFloatCommand, 13, 0), 1);
  EXPECT_EQ(eXRp(kFloatForget, 0, 0), 0);
  EXPECT_EQ(ADAPT_FloatingState(), 0);
  EXPECT_EQ(eXRp(99, 0, 0), 0);
}

TEST_F(RelaysTest, FocusNoticesAreQuietWhileTheFrameworkAnnounces) {
  FocusDoc0(5, 1);
  FocusDoc0(6, 0x10000);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"req3 5", "req4 6"}));
  g_calls.clear();
  ADAPT_AnnounceActive(7);  // FenetreActivee calls FocusDoc0 back
  EXPECT_EQ(g_calls, (std::vector<std::string>{"FenetreActivee 7"}));
}

TEST_F(RelaysTest, TheEngineRegistersItsFrameForTheAnnouncedDocument) {
  const Window doc = Make("RelaysHost");
  const Window frame = Make("RelaysEngine");
  int32_t document = static_cast<int32_t>(doc);
  // Without a current document, a switch only remembers the id.
  EXPECT_EQ(ifDL(kInfoDocumentSwitch, reinterpret_cast<intptr_t>(&document), 0), 0);
  EXPECT_EQ(FW().currentDocument, 0);
  EXPECT_EQ(eReg(frame, kRegisterFrame, 1), 0);
  EXPECT_EQ(FW().currentDocument, document);
  EXPECT_EQ(FW().currentDocWindow, doc);
  EXPECT_EQ(FW().currentFrame, frame);
  EXPECT_NE(ADAPT_FindDocWindow(doc, kFindDocument), nullptr);  // registered
  // A switch keeps the frame for the new document.
  const Window other = Make("RelaysHost");
  int32_t next = static_cast<int32_t>(other);
  ifDL(kInfoDocumentSwitch, reinterpret_cast<intptr_t>(&next), 0);
  EXPECT_EQ(FW().currentDocWindow, other);
  EXPECT_EQ(FW().currentFrame, frame);
  // Flag 0 forgets it; other codes answer themselves.
  EXPECT_EQ(eReg(frame, kRegisterFrame, 0), 0);
  EXPECT_EQ(FW().currentDocument, 0);
  EXPECT_EQ(eReg(frame, 7, 1), 7);
  const auto has = [](const std::string& call) {
    return std::find(g_calls.begin(), g_calls.end(), call) != g_calls.end();
  };
  EXPECT_TRUE(has("infos 14"));
  EXPECT_TRUE(has("ExternalRegister " + N(frame) + " 1 1"));
}

TEST_F(RelaysTest, ModuleInformationEntry) {
  // Selector 34 falls back on adapter request 2 without a main window.
  EXPECT_EQ(ifDL(kInfoModuleData, 55, 0), 77);
  FW().mainWindow = Make("RelaysHost");
  EXPECT_EQ(ifDL(kInfoModuleData, 55, 0), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"infos 34", "req2 55", "infos 34"}));
  // Selector 65: 1 with a menu or from menu mode 0x500, else the odd answer or 3.
  struct Case {
    uint32_t mode;
    intptr_t menu;
    int32_t infos;
    int32_t want;
  };
  for (const Case& c : {Case{0x400, 0, 0, 3}, Case{0x400, 0, 5, 5}, Case{0x400, 0, 4, 3},
                        Case{0x400, 9, 0, 1}, Case{0x500, 0, 0, 1}}) {
    FW().options = c.mode;
    g_infosAnswer = c.infos;
    EXPECT_EQ(ifDL(kInfoEngineMenu, 0, c.menu), c.want) << c.mode << " " << c.menu;
  }
  // Other selectors answer what InfosModule answered.
  g_infosAnswer = 12;
  EXPECT_EQ(ifDL(3, 0, 0), 12);
}

TEST_F(RelaysTest, DocumentSelectorIsPostedToTheFocusChildOrTheWindow) {
  const Window doc = Make("RelaysHost");
  ASSERT_EQ(ADAPT_RegisterDocWindow(doc), 1);
  EXPECT_EQ(ifDL(kInfoDocumentSelector, static_cast<intptr_t>(doc), 0), 1);
  Msg m;
  ASSERT_TRUE(PeekMessage(&m, doc, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, FW().privateMessage);
  EXPECT_EQ(m.wParam, kPrivDocumentSelector);
  EXPECT_EQ(m.lParam, static_cast<LParam>(doc));
  // Not tracked, or InfosModule answered: nothing posted.
  EXPECT_EQ(ifDL(kInfoDocumentSelector, 999, 0), 0);
  g_infosAnswer = 4;
  EXPECT_EQ(ifDL(kInfoDocumentSelector, static_cast<intptr_t>(doc), 0), 4);
  EXPECT_FALSE(PeekMessage(&m, doc, 0, 0, PM_REMOVE));
}

TEST_F(RelaysTest, EnabledStateIsRelayedOnceEachWay) {
  const Window main = Make("RelaysHost");
  FW().mainWindow = main;
  ADAPT_RelayEnabled(main, 1);  // unchanged: ignored
  EXPECT_TRUE(g_calls.empty());
  ADAPT_RelayEnabled(main, 0);
  ADAPT_RelayEnabled(main, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"myEnableWindow 0 32769 0", "HideTBToolbars 0"}));
  // Another window asks the adapter side first.
  g_calls.clear();
  const Window other = Make("RelaysHost");
  g_enabledAnswer = 0;
  ADAPT_RelayEnabled(other, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"req0 " + N(other) + " 10 1",
                                               "myEnableWindow 0 32769 1", "HideTBToolbars 1"}));
  // Silent mode and hidden windows relay nothing.
  g_calls.clear();
  FW().options = kOptSilent;
  ADAPT_RelayEnabled(main, 0);
  FW().options = 0;
  ShowWindow(main, SW_HIDE);
  ADAPT_RelayEnabled(main, 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(RelaysTest, ToolbarsNestAndTheActivationRelayDisarmsForGood) {
  ADAPT_RelayToolbars(0);
  ADAPT_RelayToolbars(0);
  ADAPT_RelayToolbars(1);
  ADAPT_RelayToolbars(1);
  ADAPT_RelayToolbars(1);  // never below zero
  EXPECT_EQ(g_calls, (std::vector<std::string>{"HideTBToolbars 0", "HideTBToolbars 1"}));
  EXPECT_EQ(ADAPT_ToolbarNesting(), 0);

  g_calls.clear();
  g_noteActivateApp = true;
  SendMessage(FW().privateWindow, WM_ACTIVATEAPP, 0, 0);
  SendMessage(FW().privateWindow, WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"req19 0", "HideTBToolbars 0", "req19 1",
                                               "HideTBToolbars 1"}));
  // A visible window of another thread of the process: the relay stops for good.
  std::atomic<bool> shown{false}, done{false};
  std::thread other([&] {
    const Window w = CreateWindow(0, "RelaysHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 5, 5, 0, 0,
                                  nullptr, nullptr);
    shown = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    DestroyWindow(w);
  });
  while (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_calls.clear();
  SendMessage(FW().privateWindow, WM_ACTIVATEAPP, 0, 0);
  EXPECT_FALSE(ADAPT_ToolbarRelayArmed());
  done = true;
  other.join();
  SendMessage(FW().privateWindow, WM_ACTIVATEAPP, 1, 0);
  SendMessage(FW().privateWindow, WM_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"req19 0", "req19 1", "req19 0"}));
}

TEST_F(RelaysTest, AnotherProcessInFrontHidesTheToolbars) {
  test::TakeOverClock();
  const Window mine = Make("RelaysHost");
  SetWindowPos(mine, kHwndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Engine windows and topmost windows do not decide.
  const Window engine = Make("RelaysEngine");
  SetWindowPos(engine, kHwndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  g_calls.clear();
  ADAPT_CheckFrontBack();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(ADAPT_ProcessInFront());
  const Window foreign = test::SimulateForeignWindow(4242, 4243, "ForeignTest", "other");
  // Another process's window is in front once it has the foreground; the 200 ms timer of the
  // private window runs the relay.
  g_calls.clear();
  test::SetForeground(foreign);
  ASSERT_EQ(GetTopWindow(0), foreign);
  test::AdvanceClock(kFrontBackTimerMs);
  Pump();
  // (The activation change brings the engine's own calls too.)
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "HideTBToolbars 0"), 1);
  EXPECT_FALSE(ADAPT_ProcessInFront());
  test::EndSimulatedWindow(foreign);
  ADAPT_CheckFrontBack();
  EXPECT_TRUE(ADAPT_ProcessInFront());
}

TEST_F(RelaysTest, ActivatingADisabledWindowActivatesTheEnginesModalWindow) {
  g_brevFlags = kEngineWindow | kEngineWindowModal;
  const Window host = Make("RelaysHost");
  const Window modal = Make("RelaysEngine", WS_POPUP | WS_VISIBLE);
  EnableWindow(host, false);
  SetWindowPos(host, kHwndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ADAPT_ModalRelay(host);
  Pump();
  EXPECT_EQ(GetActiveWindow(), modal);
  // An enabled window is left to activate.
  SetActiveWindow(host);
  EnableWindow(host, true);
  ADAPT_ModalRelay(host);
  Pump();
  EXPECT_EQ(GetActiveWindow(), host);
}

TEST_F(RelaysTest, EngineWindowsCloseAndActivateAsTheEngineWants) {
  const Window engine = Make("RelaysEngine");
  EXPECT_EQ(SendMessage(engine, WM_MOUSEACTIVATE, engine, 0), MA_NOACTIVATE);
  g_clwndAnswer = 1;
  EXPECT_EQ(SendMessage(engine, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(engine));
  g_clwndAnswer = 0;
  SendMessage(engine, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(engine));
  // A message the engine takes answers the lParam the engine left.
  const Window other = Make("RelaysEngine");
  g_idxrAnswer = 0;
  EXPECT_EQ(SendMessage(other, WM_USER + 1, 0, 0), 4242);
  // Closed: the default procedure only.
  g_calls.clear();
  FW().state = kStateClosed;
  SendMessage(other, WM_USER + 1, 0, 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(RelaysTest, MinimisingTheFrameOfTheCurrentDocument) {
  const Window doc = Make("RelaysHost");
  const Window frame = Make("RelaysEngine");
  FW().currentDocument = static_cast<int32_t>(doc);
  FW().currentDocWindow = doc;
  FW().currentFrame = frame;
  EXPECT_EQ(ADAPT_RelayFrameIconic(1), 1);
  EXPECT_TRUE(IsIconic(frame));
  EXPECT_EQ(ADAPT_RelayFrameIconic(1), 0);  // already so
  // From another thread: private code 9, only for a frame that classifies as 2 (the window
  // library's record says so).
  std::thread([] { ADAPT_RunOrPostPrivate(kPrivFrameIconic, 0, 0); }).join();
  Pump();
  EXPECT_TRUE(IsIconic(frame));
  FW().fiWL = [](Window) -> intptr_t { return 1; };
  FW().gObj = [](intptr_t, int32_t, int32_t, int32_t) -> intptr_t { return kRecordFrame; };
  std::thread([] { ADAPT_RunOrPostPrivate(kPrivFrameIconic, 0, 0); }).join();
  Pump();
  EXPECT_FALSE(IsIconic(frame));
  EXPECT_EQ(ADAPT_ClassifyWindow(0), kClassDocumentFrame);
  FW().gObj = [](intptr_t, int32_t, int32_t, int32_t) -> intptr_t { return kRecordEngineChild; };
  EXPECT_EQ(ADAPT_ClassifyWindow(0), kClassEngineChild);
  FW().fiWL = nullptr;
  EXPECT_EQ(ADAPT_ClassifyWindow(0), kClassChildOrContained);
  FW().currentFrame = 0;
  EXPECT_EQ(ADAPT_ClassifyWindow(0), kClassNoWindow);
}

TEST_F(RelaysTest, TheFrameTimerTellsTheFrameOnce) {
  test::TakeOverClock();
  static int s_user = 0;
  s_user = 0;
  WndClass wc;
  wc.proc = [](Window w, uint32_t msg, WParam wp, LParam lp) -> LResult {
    if (msg == WM_USER) ++s_user;
    return DefWindowProc(w, msg, wp, lp);
  };
  wc.className = "FrameTest";
  RegisterClass(wc);
  FW().currentFrame = Make("FrameTest");
  ADAPT_StartFrameTimer();
  test::AdvanceClock(kFrameTimerMs);
  Pump();
  test::AdvanceClock(kFrameTimerMs * 5);
  Pump();
  EXPECT_EQ(s_user, 1);
}

TEST_F(RelaysTest, AnotherProcessPostingMadeUpRecordsIsIgnored) {
  // One record of ours waits meanwhile; the other process's values must not run or free it.
  std::thread([] { ADAPT_CallEngineOnUiThread(22, 0, 1); }).join();
  Msg kept;
  ASSERT_TRUE(PeekMessage(&kept, FW().privateWindow, 0, 0, PM_REMOVE));
  constexpr LParam kLast = 0x5EED;
  const std::string count = "400";
  const char* args[] = {FRAMEWORK_PRIVATE_POSTER, count.c_str(), "20261214", "24301", nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, FRAMEWORK_PRIVATE_POSTER, nullptr, nullptr,
                        const_cast<char**>(args), environ),
            0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string done = "FenetreActivee " + N(kLast);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::find(g_calls.begin(), g_calls.end(), done) == g_calls.end() &&
         std::chrono::steady_clock::now() < deadline) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(g_calls, (std::vector<std::string>{done}));
  EXPECT_EQ(ADAPT_PostedRecordCount(), 1);
  // Ours still runs when its own message comes.
  g_calls.clear();
  DispatchMessage(&kept);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ifXR 22 0 1 ui"}));
}

TEST_F(RelaysTest, MinimisingTheEnginesFrameAsksTheAdapterToMinimiseTheDocument) {
  void* module = dlopen(FRAMEWORK_EXPORTS_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  const auto last = reinterpret_cast<int32_t (*)()>(dlsym(module, "LastWwP"));
  ASSERT_NE(last, nullptr);
  FW().adapterModule = module;
  const Window doc = Make("RelaysHost");
  const Window frame = Make("RelaysEngine");
  FW().currentDocument = 7;
  FW().currentDocWindow = doc;
  FW().currentFrame = frame;
  FW().fiWL = [](Window) -> intptr_t { return 1; };
  FW().gObj = [](intptr_t, int32_t, int32_t, int32_t) -> intptr_t { return kRecordFrame; };
  SendMessage(frame, WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_EQ(last(), 5007);
  SendMessage(frame, WM_SIZE, SIZE_MAXIMIZED, 0);
  EXPECT_EQ(last(), 3007);
  // The framework's own minimising is not asked back.
  SendMessage(frame, WM_SIZE, SIZE_RESTORED, 0);
  ADAPT_RelayFrameIconic(1);
  EXPECT_EQ(last(), 3007);
  FW().adapterModule = nullptr;
  dlclose(module);
}

constexpr uint32_t kNoMoveNoSize = SWP_NOMOVE | SWP_NOSIZE;

TEST_F(RelaysTest, WithOptionOneTheCurrentDocumentIsRaisedOverTheEnginesWindows) {
  const Window doc = Make("RelaysHost");
  const Window engine = Make("RelaysEngine", WS_POPUP | WS_VISIBLE);
  SetWindowPos(engine, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize);
  ASSERT_EQ(GetWindow(doc, GW_HWNDPREV), engine);
  g_currentDocument = doc;
  ADAPT_RaiseCurrentDocument(doc);  // without the option
  EXPECT_EQ(GetWindow(doc, GW_HWNDPREV), engine);
  FW().options |= kOptKeepDocumentAboveEngine;
  g_currentDocument = 0;  // not the current document
  ADAPT_RaiseCurrentDocument(doc);
  EXPECT_EQ(GetWindow(doc, GW_HWNDPREV), engine);
  // From another thread it is posted, and runs on the user-interface thread.
  g_currentDocument = doc;
  std::thread([doc] { ADAPT_RaiseCurrentDocument(doc); }).join();
  EXPECT_EQ(GetWindow(doc, GW_HWNDPREV), engine);
  Pump();
  EXPECT_EQ(GetWindow(engine, GW_HWNDPREV), doc);
  EXPECT_TRUE(IsWindowVisible(doc));
  // A host window just above the document is left there.
  const Window host = Make("RelaysHost");
  SetWindowPos(host, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize);
  ADAPT_RaiseCurrentDocument(doc);
  EXPECT_EQ(GetWindow(doc, GW_HWNDPREV), host);
}

// The engine's frame of the current document follows the document in the z-order once the
// engine has feature 1 (installation kind 2 has it whatever the version).
class FrameZOrderTest : public RelaysTest {
 protected:
  void SetUp() override {
    RelaysTest::SetUp();
    SysPath* path = PATH_FromUtf8(
        framework_testing::Win(std::string(FRAMEWORK_FIXTURES) + "/engine_4_83.dll").c_str());
    engine_ = DLIB_Load(path);
    PATH_Free(path);
    ASSERT_NE(engine_, nullptr);
    FW().fiWL = [](Window) -> intptr_t { return 1; };
    FW().gObj = [](intptr_t, int32_t, int32_t, int32_t) -> intptr_t { return kRecordFrame; };
  }
  void TearDown() override {
    ADAPT_ResetFeatureGate();
    RelaysTest::TearDown();
    DLIB_Unload(engine_);
  }
  void NoteEngine() { ADAPT_NoteEngineLoaded(engine_, 2); }
  SysLibrary* engine_ = nullptr;
};

TEST_F(FrameZOrderTest, AChildFrameStaysDirectlyBehindTheDocument) {
  const Window parent = Make("RelaysHost");
  const Window doc = Make("RelaysHost", WS_CHILD | WS_VISIBLE, parent);
  const Window other = Make("RelaysHost", WS_CHILD | WS_VISIBLE, parent);
  const Window frame = Make("RelaysEngine", WS_CHILD | WS_VISIBLE, parent);
  FW().currentDocument = 9;
  FW().currentDocWindow = doc;
  FW().currentFrame = frame;
  SetWindowPos(doc, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize);
  // Before the engine is known the frame goes where it is sent.
  SetWindowPos(frame, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize);
  EXPECT_EQ(GetTopWindow(parent), frame);
  NoteEngine();
  SetWindowPos(frame, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize);
  EXPECT_EQ(GetTopWindow(parent), doc);
  EXPECT_EQ(GetWindow(doc, GW_HWNDNEXT), frame);
  SetWindowPos(frame, kHwndBottom, 0, 0, 0, 0, kNoMoveNoSize);
  EXPECT_EQ(GetWindow(doc, GW_HWNDNEXT), frame);
  // A move that keeps the z-order is left alone; another engine window is not the frame.
  SetWindowPos(frame, other, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(GetWindow(doc, GW_HWNDNEXT), frame);
  const Window floating = Make("RelaysEngine", WS_CHILD | WS_VISIBLE, parent);
  SetWindowPos(floating, kHwndBottom, 0, 0, 0, 0, kNoMoveNoSize);
  EXPECT_EQ(GetWindow(floating, GW_HWNDNEXT), 0u);
}

TEST_F(FrameZOrderTest, ATopLevelFrameIsPlacedJustAboveTheDocument) {
  const Window below = Make("RelaysHost");
  const Window doc = Make("RelaysHost");
  const Window above = Make("RelaysHost");
  const Window frame = Make("RelaysEngine", WS_POPUP | WS_VISIBLE);
  SetWindowPos(below, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize | SWP_NOACTIVATE);
  SetWindowPos(doc, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize | SWP_NOACTIVATE);
  SetWindowPos(above, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize | SWP_NOACTIVATE);
  FW().currentDocument = 9;
  FW().currentDocWindow = doc;
  FW().currentFrame = frame;
  NoteEngine();
  // (Without SWP_NOACTIVATE an activation would bring the frame to the top afterwards.)
  // Sent after a window outside the frame: after the first window above the document instead.
  SetWindowPos(frame, below, 0, 0, 0, 0, kNoMoveNoSize | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(doc, GW_HWNDPREV), frame);
  EXPECT_EQ(GetWindow(frame, GW_HWNDPREV), above);
  // The top of the z-order is the engine's own choice.
  SetWindowPos(frame, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize | SWP_NOACTIVATE);
  EXPECT_EQ(GetTopWindow(0), frame);
  // With the document at the top, the frame goes to the top, over it.
  SetWindowPos(doc, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize | SWP_NOACTIVATE);
  SetWindowPos(frame, below, 0, 0, 0, 0, kNoMoveNoSize | SWP_NOACTIVATE);
  EXPECT_EQ(GetTopWindow(0), frame);
  EXPECT_EQ(GetWindow(frame, GW_HWNDNEXT), doc);
}

TEST_F(RelaysTest, AnEngineWindowComingToTheTopOfTheContainerIsAnnounced) {
  const Window host = Make("RelaysHost");
  FW().container = host;
  const Window doc = Make("RelaysHost", WS_CHILD | WS_VISIBLE, host);
  const Window engine = Make("RelaysEngine", WS_CHILD, host);  // hidden
  const std::string announced = "FenetreActivee " + N(engine);
  const auto announcements = [&] { return std::count(g_calls.begin(), g_calls.end(), announced); };
  g_calls.clear();
  // Shown: remembered while changing, announced once it is the container's top child.
  SetWindowPos(engine, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize | SWP_SHOWWINDOW);
  EXPECT_EQ(announcements(), 1);
  EXPECT_EQ(ADAPT_ShownInContainer(), 0u);
  // Moved without a z-order change: nothing; sent to the top again: announced.
  g_calls.clear();
  SetWindowPos(engine, 0, 3, 3, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(announcements(), 0);
  SetWindowPos(doc, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize);
  SetWindowPos(engine, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize);
  EXPECT_EQ(announcements(), 1);
}

TEST(RelayExportsTest, AnAdapterModuleExportsTheEnginesEntries) {
  void* module = dlopen(FRAMEWORK_EXPORTS_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  for (const char* name : {"FocusDoc0", "eXRp", "eReg", "ifDL"}) {
    EXPECT_NE(dlsym(module, name), nullptr) << name;
  }
  // Framework internals stay hidden.
  EXPECT_EQ(dlsym(module, "ADAPT_PrivateWndProc"), nullptr);
  dlclose(module);
}

}  // namespace
