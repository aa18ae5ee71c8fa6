// The proofreading engine's entries that start and stop it, and the records handed to them.
// Shared by every caller that opens the engine (menu host, adapters) and by the engine
// stand-in. The records stay inside one process: field order as the engine expects, native
// pointers and natural alignment.
#pragma once
#include <cstddef>
#include <cstdint>

// The window procedure the engine gets for its own windows.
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

// Third argument of inXR.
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
using inXREntry = int32_t (*)(int32_t first, int32_t second, InxrRecord* record);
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
