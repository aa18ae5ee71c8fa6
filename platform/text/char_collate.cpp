// French dictionary order: the four levels of TXT_CollateCompare.
#include "platform/text/char_database.h"
#include "platform/text/text_wide.h"

namespace {

constexpr int32_t kWorkUnits = 1024;

// Decomposes a whole string (recursively, with the extra decompositions). A unit whose
// decomposition no longer fits ends the string for the first three levels.
int32_t DecomposeString(const char16_t* s, char16_t* buf) {
  int32_t n = 0;
  for (; s && *s; ++s) {
    const int32_t r =
        TXT_Decompose(*s, buf + n, kWorkUnits - 1 - n, kTxtDecomposeRecursive | kTxtDecomposeExtra);
    if (r < 0) break;
    n += r;
  }
  buf[n] = 0;
  return n;
}

int32_t MarkWeight(char16_t mark) {
  if (mark == 0x0301) return 0;  // acute first
  if (mark == 0x0300) return 1;  // then grave
  return mark - 0x0300;          // circumflex 2, tilde 3, diaeresis 8, cedilla 39 ...
}

// Next letter at or after *i, or 0 at the end.
char16_t NextLetter(const char16_t* s, int32_t n, int32_t* i) {
  while (*i < n && !TXT_IsLetterClass(s[*i])) ++*i;
  return *i < n ? s[*i] : 0;
}

// Walks back from *i to the previous combining mark, counting letters. True when it stopped
// at a mark (then *mark holds it), false when it reached the start.
bool WalkBack(const char16_t* s, int32_t* i, int32_t* letters, char16_t* mark) {
  *letters = 0;
  while (*i > 0) {
    const char16_t u = s[--*i];
    if (TXT_IsCombiningMark(u)) {
      *mark = u;
      return true;
    }
    if (TXT_IsLetterClass(u)) ++*letters;
  }
  return false;
}

}  // namespace

int32_t TXT_CollateCompare(const char16_t* first, const char16_t* second) {
  char16_t a[kWorkUnits];
  char16_t b[kWorkUnits];
  const int32_t na = DecomposeString(first, a);
  const int32_t nb = DecomposeString(second, b);

  // 1. Base letters, forwards, without case.
  for (int32_t i = 0, j = 0;; ++i, ++j) {
    const char16_t x = NextLetter(a, na, &i);
    const char16_t y = NextLetter(b, nb, &j);
    if (x == 0 && y == 0) break;
    const int32_t d = int32_t(uint16_t(TXT_ToLower(x))) - int32_t(uint16_t(TXT_ToLower(y)));
    if (d != 0) return d;
  }

  // 2. Accents, from the end of the word.
  for (int32_t i = na, j = nb;;) {
    int32_t ca, cb;
    char16_t ma = 0, mb = 0;
    const bool atMarkA = WalkBack(a, &i, &ca, &ma);
    const bool atMarkB = WalkBack(b, &j, &cb, &mb);
    if (cb != ca) return cb - ca;
    if (atMarkA && atMarkB) {
      const int32_t d = MarkWeight(ma) - MarkWeight(mb);
      if (d != 0) return d;
    }
    if (!atMarkA || !atMarkB) break;
  }

  // 3. Case, forwards: lower case first.
  for (int32_t i = 0, j = 0;; ++i, ++j) {
    const char16_t x = NextLetter(a, na, &i);
    const char16_t y = NextLetter(b, nb, &j);
    if (x == 0 || y == 0) break;
    if (x != y) return int32_t(y) - int32_t(x);
  }

  // 4. The strings as given.
  return TXT_WideCompare(first ? first : u"", second ? second : u"");
}
