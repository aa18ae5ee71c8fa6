// Stopping an endpoint while one of its calls is in progress: StopServing returns only once
// the handler has ended, so that what the handler uses can go at once.
#include "standins/ipcpeer/ipc_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "standins/rpc/rpc_test_env.h"

namespace {

// Runs during static initialization, before any test body, so every endpoint served below belongs
// to this program's own runtime; the pointer is kept only for that effect.
[[maybe_unused]] auto* const gRuntime = rpc::test::InstallPrivateRuntime();

// Polls every 5 ms until the flag is set or ms milliseconds pass, and says which happened; with ms
// 200 that is about 40 checks at most.
bool WaitFor(const std::atomic<bool>& flag, int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!flag) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The handler blocks until release is set, and StopServing runs on a thread of its own; if
// StopServing waits for the handler, stopped stays false during the 200 ms wait below, and ended
// is already true when it returns.
TEST(IpcPeer, StopServingWaitsForTheCallInProgress) {
  std::atomic<bool> entered{false}, release{false}, ended{false};
  ASSERT_TRUE(ipc_peer::Serve("PeerTest.slow", [&](const ipc_peer::Record&, ipc_peer::Record*) {
    entered = true;
    WaitFor(release, 10000);
    ended = true;
    return 0;
  }));
  // Call blocks until the handler returns, so it needs its own thread; its result is not checked
  // because the endpoint is stopped mid-call.
  std::thread caller([] {
    ipc_peer::Record request;
    ipc_peer::Call("PeerTest.slow", request.Text("_msgName", "slow"), nullptr);
  });
  // StopServing must start only once the handler runs, or there is no call in progress for it to
  // wait on.
  ASSERT_TRUE(WaitFor(entered, 10000));
  std::atomic<bool> stopped{false};
  bool endedWhenStopped = false;
  std::thread stopper([&] {
    ipc_peer::StopServing("PeerTest.slow");
    // Read at once after StopServing returns: true only if the handler had ended by then.
    endedWhenStopped = ended;
    stopped = true;
  });
  // The handler is let go once StopServing has returned, or after a while when it waits.
  WaitFor(stopped, 200);
  // Set even after the 200 ms wait ran out, so the handler, and with it both threads, can end and
  // the joins return.
  release = true;
  stopper.join();
  caller.join();
  EXPECT_TRUE(endedWhenStopped);
  EXPECT_FALSE(ipc_peer::Answers("PeerTest.slow"));
}

// StopServing inside its own handler must not wait for that handler to end; the call still returns
// the handler's 0.
TEST(IpcPeer, HandlerMayStopItsOwnEndpoint) {
  std::atomic<bool> done{false};
  ASSERT_TRUE(ipc_peer::Serve("PeerTest.self", [&](const ipc_peer::Record&, ipc_peer::Record*) {
    ipc_peer::StopServing("PeerTest.self");
    done = true;
    return 0;
  }));
  ipc_peer::Record request;
  EXPECT_EQ(ipc_peer::Call("PeerTest.self", request.Text("_msgName", "stop"), nullptr), 0);
  EXPECT_TRUE(done);
  EXPECT_FALSE(ipc_peer::Answers("PeerTest.self"));
}

// Lines read as "name,key=value,...": a whole number becomes an int32, one ending in L an int64,
// anything else a string; "4294967296" overflows int32 and stays text, and only the first '='
// splits, so "a=b" is a value.
TEST(IpcPeer, RequestsReadFromOneLine) {
  using ipc_peer::kInt32;
  using ipc_peer::kInt64;
  using ipc_peer::kString;
  struct Entry {
    std::string name;
    uint8_t kind;
    int64_t number;
    std::string text;
  };
  struct Case {
    const char* line;
    bool ok;
    std::vector<Entry> entries;  // after "_msgName"
  };
  const Case cases[] = {
      {"realPID", true, {}},
      {"clipboard,parameter=1,command=0x101",
       true,
       {{"parameter", kInt32, 1, ""}, {"command", kInt32, 0x101, ""}}},
      {"newDocument,fromProcess=-2L", true, {{"fromProcess", kInt64, -2, ""}}},
      {"x,name=a=b,big=4294967296,empty=",
       true,
       {{"name", kString, 0, "a=b"}, {"big", kString, 0, "4294967296"}, {"empty", kString, 0, ""}}},
      {"", false, {}},
      {",a=1", false, {}},
      {"x,novalue", false, {}},
      {"x,=1", false, {}},
      {"x,", false, {}},
  };
  for (const Case& c : cases) {
    ipc_peer::Record r;
    ASSERT_EQ(ipc_peer::ParseRequest(c.line, &r), c.ok) << c.line;
    if (!c.ok) continue;
    // Entry 0 holds the message name, so a parsed line has one entry more than the table lists.
    ASSERT_EQ(r.entries.size(), c.entries.size() + 1) << c.line;
    // The name is the text before the first comma; for "realPID" find gives npos and substr keeps
    // the whole line.
    EXPECT_EQ(r.Name(), std::string(c.line).substr(0, std::string(c.line).find(',')));
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const auto& [name, v] = r.entries[i + 1];
      EXPECT_EQ(name, c.entries[i].name) << c.line;
      EXPECT_EQ(v.kind, c.entries[i].kind) << c.line << " " << name;
      EXPECT_EQ(v.number, c.entries[i].number) << c.line << " " << name;
      // Unused fields are checked too: number 0 for strings, empty bytes for numbers.
      EXPECT_EQ(v.bytes, c.entries[i].text) << c.line << " " << name;
    }
  }
}

}  // namespace
