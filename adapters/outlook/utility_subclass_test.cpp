// The utility windows' subclass procedures on windows of the test's own.
#include "adapters/outlook/utility_subclass.h"

#include <gtest/gtest.h>

#include <vector>

#include "standins/winsys/winsys.h"

namespace {

// Each WM_CLOSE and WM_KEYDOWN that reached a class procedure, that is, got past every subclass
// over it.
std::vector<std::pair<winsys::Window, uint32_t>> gSeen;

winsys::LResult RecordingProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                              winsys::LParam lp) {
  if (msg == winsys::WM_CLOSE || msg == winsys::WM_KEYDOWN) gSeen.emplace_back(w, msg);
  return winsys::DefWindowProc(w, msg, wp, lp);
}

// A view whose focus goes to its first child, as the HTML view's does.
winsys::LResult ViewProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  // Answering 0 after moving the focus is what lets OL_UtilitySubclassProc record the focus child.
  if (msg == winsys::WM_SETFOCUS) {
    if (winsys::Window child = winsys::GetWindow(w, winsys::GW_CHILD); child != 0)
      winsys::SetFocus(child);
    return 0;
  }
  return RecordingProc(w, msg, wp, lp);
}

class UtilitySubclassTest : public ::testing::Test {
 protected:
  // RecordingProc serves the utility and engine windows, ViewProc the HTML view; both classes are
  // registered once per suite.
  static void SetUpTestSuite() {
    for (auto [name, proc] : {std::pair{"SubclassTestWindow", &RecordingProc},
                              std::pair{"SubclassTestView", &ViewProc}}) {
      winsys::WndClass wc;
      wc.proc = proc;
      wc.className = name;
      winsys::RegisterClass(wc);
    }
  }
  void SetUp() override { gSeen.clear(); }
  static winsys::Window Make(const char* cls, uint32_t style, winsys::Window parent = 0) {
    return winsys::CreateWindow(0, cls, "", style, 0, 0, 50, 50, parent, 0, nullptr, nullptr);
  }
  // Delivers posted messages, which the close posted by OL_OwnedWindowSubclassProc needs.
  static void Pump() {
    winsys::Msg m;
    while (winsys::PeekMessage(&m, 0, 0, 0, winsys::PM_REMOVE)) winsys::DispatchMessage(&m);
  }
};

TEST_F(UtilitySubclassTest, CloseGoesToTheEngineWindowWhileOneWorksOnIt) {
  const winsys::Window utility = Make("SubclassTestWindow", winsys::WS_POPUP);
  const winsys::Window engine = Make("SubclassTestWindow", winsys::WS_POPUP);
  OL_SubclassUtility(utility, false);
  OL_SetCloseTarget(utility, engine);
  // The close is sent on to the engine, whose class procedure records it; the utility window is
  // neither recorded nor destroyed.
  winsys::SendMessage(utility, winsys::WM_CLOSE, 0, 0);
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].first, engine);
  EXPECT_TRUE(winsys::IsWindow(utility));

  // Without a target the window closes, and its subclass goes with it.
  OL_SetCloseTarget(utility, 0);
  // With target 0 the close reaches the default handling, which destroys the window, and
  // WM_DESTROY erases the record.
  winsys::SendMessage(utility, winsys::WM_CLOSE, 0, 0);
  EXPECT_FALSE(winsys::IsWindow(utility));
  EXPECT_FALSE(OL_IsSubclassedUtility(utility));
  winsys::DestroyWindow(engine);
}

TEST_F(UtilitySubclassTest, AnOwnedEngineWindowKeepsTheUtilityWindowUntilItGoes) {
  const winsys::Window utility = Make("SubclassTestWindow", winsys::WS_POPUP);
  OL_SubclassUtility(utility, false);
  // The utility window is passed as the owner of the engine popup.
  const winsys::Window engine = Make("SubclassTestWindow", winsys::WS_POPUP, utility);
  OL_SetCloseTarget(utility, engine);
  OL_CloseUtilityAfter(engine, utility);
  // Nothing is posted yet, so the utility window survives the pump.
  Pump();
  EXPECT_TRUE(winsys::IsWindow(utility));
  // At the engine's WM_DESTROY the close target is cleared at once and a WM_CLOSE is posted to the
  // utility window.
  winsys::DestroyWindow(engine);
  EXPECT_EQ(OL_CloseTarget(utility), 0u);
  Pump();  // the posted close
  EXPECT_FALSE(winsys::IsWindow(utility));
}

TEST_F(UtilitySubclassTest, TheHtmlViewsFocusChildIsWatched) {
  const winsys::Window view = Make("SubclassTestView", winsys::WS_POPUP | winsys::WS_VISIBLE);
  const winsys::Window child =
      Make("SubclassTestWindow", winsys::WS_CHILD | winsys::WS_VISIBLE, view);
  OL_SubclassUtility(view, true);
  winsys::SetFocus(0);  // shown, the view took the focus already
  // A fresh WM_SETFOCUS makes ViewProc move the focus to the child, which the utility procedure
  // then records and subclasses.
  winsys::SetFocus(view);
  EXPECT_EQ(winsys::GetFocus(), child);
  EXPECT_EQ(winsys::GetWindowLongPtr(child, winsys::GWLP_WNDPROC),
            reinterpret_cast<intptr_t>(&OL_FocusChildSubclassProc));
  // Keys that are no edit keys (and any key without an adapter) pass on.
  winsys::SendMessage(child, winsys::WM_KEYDOWN, 'Q', 0);
  // Even 'C' answers false: OL_HandleEditKey needs both a host and an adapter with a bound
  // document.
  EXPECT_FALSE(OL_HandleEditKey(child, 'C'));
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].first, child);
  winsys::DestroyWindow(view);
  EXPECT_FALSE(OL_IsSubclassedUtility(view));
}

// Someone else's subclass over the utility window's: it passes everything on.
winsys::WindowProc gUnderOther = nullptr;
std::vector<uint32_t> gOtherSeen;
winsys::LResult OtherProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  // Records the two destruction messages to show OtherProc still receives them after the utility's
  // record is gone.
  if (msg == winsys::WM_DESTROY || msg == winsys::WM_NCDESTROY) gOtherSeen.push_back(msg);
  return winsys::CallWindowProc(gUnderOther, w, msg, wp, lp);
}

TEST_F(UtilitySubclassTest, ASubclassPlacedOverTheUtilitysStaysToTheWindowsEnd) {
  const winsys::Window utility = Make("SubclassTestWindow", winsys::WS_POPUP);
  OL_SubclassUtility(utility, false);
  gOtherSeen.clear();
  // Placed with plain SetWindowLongPtr over the utility procedure, outside the chain.
  gUnderOther = reinterpret_cast<winsys::WindowProc>(winsys::SetWindowLongPtr(
      utility, winsys::GWLP_WNDPROC, reinterpret_cast<intptr_t>(&OtherProc)));
  ASSERT_EQ(reinterpret_cast<intptr_t>(gUnderOther),
            reinterpret_cast<intptr_t>(&OL_UtilitySubclassProc));
  // WDJ_CallNext takes the utility's record out at WM_DESTROY but leaves the window procedures in
  // place, so OtherProc still gets WM_NCDESTROY.
  winsys::DestroyWindow(utility);
  EXPECT_EQ(gOtherSeen, (std::vector<uint32_t>{winsys::WM_DESTROY, winsys::WM_NCDESTROY}))
      << "the utility window's end cut the other subclass out";
  EXPECT_FALSE(OL_IsSubclassedUtility(utility));
}

}  // namespace
