#include "adapters/framework/keyboard_hook.h"

#include <string>
#include <vector>

#include "adapters/framework/framework_state.h"
#include "adapters/framework/framework_test_env.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

using namespace winsys;

namespace {

[[maybe_unused]] auto* g_env = framework_testing::Folders();

std::vector<int32_t> g_asked;

intptr_t EngineQuery(int32_t selector, int32_t key, int32_t) {
  if (selector != kQueryKeyCommand) return 0;
  g_asked.push_back(static_cast<int32_t>(key));
  return key == 'K' ? 57 : 0;
}

TEST(KeyboardHookTest, EngineShortcutsBecomePrivateCommands) {
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = "HostDoc";
  RegisterClass(wc);
  Window w = CreateWindow(0, "HostDoc", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 10, 10, 0, 0,
                          nullptr, nullptr);
  ASSERT_EQ(GetFocus(), w);
  FW().ifXR = EngineQuery;
  FW().privateMessage = RegisterWindowMessage("BrevoranPrivateMess");
  ADAPT_InstallKeyboardHook(nullptr, w);
  ASSERT_TRUE(ADAPT_KeyboardHookInstalled());

  // A key the engine takes is swallowed and comes back as private code 1.
  test::KeyDown('K');
  Msg m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, FW().privateMessage);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 57);
  // Its release is passed on without asking.
  test::KeyUp('K');
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_KEYUP);
  // A key the engine does not take is passed on; the key goes as a signed byte.
  test::KeyDown(0xBA);
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(m.wParam, 0xBAu);
  test::KeyUp(0xBA);
  PeekMessage(&m, 0, 0, 0, PM_REMOVE);
  EXPECT_EQ(g_asked, (std::vector<int32_t>{'K', -70}));
  // A disabled target: not asked.
  EnableWindow(w, false);
  test::KeyDown('K');
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(g_asked.size(), 2u);
  test::KeyUp('K');
  PeekMessage(&m, 0, 0, 0, PM_REMOVE);

  ADAPT_RemoveKeyboardHook();
  EXPECT_FALSE(ADAPT_KeyboardHookInstalled());
  ADAPT_RemoveKeyboardHook();  // nothing left to remove
  FW().ifXR = nullptr;
  DestroyWindow(w);
}

}  // namespace
