/*
 * Window procedure for engine windows, with helpers that keep the current frame ordered with the
 * current document window. Messages go first to ADAPT_GiveToEngine, and only those it leaves are
 * handled here, before the default procedure. The shared state is FW(), and the window remembered
 * by ADAPT_ShownInContainer links WM_WINDOWPOSCHANGING (window about to show) with
 * WM_WINDOWPOSCHANGED (announce it as active).
 */
#include "adapters/framework/engine_window.h"

#include <dlfcn.h>

#include "adapters/framework/adapter_side.h"
#include "adapters/framework/engine_gate.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/private_message.h"
#include "adapters/framework/relays.h"
#include "adapters/framework/window_helpers.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

using EWwPFn = int32_t (*)(int32_t code, int32_t document, int32_t, int32_t, int32_t, int32_t);

// The adapter module's own eWwP, looked up once per module.
EWwPFn AdapterWwP() {
  // The function is looked up again whenever FW().adapterModule differs from the module seen last;
  // a null module gives a null function.
  static void* module = nullptr;
  static EWwPFn fn = nullptr;
  if (module != FW().adapterModule) {
    module = FW().adapterModule;
    fn = module != nullptr ? reinterpret_cast<EWwPFn>(dlsym(module, "eWwP")) : nullptr;
  }
  return fn;
}

void AskDocumentWindow(int32_t code) {
  // Does nothing when the adapter module has no eWwP.
  if (EWwPFn wwp = AdapterWwP(); wwp != nullptr) wwp(code, FW().currentDocument, 0, 0, 0, 0);
}

bool IsChildWindow(Window w) { return (GetWindowLongPtr(w, GWL_STYLE) & WS_CHILD) != 0; }

bool DocumentExists() { return FW().currentDocWindow != 0 && IsWindow(FW().currentDocWindow); }

int32_t CallClWnd(intptr_t window) {
  return FW().clWnd != nullptr ? FW().clWnd(static_cast<Window>(window), 0, 0) : 0;
}

// Keeps the current frame directly behind the current document window.
void KeepFrameBehindDocument(Window w, WindowPos* pos) {
  const Window document = FW().currentDocWindow;
  // Applies only when a document window exists, the move changes the z-order, the classification
  // is kClassDocumentFrame and the loaded engine offers the feature.
  if (!DocumentExists() || (pos->flags & SWP_NOZORDER) != 0 ||
      ADAPT_ClassifyWindow(0) != kClassDocumentFrame ||
      ADAPT_EngineFeatureGate(kFeatureFrameFollowsDocument) == 0) {
    return;
  }
  // Acts only when the window and the document are both children or both top-level.
  if (IsChildWindow(w) != IsChildWindow(document)) return;
  if (IsChildWindow(w)) {
    // Only the current frame with the same parent as the document is moved, and insertAfter =
    // document places it directly below the document.
    if (w == FW().currentFrame && GetParent(w) == GetParent(document)) {
      pos->insertAfter = document;
    }
    return;
  }
  const Window after = pos->insertAfter;
  // Top-level case: only windows inside the frame are moved, and special insert positions or
  // targets already inside the frame are left alone.
  if (ADAPT_IsInsideFrame(w) == 0 || after == kHwndTop || after == kHwndBottom ||
      after == kHwndTopmost || after == kHwndNoTopmost || ADAPT_IsInsideFrame(after) != 0) {
    return;
  }
  // Walks upward from the document past windows inside the frame, then places the window after the
  // first one outside it, or at the top when there is none.
  Window above = GetWindow(document, GW_HWNDPREV);
  while (above != 0 && ADAPT_IsInsideFrame(above) != 0) above = GetWindow(above, GW_HWNDPREV);
  pos->insertAfter = above != 0 ? above : kHwndTop;
}

}  // namespace

LResult ADAPT_EngineWndProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  if (FW().state == kStateClosed) return DefWindowProc(w, msg, wp, lp);
  // Click notifications are sent from here only when kOptGetMessageHook is not set.
  if ((FW().options & kOptGetMessageHook) == 0) ADAPT_NotifyClickParts(w, msg, wp, lp);
  Msg m = ADAPT_MakeMsg(w, msg, wp, lp);
  // When the engine consumes the message, its result comes back in m.lParam.
  if (ADAPT_GiveToEngine(&m)) return m.lParam;
  const Window container = FW().container;
  switch (msg) {
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WindowPos*>(lp);
      if (pos == nullptr) break;
      KeepFrameBehindDocument(w, pos);
      // Remembers a hidden window of the container that is about to be shown, for the
      // WM_WINDOWPOSCHANGED case below.
      if (container != 0 && !IsWindowVisible(w) && (pos->flags & SWP_SHOWWINDOW) != 0 &&
          IsChild(container, w)) {
        ADAPT_ShownInContainer() = w;
      }
      break;
    }
    case WM_SIZE:
      // Only the top-level current frame forwards minimise and restore to the document window, and
      // not while ADAPT_SelfSizing is on.
      if (w == FW().currentFrame && !IsChildWindow(w) && !ADAPT_SelfSizing() && DocumentExists() &&
          ADAPT_ClassifyWindow(0) == kClassDocumentFrame) {
        if (wp == SIZE_MINIMIZED) AskDocumentWindow(kDocWindowMinimise);
        if (wp == SIZE_RESTORED || wp == SIZE_MAXIMIZED) AskDocumentWindow(kDocWindowRestore);
      }
      break;
    case WM_SYSCOMMAND:
      if (w == FW().currentFrame && IsChildWindow(w)) {
        // The low four bits of a system command are masked before comparing with SC_ values.
        const WParam command = wp & 0xFFF0;
        if (command == SC_MINIMIZE) AskDocumentWindow(kDocWindowMinimise);
        if (command == SC_MAXIMIZE || command == SC_RESTORE) AskDocumentWindow(kDocWindowRestore);
      }
      break;
    case WM_CLOSE: {
      const AdapterBracketedFn bracket = ADAPT_Side().callBracketed;
      const intptr_t argument = static_cast<intptr_t>(w);
      // A non-zero answer from clWnd returns 0 without calling DefWindowProc, so the default close
      // does not run.
      const int32_t handled =
          bracket != nullptr ? bracket(CallClWnd, argument) : CallClWnd(argument);
      if (handled != 0) return 0;
      break;
    }
    // Clicks on engine windows never activate them.
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WindowPos*>(lp);
      if (pos == nullptr || container == 0 || !IsWindowVisible(w) || !IsChild(container, w)) {
        break;
      }
      Window& remembered = ADAPT_ShownInContainer();
      // The window is announced when the remembered window has reached the top of the container or
      // was moved to kHwndTop. The remembered window is cleared once it has been seen here or
      // announced.
      const bool cameUp = w == remembered && GetTopWindow(container) == w;
      const bool movedToTop = (pos->flags & SWP_NOZORDER) == 0 && pos->insertAfter == kHwndTop;
      if (cameUp || movedToTop) ADAPT_AnnounceActive(w);
      if (w == remembered || cameUp || movedToTop) remembered = 0;
      break;
    }
    default: break;
  }
  return DefWindowProc(w, msg, wp, lp);
}
