/*
 * Drives the window helpers through the winsys layer and the process-global FW() state. Tests that
 * set fields of FW() put them back at the end, so later tests start from the closed state with no
 * bound entries. Button-down notices are caught by a request hook installed through
 * ADAPT_ModuleEntry. Engine alerts are caught by a hook that records its arguments as one text
 * line. Paint flushing is checked with a window procedure that counts WM_PAINT.
 */
#include "adapters/framework/window_helpers.h"

#include <string>
#include <vector>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/framework_test_env.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_gdi.h"
#include "standins/winsys/winsys_test.h"

using namespace winsys;

namespace {

[[maybe_unused]] auto* g_env = framework_testing::Folders();

int g_paints = 0;
// Answers WM_PAINT without validating, so the empty peek after the flush proves the helper's own
// ValidateRect did the validation.
LResult CountingProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (msg == WM_PAINT) ++g_paints;  // draws nothing and validates nothing
  return msg == WM_PAINT ? 0 : DefWindowProc(w, msg, wp, lp);
}

std::vector<Msg> g_clicks;
// Keeps a copy of the message, since the pointer handed over refers to the helper's local copy.
intptr_t Requests(int32_t code, intptr_t argument) {
  if (code == kReqButtonDown) g_clicks.push_back(*reinterpret_cast<const Msg*>(argument));
  return 0;
}

// Only window 7 carries flags, both the engine bit and the modal bit; any other window answers no
// flags.
uint32_t Flags(Window w) { return w == 7 ? (kEngineWindow | kEngineWindowModal) : 0; }

TEST(WindowHelpersTest, FlushPaintPaintsOnceAndValidates) {
  WndClass wc;
  wc.proc = CountingProc;
  wc.className = "Counting";
  RegisterClass(wc);
  Window a =
      CreateWindow(0, "Counting", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  Window b =
      CreateWindow(0, "Counting", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, nullptr, nullptr);
  // Two windows with pending paint: the count of 2 shows each is painted once, not repeatedly, by
  // the peek loop.
  InvalidateRect(a, nullptr, false);
  InvalidateRect(b, nullptr, false);
  ADAPT_FlushPaint();
  EXPECT_EQ(g_paints, 2);
  Msg m;
  EXPECT_FALSE(PeekMessage(&m, 0, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST(WindowHelpersTest, EngineWindowsAndClicks) {
  WndClass wc;
  wc.proc = DefWindowProc;
  wc.className = kEngineWindowClass;
  RegisterClass(wc);
  // The same letters in lower case plus a suffix, registered to show the class check needs an
  // exact, case-sensitive match.
  wc.className = "brevorantoolboxclass2";
  RegisterClass(wc);
  Window engine =
      CreateWindow(0, kEngineWindowClass, "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  Window other =
      CreateWindow(0, "brevorantoolboxclass2", "", WS_POPUP, 0, 0, 1, 1, 0, 0, nullptr, nullptr);
  EXPECT_EQ(ADAPT_IsEngineWindowClass(engine), 1);
  EXPECT_EQ(ADAPT_IsEngineWindowClass(other), 0);
  EXPECT_EQ(ADAPT_IsEngineWindowClass(0), 0);

  int32_t modal = -1;
  EXPECT_EQ(ADAPT_GetEngineWindowFlags(7, &modal), 0);  // GetBrevWndFlags not bound
  FW().getBrevWndFlags = Flags;
  EXPECT_EQ(ADAPT_GetEngineWindowFlags(7, &modal), 1);
  EXPECT_EQ(modal, 1);
  // Window 8 has no engine bit, so the answer is 0 and modal keeps its earlier value of 1.
  EXPECT_EQ(ADAPT_GetEngineWindowFlags(8, &modal), 0);
  FW().getBrevWndFlags = nullptr;

  AdapterSideRecord side{};
  side.request = Requests;
  // The test relies on this attach making Requests receive the adapter requests; the button-up
  // call below must add nothing.
  ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
  EXPECT_EQ(ADAPT_NotifyClickParts(engine, WM_RBUTTONDOWN, 1, 2), 1);
  EXPECT_EQ(ADAPT_NotifyClickParts(engine, WM_LBUTTONUP, 1, 2), 0);
  ASSERT_EQ(g_clicks.size(), 1u);
  EXPECT_EQ(g_clicks[0].message, static_cast<uint32_t>(WM_RBUTTONDOWN));
  EXPECT_EQ(g_clicks[0].window, engine);

  // Inside the current frame: the frame itself and its descendants.
  Window child =
      CreateWindow(0, kEngineWindowClass, "", WS_CHILD, 0, 0, 1, 1, engine, 0, nullptr, nullptr);
  // With the frame set to engine, child reaches it through its parent, other has no path to it,
  // and clearing the frame makes every window outside.
  FW().currentFrame = engine;
  EXPECT_EQ(ADAPT_IsInsideFrame(child), 1);
  EXPECT_EQ(ADAPT_IsInsideFrame(engine), 1);
  EXPECT_EQ(ADAPT_IsInsideFrame(other), 0);
  FW().currentFrame = 0;
  EXPECT_EQ(ADAPT_IsInsideFrame(child), 0);
  DestroyWindow(engine);
  DestroyWindow(other);
}

std::vector<std::string> g_alerts;
int32_t Alert(intptr_t module, int32_t list, int32_t first, int32_t second, const char* text) {
  g_alerts.push_back(std::to_string(module) + " " + std::to_string(list) + " " +
                     std::to_string(first) + " " + std::to_string(second) + " " +
                     (text != nullptr ? text : "0"));
  return 0;
}

TEST(WindowHelpersTest, ErrorsGoToTheBoxBeforeTheEngineAndToItsAlertAfter) {
  // Every error box is answered at once so no dialog waits, and earlier records are cleared so the
  // count starts from zero.
  test::SetMessageBoxAnswerer([](const test::MessageBoxShown&) { return 1; });
  test::ClearRecords();
  FW().alXR = Alert;
  FW().adapterModule = reinterpret_cast<void*>(5);
  // A state before engine start picks the box even though alXR is bound.
  FW().state = kStateLocatingEngine;
  ADAPT_ShowError(0x100, 0x10F);
  EXPECT_EQ(test::ShownMessageBoxes().size(), 1u);
  EXPECT_TRUE(g_alerts.empty());
  FW().state = kStateEngineStarted;
  // Once started, the alert gets module 5, list 1 and both values unmasked; the NULL text is
  // recorded as 0.
  ADAPT_ShowError(20004, 3);
  EXPECT_EQ(test::ShownMessageBoxes().size(), 1u);
  EXPECT_EQ(g_alerts, (std::vector<std::string>{"5 1 20004 3 0"}));
  FW().state = kStateClosed;
  FW().alXR = nullptr;
  FW().adapterModule = nullptr;
}

}  // namespace
