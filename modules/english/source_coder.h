// The English coder of lexicon source lines: cuts the word from its code text ("word /n002"),
// turns the code text into the entry's code bytes in place, classifies bare noun and
// adjective letters by the word's ending, and derives the regular adverb and noun lines of
// adjectives. Installed as the source-line callback of the lexicon compiler and used by the
// terminations reader. Engine thread; keeps no state.
#pragma once
#include <cstdint>

#include "modules/wordlist/word_list.h"

// Room of a derived-line buffer handed to the coder (and to every source-line callback).
constexpr int kDerivedLineSize = 256;

// Flag arguments of the coder.
enum : int32_t {
  kCoderFlagNibble = 0x0F,       // low bits: the record's flag byte is this value times 16
  kCoderSpecialShifted = 0x400,  // special codes: the record starts before the code letter
  kCoderSpecialAllowed = 0x800,  // needed with kCoderSpecialShifted
};

// Code bytes of the classes.
enum : uint8_t {
  kCodeAdverb = 0x08,
  kCodeSpecial = 0x03,
  kCodeAdjectiveFirst = 0x10,
  kCodeAdjectiveExtended = 0x1F,
  kCodeDerivedFirst = 0x20,
  kCodeNounFirst = 0x40,
  kCodeNounLetter = 0x5F,  // "ni", "np", "ns"
  kCodeNounExtended = 0x7F,
  kCodeVerbFirst = 0x80,
  kCodeVerbExtended = 0xF8,
};

// Cuts the line and codes it. Answers the record (inside the line) or null for an invalid
// code text. derived (kDerivedLineSize bytes) is emptied and may receive a derived line.
uint8_t* MORPH_CodeSourceLine(const WordList* list, char* line, char* derived, int32_t flags);

// Class coders: word already cut, code text from its letter; the record is written at the
// letter. Null when the code text is invalid.
uint8_t* MORPH_CodeAdjective(const char* word, char* code, int32_t flags);
uint8_t* MORPH_CodeAdverb(const char* word, char* code, int32_t flags);
uint8_t* MORPH_CodeNoun(const char* word, char* code, int32_t flags);
uint8_t* MORPH_CodeDerived(const WordList* list, const char* word, char* code, int32_t flags);
uint8_t* MORPH_CodeVerb(const char* word, char* code, int32_t flags);
uint8_t* MORPH_CodeSpecial(const char* word, char* code, int32_t flags);
