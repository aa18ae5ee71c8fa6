// Zero-terminated UTF-16 string functions (the char16_t counterparts of the C string calls).
#pragma once
#include <cstdint>

// Units before the terminator.
int32_t TXT_WideLength(const char16_t* s);
// Difference of the first pair of units that differ (or of the units where one string ends).
int32_t TXT_WideCompare(const char16_t* a, const char16_t* b);
// Copies src with its terminator; returns the position after the copied terminator.
char16_t* TXT_WideCopy(char16_t* dst, const char16_t* src);
// Copies at most n units, zero-filling the rest of the n units after src's terminator; adds
// no terminator when src has n units or more. Returns dst.
char16_t* TXT_WideCopyN(char16_t* dst, const char16_t* src, int32_t n);
// Appends src to dst; returns dst.
char16_t* TXT_WideAppend(char16_t* dst, const char16_t* src);
// Appends at most n units of src, then a terminator; returns dst.
char16_t* TXT_WideAppendN(char16_t* dst, const char16_t* src, int32_t n);
// First position of unit, or NULL (the terminator is never found).
const char16_t* TXT_WideFindUnit(const char16_t* s, char16_t unit);
// First position of a unit that occurs in set, or NULL.
const char16_t* TXT_WideFindAnyOf(const char16_t* s, const char16_t* set);
// Sets n units to value; returns dst.
char16_t* TXT_WideFill(char16_t* dst, char16_t value, int32_t n);
// First occurrence of sub (exact units); an empty sub is found at the start.
const char16_t* TXT_WideFind(const char16_t* s, const char16_t* sub);
// The same, comparing units after the lower-case map.
const char16_t* TXT_WideFindFolded(const char16_t* s, const char16_t* sub);
