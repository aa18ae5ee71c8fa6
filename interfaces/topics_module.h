// The engine's document service as the topic viewer and the dictionary module call it
// (HmlDsr): collections of named topic texts registered by the folder record that names them.
// Shared by the callers and the engine stand-in. Records stay inside one process and belong to the
// caller for the duration of a call.
#pragma once
#include <cstddef>
#include <cstdint>

// Where a collection lies: a folder reference (0: the path is whole) and the folder's path
// (UTF-8, or Windows-1252 in the Windows path model).
struct DocCollectionSpec {
  int16_t folderReference;
  const char* path;
};
static_assert(offsetof(DocCollectionSpec, path) == 8);

// HmlDsr(selector, handle, argument, flags) -> intptr_t, by selector:
enum DocServiceSelector : int32_t {
  kDocRegister = 2,   // (2, 0, DocCollectionSpec*, flags) -> handle, negative on failure
  kDocRelease = 5,    // (5, handle, 0, 0) -> 0, negative for an unknown handle
  kDocReadTopic = 6,  // (6, handle, name, 0) -> the topic's text (zero-terminated), or 0
  kDocFreeText = 7,   // (7, handle, text, 0) -> 0
  kDocName = 17,      // (17, handle, name, 0) -> 0, negative for an unknown handle
  kDocFind = 18,      // (18, 0, name, 0) -> the handle of the collection of that name, or negative
};
using DocServiceFunction = intptr_t (*)(int32_t selector, intptr_t handle, const void* argument,
                                        int32_t flags);
inline constexpr intptr_t kDocNone = -1;
