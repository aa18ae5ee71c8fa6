// Phrases of the sentence word table: while the text check adds the records of a sentence's
// words, runs of words that the main lexicon's phrase list knows are grouped into one phrase.
// A merging phrase takes the place of its words' records (their error lines are withdrawn from
// the record's output); another phrase adds its analyses to its first word's block. The open
// candidate is process-wide like the table and lives for one sentence. Engine thread only.
#pragma once
#include <cstdint>

#include "interfaces/english_check.h"

// What the grouping needs of the running check.
struct PhraseGroupContext {
  CheckRecord* record;
  const char* origin;   // offsets of the error lines count from here
  const char* textEnd;  // nothing is read at or past it
  uint32_t options;
  int32_t withdrawn;  // error lines withdrawn so far (added to by the grouping)
};

// The phrase bits of a word: bit 0 it may begin a phrase, bit 1 continue one, bit 2 end one;
// an unknown word has them all.
enum : uint8_t {
  kPhraseMayBegin = 0x1,
  kPhraseMayContinue = 0x2,
  kPhraseMayEnd = 0x4,
  kPhraseUnknownWord = 0xFF,
};
// The option that keeps the check from opening sentence brackets.
constexpr uint32_t kPhraseNoBrackets = 0x8000000;
// The capitals flag of the form comparison.
constexpr uint32_t kPhraseCapitalsOption = 0x4;
// The error kind whose offset points at an elided word's first part.
constexpr int32_t kErrorKindElided = 8;

// Forgets the open candidate (a sentence was handed over, or the table was rewound).
void CHK_ResetPhraseCandidate();
// One record the check added for a word (its index in the table), with the word's phrase bits,
// the sentence state after it (0 for all but the word's last record) and the length of the
// output text before the word's report. False when the table could not grow.
bool CHK_GroupPhraseRecord(PhraseGroupContext& context, int32_t index, uint8_t bits, int16_t state,
                           int32_t outputBefore);
// The sentence is handed over: an open candidate is tried over the words it counted. False
// when the table could not grow.
bool CHK_ClosePhraseCandidate(PhraseGroupContext& context);
// Withdraws the error lines written from `fromOffset` of the output text on, when the first of
// them whose offset lies at or after first - origin does not lie past lastChar - origin: that
// line and those after it go. Answers the number of lines withdrawn.
int32_t CHK_WithdrawErrorLines(CheckRecord* record, int32_t fromOffset, const char* origin,
                               const char* textEnd, const char* first, const char* lastChar,
                               uint32_t options);
