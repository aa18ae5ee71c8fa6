// The analysis list export (BdFLwO, and BdFL without options): one text line per analysis of a
// word in one dictionary (a description of the form, its base form, its code text and optional
// columns), the number of "the" line, multi-word input reduced through the phrase lists; and
// SMfFL, the grammatical code number of a code text. Uses the dictionary's analysis buffers.
// Engine thread only.
#pragma once
#include <cstdint>
#include <string>

#include "interfaces/engine_services.h"
#include "modules/english/dict_descriptor.h"
#include "platform/system/export.h"

// Results of BdFLwO below 0 (answered only with kLinesReportErrors).
enum LinesError : int32_t {
  kLinesBadIndex = -1,
  kLinesBadKind = -2,
  kLinesNotOpen = -3,
  kLinesNoWord = -4,
};
// Options of BdFLwO.
enum : int32_t {
  kLinesFormFlag1 = 0x8,
  kLinesFormFlag2 = 0x10,  // also: the grammar column with flags 6
  kLinesLetterColumn = 0x20,
  kLinesExtraColumn = 0x40,
  kLinesFormFlag4 = 0x80,
  kLinesWholeWordOnly = 0x100,
  kLinesDictColumn = 0x200,
  kLinesPrefixSearch = 0x400,
  kLinesHexColumn = 0x800,
  kLinesOneColumn = 0x1000,
  kLinesPhrases = 0x2000,
  kLinesStarred = 0x4000,
  kLinesLetterColumn2 = 0x8000,
  kLinesReportErrors = 0x10000,
  kLinesGrammarColumn = 0x20000,
};
// Answers of SRCH_PhraseCandidates.
enum PhraseResult : int16_t {
  kPhraseNone = 0,
  kPhraseFound = 3,
  kPhraseBadIndex = -1,
  kPhraseNoList = -4,
};
// SMfFL's modes (bits 0-1) and its answer for the others.
enum : int32_t { kCodeNumberFromText = 0, kCodeNumberFromBytes = 2, kCodeNumberUnsupported = -1 };

BREV_EXPORT int32_t BdFLwO(int16_t index, char* word, int32_t selector, TextBuffer* output,
                           int32_t options, int32_t ignored);
BREV_EXPORT int32_t BdFL(int16_t index, char* word, int32_t selector, TextBuffer* output);
BREV_EXPORT int32_t SMfFL(const char* code, int32_t mode);

// Known expressions of a multi-word text through the phrase lists: lines "word_phrase\t/nn".
int16_t SRCH_PhraseCandidates(int16_t index, const char* text, TextBuffer* output);
// The lines of the list under each line's key ("key_" prefix), into output; their number.
int32_t SRCH_KeyLookup(DictDescriptor* d, const char* text, const WordList* list,
                       TextBuffer* output);
// The code text of an analysis record as the lines write it ("0x%02x %02x %02x").
std::string SRCH_RecordCodeText(const uint8_t* record, bool starred);
