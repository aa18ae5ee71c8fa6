// Message queues: cross-thread sends, posts, retrieval with filters, quit, timers on the
// test clock, registered messages, WM_COPYDATA, translation.
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

std::atomic<uint32_t> g_handledOn{0};
Window g_peer = 0;  // a window to send back to from inside a handler
const void* g_copySeenAt = nullptr;

LResult EchoProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_USER + 1) {
    g_handledOn = GetCurrentThreadId();
    return static_cast<LResult>(wp * 2);
  }
  if (msg == WM_USER + 2) {
    // Sends back to the sender's thread while the sender waits for this answer.
    return 1 + SendMessage(g_peer, WM_USER + 1, wp, 0);
  }
  if (msg == WM_COPYDATA) {
    auto* cd = reinterpret_cast<const CopyData*>(lp);
    g_copySeenAt = cd->ptr;
    return static_cast<LResult>(cd->data + cd->size + static_cast<const uint8_t*>(cd->ptr)[0]);
  }
  return DefWindowProc(w, msg, wp, lp);
}

class MessageTest : public WinsysTest {
 protected:
  void SetUp() override {
    WinsysTest::SetUp();
    WndClass wc;
    wc.proc = EchoProc;
    wc.className = "Echo";
    RegisterClass(wc);
  }
  Window Make() {
    return CreateWindow(0, "Echo", "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  }
};

TEST_F(MessageTest, SendToAnotherThreadRunsThereAndWaitsForTheAnswer) {
  Window theirs = 0;
  UiThread ui([&] { theirs = Make(); });
  EXPECT_EQ(SendMessage(theirs, WM_USER + 1, 21, 0), 42);
  EXPECT_EQ(g_handledOn.load(), ui.tid());
  // The owner's handler sends back to this thread while this thread waits: no deadlock.
  g_peer = Make();
  EXPECT_EQ(SendMessage(theirs, WM_USER + 2, 5, 0), 11);
  EXPECT_EQ(g_handledOn.load(), GetCurrentThreadId());
  // Sends from several threads at once all get their own answers.
  std::vector<std::thread> senders;
  std::atomic<int> right{0};
  for (int i = 0; i < 8; ++i) {
    senders.emplace_back([&, i] {
      if (SendMessage(theirs, WM_USER + 1, static_cast<WParam>(i), 0) == 2 * i) right++;
    });
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(right.load(), 8);
}

TEST_F(MessageTest, ASendToAThreadThatEndsIsReleased) {
  std::atomic<Window> theirs{0};
  std::atomic<bool> stop{false};
  std::thread t([&] {
    theirs = Make();
    while (!stop) std::this_thread::yield();  // never looks at its queue
  });
  while (theirs == 0) std::this_thread::yield();
  LResult r = 1;
  EXPECT_FALSE(SendMessageTimeout(theirs, WM_USER + 1, 1, 0, 50, &r));
  std::thread sender([&] { r = SendMessage(theirs, WM_USER + 1, 1, 0); });
  stop = true;
  t.join();
  sender.join();
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(IsWindow(theirs));
}

// A thread that has only searched for a window has its queue: a quit posted to it from another
// thread is kept until it takes its messages.
TEST_F(MessageTest, AThreadThatSearchedForAWindowKeepsWhatIsPostedToIt) {
  std::atomic<uint32_t> searcher{0};
  std::atomic<int> posted{-1};  // 1 posted, 0 refused
  std::atomic<int> taken{-1};
  std::thread thread([&] {
    FindWindow("NoSuchClassAnywhere", nullptr);
    searcher = GetCurrentThreadId();
    while (posted < 0) std::this_thread::yield();
    Msg m;
    if (posted == 1) taken = GetMessage(&m, 0, 0, 0);
  });
  while (searcher == 0) std::this_thread::yield();
  posted = PostThreadMessage(searcher, WM_QUIT, 0, 0) ? 1 : 0;
  thread.join();
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(taken, 0);
}

TEST_F(MessageTest, PostedMessagesAndFilters) {
  Window a = Make();
  Window b = Make();
  EXPECT_TRUE(PostMessage(a, WM_USER + 10, 1, 0));
  EXPECT_TRUE(PostMessage(b, WM_USER + 11, 2, 0));
  EXPECT_TRUE(PostMessage(a, WM_USER + 12, 3, 0));
  EXPECT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 13, 4, 0));
  Msg m;
  // Peek without removal leaves the message.
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 11);
  ASSERT_TRUE(PeekMessage(&m, 0, WM_USER + 12, WM_USER + 13, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 12);
  ASSERT_TRUE(PeekMessage(&m, static_cast<Window>(-1), 0, 0, PM_REMOVE));  // thread messages only
  EXPECT_EQ(m.message, WM_USER + 13);
  EXPECT_EQ(m.window, 0u);
  ASSERT_EQ(GetMessage(&m, 0, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER + 10);
  ASSERT_EQ(GetMessage(&m, 0, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER + 11);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  // Bad filters and targets.
  EXPECT_EQ(GetMessage(&m, 0x7FFF0001, 0, 0), -1);
  EXPECT_EQ(GetLastError(), kErrInvalidWindowHandle);
  EXPECT_FALSE(PostMessage(0x7FFF0001, WM_USER, 0, 0));
  EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), kErrInvalidThreadId);
  // Quit comes after the posted messages, with its exit code.
  PostQuitMessage(3);
  PostMessage(a, WM_USER + 14, 0, 0);
  ASSERT_EQ(GetMessage(&m, 0, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER + 14);
  EXPECT_EQ(GetMessage(&m, 0, 0, 0), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(MessageTest, GetMessageWaitsForAPostFromAnotherThread) {
  Window a = Make();
  std::thread t([&] { PostMessage(a, WM_USER + 20, 9, 0); });
  Msg m;
  ASSERT_EQ(GetMessage(&m, 0, 0, 0), 1);
  EXPECT_EQ(m.message, WM_USER + 20);
  EXPECT_EQ(m.window, a);
  t.join();
}

std::vector<uintptr_t> g_timerCalls;
void OnTimer(Window, uint32_t msg, uintptr_t id, uint32_t) {
  if (msg == WM_TIMER) g_timerCalls.push_back(id);
}

TEST_F(MessageTest, TimersRunOnTheTestClock) {
  Window a = Make();
  ASSERT_EQ(SetTimer(a, 4096, 200, nullptr), 4096u);
  Msg m;
  test::AdvanceClock(199);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  test::AdvanceClock(1);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 4096u);
  EXPECT_EQ(m.time, test::Now());
  EXPECT_EQ(GetMessageTime(), test::Now());
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  // Several periods pass: one WM_TIMER waits.
  test::AdvanceClock(1000);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_TRUE(KillTimer(a, 4096));
  EXPECT_FALSE(KillTimer(a, 4096));
  test::AdvanceClock(1000);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  // A thread timer with a procedure.
  uintptr_t id = SetTimer(0, 0, 10, OnTimer);
  ASSERT_NE(id, 0u);
  test::AdvanceClock(10);
  Pump();
  EXPECT_EQ(g_timerCalls, std::vector<uintptr_t>{id});
  KillTimer(0, id);
  // A timer on a destroyed window is gone with it.
  SetTimer(a, 1, 10, nullptr);
  DestroyWindow(a);
  test::AdvanceClock(100);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, ATimerWakesAnotherThreadsLoop) {
  std::atomic<int> ticks{0};
  static std::atomic<int>* counter;
  counter = &ticks;
  UiThread ui(
      [&] { SetTimer(0, 0, 50, [](Window, uint32_t, uintptr_t, uint32_t) { (*counter)++; }); });
  test::AdvanceClock(50);
  for (int i = 0; i < 10000 && ticks.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ticks.load(), 1);
}

std::atomic<uint32_t> g_timerThread{0};
std::atomic<int> g_timerTicks{0};
LResult OneShotProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_TIMER) {
    KillTimer(w, wp);
    g_timerThread = GetCurrentThreadId();
    g_timerTicks++;
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

// Any thread of the process may start a timer on a window (a document window's thread
// starting one on the engine's frame); it fires on the window's own thread.
TEST_F(MessageTest, ATimerSetFromAnotherThreadRunsOnTheWindowsThread) {
  WndClass wc;
  wc.proc = OneShotProc;
  wc.className = "OneShot";
  RegisterClass(wc);
  Window theirs = 0;
  UiThread ui([&] {
    theirs = CreateWindow(0, "OneShot", "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  });
  // Set twice with the same id: still one timer.
  ASSERT_EQ(SetTimer(theirs, 4096, 10, nullptr), 4096u);
  ASSERT_EQ(SetTimer(theirs, 4096, 10, nullptr), 4096u);
  test::AdvanceClock(10);
  for (int i = 0; i < 10000 && g_timerTicks.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(g_timerTicks.load(), 1);
  EXPECT_EQ(g_timerThread.load(), ui.tid());
  // The handler killed it, so nothing is left to kill; this thread's queue got nothing.
  EXPECT_FALSE(KillTimer(theirs, 4096));
  Msg m;
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

std::atomic<int> g_stressPosts{0};
std::atomic<int> g_stressCbt{0};
LResult StressProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_USER + 1: return static_cast<LResult>(wp + 1);
    case WM_USER + 2: {
      // Work on the owner thread while others change hooks, timers and properties.
      Window child = CreateWindow(0, "Stress", "", WS_CHILD, 0, 0, 1, 1, w, 0, nullptr, nullptr);
      SetProp(child, "k", wp);
      LResult r = static_cast<LResult>(GetProp(child, "k"));
      DestroyWindow(child);
      return r;
    }
    case WM_USER + 3: g_stressPosts++; return 0;
    case WM_TIMER: KillTimer(w, wp); return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}
LResult StressHook(int code, WParam wp, LParam lp) {
  g_stressCbt++;
  return CallNextHookEx(0, code, wp, lp);
}

// Many threads at once on the same windows: sends with answers, posts, work on the owner
// threads, hooks installed for and removed from those threads while they run, timers and
// properties set from other threads, searches, and the clock moving. Every send gets its
// own answer and every post arrives once.
TEST_F(MessageTest, ManyThreadsAtOnceOnTheSameWindows) {
  WndClass wc;
  wc.proc = StressProc;
  wc.className = "Stress";
  RegisterClass(wc);
  constexpr int kUi = 3, kWorkers = 4, kRounds = 150;
  std::vector<std::unique_ptr<UiThread>> ui;
  std::vector<Window> windows(kUi);
  for (int i = 0; i < kUi; ++i) {
    ui.push_back(std::make_unique<UiThread>([&windows, i] {
      windows[static_cast<size_t>(i)] =
          CreateWindow(0, "Stress", "", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
    }));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int k = 0; k < kWorkers; ++k) {
    workers.emplace_back([&, k] {
      for (int r = 0; r < kRounds; ++r) {
        size_t i = static_cast<size_t>((k + r) % kUi);
        Window w = windows[i];
        WParam v = static_cast<WParam>(k * 1000 + r);
        Hook h = SetWindowsHookEx(WH_CBT, StressHook, nullptr, ui[i]->tid());
        if (SendMessage(w, WM_USER + 1, v, 0) != static_cast<LResult>(v + 1)) wrong++;
        if (SendMessage(w, WM_USER + 2, v, 0) != static_cast<LResult>(v)) wrong++;
        if (!PostMessage(w, WM_USER + 3, 0, 0)) wrong++;
        SetProp(w, "shared", v);
        SetTimer(w, static_cast<uintptr_t>(k + 1), 10, nullptr);
        if (r % 10 == 0) test::AdvanceClock(10);
        if (FindWindow("stress", nullptr) == 0) wrong++;
        Window own = CreateWindow(0, "Stress", "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
        if (SendMessage(own, WM_USER + 1, 1, 0) != 2) wrong++;
        DestroyWindow(own);
        UnhookWindowsHookEx(h);
        KillTimer(w, static_cast<uintptr_t>(k + 1));
      }
    });
  }
  for (auto& t : workers) t.join();
  for (int n = 0; n < 20000 && g_stressPosts.load() != kWorkers * kRounds; ++n)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(g_stressPosts.load(), kWorkers * kRounds);
  EXPECT_GT(g_stressCbt.load(), 0);
  for (auto& t : ui) t->Stop();
}

TEST_F(MessageTest, RegisteredMessagesAreOnePerNameWithoutRegardToCase) {
  uint32_t a = RegisterWindowMessage("BrevoranPrivateMess");
  uint32_t b = RegisterWindowMessage("brevoranprivatemess");
  uint32_t c = RegisterWindowMessage("TaskbarCreated");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

TEST_F(MessageTest, CopyDataReachesTheReceiver) {
  Window theirs = 0;
  UiThread ui([&] { theirs = Make(); });
  const char bytes[] = "\x05xyz";
  CopyData cd{100, 4, bytes};
  EXPECT_EQ(SendMessage(theirs, WM_COPYDATA, 0, reinterpret_cast<LParam>(&cd)), 109);
  EXPECT_NE(g_copySeenAt, static_cast<const void*>(bytes));  // the receiver had its own copy
}

LResult CharProc(Window w, uint32_t msg, WParam wp, LParam lp);
std::string g_chars;
LResult CharProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_CHAR) g_chars.push_back(static_cast<char>(wp));
  return DefWindowProc(w, msg, wp, lp);
}

TEST_F(MessageTest, TypedKeysReachTheFocusAndTranslateIntoCharacters) {
  WndClass wc;
  wc.proc = CharProc;
  wc.className = "Chars";
  RegisterClass(wc);
  Window w = CreateWindow(0, "Chars", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1, 1, 0, 0,
                          nullptr, nullptr);
  EXPECT_EQ(GetForegroundWindow(), w);
  EXPECT_EQ(GetFocus(), w);
  g_chars.clear();
  test::TypeKey('H');
  test::KeyDown(VK_SHIFT);
  test::TypeKey('I');
  test::KeyUp(VK_SHIFT);
  test::TypeKey('1');
  Pump();
  EXPECT_EQ(g_chars, "hI1");
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  // The thread's key state follows the messages it takes; the asynchronous one the keyboard.
  test::KeyDown(VK_CONTROL);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
  Pump();
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  test::KeyUp(VK_CONTROL);
  Pump();
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  EXPECT_EQ(VkKeyScan('A'), 0x141);
  EXPECT_EQ(VkKeyScan('a'), 0x41);
  EXPECT_EQ(VkKeyScan('?'), 0x1BF);
}

// Every printable character of the layout, typed with the key and shift state VkKeyScan
// names for it, comes back as that character; so do the keypad's digits and operators.
TEST_F(MessageTest, EveryPrintableCharacterTypesItself) {
  WndClass wc;
  wc.proc = CharProc;
  wc.className = "Chars";
  RegisterClass(wc);
  Window w = CreateWindow(0, "Chars", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1, 1, 0, 0,
                          nullptr, nullptr);
  ASSERT_EQ(GetFocus(), w);
  g_chars.clear();
  std::string want;
  for (int c = 0x20; c < 0x7F; ++c) {
    int16_t k = VkKeyScan(static_cast<char>(c));
    ASSERT_NE(k, -1) << c;
    if (k & 0x100) test::KeyDown(VK_SHIFT);
    test::TypeKey(static_cast<uint32_t>(k & 0xFF));
    if (k & 0x100) test::KeyUp(VK_SHIFT);
    want.push_back(static_cast<char>(c));
  }
  for (uint32_t vk : {VK_NUMPAD0 + 7u, VK_MULTIPLY, VK_ADD, VK_SUBTRACT, VK_DECIMAL, VK_DIVIDE})
    test::TypeKey(vk);
  want += "7*+-./";
  // Keys that type nothing.
  for (uint32_t vk : {VK_DELETE, VK_LEFT, VK_F1}) test::TypeKey(vk);
  Pump();
  EXPECT_EQ(g_chars, want);
}

}  // namespace
