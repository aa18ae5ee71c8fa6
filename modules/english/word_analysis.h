// Word analysis against one dictionary: the forward walk of a word down a word list, the
// expansion of its codes through the termination list's '.' branch, ending stripping, the
// reference list, the apostrophe, possessive, hyphen and variant-list variants of an unknown
// word, and the descriptor callback that dictionary open installs (case of marked codes).
// Nothing here allocates: results go to the caller's 256-byte lists and the dictionary's
// slots; words are edited in place during sub-analyses and restored before return, so the
// caller's word must be writable. Engine thread only (the slots are process-wide).
#pragma once
#include <cstdint>

#include "modules/english/dict_descriptor.h"

// AnalysisList: a count byte, that many 4-byte AnalysisRecords, a closing 0 byte (the size of
// a descriptor's result slot).
constexpr int kAnalysisListSize = kDictAnalysisBufferSize;
constexpr int kAnalysisRecordSize = 4;
// The most records a 256-byte list holds with its count and closing bytes.
constexpr int kAnalysisMaxRecords = 63;
// Room of the form-byte buffer (one byte per record).
constexpr int kFormBytesSize = kDictFormBytesSize;
// Room of a dictionary's extra-data buffer, when one is given to it.
constexpr int kExtraDataSize = 256;
// Longest word walked (the node arrays of the walks).
constexpr int kAnalysisMaxChars = 100;

// Bits of an AnalysisRecord's flag byte (byte 3).
enum : uint8_t {
  kRecordFlagHigh = 0x80,      // bit 7 of the entry's flag byte
  kRecordGroupMask = 0x60,     // bits 5-6: set by callers
  kRecordLengthGiven = 0x40,   // (flag & kRecordGroupMask) == this: the length follows
  kRecordEndingLength = 0x1F,  // kAnalysisSubCodes: the stripped ending's length
};
// Bit of byte 2 the descriptor callback sets on a marked record in the wrong case.
constexpr uint8_t kRecordCaseMismatch = 0x80;
constexpr uint8_t kRecordCaseClassMask = 0x1F;

// Result codes of an analysis (low 16 bits).
enum AnalysisResult : int32_t {
  kAnalysisRestricted = 0,
  kAnalysisListEnded = 1,
  kAnalysisPrefixOnly = 2,
  kAnalysisBefore = 4,
  kAnalysisAfter = 5,
  kAnalysisKnown = 6,
  kAnalysisRejected = 7,
  kAnalysisApostropheUnknown = 9,
  kAnalysisLeadingApostrophe = 11,
  kAnalysisTrailingApostrophe = 12,
  kAnalysisJoined = 13,
  kAnalysisLeadingHyphen = 14,
  kAnalysisTrailingHyphen = 15,
  kAnalysisCaseWrong = 38,
  kAnalysisCaseWrong2 = 39,
  kAnalysisPrefix50 = 50,
  kAnalysisPrefixKnown = 52,
  kAnalysisPrefix56 = 56,
  kAnalysisBadPossessive = 96,
  kAnalysisVariant = 97,
};
constexpr int32_t kAnalysisCodeMask = 0xFFFF;
constexpr int kAnalysisHintShift = 16;

// Flags of MORPH_AnalyseInDict.
constexpr uint32_t kAnalysisCollect = 0x2;
constexpr uint32_t kAnalysisTextMode = 0x40;
constexpr uint32_t kAnalysisAllDicts = 0x80;  // MORPH_AnalyseWord only
constexpr uint32_t kAnalysisPrefixSearch = 0x400;
constexpr uint32_t kAnalysisNoCallback = 0x800;
constexpr uint32_t kAnalysisVariantPass = 0x8000;
constexpr uint32_t kAnalysisNoVariants = 0x10000;
constexpr uint32_t kAnalysisSubCodes = 0x8000000;
constexpr uint32_t kAnalysisVariantList = 0x20000000;
constexpr uint32_t kAnalysisAlternativeList = 0x40000000;
constexpr uint32_t kAnalysisHint = 0x80000000;

// The consumed cell: a count of characters in the low 16 bits, the descriptor callback's
// answers 1 and 2 in bits 16 and 17.
constexpr int32_t kConsumedCountMask = 0xFFFF;
constexpr int32_t kConsumedCallback1 = 0x10000;
constexpr int32_t kConsumedCallback2 = 0x20000;

// Per-code flags of a dictionary (codeFlags).
enum : uint8_t {
  kCodeRestricted = 0x01,          // an entry with this code alone is no word
  kCodeSubCoded = kCodeExtraByte,  // entries carry a sub-code after the code
};
// First code of the single complete forms of the '.' branch.
constexpr uint8_t kCodeWholeFormFirst = 253;
// The reference code: the word's analyses are in the reference list.
constexpr uint8_t kCodeReference = 1;

// Selectors of the descriptor callback (low byte) and its answers.
enum : int32_t {
  kFilterAfterAnalysis = 0,
  kFilterCorrectCase = 1,
  kFilterSelectorMask = 0xFF,
  kFilterDictShift = 8,
  kFilterAnalysisMark = 0x10000,
  kFilterExtraShift = 24,
};
enum FilterAnswer : int32_t {
  kFilterReject = 0,
  kFilterMatched = 1,
  kFilterNothing = 2,
  kFilterWrongCase = 3,
  kFilterNoMarks = 4,
};

// The alternative lists of a dictionary, in the order an analysis with
// kAnalysisAlternativeList asks them (the first that knows the word answers): descriptor 0's
// first user list (its personal dictionaries and user lists, each word with the capitals it was
// given), then the dictionary's own alternative list (section 0x400: the lexicon's words in
// lower case, with the capitals each needs). Answers their number.
constexpr int kMaxAlternativeLists = 2;
int MORPH_AlternativeLists(const DictDescriptor* d, WordList* lists[kMaxAlternativeLists]);
// The first of them, or null.
WordList* MORPH_AlternativeList(const DictDescriptor* d);

int32_t MORPH_AnalyseInDict(DictDescriptor* d, char* word, uint8_t* analyses, uint8_t* formBytes,
                            int32_t* consumed, uint32_t flags);
// The variants of an unknown word (apostrophe, hyphen, variant list, prefix search); answers
// the new result. resultSoFar is the walk's result.
int32_t MORPH_AnalyseVariants(DictDescriptor* d, char* word, uint8_t* analyses, uint8_t* formBytes,
                              int32_t* consumed, uint32_t flags, int32_t resultSoFar);
int32_t MORPH_DefaultAnalysisFilter(const char* text, const uint8_t* analyses, int32_t selector);
int16_t MORPH_TakesElision(const char* word, int16_t hFlag, int16_t unFlag);
int32_t MORPH_ReferenceAnalyses(const WordList* reference, const char* word, uint8_t* output);
