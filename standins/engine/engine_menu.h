// The engine stand-in's menu side: the menu items it enumerates (emXR), the commands it runs
// (meXR, logged), and, inside the menu host (the program exports the marker IAmBM), its
// endpoint "BrevMenuEngine" served from the session's open to its end.
#pragma once

namespace engine_standin {

// Called by inXR after a successful open and by fiXR.
void MenuSessionOpened();
void MenuSessionClosed();

}  // namespace engine_standin
