// The word and form look-up exports: FAWs (words with the same beginning, the generated forms
// and variants of a word, and its associations in the phrase list), FSWs (those forms grouped
// by resemblance with the proper-name module's help), FPWs (words holding the word at their
// start, inside or at their end) and FGFW (the forms of a word over all open dictionaries).
// Results go to engine text buffers the caller owns. Stateless between calls; the descriptor
// fields FAWs swaps are restored before it returns. Engine thread only.
#pragma once
#include <cstdint>

#include "interfaces/english_search.h"
#include "modules/english/dict_descriptor.h"
#include "platform/system/export.h"

// Results of FAWs and FPWs (FPWs also passes on SpFd's kSearchNoMemory).
enum LookupResult : int16_t {
  kLookupDone = 0,
  kLookupBadIndex = -1,
  kLookupBadKind = -2,
  kLookupNotOpen = -3,
  kLookupNoPhraseList = -4,
};
// Options of FAWs.
enum : int32_t {
  kLookupIntoRequest = 0x1,
  kLookupPhraseList = 0x4,
  kLookupAssociations = 0x8,
  kLookupWholeBeginning = 0x10,
};
// Options of FGFW.
enum : int32_t {
  kFormsCorrect = 0x1,
  kFormsExplain = 0x2,
  kFormsExplainMore = 0x4,
};
// Words are looked up by their first characters only.
constexpr int kLookupMaxWord = 30;
// FAWs keeps at most this many lines of words with the same beginning.
constexpr int kLookupMaxBeginningLines = 20;
// The first request version with association buffers.
constexpr int16_t kLookupAssociationVersion = 4;

BREV_EXPORT int16_t FAWs(int16_t index, const char* word, FormsRequest* request, int32_t ignored,
                         int32_t options);
BREV_EXPORT int16_t FSWs(int16_t index, char* word, ResultGroups* groups);
BREV_EXPORT int16_t FPWs(int16_t index, const char* word, PositionGroups* groups);
BREV_EXPORT int16_t FGFW(intptr_t ignored, const char* word, const char* context, int16_t errorCode,
                         TextBuffer* candidates, int32_t options);

// The associations of each line of text in the phrase list, sorted by code into two buffers
// (lines "word|associated text").
void SRCH_AssocLookup(DictDescriptor* d, const WordList* list, const char* text, TextBuffer* code0,
                      TextBuffer* code1);
// The found words of each line of text, with the proper-name module's alternatives, into the
// groups by resemblance class (class 0: computed per line).
void SRCH_GroupAlternatives(DictDescriptor* d, const char* word, const char* text,
                            ResultGroups* groups, int cls);
// Resemblance class 1 (the word stands in the found word) to 4 (unlike).
int16_t SRCH_Resemblance(const char* word, const char* found);
// Simplifies a word in place (folded, 'y' as 'i', doubled letters once, some final letters
// dropped); answers the length before the final-letter rules.
int16_t SRCH_SimplifyWord(char* text);
int16_t SRCH_IsWordBoundary(uint8_t c);
// The "CsmAAL" of the proper-name module registered for the dictionary, or null.
CsmAALFunction SRCH_ProperNameAlternatives(const DictDescriptor* d);
