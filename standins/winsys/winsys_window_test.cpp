// Classes, windows and their notifications, the tree and z-order, window fields, procedures
// and subclassing, properties.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

// Log shared by the procedures and hooks below. Tests call Take() to read it or to drop earlier
// entries before the steps they check.
Log g_log;

std::string Name(Window w);
// A function-local static, so the map exists on first use from any test. Entries are added by Make
// and not removed.
std::map<Window, std::string>& Names() {
  static std::map<Window, std::string> names;
  return names;
}
// Gives the title recorded by Make, or the handle in hex for a window Make did not name, so log
// lines read by title.
std::string Name(Window w) {
  auto it = Names().find(w);
  return it == Names().end() ? Hex(w) : it->second;
}

// Logs only the messages the tests check, then passes every message to DefWindowProc so default
// handling such as text and destruction still happens.
LResult RecordingProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_NCCREATE: g_log.Add("NCCREATE"); break;
    case WM_NCCALCSIZE: g_log.Add("NCCALCSIZE"); break;
    case WM_CREATE: g_log.Add("CREATE"); break;
    case WM_SIZE: g_log.Add("SIZE " + std::to_string(wp)); break;
    case WM_MOVE: g_log.Add("MOVE"); break;
    case WM_DESTROY: g_log.Add("DESTROY " + Name(w)); break;
    case WM_NCDESTROY: g_log.Add("NCDESTROY " + Name(w)); break;
    // Logs the low 16 bits of wParam, the event. Creating a child logs 1, which is WM_CREATE, with
    // the name of the parent that receives the notice.
    case WM_PARENTNOTIFY:
      g_log.Add("PARENTNOTIFY " + std::to_string(wp & 0xFFFF) + " " + Name(w));
      break;
    case WM_SHOWWINDOW: g_log.Add("SHOWWINDOW " + std::to_string(wp)); break;
    default: break;
  }
  return DefWindowProc(w, msg, wp, lp);
}

LResult CbtLogger(int code, WParam wp, LParam lp);
// The hook's own handle, needed by CallNextHookEx. The test that installs the hook sets it.
Hook g_cbt = 0;
// When set, the hook refuses every creation it sees.
bool g_refuseCreate = false;
// Logs creations with their window names and destructions with their window names. Any code it
// does not refuse is passed down the hook chain.
LResult CbtLogger(int code, WParam wp, LParam lp) {
  if (code == HCBT_CREATEWND) {
    auto* c = reinterpret_cast<CbtCreateWnd*>(lp);
    g_log.Add(std::string("CBT CREATE ") + (c->cs->name ? c->cs->name : ""));
    // The window exists for the hook, before it is complete.
    EXPECT_TRUE(IsWindow(static_cast<Window>(wp)));
    if (g_refuseCreate) return 1;
  }
  if (code == HCBT_DESTROYWND) g_log.Add("CBT DESTROY " + Name(static_cast<Window>(wp)));
  return CallNextHookEx(g_cbt, code, wp, lp);
}

class WindowTest : public WinsysTest {
 protected:
  // Each test starts with RecordingClass registered with 16 extra window bytes and with an empty
  // log.
  void SetUp() override {
    WinsysTest::SetUp();
    WndClass wc;
    wc.proc = RecordingProc;
    wc.className = "RecordingClass";
    wc.windowExtra = 16;
    RegisterClass(wc);
    g_log.Take();
  }
  // Creates a RecordingClass window at 10,20 sized 100x50 and records its title so log lines name
  // it.
  Window Make(const char* title, uint32_t style = WS_OVERLAPPEDWINDOW, Window parent = 0,
              uintptr_t id = 0) {
    Window w = CreateWindow(0, "RecordingClass", title, style, 10, 20, 100, 50, parent, id, nullptr,
                            nullptr);
    Names()[w] = title;
    return w;
  }
};

// A second registration differing only in case is refused. GetClassName with an 8-byte buffer
// copies 7 characters plus the terminator and returns 7.
TEST_F(WindowTest, ClassesAreNamedWithoutRegardToCaseAndHeldByTheirWindows) {
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = "recordingclass";
  EXPECT_EQ(RegisterClass(wc), 0);
  EXPECT_EQ(GetLastError(), kErrClassAlreadyExists);

  Window w = Make("w");
  ASSERT_NE(w, 0u);
  EXPECT_EQ(ClassNameOf(w), "RecordingClass");
  char buf[8];
  EXPECT_EQ(GetClassName(w, buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "Recordi");
  // A class cannot be unregistered while a window of it exists.
  EXPECT_FALSE(UnregisterClass("RECORDINGCLASS", nullptr));
  EXPECT_EQ(GetLastError(), kErrClassHasWindows);
  const char* asked = "recordingCLASS";
  WndClass info;
  ASSERT_TRUE(GetClassInfo(nullptr, asked, &info));
  EXPECT_EQ(info.proc, RecordingProc);
  EXPECT_EQ(info.windowExtra, 16);
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClass("RECORDINGCLASS", nullptr));
  // The information read before keeps a usable name after the class is gone.
  EXPECT_EQ(info.className, asked);
  EXPECT_FALSE(GetClassInfo(nullptr, asked, &info));
  EXPECT_EQ(GetLastError(), kErrClassDoesNotExist);
  // Once the class is unregistered, creation fails with kErrCannotFindClass and returns 0.
  EXPECT_EQ(CreateWindow(0, "RecordingClass", "", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(GetLastError(), kErrCannotFindClass);
}

TEST_F(WindowTest, CreationSendsItsNotificationsInOrder) {
  g_cbt = SetWindowsHookEx(WH_CBT, CbtLogger, nullptr, GetCurrentThreadId());
  Window parent = Make("parent");
  g_log.Take();
  Window child = Make("child", WS_CHILD | WS_VISIBLE, parent, 7);
  ASSERT_NE(child, 0u);
  // The CBT hook sees the creation first. SIZE 0 is SIZE_RESTORED, the parent is told with event
  // 1, and SHOWWINDOW 1 follows because of WS_VISIBLE.
  std::vector<std::string> want = {
      "CBT CREATE child",      "NCCREATE",    "NCCALCSIZE", "CREATE", "SIZE 0", "MOVE",
      "PARENTNOTIFY 1 parent", "SHOWWINDOW 1"};
  EXPECT_EQ(g_log.Take(), want);
  EXPECT_EQ(WindowTextOf(child), "child");
  EXPECT_EQ(GetWindowLongPtr(child, GWLP_ID), 7);
  // The child has WS_VISIBLE, but its parent was made without it, so the child does not count as
  // visible until the parent is shown.
  EXPECT_TRUE(IsWindowVisible(child) == false);  // the parent is hidden
  ShowWindow(parent, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(child));
  g_log.Take();

  // A hook that refuses the creation leaves no window and sends nothing to it.
  g_refuseCreate = true;
  EXPECT_EQ(Make("refused"), 0u);
  g_refuseCreate = false;
  // A refused creation logs only the hook's line: the procedure gets no NCCREATE or any later
  // message.
  EXPECT_EQ(g_log.Take(), std::vector<std::string>{"CBT CREATE refused"});
  UnhookWindowsHookEx(g_cbt);
}

LResult FailingCreateProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  // Answering -1 to WM_CREATE makes CreateWindow return 0. The window still gets DESTROY and
  // NCDESTROY, as the next test checks.
  if (msg == WM_CREATE) return -1;
  if (msg == WM_DESTROY) g_log.Add("DESTROY");
  if (msg == WM_NCDESTROY) g_log.Add("NCDESTROY");
  return DefWindowProc(w, msg, wp, lp);
}

TEST_F(WindowTest, CreateAnsweringMinusOneDestroysTheWindow) {
  WndClass wc;
  wc.proc = FailingCreateProc;
  wc.className = "FailingCreate";
  RegisterClass(wc);
  EXPECT_EQ(CreateWindow(0, "FailingCreate", "x", 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"DESTROY", "NCDESTROY"}));
}

TEST_F(WindowTest, DestructionGoesDownThenComesBackUp) {
  Window p = Make("p");
  Window c1 = Make("c1", WS_CHILD, p);
  Window g1 = Make("g1", WS_CHILD, c1);
  Window c2 = Make("c2", WS_CHILD | WS_EX_NOPARENTNOTIFY, p);
  // The popup is given the child c1 as parent, yet its parent and owner both read as p, the
  // top-level ancestor.
  Window owned = Make("owned", WS_POPUP, c1);  // owned by p, the top-level ancestor
  EXPECT_EQ(GetParent(owned), p);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), p);
  g_cbt = SetWindowsHookEx(WH_CBT, CbtLogger, nullptr, GetCurrentThreadId());
  g_log.Take();
  ASSERT_TRUE(DestroyWindow(p));
  // The hook sees p first. Owned windows are destroyed completely before p gets DESTROY. Children
  // then go top of the z-order first (c2, newer, before c1), each hook line before its DESTROY and
  // a parent before its own children. NCDESTROY runs bottom-up, with p last.
  std::vector<std::string> want = {
      "CBT DESTROY p",  "CBT DESTROY owned", "DESTROY owned",  "NCDESTROY owned", "DESTROY p",
      "CBT DESTROY c2", "DESTROY c2",        "CBT DESTROY c1", "DESTROY c1",      "CBT DESTROY g1",
      "DESTROY g1",     "NCDESTROY c2",      "NCDESTROY g1",   "NCDESTROY c1",    "NCDESTROY p"};
  EXPECT_EQ(g_log.Take(), want);
  for (Window w : {p, c1, g1, c2, owned}) EXPECT_FALSE(IsWindow(w));
  UnhookWindowsHookEx(g_cbt);
}

TEST_F(WindowTest, DestroyingAnotherThreadsWindowIsRefused) {
  Window w = 0;
  UiThread ui([&] { w = Make("theirs"); });
  // Only the owning thread may destroy a window. Other threads get false with kErrAccessDenied,
  // and the window stays.
  EXPECT_FALSE(DestroyWindow(w));
  EXPECT_EQ(GetLastError(), kErrAccessDenied);
  EXPECT_TRUE(IsWindow(w));
  // Stopping the UI thread destroys the windows it created.
  ui.Stop();
  // The thread's end took its windows with it.
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowTest, TreeZOrderAndSearch) {
  Window a = Make("a");
  Window b = Make("b");
  Window c = Make("c", WS_POPUP);
  // New windows go on top.
  EXPECT_EQ(GetTopWindow(0), c);
  // New windows go on top, so the order from the top is c, b, a.
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), c);
  SetWindowPos(a, kHwndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetTopWindow(0), a);
  // Giving c as insertAfter places a directly below c.
  SetWindowPos(a, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), a);
  // Topmost windows stay above the others.
  SetWindowPos(b, kHwndTopmost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(c, kHwndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetTopWindow(0), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);

  Window k1 = Make("k1", WS_CHILD, a, 1);
  Window k2 = Make("k2", WS_CHILD, a, 2);
  Window gk = Make("gk", WS_CHILD, k1, 3);
  EXPECT_EQ(GetParent(k1), a);
  EXPECT_EQ(GetAncestor(gk, GA_ROOT), a);
  EXPECT_EQ(GetAncestor(gk, GA_PARENT), k1);
  EXPECT_TRUE(IsChild(a, gk));
  EXPECT_FALSE(IsChild(b, gk));
  EXPECT_EQ(GetWindow(a, GW_CHILD), k2);
  std::vector<Window> seen;
  EnumChildWindows(
      a,
      [](Window w, LParam d) -> int {
        reinterpret_cast<std::vector<Window>*>(d)->push_back(w);
        return 1;
      },
      reinterpret_cast<LParam>(&seen));
  // Pre-order walk: k2 (newest) first, then k1 followed by its own child gk.
  EXPECT_EQ(seen, (std::vector<Window>{k2, k1, gk}));
  // A callback that stops a walk makes it answer false.
  auto stopAt = [](Window w, LParam d) -> int { return w != static_cast<Window>(d); };
  auto goOn = [](Window, LParam) -> int { return 1; };
  EXPECT_FALSE(EnumChildWindows(a, stopAt, static_cast<LParam>(k1)));
  EXPECT_TRUE(EnumChildWindows(a, goOn, 0));
  EXPECT_FALSE(EnumWindows(stopAt, static_cast<LParam>(b)));
  EXPECT_TRUE(EnumWindows(goOn, 0));
  EXPECT_FALSE(EnumThreadWindows(GetCurrentThreadId(), stopAt, static_cast<LParam>(c)));
  EXPECT_TRUE(EnumThreadWindows(GetCurrentThreadId(), goOn, 0));
  uint32_t none = 0;
  // The thread has ended by join(), so its id owns no windows, and EnumThreadWindows answers false
  // for it.
  std::thread([&none] { none = GetCurrentThreadId(); }).join();
  EXPECT_FALSE(EnumThreadWindows(none, goOn, 0));

  // Class names and titles are both matched without regard to case, and a null class matches any
  // class, so "C" finds c.
  EXPECT_EQ(FindWindow("recordingCLASS", "b"), b);
  EXPECT_EQ(FindWindow("RecordingClass", "none"), 0u);
  EXPECT_EQ(FindWindow(nullptr, "C"), c);
  EXPECT_EQ(FindWindowEx(a, 0, "RecordingClass", "k1"), k1);
  // The search starts after the given child k2, so the next matching child is k1.
  EXPECT_EQ(FindWindowEx(a, k2, "RecordingClass", nullptr), k1);
  uint32_t pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  // A topmost window left behind would stay in front of every later test's windows.
  for (Window w : {a, b, c}) DestroyWindow(w);
}

// Copy of the most recent WM_WINDOWPOSCHANGED record, so it can be read after the call returns.
WindowPos g_lastChanged;
LResult PositionProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_WINDOWPOSCHANGING) {
    auto* pos = reinterpret_cast<WindowPos*>(lp);
    if (pos->cx > 300) pos->cx = 300;  // the window limits its own width
  }
  if (msg == WM_WINDOWPOSCHANGED) g_lastChanged = *reinterpret_cast<WindowPos*>(lp);
  // The low 16 bits of lParam are the new width, logged beside the WM_SIZE type.
  if (msg == WM_SIZE) g_log.Add("SIZE " + std::to_string(wp) + " " + std::to_string(lp & 0xFFFF));
  return DefWindowProc(w, msg, wp, lp);
}

TEST_F(WindowTest, PositionRecordIsWritableAndShowingReportsTheFormerState) {
  WndClass wc;
  wc.proc = PositionProc;
  wc.className = "PositionClass";
  RegisterClass(wc);
  Window w = CreateWindow(0, "PositionClass", "p", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, 0, 0, nullptr,
                          nullptr);
  g_log.Take();
  // Asking for width 500: PositionProc clamps it to 300, so the rectangle, the changed record and
  // the single SIZE entry all say 300.
  SetWindowPos(w, 0, 5, 6, 500, 40, SWP_NOZORDER | SWP_NOACTIVATE);
  Rect rc;
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.right - rc.left, 300);
  EXPECT_EQ(g_lastChanged.cx, 300);
  EXPECT_EQ(g_log.Take(), std::vector<std::string>{"SIZE 0 300"});
  // A pure move keeps SWP_NOSIZE in the reported flags and has no SWP_NOMOVE.
  SetWindowPos(w, 0, 7, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(g_lastChanged.flags & SWP_NOSIZE);
  EXPECT_FALSE(g_lastChanged.flags & SWP_NOMOVE);

  // ShowWindow answers whether the window was visible before the call: false first (created
  // hidden), true on the repeat.
  EXPECT_FALSE(ShowWindow(w, SW_SHOW));
  EXPECT_TRUE(ShowWindow(w, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(w));
  g_log.Take();
  // System commands minimise and restore through the default procedure.
  SendMessage(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(w));
  SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(w));
  // Minimising logs SIZE_MINIMIZED (1) and restoring logs SIZE_RESTORED (0). The width stays 300
  // in both.
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"SIZE 1 300", "SIZE 0 300"}));
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(ShowWindow(w, SW_HIDE));
  // Close destroys.
  SendMessage(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
}

// Atomic because the UI thread writes it while the test thread reads it.
std::atomic<uint32_t> g_posThread{0};
LResult ThreadNotingProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_WINDOWPOSCHANGED) g_posThread = GetCurrentThreadId();
  return DefWindowProc(w, msg, wp, lp);
}

TEST_F(WindowTest, ChangesFromAnotherThreadAreNotifiedOnTheOwnersThread) {
  WndClass wc;
  wc.proc = ThreadNotingProc;
  wc.className = "ThreadNoting";
  RegisterClass(wc);
  Window theirs = 0;
  UiThread ui([&] {
    theirs = CreateWindow(0, "ThreadNoting", "t", WS_OVERLAPPEDWINDOW, 0, 0, 5, 5, 0, 0, nullptr,
                          nullptr);
  });
  // Showing another thread's window answers false because it was hidden. The WM_WINDOWPOSCHANGED
  // notice is handled on the UI thread, not on the caller's.
  EXPECT_FALSE(ShowWindow(theirs, SW_SHOWNA));
  EXPECT_TRUE(IsWindowVisible(theirs));
  EXPECT_EQ(g_posThread.load(), ui.tid());
  g_posThread = 0;
  EXPECT_TRUE(MoveWindow(theirs, 1, 2, 30, 40, true));
  EXPECT_EQ(g_posThread.load(), ui.tid());
  Rect rc;
  GetWindowRect(theirs, &rc);
  // Moved to x 1 with width 30, so right is 1 + 30 = 31.
  EXPECT_EQ(rc.right, 31);
  EXPECT_TRUE(SetWindowText(theirs, "renamed"));
  EXPECT_EQ(WindowTextOf(theirs), "renamed");
  EXPECT_EQ(FindWindow("ThreadNoting", "renamed"), theirs);
}

TEST_F(WindowTest, WindowFieldsAndTexts) {
  Window w = Make("start");
  // SetWindowLongPtr answers the former value, which is 0 for a new window.
  EXPECT_EQ(SetWindowLongPtr(w, GWLP_USERDATA, 0x1234), 0);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 0x1234);
  EXPECT_EQ(SetWindowLongPtr(w, 8, -5), 0);
  EXPECT_EQ(GetWindowLongPtr(w, 8), -5);
  // Index 9 is rejected with kErrInvalidIndex and reads 0, even though 16 extra bytes exist and
  // index 8 works.
  EXPECT_EQ(GetWindowLongPtr(w, 9), 0);
  EXPECT_EQ(GetLastError(), kErrInvalidIndex);
  EXPECT_TRUE(SetWindowText(w, "a longer title"));
  char buf[5];
  // A 5-byte buffer takes 4 characters plus the terminator, and the call returns 4. The full
  // length, 14, comes from GetWindowTextLength.
  EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "a lo");
  EXPECT_EQ(GetWindowTextLength(w), 14);
  uint32_t style = static_cast<uint32_t>(GetWindowLongPtr(w, GWL_STYLE));
  // Setting WS_DISABLED straight into the style disables the window. EnableWindow then answers
  // true because the window was disabled before.
  SetWindowLongPtr(w, GWL_STYLE, static_cast<intptr_t>(style | WS_DISABLED));
  EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_TRUE(EnableWindow(w, true));  // it was disabled
  EXPECT_TRUE(IsWindowEnabled(w));
  EXPECT_FALSE(IsWindow(0));
  // An unknown handle reads 0 and sets kErrInvalidWindowHandle.
  EXPECT_EQ(GetWindowLongPtr(0x7FFF1234, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), kErrInvalidWindowHandle);
}

// The procedure each subclass layer passes on to, as returned when that layer was installed.
WindowProc g_prev1 = nullptr, g_prev2 = nullptr;
LResult Sub1(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_USER) return 10 + CallWindowProc(g_prev1, w, msg, wp, lp);
  return CallWindowProc(g_prev1, w, msg, wp, lp);
}
LResult Sub2(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_USER) return 100 + CallWindowProc(g_prev2, w, msg, wp, lp);
  return CallWindowProc(g_prev2, w, msg, wp, lp);
}

TEST_F(WindowTest, SubclassingReturnsThePreviousProcedure) {
  Window w = Make("s");
  g_prev1 = reinterpret_cast<WindowProc>(
      SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(Sub1)));
  EXPECT_EQ(g_prev1, RecordingProc);
  g_prev2 = reinterpret_cast<WindowProc>(
      SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(Sub2)));
  EXPECT_EQ(g_prev2, Sub1);
  // Sub2 adds 100 to what Sub1 answers, and Sub1 adds 10 to what RecordingProc gives through
  // DefWindowProc, which is 0 here: 110.
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 110);
  // Putting Sub1 back removes Sub2's layer, so the answer drops to 10.
  SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(g_prev2));
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 10);
  // The text still goes through the chain to the default procedure.
  SetWindowText(w, "through");
  EXPECT_EQ(WindowTextOf(w), "through");
}

TEST_F(WindowTest, PropertiesByNameOrAtom) {
  Window w = Make("props");
  EXPECT_TRUE(SetProp(w, "BrevActiveWndProp", 42));
  // Property names are matched without regard to case.
  EXPECT_EQ(GetProp(w, "brevactivewndprop"), 42u);
  Atom atom = GlobalAddAtom(u"BrevActiveWndProp");
  ASSERT_GE(atom, kFirstStringAtom);
  // The atom of the same text addresses the same property as the name, so setting through one is
  // seen through the other.
  EXPECT_EQ(GetPropAtom(w, atom), 42u);
  EXPECT_TRUE(SetPropAtom(w, atom, 43));
  EXPECT_EQ(GetProp(w, "BrevActiveWndProp"), 43u);
  EXPECT_TRUE(SetPropAtom(w, 7, 8));  // an integer atom
  EXPECT_EQ(GetPropAtom(w, 7), 8u);
  // RemoveProp answers the removed value. Afterwards the atom finds nothing.
  EXPECT_EQ(RemoveProp(w, "BREVACTIVEWNDPROP"), 43u);
  EXPECT_EQ(GetPropAtom(w, atom), 0u);
  EXPECT_FALSE(SetPropAtom(w, 0xFFF0, 1));  // an unknown string atom
  DestroyWindow(w);
  // Once the window is destroyed, SetProp fails and GetProp reads 0.
  EXPECT_FALSE(SetProp(w, "x", 1));
  EXPECT_EQ(GetProp(w, "x"), 0u);
  // Releases the atom added above.
  GlobalDeleteAtom(atom);
}

// The same property read again, as a subclass chain does on every message, answers every
// change made in between: by name, by atom, by removal, from another thread, and the window's
// end.
TEST_F(WindowTest, ARepeatedPropertyReadSeesEveryChange) {
  Window w = Make("reread");
  constexpr char kName[] = "Reread_Prop";
  EXPECT_EQ(GetProp(w, kName), 0u);
  ASSERT_TRUE(SetProp(w, kName, 1));
  EXPECT_EQ(GetProp(w, kName), 1u);
  EXPECT_EQ(GetProp(w, kName), 1u);
  ASSERT_TRUE(SetProp(w, "reread_prop", 2));
  EXPECT_EQ(GetProp(w, kName), 2u);
  Atom atom = GlobalAddAtom(u"Reread_Prop");
  ASSERT_TRUE(SetPropAtom(w, atom, 3));
  EXPECT_EQ(GetProp(w, kName), 3u);
  // A write from another thread, using a different case, is seen by the very next read here.
  std::thread other([w] { SetProp(w, "REREAD_PROP", 4); });
  other.join();
  EXPECT_EQ(GetProp(w, kName), 4u);
  // Removing by atom answers the current value, 4, and the name reads 0 afterwards.
  EXPECT_EQ(RemovePropAtom(w, atom), 4u);
  EXPECT_EQ(GetProp(w, kName), 0u);
  ASSERT_TRUE(SetProp(w, kName, 5));
  EXPECT_EQ(GetProp(w, kName), 5u);
  DestroyWindow(w);
  // After destruction, the same read answers 0 instead of the last value.
  EXPECT_EQ(GetProp(w, kName), 0u);
  GlobalDeleteAtom(atom);
}

// A name read again from the same buffer is judged by its text, not its address; a name that
// ends on the last byte before an unreadable page is read without touching that page, when it
// is read again and when a shorter one is written over it.
TEST_F(WindowTest, ARepeatedPropertyReadFollowsTheTextOfItsBuffer) {
  Window w = Make("buffer");
  ASSERT_TRUE(SetProp(w, "alpha_prop", 1));
  ASSERT_TRUE(SetProp(w, "beta_prop", 2));
  char name[32];
  const struct {
    const char* text;
    uintptr_t value;
  } reads[] = {{"alpha_prop", 1}, {"alpha_prop", 1},  {"beta_prop", 2},  {"alpha", 0},
               {"alpha_prop", 1}, {"alpha_prop_", 0}, {"ALPHA_PROP", 1}, {"", 0}};
  // Every name is copied into the same buffer. Each read answers by the current text: a prefix, a
  // longer name and the empty string all read 0.
  for (const auto& r : reads) {
    std::strcpy(name, r.text);
    EXPECT_EQ(GetProp(w, name), r.value) << r.text;
  }

  // 63 characters, one per prefix length. The prefix of length n is given the value n.
  const std::string longest = "edge_of_the_page_property_name_read_again_and_again_till_it_end";
  ASSERT_EQ(longest.size(), 63u);
  for (size_t n = 1; n <= longest.size(); ++n)
    ASSERT_TRUE(SetProp(w, longest.substr(0, n).c_str(), n));
  // Two pages, with the second made unreadable, so any read past the first page's last byte would
  // fault.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* area = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
  for (size_t n = 1; n <= longest.size(); ++n) {
    // The name's terminator lands on the last readable byte: for n = 63 the text starts 64 bytes
    // before the boundary.
    char* at = area + page - (n + 1);
    std::memcpy(at, longest.data(), n);
    at[n] = '\0';
    EXPECT_EQ(GetProp(w, at), n);
    EXPECT_EQ(GetProp(w, at), n);
    // Cutting the text to one character at the same address must read the length-1 property.
    at[1] = '\0';
    EXPECT_EQ(GetProp(w, at), 1u) << n;
  }
  munmap(area, 2 * page);
}

LResult AnswersSeven(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_USER) return 7;
  return DefWindowProc(w, msg, wp, lp);
}

std::atomic<uint32_t> g_handledOn{0};
LResult NotesItsThread(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_USER) g_handledOn = GetCurrentThreadId();
  return DefWindowProc(w, msg, wp, lp);
}

// Messages and field reads that repeat are answered from the caller's copies: every change,
// from any thread, and the window's end are seen by the very next call, and a window of
// another thread is still handled on its own thread.
TEST_F(WindowTest, RepeatedMessagesAndReadsSeeEveryChange) {
  Window w = Make("fields");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 0);
    EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<intptr_t>(RecordingProc));
  }
  // The procedure and the user data are changed from another thread. The next reads on this thread
  // must show 7 and 77.
  std::thread other([w] {
    SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(AnswersSeven));
    SetWindowLongPtr(w, GWLP_USERDATA, 77);
  });
  other.join();
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 7);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 77);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<intptr_t>(AnswersSeven));
  char cls[32];
  EXPECT_EQ(GetClassName(w, cls, sizeof cls), 14);
  EXPECT_STREQ(cls, "RecordingClass");
  // A 5-byte buffer gets "Reco" and the call returns 4, while the full name is 14 characters.
  EXPECT_EQ(GetClassName(w, cls, 5), 4);
  EXPECT_STREQ(cls, "Reco");
  EXPECT_EQ(ClassNameOf(w), "RecordingClass");
  SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(RecordingProc));
  DestroyWindow(w);
  EXPECT_FALSE(IsWindow(w));
  // The error is cleared first, so kErrInvalidWindowHandle afterwards must come from the
  // SendMessage to the destroyed window.
  SetLastError(0);
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), kErrInvalidWindowHandle);
  EXPECT_EQ(GetClassName(w, cls, sizeof cls), 0);
  EXPECT_EQ(ClassNameOf(w), "");
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 0);

  WndClass wc;
  wc.proc = NotesItsThread;
  wc.className = "NotesItsThread";
  RegisterClass(wc);
  Window theirs = 0;
  UiThread ui([&] {
    theirs = CreateWindow(0, "NotesItsThread", "t", WS_POPUP, 0, 0, 5, 5, 0, 0, nullptr, nullptr);
  });
  // The message is sent twice, and both times the procedure runs on the owning UI thread, not on
  // the sender's.
  for (int i = 0; i < 2; ++i) {
    g_handledOn = 0;
    SendMessage(theirs, WM_USER, 0, 0);
    EXPECT_EQ(g_handledOn.load(), ui.tid());
  }
  EXPECT_EQ(ClassNameOf(theirs), "NotesItsThread");
}

}  // namespace
