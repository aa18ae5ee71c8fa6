#include "modules/english/compound_words.h"

#include <algorithm>
#include <cstring>

#include "modules/english/all_dicts_analysis.h"
#include "modules/english/capitalisation.h"
#include "modules/english/char_tables.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/text_check.h"
#include "modules/english/text_check_call.h"
#include "modules/english/word_analysis.h"
#include "modules/english/word_tests.h"

using namespace english_check;

namespace {

// Prefixes that English joins with a hyphen to a name (un-American, pre-Christmas,
// post-Soviet), framed by '/'.
constexpr char kNamePrefixes[] =
    "/anti/counter/ex/extra/inter/intra/mid/neo/non/over/pan/post/pre/pro/pseudo/quasi/semi/"
    "sub/super/trans/ultra/un/under/";

bool IsLetter(const char* p) { return IsLower(p) || IsUpper(p); }

// A bounded, zero-terminated copy of [start, end): false when it does not fit.
bool Copy(char* out, const char* start, const char* end) {
  if (end < start || end - start >= kCopySize) return false;
  std::memcpy(out, start, static_cast<size_t>(end - start));
  out[end - start] = 0;
  return true;
}

}  // namespace

int32_t CHK_AnalyseWordAnyApostrophe(char* word, const char* textEnd, uint8_t* analyses,
                                     uint8_t* formBytes, int32_t* consumed, uint32_t flags) {
  DictDescriptor* d0 = DICT_Get(0);
  const int32_t extraCount = d0 != nullptr ? d0->extraCount : 0;
  char* changed[kCopySize];
  char kept[kCopySize];
  int n = 0;
  for (char* p = word; *p != 0 && n < kCopySize; ++p) {
    if (Cls(p) != kClassApostrophe || *p == '\'') continue;
    changed[n] = p;
    kept[n++] = *p;
    *p = '\'';
  }
  if (n > 0) {
    const int32_t answer = MORPH_AnalyseWord(word, textEnd, analyses, formBytes, consumed, flags);
    for (int i = 0; i < n; ++i) *changed[i] = kept[i];
    if ((answer & kAnalysisCodeMask) == kCodeAccepted) return answer;
    if (d0 != nullptr) d0->extraCount = extraCount;
  }
  return MORPH_AnalyseWord(word, textEnd, analyses, formBytes, consumed, flags);
}

bool CHK_KnownWord(char* word, uint32_t flags) {
  int32_t consumed = 0;
  uint8_t block[kAnalysisListSize];
  uint8_t forms[kFormBytesSize];
  int32_t code = CHK_AnalyseWordAnyApostrophe(word, nullptr, block, forms, &consumed, flags);
  if ((code & kAnalysisCodeMask) != kCodeAccepted)
    code =
        CHK_AnalyseWordAnyApostrophe(word, nullptr, block, forms, &consumed, flags | kAllFirstOnly);
  return (code & kAnalysisCodeMask) == kCodeAccepted;
}

bool CHK_KnownAsWritten(char* word, uint32_t flags) {
  if ((CHK_AnalyseWordAnyApostrophe(word, nullptr, nullptr, nullptr, nullptr, flags) &
       kAnalysisCodeMask) == kCodeAccepted)
    return true;
  uint8_t block[kAnalysisListSize];
  uint8_t forms[kFormBytesSize] = {};
  int32_t consumed = 0;
  if ((MORPH_AnalyseWord(word, nullptr, block, forms, &consumed, flags | kRelaxedAnalysis) &
       kAnalysisCodeMask) != kCodeAccepted)
    return false;
  // The form byte's top bits: no capitals, the case list's spelling, a capital first, all in
  // capitals.
  const DictDescriptor* d = DICT_Get(0);
  switch (forms[0] >> 6) {
    case 0: return true;
    case 1:
      return d != nullptr && d->mainList != nullptr &&
             CAP_WrittenAsListed(d->mainList->tailText, word);
    case 2: return CAP_WrittenWithFirstCapital(word);
    default: return CAP_WrittenInCapitals(word);
  }
}

const char* CHK_DottedWordStop(const char* start, const char* textEnd, uint32_t flags) {
  const char* p = start;
  bool single = true;
  int runs = 0;
  for (;;) {
    const char* run = p;
    while (p < textEnd && IsLetter(p)) ++p;
    if (p - start >= kCopySize) return nullptr;  // longer than any word
    if (p == run || p >= textEnd || *p != '.') return nullptr;
    single = single && p - run == 1;
    ++runs;
    if (p + 1 >= textEnd || !IsLetter(p + 1)) break;
    ++p;
  }
  // After it a dash (two hyphens) is punctuation (an M.P.--But), and a hyphen before a letter
  // joins it to a word (U.S.-led).
  const bool hyphen = p + 2 < textEnd && IsHyphen(p + 1) && (IsHyphen(p + 2) || IsLetter(p + 2));
  if (runs < 2 || (p + 1 < textEnd && IsWordChar(p + 1) && !hyphen)) return nullptr;
  if (single) return p;
  char copy[kCopySize];
  return Copy(copy, start, p + 1) && CHK_KnownAsWritten(copy, flags) ? p : nullptr;
}

bool CHK_DottedWordEndsSentence(const char* stop, const char* textEnd) {
  const char* next = stop + 1;
  if (next >= textEnd) return true;
  while (next < textEnd && Cls(next) == kClassSpace) ++next;
  if (next == stop + 1 || next >= textEnd || !IsUpper(next)) return false;
  char lower[kCopySize];
  int n = 0;
  for (const char* w = next; w < textEnd && IsLetter(w) && n < kCopySize - 1; ++w)
    lower[n++] = LowerOf(*w);
  lower[n] = 0;
  return CHK_KnownAsWritten(lower, 0);
}

bool CHK_SlashSeparates(const char* start, const char* slash, const char* textEnd, uint32_t flags) {
  const auto between = [&](const char* s) {
    return s > start && IsLetter(s - 1) && s + 1 < textEnd && IsLetter(s + 1);
  };
  if (!between(slash)) return false;
  const char* end = start;
  for (; end < textEnd && IsWordChar(end); ++end) {
    // Longer than any word the check tests: cut without looking the whole up.
    if (end - start >= kLongestTestedToken) return true;
    const int8_t k = Cls(end);
    if (*end == '/') {
      if (!between(end)) return false;
    } else if (k == kClassHyphen) {
      if (end + 1 < textEnd && IsHyphen(end + 1)) break;  // a dash ends the run
    } else if (k != kClassLower && k != kClassUpper && k != kClassApostrophe) {
      return false;
    }
  }
  // A full stop, a colon or an at sign before a word character: an address.
  if (end + 1 < textEnd && (*end == '.' || *end == ':' || *end == '@') && IsWordChar(end + 1))
    return false;
  while (end > slash + 1 && Cls(end - 1) == kClassApostrophe) --end;
  char whole[kCopySize];
  return !Copy(whole, start, end) || !CHK_KnownWord(whole, flags);
}

bool CHK_HyphenatedPartsKnown(const char* word, uint32_t flags, int32_t* lastWord) {
  char copy[kCopySize];
  if (!Copy(copy, word, word + std::strlen(word))) return false;
  bool numberOrLetter = false, afterNumber = false;
  // A number's ending written in capitals (1950S, 21ST) is the number in capitals: in a word
  // with small letters (1950S-era, mid-1950S) it is no number.
  bool smallLetter = false;
  for (const char* p = copy; *p != 0; ++p) smallLetter |= IsLower(p);
  int32_t last = -1;
  char* part = copy;
  for (char* p = copy;; ++p) {
    if (*p != 0 && !IsHyphen(p)) continue;
    if (p == part) return false;  // a hyphen at either end, or two in a row
    const char saved = *p;
    *p = 0;
    last = -1;
    // A number's own ending cut off by the hyphen (3-rd, 1960-s) is no part of its own.
    if (afterNumber && p - part <= 2) {
      char framed[5] = {'/', static_cast<char>(LowerOf(part[0])), 0, 0, 0};
      int n = 2;
      if (p - part == 2) framed[n++] = LowerOf(part[1]);
      framed[n] = '/';
      if (std::strstr("/s/st/nd/rd/th/", framed) != nullptr) return false;
    }
    afterNumber = CHK_IsEnglishNumber(part, p) != 0;
    if (afterNumber && smallLetter)
      for (const char* q = part; q < p; ++q)
        if (IsUpper(q)) return false;
    if (afterNumber || (p - part == 1 && IsLetter(part))) {
      numberOrLetter = true;
    } else if (CHK_KnownAsWritten(part, flags)) {
      last = static_cast<int32_t>(part - copy);
    } else {
      return false;
    }
    if (saved == 0) break;
    part = p + 1;
  }
  if (lastWord != nullptr) *lastWord = last;
  return numberOrLetter;
}

bool CHK_NameAfterHyphen(const char* word, uint32_t flags) {
  const char* name = nullptr;
  for (const char* p = word; *p != 0; ++p)
    if (IsHyphen(p)) name = p + 1;
  if (name == nullptr || name - 1 == word || !IsUpper(name)) return false;
  char part[kCopySize + 2];
  if (!Copy(part, name, name + std::strlen(name)) || !CHK_KnownAsWritten(part, flags)) return false;
  for (const char* start = word; start < name - 1;) {
    const char* end = start;
    while (end < name - 1 && !IsHyphen(end)) ++end;
    if (end == start || end - start >= kCopySize) return false;
    int n = 0;
    part[n++] = '/';
    for (const char* p = start; p < end; ++p) {
      if (IsUpper(p) && p != word) return false;
      part[n++] = LowerOf(*p);
    }
    part[n++] = '/';
    part[n] = 0;
    if (std::strstr(kNamePrefixes, part) == nullptr) {
      // Not a prefix: a word the relaxed analysis knows without capitals (mid).
      part[n - 1] = 0;
      uint8_t block[kAnalysisListSize];
      uint8_t forms[kFormBytesSize] = {};
      int32_t consumed = 0;
      if ((MORPH_AnalyseWord(part + 1, nullptr, block, forms, &consumed, flags | kRelaxedAnalysis) &
           kAnalysisCodeMask) != kCodeAccepted ||
          (forms[0] >> 6) != 0)
        return false;
    }
    start = end + 1;
  }
  return true;
}
