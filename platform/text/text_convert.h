// Text conversion between Windows-1252 (and our extended variant Cp1252x), UTF-8, UTF-16 and
// UTF-32. Byte strings are `char` (read as unsigned); UTF-16 is char16_t, UTF-32 char32_t.
#pragma once
#include <cstdint>

#include "platform/text/sys_result.h"

// ---------------------------------------------------------------------------------------------
// Single-byte code-page tables.

struct CodePagePair {
  uint16_t unit;
  uint8_t byte;
};

struct CodePageTable {
  uint16_t forward[256];    // UTF-16 unit of each byte; U+FFFD: the byte has no character
  CodePagePair pairs[256];  // reverse list, sorted by unit
  int32_t pairCount;        // 0: the table has not been built yet
  int32_t unmappableByte;   // what a unit without a byte becomes
};

// All bytes unmapped, no pairs, unmappable byte 1.
void TXT_CodePageInit(CodePageTable* table);
// Sets a pair: the byte's old pair goes first; U+FFFD leaves the byte unmapped; when the unit
// already has a byte, that pair takes the new byte. Returns kSysOk, or kSysIllegalArgument for
// a NULL table or a surrogate unit (a lone surrogate is no character).
int32_t TXT_CodePageSetPair(CodePageTable* table, uint8_t byte, char16_t unit);
void TXT_CodePageRemoveByte(CodePageTable* table, uint8_t byte);
// Binary search of the reverse list: true and the pair's index, or false and the place where
// the unit would be inserted.
bool TXT_CodePageFindUnit(const CodePageTable* table, char16_t unit, int32_t* index);
void TXT_CodePageSetUnmappable(CodePageTable* table, int32_t byte);
int32_t TXT_CodePageGetUnmappable(const CodePageTable* table);
// The byte a unit becomes in this table (the unmappable byte when it has none).
uint8_t TXT_CodePageByteOf(const CodePageTable* table, char16_t unit);

// The process-wide tables, built on first use.
CodePageTable* TXT_Cp1252Table();
CodePageTable* TXT_Cp1252xTable();
// Changes one pair of the extended table for the rest of the process (kSysOk or
// kSysIllegalArgument).
int32_t TXT_Cp1252xSetPair(uint8_t byte, char16_t unit);

// ---------------------------------------------------------------------------------------------
// Counted converters. Counts are in/out: in, the units (or bytes) available; out, the units
// consumed and written. A character is written whole or not at all. The target's units past
// the written count (within the count given) may be used as scratch space.

enum TxtCountedResult : int32_t {
  kTxtDone = 0,           // everything converted
  kTxtTargetFull = 1,     // call again with the rest
  kTxtBadInput = 2,       // illegal input, or input ending inside a sequence (UTF forms only)
  kTxtUnexpected = -1,    // unexpected converter result
  kTxtNullArgument = -4,  // a NULL pointer where one is needed
};

int32_t TXT_Utf8ToUtf16(const char* src, int32_t* srcCount, char16_t* dst, int32_t* dstCount);
int32_t TXT_Utf16ToUtf8(const char16_t* src, int32_t* srcCount, char* dst, int32_t* dstCount);
int32_t TXT_Cp1252ToUtf16(const char* src, int32_t* srcCount, char16_t* dst, int32_t* dstCount);
int32_t TXT_Utf16ToCp1252(const char16_t* src, int32_t* srcCount, char* dst, int32_t* dstCount);
int32_t TXT_Cp1252xToUtf16(const char* src, int32_t* srcCount, char16_t* dst, int32_t* dstCount);
int32_t TXT_Utf16ToCp1252x(const char16_t* src, int32_t* srcCount, char* dst, int32_t* dstCount);
int32_t TXT_Cp1252xToUtf8(const char* src, int32_t* srcCount, char* dst, int32_t* dstCount);
int32_t TXT_Utf8ToCp1252x(const char* src, int32_t* srcCount, char* dst, int32_t* dstCount);
int32_t TXT_Cp1252ToUtf8Run(const char* src, int32_t* srcCount, char* dst, int32_t* dstCount);
int32_t TXT_Utf8ToCp1252Run(const char* src, int32_t* srcCount, char* dst, int32_t* dstCount);

// Zero-terminated forms: the whole source string is converted into a target of dstSize units,
// leaving room for the terminator, which is always written after what was converted (unless
// dstSize is 0). Result: that of the counted converter.
int32_t TXT_Utf8ToUtf16Z(const char* src, char16_t* dst, int32_t dstSize);
int32_t TXT_Utf16ToUtf8Z(const char16_t* src, char* dst, int32_t dstSize);
int32_t TXT_Cp1252ToUtf16Z(const char* src, char16_t* dst, int32_t dstSize);
int32_t TXT_Utf16ToCp1252Z(const char16_t* src, char* dst, int32_t dstSize);
int32_t TXT_Cp1252xToUtf8Z(const char* src, char* dst, int32_t dstSize);
int32_t TXT_Utf8ToCp1252xZ(const char* src, char* dst, int32_t dstSize);
int32_t TXT_Cp1252ToUtf8Z(const char* src, char* dst, int32_t dstSize);
int32_t TXT_Utf8ToCp1252Z(const char* src, char* dst, int32_t dstSize);

// String forms answer SysError codes. Windows-1252 string to UTF-8: kSysOk (terminated),
// kSysBufferTooSmall (-3) for a size of 0 or less, kSysIllegalArgument for a NULL target,
// kSysUnknown (-1) when the conversion does not complete (the target is then not terminated).
int32_t TXT_Cp1252ToUtf8(const char* src, char* dst, int32_t dstSize);
// UTF-8 string to Windows-1252; dst may be src (the result is never longer than the source,
// so dst needs the source's length plus one). kSysOk, kSysIllegalArgument for a NULL target,
// or kSysUnknown (-1) on illegal UTF-8 (not terminated).
int32_t TXT_Utf8ToCp1252(const char* src, char* dst);

// ---------------------------------------------------------------------------------------------
// Reference UTF converters: both positions advance over what was converted.

enum TxtConversionResult : int32_t {
  kTxtConversionOk = 0,
  kTxtSourceExhausted = 1,  // the input ends inside a sequence or between a surrogate pair
  kTxtTargetExhausted = 2,  // the position stays at the character that did not fit
  kTxtSourceIllegal = 3,
};

enum TxtConversionFlags : int32_t {
  kTxtStrict = 0,
  kTxtLenient = 1,
};

int32_t TXT_ConvertUtf8ToUtf16(const char** srcStart, const char* srcEnd, char16_t** dstStart,
                               char16_t* dstEnd, int32_t flags);
int32_t TXT_ConvertUtf16ToUtf8(const char16_t** srcStart, const char16_t* srcEnd, char** dstStart,
                               char* dstEnd, int32_t flags);
int32_t TXT_ConvertUtf32ToUtf16(const char32_t** srcStart, const char32_t* srcEnd,
                                char16_t** dstStart, char16_t* dstEnd, int32_t flags);
int32_t TXT_ConvertUtf16ToUtf32(const char16_t** srcStart, const char16_t* srcEnd,
                                char32_t** dstStart, char32_t* dstEnd, int32_t flags);
int32_t TXT_ConvertUtf8ToUtf32(const char** srcStart, const char* srcEnd, char32_t** dstStart,
                               char32_t* dstEnd, int32_t flags);
int32_t TXT_ConvertUtf32ToUtf8(const char32_t** srcStart, const char32_t* srcEnd, char** dstStart,
                               char* dstEnd, int32_t flags);

// True when the sequence at src is complete before srcEnd and well formed.
bool TXT_IsLegalUtf8Sequence(const char* src, const char* srcEnd);
