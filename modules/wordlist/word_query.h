// Word-list queries: a small option language ("-B%s\t@-GE-X0" ...) parsed once into a
// WordQuery, then an enumeration that rebuilds the words of a list (or of one word's subtree),
// turns each code entry into a text line and hands each line to a callback. Without a
// callback the default line filter keeps the lines matching the query's pattern and appends
// them to an engine text buffer.
#pragma once
#include <cstdint>

#include "modules/wordlist/word_list.h"

constexpr int kWQWordBufferSize = 256;  // the caller's word buffer
constexpr int kWQMaxLine = 271;         // characters of one line
constexpr int kWQMaxFiltered = 255;     // characters the default filter examines
constexpr int kWQMaxPattern = 254;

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
  int32_t mode;  // 1 starts with, 2 contains, 3 ends with (never accepted by the default filter)
  char pattern[255];
  char anchor[2];
  const char* patternText;
  int32_t ignorePunctuation;
  const uint8_t* terminations;  // 256 records of 7 bytes
  const uint8_t* formTable;     // 64 records of 7 bytes
  const char* prefixText;
  int32_t withTerminations;
  int32_t parenthesize;
  int32_t descend;
  int32_t skipMarked;
  int16_t wordLength;
  void* listing;  // engine text buffer, or null
  int32_t foldPattern;
};

// Record placed after a line's terminating 0 in code-text mode 0x20.
struct WordQueryEntryRecord {
  int16_t entryLength;  // the list's base length when every remaining entry has it, else -1
  int16_t entryCount;
  const uint8_t* entry;
};

using WordQueryCallback = int32_t (*)(char* line, int16_t flag, WordQuery* query);

// Callback answers steering the enumeration.
constexpr int32_t kWQStopAll = static_cast<int32_t>(0x80000000u);
constexpr int16_t kWQStopped = -32768;

BREV_EXPORT WordQuery* InWLS(const char* query, const uint8_t* terminations, const char* prefixText,
                             const uint8_t* formTable, void* listing);
BREV_EXPORT void EnWLS(WordQuery* query);
BREV_EXPORT void fcPr(WordQuery* query);
void WL_SetDescend(WordQuery* query, int32_t value);
// word is the caller's 256-byte buffer holding the first query->wordLength characters.
int16_t WL_EnumerateEntries(WordQuery* query, const WordList* list, const WordList* secondList,
                            char* word, const uint8_t* start, const uint8_t* end, int32_t* hits,
                            WordQueryCallback callback);
int32_t WL_DefaultLineFilter(char* line, int16_t flag, WordQuery* query);
// word: the caller's 256-byte buffer, lower-cased in place.
BREV_EXPORT void RdLi(WordQuery* query, const WordList* list, const WordList* secondList,
                      char* word, int32_t* hits, WordQueryCallback callback, int16_t options);
// Writes the code text of count bytes of the entry to out (at most outSize bytes with its 0).
void WL_FormatCodes(const uint8_t* entry, int16_t count, const uint8_t* codeFlags, char* out,
                    int16_t mode, int32_t outSize);
int16_t WL_CodeCountForLevel(int16_t entryLength, int16_t level);
