/*
 * Keeps two process-wide tables under one mutex: control factories by lower-cased class name, and
 * the control each host window holds. When a host is created, HostProc takes the class name before
 * the first colon of its title, runs that factory and records the reference it returns. The
 * registered get-control message reads that reference back without adding one, and WM_DESTROY
 * removes the entry and releases it. AtlAxWinInit registers the host class with HostProc as its
 * procedure.
 */
#include "standins/objects/control_host.h"

#include <map>
#include <mutex>
#include <string>

#include "standins/winsys/winsys.h"

namespace objects {
namespace {

// Folds only ASCII A to Z, so "PROBE" and "probe" share a key while other bytes compare as they
// are.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::mutex gLock;
std::map<std::string, ControlFactory>& Classes() {
  // Allocated and never deleted, so the table is never destroyed and calls during process exit
  // still find it.
  static auto* classes = new std::map<std::string, ControlFactory>;
  return *classes;
}
// The control of each live host window.
std::map<winsys::Window, Unknown*>& Controls() {
  static auto* controls = new std::map<winsys::Window, Unknown*>;
  return *controls;
}

ControlFactory FindClass(const std::string& name) {
  std::lock_guard<std::mutex> hold(gLock);
  auto it = Classes().find(Lower(name));
  return it != Classes().end() ? it->second : nullptr;
}

Unknown* ControlOf(winsys::Window w) {
  std::lock_guard<std::mutex> hold(gLock);
  auto it = Controls().find(w);
  return it != Controls().end() ? it->second : nullptr;
}

// The title "Probe:" gives the class "Probe", looked up as "probe". A title without a colon, an
// unknown class, a failed factory or a null result records nothing. The lock is taken only to
// store the result, not while the factory runs.
void CreateControl(winsys::Window w, const char* title) {
  const std::string text = title != nullptr ? title : "";
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return;
  ControlFactory factory = FindClass(text.substr(0, colon));
  Unknown* control = nullptr;
  if (factory == nullptr || Failed(factory(w, &control)) || control == nullptr) return;
  std::lock_guard<std::mutex> hold(gLock);
  Controls()[w] = control;
}

// The entry is removed under the lock and the reference is released after the lock is dropped, so
// a Release that reaches these tables again cannot block on the non-recursive mutex.
void DropControl(winsys::Window w) {
  Unknown* control = nullptr;
  {
    std::lock_guard<std::mutex> hold(gLock);
    auto it = Controls().find(w);
    if (it == Controls().end()) return;
    control = it->second;
    Controls().erase(it);
  }
  control->Release();
}

winsys::LResult HostProc(winsys::Window w, uint32_t msg, winsys::WParam wp, winsys::LParam lp) {
  // Registered message numbers are not constants, so they are fetched once and compared before the
  // switch.
  static const uint32_t getControl = winsys::RegisterWindowMessage(kGetControlMessage);
  static const uint32_t getHost = winsys::RegisterWindowMessage(kGetHostMessage);
  // No AddRef is made; the answer is 0 when the title named no usable class.
  if (msg == getControl) return reinterpret_cast<winsys::LResult>(ControlOf(w));
  if (msg == getHost) return 0;
  switch (msg) {
    case winsys::WM_CREATE:
      CreateControl(w, reinterpret_cast<const winsys::CreateStruct*>(lp)->name);
      return 0;
    case winsys::WM_SIZE:
      // The first child is stretched over the client area: a 120 by 80 client area places it at
      // 0,0 with size 120 by 80.
      if (winsys::Window child = winsys::GetWindow(w, winsys::GW_CHILD); child != 0) {
        winsys::Rect client{};
        winsys::GetClientRect(w, &client);
        winsys::MoveWindow(child, 0, 0, client.right, client.bottom, true);
      }
      break;
    case winsys::WM_SETFOCUS:
      // The control's view takes the focus the host is given.
      if (winsys::Window child = winsys::GetWindow(w, winsys::GW_CHILD); child != 0) {
        winsys::SetFocus(child);
        // Returning here skips DefWindowProc; without a child the default handling runs.
        return 0;
      }
      break;
    case winsys::WM_DESTROY: DropControl(w); break;
    default: break;
  }
  return winsys::DefWindowProc(w, msg, wp, lp);
}

}  // namespace

bool RegisterControlClass(const char* name, ControlFactory factory) {
  if (name == nullptr || *name == 0 || factory == nullptr) return false;
  std::lock_guard<std::mutex> hold(gLock);
  return Classes().emplace(Lower(name), factory).second;
}

void RevokeControlClass(const char* name) {
  if (name == nullptr) return;
  std::lock_guard<std::mutex> hold(gLock);
  Classes().erase(Lower(name));
}

bool AtlAxWinInit() {
  winsys::RegisterWindowMessage(kGetHostMessage);
  winsys::RegisterWindowMessage(kGetControlMessage);
  winsys::WndClass existing{};
  // A second call finds the class already registered and reports success.
  if (winsys::GetClassInfo(nullptr, kControlHostClass, &existing)) return true;
  winsys::WndClass wc{};
  wc.proc = &HostProc;
  wc.className = kControlHostClass;
  return winsys::RegisterClass(wc) != 0;
}

bool AtlAxWinTerm() { return winsys::UnregisterClass(kControlHostClass, nullptr); }

}  // namespace objects
