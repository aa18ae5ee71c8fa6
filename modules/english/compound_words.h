// Words the text check reads across the cuts it makes elsewhere: compounds of numbers, single
// letters and words (24-hour, Catch-22), names after a hyphen (mid-July), words joined by a
// slash (and/or), words written with full stops (T.S., e.g., Ph.D.), and words written with
// another apostrophe than the lexicon's (I\x92ve). Each reads the text only before the end it
// is given, analyses copies of the words over the open dictionaries (MORPH_AnalyseWord with the
// caller's flags) and writes nothing else. Engine thread only.
#pragma once
#include <cstdint>

// MORPH_AnalyseWord of a zero-terminated word whichever apostrophe it is written with. The
// lexicon writes the straight one, word processors and phones the right quote (I\x92ve,
// O\x92Brien\x92s): a word written with another apostrophe is analysed first with straight ones
// (in place, put back after), so that it gets what the word typed with straight ones gets;
// when that does not know it, as written (a user's word kept with its right quote). Each try
// starts from the main lexicon's extra-data count the caller left.
int32_t CHK_AnalyseWordAnyApostrophe(char* word, const char* textEnd, uint8_t* analyses,
                                     uint8_t* formBytes, int32_t* consumed, uint32_t flags);

// Whether the dictionaries know the zero-terminated word (edited in place during the look-up
// and restored): by the main analysis, or by the relaxed one over the alternative list.
bool CHK_KnownWord(char* word, uint32_t flags);
// Whether they know it as it is written: by the main analysis, or by the relaxed one (mid,
// sec) when the capitals it is written with are those the lexicon gives it (not london; the
// capital tests of capitalisation.h).
bool CHK_KnownAsWritten(char* word, uint32_t flags);

// A word written with a full stop after each run of its letters, one inside it at least, that
// starts at start: a run of single letters (T.S., J.R.R., B.C., e.g., v.t.), or a dotted
// abbreviation the dictionaries know with its full stops (Ph.D.). Answers its final full stop,
// or null; never when a word character follows that full stop, but for a hyphen before a
// letter (U.S.-led) or a dash (M.P.--But).
const char* CHK_DottedWordStop(const char* start, const char* textEnd, uint32_t flags);
// Whether the full stop that ends a dotted word ends the sentence too: at the text end, or
// before a word with a capital first that the lexicon knows in small letters (43 B.C. The
// city); not before a name (T.S. Eliot), a small letter, a figure or punctuation.
bool CHK_DottedWordEndsSentence(const char* stop, const char* textEnd);

// Whether the slash at `slash`, in the token that starts at start, cuts it into two words
// (and/or, he/she, husbands/wives): between two letters, in a run of letters, apostrophes,
// hyphens and such slashes only (not an address, a path or a fraction), and the dictionaries
// do not know the whole run (w/o).
bool CHK_SlashSeparates(const char* start, const char* slash, const char* textEnd, uint32_t flags);

// Whether the zero-terminated hyphenated word is made of parts that are each a number
// (CHK_IsEnglishNumber), a single letter or a word known as written, one of them at least a
// number or a letter (24-hour, 8-year-old, Catch-22, 3-D, 1950s-era). *lastWord (when given)
// receives the offset of the last part when it is a word, else -1.
bool CHK_HyphenatedPartsKnown(const char* word, uint32_t flags, int32_t* lastWord);
// Whether the zero-terminated hyphenated word ends in a name written with its capitals after
// parts in small letters (mid-July, pre-Christmas, un-American, anti-NATO): each part before
// it a prefix that English joins to names or a word that needs no capital (not
// french-Canadian); the first may take a sentence's capital.
bool CHK_NameAfterHyphen(const char* word, uint32_t flags);
