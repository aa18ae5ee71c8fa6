/*
 * Tests the menu host's server handlers by encoding request records and passing them straight to
 * the full or reduced handler, then decoding any reply bytes they hand back. The fixture makes the
 * test thread the main thread. After each test it frees registered hosts, calls
 * MENU_EndPendingQuit and drains queued window messages, so no test's state reaches the next. The
 * last test brings up the real transport and hot-key window, so client threads call the server by
 * name while the main thread dispatches messages, and then it stops the server with calls still
 * arriving.
 */
#include "menuhost/menu_server.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "menuhost/editor_control.h"
#include "menuhost/host_registry.h"
#include "menuhost/hot_keys.h"
#include "menuhost/program_test_support.h"
#include "platform/ipc/ipc_transport.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/winsys/winsys.h"

namespace {

// Outcome of one handler call; result starts at -99 so a call that never set it stands out, and
// replied says whether reply bytes came back.
struct Answer {
  int32_t result = -99;
  ipc_peer::Record reply;
  bool replied = false;
};

// The server argument is null; any reply buffer the handler returns is decoded and then released
// with std::free, so a reply that fails to decode is a failed expectation, not a crash.
Answer Ask(const ipc_peer::Record& request, bool reduced = false) {
  std::vector<uint8_t> bytes = request.Encode();
  int32_t size = 0;
  void* reply = nullptr;
  Answer a;
  a.result = reduced ? MENU_HandleServerRequestReduced(nullptr, int32_t(bytes.size()), bytes.data(),
                                                       &size, &reply)
                     : MENU_HandleServerRequest(nullptr, int32_t(bytes.size()), bytes.data(), &size,
                                                &reply);
  if (reply != nullptr) {
    a.replied = true;
    EXPECT_TRUE(ipc_peer::Record::Decode(reply, size_t(size), &a.reply));
    std::free(reply);
  }
  return a;
}

// Handlers pick the message by its "_msgName" text field.
ipc_peer::Record Named(const std::string& name) {
  ipc_peer::Record r;
  r.Text("_msgName", name);
  return r;
}

class MenuServerTest : public ::testing::Test {
 protected:
  // Work the handlers post to the main thread lands in this thread's queue, which TearDown
  // empties.
  void SetUp() override { MENU_SetMainThread(winsys::GetCurrentThreadId()); }
  void TearDown() override {
    HOST_FreeAll();
    MENU_EndPendingQuit();
    winsys::Msg m;
    // The last argument 1 removes each message; a leftover WM_QUIT would otherwise be seen by the
    // next test.
    while (winsys::PeekMessage(&m, 0, 0, 0, 1)) {
    }
  }
};

TEST(MenuServerCodes, NamesInTheirTable) {
  const std::pair<const char*, int32_t> cases[] = {
      {"getBMPath", 1},
      {"getHookPath", 2},
      {"getVersion", 3},
      {"loadBA", 4},
      {"registerHost", 5},
      {"unregisterHost", 6},
      {"getRegisteredHosts", 7},
      {"copyWithElevation", 8},
      {"exit", 9},
      {"hotKeyChange", 10},
      {"hotKeyRemove", 11},
      {"GetVersion", 0},
      {"getVersion ", 0},
      {"", 0},
      {"exi", 0},
  };
  // Matching is exact: wrong case, a trailing space, a prefix and the empty string all give 0, as
  // does a null name.
  for (const auto& [name, code] : cases) EXPECT_EQ(MENU_ServerMessageCode(name), code) << name;
  EXPECT_EQ(MENU_ServerMessageCode(nullptr), 0);
}

TEST_F(MenuServerTest, VersionAndPathOfTheProgram) {
  Answer v = Ask(Named("getVersion"));
  EXPECT_EQ(v.result, kServerOk);
  ASSERT_NE(v.reply.Find("version"), nullptr);
  EXPECT_EQ(v.reply.Find("version")->number, 0x00030002);
  Answer p = Ask(Named("getBMPath"));
  EXPECT_EQ(p.result, kServerOk);
  ASSERT_NE(p.reply.Find("path"), nullptr);
  // rfind with position 0 only tests that the path begins with the prefix.
  EXPECT_EQ(p.reply.Find("path")->bytes.rfind("Z:\\", 0), 0u);
}

TEST_F(MenuServerTest, RequestsThatFail) {
  EXPECT_EQ(Ask(Named("noSuchMessage")).result, kServerFailed);
  EXPECT_EQ(Ask(Named(std::string(256, 'a'))).result, kServerFailed);
  // A record without "_msgName" fails like an unknown or over-long name.
  EXPECT_EQ(Ask(ipc_peer::Record().Int32("options", 1)).result, kServerFailed);
  const char junk[] = "not a message";
  int32_t size = 0;
  void* reply = nullptr;
  EXPECT_EQ(MENU_HandleServerRequest(nullptr, sizeof junk, junk, &size, &reply), kServerFailed);
  // Bytes that do not decode fail in full mode, but reduced mode answers kServerNotServed for
  // them; neither sets a reply buffer.
  EXPECT_EQ(MENU_HandleServerRequestReduced(nullptr, sizeof junk, junk, &size, &reply),
            kServerNotServed);
  EXPECT_EQ(reply, nullptr);
  // No hook library is loaded.
  Answer hook = Ask(Named("getHookPath"));
  EXPECT_EQ(hook.result, kServerFailed);
  EXPECT_FALSE(hook.replied);
}

TEST_F(MenuServerTest, RegistrationsAndTheirList) {
  EXPECT_EQ(Ask(Named("registerHost").Int64("fromProcess", kMenuHostId)).result, kServerOk);
  // registerHost succeeds without any reply record.
  Answer empty = Ask(Named("registerHost").Int64("fromProcess", getpid()));
  EXPECT_EQ(empty.result, kServerOk);
  EXPECT_FALSE(empty.replied);
  Answer list = Ask(Named("getRegisteredHosts"));
  ASSERT_EQ(list.result, kServerOk);
  ASSERT_NE(list.reply.Find("size"), nullptr);
  EXPECT_EQ(list.reply.Find("size")->number, 2);
  // hostList holds 8-byte little-endian ids in registration order; the menu host's id shows as
  // eight 0xFF bytes, followed by this process's id.
  std::string expected("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
  uint64_t pid = static_cast<uint64_t>(getpid());
  for (int b = 0; b < 8; ++b) expected.push_back(static_cast<char>(pid >> (8 * b)));
  EXPECT_EQ(list.reply.Find("hostList")->bytes, expected);
  EXPECT_EQ(Ask(Named("unregisterHost").Int64("fromProcess", getpid())).result, kServerOk);
  // Unregistering a process never registered still returns kServerOk, so one host remains.
  EXPECT_EQ(Ask(Named("unregisterHost").Int64("fromProcess", 12345678)).result, kServerOk);
  EXPECT_EQ(HOST_List(nullptr), 1);
}

TEST_F(MenuServerTest, ReducedModeServesVersionAndExitOnly) {
  EXPECT_EQ(Ask(Named("registerHost").Int64("fromProcess", getpid()), true).result,
            kServerNotServed);
  EXPECT_EQ(Ask(Named("getBMPath"), true).result, kServerNotServed);
  Answer v = Ask(Named("getVersion"), true);
  EXPECT_EQ(v.result, kServerOk);
  EXPECT_EQ(v.reply.Find("version")->number, 0x00030002);
  // A failed start has no editor of its own: "exit" ends it at once, without asking the one
  // that runs (the user's) to exit first.
  IPC_Init();
  ipc_peer::Serve("_BrevAppServer_", [](const ipc_peer::Record&, ipc_peer::Record*) { return 0; });
  ASSERT_TRUE(APP_IsRunning());
  EXPECT_EQ(Ask(Named("exit"), true).result, kServerOk);
  EXPECT_FALSE(MENU_IsQuitPending());
  winsys::Msg m;
  EXPECT_TRUE(winsys::PeekMessage(&m, 0, 0, 0, 1));
  EXPECT_EQ(m.message, winsys::WM_QUIT);
  ipc_peer::StopServing("_BrevAppServer_");
  IPC_Term();
}

// Many clients at once over the real transport: registrations, listings and hot-key changes
// (handed to the window's thread, which keeps handling them), then a stop while requests
// are still arriving.
TEST_F(MenuServerTest, ManyClientsThenAStopWithRequestsInFlight) {
  IPC_Init();
  ASSERT_EQ(HK_CreateWindow(), 0);
  ASSERT_EQ(MENU_StartServer(kServerFull), 0);
  std::atomic<int> finished{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> clients;
  constexpr int kClients = 8;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < 20; ++i) {
        ipc_peer::Record reply;
        if (ipc_peer::Call("_BrevMenuServer_", Named("registerHost").Int64("fromProcess", getpid()),
                           nullptr) != 0 ||
            ipc_peer::Call("_BrevMenuServer_", Named("getRegisteredHosts"), &reply) != 0 ||
            reply.Find("size") == nullptr ||
            reply.Find("hostList")->bytes.size() != size_t(reply.Find("size")->number) * 8) {
          ++failures;
        }
        std::string pair(8, '\0');
        // Each client uses its own Ctrl+Shift+letter key, with the key's four bytes first and c+1
        // in byte 4; repeating a change keeps one entry per client, so 8 clients leave HK_Count at
        // 8.
        uint32_t key = kKeyControl | kKeyShift | uint32_t('A' + c);
        for (int b = 0; b < 4; ++b) pair[b] = char(key >> (8 * b));
        pair[4] = char(c + 1);
        ipc_peer::Call("_BrevMenuServer_", Named("hotKeyChange").Bytes("parameter", pair), &reply);
        if (reply.Find("hotKeyChanged") == nullptr) ++failures;
      }
      ++finished;
    });
  }
  // Hot-key changes are handed to the window's thread, so this thread must keep dispatching until
  // every client is done, or their calls would wait on it.
  while (finished < kClients) {
    winsys::Msg m;
    while (winsys::PeekMessage(&m, 0, 0, 0, 1)) winsys::DispatchMessage(&m);
    std::this_thread::yield();
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(HK_Count(), kClients);

  std::atomic<bool> stop{false};
  std::atomic<int> answered{0};  // late clients that had an answer: they keep calling
  std::vector<std::thread> late;
  constexpr int kLate = 4;
  for (int c = 0; c < kLate; ++c) {
    late.emplace_back([&] {
      bool counted = false;
      while (!stop) {
        ipc_peer::Record reply;
        ipc_peer::Call("_BrevMenuServer_", Named("getRegisteredHosts"), &reply);
        ipc_peer::Call("_BrevMenuServer_", Named("registerHost").Int64("fromProcess", getpid()),
                       nullptr);
        if (!counted && reply.Find("size") != nullptr) {
          counted = true;
          ++answered;
        }
      }
    });
  }
  // Stopping only after every late client has been answered ensures the stop meets calls still in
  // flight.
  EXPECT_TRUE(program_testing::WaitFor([&] { return answered == kLate; }));
  MENU_StopServer();
  HOST_FreeAll();  // what the shutdown frees next
  EXPECT_FALSE(MENU_ServerRunning());
  // Late clients keep calling the stopped server until told to end, then are joined.
  stop = true;
  for (auto& t : late) t.join();
  HK_DestroyWindow();
  IPC_Term();
}

}  // namespace
