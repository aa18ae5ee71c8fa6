// winsys_test runs as one process, and in any order: what one test leaves in this process's
// window system must not reach the next. The private runtime folder is chosen before any test,
// so that this process and the peers it starts always meet in the same desktop registry (the
// window system keeps the folder it found first). Before each test the records of what was
// shown are forgotten; after it, the windows its thread still has go (with the hot keys of
// this process) and the messages left in its queue are dropped, as when its process would
// have ended.
#include <gtest/gtest.h>

#include <vector>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_shell.h"
#include "standins/winsys/winsys_test.h"
#include "standins/winsys/winsys_test_support.h"

namespace {

class Isolation : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { winsys::test::ClearRecords(); }

  void OnTestEnd(const ::testing::TestInfo&) override {
    const uint32_t self = winsys::GetCurrentProcessId();
    for (const winsys::test::HotKeyInfo& key : winsys::test::HotKeys())
      if (key.processId == self) winsys::UnregisterHotKey(key.window, key.id);
    std::vector<winsys::Window> left;
    winsys::EnumThreadWindows(
        winsys::GetCurrentThreadId(),
        [](winsys::Window w, winsys::LParam data) -> int {
          reinterpret_cast<std::vector<winsys::Window>*>(data)->push_back(w);
          return 1;
        },
        reinterpret_cast<winsys::LParam>(&left));
    for (winsys::Window w : left)
      if (winsys::IsWindow(w)) winsys::DestroyWindow(w);
    winsys::Msg m;
    while (winsys::PeekMessage(&m, 0, 0, 0, winsys::PM_REMOVE)) {
    }
  }
};

[[maybe_unused]] const bool kInstalled = [] {
  winsys_testing::UsePrivateRuntimeFolder();
  ::testing::UnitTest::GetInstance()->listeners().Append(new Isolation);
  return true;
}();

}  // namespace
