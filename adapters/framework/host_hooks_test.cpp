#include "adapters/framework/host_hooks.h"

#include <vector>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/doc_table.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/framework_test_env.h"
#include "adapters/framework/key_filter.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

// Evaluated during static initialization, so its setup is in place before any test runs;
// [[maybe_unused]] keeps the otherwise unread variable.
[[maybe_unused]] auto* g_env = framework_testing::Folders();

// One recorded request: its code and two values whose meaning depends on the code, as Requests
// fills them.
struct Asked {
  int32_t code;
  intptr_t first, second;
};
std::vector<Asked> g_asked;
// The answer a kReqKeyDown request gets; tests set it to kKeySwallow or kKeyTaken, and SetUp
// resets it to 0.
intptr_t g_keyDownAnswer = 0;

// Reads the argument in the layout each code is handled with here: a pair of words for creation
// and focus, the window itself for destruction, a KeyEvent for keys and a Msg for buttons.
intptr_t Requests(int32_t code, intptr_t argument) {
  const auto* pair = reinterpret_cast<const intptr_t*>(argument);
  switch (code) {
    case kReqWindowCreated:
    case kReqFocusChanging: g_asked.push_back({code, pair[0], pair[1]}); return 0;
    // The argument is the destroyed window, not a pointer, so it is recorded as is.
    case kReqWindowDestroyed: g_asked.push_back({code, argument, 0}); return 0;
    case kReqKeyDown:
    case kReqKeyUp: {
      const auto* event = reinterpret_cast<const KeyEvent*>(argument);
      // Records the document the key was assigned to, not the window it was posted to, so a
      // child's key shows its document.
      g_asked.push_back({code, static_cast<intptr_t>(event->document), event->msg.message});
      return code == kReqKeyDown ? g_keyDownAnswer : 0;
    }
    case kReqButtonDown:
      g_asked.push_back({code,
                         static_cast<intptr_t>(reinterpret_cast<const Msg*>(argument)->window),
                         reinterpret_cast<const Msg*>(argument)->message});
      return 0;
    default: return 0;
  }
}

// The key of a message is taken straight from its wParam, e.g. 'A' for the WM_KEYDOWN posts below.
uint32_t EventKeyEx(const Msg* msg) { return static_cast<uint32_t>(msg->wParam); }

class HostHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WndClass wc;
    wc.proc = DefWindowProc;
    wc.className = "HostHookedDocument";
    RegisterClass(wc);
    AdapterSideRecord side{};
    side.request = Requests;
    // Attaches the module with Requests as the adapter side's request function, so every hook
    // request lands in g_asked.
    ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
    // The option must be set before ADAPT_InstallHooks(1), since the full install reads it to add
    // the WH_GETMESSAGE hook.
    FW().options = kOptGetMessageHook;
    FW().eventKeyEx = EventKeyEx;
    document_ = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0);
    child_ = Make(WS_CHILD | WS_VISIBLE, document_);
    outside_ = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0);
    ASSERT_EQ(ADAPT_RegisterDocWindow(document_), 1);
    // Starts from an empty key filter, so no record left pending by an earlier test is handed back
    // here.
    ADAPT_ResetKeyFilter();
    ASSERT_EQ(ADAPT_InstallHooks(1), 1);
    // Cleared after the install, so only requests caused by the test body are counted.
    g_asked.clear();
    g_keyDownAnswer = 0;
  }
  void TearDown() override {
    // The hooks go first, before the windows are released and destroyed; the test that already
    // removed them calls this a second time.
    ADAPT_RemoveHooks(1);
    EXPECT_EQ(ADAPT_ReleaseAllDocWindows(), 1);
    DestroyWindow(document_);
    DestroyWindow(outside_);
    ADAPT_ResetKeyFilter();
    FW().options = 0;
    FW().eventKeyEx = nullptr;
  }
  static Window Make(uint32_t style, Window parent) {
    return CreateWindow(0, "HostHookedDocument", "", style, 0, 0, 10, 10, parent, 0, nullptr,
                        nullptr);
  }
  // The message as the host's loop takes it from the queue.
  Msg Take(Window window, uint32_t message, WParam wp) {
    // Posting and then removing with PeekMessage lets the WH_GETMESSAGE hook see the message as it
    // leaves the queue and rewrite it; the returned copy is what the host's loop would get.
    PostMessage(window, message, wp, 0);
    Msg msg;
    EXPECT_TRUE(PeekMessage(&msg, window, 0, 0, PM_REMOVE));
    return msg;
  }
  Window document_ = 0, child_ = 0, outside_ = 0;
};

TEST_F(HostHooksTest, KeysOfADocumentAreFilteredAsTheyLeaveTheQueue) {
  g_keyDownAnswer = kKeySwallow;
  // The key posted to the child is filtered as document_'s, and the swallow answer turns it into
  // WM_NULL.
  EXPECT_EQ(Take(child_, WM_KEYDOWN, 'A').message, WM_NULL);  // a child: its document's key
  // outside_ is not registered, so its key makes no request and comes back unchanged.
  EXPECT_EQ(Take(outside_, WM_KEYDOWN, 'A').message, WM_KEYDOWN);
  g_keyDownAnswer = 0;
  EXPECT_EQ(Take(document_, WM_CHAR, 'a').message, WM_CHAR);
  // Two requests: the child's key-down and the document's WM_CHAR; outside_ added none.
  ASSERT_EQ(g_asked.size(), 2u);
  EXPECT_EQ(g_asked[0].code, kReqKeyDown);
  EXPECT_EQ(g_asked[0].first, static_cast<intptr_t>(document_));
  EXPECT_EQ(g_asked[1].second, WM_CHAR);
}

TEST_F(HostHooksTest, ATakenKeyIsHandedBackAtTheNextMessage) {
  g_keyDownAnswer = kKeyTaken;
  Msg taken = Take(document_, WM_KEYDOWN, 'A');
  EXPECT_EQ(taken.message, WM_KEYDOWN);
  // A taken key comes back as WM_KEYDOWN with a repeat count of 1 in the low word of lParam.
  EXPECT_EQ(taken.lParam & 0xFFFF, 1);
  // The private code that followed it is the next message: the record goes back first.
  Take(document_, WM_USER, 0);
  ASSERT_GE(g_asked.size(), 2u);
  // The handed-back record arrives as a kReqKeyUp request carrying the original WM_KEYDOWN
  // message.
  EXPECT_EQ(g_asked[1].code, kReqKeyUp);
  EXPECT_EQ(g_asked[1].second, WM_KEYDOWN);
}

TEST_F(HostHooksTest, ButtonsCreationDestructionAndFocusReachTheAdapterSide) {
  // Focus starts on the document, so the later focus change has a known window to report as the
  // one losing focus.
  SetFocus(document_);
  Window before = GetFocus();
  // Drops the requests caused by focusing the document.
  g_asked.clear();
  Take(outside_, WM_RBUTTONDOWN, 0);
  Window made = Make(WS_CHILD | WS_VISIBLE, outside_);
  SetFocus(outside_);
  DestroyWindow(made);
  // Setting the focus on an inactive window activates it, which may move the focus twice.
  ASSERT_GE(g_asked.size(), 4u);
  EXPECT_EQ(g_asked[0].code, kReqButtonDown);
  EXPECT_EQ(g_asked[0].first, static_cast<intptr_t>(outside_));
  EXPECT_EQ(g_asked[0].second, WM_RBUTTONDOWN);
  EXPECT_EQ(g_asked[1].code, kReqWindowCreated);
  EXPECT_EQ(g_asked[1].first, static_cast<intptr_t>(made));
  // The second word of a creation request is only checked for being non-zero.
  EXPECT_NE(g_asked[1].second, 0);
  EXPECT_EQ(g_asked[2].code, kReqFocusChanging);
  EXPECT_EQ(g_asked[2].first, static_cast<intptr_t>(outside_));
  EXPECT_EQ(g_asked[2].second, static_cast<intptr_t>(before));
  EXPECT_EQ(g_asked.back().code, kReqWindowDestroyed);
  EXPECT_EQ(g_asked.back().first, static_cast<intptr_t>(made));
}

// With the hooks removed, neither a swallowing key answer nor a window's creation and destruction
// reach the adapter side.
TEST_F(HostHooksTest, RemovedHooksSeeNothing) {
  ADAPT_RemoveHooks(1);
  g_keyDownAnswer = kKeySwallow;
  EXPECT_EQ(Take(document_, WM_KEYDOWN, 'A').message, WM_KEYDOWN);
  DestroyWindow(Make(WS_CHILD, outside_));
  EXPECT_TRUE(g_asked.empty());
}

}  // namespace
