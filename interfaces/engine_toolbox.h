// Call forms of the toolbox and engine services the dictionary module binds by name and the
// engine stand-in serves: semaphores, the tick count, the current folder and module loading,
// window placements, menu entries, links, and the engine's own show-in-dictionary request.
// Function types (not pointers): modsupport/engine_functions.h names the slots after them.
#pragma once
#include <cstdint>

// A counting semaphore of the host: made with its initial count (0 on failure); a wait takes
// one count within the time-out in milliseconds (0 taken, 1 timed out, negative bad handle);
// a signal gives one back; deleting frees it. Any thread.
using EngineNewSemaphoreFn = intptr_t(int32_t count);
using EngineWaitSemaphoreFn = int32_t(intptr_t semaphore, int32_t timeout);
using EngineSignalSemaphoreFn = int32_t(intptr_t semaphore);
using EngineDeleteSemaphoreFn = int32_t(intptr_t semaphore);
inline constexpr int32_t kSemaphoreForever = 0x7FFFFFFF;
inline constexpr int32_t kSemaphoreTaken = 0;
inline constexpr int32_t kSemaphoreTimedOut = 1;

// Milliseconds of the engine's clock; wraps at 2^32.
using EngineTickCountFn = uint32_t();

// The current folder is a value of the engine (never the process's working folder): myGetVol
// copies it into a buffer of kVolumeSize bytes (0 done), mySetVol replaces it (0 done).
// myOuvrirDLL loads a library named relative to the current folder (or by an absolute path):
// 0 and the handle, else non-zero; myFermerDLL unloads it.
inline constexpr int32_t kVolumeSize = 1024;
using EngineGetVolFn = int32_t(char* folder);
using EngineSetVolFn = int32_t(const char* folder);
using EngineOpenLibraryFn = int32_t(const char* name, intptr_t* handle, int32_t flags);
using EngineCloseLibraryFn = int32_t(intptr_t handle);

// Window placements by (key, window id, part): RwOz answers the 32-bit value and fills the
// 16-bit one, both kNoPlacement halves when nothing is stored; WwOz stores both.
using EngineReadPlacementFn = int32_t(int32_t zero, const char* key, int32_t windowId,
                                      int16_t* value16, int32_t part);
using EngineWritePlacementFn = int32_t(int32_t zero, const char* key, int32_t windowId,
                                       int32_t value32, int16_t value16, int32_t part);
inline constexpr int16_t kNoPlacement = -10000;

// A menu entry of a module: (kind, text, position, command word); 0 when added. nMID answers
// the menu id the entries are placed under.
using EngineMenuEntryFn = int32_t(int32_t kind, const char* text, int32_t position,
                                  int32_t commandWord);
using EngineMenuIdFn = int32_t(int32_t zero);

// Opens an address in the user's browser: 0 done.
using EngineOpenLinkFn = int32_t(const char* address);

// The engine's own handling of a show-in-dictionary request, asked first by a module's SiDi:
// non-zero when the engine took it.
using EngineShowInDictionaryFn = int16_t(intptr_t reference, int32_t context, int16_t flags,
                                         const char* word, int16_t options, int32_t extra);

// ifXR for the selectors that take an address as their third argument (89: a folder atom
// written through it). The engine's ifXR reads the full pointer width of that argument and
// only its low 32 bits for the other selectors.
using EngineQueryAddressFn = intptr_t(int32_t selector, int32_t kind, intptr_t address);

// A module's resources: myResFileLoc(reference, out file, 0) -> 0 when the module's resource
// file is found (then the reference to read it by); myGetResource(file, four-character type,
// id) -> the resource's bytes or null; myGetResourceSize(file, resource) -> its size.
using EngineResFileLocFn = int32_t(intptr_t reference, intptr_t* file, int32_t zero);
using EngineGetResourceFn = void*(intptr_t file, uint32_t type, int32_t id);
using EngineGetResourceSizeFn = int32_t(intptr_t file, void* resource);
// A window of a kind opened by a module's resource file (ftWL), 0 when none.
using EngineFindKindWindowFn = uint32_t(intptr_t file, int32_t kind);
