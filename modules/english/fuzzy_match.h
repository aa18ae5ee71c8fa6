// Tolerant matching: the words of a dictionary that a pattern matches loosely (accents and
// case where an accent is likely missing, a single consonant for a doubled one, 'y' for 'i',
// '?' for any letter, '-' for a compound joint stored as '+'), whole entries of the list and
// stems of the list followed by an ending of the termination list whose codes agree. The
// correction generator and the text check ask it whether a misspelt word is near a known one.
// It allocates nothing: the search keeps fixed arrays of at most kFuzzyMaxChars steps. Engine
// thread only (the character tables and the DictTable are process-wide).
#pragma once
#include <cstdint>

#include "modsupport/engine_functions.h"
#include "modules/english/dict_descriptor.h"

// Flags of MORPH_FuzzyMatch and MORPH_FuzzyMatchAll.
enum : int32_t {
  kFuzzyListWords = 0x1,         // write every word found as a line ("%s\n"); else stop at one
  kFuzzyCapitals = 0x4,          // compare through lower case; only capital vowels, C, N are soft
  kFuzzyAlternativeList = 0x10,  // match against the alternative list instead of the main list
};

// Patterns (and dictionary words) longer than this are never found.
constexpr int kFuzzyMaxChars = 100;
// MORPH_FuzzyMatchAll ends as soon as its running sum is exactly this.
constexpr int16_t kFuzzyAllEnough = 6;

// One matched node of a walk: the node, the end of its run of siblings, and the pattern
// position reached after it (a doubled letter adds a step without moving the position).
struct FuzzyStep {
  const uint8_t* node;
  const uint8_t* regionEnd;
  int16_t position;
};

// The state of one walk down a list (the main list, or the termination list backwards).
struct FuzzySearch {
  const WordList* list;
  const uint8_t* pattern;
  int16_t length;
  bool backwards;  // the termination list is walked from the pattern's end
  bool capitals;
  FuzzyStep steps[kFuzzyMaxChars];
  int16_t depth;  // steps in use
};

// Number of words the pattern finds in the dictionary (see the flags); with kFuzzyListWords
// each is appended to out. 0 for a missing list, an empty pattern or one over kFuzzyMaxChars.
int16_t MORPH_FuzzyMatch(DictDescriptor* d, const char* pattern, TextBuffer* out, int32_t flags);
// The sum of MORPH_FuzzyMatch over the dictionaries enabled for checking, in index order,
// ending as soon as the sum is exactly kFuzzyAllEnough.
int16_t MORPH_FuzzyMatchAll(const char* pattern, TextBuffer* out, int32_t flags);
// Returns the walk to the last step that has a further matching sibling: that sibling
// replaces the step (and the steps after it are dropped). Null, with no steps left, when the
// walk is spent.
const uint8_t* MORPH_FuzzyBacktrack(FuzzySearch* s);
