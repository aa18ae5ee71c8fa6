/*
 * Tests the host window end to end. A probe class whose factory creates one child view is
 * registered by name. A host titled "Probe:" is then checked through the get-control message for
 * the live object count, its first child, sizing, focus, and release on destroy. Titles that name
 * no registered class or lack a colon, and a class after revocation, produce no control.
 */
#include "standins/objects/control_host.h"

#include <gtest/gtest.h>

#include "standins/objects/objects_values.h"
#include "standins/winsys/winsys.h"

namespace objects {
namespace {

// The interface id the probe control answers besides Unknown.
constexpr Guid kIidProbe = {0x51C0FFEE, 0x1234, 0x4321, {1, 2, 3, 4, 5, 6, 7, 8}};
struct Probe : Unknown {
  virtual winsys::Window View() = 0;
};

// A control that makes one child window, its view.
class ProbeControl final : public RefCounted<ProbeControl, Probe, kIidProbe> {
 public:
  explicit ProbeControl(winsys::Window host) {
    view_ = winsys::CreateWindow(0, "ProbeView", "", winsys::WS_CHILD, 0, 0, 1, 1, host, 0, nullptr,
                                 nullptr);
  }
  winsys::Window View() override { return view_; }

 private:
  winsys::Window view_;
};

HResult MakeProbe(winsys::Window host, Unknown** out) {
  // The view class is registered on the first factory call only; if that fails, every creation
  // reports kFail.
  static const bool registered = [] {
    winsys::WndClass wc{};
    wc.proc = &winsys::DefWindowProc;
    wc.className = "ProbeView";
    return winsys::RegisterClass(wc) != 0;
  }();
  if (!registered) return kFail;
  *out = new ProbeControl(host);
  return kOk;
}

TEST(ControlHost, TitleNamesTheControlThatMakesTheFirstChild) {
  ASSERT_TRUE(AtlAxWinInit());
  ASSERT_TRUE(AtlAxWinInit());  // again: already there
  ASSERT_TRUE(RegisterControlClass("probe", &MakeProbe));
  // Fails because names are matched case-folded, so "PROBE" is the class already taken.
  EXPECT_FALSE(RegisterControlClass("PROBE", &MakeProbe));
  // Counted after registration so that the difference measures only the host's control.
  const long live = test::LiveObjects();
  const uint32_t getControl = winsys::RegisterWindowMessage(kGetControlMessage);

  winsys::Window host = winsys::CreateWindow(0, kControlHostClass, "Probe:", winsys::WS_POPUP, 0, 0,
                                             300, 200, 0, 0, nullptr, nullptr);
  ASSERT_NE(host, 0u);
  // No reference is added; the host keeps ownership, so control itself is never released here.
  auto* control = reinterpret_cast<Unknown*>(winsys::SendMessage(host, getControl, 0, 0));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(test::LiveObjects(), live + 1);
  Probe* probe = nullptr;
  // QueryInterface adds the reference that probe->Release gives back later.
  ASSERT_EQ(control->QueryInterface(kIidProbe, reinterpret_cast<void**>(&probe)), kOk);
  EXPECT_EQ(probe->View(), winsys::GetWindow(host, winsys::GW_CHILD));
  // The host keeps the view the size of its client area.
  winsys::MoveWindow(host, 0, 0, 120, 80, true);
  winsys::Rect client{}, view{};
  winsys::GetClientRect(host, &client);
  winsys::GetClientRect(probe->View(), &view);
  EXPECT_EQ(view.right, client.right);
  EXPECT_EQ(view.bottom, client.bottom);
  // The focus the host is given goes to the view.
  winsys::SetFocus(0);
  winsys::SetFocus(host);
  EXPECT_EQ(winsys::GetFocus(), probe->View());
  probe->Release();
  EXPECT_EQ(winsys::SendMessage(host, winsys::RegisterWindowMessage(kGetHostMessage), 0, 0), 0);

  // Destroying the host releases its control.
  winsys::DestroyWindow(host);
  // Back to the earlier count: WM_DESTROY dropped the host's reference, which was the last one.
  EXPECT_EQ(test::LiveObjects(), live);

  // A title without a registered class, or without a colon, hosts nothing.
  for (const char* title : {"nothing:", "probe", ""}) {
    winsys::Window empty = winsys::CreateWindow(0, kControlHostClass, title, winsys::WS_POPUP, 0, 0,
                                                10, 10, 0, 0, nullptr, nullptr);
    ASSERT_NE(empty, 0u) << title;
    EXPECT_EQ(winsys::SendMessage(empty, getControl, 0, 0), 0) << title;
    winsys::DestroyWindow(empty);
  }
  RevokeControlClass("probe");
  winsys::Window gone = winsys::CreateWindow(0, kControlHostClass, "probe:", winsys::WS_POPUP, 0, 0,
                                             10, 10, 0, 0, nullptr, nullptr);
  EXPECT_EQ(winsys::SendMessage(gone, getControl, 0, 0), 0);
  winsys::DestroyWindow(gone);
  // Succeeds because every host window made here has been destroyed.
  EXPECT_TRUE(AtlAxWinTerm());
}

}  // namespace
}  // namespace objects
