// What the rendering and working-file code needs from the rest of the dictionary module: the
// resource reference given to LibMainBis, the dictionary data module's four functions and
// the data session. The module's start fills them (after binding 'DiNd'); tests fill them
// with doubles. Read on the thread of the window event; written only while no window exists.
#pragma once
#include <cstdint>

#include "interfaces/engine_services.h"

namespace dico {

// A lookup in one index of the dictionary data module (kept in field order, native pointers).
struct DataLookupRequest {
  int32_t version;        // kDataLookupVersion
  int32_t kind;           // DataLookupKind
  int32_t maximum;        // most lines wanted
  const char* key;        // Windows-1252
  const char* secondKey;  // or null
  int32_t optionA;
  int32_t optionB;
};
inline constexpr int32_t kDataLookupVersion = 0x10000;
enum DataLookupKind : int32_t { kLookupWord = 1, kLookupReference = 2, kLookupName = 3 };
// Lookup answers: done, done with more lines than asked (treated as success), else failure.
inline constexpr int32_t kDataDone = 0;
inline constexpr int32_t kDataCut = 102;

using DataSessionOpenFn = int32_t (*)(int32_t* session, int32_t, int32_t);
using DataSessionCloseFn = int32_t (*)(int32_t session);
using DataIndexLookupFn = int32_t (*)(int32_t session, const char* index,
                                      const DataLookupRequest* request, EngineList* lines,
                                      int32_t reserved);
// The record of a data key, as UTF-16LE bytes, appended to the text buffer; 0 when read.
using DataReadFn = int32_t (*)(int32_t session, const char* index, const char* key,
                               TextBuffer* record, int32_t reserved);

struct DataModuleCalls {
  DataSessionOpenFn sessionOpen = nullptr;
  DataSessionCloseFn sessionClose = nullptr;
  DataIndexLookupFn indexLookup = nullptr;
  DataReadFn dataRead = nullptr;
};

// Set by the module's start; a null function is never called.
extern DataModuleCalls gDataCalls;
extern int32_t gDataSession;
extern intptr_t gResourceReference;

}  // namespace dico
