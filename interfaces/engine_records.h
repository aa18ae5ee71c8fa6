// The proofreading engine's entries that start and stop it, and the records handed to them.
// Shared by every caller that opens the engine (menu host, adapters) and by the engine
// stand-in. The records stay inside one process: field order as the engine expects, native
// pointers and natural alignment.
#pragma once
#include <cstddef>
#include <cstdint>

// The window procedure the engine gets for its own windows (the engine registers its class
// with the window system, which calls it with the window's handle).
using EngineWindowProc = intptr_t (*)(void* window, uint32_t message, uintptr_t wParam,
                                      intptr_t lParam);

// Window block of InitTB_Adapt; the caller zero-fills it first.
struct EngineInitBlock {
  int32_t version;              // kEngineInitBlockVersion
  int32_t flags;                // 8 from the menu host
  void* instance;               // in: the caller's module handle; out: the engine's instance
  void* container;              // document container
  void* mainWindow;             // host main window
  const char* windowClass;      // class name for the engine's windows
  EngineWindowProc windowProc;  // procedure for those windows
  intptr_t reserved1[4];
  void* engineRecord;  // the caller's EngineRecord
  void* privateWindow;
  intptr_t reserved2[5];
};

// Argument of InitTB_Adapt.
struct EngineInitRecord {
  int32_t version;  // kEngineInitRecordVersion
  int32_t reserved[3];
  EngineInitBlock* block;
};

// Argument of IEPC.
struct IepcRecord {
  int16_t version;  // kIepcRecordVersion
  int32_t reserved;
  void* engineModule;  // the engine library's module handle
  void* instance;      // the instance value InitTB_Adapt wrote into its block
  void* adminModule;   // the network administration module, or null
};

// Third argument of inXR for a session with a parent: {1, parent session, EngineRecord}.
struct InxrRecord {
  int32_t version;  // 1
  int32_t flags;    // 0x300
  void* engineRecord;
};

inline constexpr int32_t kEngineInitRecordVersion = 2;
inline constexpr int32_t kEngineInitBlockVersion = 9;
inline constexpr int16_t kIepcRecordVersion = 3;
inline constexpr int32_t kInxrFirstArgument = int32_t(0x80010000u);
inline constexpr int32_t kInxrRecordVersion = 1;
inline constexpr int32_t kInxrRecordFlags = 0x300;

static_assert(offsetof(EngineInitBlock, instance) == 8 &&
              offsetof(EngineInitBlock, windowProc) == 40 &&
              offsetof(EngineInitBlock, engineRecord) == 80 &&
              offsetof(EngineInitBlock, privateWindow) == 88 && sizeof(EngineInitBlock) == 136);
static_assert(offsetof(EngineInitRecord, block) == 16 && sizeof(EngineInitRecord) == 24);
static_assert(offsetof(IepcRecord, engineModule) == 8 && offsetof(IepcRecord, adminModule) == 24 &&
              sizeof(IepcRecord) == 32);
static_assert(offsetof(InxrRecord, engineRecord) == 8 && sizeof(InxrRecord) == 16);

// Entries looked up by name in the engine library. Results: 0 in the low 16 bits is success.
using InitTB_AdaptEntry = int32_t (*)(EngineInitRecord* record);
using IEPCEntry = int32_t (*)(IepcRecord* record);
// context: an InxrRecord (a session with a parent) or the caller's EngineRecord.
using inXREntry = int32_t (*)(int32_t mode, const char* name, const void* context);
using EEPCEntry = int32_t (*)();
using FTPCEntry = int32_t (*)();
using fiXREntry = int32_t (*)(int32_t mode);

inline constexpr char kEntryInitTB_Adapt[] = "InitTB_Adapt";
inline constexpr char kEntryIEPC[] = "IEPC";
inline constexpr char kEntryinXR[] = "inXR";
inline constexpr char kEntryEEPC[] = "EEPC";
inline constexpr char kEntryFTPC[] = "FTPC";
inline constexpr char kEntryfiXR[] = "fiXR";

// How the engine answers a name: the function's address, or null for a name it does not
// know. context is the value the engine passed beside the resolver.
using EngineNameResolver = void* (*)(intptr_t context, const char* name);

// The integrator request function and the records that name the installations (built by
// the menu host's integrator, read by the engine and the adapters).
// int32 ignored, selector, buffer, buffer size in bytes.
typedef int32_t (*IntegratorRequestFn)(int32_t, int32_t, void*, int32_t);

enum IntegratorSelector : int32_t {
  kGetIntegratorRecord = 0xC100,
  kGetMainFolder = 0xC101,
  kGetAdaptFolder = 0xC102,
  kGetAdaptCustomData = 0xC105,
  kGetInstallCount = 0xC106,
  kGetInstallTable = 0xC107,
  kGetReserved = 0xC109,
  kGetStandardAdapter = 0xC10A,
  kGetSpecialBrevFileDefault = 0xC10B,
  kGetSpecialBrevFile = 0xC10C,
  kRereadHostList = 260,
  kGetHostCount = 0x4108,
};


constexpr uint32_t kIntegratorRecordVersion = 3;
constexpr uint32_t kIntegratorFlags = 0x5010000;
// The size of each string buffer a caller of kGetIntegratorRecord hands in.
constexpr int32_t kIntegratorStringSize = 260;

struct IntegratorRecord {
  uint32_t version;             // 3; a caller of kGetIntegratorRecord puts its own here
  uint32_t flags;               // 0x5010000
  IntegratorRequestFn request;  // the integrator request function
  // The integrator's window, which a host may hand the foreground to (0: none).
  uint32_t integratorWindow;
  int32_t reserved16;  // not copied by kGetIntegratorRecord
  char* configPath;    // Windows-1252: program folder + "\dummy.ini"
  char* text24;        // NULL in the menu host
  char* text28;        // NULL in the menu host
};

struct InstallationInfo {
  int32_t kind;
  int32_t reserved4;
  char* folder;          // Windows-1252, ending with "\"
  char* adaptersFolder;  // Windows-1252, ending with "\"; a lone "\" without one
  char* productName;
  char* productName2;  // second copy
  char* reserved24;
  uint8_t reserved28[12];
};

struct EngineRecord {
  int32_t version;  // 7
  IntegratorRecord* integrator;
  int32_t flags;  // 0 in the menu host
  uint32_t hostVersion;  // the host program's file version: major << 16 | minor
  intptr_t instance;    // the instance value InitTB_Adapt gives back
  void* ownerModule;    // module handle of the owner
  uint32_t hostWindow;  // 0 in the menu host
  int32_t reserved28;
  char* adaptersFolder;  // 512-byte buffer: the selected installation's adapters folder
  int32_t selectedKind;
  InstallationInfo* installations;
  uint16_t installCount;
  uint16_t selectedIndex;
  uint16_t hostKind;  // the value of the registration pattern the host matched
  uint8_t reserved50[14];
};
constexpr int32_t kEngineRecordVersion = 7;
constexpr int32_t kEngineFolderBufferSize = 512;

// The record of kGetStandardAdapter. The menu host answers the names "*" (Standard32) and
// "**" (StandardTuvo); an adapter asks with its own file name (version 1) whether the
// integrator accepts it: refused when the flags come back with kAdapterRefused.
struct StandardAdapterRequest {
  int32_t reserved0;      // not read; an adapter puts kAdapterModuleRequestVersion here
  const char* name;       // in: "*", "**" or a file name; out: the adapter's file name
  uint32_t adapterFlags;  // out
  void* reserved;         // out: NULL
};
constexpr int32_t kAdapterModuleRequestVersion = 1;
constexpr uint32_t kAdapterRefused = 0x10000;
