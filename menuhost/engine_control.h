// Starting and stopping the proofreading engine inside the menu host: the "Libs" folder on
// the PATH, the engine library of the selected installation, the module scan (with the
// network administration module and staged updates), then the engine's entries in order.
//
// The start runs as a sequence of steps; a progress record says which steps completed and
// owns what each one made (the engine record with its integrator record and installation
// table, the engine library, the loader's administration module). The stop undoes what that
// record holds. The engine record and its parts are C-heap blocks (calloc/free), as the
// engine and the other openers of the engine expect.
//
// Start, stop and the accessors run on the main thread, which also runs the engine's window
// procedure. The start-up starts the engine once; a start over a started engine stops that
// one first.
#pragma once
#include <cstdint>

struct EngineRecord;
struct InstallationRecord;
struct IntegrationData;
struct IntegratorRecord;
struct LoaderRecord;
struct SysLibrary;

// Start codes of MENU_StartEngine (values of the menu host's start code).
enum EngineStartCode : int32_t {
  kEngineStarted = 0,
  kEngineNoMemory = -2,  // the records cannot be allocated or built
  // No selected installation, or its engine library does not load (that one is then the
  // start problem of kStartEngineNotLoaded, menu_startup.h).
  kEngineNotLoaded = -1,
  kEngineEntryFailed = 12,  // InitTB_Adapt or IEPC missing, InitTB_Adapt or inXR refused
  kEngineNoSession = 14,    // inXR missing
  kEngineLoaderError = 25,  // the module loader's code (ENG_LoaderCode) is not 0
};

// Results of ENG_BuildEngineRecord.
enum EngineRecordResult : int32_t {
  kEngineRecordBuilt = 0,
  kEngineRecordNoMemory = -2,
  kEngineRecordFolderTooLong = -3,  // the adapters folder does not fit its 512-byte buffer
  kEngineRecordBadArguments = -4,   // a count or selected index out of range
};

// Loader codes ENG_ApplyStagedUpdate answers (16 bits, as the loader's own).
enum StagedUpdateCode : int16_t {
  kStagedUpdateApplied = 0,  // applied and the folder scanned again without error
  kStagedUpdateFailed = 1,   // a staged file could not be applied, or the update is asked again
  kStagedUpdateRescanFailed = 2,  // the second scan failed
};

// Results of ENG_AddLibsToPath and ENG_AppendToPath: 0, -1, or a Windows error code.
enum PathExtendResult : int32_t {
  kPathExtended = 0,        // appended, or already there
  kPathNoLibsFolder = -1,   // the "Libs" folder's path cannot be had
  kPathNoMemory = 8,        // ERROR_NOT_ENOUGH_MEMORY
  kPathEmptyFolder = 87,    // ERROR_INVALID_PARAMETER: NULL or empty folder text
  kPathValueTooLong = 111,  // ERROR_BUFFER_OVERFLOW: the result would not fit 32767 bytes
  kPathNotSet = 203,        // ERROR_ENVVAR_NOT_FOUND: no PATH, or an empty one
};

inline constexpr const char kEngineWindowClass[] = "brevoranMenu_kabo_class";
inline constexpr int32_t kLoaderKindMenuHost = 15;
inline constexpr int32_t kEngineNameBufferSize = 100;
inline constexpr int32_t kSpecialFileBufferSize = 520;
inline constexpr int32_t kEnvironmentValueSize = 32767;

// Starts the engine of the block's selected installation: an EngineStartCode. A failed start
// stops again what it had started (EEPC and FTPC when InitTB_Adapt was found, fiXR when inXR
// was found) before it returns.
int32_t MENU_StartEngine(const IntegrationData* block);
// Closes (EEPC then FTPC with the first flag, fiXR with the second, each when present) and
// unloads a loaded engine with the administration module; always frees the engine record.
void MENU_StopEngine(bool callEepcFtpc, bool callFixr);
// Frees the integrator's cached installation table, then MENU_StopEngine(true, true).
void MENU_ShutdownEngine();

// Fills the engine record (cleared first) from the installation records and stores the
// integrator record's address in it: an EngineRecordResult. The installation table and the
// folder buffer it allocates are the caller's to free with std::free (the table's strings
// first, INTEG_FreeInstallationInfo), after a failure too.
int32_t ENG_BuildEngineRecord(const InstallationRecord* records, int32_t count, int32_t selected,
                              EngineRecord* engine, IntegratorRecord* integrator);
// After the loader answered kAdminStagedUpdate: applies the staged module and its ".rsm"
// companion, then scans the folder again. A StagedUpdateCode.
int16_t ENG_ApplyStagedUpdate(void* instance, const char* folder, LoaderRecord* record);
// Appends the suite's "Libs" folder to PATH: a PathExtendResult.
int32_t ENG_AddLibsToPath();
// Appends the folder to PATH unless an item of it already names the folder (ignoring case):
// a PathExtendResult other than kPathNoLibsFolder.
int32_t ENG_AppendToPath(const char* folder);
// A new 520-byte buffer (free with std::free) holding the special path, or NULL.
char* ENG_GetSpecialFile(int32_t subSelector);
// True while MENU_StartEngine runs.
bool ENG_IsStarting();
// The window procedure of the engine's windows: nothing happens while the engine starts.
intptr_t ENG_WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The engine library and the engine record of a started engine (NULL when stopped).
SysLibrary* ENG_GetLibrary();
EngineRecord* ENG_GetEngineRecord();
// True when IEPC was told of an administration module; cleared by the stop.
bool ENG_AdminModuleLoaded();
// The kind of the selected installation of the engine record; kNoSelectedKind without
// record or table.
inline constexpr int32_t kNoSelectedKind = -1;
int32_t ENG_SelectedKind();
// The module loader's last code (sign-extended 16 bits); kept after a stop for the start
// error balloon.
int32_t ENG_LoaderCode();
