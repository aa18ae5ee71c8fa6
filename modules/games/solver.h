// The pattern solver of the word games (mode 0): the spelling module's pattern search over a
// list of dictionaries, then optional sorting, filtering by grammatical category and grouping
// by base form of the result lines. A result line is a word, a TAB, a byte whose low 7 bits
// name the dictionary, the spelling module's further data and a line feed. Engine thread.
#pragma once
#include <cstdint>
#include <string_view>

#include "modules/games/game_siblings.h"

struct TextBuffer;

// Flags of SolvePattern and its steps.
enum : int32_t {
  kSolveCategoryMask = 0xFFF,
  kSolveNoun = 0x1,        // category 1
  kSolveAdjective = 0x2,   // category 2
  kSolveVerb = 0x4,        // category 3
  kSolveVerbWider = 0x10,  // category 3 tested with kKindTestWider
  kSolveCategory5 = 0x20,  // category 5
  kSolveCategory7 = 0x40,  // category 7
  kSolveCategory6 = 0x8,   // category 6
  kSolveSortMask = 0xF000,
  kSolveSortAlphabetical = 0x1000,
  kSolveSortShortFirst = 0x3000,
  kSolveSortLongFirst = 0x4000,
  kSolveGroupByLemma = 0x10000,
};

// At most this many dictionaries of a list are searched.
inline constexpr int kSolveMaxDictionaries = 128;
// okFT's flags, and the wider test of kSolveVerbWider.
inline constexpr int32_t kKindTestFlags = 0x30000;
inline constexpr int32_t kKindTestWider = 0x430000;
// gSfA's output: 256 bytes, of which at most 15 analyses are read.
inline constexpr int kAnalysisBufferSize = 256;
inline constexpr int kMaxAnalyses = 15;
// BdFLwO's options of the grouping.
inline constexpr int32_t kGroupBaseFormOptions = 0x270;

// dictionaries: null, or an int16 count followed by int16 dictionary ids.
int32_t SolvePattern(const GameSiblings& siblings, const int16_t* dictionaries, int32_t flags,
                     const char* pattern, TextBuffer* output);
int32_t SortSolutions(TextBuffer* output, int32_t count, int32_t flags);
int32_t FilterSolutionsByCategory(const GameSiblings& siblings, TextBuffer* output, int32_t count,
                                  int32_t flags);
int32_t GroupSolutionsByLemma(const GameSiblings& siblings, TextBuffer* output, int32_t count,
                              int32_t flags);
// The order of the alphabetical sort: negative, 0 or positive.
int CompareSolutionLines(const char* a, const char* b);
// The base form of one line of BdFLwO. The spelling modules write it in one of two layouts:
// the analysis list (a description, the base form, then the code text "0x%02x %02x %02x")
// or the base form first; a line whose third field is such a code text is the first kind.
std::string_view BaseFormOfLine(std::string_view line);
