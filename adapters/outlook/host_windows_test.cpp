// The host objects' watch over new and destroyed host windows, on windows of the test's own,
// with a host whose menu installation is logged.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapters/outlook/ad_internet.h"
#include "adapters/outlook/brev_net_adapter_bindings/bound_functions.h"
#include "adapters/outlook/host_app.h"
#include "adapters/outlook/net_errors.h"
#include "adapters/outlook/outlook_app_events.h"
#include "adapters/outlook/smiley_block_fake.h"
#include "adapters/outlook/wdjsub.h"
#include "standins/objects/object_events.h"
#include "standins/objects/objects.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"

namespace {

// Runs during static initialisation, before any test.
[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

// Holds "install N", "refresh N" and "remove N" entries. It is cleared in SetUp and again after
// Start, so tests see only their own calls.
std::vector<std::string> g_log;

// Logs the menu installations and removals; a removal may destroy the window it is about.
template <class Base>
class LoggingHost : public Base {
 public:
  // Every logging host gets a plain HostProbe and version 0xB00, so Outlook Express windows are
  // classified the same way as Outlook's.
  LoggingHost() : Base(std::make_unique<HostProbe>(), 0xB00) {}
  bool InstallMenu(const HostItemDescriptor& d, void*, bool refresh) override {
    g_log.push_back((refresh ? "refresh " : "install ") + std::to_string(d.window));
    return true;
  }
  // With destroyOnRemove set, the window is destroyed from inside the adapter's removal, so
  // OnWindowDestroyed is entered again while it is still running.
  void RemoveMenu(const HostItemDescriptor& d) override {
    g_log.push_back("remove " + std::to_string(d.window));
    if (destroyOnRemove) winsys::DestroyWindow(d.window);
  }
  bool destroyOnRemove = false;
};

class HostWindowsTest : public ::testing::Test {
 protected:
  // Registered once for the whole suite, with DefWindowProc as its procedure.
  static void SetUpTestSuite() {
    winsys::WndClass wc;
    wc.proc = &winsys::DefWindowProc;
    wc.className = "HostWindowsTestFrame";
    winsys::RegisterClass(wc);
  }
  void SetUp() override {
    smiley_block_fake::Bind(":-)\t:)");
    g_log.clear();
  }
  // The adapter goes first, then the host, whose destructor takes off its subclasses, then the
  // windows. The missing WDJ root atom shows that no subclass was left on any window.
  void TearDown() override {
    adapter_.reset();
    OL_SetHost(nullptr);
    for (winsys::Window w : windows_)
      if (winsys::IsWindow(w)) winsys::DestroyWindow(w);
    smiley_block_fake::Unbind();
    EXPECT_EQ(winsys::GlobalFindAtom(kWdjRootAtomName), 0) << "a subclass was left behind";
  }
  template <class Base>
  LoggingHost<Base>* Start() {
    auto host = std::make_unique<LoggingHost<Base>>();
    LoggingHost<Base>* raw = host.get();
    OL_SetHost(std::move(host));
    adapter_ = std::make_unique<AdInternet>();
    adapter_->AttachHostItems();
    g_log.clear();
    return raw;
  }
  // Each window is recorded for TearDown. The parent argument gives a child its parent and a popup
  // its owner.
  winsys::Window Make(uint32_t style, winsys::Window parent = 0) {
    const winsys::Window w = winsys::CreateWindow(0, "HostWindowsTestFrame", "Message", style, 0, 0,
                                                  300, 200, parent, 0, nullptr, nullptr);
    windows_.push_back(w);
    return w;
  }
  // Delivers posted messages, such as OutlookHost's wait message, so deferred decisions run.
  static void Pump() {
    winsys::Msg m;
    while (winsys::PeekMessage(&m, 0, 0, 0, winsys::PM_REMOVE)) winsys::DispatchMessage(&m);
  }
  static std::string Install(winsys::Window w) { return "install " + std::to_string(w); }

  std::unique_ptr<AdInternet> adapter_;
  std::vector<winsys::Window> windows_;
};

using Log = std::vector<std::string>;
constexpr uint32_t kFrame = winsys::WS_OVERLAPPEDWINDOW;

// The visible window is added at once, while "late" and "never" only get the wait subclass.
TEST_F(HostWindowsTest, AVisibleWindowIsAddedAtOnceAHiddenOneWhenFirstShown) {
  HostApp* host = Start<OutlookExpressHost>();
  const winsys::Window shown = Make(kFrame | winsys::WS_VISIBLE);
  host->OnWindowCreated(shown);
  EXPECT_EQ(g_log, Log{Install(shown)});

  const winsys::Window late = Make(kFrame);
  const winsys::Window never = Make(kFrame);
  host->OnWindowCreated(late);
  host->OnWindowCreated(never);
  EXPECT_EQ(g_log.size(), 1u);
  EXPECT_TRUE(WDJ_IsSubclassed(&OL_WaitShownProc, late));
  winsys::ShowWindow(late, 1);
  EXPECT_EQ(g_log, (Log{Install(shown), Install(late)}));
  EXPECT_FALSE(WDJ_IsSubclassed(&OL_WaitShownProc, late)) << "the wait ends with the showing";
  // Hiding and showing again adds nothing, because the wait subclass was removed at the first
  // showing.
  winsys::ShowWindow(late, 0);
  winsys::ShowWindow(late, 1);
  EXPECT_EQ(g_log.size(), 2u);
  EXPECT_TRUE(adapter_->HasHostItem(HostItemDescriptor{0, 0, late, nullptr}));
  // The one still waiting goes with the host.
  EXPECT_EQ(host->placedSubclasses(), 1u);
  // Destroying the host takes off the subclass that "never" still carries.
  OL_SetHost(nullptr);
  EXPECT_FALSE(WDJ_IsSubclassed(&OL_WaitShownProc, never));
}

// Each case fails ClassifyOne's top-level test. The window is neither added nor given the wait
// subclass, so nothing is logged.
TEST_F(HostWindowsTest, DialogsChildrenAndOwnedPopupsNeverGetTheMenu) {
  HostApp* host = Start<OutlookExpressHost>();
  const winsys::Window owner = Make(kFrame | winsys::WS_VISIBLE);
  const struct {
    const char* label;
    winsys::Window window;
  } cases[] = {
      {"no thick frame", Make((kFrame & ~winsys::WS_THICKFRAME) | winsys::WS_VISIBLE)},
      {"no maximise box", Make((kFrame & ~winsys::WS_MAXIMIZEBOX) | winsys::WS_VISIBLE)},
      {"child", Make(winsys::WS_CHILD | winsys::WS_VISIBLE, owner)},
      {"owned popup", Make(winsys::WS_POPUP | winsys::WS_VISIBLE, owner)},
  };
  for (const auto& c : cases) {
    host->OnWindowCreated(c.window);
    EXPECT_FALSE(WDJ_IsSubclassed(&OL_WaitShownProc, c.window)) << c.label;
  }
  EXPECT_TRUE(g_log.empty());
}

// Unlike Start, the adapter here runs no AttachHostItems. Neither the creation nor the destruction
// may reach the menu.
TEST_F(HostWindowsTest, NothingIsWatchedBeforeTheFirstPass) {
  OL_SetHost(std::make_unique<LoggingHost<OutlookExpressHost>>());
  adapter_ = std::make_unique<AdInternet>();
  const winsys::Window w = Make(kFrame | winsys::WS_VISIBLE);
  OL_Host()->OnWindowCreated(w);
  OL_Host()->OnWindowDestroyed(w);
  EXPECT_TRUE(g_log.empty());
}

// The removal destroys the window, and Reporter's WM_DESTROY re-enters OnWindowDestroyed. Nest
// lets only the outer call act, so exactly one removal is logged.
TEST_F(HostWindowsTest, AWindowDestroyedWhileItsMenuIsRemovedIsForgottenOnce) {
  LoggingHost<OutlookExpressHost>* host = Start<OutlookExpressHost>();
  const winsys::Window w = Make(kFrame | winsys::WS_VISIBLE);
  host->OnWindowCreated(w);
  // The removal destroys the window, whose end reports it destroyed again.
  host->destroyOnRemove = true;
  struct Reporter {
    static winsys::LResult Proc(winsys::Window win, uint32_t msg, winsys::WParam wp,
                                winsys::LParam lp) {
      if (msg == winsys::WM_DESTROY && OL_Host() != nullptr) OL_Host()->OnWindowDestroyed(win);
      return WDJ_CallNext(&Proc, win, msg, wp, lp);
    }
  };
  // WDJ_Subclass answers 1 when the subclass was placed.
  ASSERT_EQ(WDJ_Subclass(&Reporter::Proc, w, nullptr), 1);
  host->OnWindowDestroyed(w);
  EXPECT_EQ(g_log, (Log{Install(w), "remove " + std::to_string(w)}));
  EXPECT_FALSE(winsys::IsWindow(w));
  EXPECT_FALSE(adapter_->HasHostItem(HostItemDescriptor{0, 0, w, nullptr}));
}

// All three creations are deferred. The child ranks -1, so it gets no watch subclass. Pump then
// delivers the posted message: the visible window is added, and the hidden one gets the wait
// subclass.
TEST_F(HostWindowsTest, OutlookDecidesWhenTheWindowHandlesItsPostedMessage) {
  LoggingHost<OutlookHost>* host = Start<OutlookHost>();
  const winsys::Window visible = Make(kFrame | winsys::WS_VISIBLE);
  const winsys::Window hidden = Make(kFrame);
  const winsys::Window child = Make(winsys::WS_CHILD, visible);
  for (winsys::Window w : {visible, hidden, child}) host->OnWindowCreated(w);
  EXPECT_TRUE(g_log.empty()) << "deferred";
  EXPECT_TRUE(WDJ_IsSubclassed(&OL_OutlookWatchProc, visible));
  EXPECT_FALSE(WDJ_IsSubclassed(&OL_OutlookWatchProc, child));
  EXPECT_NE(host->waitMessage(), 0u);
  Pump();
  EXPECT_EQ(g_log, Log{Install(visible)});
  EXPECT_TRUE(WDJ_IsSubclassed(&OL_WaitShownProc, hidden));
  winsys::ShowWindow(hidden, 1);
  EXPECT_EQ(g_log, (Log{Install(visible), Install(hidden)}));
  // The watch stays until the window goes, or until the host goes.
  winsys::DestroyWindow(visible);
  EXPECT_EQ(host->placedSubclasses(), 1u);
  // After the host goes, the watch is off, and messages reach DefWindowProc directly.
  OL_SetHost(nullptr);
  EXPECT_FALSE(WDJ_IsSubclassed(&OL_OutlookWatchProc, hidden));
  EXPECT_EQ(winsys::SendMessage(hidden, winsys::WM_USER, 0, 0), 0);
}

// The atom exists only while an Outlook Express host is alive.
TEST_F(HostWindowsTest, TheOutlookExpressHostHoldsItsPropertyAtom) {
  EXPECT_EQ(winsys::GlobalFindAtom(u"kBrevWPHook"), 0);
  {
    OutlookExpressHost host(std::make_unique<HostProbe>(), 0x600);
    EXPECT_NE(host.hookAtom(), 0);
    EXPECT_EQ(winsys::GlobalFindAtom(u"kBrevWPHook"), host.hookAtom());
  }
  EXPECT_EQ(winsys::GlobalFindAtom(u"kBrevWPHook"), 0);
}

// Outlook's application object: its events through a connection point.
class Application final : public objects::RefCounted<Application, objects::ConnectionPointContainer,
                                                     objects::kIidConnectionPointContainer> {
 public:
  // Only the application-events interface is offered. The source is AddRef'd before it is handed
  // out, as the caller releases it.
  objects::HResult FindConnectionPoint(const objects::Guid& iid,
                                       objects::ConnectionPoint** out) override {
    *out = nullptr;
    if (!(iid == kIidApplicationEvents)) return objects::kConnectNoConnection;
    events.AddRef();
    *out = &events;
    return objects::kOk;
  }
  objects::EventSource events{this, kIidApplicationEvents};
};

std::vector<winsys::Window> g_activated;
// Records a window each time the low word of wParam reports it activated. This shows the order of
// the foreground hand-over.
winsys::LResult ActivationLog(winsys::Window w, uint32_t msg, winsys::WParam wp,
                              winsys::LParam lp) {
  if (msg == winsys::WM_ACTIVATE && (wp & 0xFFFF) != 0) g_activated.push_back(w);
  return winsys::DefWindowProc(w, msg, wp, lp);
}

TEST_F(HostWindowsTest, OutlookStartsOnlyInTheForegroundAndHandsItToTheIntegrator) {
  winsys::WndClass wc;
  wc.proc = &ActivationLog;
  wc.className = "HostWindowsTestActivation";
  winsys::RegisterClass(wc);
  auto make = [&](const char* title, uint32_t visible) {
    const winsys::Window w =
        winsys::CreateWindow(0, "HostWindowsTestActivation", title, kFrame | visible, 0, 0, 100,
                             100, 0, 0, nullptr, nullptr);
    windows_.push_back(w);
    return w;
  };
  // The foreground window is set and then destroyed, so no window of this process is in front when
  // the first attempt runs.
  const winsys::Window gone = make("Gone", winsys::WS_VISIBLE);
  winsys::SetForegroundWindow(gone);
  winsys::DestroyWindow(gone);  // nothing of this process is in front now
  const winsys::Window outlook = make("Outlook", 0);
  const winsys::Window integrator = make("Integrator", 0);
  ASSERT_EQ(winsys::GetForegroundWindow(), 0u);
  IntegratorRecord integratorRecord{};
  integratorRecord.integratorWindow = integrator;
  EngineRecord record{};
  record.hostKind = kHostOutlook;
  // This packs to version 0x0B00, which is above the 0x900 minimum.
  record.hostVersion = 11u << 16;
  record.integrator = &integratorRecord;
  // The apartment depth shows whether each failure left COM as it was and whether the host's end
  // uninitialises COM.
  const int depth = objects::test::ApartmentDepth();

  auto* application = new Application;
  uint32_t running = 0;

  // Not in the foreground: error 19, COM as it was.
  try {
    OL_CreateHost(&record);
    ADD_FAILURE() << "no error";
  } catch (const AdInternetErr& e) {
    EXPECT_EQ(e.code(), kNetErrNotForeground);
  }
  EXPECT_EQ(objects::test::ApartmentDepth(), depth);

  // In the foreground, but Outlook's application object is not running: error 13.
  winsys::SetForegroundWindow(outlook);
  try {
    OL_CreateHost(&record);
    ADD_FAILURE() << "no error";
  } catch (const AdInternetErr& e) {
    EXPECT_EQ(e.code(), kNetErrNoApplication);
  }
  EXPECT_EQ(objects::test::ApartmentDepth(), depth);
  ASSERT_EQ(objects::RegisterActiveObject(application, kClassOutlookApplication, &running),
            objects::kOk);

  // This attempt succeeds: COM is one level deeper, the integrator and then Outlook are activated,
  // the foreground returns to Outlook and one connection is made.
  winsys::SetForegroundWindow(outlook);
  g_activated.clear();
  {
    std::unique_ptr<HostApp> host = OL_CreateHost(&record);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(objects::test::ApartmentDepth(), depth + 1);
    EXPECT_EQ(g_activated, (std::vector<winsys::Window>{integrator, outlook}));
    EXPECT_EQ(winsys::GetForegroundWindow(), outlook);
    EXPECT_EQ(application->events.connections(), 1u);
  }
  // Leaving the scope destroyed the host, which undid both the COM level and the connection.
  EXPECT_EQ(objects::test::ApartmentDepth(), depth) << "the host's end uninitialises COM";
  EXPECT_EQ(application->events.connections(), 0u) << "and disconnects";

  // Outlook's Quit ends the adapter: the host goes, and with it the connection.
  OL_SetHost(OL_CreateHost(&record));
  ASSERT_NE(OL_Host(), nullptr);
  EXPECT_EQ(application->events.Fire(kDispatchQuit, nullptr, 0), 1);
  EXPECT_EQ(OL_Host(), nullptr);
  EXPECT_EQ(application->events.connections(), 0u);
  objects::RevokeActiveObject(running);
  application->Release();

  // Outlook before 9.0 gets no host at all.
  record.hostVersion = 8u << 16 | 5u;
  EXPECT_EQ(OL_CreateHost(&record), nullptr);
}

}  // namespace
