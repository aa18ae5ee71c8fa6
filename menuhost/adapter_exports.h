// The entries the menu host's program file exports by name, in the form the in-process
// adapters and the language modules export theirs, so that the engine can call into the
// menu host as into any of them. The menu host holds no document: almost every entry does
// nothing or reports that nothing is there. `IAmBM` marks the program file as the menu host.
// Every entry may be called from any thread; `LibMainBis` keeps its value process-wide.
#pragma once
#include <cstdint>

#include "platform/system/export.h"

// The values `VeSi` hands over in the handshake.
inline constexpr int32_t kMenuHandshake32 = 0x424D4E55;  // "UNMB" read little-endian
inline constexpr int16_t kMenuHandshake16 = 0x0302;
// `ifDL`: what asks for the module name, and the name written with its terminator.
inline constexpr int16_t kIfdlModuleNameKind = 86;
inline constexpr int32_t kIfdlModuleNameSubCode = 1;
inline constexpr char kMenuModuleName[] = "BrevoranMenu";
// `eScN`: the kind that asks for the clipboard item's label (string 54), its buffer size.
inline constexpr int16_t kEscnClipboardLabel = 1;
inline constexpr int32_t kEscnBufferSize = 256;
inline constexpr uint32_t kStrClipboardLabel = 54;
// `pDLL`: the fields of the caller's record it sets.
inline constexpr int32_t kPdllReadyOffset = 14;  // int32, set to 1
inline constexpr int32_t kPdllErrorOffset = 18;  // int16, set to 0

BREV_EXPORT void IAmBM();
BREV_EXPORT uintptr_t LibMainBis(uintptr_t handle);
BREV_EXPORT int32_t AuMy();
// A second argument of (pointer value) -1 or -2 asks nothing: 0 and nothing written.
BREV_EXPORT int16_t VeSi(int32_t* value32, int16_t* value16);
BREV_EXPORT int32_t ifDL(int16_t kind, int32_t subCode, void* buffer);
BREV_EXPORT int32_t pDLL(int32_t unused, void* record);
BREV_EXPORT int16_t eScN(int16_t kind, char* buffer);
BREV_EXPORT int32_t eGeT();
BREV_EXPORT int32_t eFiT();
BREV_EXPORT int32_t eChT();
BREV_EXPORT int32_t eScB();
BREV_EXPORT int32_t eCtC();
BREV_EXPORT void eReg();
BREV_EXPORT void ePal();
BREV_EXPORT void eUpd();
BREV_EXPORT void eIBm();
BREV_EXPORT void eWwM();
BREV_EXPORT void eCaT();
BREV_EXPORT void eCUn();
BREV_EXPORT void eMjM();
BREV_EXPORT void eFrP();
BREV_EXPORT void eCEd();
BREV_EXPORT void eCMn();

// The value `LibMainBis` kept last (0 before any call).
uintptr_t MENU_LibMainValue();
