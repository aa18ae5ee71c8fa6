/*
 * Turns text written with pseudo-characters into plain text. Each byte's class in the shared class
 * table picks what is written: nothing, a two-letter ligature, a hyphen, a tab, one collapsed
 * space, or the byte itself. Each piece is written whole or not at all. In the same pass the
 * function counts written characters or fills the word-length map, and PCcvt is PC_Convert with
 * the fixed 256-byte room.
 */
#include "modules/english/pseudo_chars.h"

#include <cstring>

#include "modules/english/char_tables.h"

int16_t PC_Convert(const char* text, char* out, int32_t room, int32_t flags, uint8_t* map) {
  // A null output or one with no room is left untouched, not even terminated, and the answer is 0.
  if (out == nullptr || room <= 0) return 0;
  const CharTableSet& t = ENG_CharTables();
  // One byte of the room is kept back for the closing zero.
  const int32_t limit = room - 1;
  const bool classGiven = (flags & kPCClassGiven) != 0;
  const bool single = classGiven || (flags & kPCOneCharacter);
  int32_t written = 0, count = 0, filled = 0;
  int32_t inMark = 0, outMark = 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  if (!classGiven && p == nullptr) {
    out[0] = 0;
    return 0;
  }
  for (int32_t i = 0;; ++i) {
    int cls;
    uint8_t c = 0;
    if (classGiven) {
      // With kPCClassGiven the pointer value itself is the class, so `p` is never read and an
      // ordinary class writes nothing.
      cls = static_cast<int>(reinterpret_cast<intptr_t>(text));
    } else {
      c = p[i];
      if (c == 0) break;
      cls = t.classes[c];
    }
    if ((flags & kPCFirstWord) && cls <= 0) break;
    char piece[2];
    int n = 0;
    if (!classGiven && c == kPCDropped) {
      n = 0;
    } else if (cls == kClassPseudoFirst) {
      n = 0;
    } else if (cls == kClassPseudoFirst + 1 || cls == kClassPseudoFirst + 2) {
      piece[0] = 'f';
      piece[1] = cls == kClassPseudoFirst + 1 ? 'i' : 'l';
      n = 2;
    } else if (cls == kClassPseudoFirst + 3) {
      piece[0] = '-';
      n = 1;
    } else if (cls == kClassPseudoFirst + 4) {
      piece[0] = '\t';
      n = 1;
    } else if (cls == kClassSpace) {
      // A space is dropped only right after another written space, so a leading space is kept once
      // and "a  b" gives "a b".
      if (written == 0 || out[written - 1] != ' ') piece[0] = ' ', n = 1;
    } else if (!classGiven) {
      piece[0] = static_cast<char>((flags & kPCLowerCase) ? t.lowerCase[c] : c);
      n = 1;
    }
    if (written + n > limit) break;  // never a half expansion, never past the room
    std::memcpy(out + written, piece, static_cast<size_t>(n));
    written += n;
    if ((flags & kPCCountWritten) || ((flags & kPCCountLigatures) && n == 2)) count += n;
    if ((flags & kPCFillMap) && map != nullptr && map[filled] != 0 &&
        written - outMark == map[filled]) {
      map[filled] = static_cast<uint8_t>(i + 1 - inMark);
      ++filled;
      inMark = i + 2;
      outMark = written + 1;
    }
    if (single || written >= limit) break;
  }
  out[written] = 0;
  return static_cast<int16_t>((flags & kPCFillMap) && map != nullptr ? filled : count);
}

int16_t PCcvt(const char* text, char* out, int32_t flags, uint8_t* map) {
  return PC_Convert(text, out, kPCOutputSize, flags, map);
}
