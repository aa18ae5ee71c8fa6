// The standard adapter's entry EM and its adapter side: the open of the adapter (integration
// data, document state, the framework's open), the hot-key table handed back to the caller,
// the close, the event and query commands, and the answers to the framework's adapter
// requests. One adapter per process; every entry runs on the host's user-interface thread.
#pragma once
#include <cstdint>

#include "adapters/framework/adapter_side.h"
#include "interfaces/standard_adapter.h"
#include "platform/system/export.h"

struct EngineRecord;

// How the adapter reaches the integrator: fetch the integration data into a new
// EngineRecord (0 built, 1 no integrator, 2 no installation of kind 2, 3 a request failed,
// 4 memory), ask whether the integrator accepts this module (1 yes), free the record.
struct StdIntegration {
  int32_t (*fetch)(int32_t flags, void* module, uint32_t hostWindow, EngineRecord** record);
  int32_t (*checkModule)(int32_t value, void* module);
  void (*freeRecord)(EngineRecord* record);
};
// Set once at module entry. Until it is set no integrator can be reached (fetch code 1).
void STD_SetIntegration(const StdIntegration& integration);
// The adapter's module handle (its resources and its integrator registration).
void STD_SetModule(void* module);

// Fetch codes.
enum FetchCode : int32_t {
  kFetchDone = 0,
  kFetchNoIntegrator = 1,
  kFetchNoInstallation = 2,
  kFetchRequestFailed = 3,
  kFetchNoMemory = 4,
};

// Strings of the adapter's table shown for fetch codes 1, 3, 4.
enum StdString : uint32_t {
  kStrSessionName = 0,
  kStrNoIntegrator = 272,
  kStrIntegratorFailed = 273,
  kStrNoMemory = 274,
};

// Open-state bits.
enum StdOpenState : uint32_t {
  kStdDocStateReady = 0x2,
  kStdResultsHanded = 0x80000000u,
};

BREV_EXPORT int16_t EM(EmBlock* block, DocAccessCallback callback);

int16_t DOC_OpenAdapter(EngineRecord* record, EmBlock* block, EmOpenResult* result);
int32_t DOC_Close(int32_t closeFlags);
intptr_t DOC_AdapterRequest(int32_t code, intptr_t argument);
int32_t DOC_CheckCurrentDocument(int32_t* documentSlot, int32_t command);
uint32_t DOC_OpenState();
// The adapter side's table handed to the framework at module entry.
AdapterSideRecord STD_AdapterSide();

// Command 2's event (argument: the EmBlock); answers the event's result.
int32_t DOC_HandleEvent(intptr_t block);
// The caller's hot keys from the engine's shortcuts and the modules' menu shortcuts; the
// table lives until the close (NULL with count 0 when empty).
void DOC_BuildHotKeyTable();
const EmHotKey* DOC_HotKeys(int32_t* count);
