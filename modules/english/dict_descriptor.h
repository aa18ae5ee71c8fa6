// One dictionary of the English module (DictDescriptor) and the process-wide table of them
// (DictTable). The lexicon reader and writer fill and save a descriptor's sections; the
// dictionary service adds, opens and closes descriptors; the module protocol, the user lists,
// the personal dictionaries and the text check read and write their own fields. Descriptors
// live at stable heap addresses (word lists point into their tables), owned by the table.
// Engine thread only.
#pragma once
#include <cstdint>

#include "modsupport/engine_functions.h"
#include "modules/english/lexicon_format.h"
#include "modules/wordlist/word_list.h"

// The owner's callback: (82, 0, "VaDAs") at add, (-999, 0, language) at add, (28, naming
// selector, DictNameQuery*) for file names. Answers are pointer-sized.
using DictHostCallback = intptr_t (*)(int32_t code, int32_t selector, void* argument);
// A dictionary's word validator (word, code bytes, selector with the index in bits 8-15).
using DictValidator = int32_t (*)(const char* word, const uint8_t* codes, int32_t selector);

// Flags of kindAndFlags (the low byte is the kind).
enum : int16_t {
  kDictKindMask = 0xFF,
  kDictMultiWord = 0x100,
  kDictExtraBytes = 0x200,
  kDictKindLocked = 0x800,
  kDictAlertsOn = int16_t(0x8000),  // in the add request only
};
// Bits of stateBits.
enum : int16_t {
  kDictUserFlag = 0x2,
  kDictEnabledForChecking = kDictUserFlag,  // what the user flag means to the analyses
  kDictHasCallback = 0x4,
  kDictKind0To3 = 0x8,
  kDictRecordBound = 0x10,
};

constexpr int kDictAnalysisBufferSize = 256;
constexpr int kDictFormBytesSize = 256;

struct DictDescriptor {
  uint8_t header[kLexBlockSize];  // the block as read, native byte order
  int32_t loadFlags;
  WordList* mainList;
  WordList* list0x200;
  WordList* list0x2;
  WordList* list0x4;
  WordList* list0x800;
  WordList* userList1;
  WordList* list0x400;
  WordList* scratchList;
  WordList* userList2;
  WordList* list0x2000;
  uint8_t* taggedChain;
  char* prefixBlock;
  uint8_t charToCode[kLexCharToCodeSize];
  uint8_t codeToChar[kLexCodeToCharSize];
  uint8_t terminations[kLexTerminationsSize];
  uint8_t table0x40[kLexTable0x40Size];
  uint8_t codeFlags[kLexCodeFlagsSize];
  int32_t prefixTextLength;
  char* prefixText;
  char* userText;
  uint8_t checkMarks[2];
  void* searchCache;
  TextBuffer searchCacheList;
  int16_t dialect;
  int16_t kindAndFlags;
  int16_t stateBits;
  int16_t openCount;
  DictValidator validator;
  DictHostCallback hostCallback;
  const uint8_t* hostCodeTable;
  // Analysis scratch: per-dictionary results of the word analysis and the text check.
  WordList* externalList;  // descriptor 0: the external word list (its own slot)
  int16_t resultCode;
  int16_t resultSecond;
  uint8_t resultHint;
  uint8_t summary[2];
  int16_t firstKnowingDict;  // descriptor 0: the first dictionary that knew the word
  uint8_t analyses[kDictAnalysisBufferSize];
  uint8_t formBytes[kDictFormBytesSize];
  int32_t consumed;
  const char* textLimit;
  int16_t extraLength;
  int16_t extraCount;
  uint8_t* extraData;
};

// Field accessors of the block kept in `header` (native order).
int16_t DICT_HeaderVersion(const DictDescriptor* d);
int32_t DICT_SectionBits(const DictDescriptor* d);
void DICT_SetSectionBits(DictDescriptor* d, int32_t bits);
int16_t DICT_XprsEntry(const DictDescriptor* d);
void DICT_SetXprsEntry(DictDescriptor* d, int16_t entry);
inline int DICT_Kind(const DictDescriptor* d) { return d->kindAndFlags & kDictKindMask; }

// A new zeroed descriptor (null without memory); freed with DICT_Free, which also frees
// every list and heap block it holds.
DictDescriptor* DICT_New();
void DICT_FreeContents(DictDescriptor* d);
void DICT_Free(DictDescriptor* d);

// The process-wide table. Descriptors are separate heap records so that growing the table
// never moves them.
struct DictTable {
  DictDescriptor** items;
  int32_t count;
  int32_t capacity;
};
DictTable& DICT_Table();
// The descriptor of an index, or null when the index is invalid (bit 15 set, or not below
// the count).
DictDescriptor* DICT_Get(int16_t index);
// The descriptor's index in the table, or -1.
int16_t DICT_IndexOf(const DictDescriptor* d);
// Appends a new zeroed descriptor; its index, or -1 without memory.
int16_t DICT_Add();
// Frees every descriptor and the table.
void DICT_FreeTable();
