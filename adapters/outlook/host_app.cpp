// Host objects and probes of the mail adapter.
#include "adapters/outlook/host_app.h"

#include <unistd.h>

#include "adapters/framework/window_helpers.h"
#include "standins/winsys/winsys.h"

namespace {

// The process's single host object. OL_SetHost replaces it, which destroys the previous host, and
// its destructor takes off the subclasses it placed.
std::unique_ptr<HostApp> g_host;
// The window that RemainsEach skips when answering query 7, in addition to the engine's windows.
// It is set through OL_SetQueryExcludedWindow.
winsys::Window g_excluded = 0;

// Compared with OL_CreateHost's packed version, which has the major number in the high byte and
// the minor number in the low byte. So 0x900 is 9.0, and 0x0805 (8.5) falls below it.
constexpr uint16_t kOutlookMinimum = 0x900;

bool OfThisProcess(winsys::Window window) {
  uint32_t pid = 0;
  winsys::GetWindowThreadProcessId(window, &pid);
  return pid == static_cast<uint32_t>(getpid());
}

// To be top-level, a window must have no WS_CHILD style, no parent and every bit of
// WS_OVERLAPPEDWINDOW. A frame without WS_THICKFRAME therefore fails. The ranks -1 < 0 disabled <
// 1 hidden < 2 visible let callers require a minimum level with a plain >=.
int32_t ClassifyOne(winsys::Window window) {
  const uint32_t style = static_cast<uint32_t>(winsys::GetWindowLongPtr(window, winsys::GWL_STYLE));
  if ((style & winsys::WS_CHILD) != 0 || winsys::GetParent(window) != 0 ||
      (style & winsys::WS_OVERLAPPEDWINDOW) != winsys::WS_OVERLAPPEDWINDOW)
    return kWindowNotTopLevel;
  if (!winsys::IsWindowEnabled(window)) return kWindowDisabled;
  return winsys::IsWindowVisible(window) ? kWindowVisible : kWindowHidden;
}

struct ClassifySearch {
  int32_t answer = kWindowNotTopLevel;
  winsys::Window window = 0;
};

// This is an EnumWindows callback, where returning false stops the enumeration. Windows of other
// processes and windows ranking -1 let it go on. The first window of this process that ranks 0 or
// higher is recorded and ends the search.
int ClassifyEach(winsys::Window window, winsys::LParam data) {
  auto* search = reinterpret_cast<ClassifySearch*>(data);
  if (!OfThisProcess(window)) return true;
  const int32_t answer = ClassifyOne(window);
  if (answer == kWindowNotTopLevel) return true;
  search->answer = answer;
  search->window = window;
  return false;
}

struct WindowList {
  std::vector<HostItemDescriptor>* list;
  HostApp* host;
};

// Goes through every window without stopping and keeps only those the chosen host finds eligible
// at level 2, so hidden and disabled frames are left out.
int ListEach(winsys::Window window, winsys::LParam data) {
  auto* windows = reinterpret_cast<WindowList*>(data);
  if (!OfThisProcess(window)) return true;
  HostItemDescriptor descriptor;
  descriptor.window = window;
  if (windows->host->IsEligible(descriptor, kWindowVisible)) windows->list->push_back(descriptor);
  return true;
}

// A window counts as remaining when it belongs to this process, is not the excluded window,
// carries no engine window flags, has no parent and is enabled. The first such window sets the
// flag and stops the enumeration.
int RemainsEach(winsys::Window window, winsys::LParam data) {
  if (!OfThisProcess(window) || window == g_excluded) return true;
  if (ADAPT_GetEngineWindowFlags(window, nullptr) != 0) return true;
  if (winsys::GetParent(window) != 0 || !winsys::IsWindowEnabled(window)) return true;
  *reinterpret_cast<bool*>(data) = true;
  return false;
}

}  // namespace

// Given a window, it ranks that window alone and leaves *found untouched. Given 0, it searches
// this process's top-level windows. *found is written only when the search ranked a window at 0 or
// higher.
int32_t HostProbe::Classify(winsys::Window window, winsys::Window* found) {
  if (window != 0) return ClassifyOne(window);
  ClassifySearch search;
  winsys::EnumWindows(&ClassifyEach, reinterpret_cast<winsys::LParam>(&search));
  if (found != nullptr && search.answer != kWindowNotTopLevel) *found = search.window;
  return search.answer;
}

winsys::Window OutlookExpressProbe::HiddenWindow() {
  return winsys::FindWindow("OutlookExpressHiddenWindow", nullptr);
}

// Each answer is Ctrl combined with the letter's key code; for example, copy gives 0x20000 | 'C' =
// 0x20043. Unknown commands give 0.
uint32_t HostApp::EditKeys(int32_t command) {
  switch (command) {
    case kEditCopy: return kKeyCtrl | 'C';
    case kEditCut: return kKeyCtrl | 'X';
    case kEditPaste: return kKeyCtrl | 'V';
    case kEditSelectAll: return kKeyCtrl | 'A';
    default: return 0;
  }
}

// Sets *answered to true before the switch and clears it only for unknown codes, so a caller can
// tell a real 0 from an unanswered query. Query 7 answers 1 only when RemainsEach found nothing.
int32_t HostApp::Query(int32_t code, intptr_t, bool* answered) {
  *answered = true;
  switch (code) {
    case kQueryOptionFlags: return static_cast<int32_t>(kHostOptionFlags);
    case kQueryTransferMode: return 1;
    case kQueryIsDocumentWindow: return 1;
    case kQueryNoWindowLeft: {
      bool remains = false;
      winsys::EnumWindows(&RemainsEach, reinterpret_cast<winsys::LParam>(&remains));
      return remains ? 0 : 1;
    }
    default: *answered = false; return 0;
  }
}

// Item descriptors (kind 1) and hosts without a probe are never eligible. The level is a minimum
// rank, so level 1 accepts hidden and visible windows but not disabled ones. Windows with engine
// flags never qualify.
bool HostApp::IsEligible(const HostItemDescriptor& descriptor, int32_t level) {
  if (descriptor.kind != 0 || probe_ == nullptr) return false;
  return probe_->Classify(descriptor.window, nullptr) >= level &&
         ADAPT_GetEngineWindowFlags(descriptor.window, nullptr) == 0;
}

void HostApp::ListWindows(std::vector<HostItemDescriptor>* list) {
  // Uses the installed host rather than this object when there is one, so that the installed
  // host's IsEligible override decides.
  HostApp* host = OL_Host() != nullptr ? OL_Host() : this;
  WindowList windows{list, host};
  winsys::EnumWindows(&ListEach, reinterpret_cast<winsys::LParam>(&windows));
}

bool HostApp::InstallMenu(const HostItemDescriptor&, void*, bool) { return false; }

// Only the menu mode and code 4 are answered here. Everything else, including query 7, goes
// through the shared base answers.
int32_t OutlookHost::Query(int32_t code, intptr_t argument, bool* answered) {
  if (code == kQueryMenuMode) {
    *answered = true;
    return static_cast<int32_t>(kOutlookMenuMode);
  }
  if (code == kQueryCode4) {
    *answered = true;
    return 0;
  }
  return HostApp::Query(code, argument, answered);
}

int32_t OutlookExpressHost::Query(int32_t code, intptr_t argument, bool* answered) {
  if (code == kQueryMenuMode) {
    *answered = true;
    return static_cast<int32_t>(kOutlookExpressMenuMode);
  }
  if (code == kQueryCode4) {
    *answered = true;
    return 0;
  }
  return HostApp::Query(code, argument, answered);
}

std::unique_ptr<HostProbe> OL_CreateProbe(const EngineRecord* record) {
  if (record == nullptr) return nullptr;
  switch (record->hostKind) {
    case kHostOutlook: return std::make_unique<HostProbe>();
    case kHostOutlookExpress: return std::make_unique<OutlookExpressProbe>();
    default: return nullptr;
  }
}

std::unique_ptr<HostApp> OL_CreateHost(const EngineRecord* record) {
  if (record == nullptr) return nullptr;
  const uint32_t v = record->hostVersion;
  // Bits 16–23 of hostVersion become the high byte and bits 0–7 the low byte. For example, 11u <<
  // 16 gives 0x0B00, and 8u << 16 | 5 gives 0x0805.
  const uint16_t version = static_cast<uint16_t>(((v >> 16) & 0xFF) << 8 | (v & 0xFF));
  if (record->hostKind == kHostOutlook && version >= kOutlookMinimum) {
    auto host = std::make_unique<OutlookHost>(OL_CreateProbe(record), version);
    // Start runs only for Outlook. If it throws, the unique_ptr destroys the half-made host while
    // the exception leaves.
    host->Start(record);
    return host;
  }
  // Outlook Express has no minimum version and no Start step.
  if (record->hostKind == kHostOutlookExpress)
    return std::make_unique<OutlookExpressHost>(OL_CreateProbe(record), version);
  return nullptr;
}

HostApp* OL_Host() { return g_host.get(); }
// The old host, if any, is destroyed by the move assignment before this returns.
void OL_SetHost(std::unique_ptr<HostApp> host) { g_host = std::move(host); }
void OL_SetQueryExcludedWindow(winsys::Window window) { g_excluded = window; }
