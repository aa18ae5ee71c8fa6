// The engine's find record: what the engine hands an adapter's find (eFiT, the styled find)
// to find again, near an expected position, a text it found earlier. Filled by the engine,
// read and partly written by the adapter framework's find support; handed by pointer inside
// one process for the duration of one call (field order as the engine expects, native
// pointers).
#pragma once
#include <cstddef>
#include <cstdint>

struct FindRecord {
  int32_t document;       // the caller's document
  int32_t* story;         // the story index
  int32_t* position;      // in: the expected position; out: the position found, or -1
  const char* text;       // the text to find, zero-terminated
  uint16_t length;        // the text's length in bytes
  int16_t flags;          // FindFlag bits
  const int8_t* classes;  // 256 signed character classes; above 0: a word character
  char* lineStart;        // out (line mode): first byte of the line holding the candidate
  char* match;            // out (line mode): the candidate inside that line
  int32_t reserved38;
  int32_t reserved42;
  int32_t matchStory;     // out (line mode): the story index
  int32_t matchPosition;  // out (line mode): the candidate's position
};
static_assert(offsetof(FindRecord, story) == 8 && offsetof(FindRecord, text) == 24 &&
              offsetof(FindRecord, length) == 32 && offsetof(FindRecord, flags) == 34 &&
              offsetof(FindRecord, classes) == 40 && offsetof(FindRecord, lineStart) == 48 &&
              offsetof(FindRecord, match) == 56 && offsetof(FindRecord, matchStory) == 72 &&
              offsetof(FindRecord, matchPosition) == 76 && sizeof(FindRecord) == 80);

// Flags of a FindRecord.
enum FindFlag : int16_t {
  kFindScan = 0x1,         // scan beyond the expected place (eFiT)
  kFindSelect = 0x2,       // select the match (eFiT)
  kFindLineMode = 0x4,     // window of +-1000, the engine validates the candidate's line
  kFindInverse = 0x8,      // inverse boundary test: the neighbours must be word characters
  kFindNoBoundary = 0x10,  // no boundary test and no one-byte margin
  kFindConvert = 0x20,     // styled find: convert the text with the engine first
};
// With kFindConvert: ask for no style-run report (the sign bit of the 16-bit flags).
inline constexpr uint16_t kFindNoStyleReport = 0x8000;

// The engine validates a candidate in its line (the record's line fields filled): non-zero
// accepts it.
using FindValidateFn = int32_t (*)(FindRecord* record);
