// The word search of one dictionary (SpFd): every form of every entry of the main list is built
// from the dictionary's table of endings, scored against the pattern by the mode's rule
// (word_scoring.h), confirmed by word analysis and written to the caller's text buffer, one per
// line, optionally sorted. Spelling suggestions, crossword and game searches, listings and
// random words all go through it. The ending table (search cache) of a dictionary is built by
// its first search and freed by the dictionary's close. The search state is process-global:
// one search at a time, on the engine thread.
#pragma once
#include <cstdint>

#include "interfaces/engine_services.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/word_scoring.h"
#include "modules/wordlist/word_query.h"
#include "platform/system/export.h"

// Results of SpFd (or minus the number of lines with kSearchCountResult).
enum SearchResult : int16_t {
  kSearchDone = 0,
  kSearchBadIndex = 1,
  kSearchNoMode = 2,
  kSearchNotOpen = 3,
  kSearchNoMemory = 4,  // the ending index cannot be allocated
};
// Options of SpFd (its fourth argument, read when the pattern starts with '/').
enum : int32_t {
  kSearchUnsorted = 0x1,
  kSearchDictColumn = 0x2,
  kSearchCountResult = 0x4,
  kSearchNotThePattern = 0x8,
  kSearchBlankColumn = 0x10,
  kSearchBareStems = 0x20,
};
// The output word of a pass.
enum : int32_t {
  kOutInfoMask = 0xFF,
  kOutInfoNone = 0,
  kOutInfoDict = 1,
  kOutInfoBlank = 2,
  kOutDictShift = 8,
  kOutNotThePattern = 0x10000,
  kOutBareStems = 0x20000,
  kOutLimitShift = 24,
};
// The ending index: one offset into the ending text per code byte.
constexpr int kEndingIndexCount = 256;
// Codes above this have no endings (complete forms).
constexpr uint8_t kSearchLastInflected = 252;
// Tolerances of the approximate mode: the first, the step, the last tried.
constexpr int32_t kToleranceFirst = 5;
constexpr int32_t kToleranceStep = 10;
constexpr int32_t kToleranceLast = 55;
// A pass of the approximate mode that finds more lines than this ends the widening.
constexpr int32_t kApproxEnoughLines = 10;
// A widening draw stops at this many lines, or when its slack digit reaches '7'.
constexpr int32_t kDrawEnoughLines = 5;
constexpr char kDrawLastSlack = '7';
// Hit limits are kept in 8 bits: 1 to 127.
constexpr int32_t kHitLimitMax = 127;

BREV_EXPORT int16_t SpFd(int16_t index, char* pattern, TextBuffer* output, int32_t options);

// The search cache of a dictionary, built when it has none: false without memory. A dictionary
// without an ending list gets an empty cache (bare stems only).
bool SRCH_BuildEndingCache(DictDescriptor* d);
// Enumeration callback that fills the cache from the ending list (set up by
// SRCH_EndingCacheBegin, closed by SRCH_EndingCacheEnd).
void SRCH_EndingCacheBegin(uint32_t* index, TextBuffer* text);
int32_t SRCH_EndingCacheCallback(char* line, int16_t flag, WordQuery* query);
void SRCH_EndingCacheEnd();

// The set-up of one pass of the search proper, then its enumeration callback (entry lines of
// the query "-GE-X0-HH").
struct SearchPassSetUp {
  const char* wholePattern;  // prefix included (for the scorer's set-up)
  const char* pattern;       // after the prefix
  int16_t patternLength;
  SearchMode mode;
  bool colonFlag;
  TextBuffer* output;  // for position groups the first of three
  const uint32_t* endingIndex;
  const TextBuffer* endingText;
  int32_t tolerance;
  int32_t outputWord;
  DictDescriptor* descriptor;
};
void SRCH_EntrySetUp(const SearchPassSetUp& setUp);
int32_t SRCH_EntryCallback(char* line, int16_t flag, WordQuery* query);
// The hits of the current pass.
int32_t SRCH_PassHits();
// The passes over the main list that the last search ran (the approximate mode and the
// widening draw run several); 0 when it ran none.
int32_t SRCH_LastSearchPasses();
