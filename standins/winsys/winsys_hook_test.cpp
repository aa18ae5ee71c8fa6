// Hooks (chains, changes while a chain runs, global hooks) and activation, focus and
// foreground with their notifications.
#include <algorithm>
#include <map>

#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

// Shared by the hook tests: the hook procedures add to it, and each Take hands back what was added
// since the previous Take, which is why SetUp calls Take to drop entries left by earlier tests.
Log g_log;
// Hook handles keyed by letter. Each hook procedure looks its own handle up here to call on, and
// TearDown unhooks every entry. operator[] on a missing letter inserts and answers 0.
std::map<char, Hook> g_hooks;
// Makes HookD change the chain only on the first creation it sees. It starts true and is only ever
// set to false, so the change happens once in the process.
bool g_dActs = true;

// Only HCBT_CREATEWND is logged, so other CBT codes that pass through the chain leave no entry.
// The call on uses the handle stored under the hook's own letter.
LResult Pass(char self, int code, WParam wp, LParam lp) {
  if (code == HCBT_CREATEWND) g_log.Add(std::string(1, self));
  return CallNextHookEx(g_hooks[self], code, wp, lp);
}
LResult HookA(int code, WParam wp, LParam lp) { return Pass('A', code, wp, lp); }
LResult HookC(int code, WParam wp, LParam lp) { return Pass('C', code, wp, lp); }
LResult HookE(int code, WParam wp, LParam lp) { return Pass('E', code, wp, lp); }
LResult HookB(int code, WParam wp, LParam lp) {
  // Unhooks itself while it runs; the call to the next hook still works.
  if (code == HCBT_CREATEWND) UnhookWindowsHookEx(g_hooks['B']);
  // g_hooks['B'] still holds the handle that was just unhooked. The test later expects
  // UnhookWindowsHookEx to refuse that handle.
  return Pass('B', code, wp, lp);
}
LResult HookD(int code, WParam wp, LParam lp) {
  // On the first run, C below D is unhooked and E is installed above D. The chain already running
  // skips C and does not reach E, so it logs D, A. E, being newest, runs first from the next
  // creation on: E, D, A.
  if (code == HCBT_CREATEWND && g_dActs) {
    g_dActs = false;
    // Takes out the hook below it and puts a newer one on top before passing on.
    UnhookWindowsHookEx(g_hooks['C']);
    g_hooks['E'] = SetWindowsHookEx(WH_CBT, HookE, nullptr, GetCurrentThreadId());
  }
  return Pass('D', code, wp, lp);
}

// Every window is made from the "Plain" class with DefWindowProc, so only the hooks write to
// g_log.
class HookTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    WndClass wc;
    wc.proc = DefWindowProc;
    wc.className = "Plain";
    RegisterClass(wc);
    g_log.Take();
  }
  void TearDown() override {
    // This also meets handles that a test has already unhooked. The first test shows that such a
    // handle is refused with kErrInvalidHookHandle, so only the hooks still installed are actually
    // removed.
    for (auto& [k, h] : g_hooks) UnhookWindowsHookEx(h);
    g_hooks.clear();
  }
  // Each call sends HCBT_CREATEWND through the CBT hooks of the calling thread and through any
  // global CBT hooks.
  static Window Make(uint32_t style = WS_POPUP) {
    return CreateWindow(0, "Plain", "", style, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  }
  // A thread hook on the calling thread. It needs no module, unlike a global hook (see the
  // kErrHookNeedsModule check below).
  static Hook Install(HookProc p) {
    return SetWindowsHookEx(WH_CBT, p, nullptr, GetCurrentThreadId());
  }
};

TEST_F(HookTest, ChainsRunNewestFirstAndSurviveChangesWhileRunning) {
  // Installed in the order A, C, B; the newest runs first. On the first creation B logs, unhooks
  // itself and still calls on to C and A.
  g_hooks['A'] = Install(HookA);
  g_hooks['C'] = Install(HookC);
  g_hooks['B'] = Install(HookB);
  Make();
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"B", "C", "A"}));
  Make();
  // B unhooked itself during the previous creation, so only C and A remain.
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"C", "A"}));
  // The handle is stale by now, so unhooking it a second time fails and sets the invalid-handle
  // error.
  EXPECT_FALSE(UnhookWindowsHookEx(g_hooks['B']));
  EXPECT_EQ(GetLastError(), kErrInvalidHookHandle);

  g_hooks['D'] = Install(HookD);
  Make();
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"D", "A"}));
  Make();
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"E", "D", "A"}));
}

LResult HookOld(int code, WParam wp, LParam lp) {
  if (code == HCBT_CREATEWND) g_log.Add("old");
  return CallNextHookEx(0x7777, code, wp, lp);  // no such hook: the end of the chain anyway
}
LResult HookMid(int code, WParam wp, LParam lp) {
  if (code == HCBT_CREATEWND) {
    g_log.Add("mid");
    UnhookWindowsHookEx(g_hooks['M']);
    // Cleared so that later calls pass 0: HookMid's own call on below, and HookNew's call on at
    // the next creation.
    g_hooks['M'] = 0;
  }
  return CallNextHookEx(g_hooks['M'], code, wp, lp);  // 0 now
}
LResult HookNew(int code, WParam wp, LParam lp) {
  if (code == HCBT_CREATEWND) g_log.Add("new");
  // At the first creation this is mid's handle, which belongs to the hook below this one. At the
  // second it is 0. In both cases the chain continues with the hook directly below.
  return CallNextHookEx(g_hooks['M'], code, wp, lp);  // another hook's handle, or 0
}

// The chain goes on below the hook that calls on, whatever handle it passes: one it has
// unhooked and cleared, another hook's, or none.
TEST_F(HookTest, CallingOnIgnoresTheHandlePassed) {
  g_hooks['O'] = Install(HookOld);
  g_hooks['M'] = Install(HookMid);
  g_hooks['N'] = Install(HookNew);
  Make();
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"new", "mid", "old"}));
  Make();
  // Mid unhooked itself during the first creation, so new calls on straight to old.
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"new", "old"}));
}

LResult ClosingHook(int code, WParam wp, LParam lp) {
  // This runs while the window is being destroyed. Once the loop has unhooked A and this hook, the
  // call on finds nothing below.
  if (code == HCBT_DESTROYWND) {
    // The watched window dies: everything is closed from inside the hook, this hook too.
    g_log.Add("closing");
    // TearDown unhooks these same handles again later; those handles are already gone by then.
    for (auto& [k, h] : g_hooks) UnhookWindowsHookEx(h);
    return CallNextHookEx(g_hooks['X'], code, wp, lp);
  }
  return CallNextHookEx(g_hooks['X'], code, wp, lp);
}

TEST_F(HookTest, AHookMayCloseTheWholeChainWhileItRuns) {
  g_hooks['A'] = Install(HookA);
  g_hooks['X'] = Install(ClosingHook);
  Window w = Make();
  // Drops the "A" logged when the window was made; ClosingHook itself logs only on destruction.
  g_log.Take();
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_EQ(g_log.Take(), std::vector<std::string>{"closing"});
  Make();
  // Nothing is logged at this creation, which shows that A was removed as well, not only the hook
  // that did the closing.
  EXPECT_TRUE(g_log.Take().empty());
}

TEST_F(HookTest, HooksBelongToTheirThreadUnlessGlobal) {
  g_hooks['A'] = Install(HookA);
  // A's hook belongs to this thread, so a window made on another thread runs no hook.
  std::thread([] { Make(); }).join();
  EXPECT_TRUE(g_log.Take().empty());
  // A global hook without a module is refused, and so is a kind this thread hook call does not
  // accept (WH_MOUSE).
  EXPECT_EQ(SetWindowsHookEx(WH_CBT, HookC, nullptr, 0), 0u);
  EXPECT_EQ(GetLastError(), kErrHookNeedsModule);
  EXPECT_EQ(SetWindowsHookEx(WH_MOUSE, HookC, nullptr, GetCurrentThreadId()), 0u);
  EXPECT_EQ(GetLastError(), kErrInvalidHookFilter);
  int module = 0;
  // The module pointer is only recorded; the GlobalHooks check below compares it by address.
  g_hooks['C'] = SetWindowsHookEx(WH_CBT, HookC, &module, 0);
  ASSERT_NE(g_hooks['C'], 0u);
  auto globals = test::GlobalHooks();
  ASSERT_EQ(globals.size(), 1u);
  EXPECT_EQ(globals[0].hook, g_hooks['C']);
  EXPECT_EQ(globals[0].kind, WH_CBT);
  EXPECT_EQ(globals[0].module, &module);
  // A global hook runs on every thread of the process, after a thread's own hooks.
  std::thread([] { Make(); }).join();
  EXPECT_EQ(g_log.Take(), std::vector<std::string>{"C"});
  Make();
  // On this thread, thread hook A runs before global hook C, even though C was installed later.
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"A", "C"}));
  EXPECT_TRUE(UnhookWindowsHookEx(g_hooks['C']));
  // Erased so that TearDown does not unhook it a second time.
  g_hooks.erase('C');
  EXPECT_TRUE(test::GlobalHooks().empty());
}

Hook g_getMsg = 0;
// The hook runs both for a peek that keeps the message and for a retrieval that removes it; wp
// tells the two apart. The change to wParam is made on the queued message the hook receives.
LResult RewriteHook(int code, WParam wp, LParam lp) {
  auto* m = reinterpret_cast<Msg*>(lp);
  if (code == HC_ACTION && m->message == WM_USER + 5) {
    g_log.Add(wp == PM_REMOVE ? "remove" : "keep");
    m->wParam = 77;
  }
  return CallNextHookEx(g_getMsg, code, wp, lp);
}

TEST_F(HookTest, GetMessageHookMayRewriteTheMessage) {
  g_getMsg = SetWindowsHookEx(WH_GETMESSAGE, RewriteHook, nullptr, GetCurrentThreadId());
  Window w = Make();
  PostMessage(w, WM_USER + 5, 1, 0);
  Msg m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  // The message was posted with wParam 1. The peek already rewrote it to 77, and GetMessage
  // rewrites it again, so it arrives as 77.
  ASSERT_EQ(GetMessage(&m, 0, 0, 0), 1);
  EXPECT_EQ(m.wParam, 77u);
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"keep", "remove"}));
  UnhookWindowsHookEx(g_getMsg);
}

Hook g_kbd = 0;
LResult KeyboardHook(int code, WParam wp, LParam lp) {
  // Bit 31 of lp marks a key release. Example: 'Q' down logs "0 51 down", HC_ACTION being 0 and
  // 'Q' being 0x51.
  g_log.Add(std::to_string(code) + " " + Hex(static_cast<uint32_t>(wp)) +
            ((lp & 0x80000000) ? " up" : " down"));
  // The test is on wp alone, so both the press and the release of Q are swallowed. The log still
  // shows both, but only W's WM_KEYDOWN reaches the queue.
  if (code == HC_ACTION && wp == 'Q') return 1;  // swallowed
  return CallNextHookEx(g_kbd, code, wp, lp);
}

TEST_F(HookTest, KeyboardHookSeesKeysAndMaySwallowThem) {
  Window w = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_EQ(GetFocus(), w);
  g_kbd = SetWindowsHookEx(WH_KEYBOARD, KeyboardHook, nullptr, GetCurrentThreadId());
  test::TypeKey('Q');
  test::KeyDown('W');
  Msg m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, static_cast<WParam>('W'));
  EXPECT_EQ(m.window, w);
  EXPECT_EQ(g_log.Take(), (std::vector<std::string>{"0 51 down", "0 51 up", "0 57 down"}));
  // Unhooked before W is released so that the release is not logged; Pump drains the resulting key
  // message.
  UnhookWindowsHookEx(g_kbd);
  test::KeyUp('W');
  Pump();
}

// Kept apart from g_log so that activation notifications are collected on their own.
Log g_act;
LResult ActivationProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    // Only the low word of wp, the activation state, is logged: 1 for activated, 0 for
    // deactivated.
    case WM_ACTIVATE: g_act.Add("ACTIVATE " + Hex(w) + " " + std::to_string(wp & 0xFFFF)); break;
    case WM_NCACTIVATE: g_act.Add("NCACTIVATE " + Hex(w) + " " + std::to_string(wp)); break;
    case WM_SETFOCUS: g_act.Add("SETFOCUS " + Hex(w)); break;
    case WM_KILLFOCUS: g_act.Add("KILLFOCUS " + Hex(w)); break;
    case WM_ACTIVATEAPP: g_act.Add("ACTIVATEAPP " + Hex(w) + " " + std::to_string(wp)); break;
    case WM_MOUSEACTIVATE: g_act.Add("MOUSEACTIVATE " + Hex(w)); break;
    default: break;
  }
  return DefWindowProc(w, msg, wp, lp);
}

Hook g_cbt = 0;
Window g_refuse = 0;
LResult ActivationHook(int code, WParam wp, LParam lp) {
  if (code == HCBT_ACTIVATE) {
    g_act.Add("CBT ACTIVATE " + Hex(static_cast<Window>(wp)));
    // Returning 1 refuses the activation: SetActiveWindow then answers 0 and the active window
    // stays where it was.
    if (static_cast<Window>(wp) == g_refuse) return 1;
  }
  if (code == HCBT_SETFOCUS) g_act.Add("CBT SETFOCUS " + Hex(static_cast<Window>(wp)));
  return CallNextHookEx(g_cbt, code, wp, lp);
}

TEST_F(HookTest, ActivationAndFocusNotifyInOrderAndHooksMayRefuse) {
  WndClass wc;
  wc.proc = ActivationProc;
  wc.className = "Act";
  RegisterClass(wc);
  auto make = [](uint32_t style, Window parent) {
    return CreateWindow(0, "Act", "", style, 0, 0, 1, 1, parent, 0, nullptr, nullptr);
  };
  Window a = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0);
  Window b = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0);
  Window child = make(WS_CHILD | WS_VISIBLE, a);
  // b was made last, so it is both active and foreground before the hook goes in.
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetForegroundWindow(), b);
  g_cbt = SetWindowsHookEx(WH_CBT, ActivationHook, nullptr, GetCurrentThreadId());
  g_act.Take();
  EXPECT_EQ(SetActiveWindow(a), b);
  // Expected order: the hook is asked first, then the old window is deactivated, the new one is
  // activated, the hook is asked about focus, and finally focus moves from b to a.
  std::vector<std::string> want = {"CBT ACTIVATE " + Hex(a),    "NCACTIVATE " + Hex(b) + " 0",
                                   "ACTIVATE " + Hex(b) + " 0", "NCACTIVATE " + Hex(a) + " 1",
                                   "ACTIVATE " + Hex(a) + " 1", "CBT SETFOCUS " + Hex(a),
                                   "KILLFOCUS " + Hex(b),       "SETFOCUS " + Hex(a)};
  EXPECT_EQ(g_act.Take(), want);
  EXPECT_EQ(GetFocus(), a);
  // SetFocus answers the window that had the focus before.
  EXPECT_EQ(SetFocus(child), a);
  EXPECT_EQ(GetFocus(), child);
  g_refuse = b;
  EXPECT_EQ(SetActiveWindow(b), 0u);
  EXPECT_EQ(GetActiveWindow(), a);
  // Mouse activation: the default procedure answers MA_ACTIVATE, so a click activates.
  g_refuse = 0;
  g_act.Take();
  test::Click(b, 0);
  EXPECT_EQ(GetActiveWindow(), b);
  auto log = g_act.Take();
  ASSERT_FALSE(log.empty());
  // The click's first notification is WM_MOUSEACTIVATE, before any activation message.
  EXPECT_EQ(log[0], "MOUSEACTIVATE " + Hex(b));
  // Destroying the active window passes the activation on.
  DestroyWindow(b);
  // Pump lets any posted part of the hand-over run before the active window is checked.
  Pump();
  EXPECT_EQ(GetActiveWindow(), a);
  UnhookWindowsHookEx(g_cbt);
}

LResult GoneProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  // Logs the destruction, then passes every message on to ActivationProc, so both kinds of entry
  // share g_act.
  if (msg == WM_DESTROY) g_act.Add("DESTROY " + Hex(w));
  return ActivationProc(w, msg, wp, lp);
}

// A window that goes while active first gives the activation away: it hears its own
// deactivation and its focus window loses the focus before it is destroyed or hidden.
TEST_F(HookTest, AWindowThatGoesGivesUpActivationAndFocusFirst) {
  WndClass wc;
  wc.proc = GoneProc;
  wc.className = "Gone";
  RegisterClass(wc);
  auto make = [](uint32_t style, Window parent) {
    return CreateWindow(0, "Gone", "", style, 0, 0, 1, 1, parent, 0, nullptr, nullptr);
  };
  Window a = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0);
  Window b = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0);
  Window edit = make(WS_CHILD | WS_VISIBLE, b);
  ASSERT_EQ(GetActiveWindow(), b);
  SetFocus(edit);
  g_act.Take();
  // The focus was on edit, not on b, so edit loses it. Activation and focus move before b and then
  // its child receive WM_DESTROY.
  DestroyWindow(b);
  std::vector<std::string> want = {"NCACTIVATE " + Hex(b) + " 0", "ACTIVATE " + Hex(b) + " 0",
                                   "NCACTIVATE " + Hex(a) + " 1", "ACTIVATE " + Hex(a) + " 1",
                                   "KILLFOCUS " + Hex(edit),      "SETFOCUS " + Hex(a),
                                   "DESTROY " + Hex(b),           "DESTROY " + Hex(edit)};
  EXPECT_EQ(g_act.Take(), want);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  // Hiding it: the same, whether another window takes over or none is left.
  ShowWindow(a, SW_HIDE);
  auto log = g_act.Take();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "NCACTIVATE " + Hex(a) + " 0");
  EXPECT_EQ(log[1], "ACTIVATE " + Hex(a) + " 0");
  EXPECT_NE(std::find(log.begin(), log.end(), "KILLFOCUS " + Hex(a)), log.end());
  EXPECT_NE(GetActiveWindow(), a);
  EXPECT_NE(GetFocus(), a);
}

// A child window hidden or destroyed with the focus hands it back to its parent.
TEST_F(HookTest, AChildThatGoesHandsTheFocusToItsParent) {
  WndClass wc;
  wc.proc = GoneProc;
  wc.className = "Gone2";
  RegisterClass(wc);
  auto make = [](uint32_t style, Window parent) {
    return CreateWindow(0, "Gone2", "", style, 0, 0, 1, 1, parent, 0, nullptr, nullptr);
  };
  Window a = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0);
  Window e1 = make(WS_CHILD | WS_VISIBLE, a);
  Window e2 = make(WS_CHILD | WS_VISIBLE, a);
  ASSERT_EQ(GetActiveWindow(), a);
  SetFocus(e1);
  g_act.Take();
  // Hiding a focused child changes only the focus: it goes back to the parent, and activation is
  // not touched.
  ShowWindow(e1, SW_HIDE);
  EXPECT_EQ(g_act.Take(), (std::vector<std::string>{"KILLFOCUS " + Hex(e1), "SETFOCUS " + Hex(a)}));
  EXPECT_EQ(GetFocus(), a);
  SetFocus(e2);
  g_act.Take();
  DestroyWindow(e2);
  // The focus returns to a before e2 receives WM_DESTROY.
  EXPECT_EQ(g_act.Take(), (std::vector<std::string>{"KILLFOCUS " + Hex(e2), "SETFOCUS " + Hex(a),
                                                    "DESTROY " + Hex(e2)}));
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(GetActiveWindow(), a);
}

TEST_F(HookTest, ForegroundMovesBetweenThreadsWithAppActivation) {
  WndClass wc;
  wc.proc = ActivationProc;
  wc.className = "Act2";
  RegisterClass(wc);
  Window mine = CreateWindow(0, "Act2", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1, 1, 0, 0,
                             nullptr, nullptr);
  Window theirs = 0;
  uint32_t theirThread = 0;
  {
    UiThread ui([&] {
      // Created without WS_VISIBLE on another UI thread; the test then makes it foreground through
      // the test API.
      theirs = CreateWindow(0, "Act2", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
      theirThread = GetCurrentThreadId();
    });
    EXPECT_EQ(GetForegroundWindow(), mine);
    g_act.Take();
    test::SetForeground(theirs);
    EXPECT_EQ(GetForegroundWindow(), theirs);
    // The other thread activates its window in its own loop; a send waits for that.
    SendMessage(theirs, WM_NULL, 0, 0);
    Pump();
    auto log = g_act.Take();
    // The foreground moving between threads tells this thread's window that its app lost
    // activation (0), and tells the other window that its app gained it (1).
    EXPECT_NE(std::find(log.begin(), log.end(), "ACTIVATEAPP " + Hex(mine) + " 0"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "ACTIVATEAPP " + Hex(theirs) + " 1"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "ACTIVATE " + Hex(theirs) + " 1"), log.end());
    uint32_t pid = 0;
    // Answers the owning thread's id and fills in the process id: the other thread's window, in
    // this same process.
    EXPECT_EQ(GetWindowThreadProcessId(GetForegroundWindow(), &pid), theirThread);
    EXPECT_EQ(pid, GetCurrentProcessId());
    // Foreground is cleared before the block ends and UiThread is torn down.
    test::SetForeground(0);
    EXPECT_EQ(GetForegroundWindow(), 0u);
  }
}

}  // namespace
