/*
 * Tests the hot-key table on a real hidden window: key-word decoding, the result code of each
 * change, disabling and enabling, calls handed over from another thread, and where a press is
 * sent. Mine lists only the hot keys on the table's window.
 */
#include "menuhost/hot_keys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "menuhost/host_registry.h"
#include "platform/ipc/ipc_transport.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_shell.h"
#include "standins/winsys/winsys_test.h"

namespace {

constexpr uint32_t kCtrlShift = kKeyControl | kKeyShift;

class HotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(HK_CreateWindow(), 0); }
  void TearDown() override {
    HK_DestroyWindow();
    HOST_FreeAll();
  }
  static void Pump() {
    // Removes (flag 1) and dispatches every waiting message; this is how the test thread answers
    // the window's messages.
    winsys::Msg m;
    while (winsys::PeekMessage(&m, 0, 0, 0, 1)) winsys::DispatchMessage(&m);
  }
  static std::vector<winsys::test::HotKeyInfo> Mine() {
    std::vector<winsys::test::HotKeyInfo> out;
    for (const auto& h : winsys::test::HotKeys())
      if (h.window == HK_Window()) out.push_back(h);
    return out;
  }
};

TEST(HotKeyWords, ToVirtualKeyAndModifiers) {
  struct Case {
    const char* label;
    uint32_t word, vk, mods;
  } cases[] = {
      {"plain virtual key", 0x70, 0x70, 0},
      {"virtual key with ctrl+shift", kCtrlShift | 'V', 'V', 2 | 4},
      {"alt", kKeyAlt | 0x41, 0x41, 1},
      {"character 'A' brings Shift", kKeyIsCharacter | 'A', 'A', 4},
      {"character 'a' with Control", kKeyIsCharacter | kKeyControl | 'a', 'A', 2},
      {"other bits ignored", 0x80000000u | 0x10000 | 0x42, 0x42, 0},
  };
  for (const auto& c : cases) {
    uint32_t vk = 0, mods = 0;
    HK_KeyWordToVirtualKey(c.word, &vk, &mods);
    EXPECT_EQ(vk, c.vk) << c.label;
    EXPECT_EQ(mods, c.mods) << c.label;
  }
}

TEST_F(HotKeysTest, AddChangeRemoveCodes) {
  EXPECT_EQ(HK_Add(kCtrlShift | 'V', 100), kHkOk);
  const int32_t first = HK_IdAt(0);
  EXPECT_EQ(HK_Add(kCtrlShift | 'W', 200), kHkOk);
  EXPECT_EQ(HK_IdAt(1), first + 1);
  EXPECT_EQ(HK_Add(kCtrlShift | 'V', 300), kHkInUse);  // key word taken
  EXPECT_EQ(HK_Add(kCtrlShift | 'X', 100), kHkInUse);  // owner taken
  EXPECT_EQ(HK_Add(0, 400), kHkNoId);
  EXPECT_EQ(HK_Add(kCtrlShift | 'Y', 0), kHkNoId);
  EXPECT_EQ(HK_Change(kCtrlShift | 'Z', 500), kHkUnknown);
  // Owner 100 holds V and the key W belongs to owner 200, so the two values name different
  // entries.
  EXPECT_EQ(HK_Change(kCtrlShift | 'W', 100), kHkConflict);
  EXPECT_EQ(HK_Change(kCtrlShift | 'V', 100), kHkOk);  // unchanged
  EXPECT_EQ(HK_Change(kCtrlShift | 'Q', 100), kHkOk);  // new key for the owner
  EXPECT_EQ(HK_Change(kCtrlShift | 'W', 600), kHkOk);  // the key passes to a new owner
  uint32_t key = 0;
  int32_t owner = 0;
  ASSERT_TRUE(HK_GetEntry(first + 1, &key, &owner));
  EXPECT_EQ(owner, 600);
  ASSERT_EQ(Mine().size(), 2u);
  // Owner 100 now holds Q and owner 600 holds W. The sum checks both registered virtual keys
  // without relying on their order.
  EXPECT_EQ(Mine()[0].vk + Mine()[1].vk, uint32_t('Q') + uint32_t('W'));
  // Removal looks up the owner first, so a key word of 0 still finds owner 100's entry. The next
  // call finds its entry by key word alone.
  HK_Remove(0, 100);
  HK_Remove(kCtrlShift | 'W', 0);
  EXPECT_EQ(HK_Count(), 0);
  EXPECT_TRUE(Mine().empty());
  // Ids are never given again.
  EXPECT_EQ(HK_Add(kCtrlShift | 'V', 100), kHkOk);
  EXPECT_EQ(HK_IdAt(0), first + 2);
  EXPECT_EQ(HK_IdAt(1), 0);
}

TEST_F(HotKeysTest, TakenCombinationIsRefused) {
  ASSERT_TRUE(winsys::RegisterHotKey(0, 77, 2 | 4, 'T'));
  EXPECT_EQ(HK_Add(kCtrlShift | 'T', 1), kHkRefused);
  EXPECT_EQ(HK_Count(), 0);
  EXPECT_EQ(HK_Add(kCtrlShift | 'U', 1), kHkOk);
  // U is unregistered and then T is refused. Since U had been registered, the entry keeps its id
  // and the key word U.
  EXPECT_EQ(HK_Change(kCtrlShift | 'T', 1), kHkRefused);
  EXPECT_EQ(HK_Count(), 1);  // the entry stays, without a registration
  winsys::UnregisterHotKey(0, 77);
}

TEST_F(HotKeysTest, DisableAndEnableAll) {
  ASSERT_EQ(HK_Add(kCtrlShift | 'V', 1), kHkOk);
  ASSERT_EQ(HK_Add(kCtrlShift | 'W', 2), kHkOk);
  HK_DisableAll();
  EXPECT_TRUE(Mine().empty());
  EXPECT_EQ(HK_Count(), 2);
  HK_EnableAll();
  EXPECT_EQ(Mine().size(), 2u);
  HK_EnableAll();
  EXPECT_EQ(Mine().size(), 2u);
}

TEST_F(HotKeysTest, OtherThreadsAreHandedToTheWindow) {
  std::atomic<int32_t> results[3];
  std::atomic<bool> done{false};
  std::thread other([&] {
    results[0] = HK_Add(kCtrlShift | 'V', 1);
    results[1] = HK_Add(kCtrlShift | 'V', 2);
    // Owner 1's entry moves to W. HK_Remove(0, 1) then finds it by owner, which leaves the table
    // empty.
    results[2] = HK_Change(kCtrlShift | 'W', 1);
    HK_Remove(0, 1);
    done = true;
  });
  // The window's thread answers while the other thread waits.
  while (!done) {
    // The other thread's SendMessage waits until this thread pumps. Without this loop, its calls
    // would not return.
    Pump();
    std::this_thread::yield();
  }
  other.join();
  EXPECT_EQ(results[0].load(), kHkOk);
  EXPECT_EQ(results[1].load(), kHkInUse);
  EXPECT_EQ(results[2].load(), kHkOk);
  EXPECT_EQ(HK_Count(), 0);
}

TEST_F(HotKeysTest, PressReachesTheEngineOfTheProcessInFront) {
  IPC_Init();
  std::mutex mu;
  std::vector<std::string> seen;
  auto record = [&](const char* who) {
    return [&, who](const ipc_peer::Record& r, ipc_peer::Record*) {
      // Each served message is recorded as the caller's label, the message name and its parameter,
      // or -1 when there is none.
      std::lock_guard<std::mutex> hold(mu);
      seen.push_back(std::string(who) + " " + r.Name() + " " +
                     std::to_string(r.Find("parameter") ? r.Find("parameter")->number : -1));
      return 0;
    };
  };
  const uint32_t foreignPid = 4321;
  // The editor engine's endpoint and the host endpoint of process 4321, the process of the
  // simulated foreign window.
  ASSERT_TRUE(ipc_peer::Serve("BrevAppEngine", record("editor")));
  ASSERT_TRUE(ipc_peer::Serve("BrevHost." + std::to_string(foreignPid), record("host")));
  ASSERT_EQ(HK_Add(kCtrlShift | 'V', 0x1234), kHkOk);
  winsys::Window foreign = winsys::test::SimulateForeignWindow(foreignPid, 99, "Notepad", "x");

  winsys::test::SetForeground(foreign);  // an unregistered application
  ASSERT_TRUE(winsys::test::PressHotKey(2 | 4, 'V'));
  Pump();
  HOST_Register(foreignPid);  // now a registered host
  ASSERT_TRUE(winsys::test::PressHotKey(2 | 4, 'V'));
  Pump();
  // The table's own window is in front, so its process is this one and the press is dropped.
  winsys::test::SetForeground(HK_Window());  // the menu host itself: nobody
  ASSERT_TRUE(winsys::test::PressHotKey(2 | 4, 'V'));
  Pump();
  // 0x1234 is 4660: the owner value arrives as the parameter, once at the editor and once at the
  // host.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"editor HotKeysCommand 4660", "host HotKeysCommand 4660"}));
  winsys::test::EndSimulatedWindow(foreign);
  ipc_peer::StopServing("BrevAppEngine");
  ipc_peer::StopServing("BrevHost." + std::to_string(foreignPid));
  IPC_Term();
}

}  // namespace
