/*
 * Tests the mapping of points between client areas and the screen, AdjustWindowRect against the
 * fixed frame metrics, and reading and setting a window's placement. MakeWindow registers one
 * class on first use and creates 100×50 windows at the given spot, so every expected coordinate
 * follows from the x, y passed in. Before any test runs, the initializer of g_privateRuntime sends
 * the window system's state to a runtime folder of this program's own.
 */
#include "standins/winsys/winsys_placement.h"

#include <gtest/gtest.h>

#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test_support.h"

namespace winsys {
namespace {

// Every test of the program, also one run alone that never asks for it, keeps the window
// system's state in a runtime folder of the program's own.
const bool g_privateRuntime = (winsys_testing::UsePrivateRuntimeFolder(), true);

// The class is registered once per process through the static initializer; later calls only check
// that it succeeded.
Window MakeWindow(Window parent, uint32_t style, int32_t x, int32_t y) {
  static const bool registered = [] {
    WndClass wc;
    wc.proc = DefWindowProc;
    wc.className = "PlacementTest";
    return RegisterClass(wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindow(0, "PlacementTest", "", style, x, y, 100, 50, parent, 0, nullptr, nullptr);
}

TEST(WinsysPlacement, PointsGoBetweenClientAreasAndTheScreen) {
  const Window top = MakeWindow(0, WS_POPUP, 200, 100);
  const Window child = MakeWindow(top, WS_CHILD, 10, 20);
  const Window other = MakeWindow(0, WS_POPUP, 50, 60);
  // The child's client origin is its parent's 200,100 plus its own 10,20, so 1,2 maps to 211,122
  // on the screen.
  Point p{1, 2};
  ASSERT_TRUE(ClientToScreen(child, &p));
  EXPECT_EQ(p.x, 211);
  EXPECT_EQ(p.y, 122);
  ASSERT_TRUE(ScreenToClient(child, &p));
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 2);

  Point points[2] = {{0, 0}, {5, 5}};
  // The child's origin on the screen is 210,120 and other's is 50,60, so the offset is 160,60; 5,5
  // goes to 165,65.
  const int32_t offset = MapWindowPoints(child, other, points, 2);
  EXPECT_EQ(points[0].x, 160);
  EXPECT_EQ(points[0].y, 60);
  EXPECT_EQ(points[1].x, 165);
  EXPECT_EQ(static_cast<int16_t>(offset & 0xFFFF), 160);
  EXPECT_EQ(static_cast<int16_t>(offset >> 16), 60);
  // Towards a window up and left: negative offsets.
  Point back{0, 0};
  // Going the other way, both halves of the answer are negative; the int16_t casts recover the
  // sign from each 16-bit half.
  const int32_t negative = MapWindowPoints(other, child, &back, 1);
  EXPECT_EQ(back.x, -160);
  EXPECT_EQ(static_cast<int16_t>(negative & 0xFFFF), -160);
  EXPECT_EQ(static_cast<int16_t>(negative >> 16), -60);

  DestroyWindow(other);
  // Once other is destroyed, mapping answers 0 and sets kErrInvalidWindowHandle.
  EXPECT_EQ(MapWindowPoints(child, other, points, 1), 0);
  EXPECT_EQ(GetLastError(), kErrInvalidWindowHandle);
  EXPECT_FALSE(ClientToScreen(other, &p));
  DestroyWindow(top);
}

TEST(WinsysPlacement, FramesTakeTheirFixedMetrics) {
  struct Case {
    const char* label;
    uint32_t style;
    bool menu;
    Rect expected;
  };
  // Worked from 10,20,110,60: a sizing frame of 4 and a caption of 19 give 6, 20-19-4=-3, 114, 64;
  // the dialog frame of 3 gives 7,-2,113,63; the thin border adds 1 on each side; a menu alone
  // lifts only the top by 19, to 1.
  const Case cases[] = {
      {"caption and sizing frame", WS_CAPTION | WS_THICKFRAME, false, {6, -3, 114, 64}},
      {"caption alone (dialog frame)", WS_CAPTION, false, {7, -2, 113, 63}},
      {"thin border", WS_BORDER, false, {9, 19, 111, 61}},
      {"no frame, menu", WS_POPUP, true, {10, 1, 110, 60}},
  };
  for (const Case& c : cases) {
    Rect r{10, 20, 110, 60};
    ASSERT_TRUE(AdjustWindowRect(&r, c.style, c.menu)) << c.label;
    EXPECT_EQ(r.left, c.expected.left) << c.label;
    EXPECT_EQ(r.top, c.expected.top) << c.label;
    EXPECT_EQ(r.right, c.expected.right) << c.label;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.label;
  }
}

TEST(WinsysPlacement, PlacementReadsAndSetsStateAndNormalPosition) {
  const Window top = MakeWindow(0, WS_POPUP | WS_VISIBLE, 30, 40);
  const Window child = MakeWindow(top, WS_CHILD | WS_VISIBLE, 5, 6);
  WindowPlacement wp{};
  // A zeroed record has length 0, and that alone makes the call fail.
  EXPECT_FALSE(GetWindowPlacement(top, &wp));  // no length
  wp.length = sizeof wp;
  ASSERT_TRUE(GetWindowPlacement(top, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<uint32_t>(SW_SHOWNORMAL));
  EXPECT_EQ(wp.normalPosition.left, 30);
  // The bottom is 40 plus the height of 50.
  EXPECT_EQ(wp.normalPosition.bottom, 90);
  ASSERT_TRUE(GetWindowPlacement(child, &wp));
  EXPECT_EQ(wp.normalPosition.left, 5);  // in the parent's client area
  EXPECT_EQ(wp.normalPosition.top, 6);

  wp.normalPosition = Rect{1, 2, 51, 32};
  wp.showCmd = SW_SHOWMINIMIZED;
  ASSERT_TRUE(SetWindowPlacement(top, &wp));
  EXPECT_TRUE(IsIconic(top));
  ASSERT_TRUE(GetWindowPlacement(top, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<uint32_t>(SW_SHOWMINIMIZED));
  DestroyWindow(top);
  // A destroyed window has no placement.
  EXPECT_FALSE(GetWindowPlacement(top, &wp));
}

}  // namespace
}  // namespace winsys
