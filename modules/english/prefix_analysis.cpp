/*
 * Decides whether a word is a listed prefix followed by a word the dictionary knows, and which
 * result class applies. PxFd fills in the default dictionary and block, then runs Analyse, and
 * runs it once more with kPrefixLenient when asked. Analyse copies and lower-cases the word, and
 * FindPrefixes reads the matching lines of the block. Each prefix's rest is analysed with
 * MORPH_AnalyseInDict and its records are filtered by the prefix's kind, sound and joining rules.
 * Accepted records are appended to the caller's list, and a look for a solid or hyphenated
 * spelling may then turn the result into kPrefixOtherSpelling.
 */
#include "modules/english/prefix_analysis.h"

#include <cstring>

#include "modules/english/char_tables.h"
#include "modules/english/correction_candidates.h"
#include "modules/english/engine_calls.h"
#include "modules/english/pseudo_chars.h"
#include "modules/english/word_analysis.h"
#include "modules/english/word_info.h"

namespace {

inline uint8_t U(char c) { return static_cast<uint8_t>(c); }
// Maps a character through the shared lower-case table; FindPrefixes compares lines with the
// folding table instead.
inline char Lower(char c) { return static_cast<char>(ENG_CharTables().lowerCase[U(c)]); }
inline uint8_t Folded(char c) { return ENG_CharTables().folding[U(c)]; }
constexpr int8_t kClassPseudoHyphen = 63;

// True when the lower-cased character is one of the ASCII vowels or one of the other listed bytes;
// the character 0 is refused first, because strchr would otherwise find the string's terminator.
bool IsVowel(char c) {
  static const char kVowels[] =
      "aeiou\xE6\x9C\xE1\xE0\xE2\xE4\xE3\xE5\xE9\xE8\xEA\xEB\xED\xEC\xEE\xEF\xF3\xF2\xF4\xF6\xF5"
      "\xFA\xF9\xFB\xFC";
  const char l = Lower(c);
  return l != 0 && std::strchr(kVowels, l) != nullptr;
}

// One line of the block that begins the word.
struct Found {
  int length;
  uint8_t kinds;  // information byte 1
  uint8_t sound;  // information byte 2
  uint8_t join;   // information byte 3
};

// The prefixes of the block that begin the word (lower-cased); *whole is set when the word is
// itself a prefix of the block.
int FindPrefixes(const char* block, const char* lowered, Found* found, bool* whole) {
  int n = 0;
  *whole = false;
  const uint8_t wordFirst = Folded(lowered[0]);
  const char* line = block + 1;  // the leading byte is not a line
  while (*line != 0) {
    const char* end = std::strchr(line, '\n');
    if (end == nullptr) end = line + std::strlen(line);
    if (Folded(line[0]) > wordFirst) break;
    const char* tab =
        static_cast<const char*>(std::memchr(line, '\t', static_cast<size_t>(end - line)));
    if (tab != nullptr && tab > line) {
      const size_t length = static_cast<size_t>(tab - line);
      if (std::strncmp(line, lowered, length) == 0) {
        if (lowered[length] == 0) {
          *whole = true;
          break;
        }
        // A line needs the tab and three information bytes after it (end - tab >= 4); for example
        // "re\t\x80" gives 2 and is skipped. Matches beyond kPrefixMaxFound are dropped silently.
        if (n < kPrefixMaxFound && end - tab >= 4) {
          found[n].length = static_cast<int>(length);
          // Bit 0x80 of each information byte is masked off, so the rules are compared as small
          // numbers.
          found[n].kinds = U(tab[1]) & 0x7F;
          found[n].sound = U(tab[2]) & 0x7F;
          found[n].join = U(tab[3]) & 0x7F;
          ++n;
        }
      }
    }
    if (*end == 0) break;
    line = end + 1;
  }
  return n;
}

bool KindAllowed(uint8_t kinds, const uint8_t* record) {
  static const struct {
    uint8_t bit;
    int16_t kind;
  } kKinds[] = {{0x1, kCodeKindNoun},
                {0x2, kCodeKindVerb},
                {0x4, kCodeKindAdjective},
                {0x8, kCodeKindAdverb}};
  for (const auto& k : kKinds)
    if ((kinds & k.bit) && okFT(0, record, &k.kind, 0)) return true;
  return false;
}

// The part of an analysis list after its first group: the further groups, the end byte, and,
// after an end byte 255, g + 2 more bytes (g further groups). Answers its length (0 when
// damaged or outside the list).
int ChainTail(const uint8_t* list, int* groups) {
  int at = 1 + list[0] * kAnalysisRecordSize;
  const int start = at;
  *groups = 0;
  while (at < kAnalysisListSize && list[at] != 0 && list[at] != 255) {
    at += 1 + list[at] * kAnalysisRecordSize;
    ++*groups;
  }
  if (at >= kAnalysisListSize) return 0;
  int end = at + 1;
  if (list[at] == 255) end += *groups + 2;
  if (end > kAnalysisListSize) return 0;
  return end - start;
}

// Bundles the arguments so that PxFd can run Analyse a second time with only the flags changed.
struct Run {
  DictDescriptor* d;
  const char* block;
  uint8_t* codes;
  int16_t* prefixLength;
  int16_t flags;
};

// Whether the text is known to the dictionary (analysis with flags 0).
bool Known(DictDescriptor* d, const char* text) {
  // The analysis takes a writable buffer, so the text is copied; text that would not fit answers
  // false.
  char copy[kPCOutputSize];
  if (std::strlen(text) >= sizeof copy) return false;
  std::strcpy(copy, text);
  return (MORPH_AnalyseInDict(d, copy, nullptr, nullptr, nullptr, 0) & kAnalysisCodeMask) ==
         kAnalysisKnown;
}

int32_t Analyse(const Run& run, const char* givenWord) {
  DictDescriptor* d = run.d;
  const int16_t flags = run.flags;
  const CharTableSet& t = ENG_CharTables();
  // With both flags set, capitals are allowed again; "Rewalk" is then accepted as in the tests.
  if ((flags & kPrefixNoCapitals) && !(flags & kPrefixCapitalsToo) &&
      t.classes[U(givenWord[0])] == kClassUpper)
    return kPrefixNone;

  char word[kPCOutputSize];
  bool pseudo = false;
  for (const char* c = givenWord; *c != 0; ++c)
    if (t.classes[U(*c)] >= kClassPseudoFirst) pseudo = true;
  // Words holding pseudo characters are converted with PCcvt; other words are copied, and too-long
  // ones are refused.
  if (pseudo) {
    PCcvt(givenWord, word, 0, nullptr);
  } else {
    if (std::strlen(givenWord) >= sizeof word) return kPrefixNone;
    std::strcpy(word, givenWord);
  }
  const int length = static_cast<int>(std::strlen(word));
  if (length == 0) return kPrefixNone;
  char lowered[kPCOutputSize];
  // The loop also copies the terminator (i <= length), so lowered is a complete string.
  for (int i = 0; i <= length; ++i) lowered[i] = Lower(word[i]);

  Found found[kPrefixMaxFound];
  bool whole = false;
  const int n = FindPrefixes(run.block, lowered, found, &whole);
  // Only the last prefix found counts, and the rest is never analysed, so "rezzzz" gives 52 with
  // length 2.
  if (flags & kPrefixLengthOnly) {
    if (n == 0) return kPrefixNone;
    if (run.prefixLength != nullptr) *run.prefixLength = static_cast<int16_t>(found[n - 1].length);
    return kPrefixAccepted;
  }

  uint8_t* codes = run.codes;
  // A caller count above kAnalysisMaxRecords is clamped, so new records are written only after the
  // first 63.
  const int codesBefore =
      codes != nullptr ? (codes[0] < kAnalysisMaxRecords ? codes[0] : kAnalysisMaxRecords) : 0;
  int taken = 0;            // codes accepted by this call
  int acceptedLength = -1;  // the accepted prefix
  char acceptedSkip = 0;    // the character skipped after it
  bool anyKind9Only = false, anyOrdinary = false;
  int failures = 0;
  int32_t failure = kPrefixNone;
  char failureSkip = 0;
  int failureLength = 0;
  int restStart = -1;  // where the last rest analysed began
  uint8_t tail[kAnalysisListSize];
  int tailLength = 0;

  for (int p = 0; p < n; ++p) {
    const Found& f = found[p];
    int restAt = f.length;
    char skip = 0;
    const int8_t k = t.classes[U(word[restAt])];
    // A hyphen, pseudo hyphen or space after the prefix becomes skip, and the rest begins one
    // character later.
    if (k == kClassHyphen || k == kClassPseudoHyphen || k == kClassSpace) skip = word[restAt++];
    // After an acceptance, only prefixes no longer than the accepted one are still tried.
    if (acceptedLength >= 0 && f.length > acceptedLength) break;
    const char* rest = word + restAt;
    // A rest shorter than three characters, or one starting with '+', ends the whole search;
    // "reye" leaves "ye" and gives kPrefixNone.
    if (std::strlen(rest) < 3 || rest[0] == '+') {
      if (acceptedLength < 0) failure = kPrefixNone;
      break;
    }
    bool accepted = false;
    char restCopy[kPCOutputSize];
    std::strcpy(restCopy, rest);
    uint8_t list[kAnalysisListSize] = {};
    int32_t r = MORPH_AnalyseInDict(d, restCopy, list, nullptr, nullptr, kAnalysisCollect) &
                kAnalysisCodeMask;
    // A rest that is not known on the first pass is analysed again with the alternative list.
    if (r != kAnalysisKnown) {
      std::memset(list, 0, sizeof list);
      std::strcpy(restCopy, rest);
      r = MORPH_AnalyseInDict(d, restCopy, list, nullptr, nullptr,
                              kAnalysisAlternativeList | kAnalysisCollect) &
          kAnalysisCodeMask;
    }
    restStart = restAt;
    // With check-mark bit 0x1 set, a rest after a space is refused unless kPrefixLenient is set;
    // PxFd's retry supplies that flag.
    if (r == kAnalysisKnown && skip != 0 && t.classes[U(skip)] == kClassSpace &&
        !(flags & kPrefixLenient) && (d->checkMarks[0] & 0x1))
      r = kPrefixNone;
    if (r == kAnalysisKnown) {
      const bool restVowel = IsVowel(rest[0]) || Lower(rest[0]) == 'h';
      // Sound rule 1 requires the rest to begin with a vowel or 'h' ("anhappy" holds, "annew"
      // fails), and rule 2 forbids it; any other value sets no rule.
      const bool soundHolds = f.sound == 1 ? restVowel : f.sound == 2 ? !restVowel : true;
      bool ordinary = false;
      if (soundHolds) {
        const int records = list[0] < kAnalysisMaxRecords ? list[0] : kAnalysisMaxRecords;
        for (int i = 0; i < records; ++i) {
          const uint8_t* rec = list + 1 + i * kAnalysisRecordSize;
          bool ok = false;
          bool kind9 = false;
          // A reference record counts only as the first record and only when okFT accepts it for
          // kCodeKindPrefixRest; it marks kind9, not ordinary.
          if (rec[0] == kCodeReference) {
            const int16_t kind = kCodeKindPrefixRest;
            ok = i == 0 && okFT(0, rec, &kind, 0) != 0;
            kind9 = ok;
          } else {
            ok = KindAllowed(f.kinds, rec);
          }
          if (!ok) continue;
          if (kind9)
            anyKind9Only = true;
          else
            ordinary = true;
          // Records already taken by this call are not appended twice; the caller's earlier
          // records are not compared.
          bool already = false;
          if (codes != nullptr)
            for (int j = 0; j < taken && !already; ++j)
              already = std::memcmp(codes + 1 + (codesBefore + j) * kAnalysisRecordSize, rec,
                                    kAnalysisRecordSize) == 0;
          if (already) continue;
          if (codes != nullptr) {
            // When the list is full, the record is neither written nor counted.
            if (codesBefore + taken >= kAnalysisMaxRecords) continue;
            std::memcpy(codes + 1 + (codesBefore + taken) * kAnalysisRecordSize, rec,
                        kAnalysisRecordSize);
          }
          ++taken;
          // The chain tail of the first taken record with bit 0x40 in its fourth byte is kept once
          // for appending after the new records.
          if ((rec[3] & 0x40) && tailLength == 0) {
            int groups = 0;
            const int length = ChainTail(list, &groups);
            std::memcpy(tail, list + 1 + list[0] * kAnalysisRecordSize,
                        static_cast<size_t>(length));
            tailLength = length;
          }
        }
      }
      if (ordinary) {
        anyOrdinary = true;
        // When the word and the rest differ in their first sound, all records taken so far get
        // kPrefixConsonantStart set or cleared by the rest; "anhappy" sets it because 'h' is no
        // vowel.
        if (codes != nullptr && IsVowel(word[0]) != IsVowel(rest[0]))
          for (int j = 0; j < taken; ++j) {
            uint8_t* rec = codes + 1 + (codesBefore + j) * kAnalysisRecordSize;
            if (IsVowel(rest[0]))
              rec[3] &= static_cast<uint8_t>(~kPrefixConsonantStart);
            else
              rec[3] |= kPrefixConsonantStart;
          }
        const bool hyphen = skip != 0 && t.classes[U(skip)] != kClassSpace;
        const bool space = skip != 0 && t.classes[U(skip)] == kClassSpace;
        int32_t fail = 0;
        // Joining rules: 1 needs a hyphen, 2 allows only solid, 0 forbids a space, 3 needs a
        // space, and other values allow anything. "exboss" under rule 3 gives kPrefixSpaceMissing.
        if (f.join == 1 && !hyphen) fail = kPrefixHyphenMissing;
        if (f.join == 2)
          fail = hyphen ? kPrefixHyphenNotAllowed : space ? kPrefixSpaceNotAllowed : 0;
        if (f.join == 0 && space) fail = kPrefixSpaceNotAllowed;
        if (f.join == 3 && !space) fail = kPrefixSpaceMissing;
        // The length is reported even when the joining fails, so "nonhappy" answers 50 with length
        // 3.
        if (run.prefixLength != nullptr) *run.prefixLength = static_cast<int16_t>(f.length);
        if (fail == 0) {
          accepted = true;
          acceptedLength = f.length;
          acceptedSkip = skip;
        } else {
          // A later failing prefix overwrites the failure recorded by an earlier one.
          failure = fail;
          failureSkip = skip;
          failureLength = f.length;
        }
      }
    }
    if (!accepted) ++failures;
  }

  // When only reference-kind records were found, the count is reset, and the closing byte then
  // overwrites their place.
  if (!anyOrdinary && anyKind9Only) taken = 0;  // codes of the reference kind alone count not
  if (codes != nullptr) {
    codes[0] = static_cast<uint8_t>(codesBefore + taken);
    int at = 1 + (codesBefore + taken) * kAnalysisRecordSize;
    // The saved chain tail replaces the closing 0 only when records were taken and it fits in the
    // list.
    if (tailLength > 0 && taken > 0 && at + tailLength <= kAnalysisListSize) {
      std::memcpy(codes + at, tail, static_cast<size_t>(tailLength));
    } else if (at < kAnalysisListSize) {
      codes[at] = 0;
    }
  }

  int32_t result = acceptedLength >= 0 ? kPrefixAccepted : failure;
  if (!(flags & kPrefixNoSpellings)) {
    char joined[2 * kPCOutputSize];
    // For a hyphenated acceptance with no failed prefix, the solid spelling is tried; "non-boss"
    // becomes "nonboss", which is known, giving 53.
    if (acceptedLength >= 0 && failures == 0 && acceptedSkip != 0 &&
        t.classes[U(acceptedSkip)] != kClassSpace) {
      std::memcpy(joined, word, static_cast<size_t>(acceptedLength));
      std::strcpy(joined + acceptedLength, word + acceptedLength + 1);
      if (Known(d, joined)) result = kPrefixOtherSpelling;
    } else if (acceptedLength >= 0 && failures == 0 &&
               (acceptedSkip == 0 || t.classes[U(acceptedSkip)] == kClassSpace)) {
      TextBuffer forms{};
      // Forms are generated only when both bound functions are set and the first answers
      // non-negative; any form produced makes the result 53.
      if (bound::NwBP != nullptr && bound::FrBP != nullptr && bound::NwBP(&forms) >= 0) {
        int32_t count = acceptedLength;
        char copy[kPCOutputSize];
        std::strcpy(copy, word);
        MORPH_GenerateForms(d, copy, nullptr,
                            kFormsRunEdits | kFormsNoSettle | kFormsNoSecondSplits,
                            kAnalysisPrefixKnown, &count, &forms);
        if (count > 0) result = kPrefixOtherSpelling;
        bound::FrBP(&forms);
      }
    } else if (acceptedLength < 0 && failureLength > 0 && failureSkip != 0 &&
               t.classes[U(failureSkip)] == kClassSpace) {
      std::memcpy(joined, word, static_cast<size_t>(failureLength));
      std::strcpy(joined + failureLength, word + failureLength + 1);
      bool known = Known(d, joined);
      if (!known) {
        std::memcpy(joined, word, static_cast<size_t>(length + 1));
        joined[failureLength] = '-';
        known = Known(d, joined);
      }
      if (known) result = kPrefixOtherSpelling;
    }
  }
  // kPrefixWholeWord is given only when nothing else was found and the word itself is a prefix, as
  // for "non".
  if (result == kPrefixNone && acceptedLength < 0 && whole) result = kPrefixWholeWord;

  // A chain that goes on after 255 records where the rest began.
  if (codes != nullptr && result >= kPrefixHyphenMissing && result <= kPrefixSpaceNotAllowed &&
      restStart >= 0) {
    int at = 1 + codes[0] * kAnalysisRecordSize;
    while (at < kAnalysisListSize && codes[at] != 0 && codes[at] != 255)
      at += 1 + codes[at] * kAnalysisRecordSize;
    if (at + 1 < kAnalysisListSize && codes[at] == 255)
      codes[at + 1] = static_cast<uint8_t>(codes[at + 1] + restStart);
  }
  // Each prefix that did not end accepted adds kPrefixFailureUnit, so "uncat" gives 7 + 0x10000.
  if (flags & kPrefixCountFailures) result += failures * kPrefixFailureUnit;
  return result;
}

}  // namespace

int32_t PxFd(DictDescriptor* d, const char* block, const char* word, uint8_t* codes,
             int16_t* prefixLength, int16_t flags) {
  // A null dictionary falls back to descriptor 0, and a null block falls back to that dictionary's
  // prefix block.
  if (d == nullptr) d = DICT_Get(0);
  if (d == nullptr || word == nullptr) return kPrefixNone;
  if (block == nullptr) block = d->prefixBlock;
  // A block needs its leading byte and at least one more byte to hold a line.
  if (block == nullptr || block[0] == 0 || block[1] == 0) return kPrefixNone;
  Run run{d, block, codes, prefixLength, flags};
  const int32_t result = Analyse(run, word);
  // The retry compares only the low 16 bits, clears kPrefixRetryLenient and adds kPrefixLenient,
  // so it runs at most once.
  if ((result & kPrefixResultMask) == kPrefixNone && !(flags & kPrefixLenient) &&
      (flags & kPrefixRetryLenient)) {
    run.flags = static_cast<int16_t>((flags & ~kPrefixRetryLenient) | kPrefixLenient);
    return Analyse(run, word);
  }
  return result;
}
