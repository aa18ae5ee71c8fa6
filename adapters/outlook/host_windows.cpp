// The host objects' watch over the host's top-level windows: creation, first showing,
// destruction, and the subclasses the host places for it.
#include <algorithm>
#include <memory>
#include <new>

#include "adapters/framework/window_helpers.h"
#include "adapters/outlook/ad_internet.h"
#include "adapters/outlook/host_app.h"
#include "adapters/outlook/net_entry.h"
#include "adapters/outlook/net_errors.h"
#include "adapters/outlook/wdjsub.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/winsys.h"

namespace {

// The menu mode's field in bits 8–11. Values from 0x500 up mean the menu sits in a bar, and
// windows are then not watched; 0x1304 and 0x1324 both give 0x300.
constexpr uint32_t kMenuFieldMask = 0xF00;
constexpr uint32_t kMenuInBarFirst = 0x500;

// Re-entry through messages sent while a window is added or forgotten: only the outermost
// call acts.
int g_addNesting = 0;
int g_destroyNesting = 0;

// Scope counter: it counts up on construction and down on destruction, including when an exception
// unwinds. Only the call that found the counter at 0 sees outermost() as true.
struct Nest {
  explicit Nest(int& counter) : counter_(counter) { ++counter_; }
  ~Nest() { --counter_; }
  bool outermost() const { return counter_ == 1; }
  int& counter_;
};

bool IsEndMessage(uint32_t msg) { return msg == winsys::WM_DESTROY || msg == winsys::WM_NCDESTROY; }

}  // namespace

// Takes subclasses off in the reverse order they were placed. Each entry is popped before
// WDJ_Unsubclass, so it is tried once even when the removal fails.
HostApp::~HostApp() {
  while (!placed_.empty()) {
    const auto [procedure, window] = placed_.back();
    placed_.pop_back();
    WDJ_Unsubclass(procedure, window);
  }
}

// The pair is listed only when WDJ_Subclass answers nonzero, so a failed placement never reaches
// the destructor.
bool HostApp::PlaceSubclass(winsys::WindowProc procedure, winsys::Window window, void* data) {
  if (WDJ_Subclass(procedure, window, data) == 0) return false;
  placed_.emplace_back(procedure, window);
  return true;
}

// Pairs this host did not place are left alone. A pair stays listed when WDJ_Unsubclass fails, so
// the destructor tries it again.
void HostApp::RemoveSubclass(winsys::WindowProc procedure, winsys::Window window) {
  auto it = std::find(placed_.begin(), placed_.end(), std::pair{procedure, window});
  if (it == placed_.end()) return;
  if (WDJ_Unsubclass(procedure, window) != 0) placed_.erase(it);
}

// Drops every listed copy of the pair without calling WDJ_Unsubclass. It is for WM_DESTROY and
// WM_NCDESTROY, where the window's end has already taken the subclass off.
void HostApp::ForgetSubclass(winsys::WindowProc procedure, winsys::Window window) {
  std::erase(placed_, std::pair{procedure, window});
}

// Both conditions must hold: an adapter that finished its first pass, and a menu mode whose field
// is below 0x500.
bool HostApp::WatchesWindows() {
  const AdInternet* adapter = OL_Adapter();
  if (adapter == nullptr || !adapter->firstPassDone()) return false;
  bool answered = false;
  const auto mode = static_cast<uint32_t>(Query(kQueryMenuMode, 0, &answered));
  return (mode & kMenuFieldMask) < kMenuInBarFirst;
}

// The level-1 test admits hidden and visible windows but not disabled ones. No exception leaves,
// because this runs inside window procedures. Memory failure reports two errors, adapter errors
// report themselves, and anything else is dropped.
void HostApp::AddWindow(winsys::Window window) {
  HostItemDescriptor descriptor;
  descriptor.window = window;
  AdInternet* adapter = OL_Adapter();
  if (adapter == nullptr || !IsEligible(descriptor, kWindowHidden)) return;
  try {
    adapter->UpdateHostItem(descriptor, kItemAdd);
  } catch (const std::bad_alloc&) {
    AdInternetErr(kNetErrNoMemoryHostItems).Report(kReportMessage);
    AdInternetErr(kNetErrHostItems).Report(kReportMessage);
  } catch (const AdaptHost::AdapterErr& e) {
    e.Report(kReportMessage);
  } catch (...) {
  }
}

// Level 0 only checks that the window is top-level. A visible window is added at once; any other
// one gets OL_WaitShownProc, which adds it on its first showing if it is then eligible at level 1.
void HostApp::OnWindowCreated(winsys::Window window) {
  if (!WatchesWindows()) return;
  HostItemDescriptor descriptor;
  descriptor.window = window;
  if (!IsEligible(descriptor, kWindowDisabled)) return;
  if (IsEligible(descriptor, kWindowVisible))
    AddWindow(window);
  else
    PlaceSubclass(&OL_WaitShownProc, window, nullptr);
}

void HostApp::OnWindowDestroyed(winsys::Window window) {
  // The nest is entered before the watch check, so a call made from inside UpdateHostItem finds a
  // count above 1 and returns. An example is a menu removal that destroys the window.
  Nest nest(g_destroyNesting);
  if (!nest.outermost() || !WatchesWindows()) return;
  AdInternet* adapter = OL_Adapter();
  HostItemDescriptor descriptor;
  descriptor.window = window;
  try {
    adapter->UpdateHostItem(descriptor, kItemRemove);
  } catch (...) {
  }
}

// The test for showing is taken before the message is passed on, while IsWindowVisible still
// reports the window hidden. A showing of an already visible window is ignored.
winsys::LResult OL_WaitShownProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                 winsys::LParam lp) {
  bool shows = false;
  if (msg == winsys::WM_WINDOWPOSCHANGING && lp != 0) {
    const auto* pos = reinterpret_cast<const winsys::WindowPos*>(lp);
    shows = (pos->flags & winsys::SWP_SHOWWINDOW) != 0 && !winsys::IsWindowVisible(w);
  }
  const winsys::LResult result = WDJ_CallNext(&OL_WaitShownProc, w, msg, wp, lp);
  HostApp* host = OL_Host();
  if (host == nullptr) return result;
  // On the window's end the subclass is already gone, so it is only forgotten. Removing it here
  // would fail.
  if (IsEndMessage(msg)) {
    host->ForgetSubclass(&OL_WaitShownProc, w);
  } else if (shows) {
    Nest nest(g_addNesting);
    if (nest.outermost()) {
      // The subclass is removed before the add, so showings during or after AddWindow add nothing
      // more.
      host->RemoveSubclass(&OL_WaitShownProc, w);
      host->AddWindow(w);
    }
  }
  return result;
}

// Any top-level window without engine flags qualifies here, even a disabled or hidden one. The
// message is registered on first use. It is posted only when the subclass was placed, so it is
// always handled by OL_OutlookWatchProc.
void OutlookHost::OnWindowCreated(winsys::Window window) {
  if (!WatchesWindows()) return;
  if (probe_ == nullptr || probe_->Classify(window, nullptr) == kWindowNotTopLevel ||
      ADAPT_GetEngineWindowFlags(window, nullptr) != 0)
    return;
  if (waitMessage_ == 0) waitMessage_ = winsys::RegisterWindowMessage("BrevOLWaitForWndIdle");
  if (waitMessage_ != 0 && PlaceSubclass(&OL_OutlookWatchProc, window, this))
    winsys::PostMessage(window, waitMessage_, 0, 0);
}

winsys::LResult OL_OutlookWatchProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                    winsys::LParam lp) {
  // The data is the host that placed the subclass. If that host is no longer the process's host,
  // the procedure only forwards messages.
  auto* host = static_cast<OutlookHost*>(WDJ_GetData(&OL_OutlookWatchProc, w));
  // Without a live host the procedure only passes messages on.
  if (host != nullptr && host != OL_Host()) host = nullptr;
  if (host != nullptr && msg == winsys::WM_WINDOWPOSCHANGING && lp != 0) {
    const auto* pos = reinterpret_cast<const winsys::WindowPos*>(lp);
    // Hiding a visible window reports it as destroyed, before the hide takes effect.
    if ((pos->flags & winsys::SWP_HIDEWINDOW) != 0 && winsys::IsWindowVisible(w))
      OL_OnWindowDestroyed(w);
  }
  const winsys::LResult result = WDJ_CallNext(&OL_OutlookWatchProc, w, msg, wp, lp);
  if (host == nullptr) return result;
  if (IsEndMessage(msg))
    host->ForgetSubclass(&OL_OutlookWatchProc, w);
  else if (msg == host->waitMessage() && msg != 0)
    host->HostApp::OnWindowCreated(w);
  return result;
}

// The atom is added in the constructor and deleted in the destructor only when adding it gave a
// nonzero atom.
OutlookExpressHost::OutlookExpressHost(std::unique_ptr<HostProbe> probe, uint16_t version)
    : HostApp(std::move(probe), version), hookAtom_(winsys::GlobalAddAtom(u"kBrevWPHook")) {}

OutlookExpressHost::~OutlookExpressHost() {
  if (hookAtom_ != 0) winsys::GlobalDeleteAtom(hookAtom_);
}
