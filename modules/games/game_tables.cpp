/*
 * Builds three 256-entry character tables at compile time (lower case, upper case, and a fold that
 * lowers and then strips accents) and hands them out as raw pointers. Two string helpers run words
 * through the fold. The fold starts from the lower-case table, so capitals fold as well, and
 * GameLetterPool then spells œ and æ as two letters each.
 */
#include "modules/games/game_tables.h"

#include <array>

namespace {

using Table = std::array<uint8_t, 256>;

constexpr uint8_t kOeSmall = 0x9C, kOeCapital = 0x8C;
constexpr uint8_t kAeSmall = 0xE6;

// Every byte maps to itself unless a builder overwrites it.
constexpr Table Identity() {
  Table t{};
  for (int i = 0; i < 256; ++i) t[i] = uint8_t(i);
  return t;
}

constexpr Table MakeLower() {
  Table t = Identity();
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = uint8_t(c + 32);
  // Capitals in this range sit 0x20 below their small letters, so 0xC9 becomes 0xE9.
  for (int c = 0xC0; c <= 0xDE; ++c) {
    if (c != 0xD7) t[c] = uint8_t(c + 0x20);  // not the multiplication sign
  }
  t[0x8A] = 0x9A;  // Š
  t[kOeCapital] = kOeSmall;
  t[0x9F] = 0xFF;  // Ÿ
  t[0x92] = '\'';
  return t;
}

constexpr Table MakeUpper() {
  Table t = Identity();
  for (int c = 'a'; c <= 'z'; ++c) t[c] = uint8_t(c - 32);
  for (int c = 0xE0; c <= 0xFE; ++c) {
    if (c != 0xF7) t[c] = uint8_t(c - 0x20);  // not the division sign
  }
  t[0x9A] = 0x8A;
  t[kOeSmall] = kOeCapital;
  t[0xFF] = 0x9F;
  return t;
}

constexpr Table MakeFold() {
  Table t = MakeLower();
  struct Range {
    int from, to;
    char letter;
  };
  // Inclusive ranges overwrite the lowered entries, so 0xC9 ends as 'e'. Bytes not listed keep
  // their lower-case mapping, which is why œ and æ stay letters of their own.
  constexpr Range ranges[] = {
      {0xC0, 0xC5, 'a'}, {0xE0, 0xE5, 'a'}, {0xC7, 0xC7, 'c'}, {0xE7, 0xE7, 'c'}, {0xC8, 0xCB, 'e'},
      {0xE8, 0xEB, 'e'}, {0xCC, 0xCF, 'i'}, {0xEC, 0xEF, 'i'}, {0xD0, 0xD0, 'd'}, {0xF0, 0xF0, 'd'},
      {0xD1, 0xD1, 'n'}, {0xF1, 0xF1, 'n'}, {0xD2, 0xD6, 'o'}, {0xF2, 0xF6, 'o'}, {0xD8, 0xD8, 'o'},
      {0xF8, 0xF8, 'o'}, {0xD9, 0xDC, 'u'}, {0xF9, 0xFC, 'u'}, {0xDD, 0xDD, 'y'}, {0xFD, 0xFD, 'y'},
      {0xFF, 0xFF, 'y'}, {0x9F, 0x9F, 'y'}, {0x8A, 0x8A, 's'}, {0x9A, 0x9A, 's'},
  };
  for (const Range& r : ranges) {
    for (int c = r.from; c <= r.to; ++c) t[c] = uint8_t(r.letter);
  }
  return t;
}

// These are constexpr, so the tables exist before any caller and need no initialization order.
constexpr Table kFold = MakeFold();
constexpr Table kLower = MakeLower();
constexpr Table kUpper = MakeUpper();

}  // namespace

const uint8_t* GameFoldTable() { return kFold.data(); }
const uint8_t* GameLowerTable() { return kLower.data(); }
const uint8_t* GameUpperTable() { return kUpper.data(); }

std::string GameFoldText(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (char c : word) out += char(kFold[uint8_t(c)]);
  return out;
}

std::string GameLetterPool(std::string_view word) {
  std::string out;
  // The two extra bytes cover one œ or æ, each of which adds a character; more of them only grow
  // the string.
  out.reserve(word.size() + 2);
  for (char c : word) {
    const uint8_t f = kFold[uint8_t(c)];
    // The test runs on the folded byte, so a capital matches too: 0xC6 lowers to 0xE6 and becomes
    // "ae".
    if (f == kOeSmall) {
      out += "oe";
    } else if (f == kAeSmall) {
      out += "ae";
    } else {
      out += char(f);
    }
  }
  return out;
}
