/*
 * Builds the English module's four 256-entry character tables and adds the host's
 * pseudo-characters to the class table. ENG_BuildCharTables fills the class table first, then the
 * lower- and upper-case tables from an identity map, then the folding table, which starts as a
 * copy of the lower-case table, so the case tables must be complete before it. ENG_CharTables
 * keeps one process-wide set, built on first call and writable through the returned reference.
 * ENG_ApplyPseudoCharacters writes class entries, and optionally entries of a character-to-code
 * table, from a string of code/class byte pairs.
 */
#include "modules/english/char_tables.h"

#include <cstring>

#include "platform/system/debug_trace.h"

namespace {

// Fills an inclusive range, so 'a' to 'z' writes all 26 entries.
void SetRange(int8_t* t, int first, int last, int8_t value) {
  for (int c = first; c <= last; ++c) t[c] = value;
}

}  // namespace

void ENG_BuildCharTables(CharTableSet* t) {
  // Every code starts as kClassOther (0), so codes in the gaps between the ranges below, such as
  // 0xD0, 0xD7, 0xDF, 0xF0 and 0xF7, stay Other.
  std::memset(t->classes, kClassOther, sizeof t->classes);
  int8_t* k = t->classes;
  SetRange(k, 'a', 'z', kClassLower);
  k[0x9A] = k[0x9C] = kClassLower;
  SetRange(k, 0xE0, 0xEF, kClassLower);
  SetRange(k, 0xF1, 0xF6, kClassLower);
  SetRange(k, 0xF9, 0xFD, kClassLower);
  SetRange(k, 'A', 'Z', kClassUpper);
  k[0x8A] = k[0x8C] = kClassUpper;
  SetRange(k, 0xC0, 0xCF, kClassUpper);
  SetRange(k, 0xD1, 0xD6, kClassUpper);
  SetRange(k, 0xD9, 0xDD, kClassUpper);
  k[0x27] = k[0x92] = k[0xB4] = kClassApostrophe;
  k[0x2D] = k[0xAD] = kClassHyphen;
  k[0x5E] = k[0x60] = k[0x7E] = k[0xA8] = kClassAccent;
  SetRange(k, '0', '9', kClassDigit);
  k[0x20] = k[0xA0] = k[0x81] = k[0x8F] = k[0x90] = kClassSpace;
  k[0x09] = kClassTab;
  k[0x2E] = k[0xB7] = kClassFullStop;
  k[0x21] = k[0x3F] = k[0x85] = kClassSentenceEnd;
  k[0x0D] = k[0x0A] = kClassLineEnd;

  // Identity first: any code not paired below maps to itself in both case tables, e.g. 0xD7 and
  // 0xF7.
  for (int c = 0; c < 256; ++c) t->lowerCase[c] = t->upperCase[c] = static_cast<uint8_t>(c);
  // Writes both directions at once, so each pair is inverse in the two tables.
  auto pair = [t](int upper, int lower) {
    t->lowerCase[upper] = static_cast<uint8_t>(lower);
    t->upperCase[lower] = static_cast<uint8_t>(upper);
  };
  for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 0x20);
  // Each code from 0xC0 to 0xDE pairs with the code 0x20 above it, e.g. 0xC9 with 0xE9; 0xD7, and
  // so 0xF7, keep their identity entries.
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) pair(c, c + 0x20);
  pair(0x8A, 0x9A);
  pair(0x8C, 0x9C);
  pair(0x9F, 0xFF);
  // One-way: lowering 0x92 gives 0x27, while upperCase[0x27] stays 0x27.
  t->lowerCase[0x92] = 0x27;

  // A code with no override below folds to its lower case, e.g. 0x42 to 'b'.
  for (int c = 0; c < 256; ++c) t->folding[c] = t->lowerCase[c];
  uint8_t* f = t->folding;
  auto fold = [f](int first, int last, char to) {
    for (int c = first; c <= last; ++c) f[c] = static_cast<uint8_t>(to);
  };
  fold(0xC0, 0xC5, 'a');
  fold(0xE0, 0xE5, 'a');
  f[0xC7] = f[0xE7] = 'c';
  fold(0xC8, 0xCB, 'e');
  fold(0xE8, 0xEB, 'e');
  fold(0xCC, 0xCF, 'i');
  fold(0xEC, 0xEF, 'i');
  f[0xD0] = f[0xF0] = 'd';
  f[0xD1] = f[0xF1] = 'n';
  fold(0xD2, 0xD6, 'o');
  fold(0xF2, 0xF6, 'o');
  f[0xD8] = f[0xF8] = 'o';
  fold(0xD9, 0xDC, 'u');
  fold(0xF9, 0xFC, 'u');
  f[0xDD] = f[0xFD] = f[0xFF] = f[0x9F] = 'y';
  f[0x8A] = f[0x9A] = 's';
  f[0x8C] = 0x9C;
  f[0x92] = 0x27;
  // These fold to a non-ASCII lower-case code rather than an ASCII letter; 0xDF keeps its
  // lower-case value 0xDF.
  f[0xC6] = f[0xE6] = 0xE6;
  f[0xDE] = f[0xFE] = 0xFE;
}

CharTableSet& ENG_CharTables() {
  // The local static is built once, on the first call, with thread-safe initialisation from the
  // language; later writes through the reference are seen by every caller.
  static CharTableSet tables = [] {
    CharTableSet t;
    ENG_BuildCharTables(&t);
    return t;
  }();
  return tables;
}

void ENG_ApplyPseudoCharacters(CharTableSet* tables, const uint8_t* pairs, uint8_t* charToCode,
                               bool engineHosted) {
  if (pairs == nullptr) {
    if (engineHosted) DBG_Print("*** Chaine des pseudoCars vide ! Est-ce bien normal...");
    return;
  }
  // A zero class byte ends the string too: the pair is never read past its zero.
  for (const uint8_t* p = pairs; p[0] != 0 && p[1] != 0; p += 2) {
    const uint8_t code = p[0];
    int cls = p[1];
    // A class below 60 is traced as an anomaly but still stored.
    if (cls < kClassPseudoFirst)
      DBG_Print("Anomalie PseudoCars : Code %d < CAR_Pseudo_Limit", code);
    // The TAB conversion comes before the class test, so a pair of class 64 ends below 60 and
    // takes the hyphen's code too.
    if (cls == kPseudoTabClass) cls = kClassTab;
    tables->classes[code] = static_cast<int8_t>(cls);
    // Copies the entry of 0x2D, the hyphen code of the class table; e.g. the pair (0x1F, 4) stores
    // class 4 and copies charToCode[0x2D] into charToCode[0x1F].
    if (cls < kClassPseudoFirst && charToCode != nullptr) charToCode[code] = charToCode[0x2D];
  }
}
