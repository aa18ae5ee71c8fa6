// Starting and stopping the proofreading engine inside the menu host: the "Libs" folder on
// the PATH, the engine library of the selected installation, the module scan (with the
// network administration module and staged updates), then the engine's entries in order.
#pragma once
#include <cstdint>

struct EngineRecord;
struct InstallationRecord;
struct IntegrationData;
struct IntegratorRecord;
struct LoaderRecord;
struct SysLibrary;

// Start codes of MENU_StartEngine.
enum EngineStartCode : int32_t {
  kEngineStarted = 0,
  kEngineNoMemory = -2,
  kEngineNotLoaded = -1,
  kEngineEntryFailed = 12,  // InitTB_Adapt or IEPC missing, InitTB_Adapt or inXR refused
  kEngineNoSession = 14,    // inXR missing
  kEngineLoaderError = 25,
};

inline constexpr const char kEngineWindowClass[] = "brevoranMenu_kabo_class";
inline constexpr int32_t kLoaderKindMenuHost = 15;
inline constexpr int32_t kEngineNameBufferSize = 100;
inline constexpr int32_t kSpecialFileBufferSize = 520;
inline constexpr int32_t kEnvironmentValueSize = 32767;

int32_t MENU_StartEngine(const IntegrationData* block);
void MENU_StopEngine(bool callEepcFtpc, bool callFixr);
void MENU_ShutdownEngine();

int32_t ENG_BuildEngineRecord(const InstallationRecord* records, int32_t count, int32_t selected,
                              EngineRecord* engine, IntegratorRecord* integrator);
int16_t ENG_ApplyStagedUpdate(void* instance, const char* folder, LoaderRecord* record);
int32_t ENG_AddLibsToPath();
// 0 or a Windows error code: 87 empty text, 8 no memory, 203 no PATH, 111 when the result
// would not fit in 32767 bytes.
int32_t ENG_AppendToPath(const char* folder);
// A new 520-byte buffer (free with std::free) holding the special path, or NULL.
char* ENG_GetSpecialFile(int32_t subSelector);
// True while MENU_StartEngine runs.
bool ENG_IsStarting();
// The window procedure of the engine's windows: nothing happens while the engine starts.
intptr_t ENG_WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

SysLibrary* ENG_GetLibrary();
EngineRecord* ENG_GetEngineRecord();
bool ENG_AdminModuleLoaded();
int32_t ENG_SelectedKind();
int32_t ENG_LoaderCode();
