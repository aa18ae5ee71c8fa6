// The window procedure handed to the engine for its windows.
#include "menuhost/engine_control.h"
#include "standins/winsys/winsys.h"

intptr_t ENG_WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (ENG_IsStarting()) return 0;
  return winsys::DefWindowProc(static_cast<winsys::Window>(reinterpret_cast<uintptr_t>(window)),
                               message, wParam, lParam);
}
