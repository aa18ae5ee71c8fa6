#include "modules/english/correction_candidates.h"

#include <cstring>

#include "modules/english/capitalisation.h"
#include "modules/english/char_tables.h"
#include "modules/english/engine_calls.h"
#include "modules/english/fuzzy_match.h"
#include "modules/english/word_analysis.h"

const char kListedPrefixes[] =
    "/archi/0/demi/0/ex/0/extra/0/hyper/0/hypo/0/infra/0/inter/0/macro/0/mi/0/micro/0/n\xE9o/0/"
    "non/0/post/0/pr\xE9/0/pseudo/0/re/0/r\xE9/0/semi/0/simili/0/sous/0/sub/0/ultra/0/vice/0/";

namespace {

inline uint8_t U(char c) { return static_cast<uint8_t>(c); }
inline int8_t Class(char c) { return ENG_Class(U(c)); }
inline bool IsApostrophe(char c) { return Class(c) == kClassApostrophe; }
inline bool IsHyphen(char c) { return Class(c) == kClassHyphen; }
inline bool IsSpace(char c) { return Class(c) == kClassSpace; }
inline char Lower(char c) { return static_cast<char>(ENG_CharTables().lowerCase[U(c)]); }
inline char Upper(char c) { return static_cast<char>(ENG_CharTables().upperCase[U(c)]); }

// Room for a word and what the rewrites add to it.
constexpr int kRoom = 256;

// Appends one candidate line.
void Write(TextBuffer* out, const char* format, const char* text, int32_t* count) {
  if (out == nullptr || bound::A2BP == nullptr) return;
  bound::A2BP(out, format, reinterpret_cast<intptr_t>(text));
  ++*count;
}
void Line(TextBuffer* out, const char* text, int32_t* count) { Write(out, "\n%s", text, count); }

// The elided article's candidates (codes 19 to 22): "l'homme" gives "le homme".
int DirectElision(const char* word, int16_t code, TextBuffer* out, int32_t* count) {
  const char* apostrophe = word;
  while (*apostrophe != 0 && !IsApostrophe(*apostrophe)) ++apostrophe;
  if (*apostrophe == 0) return 0;
  char copy[kRoom];
  std::strcpy(copy, word);
  int32_t profile = 0;
  MORPH_CaseProfile(copy, &profile, 0);
  // The capital after the apostrophe belongs to the elided form only; a capital after a
  // space or hyphen is kept.
  if (profile & kProfileAfterApostrophe) profile &= kProfileFirstCapital | kProfileAfterSpace;
  const char* endings[2] = {code == 19 || code == 21 ? "e"
                            : code == 20             ? "a"
                                                     : "es",
                            code == 21 ? "a" : nullptr};
  int written = 0;
  for (const char* ending : endings) {
    if (ending == nullptr) continue;
    char line[kRoom];
    const size_t head = static_cast<size_t>(apostrophe - word);
    std::memcpy(line, word, head);
    line[head] = 0;
    std::strcat(line, ending);
    std::strcat(line, " ");
    std::strcat(line, apostrophe + 1);
    MORPH_ApplyCaseProfile(line, profile);
    Line(out, line, count);
    ++written;
  }
  return written;
}

// Ordinal abbreviations (code 25): "1st" gives "1er" and "1re", "21ers" gives "21es".
int DirectOrdinal(const char* word, TextBuffer* out, int32_t* count) {
  const size_t length = std::strlen(word);
  const bool plural = length > 0 && word[length - 1] == 's';
  if (word[0] == '1' && !(word[1] >= '0' && word[1] <= '9')) {
    Line(out, plural ? "1ers" : "1er", count);
    Line(out, plural ? "1res" : "1re", count);
    return 2;
  }
  size_t digits = 0;
  while (word[digits] >= '0' && word[digits] <= '9') ++digits;
  if (digits == 0) return 0;  // no number to write as an ordinal
  char line[kRoom];
  std::memcpy(line, word, digits);
  line[digits] = 0;
  std::strcat(line, plural ? "es" : "e");
  Line(out, line, count);
  return 1;
}

// Whether the word is known to the dictionary (analysis with flags 0).
bool Known(DictDescriptor* d, const char* word) {
  char copy[kRoom];
  std::strcpy(copy, word);
  return (MORPH_AnalyseInDict(d, copy, nullptr, nullptr, nullptr, 0) & kAnalysisCodeMask) ==
         kAnalysisKnown;
}

struct Direct {
  int written = 0;
  bool conclusive = true;  // the general generation is not asked for
};

Direct DirectRewrite(DictDescriptor* d, const char* word, int16_t code, TextBuffer* out,
                     int32_t* count) {
  Direct r;
  const size_t length = std::strlen(word);
  char line[kRoom];
  std::strcpy(line, word);
  switch (code) {
    case 11:
    case 14:
      if (length < 2) break;
      Line(out, word + 1, count);
      ++r.written;
      if (code == 14) {
        Write(out, "\n- %s", word + 1, count);
        ++r.written;
      }
      break;
    case 12:
    case 15:
      if (length < 2) break;
      line[length - 1] = 0;
      Line(out, line, count);
      ++r.written;
      if (code == 15) {
        Write(out, "\n%s -", line, count);
        ++r.written;
      }
      break;
    case 16: {
      char* space = std::strchr(line, ' ');
      if (space == nullptr) break;
      std::memmove(space, space + 1, std::strlen(space));
      Line(out, line, count);
      ++r.written;
      break;
    }
    case 17:
      for (char* c = line; *c != 0; ++c)
        if (IsHyphen(*c)) *c = ' ';
      Line(out, line, count);
      ++r.written;
      break;
    case 19:
    case 20:
    case 21:
    case 22: r.written = DirectElision(word, code, out, count); break;
    case 25: r.written = DirectOrdinal(word, out, count); break;
    case 26:
      for (char* c = line; *c != 0; ++c) {
        if (*c == 'I' || *c == 'l') *c = '1';
        if (*c == 'O') *c = '0';
      }
      Line(out, line, count);
      ++r.written;
      break;
    case 30:
    case 32:
      if (MORPH_ListedForm(d, line) != 0) {
        Line(out, line, count);
        r.written = 1;
        break;
      }
      for (char* c = line + (length > 0 ? 1 : 0); *c != 0; ++c)
        if (Class(*c) == kClassUpper) *c = Lower(*c);
      Line(out, line, count);
      r.written = 1;
      r.conclusive = Known(d, line);
      break;
    case 31:
    case 33:
    case 35:
      for (char* c = line; *c != 0; ++c)
        if (Class(*c) == kClassLower) *c = Upper(*c);
      Line(out, line, count);
      r.written = 1;
      if (code != 35) r.conclusive = Known(d, line);
      break;
    case 36:
    case 37:
      if (length == 0) break;
      line[0] = Upper(line[0]);
      Line(out, line, count);
      r.written = 1;
      break;
    case 41:
      for (char* c = line; *c != 0; ++c)
        if (IsSpace(*c)) {
          *c = 0;
          break;
        }
      Line(out, line, count);
      r.written = 1;
      break;
    default: break;
  }
  return r;
}

// Rewrites whose candidates settle the answer (bit 0x1000).
bool Starred(int16_t code) {
  switch (code) {
    case 30:
    case 31:
    case 32:
    case 33: return false;
    default: return true;
  }
}

}  // namespace

int16_t MORPH_CaseProfile(char* word, int32_t* profile, int16_t mode) {
  int32_t p = 0;
  int16_t answer = 0;
  bool lowerSeen = false;
  if (word != nullptr) {
    for (char* c = word; *c != 0; ++c) {
      const int8_t k = Class(*c);
      if (k == kClassLower) lowerSeen = true;
      if (k == kClassApostrophe || k == kClassHyphen) answer = 1;
      if (k == kClassUpper) {
        if (c == word) {
          p |= kProfileFirstCapital;
        } else {
          const int8_t before = Class(c[-1]);
          if (before == kClassApostrophe) p |= kProfileAfterApostrophe;
          if (before == kClassSpace || before == kClassHyphen) p |= kProfileAfterSpace;
        }
      }
    }
    if (!lowerSeen) p |= kProfileAllCapitals;
    if (mode & kProfileLowerWord)
      for (char* c = word; *c != 0; ++c) *c = Lower(*c);
  }
  if (profile != nullptr) *profile = p;
  return answer;
}

char* MORPH_ApplyCaseProfile(char* text, int32_t profile) {
  if (text == nullptr) return text;
  for (char* c = text; *c != 0 && *c != '/' && *c != '\n'; ++c) {
    bool raise = false;
    if (c == text) {
      raise = (profile & kProfileFirstCapital) != 0;
    } else {
      raise = (profile & kProfileAllCapitals) != 0 ||
              ((profile & kProfileAfterApostrophe) && IsApostrophe(c[-1])) ||
              ((profile & kProfileAfterSpace) && IsSpace(c[-1]));
    }
    if (raise) *c = Upper(*c);
  }
  return text;
}

int16_t MORPH_PrefixIndex(const char* word) {
  if (word == nullptr || word[0] == 0) return 0;
  const size_t length = std::strlen(word);
  if (length + 2 > sizeof kListedPrefixes || std::strchr(word, '/') != nullptr) return 0;
  char framed[sizeof kListedPrefixes];
  framed[0] = '/';
  std::memcpy(framed + 1, word, length);
  framed[length + 1] = '/';
  framed[length + 2] = 0;
  // Only a match at a name counts (an even number of '/' before it), never the "0" fields.
  int slashes = 0;
  for (const char* p = kListedPrefixes; *p != 0; ++p) {
    if (*p == '/') {
      if (slashes % 2 == 0 && std::strncmp(p, framed, length + 2) == 0)
        return static_cast<int16_t>(slashes / 2 + 1);
      ++slashes;
    }
  }
  return 0;
}

int16_t MORPH_ListedForm(const DictDescriptor* d, char* word) {
  if (d == nullptr || d->mainList == nullptr || word == nullptr) return 0;
  const char* line = CAP_FindLineIgnoringCase(d->mainList->tailText, word, nullptr);
  if (line == nullptr) return 0;
  std::memcpy(word, line, std::strlen(word));
  return 1;
}

int16_t MORPH_GenerateForms(DictDescriptor* d, char* word, const char* context, int32_t flags,
                            int16_t errorCode, int32_t* count, TextBuffer* out) {
  (void)context;
  (void)flags;
  int32_t ownCount = 0;
  if (count == nullptr) count = &ownCount;
  if (d == nullptr || word == nullptr || out == nullptr) return kFormsNothing;
  if (std::strlen(word) > static_cast<size_t>(kFuzzyMaxChars)) return kFormsNothing;
  const Direct direct = DirectRewrite(d, word, errorCode, out, count);
  if (direct.written == 0) return kFormsNothing;
  return static_cast<int16_t>(kFormsFound |
                              (direct.conclusive && Starred(errorCode) ? kFormsDirectRewrite : 0));
}
