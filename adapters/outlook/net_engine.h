// The engine, toolbox and window-library functions the mail adapter calls, read from its
// bound slots at each call (a slot the engine never bound answers 0 and does nothing).
// Host user-interface thread only.
#pragma once
#include <cstdint>

namespace net_engine {

intptr_t Global(int32_t index);                                    // glXR
intptr_t Query(int32_t selector, int32_t kind, int32_t language);  // ifXR
bool QueryBound();
int32_t Alert(intptr_t context, int32_t kind, const char* text);  // alXR(context, kind, 0, 0, text)
int32_t IndString(intptr_t module, char* buffer, int32_t list, int32_t item);  // myGetIndString
intptr_t SystemInfo(int32_t selector, int32_t argument);                       // myGetSystemInfo
void* ProcAddress(intptr_t module, const char* name);                          // myGetProcAddress
intptr_t OpenCheck(int32_t kind, int32_t flags);                               // opXR
// veXR(document, story, block, text, count, handle slot): the engine's 16-bit verdict.
int16_t Verify(intptr_t document, int32_t story, char* block, char* text, int32_t count,
               intptr_t* handle);
int32_t CloseCheck(intptr_t argument);                                                   // clXR
void SetWindowItemText(intptr_t window, intptr_t item, const char* text, int32_t mode);  // pDwT
intptr_t SystemWindow(intptr_t libraryWindow);                                           // fiWW
intptr_t LibraryWindow(intptr_t window);                                                 // fiWL
void RedrawLibraryWindow(intptr_t window);                                               // uWTL
void SetCursor(int32_t cursor);  // mySetCursor
// WindowFrame(window, rectangle of four 16-bit values top, left, bottom, right): 0 when read.
int32_t WindowFrame(intptr_t window, int16_t* rectangle);
// ConvertEndLines(source, length, destination, room, mode): bytes written, -1 for all the
// room; -1 also when not bound.
int32_t ConvertEndLines(const char* source, int32_t length, char* destination, int32_t room,
                        int32_t mode);
bool ConvertEndLinesBound();
// Resources of a module: myGetResource(module, type, id) gives the resource's bytes (null when
// missing), myGetResourceSize(module, resource) their count, myReleaseResource(resource).
void* Resource(intptr_t module, uint32_t type, int32_t id);
int32_t ResourceSize(intptr_t module, void* resource);
void ReleaseResource(void* resource);

}  // namespace net_engine
