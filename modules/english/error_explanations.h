// What the engine asks of an error the text check reported (ErrorItem): its explanation from
// the host's string lists, its corrections and label (geDi), the forms of its word (fmWo),
// where the word lies in its sentence (fEiC), the label written over the word (csEL), and
// whether a proper-name proposal of the typography module may be taken (VaEr). Every text
// written into an item is bounded by its 256-byte field. fmWo keeps one alternating value;
// engine thread only.
#pragma once
#include <cstdint>

#include "interfaces/english_records.h"
#include "platform/system/export.h"

// Host string lists of the explanations.
constexpr int32_t kExplanationList = 302;
constexpr int32_t kSpellingExplanationList = 301;

// Flags of geDi.
enum : int16_t {
  kExplainCorrections = 0x1,  // fill the corrections and the label
  kExplainWithWord = 0x2,     // the explanation begins with the word and " : "
  kExplainNoSemicolon = 0x4,  // the first ';' of the explanation becomes a space
  kExplainFormsKind = 0x8,    // no label from the word, extended forms, kErrorForms set
  kExplainNoSemicolon2 = 0x10,
};
// Longest word taken as the label.
constexpr int kLabelMaxWord = 200;

// The explanation number of list 302 for an error code and whether its first correction is
// sure.
int16_t EXPL_ExplanationNumber(int16_t errorCode, bool* sure);

BREV_EXPORT int16_t geDi(ErrorItem* item, int16_t flags);
BREV_EXPORT int16_t fmWo(ErrorItem* item);
BREV_EXPORT int16_t fEiC(ErrorItem* item);
BREV_EXPORT char* csEL(ErrorItem* item);
BREV_EXPORT int16_t VaEr(char* start, char* end, int32_t unused1, int32_t unused2,
                         const uint8_t* proposal);
