// The adapter registry: every adapter library in the selected installation's adapters
// folder carries an "AdaptRegInfo" resource (id 1) naming the adapter and the host programs
// it serves. Reading it fills the adapter and host arrays of the integration data block.
//
// Resource data: two zero-terminated strings. The first is "<name>=<host patterns>", the
// second a number (decimal, 0x hexadecimal or 0 octal): the adapter flags. A host pattern
// is a double-quoted program file-name pattern with an optional "/InternalName:<value>" or
// "/ProductName:<value>" qualifier, optionally followed by "(low-high[, flags])" versions.
#pragma once
#include <cstddef>
#include <cstdint>

struct IntegrationData;
struct SysPath;

// Names of the two standard-application adapters, which serve any host.
inline constexpr const char kStandardAdapterName[] = "Standard32";
inline constexpr const char kStandardTuvoAdapterName[] = "StandardTuvo";

// Reads every adapter of the folder into the block: an IntegDataResult (integration_data.h).
// kIntegDataOk; kIntegDataNoAdapter when no file carries the resource; kIntegDataFailed when
// the folder cannot be listed (also for a NULL folder); kIntegDataNoMemory when an entry
// cannot be added.
int32_t ADREG_ReadAdapters(const SysPath* folder, IntegrationData** block);

// Results of ADREG_AddRegistration.
enum RegistrationResult : int32_t {
  kRegistrationAdded = 0,
  kRegistrationSkipped = 1,  // no '=', a name or file name too long, no readable host pattern
  kRegistrationNoMemory = -2,
};

// Adds the adapter of one library (its file name and its resource data) with its hosts: a
// RegistrationResult.
int32_t ADREG_AddRegistration(IntegrationData** block, const char* fileName, const void* data,
                              size_t size);

// Results of ADREG_ParseHostPattern.
enum HostPatternResult : int32_t {
  kHostPatternSkipped = 0,  // none at the cursor, an empty program pattern, or a field too long
  kHostPatternRead = 1,
};

// Parses one host pattern at *cursor into the outputs (pattern and qualifier fields of 32
// bytes): a HostPatternResult. The cursor always moves on, to the next pattern or to NULL.
int32_t ADREG_ParseHostPattern(const char** cursor, char* pattern, char* qualifier,
                               uint32_t* lowest, uint32_t* highest, uint32_t* flags);
