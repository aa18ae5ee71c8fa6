/*
 * Rewrites and classifies the capitals of words with the module's character-class and case tables.
 * PSCs walks text once, raising small letters where a name part begins and, on request, lowering
 * other capitals, and packs four counts into its answer. CAP_ApplyCaseMode sends each case mode to
 * PSCs, RaiseLowerRun, RaiseWords or a line of a case list. CaseCode runs PSCs in count-only mode
 * and then studies the word's letter segments to find the mode that would give the word back. The
 * case-list helpers expect lines separated by newlines after one leading character, and they try
 * the word without its possessive ending when the whole word is not found.
 */
#include "modules/english/capitalisation.h"

#include <cstring>
#include <string>

#include "modules/english/char_tables.h"
#include "modules/wordlist/word_list.h"

// Searched with strstr for a lower-cased letter run framed by '/', so every entry needs a '/' on
// both sides; framing the whole run keeps a longer word such as vanessa from matching van.
const char kNameParticles[] =
    "/a/al/and/au/aux/\xE0/da/das/de/del/della/dei/der/des/di/do/dos/du/e/\xE9/el/ed/en/er/es/"
    "et/for/f\xFCr/i/im/in/le/la/les/l\xE8s/los/n/nad/nadrz/nel/next/o/of/on/op/os/sur/sous/sul/"
    "sulla/super/ter/the/to/und/upon/van/von/y/";

namespace {

// Written over each straight quote that PSCs rewrites, and the form ListedAsWritten gives every
// apostrophe before it searches a list.
constexpr uint8_t kRightQuote = 0x92;
// Treated by PSCs as a word separator, like the space.
constexpr uint8_t kNoBreakSpace = 0xA0;
// Longest letter run ParticleFollows frames; framed holds these letters plus two slashes and the
// terminator.
constexpr int kParticleMax = 16;

uint8_t U(char c) { return static_cast<uint8_t>(c); }
bool IsLetterClass(int8_t k) { return k == kClassLower || k == kClassUpper; }

// True when the letters from p, lower-cased and framed by '/', are a particle followed by a
// space, a hyphen or a character of class 0.
bool ParticleFollows(const char* p, const int8_t* classes) {
  const CharTableSet& t = ENG_CharTables();
  char framed[kParticleMax + 3];
  int n = 0;
  framed[n++] = '/';
  // Copies the run lower-cased; a 17th letter meets n == 17 and rejects the run, so framed never
  // overflows and longer runs are never particles.
  while (IsLetterClass(classes[U(*p)])) {
    if (n > kParticleMax) return false;
    framed[n++] = static_cast<char>(t.lowerCase[U(*p)]);
    ++p;
  }
  // An empty run, with no letter at p, is never a particle.
  if (n == 1) return false;
  const int8_t after = classes[U(*p)];
  // The run must end the text or be followed by a space, a hyphen or a class-0 character; "de-"
  // passes, but "de." is rejected if '.' is not of class 0.
  if (!(*p == 0 || *p == ' ' || after == kClassHyphen || after == kClassOther)) return false;
  framed[n++] = '/';
  framed[n] = 0;
  return std::strstr(kNameParticles, framed) != nullptr;
}

}  // namespace

// For each character PSCs decides whether to raise it (a small letter where a line starts or a
// capital is due) or lower it (any other capital, with kPSCsLowerOthers), and it adds one to that
// event's byte field; small letters and capitals are counted as given, before any change.
uint32_t PSCs(char* text, const int8_t* classes, int32_t, int32_t flags) {
  if (text == nullptr) return 0;
  // A null class table falls back to the module's own; the case tables always come from the
  // module.
  if (classes == nullptr) classes = ENG_CharTables().classes;
  const CharTableSet& t = ENG_CharTables();
  const bool countOnly = (flags & kPSCsCountOnly) != 0;
  uint32_t counts = 0;
  // lineStart holds from a newline until the first character that is not a TAB, newline, separator
  // or apostrophe; capitalDue is set by separators and apostrophes; separatorsActive is off from a
  // TAB to the next newline.
  bool lineStart = true, capitalDue = true, separatorsActive = true;
  for (char* p = text; *p != 0; ++p) {
    const uint8_t c = U(*p);
    const int8_t k = classes[c];
    bool raise = false, lower = false;
    if (k == kClassLower) {
      counts += 1u << kPSCsLowerSeenShift;
    } else if (k == kClassUpper) {
      counts += 1u << kPSCsUpperSeenShift;
      lower = (flags & kPSCsLowerOthers) != 0;
    }
    // Where a capital is due, a small letter is raised and a capital is kept even with
    // kPSCsLowerOthers: in "pierre DUPONT" the D stays and UPONT is lowered.
    if (lineStart || capitalDue) {
      if (k == kClassLower) raise = true;
      if (k == kClassUpper) lower = false;
    }
    if (c == '\t') {
      // A '/' right after a TAB becomes a second TAB, and until the next newline no separator asks
      // for a capital: "a\t/b c" gives "A\t\tb c".
      if (p[1] == '/' && !countOnly) p[1] = '\t';
      separatorsActive = false;
    } else if (c == '\n') {
      lineStart = true;
      separatorsActive = true;
    } else if (c == ' ' || c == '(' || c == '+' || c == '-' || c == kNoBreakSpace) {
      if (separatorsActive) {
        capitalDue = true;
        // A separator followed by "m)" asks for no capital.
        if (p[1] == 'm' && p[2] == ')') {
          capitalDue = false;
        } else if (p[1] != 0 && classes[U(p[2])] == kClassApostrophe) {
          const uint8_t next = t.lowerCase[U(p[1])];
          if (next == 'd' || next == 'l') capitalDue = false;
        } else if (ParticleFollows(p + 1, classes)) {
          capitalDue = false;
        }
      }
    } else if (k == kClassApostrophe) {
      if (c == '\'' && !countOnly) *p = static_cast<char>(kRightQuote);
      // After an apostrophe a capital is due unless the character two back is a small letter: in
      // "don't" the o keeps the t small, while in "o'brien" the apostrophe sits at offset 1, so
      // the B is raised.
      capitalDue = !(p - text >= 2 && classes[U(p[-2])] == kClassLower);
    } else {
      // Any other character, letters included, cancels a due capital and ends the line start.
      capitalDue = false;
      lineStart = false;
    }
    if (raise) {
      if (!countOnly) *p = static_cast<char>(t.upperCase[c]);
      counts += 1u << kPSCsRaisedShift;
    } else if (lower) {
      if (!countOnly) *p = static_cast<char>(t.lowerCase[c]);
      counts += 1u << kPSCsLoweredShift;
    }
  }
  return counts;
}

namespace {

// CAP_FindLineIgnoringCase over the first `length` characters of the word.
const char* FindLine(const char* caseList, const char* word, size_t length, int16_t* outCode) {
  // Set to not-found first, so that every early return leaves a valid code.
  if (outCode != nullptr) *outCode = kCaseLineNotFound;
  if (caseList == nullptr || word == nullptr || caseList[0] == 0) return nullptr;
  const CharTableSet& t = ENG_CharTables();
  const char* const wordEnd = word + length;
  // The first character of the list is skipped, so a list is expected to open with a separator, as
  // in "\nparis\n...".
  const char* line = caseList + 1;
  while (*line != 0) {
    int differ = 0;
    const char* w = word;
    const char* l = line;
    bool match = true;
    for (; w < wordEnd; ++w, ++l) {
      if (*l == 0 || *l == '\n') {
        match = false;
        break;
      }
      // Apostrophes of any kind count as equal and add no difference; a letter that differs only
      // in case adds one, so "o'neil" against "O\x92Neil" counts 2.
      if (*w == *l) continue;
      const bool apostrophes =
          t.classes[U(*w)] == kClassApostrophe && t.classes[U(*l)] == kClassApostrophe;
      if (!apostrophes && t.lowerCase[U(*w)] != t.lowerCase[U(*l)]) {
        match = false;
        break;
      }
      if (!apostrophes) ++differ;
    }
    // The line must not end before the word does, and its next character must be of class
    // kClassOther or below: "pari" against the line "paris" fails on the s.
    if (match && t.classes[U(*l)] <= kClassOther) {
      if (outCode != nullptr)
        *outCode = differ == 0   ? kCaseLineExact
                   : differ == 1 ? kCaseLineOneDiffers
                                 : kCaseLineSeveralDiffer;
      return line;
    }
    const char* end = std::strchr(line, '\n');
    // A last line with no newline after it ends the search.
    if (end == nullptr) break;
    line = end + 1;
  }
  return nullptr;
}

bool IsApostrophe(char c) { return ENG_CharTables().classes[U(c)] == kClassApostrophe; }

// The length of the word without its possessive ending: an apostrophe and s at its end, or a
// closing apostrophe, after one character at least. Without one, the word's length.
size_t PossessiveStemLength(const char* word) {
  // "DJ's" gives 2 and "NATO\x92" gives 4; "'s" has only two characters, so it keeps its length.
  const size_t n = std::strlen(word);
  if (n >= 3 && IsApostrophe(word[n - 2]) && (word[n - 1] == 's' || word[n - 1] == 'S'))
    return n - 2;
  if (n >= 2 && IsApostrophe(word[n - 1])) return n - 1;
  return n;
}

// Whether the case list holds the first `length` characters of the word as a line of their
// own, the apostrophes written as the list writes them.
bool ListedAsWritten(const char* caseList, const char* word, size_t length) {
  if (caseList == nullptr) return false;
  // Framing with newlines makes the match a whole line, so the list needs a newline before its
  // first line and after its last.
  std::string line = "\n";
  for (size_t i = 0; i < length; ++i)
    line += IsApostrophe(word[i]) ? static_cast<char>(kRightQuote) : word[i];
  line += '\n';
  return std::strstr(caseList, line.c_str()) != nullptr;
}

}  // namespace

const char* CAP_FindLineIgnoringCase(const char* caseList, const char* word, int16_t* outCode) {
  // A null word gets length 0 and FindLine then returns null.
  return FindLine(caseList, word, word != nullptr ? std::strlen(word) : 0, outCode);
}

const char* CAP_FindLineOfWord(const char* caseList, const char* word, int16_t* outCode) {
  const char* line = CAP_FindLineIgnoringCase(caseList, word, outCode);
  if (line != nullptr || word == nullptr) return line;
  const size_t stem = PossessiveStemLength(word);
  // Tried only when a possessive ending was cut off: "o'brien's" falls back to "o'brien", which
  // matches O\x92Brien with two differences.
  return stem < std::strlen(word) ? FindLine(caseList, word, stem, outCode) : nullptr;
}

bool CAP_WrittenAsListed(const char* caseList, const char* word) {
  if (word == nullptr) return false;
  const size_t n = std::strlen(word);
  const size_t stem = PossessiveStemLength(word);
  return ListedAsWritten(caseList, word, n) || (stem < n && ListedAsWritten(caseList, word, stem));
}

bool CAP_WrittenWithFirstCapital(const char* word) {
  if (word == nullptr) return false;
  while (IsApostrophe(*word)) ++word;
  return ENG_CharTables().classes[U(*word)] == kClassUpper;
}

bool CAP_WrittenInCapitals(const char* word) {
  if (word == nullptr) return false;
  // Digits are not small letters, so "1950S" passes, and an empty word passes too.
  const size_t stem = PossessiveStemLength(word);
  for (size_t i = 0; i < stem; ++i)
    if (ENG_CharTables().classes[U(word[i])] == kClassLower) return false;
  return true;
}

namespace {

// Raises the first letter of lower run number n (1-based; with firstStartsRun the first
// character opens run 1 whatever it is), or of every run with n = 0.
void RaiseLowerRun(char* word, int n, bool firstStartsRun) {
  // Finds maximal runs of small letters and counts them from 1: for "macleod brown" with n = 2,
  // run 2 is "brown", which becomes Brown.
  const CharTableSet& t = ENG_CharTables();
  int run = 0;
  bool previousLower = false;  // of the word as given, before any raise
  for (char* p = word; *p != 0; ++p) {
    // With firstStartsRun the first character counts as small whatever it is, so in "mac-leod" the
    // second run is "leod".
    const bool lowerHere = t.classes[U(*p)] == kClassLower || (firstStartsRun && p == word);
    const bool starts = lowerHere && !previousLower;
    previousLower = lowerHere;
    if (!starts) continue;
    ++run;
    if (n == 0 || run == n) {
      if (t.classes[U(*p)] == kClassLower) *p = static_cast<char>(t.upperCase[U(*p)]);
      // A numbered run stops the walk once it is raised; n = 0 goes on and raises every run.
      if (n != 0) return;
    }
  }
}

// Words are runs of letters, so a hyphen or an apostrophe splits them. The first letter of each
// word is raised, and every letter of word number wordInCapitals: "new york" with 1 gives "NEW
// York".
void RaiseWords(char* word, int wordInCapitals) {
  const CharTableSet& t = ENG_CharTables();
  int number = 0;
  for (char* p = word; *p != 0; ++p) {
    if (!IsLetterClass(t.classes[U(*p)])) continue;
    const bool starts = p == word || !IsLetterClass(t.classes[U(p[-1])]);
    if (starts) ++number;
    if (starts || number == wordInCapitals) *p = static_cast<char>(t.upperCase[U(*p)]);
  }
}

}  // namespace

void CAP_ApplyCaseMode(char* word, const char* caseList, int16_t mode) {
  if (word == nullptr) return;
  const CharTableSet& t = ENG_CharTables();
  // The word is cut at a TAB for the rewrite, and the TAB is restored at the end, so text after it
  // is never touched.
  char* tab = std::strchr(word, '\t');
  if (tab != nullptr) *tab = 0;
  // Only the low five bits choose the mode: 36 acts as 4. Mode 0, and modes 26 to 31, match no
  // branch and leave the word as it is.
  const int m = mode & kCaseModeMask;
  if (m == kCaseProperName || m == kCaseProperNameFirstLow) {
    // PSCs runs with no flags, so capitals already in the word are kept.
    PSCs(word, t.classes, 0, 0);
    if (m == kCaseProperNameFirstLow && word[0] != 0)
      word[0] = static_cast<char>(t.lowerCase[U(word[0])]);
  } else if (m == kCaseAllCapitals) {
    for (char* p = word; *p != 0; ++p) *p = static_cast<char>(t.upperCase[U(*p)]);
  } else if (m == kCaseFirstCapital) {
    if (word[0] != 0) word[0] = static_cast<char>(t.upperCase[U(word[0])]);
  } else if (m >= kCaseLowerRunFirst && m < kCaseFirstAndLowerRunFirst) {
    // Modes 5 to 10 raise lower run 2 to 7; mode 11 below maps in the same way to run 2, counted
    // with the first character.
    RaiseLowerRun(word, m - 3, false);
  } else if (m >= kCaseFirstAndLowerRunFirst && m < kCaseEveryLowerRun) {
    RaiseLowerRun(word, m - 9, true);
    if (word[0] != 0) word[0] = static_cast<char>(t.upperCase[U(word[0])]);
  } else if (m == kCaseEveryLowerRun) {
    RaiseLowerRun(word, 0, false);
  } else if (m >= kCaseWordInCapitals && m < kCaseFromList) {
    // Mode 18 makes word 1 capitals, and so on up to mode 24 for word 7.
    RaiseWords(word, m - 17);
  } else if (m == kCaseFromList && caseList != nullptr) {
    const char* line = CAP_FindLineIgnoringCase(caseList, word, nullptr);
    // Only the word's own length is copied from the line, and the line matched ignoring case: "new
    // york" against "New York City" becomes "New York".
    if (line != nullptr) std::memcpy(word, line, std::strlen(word));
  }
  if (tab != nullptr) *tab = '\t';
}

int16_t CAP_RecapitalizeService(char* text, const char* listText, int16_t mode) {
  CAP_ApplyCaseMode(text, listText, mode);
  // The answer is 0 whatever the mode or list.
  return 0;
}

namespace {

int32_t CaseCode(const char* word);

}  // namespace

int32_t CAP_CaseClass(const char* word, void* messageBuffer, int32_t flags) {
  // Bits 8 and 9 must select exactly kCaseClassSelect: flags 0 and 0x300 both answer 0.
  if ((flags & kCaseClassSelectMask) != kCaseClassSelect || word == nullptr) return 0;
  const int32_t code = CaseCode(word);
  // Any code above kCaseAllCapitals is reported, including 4, 25 and 255, and only when a message
  // buffer is given.
  if ((flags & kCaseClassReport) && messageBuffer != nullptr && code > kCaseAllCapitals)
    WL_ReportAddError(messageBuffer, word, kWordAddSuspectCapitals);
  return code;
}

namespace {

// First tries patterns of the whole word taken from PSCs's counts, then, failing those, bit masks
// of the word's letter segments; anything left over is kCaseFromList.
int32_t CaseCode(const char* word) {
  const CharTableSet& t = ENG_CharTables();
  constexpr int kMaxSegments = 7;
  struct Segment {
    int capitals = 0, lowers = 0;
    bool firstIsCapital = false;
  } segments[kMaxSegments + 1];
  int count = 1;
  for (const char* p = word; *p != 0; ++p) {
    const int8_t k = t.classes[U(*p)];
    Segment& s = segments[count - 1];
    if (!IsLetterClass(k)) {
      // Leading separators and runs of them open no empty segments.
      if (s.capitals + s.lowers == 0) continue;
      if (count > kMaxSegments) return kCaseFromList;
      ++count;
      continue;
    }
    if (s.capitals + s.lowers == 0) s.firstIsCapital = k == kClassUpper;
    (k == kClassUpper ? s.capitals : s.lowers)++;
  }
  if (count > kMaxSegments) return kCaseFromList;

  // PSCs counts on a copy: it may stop at a TAB but never writes here.
  char copy[256];
  std::strncpy(copy, word, sizeof copy - 1);
  copy[sizeof copy - 1] = 0;
  // With both flags, raised counts small letters where a capital is due, and lowered counts
  // capitals where none is due.
  const uint32_t c = PSCs(copy, t.classes, 0, kPSCsLowerOthers | kPSCsCountOnly);
  const uint32_t raised = (c >> kPSCsRaisedShift) & 0xFF;
  const uint32_t lowered = (c >> kPSCsLoweredShift) & 0xFF;
  const uint32_t lowerSeen = c >> kPSCsLowerSeenShift & 0xFF;
  const uint32_t upperSeen = c >> kPSCsUpperSeenShift;
  int32_t code = -1;
  // PSCs would change nothing: "London" gives 1.
  if (raised == 0 && lowered == 0) {
    code = kCaseProperName;
  } else if (raised == 1 && lowered == 0 && t.classes[U(word[0])] == kClassLower && upperSeen > 0) {
    code = kCaseProperNameFirstLow;
  } else if (lowerSeen == 0) {
    code = kCaseAllCapitals;
  } else if (upperSeen == 0) {
    // No capitals at all: "table" gives 0.
    code = 0;
  } else if (upperSeen == 1 && t.classes[U(word[0])] == kClassUpper) {
    // One capital, the first letter: "London bridge" gives 4.
    code = kCaseFirstCapital;
  }
  if (code < 0) {
    int first = 0, all = 0;
    for (int i = 0; i < count; ++i) {
      const Segment& s = segments[i];
      const bool isFirst = s.capitals == 1 && s.firstIsCapital;
      const bool isAll = s.capitals > 0 && s.lowers == 0;
      // A segment with capitals that is neither first-capital nor all-capitals, like "McLeod" or
      // "iPod", cannot be given by any mode.
      if (s.capitals > 0 && !isFirst && !isAll) return kCaseFromList;
      if (isFirst) first |= 1 << i;
      if (isAll) all |= 1 << i;
    }
    // A word that ends in a non-letter leaves its last segment empty, and clearing both masks
    // sends it to kCaseFromList.
    if (segments[count - 1].capitals + segments[count - 1].lowers == 0) first = all = 0;
    static constexpr struct {
      int v;
      int32_t code;
    } kByMask[] = {{1, kCaseClassFirstSegmentOnly},
                   {2, 5},
                   {3, 11},
                   {4, 6},
                   {5, 12},
                   {8, 7},
                   {9, 13},
                   {16, 8},
                   {17, 14},
                   {32, 9},
                   {33, 15},
                   {64, 10},
                   {65, 16}};
    // Every key in kByMask is below 256, so a match needs no all-capital segment and exactly those
    // first-capital segments, a key of 1 alone meaning the first segment.
    const int v = all * 256 + first;
    for (const auto& e : kByMask)
      if (e.v == v) code = e.code;
    const int every = (1 << count) - 1;
    // All segments first-capital: "De La Roche" gives 17.
    if (code < 0 && all == 0 && first == every) code = kCaseEveryLowerRun;
    if (code < 0 && (first | all) == every)
      for (int i = 0; i < kMaxSegments; ++i)
        if (all == 1 << i) code = kCaseWordInCapitals + i;
    if (code < 0) code = kCaseFromList;
  }
  return code;
}

}  // namespace
