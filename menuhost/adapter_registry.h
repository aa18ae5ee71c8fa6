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

// Reads every adapter of the folder into the block. 0; 6 when no file carries the resource;
// -1 when the folder cannot be listed (also for a NULL folder); -2 when an entry cannot be
// added.
int32_t ADREG_ReadAdapters(const SysPath* folder, IntegrationData** block);

// Adds the adapter of one library (its file name and its resource data) with its hosts.
// 0 when added; 1 when skipped (no '=', a name or file name too long for its field, or no
// host pattern that could be read); -2 when an entry cannot be added.
int32_t ADREG_AddRegistration(IntegrationData** block, const char* fileName, const void* data,
                              size_t size);

// Parses one host pattern at *cursor into the outputs (pattern and qualifier fields of 32
// bytes). 1 when a pattern with a non-empty program pattern was read, else 0 (also for a
// pattern or qualifier too long for its field). The cursor always moves on, to the next
// pattern or to NULL.
int32_t ADREG_ParseHostPattern(const char** cursor, char* pattern, char* qualifier,
                               uint32_t* lowest, uint32_t* highest, uint32_t* flags);
