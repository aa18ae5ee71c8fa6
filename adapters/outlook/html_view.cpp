// The HTML engine's loading and the HTML view's making.
#include "adapters/outlook/html_view.h"

#include <string>

#include "adapters/framework/version_probes.h"
#include "adapters/outlook/net_errors.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_path_native.h"
#include "standins/htmldoc/htmldoc.h"
#include "standins/kernel/system_folder.h"
#include "standins/objects/control_host.h"
#include "standins/objects/objects_values.h"
#include "standins/winsys/winsys.h"

namespace {

// Moves from Unloaded to Loaded once the library is in, then to Ready once the control host is set
// up; OL_UnloadHtmlEngine walks the same steps back.
int32_t g_state = kHtmlEngineUnloaded;
SysLibrary* g_library = nullptr;

constexpr uint32_t kMkLButton = 0x1;

SysLibrary* LoadFromSystemFolder(const char* name) {
  char folder[1024] = {};
  const uint32_t length = kernel::GetSystemDirectory(folder, sizeof folder);
  // Zero means the folder could not be read, and a length of 1024 or more means it did not fit the
  // buffer; either way no library is loaded rather than one from a cut-off path.
  if (length == 0 || length >= sizeof folder) return nullptr;
  SysPath* path = PATH_FromNative((std::string(folder) + "/" + name).c_str());
  SysLibrary* library = DLIB_Load(path);
  PATH_Free(path);
  return library;
}

// Does nothing: the timer only has to put a WM_TIMER carrying its id in the queue, which ends the
// wait after kHtmlViewWaitMs (5000 ms).
void NoTimerWork(winsys::Window, uint32_t, uintptr_t, uint32_t) {}

bool DocumentLoaded(htmldoc::IHTMLDocument2* document) {
  objects::Bstr state = nullptr;
  const objects::HResult r = document->get_readyState(&state);
  if (objects::Failed(r)) throw AdInternetErr::FromHresult(r);
  const std::u16string text = state != nullptr ? state : u"";
  objects::SysFreeString(state);
  return text == u"loaded" || text == u"complete";
}

// The nested loop: until the document has loaded, or the timer fired.
void WaitForDocument(htmldoc::IHTMLDocument2* document) {
  // With no window the timer belongs to the thread, and its id is the return value, which is later
  // matched against the message's wParam.
  const uintptr_t timer = winsys::SetTimer(0, 0, kHtmlViewWaitMs, &NoTimerWork);
  try {
    winsys::Msg msg;
    for (;;) {
      const int got = winsys::GetMessage(&msg, 0, 0, 0);
      if (got == 0) {
        // GetMessage took the WM_QUIT out of the queue, so it is posted again with the same exit
        // code, e.g. 7 stays 7.
        winsys::PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
        break;
      }
      if (got < 0) break;
      winsys::TranslateMessage(&msg);
      winsys::DispatchMessage(&msg);
      // Checked only after a message, so the wait always lasts until at least one message arrives.
      if (DocumentLoaded(document)) break;
      // Other timer messages are only dispatched; just this wait's id ends the loop.
      if (msg.message == winsys::WM_TIMER && msg.wParam == timer) break;
    }
  } catch (...) {
    // The timer is killed on both the throwing and the normal path, so none outlives the wait.
    winsys::KillTimer(0, timer);
    throw;
  }
  winsys::KillTimer(0, timer);
}

void ScrollAuto(htmldoc::IHTMLDocument2* document) {
  htmldoc::IHTMLElement* body = nullptr;
  // A failed call, or a missing body or body interface, leaves the scrolling as it is, and nothing
  // is thrown.
  if (objects::Failed(document->get_body(&body)) || body == nullptr) return;
  void* out = nullptr;
  if (!objects::Failed(body->QueryInterface(htmldoc::kIidHtmlBodyElement, &out)) &&
      out != nullptr) {
    auto* element = static_cast<htmldoc::IHTMLBodyElement*>(out);
    element->put_scroll(u"auto");
    element->Release();
  }
  body->Release();
}

}  // namespace

int32_t OL_HtmlEngineState() { return g_state; }

bool OL_LoadHtmlEngine() {
  // Any state other than Unloaded answers without work, so a second call after success returns
  // true again.
  if (g_state != kHtmlEngineUnloaded) return g_state == kHtmlEngineReady;
  // Leaving the state Unloaded here lets a later call check the version again, e.g. after it moves
  // from 3.02 to 4.0.
  if (ADAPT_GetIEVersion() < kHtmlEngineMinimumExplorer) return false;
  g_library = LoadFromSystemFolder("MSHTML.DLL");
  if (g_library == nullptr) {
    OL_UnloadHtmlEngine();
    return false;
  }
  // Set before the control host setup so that, if that fails, OL_UnloadHtmlEngine also unloads the
  // library.
  g_state = kHtmlEngineLoaded;
  if (!objects::AtlAxWinInit()) {
    OL_UnloadHtmlEngine();
    return false;
  }
  g_state = kHtmlEngineReady;
  return true;
}

void OL_UnloadHtmlEngine() {
  if (g_state == kHtmlEngineReady) {
    objects::AtlAxWinTerm();
    g_state = kHtmlEngineLoaded;
  }
  if (g_state == kHtmlEngineLoaded) {
    DLIB_Unload(g_library);
    g_library = nullptr;
  }
  g_state = kHtmlEngineUnloaded;
}

winsys::Window OL_CreateHtmlView(winsys::Instance instance, uint32_t style, winsys::Window parent,
                                 const winsys::Rect& rect) {
  if (g_state == kHtmlEngineUnloaded) return 0;
  const winsys::Window view = winsys::CreateWindow(
      0, objects::kControlHostClass, "mshtml:", style | winsys::WS_VSCROLL | winsys::WS_HSCROLL,
      rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, 0, instance,
      nullptr);
  if (view == 0) return 0;
  auto* control = reinterpret_cast<objects::Unknown*>(
      winsys::SendMessage(view, winsys::RegisterWindowMessage(objects::kGetControlMessage), 0, 0));
  void* out = nullptr;
  if (control == nullptr ||
      objects::Failed(control->QueryInterface(htmldoc::kIidHtmlDocument2, &out)) ||
      out == nullptr) {
    // The window is destroyed on each failure to reach the document, so the caller gets 0 and no
    // window is left.
    winsys::DestroyWindow(view);
    return 0;
  }
  auto* document = static_cast<htmldoc::IHTMLDocument2*>(out);
  try {
    const objects::HResult r = document->put_designMode(u"On");
    if (objects::Failed(r)) throw AdInternetErr::FromHresult(r);
    WaitForDocument(document);
  } catch (...) {
    document->Release();
    throw;
  }
  ScrollAuto(document);
  document->Release();
  // A click into the document's window makes its caret; the focus stays where it was.
  const winsys::Window focus = winsys::GetFocus();
  if (const winsys::Window child = winsys::GetWindow(view, winsys::GW_CHILD); child != 0) {
    // lParam carries x in the low word and y in the high word, so the click lands at client point
    // (1, 1).
    winsys::SendMessage(child, winsys::WM_LBUTTONDOWN, kMkLButton, (1 << 16) | 1);
    winsys::SendMessage(child, winsys::WM_LBUTTONUP, 0, (1 << 16) | 1);
  }
  winsys::SetFocus(focus);
  return view;
}

winsys::Window OL_HtmlViewOnDemand(winsys::Instance instance, uint32_t style, winsys::Window parent,
                                   const winsys::Rect& rect) {
  // A failed load returns 0 without trying to create a window.
  if (!OL_LoadHtmlEngine()) return 0;
  return OL_CreateHtmlView(instance, style, parent, rect);
}
