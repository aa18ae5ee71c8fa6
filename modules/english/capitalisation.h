// Capitals of words: proper-name style (PSCs), rewriting a word's capitals by one of the 25 case
// modes (ANPCs, also the word-list library's recapitalisation service), the case mode that
// reproduces a word (CAP_CaseClass, for words added to user dictionaries), a word's line in
// a case list (CAP_FindLineIgnoringCase) and whether a word is written with the capitals its
// lexicon form gives (the CAP_Written... tests of the text check). All work on Windows-1252 text
// with the module's character tables; no state. Engine thread.
#pragma once
#include <cstdint>

#include "platform/system/export.h"

// Flags of PSCs.
enum : int32_t {
  kPSCsLowerOthers = 0x1,  // capitals that do not start a word are lowered
  kPSCsCountOnly = 0x2,    // the text is left as it is; only the counts are answered
};
// Fields of PSCs' answer: each count in its byte (a count past 255 carries into the next).
constexpr int kPSCsRaisedShift = 0;
constexpr int kPSCsLoweredShift = 8;
constexpr int kPSCsLowerSeenShift = 16;
constexpr int kPSCsUpperSeenShift = 24;

// Case modes of ANPCs (only the low 5 bits count).
enum CaseMode : int16_t {
  kCaseNone = 0,
  kCaseProperName = 1,
  kCaseProperNameFirstLow = 2,
  kCaseAllCapitals = 3,
  kCaseFirstCapital = 4,
  kCaseLowerRunFirst = 5,           // 5..10: lower run 2..7
  kCaseFirstAndLowerRunFirst = 11,  // 11..16: the first character and lower run 2..7
  kCaseEveryLowerRun = 17,
  kCaseWordInCapitals = 18,  // 18..24: every word's first letter, word 1..7 in capitals
  kCaseFromList = 25,
  kCaseModeMask = 0x1F,
};
// The "no single mode" answer of CAP_CaseClass for a first-capital first segment alone.
constexpr int16_t kCaseClassFirstSegmentOnly = 255;

// Flags of CAP_CaseClass.
enum : int32_t {
  kCaseClassSelectMask = 0x300,
  kCaseClassSelect = 0x100,  // bits 8-9 must be 01, else the answer is 0
  kCaseClassReport = 0x400,  // report suspicious capitals (a code above 3)
};

// Out codes of CAP_FindLineIgnoringCase.
enum CaseLineMatch : int16_t {
  kCaseLineExact = 0,
  kCaseLineNotFound = 1,
  kCaseLineOneDiffers = 2,
  kCaseLineSeveralDiffer = 3,
};

// The particles that stay in lower case inside a name, framed by '/'.
extern const char kNameParticles[];

BREV_EXPORT uint32_t PSCs(char* text, const int8_t* classes, int32_t reserved, int32_t flags);
// The word rewritten in place by case mode (the module's export ANPCs, given by the
// deliverable: the games module, which compiles this library in, exports its own ANPCs).
void CAP_ApplyCaseMode(char* word, const char* caseList, int16_t mode);
int32_t CAP_CaseClass(const char* word, void* messageBuffer, int32_t flags);
const char* CAP_FindLineIgnoringCase(const char* caseList, const char* word, int16_t* outCode);
// CAP_ApplyCaseMode as the word-list library's recapitalisation service.
int16_t CAP_RecapitalizeService(char* text, const char* listText, int16_t mode);

// Whether a word is written with the capitals its lexicon form asks for. Every character of
// class 3 is an apostrophe here: the straight one, the right quote that word processors and
// phones write (I\x92ve) and the acute accent read alike. A possessive ending ('s, or a closing
// apostrophe) takes no part in a word's capitals: O'Brien's has those of O'Brien, DJ's those
// of DJ.
//
// The first letter, past the apostrophes that may open the word ('Tis), is a capital: the
// capital is the word's own, not that of the part after an apostrophe (I've, Qur'an).
bool CAP_WrittenWithFirstCapital(const char* word);
// No small letter comes before the word's possessive ending (NATO, DJ's).
bool CAP_WrittenInCapitals(const char* word);
// The case list holds the word, or the word without its possessive ending, as a line of its
// own exactly as written, its apostrophes as the list writes them (the right quote).
bool CAP_WrittenAsListed(const char* caseList, const char* word);
// CAP_FindLineIgnoringCase for the word; not found, for the word without its possessive
// ending (the out code then tells how that part differs from its line).
const char* CAP_FindLineOfWord(const char* caseList, const char* word, int16_t* outCode);
