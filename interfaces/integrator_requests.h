// What an outside component loaded beside the menu host (the hook library) reaches of the
// integrator-request library it links: the request entry, where the requests read the
// integration data from, and the published block — its name, its POSIX object name in this
// runtime, and the check a block mapped from shared memory must pass before use.
#pragma once
#include <cstddef>
#include <cstdint>

struct IntegrationData;  // opaque: the integration data block

// The exported request function (also reachable as _GetIntegratorData@16).
extern "C" int32_t GetIntegratorData(int32_t unused, int32_t selector, void* buffer, int32_t size);

// Where the installation and adapter selectors read the integration data from.
typedef const IntegrationData* (*IntegDataProviderFn)();
void INTEG_SetDataBlockProvider(IntegDataProviderFn provider);
// Frees the installation table the requests built (call before the provider's data goes).
void INTEG_FreeInstallTable();

// The shared memory the menu host publishes the block in.
inline constexpr const char kIntegDataSharedName[] = "BrevIntegData";
// Its POSIX object name in this runtime folder: 0, or -1 when it does not fit the buffer.
int32_t INTEG_PublishedObjectName(char* buffer, int32_t size);
// True when `size` bytes hold a consistent block (sizes, counts within capacities, the arrays
// within the bytes).
bool INTEG_CheckData(const uint8_t* bytes, size_t size);

// Whether kGetStandardAdapter also answers an adapter asking with its own file name
// (accepted with its flags when the data block lists it, else refused with kAdapterRefused
// of interfaces/engine_records.h). Off unless switched on; the hook library turns it on.
void INTEG_AnswerAdapterFileNames(bool on);
