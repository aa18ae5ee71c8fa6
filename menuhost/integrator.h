// The integrator request interface: one function through which the engine and the adapters
// ask for installation facts. A selector says what is wanted and the caller's buffer
// receives it. The records below are handed by pointer inside one process (the engine, the
// adapters and the editor use the same ones): fields in their documented order, native
// pointers.
#pragma once
#include <cstdint>

#include "interfaces/engine_records.h"
#include "interfaces/integrator_requests.h"

struct IntegrationData;
struct InstallationRecord;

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

// StandardAdapterRequest: interfaces/engine_records.h (the adapters ask with it too).

// GetIntegratorData (interfaces/integrator_requests.h): where the buffer is one of the
// records above, its size is sizeof that record; a NULL buffer or a smaller one answers
// kIntegBufferTooSmall.
int32_t INTEG_GetIntegratorDataImpl(int32_t unused, int32_t selector, void* buffer, int32_t size);

// The data block provider (set through interfaces/integrator_requests.h). The menu host
// installs none, so the selectors answer as if there were no installation data.
const IntegrationData* INTEG_DataBlockProvider();

InstallationInfo* INTEG_GetInstallTable(int32_t* count, int32_t* selected);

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

// kGetStandardAdapter for a name other than "*" and "**": kIntegRecordTooOld unless the
// answers are switched on (INTEG_AnswerAdapterFileNames); then kIntegOk, the request's
// flags those of the block's adapter of that file name, or kAdapterRefused when the block
// lists none (kIntegNoDataBlock when the name cannot be converted).
int32_t INTEG_AdapterByFileName(const IntegrationData* block, StandardAdapterRequest* request);
