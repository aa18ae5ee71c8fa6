// Two real processes on one desktop: finding a window of another process by class, sending
// it WM_COPYDATA, posting to it, and a hot key pressed outside the registering process.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

TEST(ProcessTest, WindowsAndHotKeysOfAnotherProcess) {
  UsePrivateRuntimeFolder();
  std::string out = std::string(getenv("XDG_RUNTIME_DIR")) + "/peer.txt";
  pid_t child = StartPeer(WINSYS_PEER_PATH, out, "ScribaneIntegrator32");
  ASSERT_NE(child, 0);

  // The other process publishes its window when it is ready (found by class in any case).
  Window peer = WaitForReadyWindow("scribaneintegrator32", child);
  ASSERT_NE(peer, 0u);
  uint32_t pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(peer, &pid), 0u);
  EXPECT_EQ(pid, static_cast<uint32_t>(child));
  EXPECT_TRUE(IsWindow(peer));
  EXPECT_EQ(ClassNameOf(peer), "ScribaneIntegrator32");
  EXPECT_EQ(WindowTextOf(peer), "ready");

  // WM_COPYDATA carries a copy of the data; the answer comes back.
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = "Local";
  RegisterClass(wc);
  Window mine = CreateWindow(0, "Local", "", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  CopyData cd{77, 3, "abc"};
  EXPECT_EQ(SendMessage(peer, WM_COPYDATA, mine, reinterpret_cast<LParam>(&cd)), 0x4242 + 3);

  // A window of a thread of the other process that has ended is no longer found.
  EXPECT_NE(SendMessage(peer, WM_USER + 8, 0, 0), 0);
  EXPECT_EQ(FindWindow("PeerWorker", nullptr), 0u);
  EXPECT_EQ(FindWindow("ScribaneIntegrator32", nullptr), peer);

  // The combination belongs to the other process: taken for everyone else.
  EXPECT_FALSE(RegisterHotKey(mine, 1, MOD_ALT | MOD_CONTROL, VK_F12));
  EXPECT_EQ(GetLastError(), kErrHotKeyAlreadyRegistered);
  EXPECT_TRUE(test::PressHotKey(MOD_CONTROL | MOD_ALT, VK_F12));
  EXPECT_TRUE(PostMessage(peer, WM_USER + 7, 9, 0));
  // Parameters that would be pointers of this process are not handed over.
  EXPECT_FALSE(PostMessage(peer, WM_SETTEXT, 0, reinterpret_cast<LParam>("x")));

  // The foreground can be the other process's window.
  test::SetForeground(peer);
  EXPECT_EQ(GetForegroundWindow(), peer);
  GetWindowThreadProcessId(GetForegroundWindow(), &pid);
  EXPECT_EQ(pid, static_cast<uint32_t>(child));

  EXPECT_TRUE(PostMessage(peer, WM_CLOSE, 0, 0));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> want = {
      "copydata 77 abc from " + std::to_string(mine),
      "hotkey 5 " + std::to_string((VK_F12 << 16) | MOD_CONTROL | MOD_ALT), "posted 9", "end"};
  EXPECT_EQ(ReadLines(out), want);
  // Windows of an ended process are gone, and so are its hot keys.
  EXPECT_EQ(FindWindow("ScribaneIntegrator32", nullptr), 0u);
  EXPECT_FALSE(IsWindow(peer));
  EXPECT_EQ(GetForegroundWindow(), 0u);
  EXPECT_TRUE(RegisterHotKey(mine, 1, MOD_ALT | MOD_CONTROL, VK_F12));
  // The combination and the window go with the test: later peers take the same keys.
  EXPECT_TRUE(UnregisterHotKey(mine, 1));
  DestroyWindow(mine);
}

TEST(ProcessTest, SimulatedOtherProcessInsideTheTest) {
  UsePrivateRuntimeFolder();
  Window other = test::SimulateForeignWindow(4242, 17, "OutlookExpressHiddenWindow", "", false);
  ASSERT_NE(other, 0u);
  EXPECT_EQ(FindWindow("outlookexpresshiddenwindow", nullptr), other);
  EXPECT_TRUE(IsWindow(other));
  EXPECT_FALSE(IsWindowVisible(other));
  uint32_t pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(other, &pid), 17u);
  EXPECT_EQ(pid, 4242u);
  test::SetForeground(other);
  EXPECT_EQ(GetForegroundWindow(), other);
  // Listed before this process's windows: it is in front.
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = "Mine";
  RegisterClass(wc);
  Window mine = CreateWindow(0, "Mine", "", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  std::vector<Window> order;
  EnumWindows(
      [](Window w, LParam d) -> int {
        reinterpret_cast<std::vector<Window>*>(d)->push_back(w);
        return 1;
      },
      reinterpret_cast<LParam>(&order));
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], other);
  EXPECT_NE(std::find(order.begin(), order.end(), mine), order.end());
  test::SetSimulatedAnswer(other, 5);
  CopyData cd{1, 2, "hi"};
  EXPECT_EQ(SendMessage(other, WM_COPYDATA, mine, reinterpret_cast<LParam>(&cd)), 5);
  EXPECT_TRUE(PostMessage(other, 5217, 0x4000041, 12));
  auto got = test::SimulatedMessages(other);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].hasCopyData);
  EXPECT_EQ(got[0].copyBytes, "hi");
  EXPECT_EQ(got[1].message, 5217u);
  EXPECT_EQ(got[1].lParam, 12);
  // A click on this process's window brings it to the front.
  ShowWindow(mine, SW_SHOWNA);
  EXPECT_EQ(GetForegroundWindow(), other);
  test::Click(mine, 0);
  EXPECT_EQ(GetForegroundWindow(), mine);
  EXPECT_EQ(GetActiveWindow(), mine);
  test::SetForeground(other);
  EXPECT_EQ(GetActiveWindow(), 0u);  // this process lost the activation with the foreground
  // A window shown in the background is active in its thread but not in front.
  Window later = CreateWindow(0, "Mine", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 0, 0, 0, 0,
                              nullptr, nullptr);
  EXPECT_EQ(GetActiveWindow(), later);
  EXPECT_EQ(GetForegroundWindow(), other);
  test::EndSimulatedWindow(other);
  EXPECT_FALSE(IsWindow(other));
  EXPECT_EQ(GetForegroundWindow(), 0u);
}

// Without XDG_RUNTIME_DIR the desktop lives in the session's private folder recorded in the
// data folder; a process that ends normally takes its own files (its block's owner record,
// socket and window list) with it.
TEST(ProcessTest, DesktopFilesGoWithTheProcess) {
  char base[] = "/tmp/winsys-desk-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string data = std::string(base) + "/data";
  // The folder the peer finds, made and recorded here with the peer's environment.
  std::string folder;
  {
    std::vector<std::pair<const char*, std::string>> saved;
    for (const char* v : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "TMPDIR"})
      if (const char* value = getenv(v)) saved.push_back({v, value});
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("TMPDIR", base, 1);
    folder = UserStateFolder();
    for (const char* v : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "TMPDIR"}) unsetenv(v);
    for (const auto& [name, value] : saved) setenv(name, value.c_str(), 1);
  }
  ASSERT_EQ(folder.rfind(std::string(base) + "/brevoran-", 0), 0u) << folder;
  const std::string out = std::string(base) + "/peer.txt";
  const std::string tmpdir = std::string("TMPDIR=") + base;
  const std::string datadir = "XDG_DATA_HOME=" + data;
  const std::string desk = "WINSYS_PEER_DESK=" + folder;
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0 &&
        std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0)
      env.push_back(*e);
  }
  env.push_back(const_cast<char*>(tmpdir.c_str()));
  env.push_back(const_cast<char*>(datadir.c_str()));
  env.push_back(const_cast<char*>(desk.c_str()));
  env.push_back(nullptr);
  const char* args[] = {WINSYS_PEER_PATH, out.c_str(), "DeskFilesPeer", "once", nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, WINSYS_PEER_PATH, nullptr, nullptr, const_cast<char**>(args),
                        env.data()),
            0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::vector<std::string> lines = ReadLines(out);
  std::vector<std::string> listed;
  for (const std::string& line : lines) {
    if (line.rfind("file ", 0) == 0) listed.push_back(line.substr(5));
  }
  // The peer had its files while it ran ...
  EXPECT_NE(std::find_if(listed.begin(), listed.end(),
                         [](const std::string& f) { return f.find(".pid") != std::string::npos; }),
            listed.end());
  EXPECT_NE(std::find_if(listed.begin(), listed.end(),
                         [](const std::string& f) { return f.find(".sock") != std::string::npos; }),
            listed.end());
  // ... and none is left after its end.
  for (const std::string& f : listed) EXPECT_FALSE(std::filesystem::exists(folder + "/" + f)) << f;
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
}

// A post is answered before its message is queued: a receiver that ends the moment the
// message reaches it, before its thread that took the post goes on, cannot take the answer with
// it, and the sender hears that the post was delivered.
TEST(ProcessTest, APostThatEndsTheReceiverIsAnsweredDelivered) {
  UsePrivateRuntimeFolder();
  const std::string out = std::string(getenv("XDG_RUNTIME_DIR")) + "/closing-peer.txt";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("receiver " + std::to_string(round));
    const char* args[] = {WINSYS_PEER_PATH, out.c_str(), "ClosingPeer", "close-exits", nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, WINSYS_PEER_PATH, nullptr, nullptr, const_cast<char**>(args),
                          environ),
              0);
    const Window peer = WaitForReadyWindow("ClosingPeer", child);
    ASSERT_NE(peer, 0u);
    EXPECT_TRUE(PostMessage(peer, WM_CLOSE, 0, 0));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "ended by WM_CLOSE";
  }
}

// What the user does to another process's window is carried out there: bringing it to the
// front activates it, keys typed while it is in front reach its focus, and a menu-bar loop
// runs on its thread, choosing by text an item its popup gains only when it opens.
TEST(ProcessTest, InputReachesAnotherProcess) {
  UsePrivateRuntimeFolder();
  std::string out = std::string(getenv("XDG_RUNTIME_DIR")) + "/input-peer.txt";
  const char* args[] = {WINSYS_PEER_PATH, out.c_str(), "InputPeer", "input", nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, WINSYS_PEER_PATH, nullptr, nullptr, const_cast<char**>(args),
                        environ),
            0);
  Window peer = WaitForReadyWindow("InputPeer", child);
  ASSERT_NE(peer, 0u);

  test::SetForeground(peer);
  EXPECT_EQ(GetForegroundWindow(), peer);
  test::TypeKey('B');
  // The key is posted and the menu loop sent: a sent message overtakes a posted one not yet
  // taken, so the menu waits until the peer has had its key, as a user's next action would.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ReadLines(out).size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(test::RunMenuBarLoopByText(peer, "Fichier", "Tard"));
  EXPECT_FALSE(test::RunMenuBarLoopByText(peer, "Edition", "Tard"));
  // A window of this process in front again: keys stay here.
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = "InputLocal";
  RegisterClass(wc);
  Window mine = CreateWindow(0, "InputLocal", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 10, 10,
                             0, 0, nullptr, nullptr);
  test::SetForeground(mine);
  test::TypeKey('C');

  EXPECT_TRUE(PostMessage(peer, WM_CLOSE, 0, 0));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<std::string> want = {"activated", "keydown 66", "command 42", "end"};
  EXPECT_EQ(ReadLines(out), want);
}

}  // namespace
