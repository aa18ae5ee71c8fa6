/*
 * Tests drive the framework's document window procedures, container subclassing, hooks and
 * document operations through the winsys window calls, with adapter-side requests and engine
 * callbacks defined here that record what they were asked in g_calls. SetUp registers the window
 * classes, attaches the module with Requests and Close, rebuilds FrameworkState and creates the
 * private window; TearDown removes hooks and the container subclass, pumps deferred work and
 * expects every entry to be released. Pump runs work the framework posts to the private window, so
 * many checks fall before and after a Pump. The globals are reset in SetUp because each test reads
 * them.
 */
#include "adapters/framework/doc_window_procs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/doc_table.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/framework_test_env.h"
#include "adapters/framework/host_hooks.h"
#include "adapters/framework/hot_keys.h"
#include "adapters/framework/key_filter.h"
#include "adapters/framework/private_message.h"
#include "adapters/framework/product_menu.h"
#include "adapters/framework/relays.h"
#include "adapters/framework/window_helpers.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

using namespace winsys;

namespace {

// Calls Folders() once during static initialization; only that call matters, so the pointer is
// marked unused.
[[maybe_unused]] auto* g_env = framework_testing::Folders();

// Serializes Note and Calls, because the threaded tests run window procedures on other threads.
std::mutex g_mu;
std::vector<std::string> g_calls;  // guarded by g_mu
std::atomic<int> g_hostSaw{0};     // messages WM_USER..WM_USER+9 and keys the host saw
// Counts kReqKeyDown requests, so a test can tell how often the first stage of the key filter ran.
std::atomic<int> g_keyRequests{0};
// IdXR's answer: 1 lets the message reach the host, 0 means the engine took it.
int32_t g_idxrAnswer = 1;
// Answered by FenFlags for every window, whatever its class.
uint32_t g_fenFlags = 0;
intptr_t g_listAnswerEnd = 1;          // request 8: answer once the list ends
std::vector<Window> g_listed;          // request 8's windows
std::vector<Window> g_documentsByAsk;  // request 21 answers non-zero for these
Window g_focusChild = 0;               // request 9's answer
intptr_t g_commandCode = 0;            // ifXR 44's answer

void Note(const std::string& s) {
  std::lock_guard lk(g_mu);
  g_calls.push_back(s);
}
// Returns a copy, so callers compare without holding the lock.
std::vector<std::string> Calls() {
  std::lock_guard lk(g_mu);
  return g_calls;
}
bool Has(const std::string& s) {
  auto calls = Calls();
  return std::find(calls.begin(), calls.end(), s) != calls.end();
}
std::string N(intptr_t v) { return std::to_string(v); }

// The adapter side's request function, installed in SetUp; unknown codes answer 0.
intptr_t Requests(int32_t code, intptr_t argument) {
  switch (code) {
    case kReqKeyDown: ++g_keyRequests; return 0;
    case kReqWindowEnabled:  // non-zero while the host counts as disabled
      // The argument points at an array whose first element is the window; the answer is 1 when it
      // is disabled.
      return IsWindowEnabled(static_cast<Window>(reinterpret_cast<const intptr_t*>(argument)[0]))
                 ? 0
                 : 1;
    // For an index inside g_listed it fills the window and answers 1; past the end it answers
    // g_listAnswerEnd. With g_listed = {a, b}: index 0 gives a, 1 gives b, 2 gives the end answer.
    case kReqDocumentList: {
      auto* r = reinterpret_cast<ExistingDocRequest*>(argument);
      if (r->index < static_cast<int32_t>(g_listed.size())) {
        r->window = g_listed[r->index];
        return 1;
      }
      return g_listAnswerEnd;
    }
    case kReqTrackNewWindow: {
      // The container's child on the chain is the document.
      const Window w = static_cast<Window>(reinterpret_cast<const intptr_t*>(argument)[0]);
      // A child of a ProcsHostDoc maps to its parent, so a child made inside a document adds no
      // entry of its own.
      const Window parent = GetParent(w);
      return static_cast<intptr_t>(parent != 0 && ClassNameOf(parent) == "ProcsHostDoc" ? parent
                                                                                        : w);
    }
    case kReqFocusChild: return static_cast<intptr_t>(g_focusChild);
    // Answers how often the window appears in g_documentsByAsk, 0 for windows not listed.
    case kReqIsDocument:
      return std::count(g_documentsByAsk.begin(), g_documentsByAsk.end(),
                        static_cast<Window>(argument));
    default: return 0;
  }
}
// Sets the state to closed after recording the code, so DeathsThatCloseTheAdapter reopens it
// before each case.
int32_t Close(int32_t code) {
  Note("close " + N(code));
  FW().state = kStateClosed;
  return 0;
}
// Records the selector and both arguments; only kIfxrCommandOf answers g_commandCode, every other
// selector answers 0.
intptr_t IfXR(int32_t selector, int32_t first, int32_t second) {
  Note("ifXR " + N(selector) + " " + N(first) + " " + N(second));
  return selector == kIfxrCommandOf ? g_commandCode : 0;
}
void FenetreActivee(Window w) { Note("FenetreActivee " + N(w)); }
// Records only WM_CHAR, so key-downs that reach the engine leave no entry in the call list.
int32_t IdXR(Msg* msg) {
  if (msg->message == WM_CHAR) Note("idXR char");
  return g_idxrAnswer;
}
int32_t MyEnableWindow(int32_t, int32_t, int32_t enabled) {
  Note("myEnableWindow " + N(enabled));
  return 0;
}
// The key code is read straight from wParam.
uint32_t EventKeyEx(const Msg* msg) { return static_cast<uint32_t>(msg->wParam); }
// Windows of class BrevoranToolboxClass are engine windows; all others get no flags.
uint32_t BrevFlags(Window w) {
  return ClassNameOf(w) == "BrevoranToolboxClass" ? uint32_t{kEngineWindow} : 0u;
}
uint32_t FenFlags(Window) { return g_fenFlags; }

// Counts the messages that reach the host's own procedure, which tells whether the subclass passed
// them on or the engine kept them.
LResult HostProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if ((msg >= WM_USER && msg < WM_USER + 10) || msg == WM_CHAR || msg == WM_KEYDOWN) {
    ++g_hostSaw;
  }
  return DefWindowProc(w, msg, wp, lp);
}

std::atomic<int> g_containerNotices{0};
// Counts only WM_PARENTNOTIFY whose low word of wParam is WM_LBUTTONDOWN.
LResult ContainerProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_PARENTNOTIFY && (wp & 0xFFFF) == WM_LBUTTONDOWN) ++g_containerNotices;
  return DefWindowProc(w, msg, wp, lp);
}

// Dispatches everything posted to this thread, which runs the work the framework deferred to the
// private window.
void Pump() {
  Msg m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
}

class DocWindowProcsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard lk(g_mu);
      g_calls.clear();
    }
    g_hostSaw = 0;
    g_keyRequests = 0;
    g_idxrAnswer = 1;
    g_fenFlags = 0;
    g_listAnswerEnd = 1;
    g_listed.clear();
    g_documentsByAsk.clear();
    g_focusChild = 0;
    g_commandCode = 0;
    g_containerNotices = 0;
    // Both classes use HostProc, so engine windows count host messages too.
    for (const char* name : {"ProcsHostDoc", "BrevoranToolboxClass"}) {
      WndClass wc;
      wc.proc = HostProc;
      wc.className = name;
      RegisterClass(wc);
    }
    WndClass wc;
    wc.proc = ContainerProc;
    wc.className = "ProcsContainer";
    RegisterClass(wc);
    // The request and close functions must be in the record before the attach.
    AdapterSideRecord side{};
    side.request = Requests;
    side.close = Close;
    ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
    FrameworkState& fw = FW();
    // Rebuilt after the attach, so the tests start from a default state whatever the attach left,
    // then set only the fields they rely on.
    fw = FrameworkState{};
    fw.state = kStateOpen;
    // The test thread is the user-interface thread: engine work runs here and other threads post
    // to it.
    fw.uiThread = GetCurrentThreadId();
    fw.engineReady = true;
    fw.ifXR = IfXR;
    fw.idXR = IdXR;
    fw.eventKeyEx = EventKeyEx;
    fw.getBrevWndFlags = BrevFlags;
    fw.getFenXRFlags = FenFlags;
    ADAPT_ResetKeyFilter();
    ADAPT_ResetRelays();
    // Posted commands and deferred completions go to this window, so every test needs it.
    ASSERT_NE(ADAPT_CreatePrivateWindow(nullptr), 0u);
  }
  // Hooks and the container subclass go first and queued work is pumped, so the release that must
  // answer 1 sees every entry complete; the windows are destroyed only at the end.
  void TearDown() override {
    ADAPT_RemoveHooks(1);
    ADAPT_UnsubclassContainer();
    Pump();
    EXPECT_EQ(ADAPT_ReleaseAllDocWindows(), 1);
    ADAPT_DestroyPrivateWindow();
    Pump();
    FW() = FrameworkState{};
    for (Window w : made_) {
      if (IsWindow(w)) DestroyWindow(w);
    }
  }
  // Each window is kept in made_ for TearDown; x places a child, as the engine child at 100 in the
  // click test.
  Window Make(const char* cls, uint32_t style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, Window parent = 0,
              int32_t x = 0) {
    const Window w = CreateWindow(0, cls, "", style, x, 0, 50, 50, parent, 0, nullptr, nullptr);
    made_.push_back(w);
    return w;
  }
  std::vector<Window> made_;
};

TEST_F(DocWindowProcsTest, TypingIsNoticedAndTheEngineMayTakeTheMessage) {
  const Window doc = Make("ProcsHostDoc");
  ASSERT_EQ(ADAPT_RegisterDocWindow(doc), 1);
  FW().currentDocWindow = doc;
  FW().currentDocument = 31;
  SendMessage(doc, WM_CHAR, 'a', 1);
  // The notice carries selector 22, 0 and the current document 31, and comes before the engine's
  // look.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ifXR 22 0 31", "idXR char"}));
  EXPECT_EQ(g_hostSaw, 1);
  // Taken by the engine: the host never sees it.
  g_idxrAnswer = 0;
  SendMessage(doc, WM_CHAR, 'b', 1);
  EXPECT_EQ(g_hostSaw, 1);
  // Another document's typing is no notice.
  g_idxrAnswer = 1;
  const Window other = Make("ProcsHostDoc");
  ASSERT_EQ(ADAPT_RegisterDocWindow(other), 1);
  SendMessage(other, WM_CHAR, 'c', 1);
  // 'a' and 'b' each add a notice and an idXR entry; 'c' in a document that is not current adds
  // only idXR: 2 + 2 + 1 = 5.
  EXPECT_EQ(Calls().size(), 5u);
  // 'a' and 'c' reached the host, 'b' did not.
  EXPECT_EQ(g_hostSaw, 2);
}

TEST_F(DocWindowProcsTest, KeysOfTheFocusChildGoThroughTheSecondStageAsTheDocuments) {
  FW().sessionOptions = kSessionFocusChild;
  const Window doc = Make("ProcsHostDoc");
  // The focus child is a child of doc, answered by request 9 when doc is registered.
  g_focusChild = Make("ProcsHostDoc", WS_CHILD | WS_VISIBLE, doc);
  ASSERT_EQ(ADAPT_RegisterDocWindow(doc), 1);
  ASSERT_NE(ADAPT_FindDocWindow(g_focusChild, kFindFocusChild), nullptr);
  FW().currentDocWindow = doc;
  FW().currentDocument = 31;
  SendMessage(g_focusChild, WM_CHAR, 'a', 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ifXR 22 0 31", "idXR char"}));
  EXPECT_EQ(g_hostSaw, 1);
  // Taken by the engine: the focus child's own procedure never sees it.
  g_idxrAnswer = 0;
  SendMessage(g_focusChild, WM_CHAR, 'b', 1);
  EXPECT_EQ(g_hostSaw, 1);
  // Two entries for 'a' and two for 'b'.
  EXPECT_EQ(Calls().size(), 4u);
  // Not the current document: the engine still looks, without a typing notice.
  g_idxrAnswer = 1;
  FW().currentDocWindow = 0;
  SendMessage(g_focusChild, WM_CHAR, 'c', 1);
  EXPECT_EQ(Calls().back(), "idXR char");
  EXPECT_EQ(Calls().size(), 5u);
  EXPECT_EQ(g_hostSaw, 2);
}

TEST_F(DocWindowProcsTest, TheContainersTopDocumentIsAnnouncedWhenItChanges) {
  FW().fenetreActivee = FenetreActivee;
  const Window container = Make("ProcsContainer");
  FW().container = container;
  const Window a = Make("ProcsHostDoc", WS_CHILD | WS_VISIBLE, container);
  const Window b = Make("ProcsHostDoc", WS_CHILD | WS_VISIBLE, container);
  ASSERT_EQ(ADAPT_RegisterDocWindow(a), 1);
  ASSERT_EQ(ADAPT_RegisterDocWindow(b), 1);
  constexpr uint32_t kNoMoveNoSize = SWP_NOMOVE | SWP_NOSIZE;
  // b is put on top first, so a's move to the top is a change.
  SetWindowPos(b, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize);
  ASSERT_EQ(ADAPT_ContainerTopDocument(), b);
  {
    std::lock_guard lk(g_mu);
    g_calls.clear();
  }
  SetWindowPos(a, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize);  // a comes to the top
  EXPECT_EQ(Calls(), (std::vector<std::string>{"FenetreActivee " + N(a)}));
  // A move that keeps the z-order is no change of top.
  SetWindowPos(a, 0, 4, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // it stays there
  EXPECT_EQ(Calls().size(), 1u);
  SetWindowPos(b, a, 0, 0, 0, 0, kNoMoveNoSize);  // b was not on top and is not now
  EXPECT_EQ(Calls().size(), 1u);
  // Hiding the top document announces the next one, and leaves no property behind.
  ShowWindow(a, SW_HIDE);
  EXPECT_EQ(Calls().back(), "FenetreActivee " + N(b));
  EXPECT_EQ(Calls().size(), 2u);
  // The property is looked up through the global atom of its name.
  EXPECT_EQ(GetPropAtom(a, GlobalFindAtom(u"BrevActiveWndProp")), 0u);
  // Shown again at the top: announced again.
  SetWindowPos(a, kHwndTop, 0, 0, 0, 0, kNoMoveNoSize | SWP_SHOWWINDOW);
  EXPECT_EQ(Calls().back(), "FenetreActivee " + N(a));
  EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(DocWindowProcsTest, PostingAMenuCommandChecksItWithTheEngineFirst) {
  // With numbering 100 and base 0x8000, command 105 maps to 0x8000 + 5 = 0x8005, the 32773 the
  // engine is asked about.
  PM().numbering = 100;
  PM().base = 0x8000;
  const auto posted = [](Msg* m) {
    // Reads the private message from the private window only, removing it so each check sees one
    // post.
    return PeekMessage(m, FW().privateWindow, FW().privateMessage, FW().privateMessage, PM_REMOVE);
  };
  FW().privateMessage = ADAPT_PrivateMessage();
  Msg m;
  // Not an engine command: nothing posted.
  EXPECT_EQ(ADAPT_DocWindowOp(kDocOpPostCommand, 105, kModShift), 0);
  EXPECT_FALSE(posted(&m));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ifXR 44 32773 0"}));
  // An engine command: private code 1, the modifiers high and the engine command low.
  g_commandCode = 0x31;
  EXPECT_EQ(ADAPT_DocWindowOp(kDocOpPostCommand, 105, kModShift), kPostDone);
  ASSERT_TRUE(posted(&m));
  EXPECT_EQ(m.wParam, WParam{kPrivEngineCommand});
  EXPECT_EQ(m.lParam, LParam{kModShift} << 16 | 0x8005);
  // Without modifiers given, the current ones (none held here).
  EXPECT_EQ(ADAPT_DocWindowOp(kDocOpPostCommand, 101, -1), kPostDone);
  ASSERT_TRUE(posted(&m));
  EXPECT_EQ(m.lParam, LParam{0x8001});
  // A control's notification is no menu command.
  EXPECT_EQ(ADAPT_DocWindowOp(kDocOpPostCommand, 0x20005, 0), 0);
  EXPECT_FALSE(posted(&m));
  PM() = ProductMenuState{};
}

TEST_F(DocWindowProcsTest, WithTheMessageHookKeysAreFilteredOnce) {
  FW().options = kOptGetMessageHook;
  const Window doc = Make("ProcsHostDoc");
  ASSERT_EQ(ADAPT_RegisterDocWindow(doc), 1);
  ASSERT_EQ(ADAPT_InstallHooks(1), 1);
  // The option adds the get-message hook to the CBT hook.
  EXPECT_EQ(ADAPT_HooksInstalled(), kHookCbt | kHookGetMessage);
  PostMessage(doc, WM_KEYDOWN, 'K', 1);
  Msg m;
  ASSERT_TRUE(PeekMessage(&m, doc, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  DispatchMessage(&m);
  // The hook and the procedure both see the message, yet the key request is made once.
  EXPECT_EQ(g_keyRequests, 1);
  EXPECT_EQ(g_hostSaw, 1);
  // Without the hook option the procedure filters.
  ADAPT_RemoveHooks(1);
  FW().options = 0;
  // Sent messages skip the queue and the hook, so the procedure does the filtering.
  SendMessage(doc, WM_KEYDOWN, 'K', 1);
  EXPECT_EQ(g_keyRequests, 2);
}

TEST_F(DocWindowProcsTest, ADocumentDestroyedOnAnotherThreadIsReleased) {
  for (const bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "option 0x4000" : "no option");
    FW().options = threaded ? uint32_t{kOptThreadedDocuments} : 0u;
    std::atomic<Window> doc{0};
    std::atomic<bool> registered{false};
    std::thread other([&] {
      // The window belongs to the other thread, so its destruction runs on that thread.
      doc = CreateWindow(0, "ProcsHostDoc", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 5, 5, 0, 0,
                         nullptr, nullptr);
      while (!registered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      DestroyWindow(doc);
    });
    while (doc == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ADAPT_RegisterDocWindow(doc), 1);
    registered = true;
    other.join();
    // Without the option the release waits for the user-interface thread (private code 2).
    EXPECT_EQ(ADAPT_DocWindowCount(), threaded ? 0 : 1);
    Pump();
    EXPECT_EQ(ADAPT_DocWindowCount(), 0);
  }
}

TEST_F(DocWindowProcsTest, TheContainerRegistersItsChildrenAndKeepsEngineClicks) {
  const Window container = Make("ProcsContainer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0);
  ASSERT_EQ(ADAPT_SubclassContainer(container), 1);
  const Window doc = Make("ProcsHostDoc", WS_CHILD | WS_VISIBLE, container);
  EXPECT_NE(ADAPT_FindDocWindow(doc, kFindDocument), nullptr);
  const Window engine = Make("BrevoranToolboxClass", WS_CHILD | WS_VISIBLE, container, 100);
  EXPECT_EQ(ADAPT_FindDocWindow(engine, kFindDocument), nullptr);
  // The engine child, made last, is on top and is answered although it is no document.
  EXPECT_EQ(ADAPT_ContainerTopDocument(), engine);
  // A click on the engine's child is not told to the container's own procedure.
  SendMessage(container, WM_PARENTNOTIFY, WM_LBUTTONDOWN, (10 << 16) | 110);
  EXPECT_EQ(g_containerNotices, 0);
  // The point (10, 10) lies in the document.
  SendMessage(container, WM_PARENTNOTIFY, WM_LBUTTONDOWN, (10 << 16) | 10);
  EXPECT_EQ(g_containerNotices, 1);
  // Its death in the open state closes the adapter.
  DestroyWindow(container);
  // The container's death in the open state closes with code 48.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"close 48"}));
}

TEST_F(DocWindowProcsTest, DeathsThatCloseTheAdapter) {
  ASSERT_EQ(ADAPT_InstallHooks(1), 1);
  // An engine window that keeps the adapter dies: nothing.
  g_fenFlags = kFenKeepsAdapter;
  // The flag spares this engine window: its death closes nothing.
  DestroyWindow(Make("BrevoranToolboxClass"));
  EXPECT_TRUE(Calls().empty());
  // A main engine window: the close waits until the engine's DestroyWindow returned.
  g_fenFlags = 0;
  const Window engine = Make("BrevoranToolboxClass");
  DestroyWindow(engine);
  EXPECT_TRUE(Calls().empty());
  // The close is held back with its code until later ticks.
  EXPECT_EQ(ADAPT_DeferredCloseCode(), kCloseEngineWindowDied);
  // (An earlier case may have taken the clock over: it is moved, not waited for.)
  for (int i = 0; i < 100 && Calls().empty(); ++i) {
    test::AdvanceClock(1);
    Pump();
  }
  EXPECT_EQ(Calls(), (std::vector<std::string>{"close 64"}));

  // The watched window (option 0x20) closes at once; silent mode never.
  struct Case {
    const char* label;
    uint32_t options;
    bool closes;
  };
  for (const Case& c :
       {Case{"watched", kOptWatchedWindowOnly, true},
        Case{"silent", kOptWatchedWindowOnly | kOptSilent, false}, Case{"not watched", 0, false}}) {
    SCOPED_TRACE(c.label);
    {
      std::lock_guard lk(g_mu);
      g_calls.clear();
    }
    // The close before set the state to closed, so each case reopens it.
    FW().state = kStateOpen;
    FW().options = c.options;
    FW().watchedWindow = Make("ProcsHostDoc");
    DestroyWindow(FW().watchedWindow);
    EXPECT_EQ(Has("close 32"), c.closes);
  }
}

TEST_F(DocWindowProcsTest, WithoutContainerSubclassingTheHookFindsNewDocuments) {
  FW().options = kOptNoContainerSubclass;
  const Window container = Make("ProcsContainer");
  ASSERT_EQ(ADAPT_SubclassContainer(container), 1);
  // The container keeps its own procedure under this option.
  EXPECT_EQ(GetWindowLongPtr(container, GWLP_WNDPROC), reinterpret_cast<intptr_t>(ContainerProc));
  ASSERT_EQ(ADAPT_InstallHooks(1), 1);
  // A document and a child of it: the entry is reserved by the hook, completed by code 2.
  const Window doc = Make("ProcsHostDoc", WS_CHILD | WS_VISIBLE, container);
  // Request 7 maps this child to doc, so the count stays at 1.
  Make("ProcsHostDoc", WS_CHILD | WS_VISIBLE, doc);
  DocWindowEntry* entry = ADAPT_FindDocWindow(doc, kFindDocument);
  ASSERT_NE(entry, nullptr);
  // The hook only reserves the entry; prevWindowProc stays null until the deferred code 2 runs.
  EXPECT_EQ(entry->prevWindowProc, nullptr);
  EXPECT_EQ(ADAPT_DocWindowCount(), 1);
  Pump();
  EXPECT_NE(entry->prevWindowProc, nullptr);
  // An engine window in the container is no document.
  const Window engine = Make("BrevoranToolboxClass", WS_CHILD | WS_VISIBLE, container);
  Pump();
  EXPECT_EQ(ADAPT_FindDocWindow(engine, kFindDocument), nullptr);
  // A reserved entry whose window dies before completion goes with it.
  const Window brief = Make("ProcsHostDoc", WS_CHILD | WS_VISIBLE, container);
  EXPECT_NE(ADAPT_FindDocWindow(brief, kFindDocument), nullptr);
  DestroyWindow(brief);
  EXPECT_EQ(ADAPT_FindDocWindow(brief, kFindDocument), nullptr);
  Pump();
  // Only doc's entry remains after the pump; the dead window's reservation left nothing.
  EXPECT_EQ(ADAPT_DocWindowCount(), 1);
}

TEST_F(DocWindowProcsTest, AWindowThatDisablesItsOwnerDisablesTheEngineToo) {
  FW().myEnableWindow = MyEnableWindow;
  ASSERT_EQ(ADAPT_InstallHooks(1), 1);
  const Window owner = Make("ProcsHostDoc");
  // The owner is disabled before the popup exists, so creating it reports the engine disabled.
  EnableWindow(owner, false);
  const Window dialog = Make("ProcsHostDoc", WS_POPUP | WS_VISIBLE, owner);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"myEnableWindow 0"}));
  EnableWindow(owner, true);
  DestroyWindow(dialog);
  // After re-enabling and the popup's death, the pump brings the enable notice.
  Pump();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"myEnableWindow 0", "myEnableWindow 1"}));
  // An engine window's own dialogs are the engine's business.
  EnableWindow(owner, false);
  // A popup of an engine class disables nothing further.
  Make("BrevoranToolboxClass", WS_POPUP | WS_VISIBLE, owner);
  EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(DocWindowProcsTest, EngineWindowsTheEngineKeepsInactiveAreNotActivated) {
  ASSERT_EQ(ADAPT_InstallHooks(1), 1);
  const Window host = Make("ProcsHostDoc");
  const Window engine = Make("BrevoranToolboxClass", WS_POPUP | WS_VISIBLE);
  SetActiveWindow(host);
  // kFenNoActivate alone keeps the host active.
  g_fenFlags = kFenNoActivate;
  SetActiveWindow(engine);
  EXPECT_EQ(GetActiveWindow(), host);
  // With kFenActivatable added the engine window is activated.
  g_fenFlags = kFenNoActivate | kFenActivatable;
  SetActiveWindow(engine);
  EXPECT_EQ(GetActiveWindow(), engine);
}

TEST_F(DocWindowProcsTest, ActivationOnlyHookWithoutAMainWindow) {
  // Without a main window, 0 installs only the activation hook.
  ASSERT_EQ(ADAPT_InstallHooks(0), 1);
  EXPECT_EQ(ADAPT_HooksInstalled(), kHookActivation);
  // Installing with 1 replaces it by the CBT hook.
  ASSERT_EQ(ADAPT_InstallHooks(1), 1);
  EXPECT_EQ(ADAPT_HooksInstalled(), kHookCbt);
  ADAPT_RemoveHooks(0);  // the first removal puts it back
  EXPECT_EQ(ADAPT_HooksInstalled(), kHookActivation);
  ADAPT_RemoveHooks(1);
  EXPECT_EQ(ADAPT_HooksInstalled(), 0);
  // With a main window, installing with 0 puts no hook in place.
  FW().mainWindow = Make("ProcsHostDoc");
  ASSERT_EQ(ADAPT_InstallHooks(0), 1);
  EXPECT_EQ(ADAPT_HooksInstalled(), 0);
}

TEST_F(DocWindowProcsTest, DocumentsThatExistAtOpen) {
  const Window a = Make("ProcsHostDoc");
  const Window b = Make("ProcsHostDoc");
  const Window c = Make("ProcsHostDoc");
  Make("BrevoranToolboxClass");
  // The adapter side's complete list: no walk.
  g_listed = {a, b};
  g_documentsByAsk = {c};
  // The list ends with answer 1, so it is complete: c is not asked about and the engine window is
  // ignored.
  EXPECT_EQ(ADAPT_RegisterExistingDocs(nullptr, nullptr), 1);
  EXPECT_EQ(ADAPT_DocWindowCount(), 2);
  EXPECT_EQ(ADAPT_FindDocWindow(c, kFindDocument), nullptr);
  // Answer 0 ends the list: the framework walks the windows and asks request 21.
  ADAPT_ReleaseAllDocWindows();
  g_listed = {a};
  // Answer 0 at the end makes the framework walk: a is listed, c answers request 21, b is neither.
  g_listAnswerEnd = 0;
  EXPECT_EQ(ADAPT_RegisterExistingDocs(nullptr, nullptr), 1);
  EXPECT_NE(ADAPT_FindDocWindow(a, kFindDocument), nullptr);
  EXPECT_EQ(ADAPT_FindDocWindow(b, kFindDocument), nullptr);
  EXPECT_NE(ADAPT_FindDocWindow(c, kFindDocument), nullptr);
  // A failing callback stops at once.
  ADAPT_ReleaseAllDocWindows();
  // The first call of the callback fails, so 0 comes back at once.
  EXPECT_EQ(ADAPT_RegisterExistingDocs([](Window, void*) { return 0; }, nullptr), 0);
}

TEST_F(DocWindowProcsTest, DocumentOperationsAndShowStates) {
  const Window doc = Make("ProcsHostDoc");
  EXPECT_EQ(ADAPT_DocWindowOp(kDocOpRegister, doc, 0), 1);
  // A second registration of the same window keeps one entry.
  EXPECT_EQ(ADAPT_DocWindowOp(kDocOpRegister, doc, 0), 1);
  EXPECT_EQ(ADAPT_DocWindowCount(), 1);
  struct Case {
    WParam size;
    int32_t state;
  };
  for (const Case& c :
       {Case{SIZE_MINIMIZED, -1}, Case{SIZE_MAXIMIZED, 1}, Case{SIZE_RESTORED, 0}}) {
    SendMessage(doc, WM_SIZE, c.size, 0);
    EXPECT_EQ(ADAPT_FindDocWindow(doc, kFindDocument)->showState, c.state) << c.size;
  }
  ShowWindow(doc, SW_HIDE);
  EXPECT_EQ(ADAPT_FindDocWindow(doc, kFindDocument)->showState, -2);
  ShowWindow(doc, SW_SHOW);
  EXPECT_EQ(ADAPT_FindDocWindow(doc, kFindDocument)->showState, 0);
  // Run with window 0, the operation answers 0.
  EXPECT_EQ(ADAPT_DocWindowOp(kDocOpRunEngineProc, 0, 0), 0);
  EXPECT_EQ(ADAPT_DocWindowOp(kDocOpRelease, doc, 0), 1);
  EXPECT_EQ(ADAPT_DocWindowCount(), 0);
  // Releasing puts the host's procedure back.
  EXPECT_EQ(GetWindowLongPtr(doc, GWLP_WNDPROC), reinterpret_cast<intptr_t>(HostProc));
}

// Documents made, typed in and destroyed on three threads while the user-interface thread
// releases entries: nothing is lost, used after release, or left behind.
TEST_F(DocWindowProcsTest, ThreadsMakeTypeAndDestroyWhileEntriesAreReleased) {
  // With the option, releases happen on the threads that destroy the windows.
  FW().options = kOptThreadedDocuments;
  std::atomic<int> running{3};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&running] {
      // 40 documents per thread, each taking 5 rounds of key-down, character and WM_USER.
      for (int i = 0; i < 40; ++i) {
        const Window doc = CreateWindow(0, "ProcsHostDoc", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                        0, 5, 5, 0, 0, nullptr, nullptr);
        ADAPT_RegisterDocWindow(doc);
        for (int k = 0; k < 5; ++k) {
          SendMessage(doc, WM_KEYDOWN, 'A' + k, 1);
          SendMessage(doc, WM_CHAR, 'a' + k, 1);
          SendMessage(doc, WM_USER, 0, 0);
        }
        DestroyWindow(doc);
      }
      --running;
    });
  }
  // The user-interface thread releases entries and pumps while the threads still work.
  while (running > 0) {
    ADAPT_ReleaseAllDocWindows();
    Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (auto& t : threads) t.join();
  Pump();
  EXPECT_EQ(ADAPT_DocWindowCount(), 0);
  // Every message reached the host exactly once, tracked or not.
  EXPECT_EQ(g_hostSaw, 3 * 40 * 5 * 3);
}

}  // namespace
