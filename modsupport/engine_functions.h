// Signatures of the engine, toolbox and window-library functions that the suite's code
// calls through name-bound slots, and the engine records they take. A bound name listed
// here gets a slot of its own type; every other bound name gets a BoundFunction slot.
// (The binding generator reads the `using` lines of the namespace below.)
#pragma once
#include <cstdint>
#include <type_traits>

#include "interfaces/engine_services.h"
#include "interfaces/engine_toolbox.h"

struct SysPath;

namespace bound_sig {
// Engine globals by index: a pointer or a value, as each caller reads it.
using glXR = intptr_t(int32_t index);
// Queries and notifications by selector (-6 and -13 answer a sibling module's handle).
using ifXR = intptr_t(int32_t selector, int32_t kind, int32_t language);
// Alert with an item of a string list, or with the text when no list is given.
using alXR = int32_t(intptr_t reference, int32_t kind, int32_t list, int32_t item,
                     const char* text);
// Time slices of a check.
using InTm = int32_t(int32_t a, int32_t b);
using IdTm = int32_t();
// Text buffers.
using NwBP = int32_t(TextBuffer* buffer);
using ClBP = int32_t(TextBuffer* buffer);
using FrBP = int32_t(TextBuffer* buffer);
using A2BP = int32_t(TextBuffer* buffer, const char* format, intptr_t argument);
using n2BP = int32_t(TextBuffer* buffer, const void* bytes, int32_t count);
// Engine lists: kNL makes an empty one (null on failure), kFL frees it; kPDiL replaces its
// lines with those of a text (LF or CR separated) and kADiL appends one line, both answering
// 0 when done; kGLOb answers a count by selector; kGCfL copies one column of a line into a
// buffer (zero-terminated, cut to its size) and answers the column's full length, or -1
// without such a line; kDLfL deletes a line; kGLDP answers the list's text (kGLOb 1020
// bytes, each line ended by a line feed), valid until the list changes.
using kNL = EngineList*();
using kFL = int32_t(EngineList* list);
using kPDiL = int32_t(EngineList* list, const char* text, int32_t length);
using kADiL = int32_t(EngineList* list, const char* line);
using kGLOb = int32_t(EngineList* list, int32_t selector);
using kGCfL = int32_t(EngineList* list, int32_t line, int32_t column, char* buffer, int32_t size);
using kDLfL = int32_t(EngineList* list, int32_t line);
using kGLDP = const char*(EngineList* list);
// Toolbox: texts of a string list, exports of a module.
using myGetIndString = int32_t(intptr_t reference, char* buffer, int32_t list, int32_t item);
using myGetProcAddress = void*(intptr_t module, const char* name);
// Engine file headers: HdRd answers where a file's data starts (negative on failure); HdWr
// writes a new file's header with `recordCount` 20-byte records and answers its size.
using HdRd = int32_t(const SysPath* path);
using HdWr = int32_t(const SysPath* path, int32_t version, int32_t reserved, int32_t recordCount,
                     const void* records);
// Preference records by key and index: RdPs answers 1 found, 2 found in an older form,
// 0 not found, and hands a copy to release with FrPf; WrPs answers 1 when stored.
using RdPs = int32_t(uint32_t key, int32_t index, void** data, int32_t* length, int32_t mode,
                     PrefByteOrderCallback callback, int32_t reserved);
using WrPs = int32_t(uint32_t key, int32_t index, const void* data, int32_t length, int32_t mode,
                     PrefByteOrderCallback callback, int32_t reserved);
using FrPf = int32_t(void* data);
// Block files: BF_LockBlocFile answers non-zero with the file in *file (lock modes 0, 1
// write, 256 read); a block's address and size by type and number, or null.
using BF_LockBlocFile = int32_t(const SysPath* path, BlocCallback callback, int32_t reserved,
                                int32_t lockMode, BlocFile** file, int32_t* second);
using BF_FreeBlocFile = int32_t(BlocFile* file);
using BF_UnlockBlocFile = int32_t(BlocFile* file);
using BF_WriteFile = int32_t(BlocFile* file);
using BF_GetBlocAddress = void*(BlocFile* file, uint32_t type, int32_t number, int32_t* size);
using BF_AddBloc = void*(BlocFile* file, uint32_t type, int32_t number, int32_t size);
// File names: the preference folder, the engine's file names by code, and a lexicon name
// adapted to a dialect; each answers non-zero when it wrote a name.
using RDPp = int32_t(char* buffer, int32_t mode);
using gLFl = int32_t(int32_t code, char* buffer);
using AdaptStdDicoNameToDialect = int32_t(char* name, int32_t dialect);
// Engine windows.
using FenetreActivee = int32_t(uint32_t window);
using GetBrevWndFlags = int32_t(uint32_t window);
// --- The dictionary module's services (interfaces/engine_toolbox.h) and window library ---
using myNewSemaphore = EngineNewSemaphoreFn;
using myWaitSemaphore = EngineWaitSemaphoreFn;
using mySignalSemaphore = EngineSignalSemaphoreFn;
using myDeleteSemaphore = EngineDeleteSemaphoreFn;
using myTickCount = EngineTickCountFn;
using myGetVol = EngineGetVolFn;
using mySetVol = EngineSetVolFn;
using myOuvrirDLL = EngineOpenLibraryFn;
using myFermerDLL = EngineCloseLibraryFn;
using RwOz = EngineReadPlacementFn;
using WwOz = EngineWritePlacementFn;
using iMeL = EngineMenuEntryFn;
using nMID = EngineMenuIdFn;
using myOpenLinkInBrowser = EngineOpenLinkFn;
using ipSiDi = EngineShowInDictionaryFn;
// Window library: the id of a window (its resource id), the first window of an id opened by
// a module, an item's index, a click dispatched to an item, closing a window.
using findWID = int32_t(uint32_t window);
using ftWW = uint32_t(intptr_t reference, int32_t id);
using fIwT = int32_t(intptr_t libraryWindow, int32_t item);
using dSdA = int32_t(uint32_t window, intptr_t libraryWindow, int32_t index, int32_t zero);
using ClWnd = int32_t(uint32_t window, int32_t a, int32_t b);
using closeKABO = int32_t(uint32_t window);
using myIsWindowVisible = int32_t(uint32_t window);
}  // namespace bound_sig

// A2BP is called in the one form the engine fixes.
static_assert(std::is_same_v<bound_sig::A2BP*, A2BPFunction>);
