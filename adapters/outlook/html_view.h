// The HTML view of the utility windows: the installed HTML engine ("MSHTML.DLL" from the
// system folder), loaded on the first view of a process, and a control host window with a
// new editable HTML document in it. Making a view waits (at most 5 s) for the document to
// load in a nested message loop that dispatches every message of the thread; a WM_QUIT met
// there is posted again for the outer loop. Host user-interface thread only.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

// Load states.
enum HtmlEngineState : int32_t {
  kHtmlEngineUnloaded = 0,
  kHtmlEngineLoaded = 1,  // the library, not yet the control host's classes
  kHtmlEngineReady = 2,
};

inline constexpr uint32_t kHtmlEngineMinimumExplorer = 0x04000000;  // 4.0
inline constexpr uint32_t kHtmlViewWaitMs = 5000;

// True when ready; without Internet Explorer 4.0 nothing is loaded (a later call asks again).
bool OL_LoadHtmlEngine();
void OL_UnloadHtmlEngine();
int32_t OL_HtmlEngineState();
// The view window, or 0 (nothing loaded, no control host window, or no document in it). COM
// errors while switching the document to design mode or reading its state are thrown as
// AdInternetErr 9.
winsys::Window OL_CreateHtmlView(winsys::Instance instance, uint32_t style, winsys::Window parent,
                                 const winsys::Rect& rect);
// The utility windows' view maker: loads the HTML engine on the first view, then makes one.
winsys::Window OL_HtmlViewOnDemand(winsys::Instance instance, uint32_t style, winsys::Window parent,
                                   const winsys::Rect& rect);
