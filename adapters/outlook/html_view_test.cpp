// The HTML engine's loading and the HTML view, with the HTML document stand-in found in the
// system folder.
#include "adapters/outlook/html_view.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "adapters/framework/version_probes.h"
#include "standins/htmldoc/htmldoc.h"
#include "standins/kernel/kernel_test.h"
#include "standins/kernel/system_folder.h"
#include "standins/objects/control_host.h"
#include "standins/objects/objects_values.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"

namespace {

// Built during static initialization, so the private folders exist before the first test; the
// pointer itself is never read.
[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

std::vector<uint32_t> g_seen;
constexpr uint32_t kPing = winsys::WM_USER + 40;

winsys::LResult OwnProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  // Records only kPing, so the wait test can tell that its posted message was dispatched to this
  // frame.
  if (msg == kPing) g_seen.push_back(msg);
  return winsys::DefWindowProc(w, msg, wp, lp);
}

class HtmlViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    winsys::WndClass wc;
    wc.proc = &OwnProc;
    wc.className = "HtmlViewTestFrame";
    winsys::RegisterClass(wc);
  }
  void SetUp() override {
    // Points the system folder at HTMLDOC_DIR, where OL_LoadHtmlEngine looks for MSHTML.DLL;
    // unsetting it makes the load fail.
    setenv(kernel::kSystemFolderVariable, HTMLDOC_DIR, 1);
    // 6.0.2900 passes the 4.0 minimum, so each test starts with a loadable engine unless it sets
    // another version.
    Explorer("6.0.2900");
    frame_ = winsys::CreateWindow(0, "HtmlViewTestFrame", "Message",
                                  winsys::WS_OVERLAPPEDWINDOW | winsys::WS_VISIBLE, 0, 0, 400, 300,
                                  0, 0, nullptr, nullptr);
    g_seen.clear();
  }
  void TearDown() override {
    winsys::DestroyWindow(frame_);
    // Unloading here returns the state to Unloaded, so the next test's load really runs.
    OL_UnloadHtmlEngine();
    unsetenv(kernel::kSystemFolderVariable);
  }
  static void Explorer(const char* version) {
    kernel::test::SetRegistryString(kernel::kHKeyLocalMachine,
                                    "Software\\Microsoft\\Internet Explorer", "Version", version);
    // Reset after each registry write; the tests expect the next OL_LoadHtmlEngine to compare the
    // new version.
    ADAPT_ResetVersionProbes();
  }
  winsys::Window View() {
    return OL_CreateHtmlView(nullptr, winsys::WS_CHILD | winsys::WS_VISIBLE, frame_,
                             winsys::Rect{0, 0, 300, 200});
  }
  static std::u16string DesignMode(winsys::Window view) {
    auto* control = reinterpret_cast<objects::Unknown*>(winsys::SendMessage(
        view, winsys::RegisterWindowMessage(objects::kGetControlMessage), 0, 0));
    void* out = nullptr;
    if (control == nullptr ||
        objects::Failed(control->QueryInterface(htmldoc::kIidHtmlDocument2, &out)))
      return u"<none>";
    auto* document = static_cast<htmldoc::IHTMLDocument2*>(out);
    objects::Bstr mode = nullptr;
    document->get_designMode(&mode);
    std::u16string text = mode != nullptr ? mode : u"";
    objects::SysFreeString(mode);
    document->Release();
    return text;
  }
  winsys::Window frame_ = 0;
};

TEST_F(HtmlViewTest, TheEngineLoadsOnlyWithExplorer4AndOnce) {
  Explorer("3.02.0");
  EXPECT_FALSE(OL_LoadHtmlEngine());
  EXPECT_EQ(OL_HtmlEngineState(), kHtmlEngineUnloaded);
  // The view maker refuses while the state is Unloaded, so no window is created.
  EXPECT_EQ(View(), 0u) << "no view without the engine";
  Explorer("4.0.0");
  // The state is still Unloaded after the refused call, so the version is checked again and now
  // passes.
  EXPECT_TRUE(OL_LoadHtmlEngine()) << "asked again";
  EXPECT_EQ(OL_HtmlEngineState(), kHtmlEngineReady);
  EXPECT_TRUE(OL_LoadHtmlEngine());
  OL_UnloadHtmlEngine();
  EXPECT_EQ(OL_HtmlEngineState(), kHtmlEngineUnloaded);

  unsetenv(kernel::kSystemFolderVariable);  // the library cannot be found
  // Without the folder variable the library is not found, and the unload on that path leaves the
  // state Unloaded.
  EXPECT_FALSE(OL_LoadHtmlEngine());
  EXPECT_EQ(OL_HtmlEngineState(), kHtmlEngineUnloaded);
}

TEST_F(HtmlViewTest, AViewHoldsAnEditableDocumentAndLeavesTheFocusWhereItWas) {
  ASSERT_TRUE(OL_LoadHtmlEngine());
  winsys::SetFocus(frame_);
  const winsys::Window view = View();
  ASSERT_NE(view, 0u);
  EXPECT_EQ(DesignMode(view), u"On");
  EXPECT_NE(winsys::GetWindow(view, winsys::GW_CHILD), 0u);
  const auto style = static_cast<uint32_t>(winsys::GetWindowLongPtr(view, winsys::GWL_STYLE));
  EXPECT_EQ(style & (winsys::WS_VSCROLL | winsys::WS_HSCROLL),
            winsys::WS_VSCROLL | winsys::WS_HSCROLL);
  // OL_CreateHtmlView restores the focus it saved before its synthetic click, so the frame keeps
  // it.
  EXPECT_EQ(winsys::GetFocus(), frame_);
  winsys::DestroyWindow(view);
  // With the engine already Ready, the on-demand maker skips loading and only creates a view.
  EXPECT_EQ(OL_HtmlViewOnDemand(nullptr, winsys::WS_CHILD, frame_, winsys::Rect{0, 0, 10, 10}) != 0,
            true);
}

TEST_F(HtmlViewTest, TheWaitDispatchesTheThreadsMessagesAndHandsOnAQuit) {
  ASSERT_TRUE(OL_LoadHtmlEngine());
  // Both are queued before the view is made, so only the nested wait loop can dispatch the ping
  // before the test drains the queue.
  winsys::PostMessage(frame_, kPing, 0, 0);
  winsys::PostQuitMessage(7);
  const winsys::Window view = View();
  ASSERT_NE(view, 0u);
  EXPECT_EQ(g_seen, std::vector<uint32_t>{kPing}) << "dispatched during the wait";
  winsys::Msg msg;
  bool quit = false;
  // Drains the queue; a WM_QUIT met by the nested loop has been posted again with its code, so 7
  // must still be found here.
  while (winsys::PeekMessage(&msg, 0, 0, 0, winsys::PM_REMOVE)) {
    if (msg.message == winsys::WM_QUIT) {
      quit = true;
      EXPECT_EQ(msg.wParam, 7u);
    }
  }
  EXPECT_TRUE(quit) << "the outer loop still sees the quit";
  winsys::DestroyWindow(view);
}

}  // namespace
