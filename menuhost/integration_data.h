// The integration data block: what the menu host knows about the installed products and
// their adapters, condensed into one flat little-endian block that is published in shared
// memory for the suite's other processes. The block is bytes; the entry structs below are
// the in-memory form of one entry, written into and read out of the block field by field.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interfaces/integration_layout.h"
#include "interfaces/integrator_requests.h"

struct InstallationRecord;
// IntegrationData (declared in interfaces/): a heap block of INTEG_DataSize bytes.

// Byte layout of the block: interfaces/integration_layout.h (integ_layout).

struct InstallationEntry {
  int32_t kind;
  int32_t version;
  char folder[512];         // UTF-8
  char engineFile[64];      // last component of the engine library path
  char adaptersFolder[64];  // "Adaptateurs", empty for kind 4
  char productName[64];
};

struct AdapterEntry {
  char fileName[64];      // UTF-8 file name in the adapters folder
  uint32_t adapterFlags;  // second string of the adapter's registration resource
  uint32_t hostFlags;     // 0 in the block; a lookup copies the matched host's flags here
};

struct HostEntry {
  int32_t adapterIndex;
  uint32_t lowest;   // major << 16 | minor; 0 = no lower limit
  uint32_t highest;  // 0xFFFFFFFF = no upper limit
  uint32_t hostFlags;
  char pattern[32];    // program file-name pattern, '*' wildcards
  char qualifier[32];  // identity the host must match, or the standard adapter's name
};

// What a lookup knows of a host program.
struct HostDescription {
  char path[512];      // full path of the host program, UTF-8
  uint32_t version;    // major << 16 | minor
  char identity[256];  // internal or product name; empty when the host has none
};

// Results of the functions that build, search and publish the block (and of
// ADREG_ReadAdapters). The start-up passes them on as its start code, hence their values.
enum IntegDataResult : int32_t {
  kIntegDataOk = 0,
  kIntegDataNoAdapter = 6,  // no adapter in the folder; no standard adapter of that name
  kIntegDataFailed = -1,    // cannot list, grow, publish; no adapter for the host
  kIntegDataNoMemory = -2,
  kIntegDataBadArgument = -4,  // a missing output, or a count or selected index out of range
};

// Results of INTEG_MatchWildcard.
enum WildcardMatch : int32_t {
  kWildcardMatches = 0,
  kWildcardDiffers = 1,  // also for a NULL text or pattern
};

size_t INTEG_DataSize(const IntegrationData* block);
IntegrationData* INTEG_NewData();
void INTEG_FreeData(IntegrationData* block);
IntegrationData* INTEG_GrowAdapters(IntegrationData* block);
IntegrationData* INTEG_GrowHosts(IntegrationData* block);
// Append an entry, growing the block first when it is full (the block may move): the new
// entry's index, or kIntegDataFailed (also for NULL arguments).
int32_t INTEG_AddAdapter(IntegrationData** block, const AdapterEntry* entry);
int32_t INTEG_AddHost(IntegrationData** block, const HostEntry* entry);

// Header and entry readers (entries beyond the counts are not read).
const uint8_t* INTEG_DataBytes(const IntegrationData* block);
int32_t INTEG_InstallCount(const IntegrationData* block);
int32_t INTEG_SelectedIndex(const IntegrationData* block);
int32_t INTEG_AdapterCount(const IntegrationData* block);
int32_t INTEG_HostCount(const IntegrationData* block);
bool INTEG_GetInstallationEntry(const IntegrationData* block, int32_t index,
                                InstallationEntry* out);
bool INTEG_GetAdapter(const IntegrationData* block, int32_t index, AdapterEntry* out);
bool INTEG_GetHost(const IntegrationData* block, int32_t index, HostEntry* out);
// INTEG_CheckData (interfaces/integrator_requests.h) checks a block read from shared memory.

// Writes count (at most four) installation entries and the selected index into the header.
void INTEG_StoreInstallations(IntegrationData* block, const InstallationEntry* entries,
                              int32_t count, int32_t selected);

// Writes the installation entries. At most four are kept (the records come sorted, best
// first); a selected index outside them is refused with kIntegDataBadArgument.
// kIntegDataOk on success.
int32_t INTEG_SetInstallations(IntegrationData** block, const InstallationRecord* records,
                               int32_t count, int32_t selected);
// Rebuilds installation records from the block. Returns the installation count.
int32_t INTEG_GetInstallations(const IntegrationData* block, InstallationRecord* records,
                               int32_t* selected);

// Builds the block from the chosen installations and the selected one's adapters:
// kIntegDataOk and the block, or kIntegDataNoMemory, or the result of ADREG_ReadAdapters
// (kIntegDataNoAdapter, kIntegDataFailed, kIntegDataNoMemory); kIntegDataBadArgument for a
// NULL out. On failure *out is NULL.
int32_t INTEG_BuildData(const InstallationRecord* records, int32_t count, int32_t selected,
                        IntegrationData** out);

// Publishes a copy of the block in the shared memory "BrevIntegData" and keeps it mapped:
// kIntegDataOk or kIntegDataFailed. INTEG_UnpublishData removes it again; always safe to call.
int32_t INTEG_PublishData(const IntegrationData* block);
void INTEG_UnpublishData();
// The published view (NULL when nothing is published) and its size.
const IntegrationData* INTEG_PublishedData();
size_t INTEG_PublishedSize();

// Host matching.
// A WildcardMatch: the text against a pattern with '*' wildcards.
int32_t INTEG_MatchWildcard(const char* text, const char* pattern, bool ignoreCase);
// kIntegDataOk and the adapter of the best host entry for the host (with that entry's host
// flags), or kIntegDataFailed.
int32_t INTEG_FindAdapterForHost(const IntegrationData* block, const HostDescription* host,
                                 AdapterEntry* out);
// kIntegDataOk and the standard adapter of that name, or kIntegDataNoAdapter.
int32_t INTEG_FindStandardAdapter(const IntegrationData* block, const char* name,
                                  AdapterEntry* out);
