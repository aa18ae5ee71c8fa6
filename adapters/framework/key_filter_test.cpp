/*
 * Tests the key filter with Requests as the adapter side's request function: it records each key
 * and private-code request in g_seen and answers key downs with g_keyDownAnswer. SetUp attaches
 * that function, installs the ModifierDown and EventKeyEx callbacks, registers the private message
 * and builds the hot key table, then creates two windows. Key builds a message, keeps it in last_
 * so a test can see what the filter changed, and filters it. TearDown frees the table, resets the
 * filter and the callbacks, and destroys the windows.
 */
#include "adapters/framework/key_filter.h"

#include <vector>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/framework_test_env.h"
#include "adapters/framework/hot_keys.h"
#include "adapters/framework/posted_records.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

[[maybe_unused]] auto* g_env = framework_testing::Folders();

struct Seen {
  int32_t code;
  KeyEvent event;
  intptr_t triple[3];
};
std::vector<Seen> g_seen;
intptr_t g_keyDownAnswer = 0;
uint16_t g_modifiers = 0;
const HotKeySource kHotKeys[] = {{5, 'K', kModCtrl}};

// Hot key requests answer 1 and, given an entry, fill it with the single kHotKeys entry. Key down
// and key up requests copy the KeyEvent, while the other two copy three values, since their
// argument points at an array of three.
intptr_t Requests(int32_t code, intptr_t argument) {
  Seen seen{};
  seen.code = code;
  switch (code) {
    case kReqHotKeys:
      if (argument == 0) return 1;
      *reinterpret_cast<HotKeySource*>(argument) = kHotKeys[0];
      return 1;
    case kReqKeyDown:
    case kReqKeyUp:
      seen.event = *reinterpret_cast<const KeyEvent*>(argument);
      g_seen.push_back(seen);
      return code == kReqKeyDown ? g_keyDownAnswer : 0;
    case kReqKeyReleased:
    case kReqDocumentSelector:
      for (int i = 0; i < 3; ++i) seen.triple[i] = reinterpret_cast<const intptr_t*>(argument)[i];
      g_seen.push_back(seen);
      return 0;
    default: return 0;
  }
}

// Reported for every key down; a test sets g_modifiers before pressing.
uint16_t ModifierDown() { return g_modifiers; }
// The engine's own key code: the character for WM_CHAR, the key plus 0x100 otherwise.
uint32_t EventKeyEx(const Msg* msg) {
  // wParam 0 gives code 0, which the filter treats as no key.
  if (msg->wParam == 0) return 0;
  return msg->message == WM_CHAR ? static_cast<uint32_t>(msg->wParam)
                                 : static_cast<uint32_t>(msg->wParam) + 0x100;
}

class KeyFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WndClass wc;
    wc.proc = DefWindowProc;
    wc.className = "HostKeyDocument";
    RegisterClass(wc);
    AdapterSideRecord side{};
    side.request = Requests;
    ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
    FW().modifierDown = ModifierDown;
    FW().eventKeyEx = EventKeyEx;
    FW().privateMessage = RegisterWindowMessage("BrevoranPrivateMess");
    ASSERT_EQ(ADAPT_BuildHotKeyTable(), 1);
    document_ = Window();
    other_ = Window();
    g_seen.clear();
    g_keyDownAnswer = 0;
    g_modifiers = 0;
    // The last key record is process-global, so each test starts from an empty one.
    ADAPT_ResetKeyFilter();
  }
  void TearDown() override {
    ADAPT_FreeHotKeyTable();
    ADAPT_ResetKeyFilter();
    FW().modifierDown = nullptr;
    FW().eventKeyEx = nullptr;
    DestroyWindow(document_);
    DestroyWindow(other_);
  }
  static winsys::Window Window() {
    return CreateWindow(0, "HostKeyDocument", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 10, 10, 0,
                        0, nullptr, nullptr);
  }
  int32_t Key(uint32_t message, WParam key, uint32_t time, winsys::Window window = 0,
              winsys::Window document = 0) {
    Msg msg;
    msg.window = window ? window : document_;
    msg.message = message;
    msg.wParam = key;
    // Scan code 0x1E and repeat count 3, so a taken key visibly drops the count to 1.
    msg.lParam = 0x001E0003;  // scan code, repeat count 3
    msg.time = time;
    last_ = msg;
    return ADAPT_FilterKeyEvent(document ? document : document_, &last_);
  }
  std::vector<uint32_t> PrivateCodesPosted(winsys::Window window) {
    std::vector<uint32_t> codes;
    Msg msg;
    // Removes every queued message of the window and keeps only the private codes, taken from
    // wParam.
    while (PeekMessage(&msg, window, 0, 0, PM_REMOVE)) {
      if (msg.message == FW().privateMessage) codes.push_back(static_cast<uint32_t>(msg.wParam));
    }
    return codes;
  }
  winsys::Window document_ = 0, other_ = 0;
  Msg last_;
};

TEST_F(KeyFilterTest, CodesComeFromTheShortcutsFirstThenFromTheEngine) {
  g_modifiers = kModCtrl;
  EXPECT_EQ(Key(WM_KEYDOWN, 'K', 100), 1);
  EXPECT_EQ(Key(WM_KEYDOWN, 'J', 200), 1);
  EXPECT_EQ(Key(WM_CHAR, 'k', 300), 1);
  EXPECT_EQ(Key(WM_KEYDOWN, 0, 400), 1);  // no code: nothing asked
  ASSERT_EQ(g_seen.size(), 3u);
  // Ctrl held and 'K' match the shortcut, giving (kModCtrl << 16) | 5. 'J' has no shortcut, so
  // EventKeyEx gives 'J' + 0x100, and WM_CHAR skips the shortcuts, giving 'k'.
  EXPECT_EQ(g_seen[0].event.code, (uint32_t{kModCtrl} << 16) | 5);
  EXPECT_EQ(g_seen[1].event.code, 'J' + 0x100u);
  EXPECT_EQ(g_seen[2].event.code, uint32_t{'k'});
  EXPECT_EQ(g_seen[0].event.document, document_);
  EXPECT_EQ(g_seen[0].event.msg.time, 100u);
}

TEST_F(KeyFilterTest, ASecondPressWithinTheDoubleClickTimeIsMarked) {
  const uint32_t limit = GetDoubleClickTime();
  struct Case {
    const char* label;
    uint32_t firstTime, secondTime;
    int keyUps;  // between the presses
    bool otherWindow, otherDocument, focusMoved;
    WParam secondKey;
    bool doubled;
  } cases[] = {
      {"same key, one key-up, in time", 1000, 1000 + limit - 1, 1, false, false, false, 'A', true},
      {"at the double-click time", 1000, 1000 + limit, 1, false, false, false, 'A', false},
      {"across the wrap of message times", 0xFFFFFF00u, 0x10, 1, false, false, false, 'A', true},
      {"an earlier time is no double press", 5000, 4000, 1, false, false, false, 'A', false},
      {"two key-ups", 1000, 1100, 2, false, false, false, 'A', false},
      {"no key-up (auto-repeat)", 1000, 1100, 0, false, false, false, 'A', false},
      {"another key", 1000, 1100, 1, false, false, false, 'B', false},
      {"another window", 1000, 1100, 1, true, false, false, 'A', false},
      {"another document", 1000, 1100, 1, false, true, false, 'A', false},
      {"the focus moved", 1000, 1100, 1, false, false, true, 'A', false},
  };
  // At limit - 1 the difference is below GetDoubleClickTime and counts, at limit it does not.
  // Across the wrap, 0x10 - 0xFFFFFF00 is 0x110, while 4000 - 5000 wraps to 0xFFFFFC18. For
  // another document the message window stays document_, so only the document differs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ADAPT_ResetKeyFilter();
    g_seen.clear();
    Key(WM_KEYDOWN, 'A', c.firstTime);
    for (int i = 0; i < c.keyUps; ++i) Key(WM_KEYUP, 'A', c.firstTime);
    if (c.focusMoved) ADAPT_ForgetLastKeyWindow();
    Key(WM_KEYDOWN, c.secondKey, c.secondTime, c.otherWindow ? other_ : 0,
        c.otherDocument ? other_ : 0);
    // Each case makes exactly two key down requests; the key ups make none.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].event.code & kKeyDoublePress, 0u);
    EXPECT_EQ((g_seen[1].event.code & kKeyDoublePress) != 0, c.doubled);
  }
  // Drains the release notices the key ups posted during the cases.
  PrivateCodesPosted(0);
}

TEST_F(KeyFilterTest, ATakenKeyReachesTheHostOnceAndIsHandedBackOnce) {
  g_keyDownAnswer = kKeyTaken;
  EXPECT_EQ(Key(WM_KEYDOWN, 'A', 10), 1);
  EXPECT_EQ(last_.lParam, 0x001E0001);  // repeat count 1, the rest kept
  EXPECT_EQ(ADAPT_LastKeyRecord().pending, 1);
  EXPECT_EQ(PrivateCodesPosted(document_), std::vector<uint32_t>{kPrivKeyTaken});
  ADAPT_SendPendingKey();
  // The second call finds nothing pending, so only one key up request follows the key down.
  ADAPT_SendPendingKey();
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].code, kReqKeyUp);
  EXPECT_EQ(g_seen[1].event.code, 'A' + 0x100u);
  EXPECT_EQ(g_seen[1].event.window, document_);
  EXPECT_EQ(ADAPT_LastKeyRecord().pending, 0);
}

TEST_F(KeyFilterTest, TheAdapterSideSwallowsOrLetsThrough) {
  g_keyDownAnswer = kKeySwallow;
  EXPECT_EQ(Key(WM_KEYDOWN, 'A', 10), 0);
  EXPECT_EQ(last_.lParam, 0x001E0003);
  // 7 is neither kKeySwallow nor kKeyTaken: the key passes, unchanged and not pending.
  g_keyDownAnswer = 7;
  EXPECT_EQ(Key(WM_KEYDOWN, 'A', 20), 1);
  EXPECT_EQ(last_.lParam, 0x001E0003);
  EXPECT_EQ(ADAPT_LastKeyRecord().pending, 0);
  ADAPT_SendPendingKey();  // nothing pending: nothing sent
  EXPECT_EQ(g_seen.size(), 2u);
  EXPECT_TRUE(PrivateCodesPosted(document_).empty());
}

TEST_F(KeyFilterTest, KeyUpsAndPrivateCodesReachTheAdapterSide) {
  Key(WM_KEYDOWN, 'A', 10);
  EXPECT_EQ(Key(WM_KEYUP, 'A', 20), 1);
  EXPECT_EQ(Key(WM_SYSKEYUP, 'A', 30), 1);
  EXPECT_EQ(ADAPT_LastKeyRecord().event.keyUps, 2);
  // Only the WM_KEYUP posted a notice; the WM_SYSKEYUP only counted.
  EXPECT_EQ(PrivateCodesPosted(document_), std::vector<uint32_t>{kPrivKeyReleased});

  g_seen.clear();
  Msg selector;
  selector.window = other_;
  selector.message = FW().privateMessage;
  selector.wParam = kPrivDocumentSelector;
  selector.lParam = 77;
  // The selector code is swallowed; its triple is lParam, document, then message window.
  EXPECT_EQ(ADAPT_FilterKeyEvent(document_, &selector), 0);
  Msg released = selector;
  released.wParam = kPrivKeyReleased;
  // The release code passes, and its triple ends in 0.
  EXPECT_EQ(ADAPT_FilterKeyEvent(document_, &released), 1);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].code, kReqDocumentSelector);
  EXPECT_EQ(g_seen[0].triple[0], 77);
  EXPECT_EQ(g_seen[0].triple[1], static_cast<intptr_t>(document_));
  EXPECT_EQ(g_seen[0].triple[2], static_cast<intptr_t>(other_));
  EXPECT_EQ(g_seen[1].code, kReqKeyReleased);
  EXPECT_EQ(g_seen[1].triple[0], static_cast<intptr_t>(document_));
  EXPECT_EQ(g_seen[1].triple[1], static_cast<intptr_t>(other_));
  EXPECT_EQ(g_seen[1].triple[2], 0);
}

}  // namespace
