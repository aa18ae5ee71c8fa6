// Query resolution: the dictionary window's free text turned into one head word that the
// spelling module knows, by the strategies the option bits choose; the random word of an
// empty window; the order of head entries. Runs on the thread of the window event; spelling
// calls go through the serialised wrappers.
#pragma once
#include <cstdint>

#include "interfaces/engine_services.h"

namespace verbomage {

// Option bits of DICO_ResolveQuery.
enum QueryOptions : int32_t {
  kQueryWhole = 1,      // the whole text as one entry
  kQueryBaseForms = 2,  // base forms of runs without candidates
  kQueryMultiWord = 4,  // multi-word expressions (and the whole text must equal its entry)
  kQueryFirstRun = 8,   // the first counting run's base form or text
  kQueryForms = 16,     // the forms of the whole text
};
// What the window passes, with and without the multi-word preference.
inline constexpr int32_t kQueryOptionsFull = 31;
inline constexpr int32_t kQueryOptionsPlain = 17;

enum QueryResult : int16_t {
  kQueryFound = 0,
  kQueryNotFound = 1,
};
// Writes the head word (at most size - 1 bytes, zero-terminated) into out.
int16_t DICO_ResolveQuery(const char* text, char* out, int32_t size, int32_t options);

// The most draws of DICO_RandomWord before it gives up.
inline constexpr int kRandomDraws = 200;
int16_t DICO_RandomWord(char* out, int32_t size);

// A maximal run of word characters (kind 1) or of other bytes (kind 0).
struct WordRun {
  int32_t start;
  int32_t length;
  int32_t kind;
};
inline constexpr int32_t kMaxRuns = 16;
// Splits text into runs; *count: in, the room; out, the runs kept. 1 when more runs existed.
int16_t DICO_SplitRuns(const char* text, WordRun* runs, int32_t* count,
                       bool (*isWordChar)(unsigned char));

inline constexpr int32_t kCandidatesSize = 254;
// Appends to out (emptied first, at most size - 1 bytes) the distinct candidates of a word
// ("head word_code", TAB-separated); the number appended.
int32_t DICO_CollectCandidates(const char* word, char* out, int32_t size);
// 0 with a base form of letters only in out (size bytes), 1 without.
int16_t DICO_BaseForm(const char* word, char* out, int32_t size);
// 0 with the first what text of a definition record (brace parts dropped) in out.
int16_t DICO_EntryWhatText(const char* key, char* out, int32_t size);
// Orders head entries: letters first, then accents, then case, then bytes.
int32_t DICO_CompareEntries(const char* a, const char* b);

}  // namespace verbomage
