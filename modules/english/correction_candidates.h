// Correction candidates for a word the text check rejected: the direct rewrites chosen by the
// error code (stray apostrophe or hyphen, joins and splits, capitals, elided articles, ordinal
// abbreviations), the case profile of a word and its re-application to a candidate, and the
// listed-prefix table. Candidates are lines of an engine text buffer, each written "\n%s".
// The word buffer is writable: steps rewrite copies, never the caller's bytes. Engine thread
// only (the character tables and the DictTable are process-wide).
#pragma once
#include <cstdint>

#include "modsupport/engine_functions.h"
#include "modules/english/dict_descriptor.h"

// Codes of MORPH_GenerateForms (bits 0-11) and its direct-rewrite bit.
enum : int16_t {
  kFormsFound = 1,
  kFormsEditsRan = 2,
  kFormsNothing = 15,
  kFormsCodeMask = 0xFFF,
  kFormsDirectRewrite = 0x1000,
};

// Flags of MORPH_GenerateForms.
enum : int32_t {
  kFormsRunEdits = 0x1,
  kFormsSettle = 0x2,
  kFormsNoSettle = 0x10,
  kFormsNoRank = 0x40,
  kFormsNoSecondSplits = 0x80,
  kFormsNoSecondPass = 0x100,
  kFormsPrefixRetry = 0x200,
  kFormsRankSeparator = 0x10000,
};

// Bits of a case profile (MORPH_CaseProfile).
enum : int32_t {
  kProfileFirstCapital = 0x1,
  kProfileAfterApostrophe = 0x2,
  kProfileAfterSpace = 0x8,  // a capital after a space-class or hyphen-class character
  kProfileAllCapitals = 0x7000,
};
// Flag of MORPH_CaseProfile's mode: lower-case the word in place.
constexpr int16_t kProfileLowerWord = 0x1;

// The listed prefixes, each "/name/0", names in Windows-1252.
extern const char kListedPrefixes[];
constexpr int kListedPrefixCount = 24;

// Candidates for the word (see the flags) appended to out; count is raised by one per line.
int16_t MORPH_GenerateForms(DictDescriptor* d, char* word, const char* context, int32_t flags,
                            int16_t errorCode, int32_t* count, TextBuffer* out);
// Flags of MORPH_EditCandidates.
enum : int32_t {
  kEditsSecondPass = 0x1,  // the alternative-list tester, and the splits into two words
  kEditsNoSplit = 0x10,
  kEditsNoHyphenSplit = 0x20,
};
// Matcher flags of the testers: list the words found; 8 for a word with an apostrophe or hyphen.
constexpr int32_t kTesterFlags = 0x1;
constexpr int32_t kTesterJoinedWord = 0x8;

// Systematic edits of the word (kept lower-cased and with repeated consonants collapsed),
// each tested against the dictionary; the words found are appended to out with the word's
// capitals and counted. The word is restored before return. Answers 1.
int16_t MORPH_EditCandidates(DictDescriptor* d, char* word, TextBuffer* out, int32_t* count,
                             int32_t flags);
// The words of the main list the pattern finds (tolerant matching), written with the profile;
// answers the number written.
int32_t MORPH_TestCandidates(DictDescriptor* d, const char* pattern, int32_t profile,
                             TextBuffer* out, int32_t matcherFlags);
// The same in the alternative list, each written in the capitals its form byte asks for.
int32_t MORPH_TestCandidatesAlt(DictDescriptor* d, const char* pattern, int32_t profile,
                                TextBuffer* out, int32_t matcherFlags);
// Bits of the ranking's flags.
enum : int32_t {
  kRankCapitalsLast = 0x1,
  kRankSpacedLast = 0x2,
  kRankDropSpacedForHyphened = 0x4,
  kRankSeparator = 0x8,  // a line "-" after the best rank when several ranks are present
};
// The ranking runs for this many candidates at most.
constexpr int32_t kRankMaxCandidates = 510;

// Drops repeated lines and the lines the error code rules out; answers the number kept. The
// lines from index firstSecondPass on came from the alternative list.
int32_t MORPH_FilterCandidates(DictDescriptor* d, TextBuffer* text, int32_t count,
                               int16_t errorCode, const char* word, const char* context,
                               int32_t apostrophe, int32_t firstSecondPass, int32_t prefixLength);
// Rewrites the lines of source into out (emptied first) by closeness to the word; *count
// receives the number of candidate lines written.
void MORPH_RankCandidates(const char* word, const TextBuffer* source, int32_t* count,
                          TextBuffer* out, int32_t rankFlags);
// MORPH_GenerateForms over every dictionary enabled for checking, in index order, the new
// lines appended to out and ranked together; answers the smallest code, with
// kFormsDirectRewrite when a direct rewrite ended the walk. *count receives the number of
// candidate lines.
int16_t MORPH_FormsInOpenDicts(char* word, const char* context, int32_t flags, int16_t errorCode,
                               int32_t* count, TextBuffer* out);
// Replaces the word by its line in the dictionary's case list; 1 when it did, else 0.
int16_t MORPH_ListedForm(const DictDescriptor* d, char* word);
// The word's case profile into *profile; answers 1 when it holds an apostrophe-class or
// hyphen-class character, else 0. With kProfileLowerWord the word is lower-cased in place.
int16_t MORPH_CaseProfile(char* word, int32_t* profile, int16_t mode);
// Applies a profile to the text up to its first '/', line feed or end; answers the text.
char* MORPH_ApplyCaseProfile(char* text, int32_t profile);
// 1 to kListedPrefixCount: the word is a listed prefix; 0 otherwise (also for a word with
// a '/').
int16_t MORPH_PrefixIndex(const char* word);
