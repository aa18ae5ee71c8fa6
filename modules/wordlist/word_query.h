// Word-list queries, the API the modules call: a small option language ("-B%s\t@-GE-X0" ...) parsed
// once into a WordQuery, then an enumeration that rebuilds the words of a list (or of one word's
// subtree), turns each code entry into a text line and hands each line to a callback. Without a
// callback the default line filter keeps the lines matching the query's pattern and appends
// them to an engine text buffer.
#pragma once
#include <cstdint>

#include "modules/wordlist/word_list.h"

// Text limits of a query.
constexpr int kWQWordBufferSize = 256;  // the caller's word buffer
constexpr int kWQMaxLine = 271;         // characters of one line
constexpr int kWQMaxFiltered = 255;     // characters the default filter examines
constexpr int kWQMaxPattern = 254;      // characters of the pattern kept

// Tables a query reads: termination records by an entry's first byte, form records by code.
constexpr int kWQTerminationRecordSize = 7;  // an ending of up to 6 characters, or "\0_" + hex
constexpr int kWQTerminationEndingMax = 6;
constexpr int kWQFormRecordSize = 7;

// Code-text modes (WordQuery::hexMode, the mode of WL_FormatCodes).
enum : int16_t {
  kWQCodesHexJoined = 0,      // hexadecimal pairs, nothing between (-H0)
  kWQCodesColon = 1,          // a ':' after the second byte (-H)
  kWQCodesSpaced = 2,         // a space after each byte (the default)
  kWQCodesRaw = 0x10,         // the entry's bytes unconverted (-HH)
  kWQCodesRecord = 0x20,      // a WordQueryEntryRecord after the line (-HP)
  kWQCodesReordered = 0x40,   // spaced, an extra byte moved last after a '_' (-H/)
  kWQCodesNoPrefix = 0x1000,  // WL_FormatCodes: no "\t/" first
  kWQCodesPlus = 0x2000,      // WL_FormatCodes: a '+' first
};

// WordQuery::mode.
enum : int32_t { kWQModeNone = 0, kWQModeStartsWith = 1, kWQModeContains = 2, kWQModeEndsWith = 3 };

struct WordQuery {
  int32_t callCount;
  int16_t skipLeading;
  char emptyText[2];
  int32_t formatWordFirst;
  int32_t formatCodesFirst;
  int32_t formatOtherList;
  int32_t allEntries;
  int16_t codeLevel;
  int16_t hexMode;
  int32_t reversed;
  int32_t extraOnly;
  int32_t specialForms;
  int32_t mode;  // kWQMode...; ends-with is never accepted by the default filter
  char pattern[kWQMaxPattern + 1];
  char anchor[2];
  const char* patternText;
  int32_t ignorePunctuation;
  const uint8_t* terminations;  // kCharToCodeSize records of kWQTerminationRecordSize bytes
  const uint8_t* formTable;     // kNodeCodeCount records of kWQFormRecordSize bytes
  const char* prefixText;
  int32_t withTerminations;
  int32_t parenthesize;
  int32_t descend;
  int32_t skipMarked;
  int16_t wordLength;
  void* listing;  // engine text buffer, or null
  int32_t foldPattern;
  // The prefix text's length with its last zero, when the caller knows it: its sub-tables are
  // zero-separated strings, and a termination's offset may name any of them. 0: unknown, and
  // only the first sub-table is reached.
  int32_t prefixTextLength;
};

// Record placed after a line's terminating 0 in code-text mode 0x20.
struct WordQueryEntryRecord {
  int16_t entryLength;  // the list's base length when every remaining entry has it, else -1
  int16_t entryCount;
  const uint8_t* entry;
};

// A callback answers the hits to count in its low 16 bits; in its high 16 bits a word length
// h > 0 ends the listing of the current word and, up to the level of length h, of the words
// around it; or it answers kWQStopAll.
using WordQueryCallback = int32_t (*)(char* line, int16_t flag, WordQuery* query);
constexpr int32_t kWQStopAll = static_cast<int32_t>(0x80000000u);
constexpr int32_t kWQHitsMask = 0xFFFF;
constexpr int kWQLevelShift = 16;

// Results of WL_EnumerateEntries: kWQDone, kWQStopped, or -h for a callback's level h.
constexpr int16_t kWQDone = 1;
constexpr int16_t kWQStopped = -32768;

// Answers of WL_DefaultLineFilter.
enum : int32_t { kWQLineRejected = 0, kWQLineAccepted = 1 };

// Options of RdLi.
enum : int16_t {
  kRdLiExactWord = 1,   // the word must have entries (else a path is enough)
  kRdLiNotTheWord = 2,  // do not list the word itself
  kRdLiNoPrefixes = 4,  // do not list its shorter prefixes that are words
};

BREV_EXPORT WordQuery* InWLS(const char* query, const uint8_t* terminations, const char* prefixText,
                             const uint8_t* formTable, void* listing);
BREV_EXPORT void EnWLS(WordQuery* query);
BREV_EXPORT void fcPr(WordQuery* query);
void WL_SetDescend(WordQuery* query, int32_t value);
// The length of the prefix text given to InWLS (its last zero included).
void WL_SetPrefixTextLength(WordQuery* query, int32_t length);
// word is the caller's kWQWordBufferSize-byte buffer holding the first query->wordLength
// characters.
int16_t WL_EnumerateEntries(WordQuery* query, const WordList* list, const WordList* secondList,
                            char* word, const uint8_t* start, const uint8_t* end, int32_t* hits,
                            WordQueryCallback callback);
int32_t WL_DefaultLineFilter(char* line, int16_t flag, WordQuery* query);
// word: the caller's kWQWordBufferSize-byte buffer, lower-cased in place.
BREV_EXPORT void RdLi(WordQuery* query, const WordList* list, const WordList* secondList,
                      char* word, int32_t* hits, WordQueryCallback callback, int16_t options);
// Writes the code text of count bytes of the entry to out (at most outSize bytes with its 0).
void WL_FormatCodes(const uint8_t* entry, int16_t count, const uint8_t* codeFlags, char* out,
                    int16_t mode, int32_t outSize);
int16_t WL_CodeCountForLevel(int16_t entryLength, int16_t level);
