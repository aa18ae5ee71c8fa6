// The top-level walk across processes (GetTopWindow and GetWindow follow EnumWindows' order)
// and the minimised and topmost marks of the desktop registry's window lines.
#include <sys/wait.h>

#include "standins/winsys/desktop_format.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

// Collects the top-level windows in the order EnumWindows reports them. The lambda captures
// nothing, so it converts to the plain EnumWindowsProc pointer. The vector's address travels
// through the LParam.
std::vector<Window> Enumerated() {
  std::vector<Window> order;
  EnumWindows(
      [](Window w, LParam d) -> int {
        // Turns the LParam back into the vector passed below; the vector outlives the call because
        // EnumWindows returns before order does.
        reinterpret_cast<std::vector<Window>*>(d)->push_back(w);
        // Answering 1 lets the enumeration continue to the last window.
        return 1;
      },
      reinterpret_cast<LParam>(&order));
  return order;
}

// Builds the same list by hand: start at GetTopWindow(0) and follow GW_HWNDNEXT until it answers
// 0. Comparing this list with Enumerated() checks that both walks agree.
std::vector<Window> Walked() {
  std::vector<Window> order;
  for (Window w = GetTopWindow(0); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
    order.push_back(w);
    // Caps the walk at 1001 entries, so a chain that loops back on itself ends the loop and fails
    // the comparison instead of hanging the test.
    if (order.size() > 1000) break;
  }
  return order;
}

// Registers a class that only uses DefWindowProc and creates a visible 10x10 popup with no parent.
// The RegisterClass result is not checked, so a name that is already registered still yields a
// window of that class.
Window MakeTop(const char* className) {
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = className;
  RegisterClass(wc);
  return CreateWindow(0, className, "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, nullptr,
                      nullptr);
}

TEST(WindowLinesTest, MinimisedAndTopmostReadAndOlderLinesStillRead) {
  using namespace winsys::desktop;
  // The last two booleans are minimised and topmost: a is minimised and not topmost, b is topmost
  // and not minimised. Both lines go through FormatWindowLines and back through ParseWindowLines.
  WindowLine a{1, 2, 3, true, "Cls", "Title", true, false};
  WindowLine b{4, 5, 6, false, "", "", false, true};
  auto back = ParseWindowLines(FormatWindowLines({a, b}));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back[0].minimised);
  EXPECT_FALSE(back[0].topmost);
  EXPECT_EQ(back[0].title, "Title");
  EXPECT_FALSE(back[1].minimised);
  EXPECT_TRUE(back[1].topmost);

  // One raw line per case. read says whether ParseWindowLines should give one entry or none.
  struct Case {
    const char* label;
    const char* line;
    bool read;
  };
  // Six fields are read and eight are read, but seven are rejected. A 2 in the minimised field or
  // a non-number in the topmost field also makes the line unreadable.
  const Case cases[] = {
      {"six fields (older writer)", "7\t8\t9\t1\tx41\tx42\n", true},
      {"eight fields", "7\t8\t9\t1\tx41\tx42\t1\t1\n", true},
      {"seven fields", "7\t8\t9\t1\tx41\tx42\t1\n", false},
      {"minimised not a flag", "7\t8\t9\t1\tx41\tx42\t2\t0\n", false},
      {"topmost not a number", "7\t8\t9\t1\tx41\tx42\t0\ty\n", false},
  };
  for (const auto& c : cases) {
    auto lines = ParseWindowLines(c.line);
    // A rejected line gives an empty result, not a partial entry.
    EXPECT_EQ(lines.size(), c.read ? 1u : 0u) << c.label;
  }
  // A six-field line reads with both marks false.
  auto old = ParseWindowLines(cases[0].line);
  ASSERT_EQ(old.size(), 1u);
  EXPECT_FALSE(old[0].minimised);
  EXPECT_FALSE(old[0].topmost);
}

TEST(TopLevelWalkTest, FollowsTheEnumerationWithAnotherProcessInFront) {
  UsePrivateRuntimeFolder();
  Window mine = MakeTop("WalkMine");
  Window second = MakeTop("WalkSecond");
  // A window recorded as belonging to another process. Its arguments are used as given.
  Window other = test::SimulateForeignWindow(5151, 3, "WalkOther", "", true);
  // Making the foreign window the foreground puts it first in the enumeration, as the checks below
  // expect.
  test::SetForeground(other);

  // The enumeration is taken once, and the hand walk and the GetWindow checks are all compared
  // against it.
  const std::vector<Window> listed = Enumerated();
  EXPECT_EQ(Walked(), listed);
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), other);
  EXPECT_EQ(GetTopWindow(0), other);
  // The walk also goes backwards and from a window of the other process.
  EXPECT_EQ(GetWindow(other, GW_HWNDNEXT), listed[1]);
  EXPECT_EQ(GetWindow(listed[1], GW_HWNDPREV), other);
  EXPECT_EQ(GetWindow(second, GW_HWNDFIRST), other);
  EXPECT_EQ(GetWindow(other, GW_HWNDLAST), listed.back());
  // This process's windows still appear in the list, only behind the foreground window.
  EXPECT_NE(std::find(listed.begin(), listed.end(), mine), listed.end());

  // A topmost window of this process goes in front of the other process's foreground.
  ASSERT_TRUE(
      SetWindowPos(mine, kHwndTopmost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  // After SetWindowPos with kHwndTopmost, mine comes first, and the foreign foreground window
  // follows it directly.
  EXPECT_EQ(GetTopWindow(0), mine);
  EXPECT_EQ(GetWindow(mine, GW_HWNDNEXT), other);
  // And a topmost window of the other process in front of that.
  test::SetSimulatedWindowState(other, true, true);
  // With the foreign window marked minimised and topmost, it moves ahead of mine. Its style reads
  // WS_MINIMIZE and its extended style reads WS_EX_TOPMOST.
  EXPECT_EQ(GetTopWindow(0), other);
  EXPECT_TRUE(IsIconic(other));
  EXPECT_EQ(GetWindowLongPtr(other, GWL_EXSTYLE) & WS_EX_TOPMOST,
            static_cast<intptr_t>(WS_EX_TOPMOST));
  EXPECT_NE(GetWindowLongPtr(other, GWL_STYLE) & WS_MINIMIZE, 0);
  EXPECT_EQ(Walked(), Enumerated());

  // Child windows keep walking their own siblings.
  Window child = CreateWindow(0, "WalkMine", "", WS_CHILD, 0, 0, 1, 1, second, 0, nullptr, nullptr);
  // second has one child, so the child is both its top window and the last sibling. The
  // GW_HWNDNEXT answer of 0 shows the walk stays in that sibling list and does not run on into the
  // top-level windows.
  EXPECT_EQ(GetTopWindow(second), child);
  EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), 0u);

  // Removes the foreign window, clears the foreground and destroys this test's windows, so none of
  // them stays in front of later tests' windows.
  test::EndSimulatedWindow(other);
  test::SetForeground(0);
  DestroyWindow(second);
  DestroyWindow(mine);
}

TEST(TopLevelWalkTest, AnotherProcessPublishesMinimisedAndTopmost) {
  UsePrivateRuntimeFolder();
  // The file the peer process is told to write, kept in the runtime folder set up for this test.
  std::string out = std::string(getenv("XDG_RUNTIME_DIR")) + "/peer-walk.txt";
  // Starts the peer program as a child process that opens a window named WalkPeer. An answer of 0
  // means it did not start.
  pid_t child = StartPeer(WINSYS_PEER_PATH, out, "WalkPeer");
  ASSERT_NE(child, 0);
  // Waits for the child's window to appear. A result of 0 means it never did.
  Window peer = WaitForReadyWindow("WalkPeer", child);
  ASSERT_NE(peer, 0u);
  Window mine = MakeTop("WalkLocal");
  // Before the peer changes anything, its window reads as neither minimised nor topmost from this
  // process.
  EXPECT_FALSE(IsIconic(peer));
  EXPECT_EQ(GetWindowLongPtr(peer, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  // The peer answers WM_USER + 9 with 1. After that, this process reads the peer window as
  // minimised and topmost, so the marks crossed the process boundary.
  EXPECT_EQ(SendMessage(peer, WM_USER + 9, 0, 0), 1);
  EXPECT_TRUE(IsIconic(peer));
  EXPECT_NE(GetWindowLongPtr(peer, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  // As a topmost window, the peer's window comes ahead of mine, which was just created on top of
  // the non-topmost windows.
  EXPECT_EQ(GetTopWindow(0), peer);
  EXPECT_EQ(Walked(), Enumerated());

  // Posting WM_CLOSE ends the peer. waitpid collects the child so the test can check it exited
  // normally rather than by a signal.
  EXPECT_TRUE(PostMessage(peer, WM_CLOSE, 0, 0));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  DestroyWindow(mine);
}

}  // namespace
