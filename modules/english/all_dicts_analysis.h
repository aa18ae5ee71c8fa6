// Analysis of a word over every open, active dictionary of the table: each dictionary's answer
// kept in its result slot, the answer chosen for the caller when none knows the word, the
// analyses of several knowing dictionaries merged, list modes naming the dictionaries that
// know a word or continue it into a phrase, and the exported sort of analyses (grSo). Writes
// only the caller's buffers and the dictionaries' slots. Engine thread only.
#pragma once
#include <cstdint>

#include "platform/system/export.h"

// MORPH_AnalyseWord's own flags (the others pass on to the one-dictionary analysis).
// kAllListKnown lists the dictionaries that know the word (with kAllListChecking only those
// enabled for checking); kAllListPhrase those where a phrase starts with it.
constexpr uint32_t kAllListKnown = 0x4;
constexpr uint32_t kAllListChecking = 0x8;
constexpr uint32_t kAllListPhrase = 0x10;
constexpr uint32_t kAllListHyphenated = 0x20;  // ... where a hyphenated entry starts with it
constexpr uint32_t kAllTextRetry = 0x40;       // retry in text mode when the hint is a space
constexpr uint32_t kAllEveryDict = 0x80;       // analyse every eligible dictionary
constexpr uint32_t kAllFirstOnly = 0x40000000;

int32_t MORPH_AnalyseWord(char* word, const char* textLimit, uint8_t* analyses, uint8_t* formBytes,
                          int32_t* consumed, uint32_t flags);
// Copies a stored result (an analysis list with its groups, its form bytes, the consumed
// value) into the destinations that are given. The list is cut to the records a 256-byte list
// holds, its closing byte kept.
void MORPH_CopyDictResult(const uint8_t* sourceList, const uint8_t* sourceForms,
                          const int32_t* sourceConsumed, uint8_t* destinationList,
                          uint8_t* destinationForms, int32_t* destinationConsumed);
// Order of two 4-byte analyses: < 0, 0, > 0.
int MORPH_CompareAnalyses(const uint8_t* a, const uint8_t* b);
BREV_EXPORT int16_t grSo(uint8_t* entries, int32_t count);
