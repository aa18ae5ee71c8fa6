// The rules by which the word search scores each form it builds against the pattern: plain
// matches (joker pattern, prefix, substring, suffix, letters in order, letter set, crossword),
// the approximate distance of spelling suggestions, letter draws with blanks, jokers and slack,
// a four-by-four letter grid, a random window of 100 consecutive forms, and the random word.
// The draw and grid states are rebuilt by each set-up; the random-window state survives between
// searches. All state is process-global and used by one search at a time. Engine thread only.
#pragma once
#include <cstdint>

#include "interfaces/engine_services.h"
#include "modules/english/dict_descriptor.h"

// Search modes (the pattern prefix chooses one).
enum SearchMode : int32_t {
  kModeJoker = 0,
  kModeDraw = 1,
  kModePrefix = 2,
  kModeSubstring = 3,
  kModeSuffix = 4,
  kModeInOrder = 5,
  kModeLetterSet = 6,
  kModeApproximate = 7,
  kModeCrossword = 8,
  kModeWideningDraw = 9,
  kModeRandomWindow = 10,
  kModePlainDraw = 11,
  kModeGrid = 12,
  kModePositionGroups = 13,
  kModeRandomWord = 14,
};
// The mode number in the scorer's kind word.
constexpr int kScoreModeShift = 20;
constexpr int32_t kScoreModeMask = 0xF;

// Mode of a mode character ('1' to '9', ':' to '>'; any other: the joker pattern).
SearchMode SRCH_ModeFromDigit(char c);

// Prepares the draw, grid or random-window state from the whole pattern text (prefix
// included, already mapped through the mode's table). Other modes: nothing.
void SRCH_ScorerSetUp(SearchMode mode, const char* wholePattern);
// The tolerance of the approximate mode.
void SRCH_ScorerSetTolerance(int32_t tolerance);
// Score of a candidate form: 0 no match; 1 a match (1 to 3 in the position-group mode: at the
// start, inside, at the end). kind holds the mode in bits 20 to 23.
int16_t SRCH_ScoreCandidate(const char* pattern, int16_t length, const char* candidate,
                            int32_t kind);
// The approximate mode's passes score the same candidates in the same order, each with a
// wider tolerance: between Begin and End the distances of the first pass are kept, and each
// later pass (after a Rewind) reads them back in order instead of working them out again.
void SRCH_ApproxMemoBegin();
void SRCH_ApproxMemoRewind();
void SRCH_ApproxMemoEnd();
// The approximate distance of a candidate (also the sort key of the approximate mode).
int16_t SRCH_ApproxDistance(const char* pattern, int16_t length, const char* candidate);
// Non-zero when the rest of a candidate can be spelt from the cell along adjacent cells
// (neighbours: 16 rows of 9 bytes); mask (or null) holds the cells used.
int16_t SRCH_GridPathFrom(int cell, const char* rest, const uint8_t* neighbours, uint16_t* mask);
// A pseudo-random number below one million.
int32_t SRCH_ClockRandom();
// Appends one random word of the list, with its terminating zero, to the output.
void SRCH_RandomWord(DictDescriptor* d, const WordList* list, TextBuffer* output);

// Tests and module start: the random source (null: the monotonic clock) and the reset of the
// state kept between searches.
void SRCH_SetRandomSource(int32_t (*source)());
void SRCH_ResetScorerState();
// The grid's neighbour table of the last set-up (16 rows of 9 bytes).
const uint8_t* SRCH_GridNeighbours();
