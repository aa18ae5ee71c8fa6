// Records the English module (Anglomorph) exchanges by pointer with the engine and other
// modules inside one process: the dictionary service's request record and information blocks
// (the sibling items and the proper-name parameters are in english_module.h). They
// keep their documented field order with native pointers and handles. Owned by the caller
// for the duration of one call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interfaces/english_module.h"

// A four-character code as one number, first character in the high byte ('Gram' =
// 0x4772616D).
constexpr uint32_t EnglishFourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}
// A two-character dialect or language code as it lies in memory: first character in the low
// byte ("FR" = 0x5246).
constexpr int16_t EnglishTwoCC(const char (&s)[3]) {
  return int16_t(uint16_t(uint8_t(s[1])) << 8 | uint8_t(s[0]));
}

inline uint32_t SiblingKind(const SiblingModuleItem& item) {
  return uint32_t(uint8_t(item.kind[0])) << 24 | uint32_t(uint8_t(item.kind[1])) << 16 |
         uint32_t(uint8_t(item.kind[2])) << 8 | uint32_t(uint8_t(item.kind[3]));
}

// The owner's callback of a dictionary: (82, 0, "VaDAs"), (-999, 0, language name), (28,
// naming selector, name query). Answers are pointer-sized.
using DictHostCallback = intptr_t (*)(int32_t code, int32_t selector, void* argument);

// The request record of DiSv. Fields named after what each selector reads or writes.
struct DictServiceRecord {
  int32_t requestFlags;  // 0x1 quiet close/reopen of a dictionary that is not open
  char tag[4];           // "iDLL"
  int16_t version;
  uint8_t unread1[12];
  int16_t index;             // out: selectors 1 and 7
  int16_t kindAndFlags;      // in 1, in 5 (bits 0x2), out 2
  int16_t extraEntryLength;  // out 2, in 11
  void* infoBlock;           // in 7
  int32_t buildNumber;       // out 2
  uint8_t unread2[6];
  DictHostCallback hostCallback;  // in 1
  int32_t bits;                   // in 2, 5, 7, 10, 11; out 2
  int16_t targetList;             // in 9: 1-7
  int16_t result;                 // out 9, 10
  const char* source;             // in 9
  const char* terminations;       // in 9
  const char* options;            // in 9
  const char* mainName;           // in 2, 10
  const char* secondName;         // in 2, 10
  const char* thirdName;          // in 10
};
static_assert(offsetof(DictServiceRecord, tag) == 4 && offsetof(DictServiceRecord, version) == 8 &&
              offsetof(DictServiceRecord, index) == 22);

struct TextBuffer;

// Information blocks of DiSv 7, by sub-selector.
struct DictStatisticsBlock {  // 0: elements 1-10 filled (count, second count per class)
  int32_t values[11];
};
struct DictListDescription {  // 2
  int16_t unused0;
  int16_t targetList;  // in
  int16_t version;
  int16_t baseEntryLength;
  int16_t lengthIncrement;
  int16_t lengthMask;
  int16_t extraEntryLength;
  int16_t flags;
  int16_t extWord;
  int16_t unused18;
  int32_t wordCount;
  int32_t dataSize;
  int32_t buildNumber;
};
static_assert(offsetof(DictListDescription, wordCount) == 20 &&
              offsetof(DictListDescription, buildNumber) == 28);
struct DictListingBlock {  // 3
  int16_t version;
  int16_t bufferChoice;  // 1 shared, 2 release the shared, 3 the caller's (version 2 or more)
  int16_t unused4;
  uint8_t operation;         // 0 look-up, 1 enumeration, 2 raw entries
  uint8_t describe;          // 1: describe each line's codes; 2 set by raw entries
  const char* word;          //
  const char* query;         //
  int32_t lineCount;         // out
  const char* sharedText;    // out
  TextBuffer* callerBuffer;  // version 2 or more
};

// Call form of every module's ifDL (the English module's own and its siblings').
using ModuleInfoFunction = ModuleInfoEntry;

// The argument record of the English module's gSfA, passed by value: the dictionary (a
// pointer to its 16-bit index; null for dictionary 0; AnalysisRequestAllDicts(), the value -1,
// for all dictionaries), the word, the code kind of okFT (0: no filter), where the 16-bit
// result goes (or null), the 256-byte output (an analysis list or a copy of the word; or null)
// and the flags.
struct AnalysisRequest {
  int16_t* dictionary;
  char* word;
  int16_t kind;
  int16_t* result;
  uint8_t* output;
  int32_t flags;
};
inline int16_t* AnalysisRequestAllDicts() { return reinterpret_cast<int16_t*>(intptr_t{-1}); }

// One error of the text check as the engine keeps it and the English module explains,
// corrects and applies it (geDi, fmWo, fEiC, csEL). Owned by the engine; handed by pointer
// inside the process (native pointers, the fields in this order).
constexpr int kErrorItemTextSize = 256;
struct ErrorItem {
  int16_t errorCode;
  uint8_t unused2[2];
  char* word;     // a leading byte 1: already replaced; a byte 3 ends the part to locate
  char* context;  // the sentence that holds the word
  char* extra;    // the alternatives of codes 40 and 45, or null
  int16_t flags;  // ErrorItemFlags
  char explanation[kErrorItemTextSize];
  char corrections[kErrorItemTextSize];  // lines separated by LF
  char label[kErrorItemTextSize];        // the first correction, or the word itself
  int16_t wordStart;                     // in the context, in bytes
  int16_t wordLength;
};
static_assert(offsetof(ErrorItem, word) > offsetof(ErrorItem, errorCode) &&
              offsetof(ErrorItem, flags) == offsetof(ErrorItem, extra) + sizeof(char*) &&
              offsetof(ErrorItem, corrections) ==
                  offsetof(ErrorItem, explanation) + kErrorItemTextSize &&
              offsetof(ErrorItem, wordStart) == offsetof(ErrorItem, label) + kErrorItemTextSize);
enum ErrorItemFlags : int16_t {
  kErrorSure = 0x1,         // the first correction is a sure replacement
  kErrorForms = 0x2,        // forms are present, or the item is of the forms kind
  kErrorCorrections = 0x8,  // corrections are present
  kErrorLocated = 0x10,     // set with kErrorForms by fEiC
};
