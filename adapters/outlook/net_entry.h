// NetAdapter's entry and start-up: IA, called by the outside integration component with the
// EngineRecord of the chosen installation, checks the host and the system, makes the host
// object, opens the adapter framework (which makes the adapter object through request 10)
// and installs the product's entry in the host's windows. OL_AdapterRequest answers the
// framework's adapter requests; OL_Shutdown tears everything down in an order that never
// calls into freed code. Host user-interface thread only.
#pragma once
#include <cstdint>

#include "interfaces/engine_records.h"
#include "platform/system/export.h"
#include "standins/winsys/winsys_types.h"

// Statuses of IA besides framework codes.
enum IaStatus : int16_t {
  kIaOpened = 0,
  kIaNoTopLevelWindow = 0x7FFF,
  kIaWindowNotReady = 0x7FFC,
  kIaFailed = -1,
};

// Start-up error codes (numbered boot-error messages).
enum StartError : int32_t {
  kStartNoMemory = 4,
  kStartHostError = 8,
  kStartOldExplorer = 1400,
  kStartNoFibers = 1401,
};

// Close codes the framework hands to OL_Shutdown.
enum ShutdownCode : int32_t {
  kShutdownFailedOpen = 16,
  kShutdownContainerGone = 32,
  kShutdownMainParentGone = 48,
  kShutdownEngineWindowGone = 64,
};

inline constexpr uint32_t kMinimumExplorer = 0x05000000;
// The product menu's access-key candidates.
inline constexpr const char kNetMnemonicPreference[] = "BREVORAN";

extern "C" {
BREV_EXPORT int16_t IA(EngineRecord* record);
}

intptr_t OL_AdapterRequest(int32_t code, intptr_t argument);
int16_t OL_ReportStartError(int32_t code, bool beforeOpen);
int32_t OL_Shutdown(int32_t flags);
void OL_EnableUtilityWindow(bool enable);
void OL_OnWindowDestroyed(winsys::Window window);
void OL_StopCheck(bool keepChanges);
void OL_DispatchMenuCommand(uint32_t command, bool shiftAlone);

// The framework's text matching reads through the adapter's document object: 0 and the
// count read; a failure is reported and answers 1, or an adapter error's code.
int16_t OL_GuardedTextReader(intptr_t document, uint32_t start, uint32_t count, char* buffer,
                             uint32_t* read);

// The module's attach and detach (the library's constructor and destructor).
void OL_ModuleAttach(void* module);
void OL_ModuleDetach(void* module);
