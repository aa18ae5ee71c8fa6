// The Outlook host's start: COM, the foreground test and the hand-off to the integrator.
#include <unistd.h>

#include "adapters/outlook/host_app.h"
#include "adapters/outlook/net_errors.h"
#include "adapters/outlook/outlook_app_events.h"
#include "adapters/outlook/outlook_lookup.h"
#include "adapters/outlook/outlook_menu.h"
#include "standins/objects/objects.h"
#include "standins/winsys/winsys.h"

namespace {

constexpr char kMenuInvisibleClass[] = "_BrevMenuInvisibleWindowClass_";

bool OfThisProcess(winsys::Window window) {
  uint32_t pid = 0;
  winsys::GetWindowThreadProcessId(window, &pid);
  return window != 0 && pid == static_cast<uint32_t>(getpid());
}

}  // namespace

void OutlookHost::Start(const EngineRecord* record) {
  comInitialised_ = !objects::Failed(objects::CoInitialize(nullptr));
  try {
    const winsys::Window foreground = winsys::GetForegroundWindow();
    if (!OfThisProcess(foreground)) throw AdInternetErr(kNetErrNotForeground);
    // The integrator's window takes the foreground for a moment, so that windows of the
    // engine that it starts later may come to the front.
    winsys::Window integrator = 0;
    if (record != nullptr && record->integrator != nullptr)
      integrator = record->integrator->integratorWindow;
    if (integrator == 0) integrator = winsys::FindWindow(kMenuInvisibleClass, nullptr);
    if (integrator != 0) {
      winsys::SetForegroundWindow(integrator);
      winsys::SetForegroundWindow(foreground);
    }
    appEvents_ = OL_ConnectAppEvents();
  } catch (...) {
    if (comInitialised_) objects::CoUninitialize();
    comInitialised_ = false;
    throw;
  }
}

OutlookHost::~OutlookHost() {
  OL_FreeMenuSinks();
  OL_DisconnectAppEvents(appEvents_);
  if (comInitialised_) objects::CoUninitialize();
}

office::CommandBar* OutlookHost::FindCommandBar(winsys::Window window) {
  return OL_FindCommandBar(window);
}
