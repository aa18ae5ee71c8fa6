// The editor with the engine bundle of the sample installation: the check from the
// document's engine menu corrects the text, and the clipboard's text comes back corrected
// with nothing lost.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "editor/document_window.h"
#include "editor/editor_app.h"
#include "editor/editor_bundle.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/richedit/richedit.h"
#include "standins/richedit/richedit_test.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_menu.h"
#include "standins/winsys/winsys_test_support.h"

using namespace winsys;
using namespace winsys_testing;

namespace {

class EngineRoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UsePrivateRuntimeFolder();
    std::string dir = getenv("XDG_RUNTIME_DIR");
    std::string script = dir + "/bundle.script";
    std::ofstream(script) << "[table]\nteste test\nHelo Hello\n";
    setenv("BREVORAN_ENGINE_SCRIPT", script.c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (dir + "/bundle.log").c_str(), 1);
    ASSERT_EQ(ED_StartBundleAt(BUNDLE_STANDIN, editor_bundle::kRequestFormat,
                               sizeof(editor_bundle::BundleRequest),
                               kBundleStartFlags + kBundleAddedFlags, 0, ED_AppHostCallback),
              kBundleReady);
    ED_BindAlertFunction();
  }
};

TEST_F(EngineRoadTest, TheEngineMenuChecksTheDocument) {
  Window w = 0;
  ASSERT_EQ(ED_OpenDocumentWindow("", kOpenShow, &w), kOpenDone);
  AppDocument* d = ED_Document(w);
  SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"Un teste \u0153, Helo!"));
  Menu bar = GetMenu(w);
  Menu engine = GetSubMenu(bar, 4);  // after the program's own four menus
  ASSERT_NE(engine, 0u);
  uint32_t id = GetMenuItemID(engine, 0);
  EXPECT_EQ(id, 0x101u);
  SendMessage(w, WM_COMMAND, id, 0);
  Pump();  // the check runs from the engine's own window
  EXPECT_EQ(richedit::test::Text(d->visibleEditor), u"Un test \u0153, Hello!");
  EXPECT_EQ(d->engineOperation, 0);
  EXPECT_TRUE(richedit::test::RedrawOn(d->visibleEditor));
  DestroyWindow(w);
}

TEST_F(EngineRoadTest, TheEnginesHotKeyChecksTheTopDocument) {
  Window w = 0;
  ASSERT_EQ(ED_OpenDocumentWindow("", kOpenShow | kOpenActivate, &w), kOpenDone);
  AppDocument* d = ED_Document(w);
  SendMessage(d->visibleEditor, WM_SETTEXT, 0, reinterpret_cast<LParam>(u"Helo"));
  // What the menu host sends when the engine's hot key is pressed over the editor.
  ipc_peer::Record request;
  request.Text("_msgName", "HotKeysCommand").Int32("parameter", 0x101);
  ipc_peer::Record reply;
  auto call = std::async(std::launch::async,
                         [&] { return ipc_peer::Call("BrevAppEngine", request, &reply); });
  ASSERT_EQ(call.get(), 0);
  // The command runs on this thread, from the bundle's own window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (richedit::test::Text(d->visibleEditor) != u"Hello" &&
         std::chrono::steady_clock::now() < deadline) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(richedit::test::Text(d->visibleEditor), u"Hello");
  // Anything else is not the engine's.
  ipc_peer::Record other;
  other.Text("_msgName", "Other");
  EXPECT_NE(
      std::async(std::launch::async, [&] { return ipc_peer::Call("BrevAppEngine", other, &reply); })
          .get(),
      0);
  DestroyWindow(w);
}

TEST_F(EngineRoadTest, ClipboardTextComesBackCorrectedWithNothingLost) {
  ASSERT_TRUE(ED_InitClipboardWindow());
  ASSERT_TRUE(OpenClipboard(0));
  EmptyClipboard();
  const char16_t text[] = u"Helo \u017E\u2019";
  GlobalBlock b = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  std::memcpy(GlobalLock(b), text, sizeof text);
  GlobalUnlock(b);
  SetClipboardData(CF_UNICODETEXT, b);
  CloseClipboard();

  EXPECT_EQ(ED_CheckClipboard(0x101), 0);
  Pump();
  Window clip = ED_ClipboardWindow();
  AppDocument* d = ED_Document(clip);
  EXPECT_TRUE(IsWindowVisible(clip));  // shown: the engine changed something
  EXPECT_EQ(richedit::test::Text(d->visibleEditor), u"Hello \u017E\u2019") << [] {
    std::ifstream in(std::string(getenv("XDG_RUNTIME_DIR")) + "/bundle.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(ED_CopyEditorText(clip, 0x81), 10);  // the hidden editor holds the old text now
  EXPECT_EQ(ED_CopyEditorText(clip, 0x80), 0);
  ASSERT_TRUE(OpenClipboard(0));
  GlobalBlock got = GetClipboardData(CF_UNICODETEXT);
  std::u16string back(static_cast<const char16_t*>(GlobalLock(got)));
  GlobalUnlock(got);
  CloseClipboard();
  EXPECT_EQ(back, u"Hello \u017E\u2019");

  // Busy (inside a question), the clipboard window refuses a second check.
  d->busyCount = 1;
  EXPECT_EQ(ED_CheckClipboard(0x101), 2);
  d->busyCount = 0;
  ED_ReleaseClipboardWindow();
}

TEST_F(EngineRoadTest, TheBundlesEndTellsTheMenuServer) {
  std::promise<std::pair<std::string, int64_t>> got;
  auto fut = got.get_future();
  std::atomic<bool> once{false};
  ASSERT_TRUE(
      ipc_peer::Serve("_BrevMenuServer_", [&](const ipc_peer::Record& r, ipc_peer::Record*) {
        const ipc_peer::Value* from = r.Find("fromProcess");
        if (!once.exchange(true)) got.set_value({r.Name(), from ? from->number : 0});
        return 0;
      }));
  EXPECT_EQ(ED_EndBundle(), 1);
  ASSERT_EQ(fut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  auto [name, from] = fut.get();
  EXPECT_EQ(name, "unregisterHost");
  EXPECT_EQ(from, -2);  // the pair (-2, -1)
  ipc_peer::StopServing("_BrevMenuServer_");
}

}  // namespace
