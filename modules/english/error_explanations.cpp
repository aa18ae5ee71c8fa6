#include "modules/english/error_explanations.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "modules/english/all_dicts_analysis.h"
#include "modules/english/capitalisation.h"
#include "modules/english/char_tables.h"
#include "modules/english/correction_candidates.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/engine_calls.h"
#include "modules/english/module_state.h"
#include "modules/english/prefix_analysis.h"
#include "modules/english/pseudo_chars.h"
#include "modules/english/user_lists.h"
#include "modules/english/user_prefs.h"
#include "modules/english/word_analysis.h"

namespace {

inline uint8_t U(char c) { return static_cast<uint8_t>(c); }
inline int8_t Class(char c) { return ENG_Class(U(c)); }
inline char Lower(char c) { return static_cast<char>(ENG_CharTables().lowerCase[U(c)]); }

constexpr int kField = kErrorItemTextSize;
constexpr char kNoBreakSpace = '\xA0';
constexpr char kWordEndMark = 3;
constexpr char kReplacedMark = 1;
constexpr char kPseudoWordMark = 4;

// Parts of geDi still to do.
enum : int { kPartCorrections = 0x100, kPartExplanation = 0x200, kPartFlags = 0x400 };

// Copies text into a 256-byte field, cut to fit.
void Put(char* field, const std::string& text) {
  const size_t n = std::min(text.size(), static_cast<size_t>(kField - 1));
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

std::string HostText(int32_t list, int32_t item) {
  char text[kEnglishStringSize] = {};
  if (bound::myGetIndString != nullptr)
    bound::myGetIndString(ENG_State().resourceReference, text, list, item);
  text[kEnglishStringSize - 1] = 0;
  return text;
}

// Lines of a text cut, a last line at a time, until it is shorter than a field.
std::string CutToField(std::string lines) {
  while (lines.size() >= static_cast<size_t>(kField)) {
    const size_t lf = lines.rfind('\n');
    lines.resize(lf == std::string::npos ? 0 : lf);
  }
  return lines;
}
int LineCount(const std::string& lines) {
  if (lines.empty()) return 0;
  return 1 + static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
}
std::string FirstLine(const std::string& lines) { return lines.substr(0, lines.find('\n')); }

std::string Expanded(const char* word) {
  char out[kPCOutputSize];
  PCcvt(word, out, 0, nullptr);
  return out;
}

bool MainLexiconKnows(const std::string& word, uint32_t flags) {
  DictDescriptor* d0 = DICT_Get(0);
  if (d0 == nullptr || word.empty() || word.size() >= static_cast<size_t>(kField)) return false;
  char copy[kField];
  std::strcpy(copy, word.c_str());
  return (MORPH_AnalyseInDict(d0, copy, nullptr, nullptr, nullptr, flags) & kAnalysisCodeMask) ==
         kAnalysisKnown;
}

// The forms of a word over every dictionary enabled for checking, as lines without the
// leading line feed; *answer receives the generator's code.
std::string Forms(const char* word, const char* context, int32_t options, int16_t errorCode,
                  int16_t* answer) {
  *answer = kFormsNothing;
  if (bound::NwBP == nullptr || bound::FrBP == nullptr) return "";
  TextBuffer text{};
  if (bound::NwBP(&text) < 0) return "";
  char copy[kField];
  std::strncpy(copy, word, kField - 1);
  copy[kField - 1] = 0;
  int32_t count = 0;
  *answer = static_cast<int16_t>(
      MORPH_FormsInOpenDicts(copy, context, options, errorCode, &count, &text) & kFormsCodeMask);
  std::string lines;
  if (count > 0 && text.data != nullptr && text.used > 1)
    lines.assign(text.data + 1, static_cast<size_t>(text.used - 2));
  bound::FrBP(&text);
  return lines;
}

// The alternating value of fmWo: 0 at start, then 1 and 2 in turn.
int32_t g_alternate = 0;

struct Explaining {
  ErrorItem* item;
  int16_t flags;
  std::string word;  // the word as given
  std::string corrections;
  int16_t formsAnswer = 0;
};

void WriteExplanation(Explaining& e, int32_t list, int16_t number) {
  std::string text;
  if (e.flags & kExplainWithWord) text = e.word + " : ";
  text += HostText(list, number);
  Put(e.item->explanation, text);
}

std::string ApplyProfile(std::string text, int32_t profile);

// The small-letter form of a word written with a capital first or all in capitals, and that
// profile (0 for a word in small letters, or in capitals of another mix: left as it is).
std::string SmallLetterForm(const std::string& word, int32_t* profile) {
  *profile = 0;
  if (word.empty() || word.size() >= static_cast<size_t>(kField)) return word;
  std::vector<char> copy(word.begin(), word.end());
  copy.push_back(0);
  int32_t found = 0;
  MORPH_CaseProfile(copy.data(), &found, kProfileLowerWord);
  if (found != kProfileFirstCapital && found != (kProfileFirstCapital | kProfileAllCapitals))
    return word;
  *profile = found;
  return copy.data();
}

// The other dialect's word that an ending of one dialect's own makes (amongst, whilst beside
// among, while): the word without its "st", or with "e" for it, when the main lexicon knows it.
std::string WithoutDialectEnding(const std::string& w) {
  const size_t n = w.size();
  if (n < 5 || w.compare(n - 2, 2, "st") != 0) return "";
  for (const std::string& candidate : {w.substr(0, n - 2), w.substr(0, n - 2) + "e"})
    if (MainLexiconKnows(candidate, kAnalysisPrefixSearch)) return candidate;
  return "";
}

// The ways the two dialects spell one word apart, in one place, as the lexicons' generator
// pairs the other dialect's spellings with this dialect's words (DIALECT_CHANGES in
// scripts/gen_english_lexicon.py): the British letters, the American ones, what must stand
// before them ("" nothing asked, "L" a letter, "C" a letter but a, e, i, o, u, "V" one of them,
// "LK" a letter and one that is no vowel nor y) and after them ("" nothing asked, "$" the end,
// "s$" the end or a final s, "sd$" the end or a final s or d, "aei" one of these, "e" an e, "K"
// a letter that is no vowel nor y). Changes inside a word part no words shorter than 4 letters.
struct DialectChange {
  const char* british;
  const char* american;
  const char* before;
  const char* after;
};
constexpr DialectChange kDialectChanges[] = {
    {"re", "er", "C", "s$"},  {"our", "or", "L", ""},   {"nce", "nse", "V", "sd$"},
    {"is", "iz", "L", "aei"}, {"ys", "yz", "L", "aei"}, {"ll", "l", "V", ""},
    {"ae", "e", "", ""},      {"oe", "e", "", ""},      {"ogue", "og", "L", "s$"},
    {"que", "ck", "L", "s$"}, {"qu", "ck", "L", "e"},   {"ough", "ow", "L", ""},
    {"ough", "o", "L", ""},   {"ough", "u", "L", ""},   {"augh", "af", "L", ""},
    {"oul", "ol", "L", ""},   {"mme", "m", "L", "s$"},  {"tte", "t", "L", "s$"},
    {"y", "i", "K", "K"},     {"ph", "f", "L", ""},     {"e", "", "LK", "$"},
};
constexpr size_t kDialectChangeLength = 4;

bool DialectLetter(char c) { return c >= 'a' && c <= 'z'; }
bool DialectVowel(char c, bool withY) {
  return std::strchr(withY ? "aeiouy" : "aeiou", c) != nullptr && c != 0;
}

// Whether `from` may be changed at `at` (its letters ending at `end`) under the contexts.
bool DialectContext(const std::string& w, size_t at, size_t end, const DialectChange& c) {
  const std::string before = c.before, after = c.after;
  if (before == "L" || before == "C" || before == "V" || before == "K") {
    if (at == 0 || !DialectLetter(w[at - 1])) return false;
    if (before == "C" && DialectVowel(w[at - 1], false)) return false;
    if (before == "V" && !DialectVowel(w[at - 1], false)) return false;
    if (before == "K" && DialectVowel(w[at - 1], true)) return false;
  } else if (before == "LK") {
    if (at < 2 || !DialectLetter(w[at - 2]) || !DialectLetter(w[at - 1]) ||
        DialectVowel(w[at - 1], true))
      return false;
  }
  const std::string rest = w.substr(end);
  if (after == "$") return rest.empty();
  if (after == "s$") return rest.empty() || rest == "s";
  if (after == "sd$") return rest.empty() || rest == "s" || rest == "d";
  if (after == "aei" || after == "e")
    return !rest.empty() && after.find(rest[0]) != std::string::npos;
  if (after == "K") return !rest.empty() && DialectLetter(rest[0]) && !DialectVowel(rest[0], true);
  return true;
}

// The spelling of this dialect (2 British, 3 American) that one of the changes parting the
// dialects makes of a word in small letters, in one place, when the main lexicon knows it:
// the other dialect's letters first, then the other way (British absinth, American absinthe);
// else "".
std::string DialectRespelling(int16_t dialect, const std::string& w) {
  for (const bool natural : {true, false}) {
    for (const DialectChange& c : kDialectChanges) {
      const bool toBritish = (dialect == 2) == natural;
      const std::string from = toBritish ? c.american : c.british;
      const std::string to = toBritish ? c.british : c.american;
      const bool inside = !from.empty() && !to.empty();
      if (inside && w.size() < kDialectChangeLength) continue;
      for (size_t at = 0; at <= w.size(); ++at) {
        if (from.empty() ? at != w.size() : w.compare(at, from.size(), from) != 0) continue;
        if (!DialectContext(w, at, at + from.size(), c)) continue;
        const std::string respelt = w.substr(0, at) + to + w.substr(at + from.size());
        if (MainLexiconKnows(respelt, kAnalysisPrefixSearch)) return respelt;
      }
    }
  }
  return "";
}

// The other dialect's spelling of a word in small letters that the rewrite of its dialect's
// endings, a dialect's own ending or one of the changes parting the dialects gives, when the
// main lexicon knows it; else "".
std::string DialectCorrection(int16_t dialect, const std::string& w) {
  const size_t n = w.size();
  std::string rewritten;
  auto endsWith = [](const std::string& s, const char* tail) {
    const size_t t = std::strlen(tail);
    return s.size() >= t && s.compare(s.size() - t, t, tail) == 0;
  };
  if (dialect == 2) {
    if (n >= 3) {
      std::string stem = w;
      const bool plural = stem.back() == 's';
      if (plural) stem.pop_back();
      const std::string unchanged = stem;
      if (endsWith(unchanged, "or")) stem.insert(stem.size() - 1, "u");
      if (endsWith(unchanged, "er")) std::swap(stem[stem.size() - 2], stem[stem.size() - 1]);
      if (endsWith(unchanged, "og")) stem += "ue";
      if (endsWith(unchanged, "am")) stem += "me";
      if (stem != unchanged) rewritten = stem + (plural ? "s" : "");
    }
  } else if (dialect == 3) {
    if (n > 3) {
      std::string s = w;
      if (endsWith(w, "ise") || endsWith(w, "yse")) {
        s[n - 2] = 'z';
      } else if (endsWith(w, "our")) {
        s.erase(n - 2, 1);
      } else if (endsWith(w, "gue")) {
        s.resize(n - 2);
      }
      if (s != w) rewritten = s;
    }
  }
  if (!rewritten.empty() && MainLexiconKnows(rewritten, kAnalysisPrefixSearch)) return rewritten;
  const std::string shorter = WithoutDialectEnding(w);
  if (!shorter.empty() || (dialect != 2 && dialect != 3)) return shorter;
  return DialectRespelling(dialect, w);
}

// Code 97 without a rewrite: the forms of the small-letter word, with the word's capitals, and
// never the word itself in other capitals (grey is not Grey's capitals but the other
// dialect's spelling).
std::string DialectForms(Explaining& e, const std::string& small, int32_t profile) {
  int32_t options = kFormsRunEdits;
  if (UP_Prefs().options2 & 0x1) options |= kFormsPrefixRetry;
  if (e.flags & kExplainFormsKind) options |= kFormsSettle | kFormsRankSeparator;
  g_alternate = 1;
  const std::string lines =
      Forms(small.c_str(), e.item->context, options, e.item->errorCode, &e.formsAnswer);
  auto sameLetters = [&small](const std::string& line) {
    if (line.size() != small.size()) return false;
    for (size_t i = 0; i < line.size(); ++i)
      if (Lower(line[i]) != Lower(small[i])) return false;
    return true;
  };
  // One vowel for another is how the dialects spell many words apart (grey, gray): such a
  // form comes first.
  auto vowel = [](char c) { return std::strchr("aeiouy", Lower(c)) != nullptr; };
  auto oneVowelApart = [&](const std::string& line) {
    if (line.size() != small.size()) return false;
    int apart = 0;
    for (size_t i = 0; i < line.size(); ++i)
      if (Lower(line[i]) != Lower(small[i])) {
        if (!vowel(line[i]) || !vowel(small[i])) return false;
        ++apart;
      }
    return apart == 1;
  };
  std::vector<std::string> kept;
  size_t from = 0;
  while (from <= lines.size() && !lines.empty()) {
    size_t to = lines.find('\n', from);
    if (to == std::string::npos) to = lines.size();
    const std::string line = lines.substr(from, to - from);
    from = to + 1;
    if (line.empty() || sameLetters(line)) continue;
    // Capitals may make two forms one (center, Center: Center).
    const std::string form = profile != 0 ? ApplyProfile(line, profile) : line;
    if (std::find(kept.begin(), kept.end(), form) == kept.end()) kept.push_back(form);
  }
  std::stable_partition(kept.begin(), kept.end(), oneVowelApart);
  std::string out;
  for (const std::string& line : kept) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// The correction of the English spelling errors (96 to 111); answers the parts still to do.
int SpellingExplanation(Explaining& e) {
  ErrorItem* item = e.item;
  const int16_t code = item->errorCode;
  const std::string& w = e.word;
  const size_t n = w.size();
  std::string correction;
  int16_t number = 0;
  int remaining = 0;
  if (code == 96) {
    const bool last = n >= 1 && Class(w[n - 1]) == kClassApostrophe;
    const bool beforeLast = !last && n >= 2 && Class(w[n - 2]) == kClassApostrophe;
    if (last || beforeLast) {
      number = 2;
      if (beforeLast && n >= 3 && Lower(w[n - 3]) == 's') {
        correction = w.substr(0, n - 1);
        number = 1;
      }
      if (correction.empty()) remaining = kPartCorrections | kPartFlags;
    }
  } else if (code == 97) {
    const int16_t dialect = ENG_State().slots[0].dialect;
    // A capital first or capitals throughout (Colour, COLOUR): the small-letter word's
    // correction, written with the word's capitals.
    int32_t profile = 0;
    const std::string small = SmallLetterForm(e.word, &profile);
    number = dialect == 2 ? 3 : dialect == 3 ? 4 : 0;
    correction = DialectCorrection(dialect, small);
    // A compound with the other dialect's spelling in a part (blue-grey): that part's.
    if (correction.empty() && small.find('-') != std::string::npos) {
      std::string joined;
      size_t from = 0;
      bool changed = false;
      while (from <= small.size()) {
        size_t to = small.find('-', from);
        if (to == std::string::npos) to = small.size();
        std::string part = small.substr(from, to - from);
        if (!part.empty() && !MainLexiconKnows(part, kAnalysisPrefixSearch)) {
          std::string other = DialectCorrection(dialect, part);
          if (other.empty() && (e.flags & kExplainCorrections)) {
            const std::string forms = DialectForms(e, part, 0);
            other = forms.substr(0, forms.find('\n'));
          }
          if (!other.empty()) {
            part = other;
            changed = true;
          }
        }
        joined += (from > 0 ? "-" : "") + part;
        from = to + 1;
      }
      if (changed && MainLexiconKnows(joined, kAnalysisPrefixSearch)) correction = joined;
    }
    if (!correction.empty() && profile != 0) correction = ApplyProfile(correction, profile);
    if (correction.empty()) {
      remaining = kPartFlags;
      if (e.flags & kExplainCorrections) {
        const std::string lines = CutToField(DialectForms(e, small, profile));
        Put(item->corrections, lines);
        e.corrections = lines;
        if (!lines.empty())
          Put(item->label, FirstLine(lines));
        else if (!(e.flags & kExplainFormsKind))
          Put(item->label, e.word.substr(0, kLabelMaxWord));
      }
    }
  }
  if (!correction.empty()) {
    Put(item->corrections, correction);
    e.corrections = item->corrections;
    if (e.flags & kExplainCorrections) Put(item->label, correction);
  }
  WriteExplanation(e, kSpellingExplanationList, number);
  const bool found = !correction.empty();
  item->flags = code == 96 ? (found ? 10 : 2) : code == 97 ? (found ? 9 : 3) : kErrorForms;
  return remaining;
}

// Code 40's alternatives in the order of a word list of descriptor 0's alphabet (the space
// first), repeats merged.
void SortAsWordList(std::vector<std::string>* lines) {
  const DictDescriptor* d0 = DICT_Get(0);
  auto code = [d0](char c) -> int {
    if (Class(c) == kClassSpace) return 0;
    return d0 != nullptr ? 1 + d0->charToCode[U(c)] : 1 + U(c);
  };
  std::stable_sort(lines->begin(), lines->end(), [&](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return code(x) < code(y); });
  });
  lines->erase(std::unique(lines->begin(), lines->end()), lines->end());
}

std::string ApplyProfile(std::string text, int32_t profile) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  MORPH_ApplyCaseProfile(buffer.data(), profile);
  return buffer.data();
}

// Code 45: an alternative written as the user lists record it.
std::string UserListSpelling(const std::string& alternative) {
  DictDescriptor* d0 = DICT_Get(0);
  if (d0 == nullptr || d0->userList1 == nullptr || alternative.empty() ||
      alternative.size() >= static_cast<size_t>(kField))
    return alternative;
  char copy[kField];
  std::strcpy(copy, alternative.c_str());
  uint8_t ignored[kAnalysisListSize] = {};
  MORPH_AnalyseWord(copy, nullptr, ignored, nullptr, nullptr, kAllListKnown);
  std::strcpy(copy, alternative.c_str());
  uint8_t list[kAnalysisListSize] = {};
  uint8_t forms[kFormBytesSize] = {};
  if ((MORPH_AnalyseInDict(d0, copy, list, forms, nullptr,
                           kAnalysisAlternativeList | kAnalysisCollect) &
       kAnalysisCodeMask) != kAnalysisKnown ||
      list[0] == 0)
    return alternative;
  std::strcpy(copy, alternative.c_str());
  switch (forms[0] & 0xC0) {
    case 0x40: {
      const char* listed = CAP_FindLineIgnoringCase(d0->userList1->tailText, copy, nullptr);
      if (listed != nullptr) std::memcpy(copy, listed, alternative.size());
      return copy;
    }
    case 0x80: return ApplyProfile(alternative, kProfileFirstCapital);
    case 0xC0: return ApplyProfile(alternative, kProfileAllCapitals | kProfileFirstCapital);
    default: return alternative;
  }
}

void Corrections(Explaining& e) {
  ErrorItem* item = e.item;
  const std::string& w = e.word;
  std::string lines;
  switch (item->errorCode) {
    case 27: {
      for (size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == '.' && Class(w[i + 1]) == kClassUpper) {
          lines = w.substr(0, i + 1) + " " + w.substr(i + 1);
          break;
        }
      break;
    }
    case 40: {
      if (item->extra == nullptr || std::strlen(item->extra) < 3) break;
      std::vector<char> copy(w.begin(), w.end());
      copy.push_back(0);
      int32_t profile = 0;
      MORPH_CaseProfile(copy.data(), &profile, 0);
      std::vector<std::string> alternatives;
      std::string current;
      for (const char* c = item->extra + 3; *c != 0; ++c) {
        if (*c == '/') {
          alternatives.push_back(current);
          current.clear();
        } else {
          current += *c;
        }
      }
      if (!current.empty()) alternatives.push_back(current);
      if (alternatives.size() >= 2) SortAsWordList(&alternatives);
      for (const std::string& a : alternatives) {
        if (!lines.empty()) lines += '\n';
        lines += ApplyProfile(a, profile);
      }
      break;
    }
    case 45: {
      if (item->extra == nullptr) break;
      std::vector<std::string> alternatives;
      std::string current;
      for (const char* c = item->extra; *c != 0; ++c) {
        if (*c == '\\') {
          if (std::find(alternatives.begin(), alternatives.end(), current) == alternatives.end())
            alternatives.push_back(current);
          current.clear();
        } else {
          current += *c;
        }
      }
      for (const std::string& a : alternatives) {
        if (!lines.empty()) lines += '\n';
        lines += UserListSpelling(a);
      }
      break;
    }
    default: {
      const std::string expanded = Expanded(item->word != nullptr ? item->word : "");
      g_alternate = 1;
      int32_t options = kFormsRunEdits;
      if (UP_Prefs().options2 & 0x1) options |= kFormsPrefixRetry;
      if (e.flags & kExplainFormsKind) options |= kFormsSettle | kFormsRankSeparator;
      lines = Forms(expanded.c_str(), item->context, options, item->errorCode, &e.formsAnswer);
      break;
    }
  }
  lines = CutToField(lines);
  Put(item->corrections, lines);
  e.corrections = lines;
  if (!lines.empty()) {
    Put(item->label, FirstLine(lines));
  } else if (!(e.flags & kExplainFormsKind)) {
    std::string label = w;
    if (!label.empty() && label[0] == kPseudoWordMark) {
      label.erase(0, 1);
      if (!label.empty()) label.pop_back();
    }
    if (label.size() > static_cast<size_t>(kLabelMaxWord)) label.resize(kLabelMaxWord);
    Put(item->label, label);
  }
}

void Explanation(Explaining& e, bool* sure) {
  ErrorItem* item = e.item;
  const int16_t code = item->errorCode;
  int16_t number = EXPL_ExplanationNumber(code, sure);
  if ((code == 34 || code == 38 || code == 39) && !e.corrections.empty() &&
      Class(e.corrections[0]) == kClassLower)
    number = 28;
  if (code == 40 && item->extra != nullptr && item->extra[0] == '1') {
    number = 33;
    const std::string label = item->label;
    bool same = label.size() == e.word.size();
    for (size_t i = 0; same && i < label.size(); ++i) {
      const char a = Lower(e.word[i]), b = Lower(label[i]);
      same = a == b || (Class(a) == kClassSpace && Class(b) == kClassHyphen);
    }
    if (!same) number = 34;
  }
  WriteExplanation(e, kExplanationList, number);
  if (code == 53) {
    const std::string expanded = Expanded(item->word != nullptr ? item->word : "");
    int16_t prefix = 0;
    PxFd(nullptr, nullptr, expanded.c_str(), nullptr, &prefix, kPrefixRetryLenient);
    if (prefix > 0 && static_cast<size_t>(prefix) < expanded.size()) {
      if (Class(expanded[prefix]) == kClassSpace) {
        std::string text = item->explanation;
        const size_t colon = text.find(':');
        const size_t at = colon == std::string::npos ? 0 : std::min(colon + 2, text.size());
        Put(item->explanation, text.substr(0, at) + HostText(kExplanationList, 32));
      } else {
        const size_t restAt =
            static_cast<size_t>(prefix) + (Class(expanded[prefix]) == kClassHyphen ? 1 : 0);
        const std::string split = expanded.substr(0, static_cast<size_t>(prefix)) + kNoBreakSpace +
                                  "+" + kNoBreakSpace + expanded.substr(restAt);
        Put(item->explanation, std::string(item->explanation) + ";(" + split + ")");
      }
    }
  }
}

}  // namespace

int16_t EXPL_ExplanationNumber(int16_t code, bool* sure) {
  struct Row {
    int16_t first, last, number;
    bool sure;
  };
  static const Row kRows[] = {
      {0, 5, 1, true},     {7, 9, 1, true},     {10, 10, 2, true},     {11, 12, 2, false},
      {13, 15, 3, false},  {16, 16, 4, false},  {17, 17, 10, false},   {19, 23, 15, true},
      {24, 24, 17, false}, {25, 25, 18, false}, {26, 26, 19, false},   {27, 27, 29, false},
      {30, 30, 5, true},   {31, 31, 6, true},   {32, 32, 7, true},     {33, 33, 8, true},
      {34, 34, 12, false}, {38, 39, 12, false}, {35, 35, 16, false},   {36, 36, 13, false},
      {37, 37, 14, false}, {40, 40, 11, false}, {41, 41, 9, false},    {45, 45, 24, false},
      {46, 46, 25, false}, {50, 50, 22, true},  {51, 51, 23, true},    {53, 53, 27, true},
      {54, 54, 30, true},  {55, 55, 31, false}, {127, 127, 26, false},
  };
  for (const Row& r : kRows)
    if (code >= r.first && code <= r.last) {
      if (sure != nullptr) *sure = r.sure;
      return r.number;
    }
  if (sure != nullptr) *sure = false;
  return 1;
}

int16_t geDi(ErrorItem* item, int16_t flags) {
  if (item == nullptr) return 1;
  Explaining e{item, flags, item->word != nullptr ? std::string(item->word) : std::string(), {}, 0};
  int parts = kPartCorrections | kPartExplanation | kPartFlags;
  if (item->errorCode >= 96 && item->errorCode <= 111) parts = SpellingExplanation(e);
  if (parts != 0) {
    if ((parts & kPartCorrections) && (flags & kExplainCorrections)) Corrections(e);
    bool sure = false;
    if (parts & kPartExplanation)
      Explanation(e, &sure);
    else
      EXPL_ExplanationNumber(item->errorCode, &sure);
    if (parts & kPartFlags) {
      int16_t value = 0;
      if (!e.corrections.empty()) value |= kErrorCorrections;
      if (sure && !UD_State().failed) value |= kErrorSure;
      if ((flags & kExplainFormsKind) || e.formsAnswer == kFormsNothing) value |= kErrorForms;
      item->flags = value;
    }
  }
  if (flags & (kExplainNoSemicolon | kExplainNoSemicolon2)) {
    char* semicolon = std::strchr(item->explanation, ';');
    if (semicolon != nullptr) *semicolon = ' ';
  }
  return 1;
}

int16_t fmWo(ErrorItem* item) {
  if (item == nullptr) {
    g_alternate = 1;
    return 0;
  }
  g_alternate = g_alternate == 1 ? 2 : 1;
  int16_t answer = 0;
  const std::string lines = CutToField(Forms(item->word != nullptr ? item->word : "", item->context,
                                             g_alternate, item->errorCode, &answer));
  item->corrections[0] = 0;
  if (lines.empty()) return 0;
  Put(item->corrections, lines);
  item->flags = static_cast<int16_t>(item->flags | kErrorForms);
  return static_cast<int16_t>(LineCount(lines));
}

int16_t fEiC(ErrorItem* item) {
  if (item == nullptr || item->word == nullptr || item->context == nullptr) return 0;
  const char* word = item->word;
  if (word[0] == kReplacedMark) ++word;
  const char* end = std::strchr(word, kWordEndMark);
  const std::string wanted(word,
                           end != nullptr ? static_cast<size_t>(end - word) : std::strlen(word));
  if (wanted.empty()) return 0;
  // The context with its pseudo-characters expanded, and where each expanded byte came from.
  std::string expanded;
  std::vector<int> from;
  const char* context = item->context;
  for (int i = 0; context[i] != 0; ++i) {
    const int8_t k = Class(context[i]);
    if (k >= kClassPseudoFirst) {
      char piece[kPCOutputSize];
      PCcvt(reinterpret_cast<const char*>(static_cast<intptr_t>(k)), piece, kPCClassGiven, nullptr);
      for (const char* p = piece; *p != 0; ++p) {
        expanded += *p;
        from.push_back(i);
      }
    } else {
      expanded += context[i];
      from.push_back(i);
    }
  }
  const size_t at = expanded.find(wanted);
  if (at == std::string::npos) return 0;
  const int start = from[at];
  const int last = from[at + wanted.size() - 1];
  item->wordStart = static_cast<int16_t>(start);
  item->wordLength = static_cast<int16_t>(last - start + 1);
  item->flags = static_cast<int16_t>(item->flags | kErrorLocated | kErrorForms);
  return 1;
}

char* csEL(ErrorItem* item) {
  if (item == nullptr || item->word == nullptr) return nullptr;
  const size_t n = strnlen(item->label, kField - 2);
  char* word = item->word;
  word[0] = kReplacedMark;
  std::memmove(word + 1, item->label, n);
  word[1 + n] = 0;
  return word + 1 + n;
}

int16_t VaEr(char* start, char* end, int32_t, int32_t, const uint8_t* proposal) {
  DictDescriptor* d0 = DICT_Get(0);
  if (d0 == nullptr || d0->userList1 == nullptr || start == nullptr || end == nullptr ||
      end < start || proposal == nullptr)
    return 0;
  const char saved = *end;
  *end = 0;
  uint8_t list[kAnalysisListSize] = {};
  const int32_t r =
      MORPH_AnalyseWord(start, nullptr, list, nullptr, nullptr, kAllEveryDict | kAnalysisCollect) &
      kAnalysisCodeMask;
  *end = saved;
  if (r != kAnalysisKnown || proposal[0] != 16 || proposal[2] != 1) return 0;
  const int n = list[0] < kAnalysisMaxRecords ? list[0] : kAnalysisMaxRecords;
  for (int i = 0; i < n; ++i) {
    const uint8_t* rec = list + 1 + i * kAnalysisRecordSize;
    if (rec[0] >= 4 && rec[0] <= 7 && (rec[0] & 0x3) == 0 && (rec[3] & 0x10)) return 1;
  }
  return 0;
}
