// Calls through the mail adapter's bound slots.
#include "adapters/outlook/net_engine.h"

#include "adapters/outlook/brev_net_adapter_bindings/bound_functions.h"
#include "interfaces/window_library.h"

namespace net_engine {

namespace {

// Casts the generic bound pointer to the concrete signature. Each wrapper's Fn must match the
// engine slot's real signature, since a call through a mismatched type is undefined behaviour.
template <typename Fn>
Fn Slot(BoundFunction function) {
  return reinterpret_cast<Fn>(function);
}

}  // namespace

// Every wrapper checks its slot for null first. An unbound slot yields a neutral result (0,
// nullptr, or -1 for WindowFrame and ConvertEndLines), or does nothing for the void wrappers.
intptr_t Global(int32_t index) { return bound::glXR != nullptr ? bound::glXR(index) : 0; }

intptr_t Query(int32_t selector, int32_t kind, int32_t language) {
  return bound::ifXR != nullptr ? bound::ifXR(selector, kind, language) : 0;
}

// Lets a caller tell an unbound slot from a genuine 0 answer of Query.
bool QueryBound() { return bound::ifXR != nullptr; }

int32_t Alert(intptr_t context, int32_t kind, const char* text) {
  // The two middle arguments of alXR are always passed as 0.
  return bound::alXR != nullptr ? bound::alXR(context, kind, 0, 0, text) : 0;
}

int32_t IndString(intptr_t module, char* buffer, int32_t list, int32_t item) {
  return bound::myGetIndString != nullptr ? bound::myGetIndString(module, buffer, list, item) : 0;
}

intptr_t SystemInfo(int32_t selector, int32_t argument) {
  using Fn = intptr_t (*)(int32_t, int32_t);
  return bound::myGetSystemInfo != nullptr ? Slot<Fn>(bound::myGetSystemInfo)(selector, argument)
                                           : 0;
}

void* ProcAddress(intptr_t module, const char* name) {
  return bound::myGetProcAddress != nullptr ? bound::myGetProcAddress(module, name) : nullptr;
}

intptr_t OpenCheck(int32_t kind, int32_t flags) {
  using Fn = intptr_t (*)(int32_t, int32_t);
  return bound::opXR != nullptr ? Slot<Fn>(bound::opXR)(kind, flags) : 0;
}

int16_t Verify(intptr_t document, int32_t story, char* block, char* text, int32_t count,
               intptr_t* handle) {
  using Fn = int16_t (*)(intptr_t, int32_t, char*, char*, int32_t, intptr_t*);
  return bound::veXR != nullptr ? Slot<Fn>(bound::veXR)(document, story, block, text, count, handle)
                                : 0;
}

int32_t CloseCheck(intptr_t argument) {
  using Fn = int32_t (*)(intptr_t);
  return bound::clXR != nullptr ? Slot<Fn>(bound::clXR)(argument) : 0;
}

// The window library's functions are called in the forms it exports them.
void SetWindowItemText(intptr_t window, intptr_t item, const char* text, int32_t mode) {
  // The item is narrowed to the int32_t that the library's put-text form takes.
  if (bound::pDwT != nullptr)
    Slot<WlPutTextFn*>(bound::pDwT)(window, static_cast<int32_t>(item), text, mode);
}

intptr_t SystemWindow(intptr_t libraryWindow) {
  return bound::fiWW != nullptr ? Slot<WlWindowOfFn*>(bound::fiWW)(libraryWindow) : 0;
}

intptr_t LibraryWindow(intptr_t window) {
  // The handle is passed as the uint32_t the library's form takes, so only its low 32 bits reach
  // it.
  return bound::fiWL != nullptr
             ? Slot<WlLibraryWindowFn*>(bound::fiWL)(static_cast<uint32_t>(window))
             : 0;
}

void RedrawLibraryWindow(intptr_t window) {
  // Not among the adapters' bound names: found by name through the engine's context.
  using Fn = int32_t (*)(intptr_t);
  // The pointer is cached for the life of the library once the lookup through the context
  // Global(8) succeeds. While the lookup fails, each call retries it and redraws nothing.
  static Fn redraw = nullptr;
  if (redraw == nullptr) redraw = reinterpret_cast<Fn>(ProcAddress(Global(8), "uWTL"));
  if (redraw != nullptr) redraw(window);
}

void SetCursor(int32_t cursor) {
  using Fn = int32_t (*)(int32_t);
  if (bound::mySetCursor != nullptr) Slot<Fn>(bound::mySetCursor)(cursor);
}

int32_t WindowFrame(intptr_t window, int16_t* rectangle) {
  using Fn = int32_t (*)(intptr_t, int16_t*);
  return bound::WindowFrame != nullptr ? Slot<Fn>(bound::WindowFrame)(window, rectangle) : -1;
}

int32_t ConvertEndLines(const char* source, int32_t length, char* destination, int32_t room,
                        int32_t mode) {
  using Fn = int32_t (*)(const char*, int32_t, char*, int32_t, int32_t);
  return bound::ConvertEndLines != nullptr
             ? Slot<Fn>(bound::ConvertEndLines)(source, length, destination, room, mode)
             : -1;
}

// Lets a caller tell an unbound slot from a -1 result of ConvertEndLines.
bool ConvertEndLinesBound() { return bound::ConvertEndLines != nullptr; }
void* Resource(intptr_t module, uint32_t type, int32_t id) {
  using Fn = void* (*)(intptr_t, uint32_t, int32_t);
  return bound::myGetResource != nullptr ? Slot<Fn>(bound::myGetResource)(module, type, id)
                                         : nullptr;
}

int32_t ResourceSize(intptr_t module, void* resource) {
  using Fn = int32_t (*)(intptr_t, void*);
  // Returns 0 when the slot is unbound.
  return bound::myGetResourceSize != nullptr ? Slot<Fn>(bound::myGetResourceSize)(module, resource)
                                             : 0;
}

void ReleaseResource(void* resource) {
  using Fn = int32_t (*)(void*);
  if (bound::myReleaseResource != nullptr) Slot<Fn>(bound::myReleaseResource)(resource);
}

}  // namespace net_engine
