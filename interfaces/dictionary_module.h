// Records the dictionary module (Verbomage) hands by pointer to its sibling modules, to the
// dictionary data module, to the grammar module and to its companion games module inside one
// process. Field order as the callers pass them, native pointers and handles; each record
// belongs to its caller for the duration of one call (the selection record to the dictionary
// window that owns it). Shared by the module and the stand-ins of those siblings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "interfaces/dictionary_data.h"
#include "interfaces/dictionary_entry.h"
#include "interfaces/english_records.h"
#include "interfaces/topics_module.h"

struct TextBuffer;
struct EngineList;

// The dictionary service request that the module sends to the spelling module's DiSv when it
// opens its session (the English module's record: interfaces/english_records.h). The module
// fills: the tag "iDLL", version 5, on the add the resource reference (byte 12, among the
// bytes the service does not read) and the kind 0x0800; on the open the bits 0x1 (use the
// names given) and the data path as both names.
inline constexpr int16_t kDicoServiceVersion = 5;
inline constexpr int16_t kDicoServiceKind = 0x0800;
inline constexpr int32_t kDicoServiceUseNames = 0x1;
inline constexpr size_t kDicoServiceReferenceOffset = 12;
static_assert(kDicoServiceReferenceOffset >= offsetof(DictServiceRecord, unread1) &&
              kDicoServiceReferenceOffset + sizeof(intptr_t) <=
                  offsetof(DictServiceRecord, unread1) + sizeof(DictServiceRecord::unread1));
inline void DicoSetServiceReference(DictServiceRecord* record, intptr_t reference) {
  std::memcpy(reinterpret_cast<char*>(record) + kDicoServiceReferenceOffset, &reference,
              sizeof reference);
}
inline intptr_t DicoServiceReference(const DictServiceRecord* record) {
  intptr_t reference;
  std::memcpy(&reference, reinterpret_cast<const char*>(record) + kDicoServiceReferenceOffset,
              sizeof reference);
  return reference;
}
// DiSv selectors the module uses.
enum DicoServiceSelector : int16_t {
  kDicoServiceAdd = 1,
  kDicoServiceOpen = 2,
  kDicoServiceClose = 3,
};

// The index lookup request and the entry request are in interfaces/dictionary_data.h and
// interfaces/dictionary_entry.h.

// The dictionary window's reading of the document's selection, handed to the grammar
// module's wTiP, which fills the fields it owns (the analysed word's span and codes, and the
// bytes marked as its own).
struct SelectionRecord {
  int16_t version;      // kSelectionRecordVersion, set before each reading
  int16_t spanCode;     // (selection end - start, at most 15) * 16
  intptr_t textHandle;  // given by ipGSP
  int32_t paragraph;    // given by ipGSP
  char* copy;           // the module's zero-terminated copy of the paragraph (owned)
  int32_t copyLength;
  int32_t selectionStart;   // selection start minus the paragraph's base offset
  int32_t baseOffset;       // the paragraph's base offset
  uint8_t grammar28[8];     // the grammar module's
  const char* wordStart;    // wTiP: first byte of the analysed word, inside the copy
  const char* wordEnd;      // wTiP: byte after its last byte
  uint8_t grammar44[264];   // the grammar module's
  int32_t code308;          // wTiP: grammatical code
  int32_t code312;          // wTiP: grammatical code: low byte kind, second byte sub-kind
  uint8_t grammar316[504];  // the grammar module's
};
inline constexpr int16_t kSelectionRecordVersion = 2;

// A game started from the dictionary window (the games module's InGS).
struct GameRequest {
  int16_t three;            // 3
  int16_t kind;             // 129 or 130
  intptr_t spellingModule;  // the spelling module's handle
  int16_t one;              // 1
  int16_t session;          // the DiSv session
  uint8_t reserved12[386];
  int16_t tail;  // kGameRequestTail
  uint8_t reserved400[2];
};
inline constexpr int16_t kGameRequestTail = 136;

// The document collection the module registers with the engine's document service
// (DocCollectionSpec, interfaces/topics_module.h): its folder reference is glXR(26) as read at
// iDLL, its path the collection file's.

// The dictionary data module ('DiNd'): the module binds its ifDL and its four DIC_* exports
// by name; their call forms belong to that module's own header.
using DicoDataInfoFn = intptr_t (*)(int16_t code, int32_t kind, intptr_t buffer);
// ifDL(8, 0, 0) of the dictionary data module: this bit says it serves the dictionary.
inline constexpr intptr_t kDicoDataCapability = 0x10;

// The grammar module's word analysis of a selection: non-zero when a word was analysed.
using GramWordInSelectionFn = int16_t (*)(int32_t zero, SelectionRecord* selection);
// The frequency module's word frequencies: positive when it wrote data.
using FreqWordDataFn = int16_t (*)(const char* text, TextBuffer* out, int32_t mode);

// What a game reports to the dictionary module's callback: the game's text (pattern or word),
// the title base, the number of results and where the result text (lines) is.
struct GameResult {
  uint8_t reserved0[130];
  char text[256];
  int32_t titleBase;
  int32_t count;
  char** results;
};
