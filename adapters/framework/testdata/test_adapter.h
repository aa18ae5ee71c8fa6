// The test API of the framework's test adapter module (exports looked up by name): the
// adapter side's request answers come from a table the test sets, every request and call of
// the adapter's own exports is recorded, and the framework's open and close are reachable.
#pragma once
#include <cstdint>

struct AdapterOpenRecord;

// Codes recorded beside the adapter requests for calls of the adapter's exports.
inline constexpr int32_t kTestCallECMn = 1000;
inline constexpr int32_t kTestCallClose = 1001;  // the adapter side's clean-up (DOC_Close)

// Request 8 (the documents that exist at open): with a window set, lists it alone.
inline constexpr int32_t kReqExistingDocuments = 8;
using TestAdapterSetExistingWindowFn = void (*)(uint32_t window);
using TestAdapterSetAnswerFn = void (*)(int32_t code, intptr_t answer);
using TestAdapterRequestsFn = int32_t (*)(int32_t* codes, int32_t max);  // count, in order
using TestAdapterClearFn = void (*)();
using TestAdapterOpenFn = int16_t (*)(AdapterOpenRecord* record, uint32_t options);
using TestAdapterCloseFn = int32_t (*)(int32_t flags);
using TestAdapterStateFn = int32_t (*)();
using TestAdapterProgressFn = uint32_t (*)();
using TestAdapterLastCloseFlagsFn = int32_t (*)();
using TestAdapterDeferCloseFn = void (*)(int32_t flags);
using TestAdapterModuleFn = void* (*)();
using TestAdapterHooksFn = int32_t (*)();
using TestAdapterPrivateWindowFn = uint32_t (*)();
