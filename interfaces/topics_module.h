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

// What the topic viewer's collection service (XMLB_Service, operation 1) is handed: a word
// the caller keeps, then the collection's folder record.
struct TopicCollectionRequest {
  int32_t header;
  DocCollectionSpec collection;
};

// XMLB_Service(operation, name, request) -> 0 done, 1 failed.
enum TopicServiceOperation : int32_t {
  kTopicServiceRegister = 1,  // request: TopicCollectionRequest*
  kTopicServiceOpen = 2,      // request unused
};
inline constexpr int16_t kTopicServiceDone = 0;
inline constexpr int16_t kTopicServiceFailed = 1;
using TopicServiceFn = int16_t(int32_t operation, const char* name, const void* request);

// The topic viewer's window kind (template, string list and placement) and its controls.
inline constexpr int32_t kTopicViewerKind = 450;
inline constexpr int32_t kTopicSearchField = 2;
inline constexpr int32_t kTopicHitList = 17;
inline constexpr int32_t kTopicIndexView = 34;
inline constexpr int32_t kTopicPageView = 50;
