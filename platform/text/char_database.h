// A small Unicode character database for Latin text (UTF-16 units, Unicode 4.1 values):
// general categories, simple case maps, canonical decompositions with a few extra ones for
// ligatures and stroked letters, the French repertoire, and the French dictionary order.
#pragma once
#include <cstdint>

#include "platform/text/sys_result.h"

// General categories; 0 is "other" (every unit outside the database's ranges).
enum TxtCategory : int8_t {
  kCatOther = 0,
  kCatLu,
  kCatLl,
  kCatLt,
  kCatLm,
  kCatLo,
  kCatMn,
  kCatMc,
  kCatMe,
  kCatNd,
  kCatNl,
  kCatNo,
  kCatPc,
  kCatPd,
  kCatPs,
  kCatPe,
  kCatPi,
  kCatPf,
  kCatPo,
  kCatSm,
  kCatSc,
  kCatSk,
  kCatSo,
  kCatZs,
  kCatZl,
  kCatZp,
  kCatCc,
  kCatCf,
};

int32_t TXT_CharCategory(char16_t unit);
// Category Lu, Ll, Lt, Lm or Lo.
bool TXT_IsLetterClass(char16_t unit);
char16_t TXT_ToLower(char16_t unit);
char16_t TXT_ToUpper(char16_t unit);
// Follows the first unit of the canonical decomposition down to the base (é -> e).
char16_t TXT_BaseLetter(char16_t unit);

enum TxtDecomposeFlags : int32_t {
  kTxtDecomposeRecursive = 1,  // decompose both halves again, in order
  kTxtDecomposeExtra = 2,      // also the ligatures and stroked letters (æ, œ, ﬁ, ł ...)
};
// TXT_Decompose's failures (any other result is the number of units written).
enum TxtDecomposeFailure : int32_t {
  kTxtDecomposeNoRoom = -1,      // not even one unit fits
  kTxtDecomposePairNoRoom = -2,  // a pair does not fit (non-recursive)
};
// Writes the unit's decomposition (the unit itself when it has none) into out, which has room
// for `room` units. The number of units written, or a TxtDecomposeFailure (in recursive mode,
// that of the part that did not fit).
int32_t TXT_Decompose(char16_t unit, char16_t* out, int32_t room, int32_t flags);

// Units below 128 and the 52 accented letters and ligatures of French.
bool TXT_IsFrenchRepertoire(char16_t unit);
// Copies count units into dst (room in/out: the room, then the number written), replacing
// each unit outside the repertoire by its base letter when that is inside, else by a plain
// letter for stroked ones (ø -> o, ł -> l ...), else keeping it. Stops when dst is full.
// kSysOk, or kSysIllegalArgument for NULL arguments.
int32_t TXT_FilterToRepertoire(const char16_t* src, int32_t count, char16_t* dst, int32_t* room);

// U+0300 to U+036F.
bool TXT_IsCombiningMark(char16_t unit);

// French dictionary order of two zero-terminated strings: base letters, then accents read
// from the end of the word, then case (lower first), then the units themselves. Negative, 0
// (identical strings only) or positive; the value is a difference, not -1 or 1.
int32_t TXT_CollateCompare(const char16_t* first, const char16_t* second);
