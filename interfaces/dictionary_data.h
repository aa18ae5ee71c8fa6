// The dictionary data module ('DiNd', a sibling of the engine, outside the suite) as the
// dictionary module calls it: its capability answer, its four functions, their request record
// and results. Shared by the dictionary module, which binds the functions by name on the
// module handle the engine gives for 'DiNd', and by the stand-in of that module
// (standins/engine/sibling_dind.cpp). The records stay inside one process and belong to the
// caller for the duration of a call. The functions may be called from any engine thread;
// one session is used by one thread at a time.
#pragma once
#include <cstdint>

#include "interfaces/engine_services.h"

// ifDL(kDataCapabilitySelector, 0, 0) answers flags; kDataFunctionsBit says that the four
// functions below are offered.
inline constexpr int16_t kDataCapabilitySelector = 8;
inline constexpr int32_t kDataFunctionsBit = 0x10;

// What an index lookup asks for. Key texts are Windows-1252, zero-terminated.
struct IndexLookupRequest {
  int32_t version;        // kIndexLookupVersion
  int32_t kind;           // IndexLookupKind
  int32_t maximum;        // most lines wanted; 0 or less: none (the answer still says "cut")
  const char* key;        // the word, the reference number in decimal, or the name
  const char* secondKey;  // null, or a second key the lines must carry
  int32_t optionA;        // which lines of the key, with optionB (see the stand-in's store)
  int32_t optionB;
};
inline constexpr int32_t kIndexLookupVersion = 0x10000;

enum IndexLookupKind : int32_t {
  kLookupWord = 1,       // lines of a word key
  kLookupReference = 2,  // the line of a reference number
  kLookupName = 3,       // lines of a name, whatever their marks
};

// Results of the four functions. Anything else than kDataDone and kDataCut is a failure.
enum DataResult : int32_t {
  kDataDone = 0,
  kDataBadArgument = 1,  // null or malformed argument, unknown session, bad request version
  kDataNoStore = 2,      // session open: no store where the module keeps it, or unreadable
  kDataNoEngine = 3,     // the engine's list or text buffer functions are not bound
  kDataNotFound = 4,     // data read: no record of that key in that index
  kDataNoMemory = 5,     // a list or buffer refused to grow
  kDataCut = 102,        // lookup: more lines existed than the maximum; the first are there
};

// An opaque session value filled by DIC_SessionOpen.
using DataSession = int32_t;

// (out session, 0, 0) -> kDataDone with the session filled.
using DicSessionOpenFunction = int32_t (*)(DataSession* session, int32_t reserved1,
                                           int32_t reserved2);
// (session) -> kDataDone; the session is unknown afterwards.
using DicSessionCloseFunction = int32_t (*)(DataSession session);
// (session, index name, request, line list, 0) -> kDataDone or kDataCut. Each matching line
// (Windows-1252, TAB-separated columns: 1 the key, 2 a category letter and more, 3
// hexadecimal flags, 4 the data key) is appended to the caller's window-library list with the
// engine's "aDiL"(list, line) (answer 0 when appended), in the index's order.
using DicIndexLookupFunction = int32_t (*)(DataSession session, const char* index,
                                           const IndexLookupRequest* request, EngineList* list,
                                           int32_t reserved);
// (session, index name, data key, text buffer, 0) -> kDataDone with the record appended to
// the buffer with the engine's "n2BP": UTF-16 little-endian XML without byte-order mark and
// without XML declaration, and no terminating unit (the buffer's used length counts bytes
// and its own zero byte).
using DicDataReadFunction = int32_t (*)(DataSession session, const char* index, const char* dataKey,
                                        TextBuffer* buffer, int32_t reserved);

// The engine function the data module appends a list line with, bound by name ("aDiL").
using DataListAppendFunction = int32_t (*)(EngineList* list, const char* line);
