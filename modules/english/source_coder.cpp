/*
 * Turns a lexicon source line "word /code" into a short record written over its own code text.
 * MORPH_CodeSourceLine zeroes everything between the word and the code, then hands the code to the
 * coder of its letter. Each coder finds one or two code bytes, either from the number tables
 * (built once by Tables) or, for a bare letter, from the word's ending. EmitCode then appends a
 * flag byte made from the low nibble of flags. An adjective with a "/rNN" tail also gets a derived
 * adverb or noun line in the caller's buffer. A derived 'r' code may carry a second class code
 * when the list asks for per-code flags.
 */
#include "modules/english/source_coder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "modules/english/char_tables.h"

namespace {

// -1: invalid; 0x100 | n: extended code with n; other: the code byte.
constexpr int16_t kInvalid = -1;
// The extended bit lies above the byte range, so no one-byte code can be mistaken for it.
constexpr int16_t kExtended = 0x100;

struct Pair {
  int number;
  uint8_t code;
};

// These noun numbers have their own one-byte code; the noun table is indexed by the number.
constexpr Pair kNounCodes[] = {
    {2, 0x61},  {3, 0x60},  {4, 0x66},  {5, 0x6B},  {6, 0x63},  {7, 0x6F},  {9, 0x6C},  {11, 0x68},
    {13, 0x62}, {15, 0x75}, {16, 0x73}, {17, 0x7A}, {19, 0x76}, {21, 0x7B}, {23, 0x6D}, {24, 0x7C},
    {26, 0x6A}, {27, 0x77}, {31, 0x79}, {35, 0x70}, {36, 0x65}, {39, 0x71}, {40, 0x7D}, {43, 0x72},
    {47, 0x69}, {48, 0x6E}, {55, 0x7E}, {59, 0x78}, {98, 0x67}, {99, 0x64}, {168, 0x74}};
// Inclusive ranges of noun numbers that are coded as extended, with the number as the second byte.
constexpr int kNounExtendedRanges[][2] = {
    {8, 8},   {10, 10}, {12, 12}, {14, 14},   {18, 18},   {20, 20},   {22, 22},
    {25, 25}, {28, 30}, {32, 34}, {37, 38},   {41, 42},   {44, 46},   {49, 54},
    {56, 58}, {60, 89}, {91, 97}, {100, 130}, {132, 132}, {134, 156}, {159, 165}};

constexpr Pair kVerbCodes[] = {
    {2, 0x82},   {3, 0x94},   {4, 0x95},   {5, 0xA0},   {6, 0x83},   {7, 0x96},   {8, 0x84},
    {9, 0xA1},   {10, 0x85},  {11, 0x97},  {12, 0x86},  {13, 0x98},  {14, 0xA2},  {15, 0xA3},
    {16, 0xA4},  {17, 0xA5},  {18, 0x99},  {19, 0xA6},  {21, 0xA7},  {22, 0xA8},  {23, 0xA9},
    {24, 0x9A},  {25, 0xAA},  {26, 0xAB},  {27, 0xAC},  {28, 0xAD},  {29, 0xAE},  {30, 0x87},
    {31, 0x88},  {34, 0xAF},  {35, 0xB0},  {36, 0x89},  {37, 0xB1},  {38, 0x8A},  {39, 0xB2},
    {40, 0xB3},  {41, 0xB4},  {42, 0xB5},  {43, 0xC3},  {44, 0x9B},  {45, 0xB6},  {46, 0x9C},
    {47, 0xB7},  {49, 0xB8},  {50, 0xB9},  {51, 0xBA},  {53, 0xBB},  {54, 0x8B},  {55, 0xBC},
    {56, 0xBD},  {57, 0xBE},  {59, 0x8C},  {61, 0xBF},  {62, 0xC0},  {63, 0xC1},  {64, 0xC2},
    {66, 0x8D},  {68, 0x8E},  {74, 0xF0},  {75, 0xC4},  {76, 0xC5},  {77, 0xC6},  {78, 0xEE},
    {79, 0xC7},  {80, 0x9D},  {81, 0xCA},  {82, 0xC8},  {83, 0xC9},  {85, 0xCB},  {86, 0xCC},
    {87, 0xCD},  {88, 0xCE},  {89, 0xCF},  {91, 0xD0},  {92, 0xD1},  {93, 0x9E},  {95, 0xD2},
    {97, 0xD3},  {98, 0xD4},  {99, 0x8F},  {101, 0x90}, {102, 0x91}, {103, 0xD5}, {105, 0xD6},
    {108, 0xD7}, {109, 0xD8}, {110, 0xD9}, {111, 0xEF}, {114, 0xDA}, {118, 0xDB}, {119, 0xDC},
    {120, 0xE9}, {122, 0xDD}, {126, 0xDE}, {130, 0xED}, {132, 0xDF}, {133, 0x9F}, {135, 0xE0},
    {137, 0xE2}, {138, 0xE3}, {139, 0xE4}, {140, 0xEC}, {141, 0x92}, {146, 0xE8}, {148, 0xE1},
    {149, 0xE5}, {163, 0x93}, {167, 0xE6}, {168, 0xE7}};
// Verb numbers that are coded as extended, with the number as the second byte.
constexpr int kVerbExtended[] = {20,  32,  33,  69,  70,  94,  107, 131, 136, 142, 143, 144,
                                 147, 150, 151, 152, 159, 171, 172, 173, 174, 175, 177};
// Numbers followed by 'f': the index stored after the extended verb code.
constexpr Pair kVerbF[] = {{9, 0},  {15, 1}, {17, 2},  {31, 3},  {42, 4},  {81, 5},
                           {95, 6}, {98, 7}, {109, 8}, {114, 9}, {107, 10}};

// Each table has 256 entries, and the coders index them with the parsed number taken modulo 256.
// kInvalid marks a number with no code.
struct Tables {
  std::array<int16_t, 256> noun;
  std::array<int16_t, 256> verb;
  std::array<int16_t, 256> verbF;
  Tables() {
    noun.fill(kInvalid);
    verb.fill(kInvalid);
    verbF.fill(kInvalid);
    for (const Pair& p : kNounCodes) noun[p.number] = p.code;
    for (const auto& r : kNounExtendedRanges)
      for (int n = r[0]; n <= r[1]; ++n) noun[n] = static_cast<int16_t>(kExtended | n);
    for (const Pair& p : kVerbCodes) verb[p.number] = p.code;
    for (int n : kVerbExtended) verb[n] = static_cast<int16_t>(kExtended | n);
    for (const Pair& p : kVerbF) verbF[p.number] = p.code;
  }
};

// A function-local static, so the tables are built on first use and then only read.
const Tables& TheTables() {
  static const Tables t;
  return t;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The caller passes the length it already has. The test is false when the tail is longer than the
// word.
bool EndsWith(const char* word, size_t length, const char* tail) {
  size_t n = std::strlen(tail);
  return length >= n && std::memcmp(word + length - n, tail, n) == 0;
}

// Writes the record over the code text at `at` (which has room for it: every valid code
// text is at least as long as its record, counting its terminating zero).
uint8_t* Emit(char* at, const uint8_t* bytes, int count) {
  std::memcpy(at, bytes, static_cast<size_t>(count));
  return reinterpret_cast<uint8_t*>(at);
}

// Only the low four bits are kept and moved up: 0x8003 gives 0x30 and 0x0F gives 0xF0.
uint8_t FlagByte(int32_t flags) { return static_cast<uint8_t>((flags & kCoderFlagNibble) << 4); }

// The code bytes (without the flag byte) of a code text; count 0 when invalid.
struct CodeBytes {
  uint8_t bytes[2];
  // A count of 0 marks an invalid code text; bytes past count are left unset.
  int count = 0;
};

CodeBytes AdjectiveBytes(const char* word, const char* code) {
  CodeBytes out;
  const char* p = code + 1;
  // With two digits, "/a01" gives 0x11. The listed extended numbers give kCodeAdjectiveExtended
  // and the number, as "/a04" gives 1F 04. Any unlisted number is invalid.
  if (IsDigit(p[0]) && IsDigit(p[1])) {
    int n = (p[0] - '0') * 10 + (p[1] - '0');
    int c = -1;
    switch (n) {
      case 0:
      case 1:
      case 2:
      case 3: c = 0x10 + n; break;
      case 6: c = 0x19; break;
      case 7: c = 0x15; break;
      case 8: c = 0x1A; break;
      case 9: c = 0x18; break;
      case 97: c = 0x16; break;
      case 98: c = 0x14; break;
      case 99: c = 0x17; break;
      case 4:
      case 10:
      case 11:
      case 12:
      case 13:
      case 14:
      case 15:
      case 17:
        out.bytes[0] = kCodeAdjectiveExtended;
        out.bytes[1] = static_cast<uint8_t>(n);
        out.count = 2;
        return out;
      default: return out;
    }
    out.bytes[0] = static_cast<uint8_t>(c);
    out.count = 1;
    return out;
  }
  // Without two digits, the letter must end the code or be followed by a space, so "/a1" is
  // invalid.
  if (*p != 0 && *p != ' ') return out;
  size_t len = std::strlen(word);
  uint8_t c = 0x10;
  // The first matching ending wins: "red" ends in "ed" and gets 0x1B. The length checks keep a
  // word that is only the ending, such as "ic", at 0x10.
  if (len > 2 && EndsWith(word, len, "ed"))
    c = 0x1B;
  else if (len > 2 && EndsWith(word, len, "ic"))
    c = 0x1C;
  else if (len > 3 && EndsWith(word, len, "ble"))
    c = 0x1D;
  else if (len > 1 && EndsWith(word, len, "e"))
    c = 0x1E;
  out.bytes[0] = c;
  out.count = 1;
  return out;
}

CodeBytes AdverbBytes(const char* code) {
  CodeBytes out;
  // Any adverb code text is valid except one whose second character is 'r'.
  if (code[1] == 'r') return out;
  out.bytes[0] = kCodeAdverb;
  out.count = 1;
  return out;
}

struct EndingRule {
  size_t longerThan;  // the word must have more characters than this
  const char* ending;
  uint8_t code;
};
// The first match wins, so the longer endings are placed before their shorter tails: "nce", "le"
// and "te" before "e", "ation" before "tion", and "tor" and "ter" before "er". "cat" matches only
// "t" and gets 0x45; a word with no listed ending keeps kCodeNounFirst.
constexpr EndingRule kNounEndings[] = {
    {1, "a", 0x4E},     {1, "d", 0x4B},    {3, "nce", 0x4F},  {3, "ine", 0x53},  {2, "le", 0x54},
    {2, "te", 0x50},    {1, "e", 0x42},    {3, "ing", 0x44},  {1, "l", 0x4A},    {3, "ism", 0x46},
    {5, "ation", 0x4D}, {4, "tion", 0x43}, {1, "n", 0x47},    {4, "ship", 0x52}, {3, "tor", 0x4C},
    {3, "ter", 0x51},   {2, "er", 0x41},   {4, "ment", 0x49}, {3, "ist", 0x48},  {1, "t", 0x45}};

CodeBytes NounBytes(const char* word, const char* code) {
  CodeBytes out;
  const char* p = code + 1;
  if (IsDigit(p[0])) {
    if (!IsDigit(p[1]) || !IsDigit(p[2])) return out;
    // The three digits are read as a number modulo 256. "/n002" gives 0x61, while "/n100" falls in
    // an extended range and gives 7F 64.
    int n = ((p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0')) % 256;
    int16_t v = TheTables().noun[n];
    if (v == kInvalid) return out;
    if (v & kExtended) {
      out.bytes[0] = kCodeNounExtended;
      out.bytes[1] = static_cast<uint8_t>(n);
      out.count = 2;
    } else {
      out.bytes[0] = static_cast<uint8_t>(v);
      out.count = 1;
    }
    return out;
  }
  if (*p == 'i' || *p == 'p' || *p == 's') {
    out.bytes[0] = kCodeNounLetter;
    out.count = 1;
    return out;
  }
  // A tab is also accepted after the letter, as derived lines such as "kindness\t/n002" use it.
  if (*p != 0 && *p != '\t' && *p != ' ') return out;
  size_t len = std::strlen(word);
  uint8_t c = kCodeNounFirst;
  for (const EndingRule& r : kNounEndings) {
    if (len > r.longerThan && EndsWith(word, len, r.ending)) {
      c = r.code;
      break;
    }
  }
  out.bytes[0] = c;
  out.count = 1;
  return out;
}

CodeBytes VerbBytes(const char* code) {
  CodeBytes out;
  const char* p = code + 1;
  // A bare verb letter gives kCodeVerbFirst.
  if (*p == 0 || *p == ' ') {
    out.bytes[0] = kCodeVerbFirst;
    out.count = 1;
    return out;
  }
  if (!IsDigit(p[0]) || !IsDigit(p[1]) || !IsDigit(p[2])) return out;
  int n = ((p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0')) % 256;
  // With a trailing 'f', the second byte is the small index from kVerbF rather than the number. A
  // number absent from kVerbF is invalid, even if it has a plain verb code.
  if (p[3] == 'f') {
    int16_t index = TheTables().verbF[n];
    if (index == kInvalid) return out;
    out.bytes[0] = kCodeVerbExtended;
    out.bytes[1] = static_cast<uint8_t>(index);
    out.count = 2;
    return out;
  }
  int16_t v = TheTables().verb[n];
  if (v == kInvalid) return out;
  if (v & kExtended) {
    out.bytes[0] = kCodeVerbExtended;
    out.bytes[1] = static_cast<uint8_t>(n);
    out.count = 2;
  } else {
    out.bytes[0] = static_cast<uint8_t>(v);
    out.count = 1;
  }
  return out;
}

int SpecialSubCode(const char* code) {
  // "i" is valid only as "in". After 's', the second character selects the sub code, and any other
  // character is invalid.
  if (code[0] == 'i') return code[1] == 'n' ? 0x70 : -1;
  switch (code[1]) {
    case '$': return 0x30;
    case 'c': return 0x10;
    case 'm': return 0x20;
    case 'y': return 0;
    default: return -1;
  }
}

// Code bytes of the letter at code[0] for the classes other than 'r' and the specials.
CodeBytes LetterBytes(const char* word, const char* code) {
  switch (code[0]) {
    case 'a': return AdjectiveBytes(word, code);
    case 'b': return AdverbBytes(code);
    case 'h':
    case 'n': return NounBytes(word, code);
    case 'v': return VerbBytes(code);
    default: return CodeBytes{};
  }
}

uint8_t* EmitCode(char* code, const CodeBytes& b, int32_t flags) {
  if (b.count == 0) return nullptr;
  // The record holds at most two code bytes plus the flag byte.
  uint8_t record[3];
  std::memcpy(record, b.bytes, static_cast<size_t>(b.count));
  record[b.count] = FlagByte(flags);
  return Emit(code, record, b.count + 1);
}

// The derived line of an adjective "word /aNN /rXX".
void Derive(const char* word, const char* after, char* derived) {
  size_t len = std::strlen(word);
  char stem[kDerivedLineSize];
  // The word is copied into stem, cut to the stem buffer if it is longer.
  std::snprintf(stem, sizeof stem, "%s", word);
  const char* suffix = "\t/?";
  bool dropLast = false;
  auto is = [after](const char* digits) { return after[0] == digits[0] && after[1] == digits[1]; };
  if (after[0] == 0 || after[0] == ' ' || after[0] == '\t')
    suffix = "\t/r26";
  else if (is("01"))
    suffix = "ly\t/b";
  else if (is("04"))
    suffix = "ily\t/b", dropLast = true;
  else if (is("13"))
    suffix = "\t/r27";
  else if (is("14"))
    suffix = "\t/r28";
  else if (is("22"))
    suffix = "ness\t/n002";
  else if (is("23"))
    suffix = "iness\t/n002", dropLast = true;
  // strlen(stem) rather than len, since stem may be shorter than the word; the len > 0 test keeps
  // the index from going below zero.
  if (dropLast && len > 0) stem[std::strlen(stem) - 1] = 0;
  // A derived line that does not fit is not made: a cut one would compile a wrong word.
  if (std::snprintf(derived, kDerivedLineSize, "%s%s", stem, suffix) >= kDerivedLineSize)
    derived[0] = 0;
}

}  // namespace

uint8_t* MORPH_CodeAdjective(const char* word, char* code, int32_t flags) {
  return EmitCode(code, AdjectiveBytes(word, code), flags);
}
uint8_t* MORPH_CodeAdverb(const char* word, char* code, int32_t flags) {
  (void)word;
  return EmitCode(code, AdverbBytes(code), flags);
}
uint8_t* MORPH_CodeNoun(const char* word, char* code, int32_t flags) {
  return EmitCode(code, NounBytes(word, code), flags);
}
uint8_t* MORPH_CodeVerb(const char* word, char* code, int32_t flags) {
  (void)word;
  return EmitCode(code, VerbBytes(code), flags);
}

// The unshifted record is kCodeSpecial, the sub code and a closing zero; the flag nibble is not
// used.
uint8_t* MORPH_CodeSpecial(const char* word, char* code, int32_t flags) {
  (void)word;
  int sub = SpecialSubCode(code);
  if (sub < 0) return nullptr;
  // The shifted record starts one byte before the code letter, on the '/' that
  // MORPH_CodeSourceLine zeroed. It is written only with kCoderSpecialAllowed also set: "/sm"
  // gives 03 00 20 00.
  if (flags & kCoderSpecialShifted) {
    if (!(flags & kCoderSpecialAllowed)) return nullptr;
    const uint8_t record[4] = {kCodeSpecial, 0, static_cast<uint8_t>(sub), 0};
    return Emit(code - 1, record, 4);
  }
  const uint8_t record[3] = {kCodeSpecial, static_cast<uint8_t>(sub), 0};
  return Emit(code, record, 3);
}

uint8_t* MORPH_CodeDerived(const WordList* list, const char* word, char* code, int32_t flags) {
  const char* p = code + 1;
  int n = 0;
  // Two optional digits are added to kCodeDerivedFirst, so "/r26" gives 0x3A. A missing number
  // counts as 0.
  if (IsDigit(p[0]) && IsDigit(p[1])) {
    n = (p[0] - '0') * 10 + (p[1] - '0');
    p += 2;
  } else if (*p != 0 && *p != '\t' && *p != ' ') {
    return nullptr;
  }
  uint8_t record[4];
  record[0] = static_cast<uint8_t>(kCodeDerivedFirst + n);
  int count = 1;
  // Without per-code flags, nothing may follow the number. With them, a tab, a '/' and a class
  // code must follow, and its one or two bytes come after the derived byte. The record then takes
  // at most four bytes, counting the flag byte.
  bool perCodeFlags = list != nullptr && (list->flags & kWLUseCodeFlags) != 0;
  if (!perCodeFlags) {
    if (*p != 0) return nullptr;
  } else {
    if (p[0] != '\t' || p[1] != '/') return nullptr;
    CodeBytes second = LetterBytes(word, p + 2);
    if (second.count == 0) return nullptr;
    std::memcpy(record + 1, second.bytes, static_cast<size_t>(second.count));
    count += second.count;
  }
  record[count++] = FlagByte(flags);
  return Emit(code, record, count);
}

uint8_t* MORPH_CodeSourceLine(const WordList* list, char* line, char* derived, int32_t flags) {
  // Emptied first, so the caller sees an empty derived line on every invalid path.
  if (derived != nullptr) derived[0] = 0;
  if (line == nullptr) return nullptr;
  char* p = line;
  // A line that starts with '/' has an empty word.
  if (*p != '/') {
    const uint8_t* toCode = list != nullptr ? list->charToCode : nullptr;
    while (*p != 0 && toCode != nullptr && toCode[static_cast<uint8_t>(*p)] != 0) ++p;
    char* end = p;
    while (end > line && ENG_Class(static_cast<uint8_t>(end[-1])) == kClassSpace) --end;
    for (char* q = end; q < p; ++q) *q = 0;
    while (*p != 0 && *p != '/') *p++ = 0;
  }
  // Without a '/', the line is invalid. The '/' itself is zeroed so the word stays terminated.
  if (*p != '/') return nullptr;
  *p++ = 0;
  const char* word = line;
  char* code = p;
  switch (*code) {
    case 'a': {
      // Parse the adjective's own text first: its record overwrites it.
      bool numbered = IsDigit(code[1]) && IsDigit(code[2]);
      const char* rest = code + (numbered ? 3 : 1);
      bool derives =
          derived != nullptr && numbered && rest[0] == ' ' && rest[1] == '/' && rest[2] == 'r';
      char after[3] = {0, 0, 0};
      // At most two characters are copied, so a bare "/r" leaves after empty and derives r26.
      if (derives) std::memcpy(after, rest + 3, std::min<size_t>(2, std::strlen(rest + 3)));
      uint8_t* record = MORPH_CodeAdjective(word, code, flags);
      // Nothing is derived from an invalid adjective code.
      if (record != nullptr && derives) Derive(word, after, derived);
      return record;
    }
    case 'b': return MORPH_CodeAdverb(word, code, flags);
    case 'h':
    case 'n': return MORPH_CodeNoun(word, code, flags);
    case 'r': return MORPH_CodeDerived(list, word, code, flags);
    case 'v': return MORPH_CodeVerb(word, code, flags);
    case 'i':
    case 's': return MORPH_CodeSpecial(word, code, flags);
    default: return nullptr;
  }
}
