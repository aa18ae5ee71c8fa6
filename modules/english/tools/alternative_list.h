// The alternative list (section 0x400) of an English lexicon, made by the lexicon builder from
// the main list it has just compiled. The main list keeps words as written ("Paris", "NASA",
// "the"); the text check and the correction candidates ask the alternative list for a word the
// main analysis does not know (capitals at a sentence start, words in capitals, a proper name
// written in lower case), so it holds every word of the main list in lower case, walked
// without regard to case, each entry followed by a form byte whose top two bits tell the
// capitals the word needs:
//   00 none (the, chapter), 10 a capital first letter (Paris), 11 all capitals (NASA),
//   01 the spelling of its line in the main list's case list (McDonald, O'Brien).
// The list has character tables of its own in which capitals, the typographic apostrophes and
// the accented capitals take the codes of their lower-case forms, and it chains a copy of the
// termination list with the same tables, so that inflected forms in capitals (CHAPTERS) find
// their endings. Entries measure themselves without per-code flags (the reader gives those to
// the main and termination lists only): every code of 0x20-0x3F is sub-coded in the English
// lexicons, and the length mask 0x20 gives those entries their sub-code and an extra byte.
// Builder thread only.
#pragma once
#include <string>

#include "modules/english/dict_descriptor.h"

// The form byte's capitals bits of a word as the main list stores it.
enum AlternativeCapitals : uint8_t {
  kAltCapitalsNone = 0x00,
  kAltCapitalsListed = 0x40,  // its line in the case list
  kAltCapitalsFirst = 0x80,
  kAltCapitalsAll = 0xC0,
};
AlternativeCapitals LEXB_CapitalsOf(const std::string& word);

// The alternative list's tables (a block of kWLTableBlockSize bytes, malloc'd): the lexicon's,
// with capitals, the typographic apostrophes and the accented capitals taking the codes of
// their lower-case forms; the capitals' codes, free then, go to `extraLetters` (accented small
// letters the lexicon's 63 codes have no room for: naïve, façade) and their capitals, the
// first letter taking A's code. At most 26.
uint8_t* LEXB_FoldedTables(const DictDescriptor* d, const std::string& extraLetters);

// Makes d->list0x400 (with its chained termination list) from d->mainList, the words of `only`
// (a list compiled like the main list, of words the main list leaves out; may be null), those
// of `loanwords` (compiled likewise over LEXB_FoldedTables(d, extraLetters), in small letters;
// may be null) and d->list0x2. False, with the cause in *report, when a list cannot be made or
// an entry cannot be measured without per-code flags (a code of 0x20-0x3F that is not
// sub-coded, or one outside it that is).
bool LEXB_BuildAlternativeList(DictDescriptor* d, const WordList* only, const WordList* loanwords,
                               const std::string& extraLetters, std::string* report);
