#include "adapters/framework/doc_table.h"

#include <atomic>
#include <thread>
#include <vector>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/framework_test_env.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

// Called once at load for its effect; the pointer itself is never read.
[[maybe_unused]] auto* g_env = framework_testing::Folders();

// Counts the WM_USER calls that reached the host procedure through the subclass chain. It is
// atomic because several threads send WM_USER at once.
std::atomic<int> g_calls{0};
std::atomic<bool> g_hold{false};     // calls of WM_USER + 1 wait while set
std::atomic<bool> g_holding{false};  // one such call is inside
// A plain global: the test thread sets it before registering, and Requests reads it during that
// registration.
Window g_focusOf = 0;                // request 9 answers this window's child

// WM_USER sleeps briefly, widening the span in which a release can meet a call in progress, then
// answers 42. WM_USER + 1 sets g_holding, spins until g_hold clears, then answers 7.
LResult HostProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_USER) {
    ++g_calls;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return 42;
  }
  if (msg == WM_USER + 1) {
    g_holding = true;
    while (g_hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    g_holding = false;
    return 7;
  }
  return DefWindowProc(w, msg, wp, lp);
}
// A foreign procedure installed above ours to play a later subclasser.
LResult OtherProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  return DefWindowProc(w, msg, wp, lp);
}

// Answers the focus-child request only for g_focusOf, giving its first child. Every other window
// or request gets 0, so no focus child is tracked for them.
intptr_t Requests(int32_t code, intptr_t argument) {
  if (code == kReqFocusChild && static_cast<Window>(argument) == g_focusOf) {
    return static_cast<intptr_t>(GetWindow(g_focusOf, GW_CHILD));
  }
  return 0;
}

class DocTableTest : public ::testing::Test {
 protected:
  // Registers the host class and enters the module with this request hook. Both option sets are
  // then zeroed, so each test opts into threading or focus children itself.
  void SetUp() override {
    WndClass wc;
    wc.proc = HostProc;
    wc.className = "HostDocument";
    RegisterClass(wc);
    AdapterSideRecord side{};
    side.request = Requests;
    ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
    FW().options = 0;
    FW().sessionOptions = 0;
  }
  // Expects releasing every entry to succeed, which also frees the table, then resets the options
  // for the next test.
  void TearDown() override {
    EXPECT_EQ(ADAPT_ReleaseAllDocWindows(), 1);
    FW().options = 0;
    FW().sessionOptions = 0;
  }
  // Creates a host document, visible and overlapped unless a style and parent are given.
  static Window Document(uint32_t style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, Window parent = 0) {
    return CreateWindow(0, "HostDocument", "", style, 0, 0, 10, 10, parent, 0, nullptr, nullptr);
  }
};

// Forty-one registrations must grow the table without moving the first entry, because callers keep
// entry pointers. A released entry is then reused in place and found again at the same address.
TEST_F(DocTableTest, EntriesKeepTheirAddressesAsTheTableGrows) {
  Window first = Document();
  ASSERT_EQ(ADAPT_RegisterDocWindow(first), 1);
  DocWindowEntry* entry = ADAPT_FindDocWindow(first, kFindDocument);
  ASSERT_NE(entry, nullptr);
  std::vector<Window> more;
  for (int i = 0; i < 40; ++i) {
    more.push_back(Document());
    ASSERT_EQ(ADAPT_RegisterDocWindow(more.back()), 1);
  }
  EXPECT_EQ(ADAPT_FindDocWindow(first, kFindDocument), entry);
  EXPECT_EQ(entry->window, first);
  EXPECT_EQ(ADAPT_DocWindowCount(), 41);
  // A freed entry is taken again by the next registration.
  DocWindowEntry* second = ADAPT_FindDocWindow(more[0], kFindDocument);
  ASSERT_EQ(ADAPT_ReleaseDocWindow(second), 1);
  Window again = Document();
  ASSERT_EQ(ADAPT_RegisterDocWindow(again), 1);
  EXPECT_EQ(ADAPT_FindDocWindow(again, kFindDocument), second);
  for (Window w : more) DestroyWindow(w);
  DestroyWindow(first);
  DestroyWindow(again);
}

// With the focus-child session option, the child named by Requests is subclassed too. The same
// entry is found from either window, and from the child through the ancestor search.
TEST_F(DocTableTest, SubclassingFocusChildAndRelease) {
  FW().sessionOptions = kSessionFocusChild;
  Window doc = Document();
  Window child = Document(WS_CHILD | WS_VISIBLE, doc);
  g_focusOf = doc;
  ASSERT_EQ(ADAPT_RegisterDocWindow(doc), 1);
  DocWindowEntry* entry = ADAPT_FindDocWindow(child, kFindFocusChild);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry, ADAPT_FindDocWindow(doc, kFindEither));
  EXPECT_EQ(entry, ADAPT_FindDocWindow(child, kFindDocumentOrAncestor));
  EXPECT_EQ(entry->showState, 0);
  EXPECT_EQ(GetWindowLongPtr(doc, GWLP_WNDPROC), reinterpret_cast<intptr_t>(ADAPT_DocWndProc));
  EXPECT_EQ(GetWindowLongPtr(child, GWLP_WNDPROC),
            reinterpret_cast<intptr_t>(ADAPT_FocusChildProc));
  EXPECT_NE(GetPropAtom(doc, GlobalFindAtom(kUnlockDocTableProp)), 0u);
  // Messages go through to the host's procedure.
  EXPECT_EQ(SendMessage(doc, WM_USER, 0, 0), 42);
  EXPECT_EQ(SendMessage(child, WM_USER, 0, 0), 42);

  // Subclassed again by someone else: that chain is left alone and the release fails.
  const intptr_t ours = SetWindowLongPtr(doc, GWLP_WNDPROC, reinterpret_cast<intptr_t>(OtherProc));
  // While OtherProc sits above ours, the release fails and leaves OtherProc installed.
  EXPECT_EQ(ADAPT_ReleaseDocWindow(entry), 0);
  EXPECT_EQ(GetWindowLongPtr(doc, GWLP_WNDPROC), reinterpret_cast<intptr_t>(OtherProc));
  // Puts our procedure back, as the foreign subclasser would on unhooking. The next release then
  // restores HostProc on both windows, removes the property and frees the entry.
  SetWindowLongPtr(doc, GWLP_WNDPROC, ours);
  EXPECT_EQ(ADAPT_ReleaseDocWindow(entry), 1);
  EXPECT_EQ(GetWindowLongPtr(doc, GWLP_WNDPROC), reinterpret_cast<intptr_t>(HostProc));
  EXPECT_EQ(GetWindowLongPtr(child, GWLP_WNDPROC), reinterpret_cast<intptr_t>(HostProc));
  EXPECT_EQ(GetPropAtom(doc, GlobalFindAtom(kUnlockDocTableProp)), 0u);
  EXPECT_EQ(ADAPT_FindDocWindow(doc, kFindDocument), nullptr);
  g_focusOf = 0;
  DestroyWindow(doc);
}

// Three threads create, register, message and destroy documents while this thread keeps releasing
// everything under the threaded option. Some registrations, some releases and some host calls must
// get through.
TEST_F(DocTableTest, ThreadsTypeWhileTheInterfaceThreadReleases) {
  FW().options = kOptThreadedDocuments;
  constexpr int kThreads = 3;
  std::atomic<bool> stop{false};
  std::atomic<int> registered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20 && !stop; ++round) {
        Window w = Document();
        if (ADAPT_RegisterDocWindow(w) == 1) ++registered;
        for (int k = 0; k < 20; ++k) SendMessage(w, WM_USER, 0, 0);
        DestroyWindow(w);
      }
    });
  }
  // The interface thread keeps releasing whatever is in the table meanwhile.
  int released = 0;
  for (int i = 0; i < 200; ++i) {
    // A release while a call is in progress may fail; it is tried again next time.
    released += ADAPT_ReleaseAllDocWindows();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  for (auto& t : threads) t.join();
  stop = true;
  EXPECT_GT(registered.load(), 0);
  EXPECT_GT(released, 0);
  EXPECT_GT(g_calls.load(), 0);
}

// A call held inside HostProc on another thread makes a release fail, although the release has
// already put the host's procedure back and the entry is still found. Retries succeed once the
// call leaves during a release's bounded wait.
TEST_F(DocTableTest, AReleaseFailsWhileACallIsInsideAndSucceedsOnceItLeft) {
  FW().options = kOptThreadedDocuments;
  Window w = 0;
  std::atomic<bool> made{false};
  g_hold = true;
  std::thread host([&] {
    w = Document();
    ADAPT_RegisterDocWindow(w);
    made = true;
    EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 7);
    Msg m;
    // Keep the window's thread alive until the window is gone.
    while (IsWindow(w)) {
      while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  while (!g_holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  DocWindowEntry* entry = ADAPT_FindDocWindow(w, kFindDocument);
  ASSERT_NE(entry, nullptr);
  // The call is inside: the release puts the host's procedure back but fails.
  EXPECT_EQ(ADAPT_ReleaseDocWindow(entry), 0);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_WNDPROC), reinterpret_cast<intptr_t>(HostProc));
  EXPECT_EQ(ADAPT_FindDocWindow(w, kFindDocument), entry);
  // A call that leaves during the release's wait lets it succeed.
  std::thread leave([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    g_hold = false;
  });
  bool done = false;
  // Up to 500 attempts, each waiting at most the release's bound, cover the 2 ms before the held
  // call is let go.
  for (int i = 0; i < 500 && !done; ++i) done = ADAPT_ReleaseDocWindow(entry) == 1;
  EXPECT_TRUE(done);
  leave.join();
  EXPECT_EQ(ADAPT_FindDocWindow(w, kFindDocument), nullptr);
  // Sent to the window on the host thread so that its loop ends once the window is gone.
  SendMessage(w, WM_CLOSE, 0, 0);
  host.join();
}

}  // namespace
