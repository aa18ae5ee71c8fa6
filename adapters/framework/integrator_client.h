// The adapters' side of the integrator: finds the integrator's module (the path the menu
// server "_BrevMenuServer_" names for "getHookPath", else through the window of an older
// integrator), binds its request function, sends coded requests through that function or to
// the integrator window, builds the EngineRecord (version 7) the framework's open needs, and
// asks whether this adapter module is a registered one.
//
// Process-global: the bound request function and the integrator window. Host's user-interface
// thread only (the adapter's open); the WM_COPYDATA send blocks until the integrator window
// has answered. The loaded integrator module is never unloaded.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interfaces/engine_records.h"
#include "standins/winsys/winsys_types.h"

// Request codes of ADAPT_SendToIntegrator: bits 0xC000 choose the route.
namespace integ_route {
constexpr int32_t kRouteMask = 0xC000;
constexpr int32_t kFunctionOnly = 0xC000;   // through the bound function only
constexpr int32_t kFunctionFirst = 0x4000;  // the function when bound, else the window
constexpr int32_t kPost = 0x2000;           // window route: post instead of send
constexpr int32_t kStoreFunction = 0x7FFF;  // not sent: stores the function and the window
constexpr int32_t kRequestModulePath = 6;   // window route: answers an atom naming the module
}  // namespace integ_route

// The client's own error codes, handed back as the out result.
enum IntegratorClientError : int32_t {
  kIntegClientBadPostSize = -10003,  // posted request with a size other than 0 or 4
  kIntegClientNoFunction = -10005,   // function route asked, no function bound
  kIntegClientNoMemory = -10008,     // no memory for the WM_COPYDATA block
  kIntegClientPostFailed = -10010,
};

// The older integrator's window and what it is sent.
inline constexpr char kIntegratorWindowClass[] = "ScribaneIntegrator32";
// The event that exists while the older integrator starts ("IntégScribane-Evt_start", é in
// UTF-8).
inline constexpr char kIntegratorStartEvent[] = "Int\xC3\xA9gScribane-Evt_start";
inline constexpr uintptr_t kIntegCopyDataValue = 0x600;
inline constexpr uint32_t kIntegPostMinusOne = 0x601;  // posted, value -1: lParam the data
inline constexpr uint32_t kIntegPostValue = 0x602;     // posted, other values: lParam the value

// The header in front of a request's bytes in WM_COPYDATA: five int32, little-endian.
namespace integ_copydata {
constexpr size_t kHeaderSize = 20;
constexpr size_t kOne = 0;      // 1
constexpr size_t kValue = 4;    // the request's value
constexpr size_t kCode = 8;     // the code without kPost
constexpr size_t kSize = 12;    // the data size
constexpr size_t kOffset = 16;  // 20: where the data starts
static_assert(kOffset + 4 == kHeaderSize);
}  // namespace integ_copydata

// How long the adapter waits for each answer of the menu server: it answers at once; one that
// does not (stopped or hung) counts as no menu server.
inline constexpr int32_t kMenuServerAnswerWaitMs = 5000;

// Results of ADAPT_BindIntegrator.
enum IntegratorBindResult : int32_t {
  kIntegratorNotReached = 0,
  kIntegratorReached = 1,  // with or without a function
};

// Sets *slot (when still NULL) to "_GetIntegratorData@16" of the integrator's module: the
// module named by the menu server (answering within kMenuServerAnswerWaitMs), else by the older
// integrator's window (request 6, a global atom). A module of that path already loaded is used
// when its file name equals the path without regard to case; otherwise the module is loaded from
// the path.
int32_t ADAPT_BindIntegrator(winsys::Window window, IntegratorRequestFn* slot);

// Sends a request: 1 when it reached the integrator (function called, message sent or posted),
// 0 when not. *answer (optional) receives the integrator's answer, a client error, or 0 when
// nothing was reached. A NULL buffer counts as size 0. The window route carries data only
// towards the integrator.
int32_t ADAPT_SendToIntegrator(int32_t value, int32_t code, void* buffer, int32_t size,
                               int32_t* answer);

// Stores the window and the function (NULL allowed) for the requests that follow.
void ADAPT_SetIntegratorFunction(winsys::Window window, IntegratorRequestFn function);

// Results of ADAPT_FetchIntegrationData (EM shows 1, 3 and 4 as strings 272, 273, 274).
enum FetchIntegrationResult : int32_t {
  kIntegFetchBuilt = 0,
  kIntegFetchNoIntegrator = 1,
  kIntegFetchNoKind2 = 2,
  kIntegFetchRequestFailed = 3,  // also: the integrator has no request function
  kIntegFetchNoMemory = 4,
};
inline constexpr int32_t kAdapterInstallationKind = 2;

// Builds a new EngineRecord (version 7) for the adapter module and host window from the
// integrator's answers: the IntegratorRecord with its three 260-byte strings (those at
// offsets 24 and 28 dropped when empty), the installation table and the index of its first
// kind-2 entry. On any failure *out is NULL. Free with ADAPT_FreeEngineRecord.
int32_t ADAPT_FetchIntegrationData(int32_t flags, void* adapterModule, winsys::Window hostWindow,
                                   EngineRecord** out);
// Frees a record built by ADAPT_FetchIntegrationData (NULL allowed). The installation
// entries' strings belong to the integrator and stay.
void ADAPT_FreeEngineRecord(EngineRecord* record);

// 1 when the integrator accepts this adapter module: asked with the module's file name
// (without its folder), delivered, answered 0 and without kAdapterRefused; else 0.
int32_t ADAPT_CheckAdapterModule(int32_t value, void* adapterModule);
