// Engine windows (see engine_windows.h).
#include "editor/engine_windows.h"

#include "editor/document_window.h"
#include "interfaces/editor_bundle.h"
#include "standins/winsys/winsys.h"

using namespace winsys;

namespace {

// The one window subclassed with FloatingProc. Subclassing another floating window restores this
// one first, and its own WM_DESTROY clears it.
Window g_floating = 0;
// Nesting depth of ED_BringToFront. SetActiveWindow can deliver WM_ACTIVATE to an engine window
// whose EngineProc calls ED_BringToFront again; the depth makes that inner call return 0, so the
// message reaches the saved procedure instead of recursing.
int g_bringDepth = 0;

WindowProc Original(Window w) {
  return reinterpret_cast<WindowProc>(GetProp(w, kOriginalProcProperty));
}

// Removing the property as well as the procedure lets Subclass take the window again later.
void Restore(Window w) {
  WindowProc orig = Original(w);
  if (orig) SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(orig));
  RemoveProp(w, kOriginalProcProperty);
}

// On app deactivation (wParam 0) the window is hidden, and the message still goes on to the saved
// procedure. Show and position messages go only to DefWindowProc, never to the saved procedure.
LResult FloatingProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  switch (msg) {
    case WM_ACTIVATEAPP:
      if (wp == 0) {
        ShowWindow(w, SW_HIDE);
        break;
      }
      return DefWindowProc(w, msg, wp, lp);
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED: return DefWindowProc(w, msg, wp, lp);
    case WM_DESTROY: {
      // Read before Restore, which removes the property.
      WindowProc orig = Original(w);
      Restore(w);
      if (g_floating == w) g_floating = 0;
      return orig ? CallWindowProc(orig, w, msg, wp, lp) : 0;
    }
    default: break;
  }
  WindowProc orig = Original(w);
  return orig ? CallWindowProc(orig, w, msg, wp, lp) : 0;
}

LResult EngineProc(Window w, uint32_t msg, WParam wp, LParam lp) {
  WindowProc orig = Original(w);
  if (msg == WM_ACTIVATE && wp == WA_ACTIVE) {
    // Returning 0 swallows an activation that this call brought forward; a nested call answers 0
    // and the message passes on.
    if (ED_BringToFront(w) == 1) return 0;
  } else if (msg == WM_DESTROY) {
    Restore(w);
  }
  return orig ? CallWindowProc(orig, w, msg, wp, lp) : 0;
}

void Subclass(Window w, WindowProc proc) {
  // A window that already carries the property is left alone, so the saved original is never
  // overwritten by one of these procedures.
  if (GetProp(w, kOriginalProcProperty) != 0) return;
  intptr_t old = GetWindowLongPtr(w, GWLP_WNDPROC);
  SetProp(w, kOriginalProcProperty, static_cast<uintptr_t>(old));
  SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<intptr_t>(proc));
}

}  // namespace

int32_t ED_BringToFront(Window w) {
  if (g_bringDepth > 0) return 0;
  ++g_bringDepth;
  BringWindowToTop(w);
  SetActiveWindow(w);
  SetForegroundWindow(w);
  --g_bringDepth;
  return 1;
}

uint64_t ED_ForegroundProcessId() {
  Window f = GetForegroundWindow();
  // No foreground window gives 0.
  if (f == 0) return 0;
  uint32_t pid = 0;
  GetWindowThreadProcessId(f, &pid);
  return pid;
}

void ED_SubclassEngineWindow(Window w, int32_t role) {
  // Document windows, null handles and dead handles are never subclassed.
  if (w == 0 || ED_IsDocumentWindow(w) || !IsWindow(w)) return;
  if (role == editor_bundle::kRoleFloating) {
    if (g_floating == w) return;
    if (g_floating != 0 && IsWindow(g_floating)) Restore(g_floating);
    g_floating = w;
    Subclass(w, FloatingProc);
    return;
  }
  Subclass(w, EngineProc);
}

void ED_ShowFloatingWindow(int32_t show) {
  if (g_floating == 0 || !IsWindow(g_floating)) return;
  bool visible = IsWindowVisible(g_floating);
  // Nothing is done when visibility already matches. A value of 1 shows without activating; any
  // other value hides.
  if (visible == (show == 1)) return;
  ShowWindow(g_floating, show == 1 ? SW_SHOWNOACTIVATE : SW_HIDE);
}

Window ED_FloatingWindow() { return g_floating; }
