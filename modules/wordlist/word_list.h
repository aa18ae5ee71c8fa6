// Compressed word list, the API the modules call: a letter tree packed into one byte block,
// one byte per node, with the grammatical code entries of each word stored right behind the
// node of its last letter (coding in word_list_format.h). The English module, the word-games
// module and the proper-name module each compile this library in and exchange WordList
// pointers. Not thread-safe: a list is used by one thread at a time, and searches may build
// the list's search index. The node helpers the library itself walks with are in
// word_list_nodes.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/wordlist/word_list_format.h"
#include "platform/system/export.h"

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
  uint8_t* charToCode;  // kCharToCodeSize bytes
  uint8_t* codeToChar;  // kCodeToCharSize bytes
  uint8_t entryLengthTable[kEntryLengthTableSize];
  const uint8_t* codeFlags;  // kCodeFlagsSize bytes owned by the dictionary, or null
  char* tailText;
  WordList* attachedList;
  WordList* chainedList;
  // Kept by the library alone: where the first two levels' nodes lie, built after a run of
  // searches on a large list and dropped by any change. Never written to a file.
  WordListSearchIndex* searchIndex;
};

// Error codes of DiCr.
enum WordListCreateError : int16_t {
  kWLCreateOk = 0,
  kWLCreateNoRecord = 1,  // the record cannot be allocated
  kWLCreateNoData = 7,    // the data block (or the tail text) cannot; the record is freed
};

// Results of WL_StepChar (0, 1, 4, 5) and RxFd (all; a count in modes kRxFdMarks, kRxFdPairs).
enum WordSearchResult : int16_t {
  kWLFound = 0,          // the character's node is found
  kWLLevelEnded = 1,     // the level is empty or ended (or its node data is damaged)
  kWLPathNoEntries = 2,  // the word's path exists without entries
  kWLBefore = 4,         // absent, smaller than the node where the search stopped
  kWLAfter = 5,          // absent, greater than the last sibling
  kWLWordFound = 6,      // the word exists and has entries
};

// Flags of WL_StepChar.
enum : int16_t {
  kWLStepDigitOnCopies = 1,  // a digit's path is followed on copies: position stays at '\'
  kWLStepNarrowRegion = 2,   // when found, regionEnd becomes the node's subtree end
};

// Flags of RxFd: a mode in the low byte, saying what perCharacterOut receives.
enum : int32_t {
  kRxFdModeMask = 0xFF,
  kRxFdEntriesStart = 0,  // where the last node's entries start
  kRxFdMarks = 1,         // one mark per matched character; answers the prefixes with entries
  kRxFdPairs = 2,         // (entries, subtree end) or one null per character; answers the pairs
  kRxFdDigitBackslash = 0x100,  // a final digit answers its backslash node
};
// Marks of kRxFdMarks, ended by a 0 byte.
enum : uint8_t { kRxFdMarkPath = 1, kRxFdMarkEntries = 2 };

// Flags of WdAd.
enum : int32_t {
  kWdAdReportMask = 3,    // the report mode
  kWdAdReportTrace = 1,   // report mode 1 (flags AND 3)
  kWdAdReportErrors = 2,  // report mode 2
  kWdAdNoDuplicates = 4,
  kWdAdStrictLimit = 8,
  kWdAdCheckChars = 0x10,
  kWdAdFirstByteOnly = 0x20,
  kWdAdFormsLast = 0x40,
  kWdAdAppend = 0x80,
};

// Results of WdAd: the placement on success, a refusal below 0. WL_ReportAddError writes the
// message of each refusal from -3 down.
enum WordAddResult : int16_t {
  kWordAddedChainAtEnd = 1,  // the rest of the word appended at the end of a level
  kWordAddedEntry = 2,       // the entry joined the word's existing entries
  kWordAddedWordEnd = 3,     // the word's path existed: its last node gained the entry
  kWordAddedBefore = 4,      // the rest of the word inserted before a sibling
  kWordAddedAfter = 5,       // the rest of the word appended after the last sibling
  kWordAddFailed = -2,       // the data cannot grow, a skip value passes its limit, damaged data
  kWordAddBadEntry = -3,     // "Grammaire incorrecte": no entry, or one of a wrong length
  kWordAddEmptyWord = -4,    // "Mot vide"
  kWordAddDuplicate = -5,    // "Doublon grammatical" (kWdAdNoDuplicates)
  kWordAddSuspectCapitals = -6,  // also a skip value past its limit under kWdAdStrictLimit
  kWordAddBadCharacter = -7,     // a character outside the list's set
  kWordAddTooLong = -8,          // kWordMaxChars characters or more
};

// Options of WL_Reset.
enum : int16_t { kWLResetShrink = 1 };  // shrink the data block and the tail text too

// Selectors of WL_NodeQuery (an answer of -1 for any other).
enum WordNodeQuery : int16_t {
  kNodeQueryIsBackslash = 1,    // 2 for the backslash's code, else 1
  kNodeQueryHasSkip = 2,        // 1 or 0
  kNodeQueryHasEntries = 3,     // 1 or 0
  kNodeQueryHeaderLength = 4,   // node byte and skip field
  kNodeQueryEntriesEnd = 5,     // the same plus the entries
  kNodeQuerySubtreeLength = 6,  // up to the next sibling (or the region end)
  kNodeQueryEntryCount = 7,     // entries starting at node (an entry pointer here)
  kNodeQueryEntryLength = 8,    // the length of the entry at node, plus one
};
// Answers of WL_NodeQuery besides counts and lengths.
enum : int32_t {
  kNodeQueryInvalid = -1,   // an unknown selector, or no node there
  kNodeQueryLetter = 1,     // kNodeQueryIsBackslash: another code
  kNodeQueryBackslash = 2,  // kNodeQueryIsBackslash: the backslash's code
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
  const uint8_t* lowerCase;  // kCharToCodeSize bytes
  const uint8_t* foldBase;   // kCharToCodeSize bytes: each character's base letter
};

// Installs the services (copied). Null restores the defaults.
void WL_SetServices(const WordListServices* services);

BREV_EXPORT WordList* DiCr(uint8_t* codeToChar, uint8_t* charToCode, int8_t lengthIncrement,
                           int8_t baseEntryLength, uint8_t lengthMask, uint8_t flags,
                           int16_t version, int16_t* error);
BREV_EXPORT void DiFr(WordList* list);
// How many lists were freed so far in this process (DiFr, and the reader's failed reads): a
// caller that keeps what it read of a list by its address reads it again once this changes,
// since a new list may take a freed one's addresses.
uint64_t WL_FreedLists();
void WL_CountFreedList();
// Drops the search index of a list whose node data was changed from outside the library.
void WL_DropSearchIndex(WordList* list);
void WL_Reset(WordList* list, int16_t options);
void WL_BuildEntryLengthTable(WordList* list);
// Inline: the walkers measure every entry they pass.
inline int16_t WL_EntryLength(const WordList* list, const uint8_t* entry,
                              const uint8_t* entryLengthTable, const uint8_t* codeFlags) {
  int16_t len;
  if (codeFlags && (codeFlags[entry[0]] & kCodeTwoByte))
    len = static_cast<int16_t>(entry[1] + 1);
  else
    len = entryLengthTable[entry[0]];
  return static_cast<int16_t>(len + list->ext.extraEntryLength);
}
int16_t WL_CodeBitLength(const WordList* list, uint8_t bit);
int16_t WL_CodeIsMarked(const WordList* list, uint8_t code);
// Compares two entries: unsigned bytes over the shorter length, then the shorter first.
int16_t WL_CompareEntries(const uint8_t* a, int16_t lengthA, const uint8_t* b, int16_t lengthB);
int16_t WL_StepChar(uint8_t character, const uint8_t* charToCode, const uint8_t** position,
                    const uint8_t** regionEnd, int16_t flags);
// WL_StepChar with kWLStepNarrowRegion in the list's own table, for a walk from the list's
// start: parent is the node of the previous character (null for the first one). The first two
// characters are found through the list's search index when it has one: same answers and
// positions, without scanning the two widest levels.
int16_t WL_StepInList(const WordList* list, const uint8_t* parent, uint8_t character,
                      const uint8_t** position, const uint8_t** regionEnd);
BREV_EXPORT int16_t RxFd(const WordList* list, const char* word, const uint8_t** node,
                         const uint8_t** end, void* perCharacterOut, int32_t flags);
BREV_EXPORT int16_t WdAd(WordList* list, const char* word, const uint8_t* entry, void* textBuffer,
                         int32_t flags);
// Appends the message of a WordAddResult refusal (-3 to -8); nothing for other codes.
void WL_ReportAddError(void* textBuffer, const char* word, int16_t code);
const uint8_t* WL_SkipNodeHeader(const WordList* list, const uint8_t* node, const uint8_t* end);
// selector: a WordNodeQuery.
int32_t WL_NodeQuery(const WordList* list, const uint8_t* node, const uint8_t* end,
                     int16_t selector);
// letters and hasEntries need room for kNodeCodeCount + 1 bytes, lengths for kNodeCodeCount
// values.
int16_t WL_DecodeNodeRun(const uint8_t* levelStart, const uint8_t* levelEnd,
                         const uint8_t* codeToChar, const uint8_t* charToCode, char* letters,
                         int32_t* lengths, char* hasEntries);
void WL_ForEachEntry(const WordList* list, const uint8_t* start, const uint8_t* end, void* argument,
                     void (*function)(int32_t, const uint8_t*, void*));
