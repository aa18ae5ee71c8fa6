// Encoded keystrokes played as key events into the focus window of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapters/outlook/clipboard_transfer.h"
#include "standins/winsys/winsys.h"

namespace {

// Each key event the window receives, as "+vk" for down and "-vk" for up, in arrival order.
std::vector<std::string> gEvents;

winsys::LResult KeyLogProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  if (msg == winsys::WM_KEYDOWN || msg == winsys::WM_SYSKEYDOWN)
    gEvents.push_back("+" + std::to_string(wp));
  if (msg == winsys::WM_KEYUP || msg == winsys::WM_SYSKEYUP)
    gEvents.push_back("-" + std::to_string(wp));
  return winsys::DefWindowProc(w, msg, wp, lp);
}

std::string Down(uint32_t vk) { return "+" + std::to_string(vk); }
std::string Up(uint32_t vk) { return "-" + std::to_string(vk); }

class KeystrokeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    winsys::WndClass wc;
    wc.proc = &KeyLogProc;
    wc.className = "KeystrokeTestWindow";
    winsys::RegisterClass(wc);
  }
  void SetUp() override {
    window_ = winsys::CreateWindow(0, "KeystrokeTestWindow", "",
                                   winsys::WS_OVERLAPPEDWINDOW | winsys::WS_VISIBLE, 0, 0, 50, 50,
                                   0, 0, nullptr, nullptr);
    // Foreground and focus make this window the target of the played keys.
    winsys::SetForegroundWindow(window_);
    winsys::SetFocus(window_);
    // Any queued messages are dispatched and the log is cleared before a test plays keys.
    Pump();
    gEvents.clear();
  }
  void TearDown() override { winsys::DestroyWindow(window_); }
  static void Pump() {
    winsys::Msg m;
    while (winsys::PeekMessage(&m, 0, 0, 0, winsys::PM_REMOVE)) winsys::DispatchMessage(&m);
  }
  std::vector<std::string> Play(std::vector<uint32_t> keys) {
    gEvents.clear();
    // Keys are played and then pumped, so the log holds each event OL_SendKeys produced for this
    // call.
    OL_SendKeys(keys.data(), static_cast<int32_t>(keys.size()));
    Pump();
    return gEvents;
  }
  winsys::Window window_ = 0;
};

TEST_F(KeystrokeTest, ModifiersGoDownAndUpInTheSameOrder) {
  using V = std::vector<std::string>;
  const uint32_t kAll = kKeyAlt | kKeyShift | kKeyCtrl;
  // In 0x20043 the low byte 0x43 is 'C', and the expectation shows that the remaining bit presses
  // Ctrl around it.
  EXPECT_EQ(Play({0x20043}),
            (V{Down(winsys::VK_CONTROL), Down('C'), Up('C'), Up(winsys::VK_CONTROL)}));
  // Modifiers go down Alt, Shift, Ctrl and come up in that same order, not reversed.
  EXPECT_EQ(Play({kAll | 'A'}),
            (V{Down(winsys::VK_MENU), Down(winsys::VK_SHIFT), Down(winsys::VK_CONTROL), Down('A'),
               Up('A'), Up(winsys::VK_MENU), Up(winsys::VK_SHIFT), Up(winsys::VK_CONTROL)}));
  // Two keystrokes in a row; only the key's low byte reaches the system.
  EXPECT_EQ(Play({'X', 0x1200 | 'V'}), (V{Down('X'), Up('X'), Down('V'), Up('V')}));
}

TEST_F(KeystrokeTest, NoKeyMeansNoInputAtAll) {
  EXPECT_TRUE(Play({}).empty());
  // Zero entries are skipped entirely.
  EXPECT_TRUE(Play({0, 0}).empty());
  EXPECT_TRUE(Play({kKeyCtrl}).empty()) << "a modifier alone must not be pressed";
  // A modifier-only entry sends nothing, and the following 'Z' still gives one down and one up.
  EXPECT_EQ(Play({kKeyCtrl | kKeyShift, 'Z'}).size(), 2u);
}

}  // namespace
