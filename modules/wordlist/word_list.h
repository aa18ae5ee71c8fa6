// Compressed word list: a letter tree packed into one byte block, one byte per node, with the
// grammatical code entries of each word stored right behind the node of its last letter.
// The English module, the word-games module and the proper-name module each compile this
// library in and exchange WordList pointers.
//
// Node coding of `data`: a level is a run of sibling nodes in increasing code order. A node is
// its node byte (low six bits: character code; 0x40: a skip field follows, a next sibling
// exists; 0x80: code entries follow), the skip field, the entries (separated by one 0 byte),
// then its children. Skip fields count the bytes from their own end to the next sibling and
// come in three big-endian forms: 1..255 in one byte; 0 then 16 bits (first byte not 0);
// 0 then 32 bits (first byte 0). A digit d is stored as a backslash node with a child for the
// letter d + 0x31.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/system/export.h"

// Flag bits of WordList::flags.
enum : uint8_t {
  kWLOwnTables = 0x02,     // the two character tables belong to the list (read from its file)
  kWLUseCodeFlags = 0x04,  // entry lengths consult codeFlags
  kWLTailText = 0x08,      // the list carries tailText
  kWLChained = 0x10,       // the list carries chainedList
  kWLExtHeader = 0x20,     // the extended header is present
  kWLTablesRead = 0x40,    // the tables were read from a file
  kWLOldFormat = 0x80,     // old-format list
};

// Per-code flag bits (codeFlags, indexed by an entry's first byte).
enum : uint8_t {
  kCodeExtraByte = 0x02,  // the entry carries one extra byte
  kCodeTwoByte = 0x04,    // the entry's length is its second byte plus one
  kCodeMarked = 0x08,     // the second byte is a capitalisation mode
};

// The extended header (kWLExtHeader): kept and written back unchanged.
struct WordListExtHeader {
  uint8_t extraEntryLength;  // added to every entry's length
  uint8_t extByte;
  int16_t extWord;
  int32_t buildNumber;
  int32_t extLong1;
  int32_t extLong2;
};

struct WordListSearchIndex;

struct WordList {
  int16_t version;
  int8_t lengthIncrement;
  int8_t baseEntryLength;
  uint8_t lengthMask;
  uint8_t flags;
  int32_t wordCount;
  int32_t dataSize;
  WordListExtHeader ext;
  uint8_t* data;
  int32_t dataCapacity;
  uint8_t* charToCode;  // 256 bytes
  uint8_t* codeToChar;  // 64 bytes
  uint8_t entryLengthTable[256];
  const uint8_t* codeFlags;  // 256 bytes owned by the dictionary, or null
  char* tailText;
  WordList* attachedList;
  WordList* chainedList;
  // Kept by the library alone: where the first two levels' nodes lie, built after a run of
  // searches on a large list and dropped by any change. Never written to a file.
  WordListSearchIndex* searchIndex;
};

// Error codes of DiCr.
enum : int16_t { kWLCreateNoRecord = 1, kWLCreateNoData = 7 };

// Results of WL_StepChar and RxFd.
enum : int16_t {
  kWLFound = 0,
  kWLLevelEnded = 1,
  kWLPathNoEntries = 2,
  kWLBefore = 4,
  kWLAfter = 5,
  kWLWordFound = 6,
};

// Flags of WdAd.
enum : int32_t {
  kWdAdReportTrace = 1,   // report mode 1 (flags AND 3)
  kWdAdReportErrors = 2,  // report mode 2
  kWdAdNoDuplicates = 4,
  kWdAdStrictLimit = 8,
  kWdAdCheckChars = 0x10,
  kWdAdFirstByteOnly = 0x20,
  kWdAdFormsLast = 0x40,
  kWdAdAppend = 0x80,
};

// What the library needs from the module that compiles it in. Every member may be null:
// no text is appended, no recapitalisation is made, the special-form test is skipped, and
// built-in Windows-1252 lower-case and base-letter tables are used.
struct WordListServices {
  // Appends a text to an engine text buffer (the engine's A2BP).
  void (*appendText)(void* buffer, const char* text);
  // Recapitalises the word at the start of text (up to a TAB) in place by mode (ANPCs).
  int16_t (*recapitalize)(char* text, const char* listText, int16_t mode);
  // The morphology's special-form test (MORPH_SpecialFormTest).
  int16_t (*specialFormTest)(const uint8_t* entry, int16_t length, char* out, int16_t mode);
  const uint8_t* lowerCase;  // 256 bytes
  const uint8_t* foldBase;   // 256 bytes: each character's base letter
};

// Installs the services (copied). Null restores the defaults.
void WL_SetServices(const WordListServices* services);
const WordListServices& WL_Services();
uint8_t WL_Lower(uint8_t c);
uint8_t WL_Fold(uint8_t c);

// One node parsed within a region; the walkers never step outside the region they were given.
struct WordListNodeView {
  const uint8_t* node;
  uint8_t code;
  bool hasSkip;
  bool hasEntries;
  const uint8_t* afterSkip;   // where the entries (or the children) start
  uint32_t skip;              // skip value (0 without a skip field)
  const uint8_t* subtreeEnd;  // next sibling, or the region end for the last sibling
};
// False when the node or its skip field does not fit the region.
bool WL_ParseNode(const uint8_t* p, const uint8_t* end, WordListNodeView& v);
// Where a node's children start, after its entries; null when its entries overrun the node.
const uint8_t* WL_EntriesEnd(const WordList* list, const WordListNodeView& v);
// Skip field of value v: writes 1, 3 or 5 bytes to out (when not null), answers the length.
int WL_EncodeSkip(uint32_t v, uint8_t* out);
// Code of a character in the list (digits give the backslash's code).
uint8_t WL_CodeOf(const WordList* list, uint8_t c);
uint8_t WL_CharOf(const WordList* list, uint8_t code);

BREV_EXPORT WordList* DiCr(uint8_t* codeToChar, uint8_t* charToCode, int8_t lengthIncrement,
                           int8_t baseEntryLength, uint8_t lengthMask, uint8_t flags,
                           int16_t version, int16_t* error);
BREV_EXPORT void DiFr(WordList* list);
// Drops the search index of a list whose node data was changed from outside the library.
void WL_DropSearchIndex(WordList* list);
bool WL_SearchIndexReady(const WordList* list);
void WL_Reset(WordList* list, int16_t options);
void WL_BuildEntryLengthTable(WordList* list);
int16_t WL_EntryLength(const WordList* list, const uint8_t* entry, const uint8_t* entryLengthTable,
                       const uint8_t* codeFlags);
int16_t WL_CodeBitLength(const WordList* list, uint8_t bit);
int16_t WL_CodeIsMarked(const WordList* list, uint8_t code);
// Compares two entries: unsigned bytes over the shorter length, then the shorter first.
int16_t WL_CompareEntries(const uint8_t* a, int16_t lengthA, const uint8_t* b, int16_t lengthB);
int16_t WL_StepChar(uint8_t character, const uint8_t* charToCode, const uint8_t** position,
                    const uint8_t** regionEnd, int16_t flags);
BREV_EXPORT int16_t RxFd(const WordList* list, const char* word, const uint8_t** node,
                         const uint8_t** end, void* perCharacterOut, int32_t flags);
BREV_EXPORT int16_t WdAd(WordList* list, const char* word, const uint8_t* entry, void* textBuffer,
                         int32_t flags);
void WL_ReportAddError(void* textBuffer, const char* word, int16_t code);
const uint8_t* WL_SkipNodeHeader(const WordList* list, const uint8_t* node, const uint8_t* end);
int32_t WL_NodeQuery(const WordList* list, const uint8_t* node, const uint8_t* end,
                     int16_t selector);
// letters and hasEntries need room for 65 bytes, lengths for 64 values.
int16_t WL_DecodeNodeRun(const uint8_t* levelStart, const uint8_t* levelEnd,
                         const uint8_t* codeToChar, const uint8_t* charToCode, char* letters,
                         int32_t* lengths, char* hasEntries);
void WL_ForEachEntry(const WordList* list, const uint8_t* start, const uint8_t* end, void* argument,
                     void (*function)(int32_t, const uint8_t*, void*));
