// The integrator request interface: one function through which the engine and the adapters
// ask for installation facts. A selector says what is wanted and the caller's buffer
// receives it. The records below are handed by pointer inside one process (the engine, the
// adapters and the editor use the same ones): fields in their documented order, native
// pointers.
#pragma once
#include <cstdint>

struct IntegrationData;
struct InstallationRecord;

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

enum IntegratorResult : int32_t {
  kIntegOk = 0,
  kIntegFailed = -1,         // the export's answer for kIntegNotServed; a special file not made
  kIntegNotServed = -10002,  // selector or sub-selector not recognised, or not served
  kIntegBadBufferSize = -10003,
  kIntegNoInstallData = -10006,
  kIntegRecordTooOld = -10007,  // also: no standard adapter of that name
  kIntegNoDataBlock = -10009,   // also: a text conversion failed
  kIntegBufferTooSmall = -10012,
  kIntegNoAdapterPath = -10013,
};

// Sub-selectors of kGetSpecialBrevFile.
enum SpecialFileSelector : int32_t {
  kSpecialBootErrors = 1,  // "\Res\BootErrors.ini"
  kSpecialIntegratorFolder = 100,
  kSpecialMainFolder = 101,
  kSpecialResFolder = 102,
  kSpecialSystemFolder = 103,
  kSpecialLibsFolder = 104,
  kSpecialTuvoBundle = 200,
  kSpecialStandardAdapter = 300,
  kSpecialStandardTuvoAdapter = 301,
};

constexpr uint32_t kIntegratorRecordVersion = 3;
constexpr uint32_t kIntegratorFlags = 0x5010000;
// The size of each string buffer a caller of kGetIntegratorRecord hands in.
constexpr int32_t kIntegratorStringSize = 260;

struct IntegratorRecord {
  uint32_t version;             // 3; a caller of kGetIntegratorRecord puts its own here
  uint32_t flags;               // 0x5010000
  IntegratorRequestFn request;  // the integrator request function
  int32_t reserved12;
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
  int32_t reserved12;
  intptr_t instance;    // the instance value InitTB_Adapt gives back
  void* ownerModule;    // module handle of the owner
  uint32_t hostWindow;  // 0 in the menu host
  int32_t reserved28;
  char* adaptersFolder;  // 512-byte buffer: the selected installation's adapters folder
  int32_t selectedKind;
  InstallationInfo* installations;
  uint16_t installCount;
  uint16_t selectedIndex;
  uint8_t reserved48[16];
};
constexpr int32_t kEngineRecordVersion = 7;
constexpr int32_t kEngineFolderBufferSize = 512;

inline constexpr int32_t kSpecialFileRequestVersion = 1;
// The installation index of a request for the current installation.
inline constexpr int32_t kCurrentInstallation = -1;

struct SpecialFileRequest {
  int32_t version;       // 1; not read
  int32_t installIndex;  // -1; 300/301 write the selected installation's kind here
  int32_t subSelector;
  char* buffer;
  int32_t bufferSize;  // 300/301 write the size needed or used here
};

struct StandardAdapterRequest {
  int32_t reserved0;
  const char* name;       // in: "*" (Standard32) or "**" (StandardTuvo); out: file name
  uint32_t adapterFlags;  // out
  void* reserved;         // out: NULL
};

// The exported request function (also reachable as _GetIntegratorData@16). Where the buffer
// is one of the records above, its size is sizeof that record; a NULL buffer or a smaller
// one answers kIntegBufferTooSmall.
extern "C" int32_t GetIntegratorData(int32_t unused, int32_t selector, void* buffer, int32_t size);
int32_t INTEG_GetIntegratorDataImpl(int32_t unused, int32_t selector, void* buffer, int32_t size);

// Where the installation and adapter selectors read the integration data from. The menu host
// installs none, so they answer as if there were no installation data.
typedef const IntegrationData* (*IntegDataProviderFn)();
const IntegrationData* INTEG_DataBlockProvider();
void INTEG_SetDataBlockProvider(IntegDataProviderFn provider);

InstallationInfo* INTEG_GetInstallTable(int32_t* count, int32_t* selected);
void INTEG_FreeInstallTable();

// Results of INTEG_BuildIntegratorRecord and INTEG_BuildInstallationInfo.
enum IntegRecordResult : int32_t {
  kIntegRecordBuilt = 0,
  kIntegRecordNoMemory = -2,  // a string cannot be allocated; the entries filled so far stay
};

// Fills the record: version, flags, the request function and the configuration path (an
// empty string when memory is short). Always kIntegRecordBuilt.
int32_t INTEG_BuildIntegratorRecord(IntegratorRecord* record);
// Frees the record's three strings (C heap) and clears them; not the record.
void INTEG_FreeIntegratorRecord(IntegratorRecord* record);
// Fills count entries of the table from the records: an IntegRecordResult. The strings are
// C-heap blocks; INTEG_FreeInstallationInfo frees them (after a failure too).
int32_t INTEG_BuildInstallationInfo(const InstallationRecord* records, int32_t count,
                                    InstallationInfo* table);
// Frees the strings of count entries and clears the entries; not the table.
void INTEG_FreeInstallationInfo(int32_t count, InstallationInfo* table);
