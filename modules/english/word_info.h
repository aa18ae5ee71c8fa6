// Small word-information exports over the analysis: okFT (is an analysis's code of a kind) and
// gSfA (a word's analyses in one dictionary or in all of them, optionally of one kind). No
// state. Engine thread.
#pragma once
#include <cstdint>

#include "interfaces/english_records.h"
#include "platform/system/export.h"

// Code kinds of okFT, tested on an analysis record's first byte.
enum CodeKind : int16_t {
  kCodeKindNoun = 1,       // 0x40-0x7F
  kCodeKindAdjective = 2,  // 0x10-0x1F
  kCodeKindVerb = 3,       // 0x80-0xFF
  kCodeKindNone = 4,       // never
  kCodeKindReference = 5,  // exactly 1
  kCodeKindAdverb = 6,     // 0x08-0x0F
  // A reference record as the rest of a prefixed word: never.
  kCodeKindPrefixRest = 9,
};

// Flags of gSfA.
enum : int32_t {
  kInfoEmptyOnly = 0x2,
  kInfoEmptyOnly2 = 0x8,
  kInfoAnalyse = 0x40,
  kInfoCopyWord = 0x80,
};
// The analysis flags gSfA uses: collect, no descriptor callback, no variants.
constexpr uint32_t kInfoAnalysisFlags = 0x10000802;

BREV_EXPORT int16_t okFT(int16_t dictionary, const uint8_t* codes, const int16_t* kind,
                         int32_t flags);
// Moves the records of an analysis list's first group that okFT finds of the kind to its
// front, with their form bytes when forms is given; answers how many. The count byte is left
// to the caller.
int MORPH_KeepRecordsOfKind(uint8_t* list, uint8_t* forms, int16_t kind);
BREV_EXPORT uint8_t* gSfA(AnalysisRequest request);
