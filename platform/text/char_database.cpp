// Character database look-ups over the generated tables.
#include "platform/text/char_database.h"

#include <algorithm>
#include <iterator>

namespace {

#include "platform/text/char_tables.inc"

// One extra decomposition: the unit and the one or two units it stands for. A second unit may have
// an entry of its own (0xFB03 gives f and 0xFB01), and recursive decomposition follows it.
struct Extra {
  char16_t unit;
  char16_t first;
  char16_t second;  // 0: one unit only
};

// Sorted by unit.
constexpr Extra kExtra[] = {
    {0x00C6, u'A', u'E'},   {0x00D0, u'D', 0x0335}, {0x00D8, u'O', 0x0338}, {0x00E6, u'a', u'e'},
    {0x00F0, u'd', 0x0335}, {0x00F8, u'o', 0x0338}, {0x0110, u'D', 0x0335}, {0x0111, u'd', 0x0335},
    {0x0126, u'H', 0x0335}, {0x0127, u'h', 0x0335}, {0x0131, u'i', 0},      {0x0141, u'L', 0x0337},
    {0x0142, u'l', 0x0337}, {0x0152, u'O', u'E'},   {0x0153, u'o', u'e'},   {0x0166, u'T', 0x0335},
    {0x0167, u't', 0x0335}, {0xFB00, u'f', u'f'},   {0xFB01, u'f', u'i'},   {0xFB02, u'f', u'l'},
    {0xFB03, u'f', 0xFB01}, {0xFB04, u'f', 0xFB02}, {0xFB05, u's', u't'},   {0xFB06, u's', u't'},
};
// Pins the table's size, so adding or removing an entry means changing this count too.
static_assert(std::size(kExtra) == 24);

// Accented letters of French above U+007F, sorted.
constexpr char16_t kRepertoire[] = {
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA,
    0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D6, 0x00D9,
    0x00DA, 0x00DB, 0x00DC, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F1, 0x00F2, 0x00F3,
    0x00F4, 0x00F6, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0152, 0x0153,
};
// The count matches the 52 the header promises and the tests check.
static_assert(std::size(kRepertoire) == 52);

// Gives plain letters for stroked units that have no canonical decomposition. Only
// TXT_FilterToRepertoire uses it, after the base letter fails. It is kept sorted by unit for the
// binary search in Substitute.
struct Substitution {
  char16_t unit;
  char16_t plain;
};
constexpr Substitution kSubstitutions[] = {
    {0x00D0, u'D'}, {0x00D8, u'O'}, {0x00F0, u'd'}, {0x00F8, u'o'}, {0x0110, u'D'},
    {0x0111, u'd'}, {0x0126, u'H'}, {0x0127, u'h'}, {0x0131, u'i'}, {0x0141, u'L'},
    {0x0142, u'l'}, {0x0166, u'T'}, {0x0167, u't'},
};

// The canonical pair of a unit, or false.
bool Canonical(char16_t u, char16_t* first, char16_t* second) {
  // The generated tables hold two units per code point, so the entry for u starts at twice its
  // offset from the range start. A first unit of 0 marks a unit with no decomposition.
  const uint16_t* pair = nullptr;
  if (u >= 0x00C0 && u <= 0x023F) {
    pair = &kDecomposition00C0[(u - 0x00C0) * 2];
  } else if (u >= 0x1E00 && u <= 0x1EFF) {
    pair = &kDecomposition1E00[(u - 0x1E00) * 2];
  }
  if (!pair || pair[0] == 0) return false;
  *first = pair[0];
  *second = pair[1];
  return true;
}

// The binary search is correct only while kExtra stays sorted by unit.
const Extra* FindExtra(char16_t u) {
  const Extra* it = std::lower_bound(std::begin(kExtra), std::end(kExtra), u,
                                     [](const Extra& e, char16_t v) { return e.unit < v; });
  return it != std::end(kExtra) && it->unit == u ? it : nullptr;
}

// Returns 0 when the unit has no substitution, and the caller reads that as false.
char16_t Substitute(char16_t u) {
  const Substitution* it =
      std::lower_bound(std::begin(kSubstitutions), std::end(kSubstitutions), u,
                       [](const Substitution& s, char16_t v) { return s.unit < v; });
  return it != std::end(kSubstitutions) && it->unit == u ? it->plain : 0;
}

}  // namespace

// Units in none of the three table ranges, such as Greek letters or U+0242, are kCatOther.
int32_t TXT_CharCategory(char16_t u) {
  if (u <= 0x0241) return kCategory0000[u];
  if (u >= 0x1E00 && u <= 0x1EFF) return kCategory1E00[u - 0x1E00];
  if (u >= 0x2000 && u <= 0x2063) return kCategory2000[u - 0x2000];
  return kCatOther;
}

bool TXT_IsLetterClass(char16_t u) {
  const int32_t c = TXT_CharCategory(u);
  // Relies on kCatLu to kCatLo being consecutive in TxtCategory.
  return c >= kCatLu && c <= kCatLo;
}

char16_t TXT_ToLower(char16_t u) {
  // Outside both table ranges a unit is its own lower case.
  if (u <= 0x0241) return kLower0000[u];
  if (u >= 0x1E00 && u <= 0x1EFF) return kLower1E00[u - 0x1E00];
  return u;
}

char16_t TXT_ToUpper(char16_t u) {
  if (u <= 0x0241) return kUpper0000[u];
  if (u >= 0x1E00 && u <= 0x1EFF) return kUpper1E00[u - 0x1E00];
  return u;
}

char16_t TXT_BaseLetter(char16_t u) {
  // The loop repeats on the first unit: 0x01D6 gives 0x00FC, which gives u, which has no
  // decomposition.
  char16_t first, second;
  while (Canonical(u, &first, &second)) u = first;
  return u;
}

int32_t TXT_Decompose(char16_t unit, char16_t* out, int32_t room, int32_t flags) {
  if (!out || room < 1) return kTxtDecomposeNoRoom;
  char16_t first = 0, second = 0;
  // Canonical decompositions take precedence. The extra table is searched only when there is none
  // and the flag asks for it.
  if (!Canonical(unit, &first, &second)) {
    const Extra* e = (flags & kTxtDecomposeExtra) ? FindExtra(unit) : nullptr;
    if (!e) {
      out[0] = unit;
      return 1;
    }
    first = e->first;
    second = e->second;
  }
  if (!(flags & kTxtDecomposeRecursive)) {
    if (second == 0) {
      out[0] = first;
      return 1;
    }
    // Non-recursive mode writes a pair whole or not at all.
    if (room < 2) return kTxtDecomposePairNoRoom;
    out[0] = first;
    out[1] = second;
    return 2;
  }
  // Recursive mode decomposes the first half, then the second half into the room left. A failure
  // in either is returned as it is, and units already written stay in out. For 0x01D6 with room 3
  // this writes u, 0x0308 and 0x0304 and returns 3; with room 2 the last mark fails.
  const int32_t n = TXT_Decompose(first, out, room, flags);
  if (n < 0 || second == 0) return n;
  const int32_t m = TXT_Decompose(second, out + n, room - n, flags);
  return m < 0 ? m : n + m;
}

bool TXT_IsFrenchRepertoire(char16_t u) {
  // Every unit below 0x80 counts as in the repertoire. binary_search needs kRepertoire sorted.
  return u < 0x80 || std::binary_search(std::begin(kRepertoire), std::end(kRepertoire), u);
}

int32_t TXT_FilterToRepertoire(const char16_t* src, int32_t count, char16_t* dst, int32_t* room) {
  if (!src || !dst || !room) return kSysIllegalArgument;
  int32_t written = 0;
  // Stops at whichever comes first: count units read or *room units written. A count of 0 or less
  // writes nothing.
  for (int32_t i = 0; i < count && written < *room; ++i) {
    char16_t u = src[i];
    if (!TXT_IsFrenchRepertoire(u)) {
      // Õ (0x00D5) becomes O this way. ß (0x00DF) has neither a base letter nor a substitution, so
      // it is kept.
      const char16_t base = TXT_BaseLetter(u);
      if (TXT_IsFrenchRepertoire(base)) {
        u = base;
      } else if (const char16_t plain = Substitute(u)) {
        u = plain;
      }
    }
    dst[written++] = u;
  }
  *room = written;
  return kSysOk;
}

bool TXT_IsCombiningMark(char16_t u) { return u >= 0x0300 && u <= 0x036F; }
