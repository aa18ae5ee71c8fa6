// Code-page tables and the UTF / code-page converters.
#include "platform/text/text_convert.h"

#include <climits>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Marks a byte with no unit in a code-page table. A byte set to it is stored as unmapped, not as a
// pair.
constexpr char16_t kNoChar = 0xFFFD;
// Written by the lenient UTF-32 converters in place of values that cannot be encoded.
constexpr char32_t kReplacement = 0xFFFD;

// ------------------------------------------------------------------------------------------
// UTF-8 sequences.

// Bytes following a first byte, from the first byte alone. F8-FF announce the old five- and
// six-byte forms: they are never legal, but a short input still counts as "ends inside".
inline int TrailingBytes(uint8_t b) {
  // Bytes below 0xC0 count as single bytes, including stray continuation bytes 80-BF.
  // LegalSequence then rejects those as length 1, because length 1 only allows bytes below 0x80.
  if (b < 0xC0) return 0;
  if (b < 0xE0) return 1;
  if (b < 0xF0) return 2;
  if (b < 0xF8) return 3;
  if (b < 0xFC) return 4;
  return 5;
}

// Continuation bytes have the bit pattern 10xxxxxx, which is 80 to BF.
inline bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Well-formed sequences: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool LegalSequence(const uint8_t* s, int length) {
  // The ranges rule out forms that are not minimal and forms outside the range. C0 and C1 are
  // excluded. After E0 the second byte must be A0 or more. After ED it must be at most 9F, which
  // keeps out D800-DFFF: ED A0 80 would decode to D800. After F0 it must be 90 or more, and after
  // F4 at most 8F, so the value stops at 10FFFF.
  const uint8_t b0 = s[0];
  switch (length) {
    case 1: return b0 < 0x80;
    case 2: return b0 >= 0xC2 && b0 <= 0xDF && IsContinuation(s[1]);
    case 3: {
      if (b0 < 0xE0 || b0 > 0xEF) return false;
      const uint8_t lo = b0 == 0xE0 ? 0xA0 : 0x80;
      const uint8_t hi = b0 == 0xED ? 0x9F : 0xBF;
      return s[1] >= lo && s[1] <= hi && IsContinuation(s[2]);
    }
    case 4: {
      if (b0 < 0xF0 || b0 > 0xF4) return false;
      const uint8_t lo = b0 == 0xF0 ? 0x90 : 0x80;
      const uint8_t hi = b0 == 0xF4 ? 0x8F : 0xBF;
      return s[1] >= lo && s[1] <= hi && IsContinuation(s[2]) && IsContinuation(s[3]);
    }
    default: return false;
  }
}

// Value of a legal sequence.
inline char32_t DecodeSequence(const uint8_t* s, int length) {
  // Expects a sequence already passed by LegalSequence. For example, C3 A9 gives (3 << 6) | 0x29 =
  // 0xE9.
  switch (length) {
    case 1: return s[0];
    case 2: return (char32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    case 3: return (char32_t(s[0] & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    default:
      return (char32_t(s[0] & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) |
             (char32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
  }
}

// Does not check for surrogates or values above 10FFFF; callers deal with those first. Anything at
// or above 0x10000 takes four bytes.
inline int EncodedLength(char32_t ch) {
  if (ch < 0x80) return 1;
  if (ch < 0x800) return 2;
  if (ch < 0x10000) return 3;
  return 4;
}

// The caller must already have checked that length bytes are free at d. The returned pointer is
// the next free byte.
inline uint8_t* EncodeUtf8(char32_t ch, int length, uint8_t* d) {
  switch (length) {
    case 1: d[0] = uint8_t(ch); break;
    case 2:
      d[0] = uint8_t(0xC0 | (ch >> 6));
      d[1] = uint8_t(0x80 | (ch & 0x3F));
      break;
    case 3:
      d[0] = uint8_t(0xE0 | (ch >> 12));
      d[1] = uint8_t(0x80 | ((ch >> 6) & 0x3F));
      d[2] = uint8_t(0x80 | (ch & 0x3F));
      break;
    default:
      d[0] = uint8_t(0xF0 | (ch >> 18));
      d[1] = uint8_t(0x80 | ((ch >> 12) & 0x3F));
      d[2] = uint8_t(0x80 | ((ch >> 6) & 0x3F));
      d[3] = uint8_t(0x80 | (ch & 0x3F));
      break;
  }
  return d + length;
}

inline bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline bool IsSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// A 64-bit word ANDed with this is nonzero when any of its eight bytes has its high bit set,
// meaning it is not ASCII.
constexpr uint64_t kHighBits8 = 0x8080808080808080ULL;

#if defined(__SSE2__)
// Widens the 16 bytes at s into 16 units at d; returns how many leading bytes were ASCII
// (at least 1: the caller saw *s < 0x80).
inline size_t AsciiPrefix8(const uint8_t* s, char16_t* d) {
  // Always stores all 16 widened units, ASCII or not. The caller moves forward only by the
  // returned count, so units past it are overwritten later; the target needs room for 16. movemask
  // sets one bit per byte with its high bit set. For "abc" followed by C3, bit 3 is the lowest set
  // bit, so the result is 3.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, zero));
  const unsigned high = unsigned(_mm_movemask_epi8(v));
  return high == 0 ? 16 : size_t(__builtin_ctz(high));
}

// Narrows the 8 units at s into 8 bytes at d; returns how many leading units were ASCII.
inline size_t AsciiPrefix16(const char16_t* s, uint8_t* d) {
  // packus saturates to bytes and the low eight are stored, so room for eight bytes is required.
  // The comparison marks each unit below 0x80 with two mask bits, which is why the lowest
  // non-ASCII bit is halved. For 'a', 'b', 0xE9, the first clear pair is bits 4-5, giving 2.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v, v));
  const __m128i ascii =
      _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xFF80))), _mm_setzero_si128());
  const unsigned notAscii = ~unsigned(_mm_movemask_epi8(ascii)) & 0xFFFF;
  return notAscii == 0 ? 8 : size_t(__builtin_ctz(notAscii)) / 2;
}
#else
// Without SSE2 only the ASCII bytes themselves are written, up to 16, and the loop stops at the
// first byte of 0x80 or above.
inline size_t AsciiPrefix8(const uint8_t* s, char16_t* d) {
  size_t n = 0;
  while (n < 16 && s[n] < 0x80) {
    d[n] = s[n];
    ++n;
  }
  return n;
}

inline size_t AsciiPrefix16(const char16_t* s, uint8_t* d) {
  size_t n = 0;
  while (n < 8 && s[n] < 0x80) {
    d[n] = uint8_t(s[n]);
    ++n;
  }
  return n;
}
#endif

// ------------------------------------------------------------------------------------------
// Converter cores on unsigned bytes; both positions advance.

// One character the careful way: every bound checked, reference results.
int32_t Utf8To16One(const uint8_t*& s, const uint8_t* end, char16_t*& d, char16_t* dend) {
  // If the sequence runs past end, the result is kTxtSourceExhausted. On any failure neither s nor
  // d moves. For U+1F600, v = 0xF600, which gives D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
  const int length = TrailingBytes(*s) + 1;
  if (length > end - s) return kTxtSourceExhausted;
  if (!LegalSequence(s, length)) return kTxtSourceIllegal;
  // Legal sequences hold neither surrogates nor values above U+10FFFF.
  const char32_t ch = DecodeSequence(s, length);
  if (ch <= 0xFFFF) {
    if (d >= dend) return kTxtTargetExhausted;
    *d++ = char16_t(ch);
  } else {
    if (dend - d < 2) return kTxtTargetExhausted;
    const char32_t v = ch - 0x10000;
    *d++ = char16_t(0xD800 + (v >> 10));
    *d++ = char16_t(0xDC00 + (v & 0x3FF));
  }
  s += length;
  return kTxtConversionOk;
}

// Each byte in the fast path produces at most one unit: an ASCII byte gives one, a two-byte
// sequence gives one. Capping the stretch at the smaller of source left and target room therefore
// keeps d within dend without checks. For 10 source bytes and room for 4 units, stop is s + 4.
// When room is 0, the stretch is empty and the careful path reports a full target.
int32_t Utf8To16(const uint8_t*& s, const uint8_t* end, char16_t*& d, char16_t* dend) {
  while (s < end) {
    // While the target has a unit for every source byte left in this stretch, ASCII and
    // two-byte sequences go without target checks.
    const ptrdiff_t room = dend - d;
    // Unlike the source, the target room is not checked again inside the stretch, so this bound
    // must not be widened.
    const uint8_t* stop = s + (end - s < room ? end - s : room);
    while (s < stop) {
      if (*s < 0x80) {
        // Because stop is bounded by both source and target, 16 here guarantees 16 readable bytes
        // and room for 16 units.
        if (stop - s >= 16) {
          // The leading ASCII bytes of the next sixteen, widened all at once (the stretch has
          // room for sixteen units).
          const size_t n = AsciiPrefix8(s, d);
          s += n;
          d += n;
          continue;
        }
        *d++ = *s++;
      } else if (*s >= 0xC2 && *s <= 0xDF && stop - s >= 2 && IsContinuation(s[1])) {
        *d++ = char16_t((char16_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F));
        s += 2;
      } else {
        // Three- and four-byte leads, illegal bytes and cut sequences all leave the fast loop for
        // Utf8To16One. That call either consumes exactly one character or returns its code.
        break;
      }
    }
    // Only reached when the stretch covered the whole source. Otherwise one careful character
    // follows, then a new stretch is computed from the moved positions.
    if (s >= end) break;
    const int32_t r = Utf8To16One(s, end, d, dend);
    if (r != kTxtConversionOk) return r;
  }
  return kTxtConversionOk;
}

// One character the careful way.
int32_t Utf16To8One(const char16_t*& s, const char16_t* end, uint8_t*& d, uint8_t* dend,
                    int32_t flags) {
  // next marks where s moves on success, so a failure leaves s at the unit that caused it.
  const char16_t* next = s + 1;
  char32_t ch = *s;
  if (IsHighSurrogate(ch)) {
    // A high surrogate that is the last unit counts as truncated, not illegal, since more input
    // may complete the pair.
    if (next >= end) return kTxtSourceExhausted;
    if (IsLowSurrogate(*next)) {
      // For D83D DE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
      ch = ((ch - 0xD800) << 10) + (*next - 0xDC00) + 0x10000;
      ++next;
    } else if (flags == kTxtStrict) {
      return kTxtSourceIllegal;
    }
  } else if (IsLowSurrogate(ch) && flags == kTxtStrict) {
    return kTxtSourceIllegal;
  }
  const int length = EncodedLength(ch);
  if (dend - d < length) return kTxtTargetExhausted;
  d = EncodeUtf8(ch, length, d);
  s = next;
  return kTxtConversionOk;
}

int32_t Utf16To8(const char16_t*& s, const char16_t* end, uint8_t*& d, uint8_t* dend,
                 int32_t flags) {
  while (s < end) {
    // While the target has three bytes for every unit left in this stretch, units outside the
    // surrogate range go without target checks.
    const ptrdiff_t room = (dend - d) / 3;
    const char16_t* stop = s + (end - s < room ? end - s : room);
    while (s < stop) {
      const char16_t u = *s;
      if (u < 0x80) {
        // Eight units left in the stretch means eight readable units and at least 24 free bytes,
        // which covers the eight bytes AsciiPrefix16 stores.
        if (stop - s >= 8) {
          // The leading ASCII units of the next eight, stored as bytes all at once (the
          // stretch has room for 24 bytes).
          const size_t n = AsciiPrefix16(s, d);
          s += n;
          d += n;
          continue;
        }
        *d++ = uint8_t(u);
        ++s;
      } else if (u < 0x800) {
        d[0] = uint8_t(0xC0 | (u >> 6));
        d[1] = uint8_t(0x80 | (u & 0x3F));
        d += 2;
        ++s;
      } else if (!IsSurrogate(u)) {
        d[0] = uint8_t(0xE0 | (u >> 12));
        d[1] = uint8_t(0x80 | ((u >> 6) & 0x3F));
        d[2] = uint8_t(0x80 | (u & 0x3F));
        d += 3;
        ++s;
      } else {
        // Surrogates need the pair logic and flags in Utf16To8One.
        break;
      }
    }
    if (s >= end) break;
    const int32_t r = Utf16To8One(s, end, d, dend, flags);
    if (r != kTxtConversionOk) return r;
  }
  return kTxtConversionOk;
}

// Turns the reference codes into the counted family's codes. Truncated and illegal input both
// become kTxtBadInput.
inline int32_t CountedResult(int32_t reference) {
  switch (reference) {
    case kTxtConversionOk: return kTxtDone;
    case kTxtTargetExhausted: return kTxtTargetFull;
    case kTxtSourceExhausted:
    case kTxtSourceIllegal: return kTxtBadInput;
    default: return kTxtUnexpected;
  }
}

// Both counts must exist and be non-negative. A buffer may be null only when its count is zero.
inline bool CountsOk(const void* src, const int32_t* srcCount, const void* dst,
                     const int32_t* dstCount) {
  if (!srcCount || !dstCount || *srcCount < 0 || *dstCount < 0) return false;
  return (src || *srcCount == 0) && (dst || *dstCount == 0);
}

// ------------------------------------------------------------------------------------------
// Code pages.

const uint16_t kCp1252High[32] = {
    0x20AC, kNoChar, 0x201A,  0x0192, 0x201E,  0x2026,  0x2020, 0x2021,  0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152,  kNoChar, 0x017D, kNoChar, kNoChar, 0x2018, 0x2019,  0x201C, 0x201D, 0x2022,
    0x2013, 0x2014,  0x02DC,  0x2122, 0x0161,  0x203A,  0x0153, kNoChar, 0x017E, 0x0178,
};

// Bytes 0x80 to 0x9F take their units from kCp1252High, and every other byte maps to the unit of
// the same value. Entries equal to kNoChar leave that byte unmapped. Bytes are set in rising
// order, so if two bytes share a unit, the later byte owns the reverse pair.
void LoadCp1252(CodePageTable* t) {
  TXT_CodePageInit(t);
  for (int b = 0; b < 256; ++b) {
    const char16_t u = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
    TXT_CodePageSetPair(t, uint8_t(b), u);
  }
}

// Counted table directions; a code page never gives "bad input".
int32_t BytesToUtf16(const CodePageTable* t, const char* src, int32_t* srcCount, char16_t* dst,
                     int32_t* dstCount) {
  // One unit per byte, so the smaller count bounds the copy. An unmapped byte comes out as
  // kNoChar.
  if (!CountsOk(src, srcCount, dst, dstCount)) return kTxtNullArgument;
  const int32_t n = *srcCount < *dstCount ? *srcCount : *dstCount;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < n; ++i) dst[i] = t->forward[s[i]];
  // Input is left over only when the target was smaller. Both counts report n because bytes and
  // units match one to one.
  const int32_t result = *srcCount > n ? kTxtTargetFull : kTxtDone;
  *srcCount = n;
  *dstCount = n;
  return result;
}

// One byte per unit, so a character above U+FFFF (a surrogate pair) becomes two unmappable
// bytes; the pair is written whole or not at all. A lone surrogate is one unit, one byte.
int32_t Utf16ToBytes(const CodePageTable* t, const char16_t* src, int32_t* srcCount, char* dst,
                     int32_t* dstCount) {
  if (!CountsOk(src, srcCount, dst, dstCount)) return kTxtNullArgument;
  const int32_t srcEnd = *srcCount;
  const int32_t dstEnd = *dstCount;
  // i indexes both buffers because each unit takes exactly one byte.
  int32_t i = 0;
  int32_t result = kTxtDone;
  while (i < srcEnd) {
    const bool pair = IsHighSurrogate(src[i]) && srcEnd - i >= 2 && IsLowSurrogate(src[i + 1]);
    const int32_t units = pair ? 2 : 1;
    // With one free byte and a pair next, the pair is not split: the loop stops and both counts
    // stay before it.
    if (dstEnd - i < units) {
      result = kTxtTargetFull;
      break;
    }
    // Units with no reverse pair, including both halves of a surrogate pair, become the table's
    // unmappable byte.
    for (int32_t k = 0; k < units; ++k) dst[i + k] = char(TXT_CodePageByteOf(t, src[i + k]));
    i += units;
  }
  *srcCount = i;
  *dstCount = i;
  return result;
}

// Code page to UTF-8, one character at a time (a character is written whole or not at all).
int32_t BytesToUtf8(const CodePageTable* t, const char* src, int32_t* srcCount, char* dst,
                    int32_t* dstCount) {
  if (!CountsOk(src, srcCount, dst, dstCount)) return kTxtNullArgument;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
  const uint8_t* const begin = s;
  const uint8_t* const end = s + *srcCount;
  uint8_t* d = reinterpret_cast<uint8_t*>(dst);
  uint8_t* const dbegin = d;
  uint8_t* const dend = d + *dstCount;
  const uint16_t* fwd = t->forward;
  int32_t result = kTxtDone;
  while (s < end) {
    // Eight ASCII bytes whose units are ASCII too go straight through.
    while (end - s >= 8 && dend - d >= 8) {
      // memcpy reads the eight bytes without needing aligned access.
      uint64_t w;
      std::memcpy(&w, s, 8);
      if (w & kHighBits8) break;
      uint16_t any = 0;
      // Checking the mapped units matters because a table may map a byte below 0x80 to a non-ASCII
      // unit, as TXT_Cp1252xTable does.
      for (int i = 0; i < 8; ++i) any |= fwd[s[i]];
      if (any >= 0x80) break;
      for (int i = 0; i < 8; ++i) d[i] = uint8_t(fwd[s[i]]);
      s += 8;
      d += 8;
    }
    if (s >= end) break;
    const char16_t u = fwd[*s];
    // Units come from the table, which SetPair keeps free of surrogates, so each encodes in one to
    // three bytes. An unmapped byte becomes kNoChar, which takes three.
    const int length = EncodedLength(u);
    // The character is not written if it does not fit. The counts then report only whole
    // characters.
    if (dend - d < length) {
      result = kTxtTargetFull;
      break;
    }
    d = EncodeUtf8(u, length, d);
    ++s;
  }
  *srcCount = int32_t(s - begin);
  *dstCount = int32_t(d - dbegin);
  return result;
}

// UTF-8 to a code page; a character above U+FFFF is two units, so two unmappable bytes.
int32_t Utf8ToBytes(const CodePageTable* t, const char* src, int32_t* srcCount, char* dst,
                    int32_t* dstCount) {
  if (!CountsOk(src, srcCount, dst, dstCount)) return kTxtNullArgument;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
  const uint8_t* const begin = s;
  const uint8_t* const end = s + *srcCount;
  // Every sequence produces no more bytes than it consumes: one to three input bytes give one
  // byte, four give two. So converting in place never overwrites unread input.
  uint8_t* d = reinterpret_cast<uint8_t*>(dst);  // may equal src: d never passes s
  uint8_t* const dbegin = d;
  uint8_t* const dend = d + *dstCount;
  int32_t result = kTxtDone;
  while (s < end) {
    const int length = TrailingBytes(*s) + 1;
    // Truncated and illegal sequences both stop the run with kTxtBadInput, and the counts stay
    // before them.
    if (length > end - s || !LegalSequence(s, length)) {
      result = kTxtBadInput;
      break;
    }
    const char32_t ch = DecodeSequence(s, length);
    if (ch <= 0xFFFF) {
      if (d >= dend) {
        result = kTxtTargetFull;
        break;
      }
      *d++ = TXT_CodePageByteOf(t, char16_t(ch));
    } else {
      if (dend - d < 2) {
        result = kTxtTargetFull;
        break;
      }
      // Characters above U+FFFF are split into their surrogate halves. ByteOf finds no pair for a
      // surrogate, so both halves become the unmappable byte.
      const char32_t v = ch - 0x10000;
      *d++ = TXT_CodePageByteOf(t, char16_t(0xD800 + (v >> 10)));
      *d++ = TXT_CodePageByteOf(t, char16_t(0xDC00 + (v & 0x3FF)));
    }
    s += length;
  }
  *srcCount = int32_t(s - begin);
  *dstCount = int32_t(d - dbegin);
  return result;
}

template <typename C>
int32_t LengthOf(const C* s) {
  // Counts units up to the terminator and clamps to INT32_MAX, so the count fits the counted
  // converters' int32_t.
  size_t n = 0;
  while (s[n]) ++n;
  return n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n);
}

// Runs a counted converter over a whole zero-terminated source and terminates the target.
template <typename S, typename D, typename F>
int32_t ConvertZ(const S* src, D* dst, int32_t dstSize, F counted) {
  if (!src || !dst) return kTxtNullArgument;
  int32_t srcCount = LengthOf(src);
  // Without space even for a terminator, nothing is written. Only an empty source counts as done.
  if (dstSize <= 0) return srcCount == 0 ? kTxtDone : kTxtTargetFull;
  // One unit is kept back so the terminator always fits after whatever the converter wrote.
  int32_t dstCount = dstSize - 1;
  const int32_t result = counted(src, &srcCount, dst, &dstCount);
  // After a partial result, dstCount is how far the converter got, so the string ends after the
  // last whole character.
  dst[result == kTxtNullArgument ? 0 : dstCount] = 0;
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables.

void TXT_CodePageInit(CodePageTable* table) {
  if (!table) return;
  // A fresh table maps no byte and holds no reverse pairs. Its unmappable byte starts at 1, the
  // same value TXT_CodePageGetUnmappable reports for a null table.
  for (auto& f : table->forward) f = kNoChar;
  std::memset(table->pairs, 0, sizeof table->pairs);
  table->pairCount = 0;
  table->unmappableByte = 1;
}

// Binary search over pairs, which SetPair and RemoveByte keep sorted by unit. When the unit is
// missing, index is where it would be inserted. For units 41 and 43, searching 42 returns false
// with index 1.
bool TXT_CodePageFindUnit(const CodePageTable* table, char16_t unit, int32_t* index) {
  int32_t lo = 0;
  int32_t hi = table->pairCount;
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    const char16_t u = table->pairs[mid].unit;
    if (u == unit) {
      if (index) *index = mid;
      return true;
    }
    if (u < unit) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (index) *index = lo;
  return false;
}

void TXT_CodePageRemoveByte(CodePageTable* table, uint8_t byte) {
  if (!table) return;
  // The forward entry is cleared first, so the byte reads as unmapped even when it owns no reverse
  // pair.
  const char16_t old = table->forward[byte];
  table->forward[byte] = kNoChar;
  if (old == kNoChar) return;
  int32_t i;
  // The reverse pair belongs to this byte only when no later byte took the unit over.
  if (TXT_CodePageFindUnit(table, old, &i) && table->pairs[i].byte == byte) {
    // Shifts the later pairs down one place to close the gap, keeping the order that the binary
    // search needs.
    std::memmove(&table->pairs[i], &table->pairs[i + 1],
                 sizeof(CodePagePair) * size_t(table->pairCount - i - 1));
    --table->pairCount;
  }
}

int32_t TXT_CodePageSetPair(CodePageTable* table, uint8_t byte, char16_t unit) {
  // Surrogates are refused, which keeps every mapped unit encodable by BytesToUtf8 in at most
  // three bytes.
  if (!table || IsSurrogate(unit)) return kSysIllegalArgument;
  // Dropping the byte's old mapping first means a byte never has two reverse pairs.
  TXT_CodePageRemoveByte(table, byte);
  // Setting a byte to kNoChar therefore only unmaps it.
  if (unit == kNoChar) return kSysOk;
  table->forward[byte] = unit;
  int32_t i;
  if (TXT_CodePageFindUnit(table, unit, &i)) {
    // The unit already belongs to another byte: the reverse direction moves to this byte, while
    // the other byte keeps its forward entry.
    table->pairs[i].byte = byte;
    return kSysOk;
  }
  // Opens a gap at the insertion index from FindUnit so the pairs stay sorted.
  std::memmove(&table->pairs[i + 1], &table->pairs[i],
               sizeof(CodePagePair) * size_t(table->pairCount - i));
  table->pairs[i] = CodePagePair{unit, byte};
  ++table->pairCount;
  return kSysOk;
}

void TXT_CodePageSetUnmappable(CodePageTable* table, int32_t byte) {
  // Only the low eight bits are kept: 0x13F is stored as 0x3F.
  if (table) table->unmappableByte = byte & 0xFF;
}

int32_t TXT_CodePageGetUnmappable(const CodePageTable* table) {
  return table ? table->unmappableByte : 1;
}

uint8_t TXT_CodePageByteOf(const CodePageTable* table, char16_t unit) {
  int32_t i;
  // Any unit without a reverse pair, including every surrogate, maps to the table's unmappable
  // byte.
  if (TXT_CodePageFindUnit(table, unit, &i)) return table->pairs[i].byte;
  return uint8_t(table->unmappableByte);
}

CodePageTable* TXT_Cp1252Table() {
  // The language runs this initialiser once, on the first call. Every later call returns the same
  // table.
  static CodePageTable table = [] {
    CodePageTable t;
    LoadCp1252(&t);
    return t;
  }();
  // The table is handed out without const. Changes to it affect every later conversion that uses
  // it.
  return &table;
}

CodePageTable* TXT_Cp1252xTable() {
  // Starts as a copy of the CP1252 mapping, then remaps a few bytes and unmaps bytes 0x14 to 0x1C.
  static CodePageTable table = [] {
    CodePageTable t;
    LoadCp1252(&t);
    TXT_CodePageSetPair(&t, 0x01, 0xFFFC);
    TXT_CodePageSetPair(&t, 0x10, 0xFB02);
    TXT_CodePageSetPair(&t, 0x11, 0xFB01);
    TXT_CodePageSetPair(&t, 0x12, 0x2011);
    TXT_CodePageSetPair(&t, 0x13, 0x2028);
    TXT_CodePageSetPair(&t, 0x8F, 0x2002);
    TXT_CodePageSetPair(&t, 0x90, 0x2009);
    for (int b = 0x14; b <= 0x1C; ++b) TXT_CodePageRemoveByte(&t, uint8_t(b));
    return t;
  }();
  return &table;
}

int32_t TXT_Cp1252xSetPair(uint8_t byte, char16_t unit) {
  // Changes the shared table that all TXT_Cp1252x* conversions read.
  return TXT_CodePageSetPair(TXT_Cp1252xTable(), byte, unit);
}

// ---------------------------------------------------------------------------------------------
// Counted converters.

int32_t TXT_Utf8ToUtf16(const char* src, int32_t* srcCount, char16_t* dst, int32_t* dstCount) {
  // On entry the counts give each buffer's size. On return they give units consumed and produced,
  // and they stop before a failing character.
  if (!CountsOk(src, srcCount, dst, dstCount)) return kTxtNullArgument;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
  char16_t* d = dst;
  const int32_t r = Utf8To16(s, s + *srcCount, d, d + *dstCount);
  *srcCount = int32_t(s - reinterpret_cast<const uint8_t*>(src));
  *dstCount = int32_t(d - dst);
  return CountedResult(r);
}

int32_t TXT_Utf16ToUtf8(const char16_t* src, int32_t* srcCount, char* dst, int32_t* dstCount) {
  if (!CountsOk(src, srcCount, dst, dstCount)) return kTxtNullArgument;
  const char16_t* s = src;
  uint8_t* d = reinterpret_cast<uint8_t*>(dst);
  // Strict mode, so an unpaired surrogate ends the run with kTxtBadInput.
  const int32_t r = Utf16To8(s, s + *srcCount, d, d + *dstCount, kTxtStrict);
  *srcCount = int32_t(s - src);
  *dstCount = int32_t(d - reinterpret_cast<uint8_t*>(dst));
  return CountedResult(r);
}

int32_t TXT_Cp1252ToUtf16(const char* src, int32_t* srcCount, char16_t* dst, int32_t* dstCount) {
  return BytesToUtf16(TXT_Cp1252Table(), src, srcCount, dst, dstCount);
}
int32_t TXT_Utf16ToCp1252(const char16_t* src, int32_t* srcCount, char* dst, int32_t* dstCount) {
  return Utf16ToBytes(TXT_Cp1252Table(), src, srcCount, dst, dstCount);
}
int32_t TXT_Cp1252xToUtf16(const char* src, int32_t* srcCount, char16_t* dst, int32_t* dstCount) {
  return BytesToUtf16(TXT_Cp1252xTable(), src, srcCount, dst, dstCount);
}
int32_t TXT_Utf16ToCp1252x(const char16_t* src, int32_t* srcCount, char* dst, int32_t* dstCount) {
  return Utf16ToBytes(TXT_Cp1252xTable(), src, srcCount, dst, dstCount);
}
int32_t TXT_Cp1252xToUtf8(const char* src, int32_t* srcCount, char* dst, int32_t* dstCount) {
  return BytesToUtf8(TXT_Cp1252xTable(), src, srcCount, dst, dstCount);
}
int32_t TXT_Utf8ToCp1252x(const char* src, int32_t* srcCount, char* dst, int32_t* dstCount) {
  return Utf8ToBytes(TXT_Cp1252xTable(), src, srcCount, dst, dstCount);
}
int32_t TXT_Cp1252ToUtf8Run(const char* src, int32_t* srcCount, char* dst, int32_t* dstCount) {
  return BytesToUtf8(TXT_Cp1252Table(), src, srcCount, dst, dstCount);
}
int32_t TXT_Utf8ToCp1252Run(const char* src, int32_t* srcCount, char* dst, int32_t* dstCount) {
  return Utf8ToBytes(TXT_Cp1252Table(), src, srcCount, dst, dstCount);
}

// ---------------------------------------------------------------------------------------------
// Zero-terminated forms.

int32_t TXT_Utf8ToUtf16Z(const char* src, char16_t* dst, int32_t dstSize) {
  // Each Z form converts a whole terminated source into a dstSize buffer and always terminates it,
  // even after a partial conversion.
  return ConvertZ(src, dst, dstSize, TXT_Utf8ToUtf16);
}
int32_t TXT_Utf16ToUtf8Z(const char16_t* src, char* dst, int32_t dstSize) {
  return ConvertZ(src, dst, dstSize, TXT_Utf16ToUtf8);
}
int32_t TXT_Cp1252ToUtf16Z(const char* src, char16_t* dst, int32_t dstSize) {
  return ConvertZ(src, dst, dstSize, TXT_Cp1252ToUtf16);
}
int32_t TXT_Utf16ToCp1252Z(const char16_t* src, char* dst, int32_t dstSize) {
  return ConvertZ(src, dst, dstSize, TXT_Utf16ToCp1252);
}
int32_t TXT_Cp1252xToUtf8Z(const char* src, char* dst, int32_t dstSize) {
  return ConvertZ(src, dst, dstSize, TXT_Cp1252xToUtf8);
}
int32_t TXT_Utf8ToCp1252xZ(const char* src, char* dst, int32_t dstSize) {
  return ConvertZ(src, dst, dstSize, TXT_Utf8ToCp1252x);
}
int32_t TXT_Cp1252ToUtf8Z(const char* src, char* dst, int32_t dstSize) {
  return ConvertZ(src, dst, dstSize, TXT_Cp1252ToUtf8Run);
}
int32_t TXT_Utf8ToCp1252Z(const char* src, char* dst, int32_t dstSize) {
  return ConvertZ(src, dst, dstSize, TXT_Utf8ToCp1252Run);
}

int32_t TXT_Cp1252ToUtf8(const char* src, char* dst, int32_t dstSize) {
  // The size is checked before dst: a zero size returns kSysBufferTooSmall even when dst is null.
  if (dstSize <= 0) return kSysBufferTooSmall;
  if (!dst) return kSysIllegalArgument;
  if (!src || !*src) {
    dst[0] = 0;
    return kSysOk;
  }
  int32_t srcCount = LengthOf(src);
  int32_t dstCount = dstSize - 1;
  // Any result other than kTxtDone, such as a buffer too small for the output, becomes
  // kSysUnknown, and the terminator is then not written.
  if (TXT_Cp1252ToUtf8Run(src, &srcCount, dst, &dstCount) != kTxtDone) return kSysUnknown;
  dst[dstCount] = 0;
  return kSysOk;
}

int32_t TXT_Utf8ToCp1252(const char* src, char* dst) {
  if (!dst) return kSysIllegalArgument;
  if (!src || !*src) {
    dst[0] = 0;
    return kSysOk;
  }
  int32_t srcCount = LengthOf(src);
  // No size is passed in, so dst must hold the source length plus one. Output never exceeds input
  // length, so only malformed UTF-8 can fail here.
  int32_t dstCount = srcCount;
  if (TXT_Utf8ToCp1252Run(src, &srcCount, dst, &dstCount) != kTxtDone) return kSysUnknown;
  dst[dstCount] = 0;
  return kSysOk;
}

// ---------------------------------------------------------------------------------------------
// Reference converters.

int32_t TXT_ConvertUtf8ToUtf16(const char** srcStart, const char* srcEnd, char16_t** dstStart,
                               char16_t* dstEnd, int32_t /*flags*/) {
  // Legal UTF-8 never decodes to a surrogate or above U+10FFFF, so both modes agree here.
  const uint8_t* s = reinterpret_cast<const uint8_t*>(*srcStart);
  // flags is ignored. On return srcStart and dstStart point just past the last whole character
  // converted.
  const int32_t r = Utf8To16(s, reinterpret_cast<const uint8_t*>(srcEnd), *dstStart, dstEnd);
  *srcStart = reinterpret_cast<const char*>(s);
  return r;
}

int32_t TXT_ConvertUtf16ToUtf8(const char16_t** srcStart, const char16_t* srcEnd, char** dstStart,
                               char* dstEnd, int32_t flags) {
  uint8_t* d = reinterpret_cast<uint8_t*>(*dstStart);
  // flags chooses strict or lenient handling of unpaired surrogates, as described for Utf16To8One.
  const int32_t r = Utf16To8(*srcStart, srcEnd, d, reinterpret_cast<uint8_t*>(dstEnd), flags);
  *dstStart = reinterpret_cast<char*>(d);
  return r;
}

int32_t TXT_ConvertUtf32ToUtf16(const char32_t** srcStart, const char32_t* srcEnd,
                                char16_t** dstStart, char16_t* dstEnd, int32_t flags) {
  const char32_t* s = *srcStart;
  char16_t* d = *dstStart;
  int32_t result = kTxtConversionOk;
  while (s < srcEnd) {
    const char32_t ch = *s;
    // This branch takes values up to U+FFFF and values above U+10FFFF. Only those between the two
    // become surrogate pairs below.
    if (ch <= 0xFFFF || ch > 0x10FFFF) {
      char16_t out = char16_t(ch);
      if (IsSurrogate(ch) || ch > 0x10FFFF) {
        // In strict mode, surrogates and out-of-range values stop the run at that value. Otherwise
        // they become U+FFFD.
        if (flags == kTxtStrict) {
          result = kTxtSourceIllegal;
          break;
        }
        out = kReplacement;
      }
      if (d >= dstEnd) {
        result = kTxtTargetExhausted;
        break;
      }
      *d++ = out;
    } else {
      if (dstEnd - d < 2) {
        result = kTxtTargetExhausted;
        break;
      }
      const char32_t v = ch - 0x10000;
      *d++ = char16_t(0xD800 + (v >> 10));
      *d++ = char16_t(0xDC00 + (v & 0x3FF));
    }
    ++s;
  }
  *srcStart = s;
  *dstStart = d;
  return result;
}

int32_t TXT_ConvertUtf16ToUtf32(const char16_t** srcStart, const char16_t* srcEnd,
                                char32_t** dstStart, char32_t* dstEnd, int32_t flags) {
  const char16_t* s = *srcStart;
  char32_t* d = *dstStart;
  int32_t result = kTxtConversionOk;
  while (s < srcEnd) {
    // start lets every failure move s back, so srcStart always points at the unit that stopped the
    // run.
    const char16_t* start = s;
    char32_t ch = *s++;
    if (IsHighSurrogate(ch)) {
      if (s >= srcEnd) {
        s = start;
        result = kTxtSourceExhausted;
        break;
      }
      if (IsLowSurrogate(*s)) {
        ch = ((ch - 0xD800) << 10) + (*s - 0xDC00) + 0x10000;
        ++s;
      } else if (flags == kTxtStrict) {
        s = start;
        result = kTxtSourceIllegal;
        break;
      }
    } else if (IsLowSurrogate(ch) && flags == kTxtStrict) {
      s = start;
      result = kTxtSourceIllegal;
      break;
    }
    if (d >= dstEnd) {
      s = start;
      result = kTxtTargetExhausted;
      break;
    }
    *d++ = ch;
  }
  *srcStart = s;
  *dstStart = d;
  return result;
}

int32_t TXT_ConvertUtf8ToUtf32(const char** srcStart, const char* srcEnd, char32_t** dstStart,
                               char32_t* dstEnd, int32_t /*flags*/) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(*srcStart);
  const uint8_t* end = reinterpret_cast<const uint8_t*>(srcEnd);
  char32_t* d = *dstStart;
  int32_t result = kTxtConversionOk;
  while (s < end) {
    // flags is ignored. The checks run in order: truncation, then illegal bytes, then target
    // space, and each stops before the sequence.
    const int length = TrailingBytes(*s) + 1;
    if (length > end - s) {
      result = kTxtSourceExhausted;
      break;
    }
    if (!LegalSequence(s, length)) {
      result = kTxtSourceIllegal;
      break;
    }
    if (d >= dstEnd) {
      result = kTxtTargetExhausted;
      break;
    }
    *d++ = DecodeSequence(s, length);
    s += length;
  }
  *srcStart = reinterpret_cast<const char*>(s);
  *dstStart = d;
  return result;
}

int32_t TXT_ConvertUtf32ToUtf8(const char32_t** srcStart, const char32_t* srcEnd, char** dstStart,
                               char* dstEnd, int32_t flags) {
  const char32_t* s = *srcStart;
  uint8_t* d = reinterpret_cast<uint8_t*>(*dstStart);
  uint8_t* dend = reinterpret_cast<uint8_t*>(dstEnd);
  int32_t result = kTxtConversionOk;
  while (s < srcEnd) {
    char32_t ch = *s;
    bool illegal = false;
    // Strict mode stops at a surrogate. Lenient mode writes U+FFFD.
    if (IsSurrogate(ch)) {
      if (flags == kTxtStrict) {
        result = kTxtSourceIllegal;
        break;
      }
      ch = kReplacement;
    } else if (ch > 0x10FFFF) {
      ch = kReplacement;
      illegal = true;
    }
    const int length = EncodedLength(ch);
    if (dend - d < length) {
      result = kTxtTargetExhausted;
      break;
    }
    d = EncodeUtf8(ch, length, d);
    if (illegal) result = kTxtSourceIllegal;
    ++s;
  }
  *srcStart = s;
  *dstStart = reinterpret_cast<char*>(d);
  return result;
}

bool TXT_IsLegalUtf8Sequence(const char* src, const char* srcEnd) {
  // Checks only the first character at src, not the whole range. Empty, null and truncated input
  // all give false.
  if (!src || !srcEnd || src >= srcEnd) return false;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
  const int length = TrailingBytes(*s) + 1;
  if (length > srcEnd - src) return false;
  return LegalSequence(s, length);
}
