// The English module's four Windows-1252 character tables (class, lower case, upper case,
// folding), built once at module start and then only read, except that the start adds
// '&' and '/' to class 7 and the host's pseudo-characters. Process-global, engine thread.
#pragma once
#include <cstdint>

// Character classes of the class table.
enum CharClass : int8_t {
  kClassOther = 0,
  kClassLower = 1,
  kClassUpper = 2,
  kClassApostrophe = 3,
  kClassHyphen = 4,
  kClassAccent = 5,
  kClassDigit = 6,
  kClassAmpersandSlash = 7,
  kClassSpace = -1,
  kClassTab = -2,
  kClassFullStop = -3,
  kClassSentenceEnd = -4,
  kClassLineEnd = -5,
  kClassPseudoFirst = 60,  // pseudo-characters: 60 and above
};

// Handed to sibling modules by pointer (GrIn): four tables side by side, indexed by an
// unsigned character.
struct CharTableSet {
  int8_t classes[256];
  uint8_t lowerCase[256];
  uint8_t upperCase[256];
  uint8_t folding[256];
};
static_assert(sizeof(CharTableSet) == 1024);

// Fills the four tables with their built-in contents (before the start's additions).
void ENG_BuildCharTables(CharTableSet* tables);
// The module's tables; built on first use.
CharTableSet& ENG_CharTables();
inline int8_t ENG_Class(uint8_t c) { return ENG_CharTables().classes[c]; }

// The class a pseudo-character pair of class 64 (TAB) is stored with.
constexpr int8_t kPseudoTabClass = 64;
// Applies the host's pseudo-character pairs (code, class), read up to a zero code or class
// byte: each code gets its class in the class table; a code given a class below 60 (or 64,
// stored as the TAB class) takes the hyphen's code in charToCode (descriptor 0's, or null).
// Without pairs, the engine-hosted flavour traces that the string is empty.
void ENG_ApplyPseudoCharacters(CharTableSet* tables, const uint8_t* pairs, uint8_t* charToCode,
                               bool engineHosted);
