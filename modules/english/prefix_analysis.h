// Words made of a listed prefix and a known word (PxFd): the prefixes of the word are read
// from a dictionary's prefix block, the rest is analysed in the dictionary, and the prefix's
// rules on the kind of the rest, its initial sound and the joining (solid, hyphen, space) give
// the result class. The word analysis (flag 0x400), the correction candidates and the error
// explanations call it. No state; the word is copied, never edited. Engine thread only.
#pragma once
#include <cstdint>

#include "modules/english/dict_descriptor.h"
#include "platform/system/export.h"

// Result classes of PxFd (low 16 bits).
enum PrefixResult : int32_t {
  kPrefixNone = 7,
  kPrefixHyphenMissing = 50,
  kPrefixHyphenNotAllowed = 51,
  kPrefixAccepted = 52,
  kPrefixOtherSpelling = 53,
  kPrefixSpaceMissing = 54,
  kPrefixSpaceNotAllowed = 55,
  kPrefixWholeWord = 56,
};
constexpr int32_t kPrefixResultMask = 0xFFFF;
// High 16 bits with kPrefixCountFailures: one per prefix that did not end accepted.
constexpr int32_t kPrefixFailureUnit = 0x10000;

// Flags of PxFd.
enum : int16_t {
  kPrefixLenient = 0x1,        // a rest after a space is analysed whatever the check marks
  kPrefixLengthOnly = 0x2,     // only the length of the last prefix found, with 52
  kPrefixCountFailures = 0x4,  // count the failing prefixes in the high 16 bits
  kPrefixRetryLenient = 0x8,   // when nothing is found, once more with kPrefixLenient
  kPrefixNoSpellings = 0x10,   // no look for the solid or hyphenated spelling (53)
  kPrefixNoCapitals = 0x20,    // a word that begins with a capital is refused...
  kPrefixCapitalsToo = 0x40,   // ...unless this is set as well
};

// The most prefixes recorded for one word.
constexpr int kPrefixMaxFound = 10;
// Bit of a code's fourth byte: set when the word begins with no vowel sound.
constexpr uint8_t kPrefixConsonantStart = 0x80;

// The prefix analysis of the word in the dictionary (descriptor 0 when null) with the prefix
// block (the dictionary's when null). codes, when given, is an analysis list the accepted
// codes are appended to (at most 63 records, closing byte kept); *prefixLength, when given,
// receives the accepted prefix's length.
BREV_EXPORT int32_t PxFd(DictDescriptor* d, const char* block, const char* word, uint8_t* codes,
                         int16_t* prefixLength, int16_t flags);
