// The window procedure the framework hands to the engine for the engine's own windows: the
// engine sees each message first; the procedure keeps the current document's engine frame
// directly behind the document in the z-order, turns the frame's minimising and restoring
// into the adapter's eWwP calls, lets the engine refuse WM_CLOSE, never lets a click activate
// an engine window, and announces an engine window that comes to the top of the container.
// Runs on the threads of the engine's windows (the user-interface thread).
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

// The adapter module's eWwP codes.
enum DocumentWindowCode : int32_t {
  kDocWindowRestore = 3,
  kDocWindowMinimise = 5,
};

// The engine feature that keeps the frame behind the document.
inline constexpr uint32_t kFeatureFrameFollowsDocument = 1;

winsys::LResult ADAPT_EngineWndProc(winsys::Window w, uint32_t msg, winsys::WParam wp,
                                    winsys::LParam lp);
