/*
 * Generates spelling-correction candidates as lines of an engine text buffer, each line written
 * behind a newline. MORPH_GenerateForms first tries the direct rewrite picked by the error code.
 * When that does not settle the answer and edits are asked for, MORPH_EditCandidates builds
 * deletion, swap, insertion, substitution and letter-group patterns, hands each to the fuzzy
 * matcher over the main or alternative list, and lines that are neither spaced nor known are then
 * dropped. The candidates then pass through MORPH_FilterCandidates and are ordered by closeness
 * keys in RankLines. MORPH_FormsInOpenDicts runs this for each enabled dictionary into scratch
 * buffers, merges the distinct lines and ranks them once.
 */
#include "modules/english/correction_candidates.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "modules/english/capitalisation.h"
#include "modules/english/char_tables.h"
#include "modules/english/engine_calls.h"
#include "modules/english/fuzzy_match.h"
#include "modules/english/prefix_analysis.h"
#include "modules/english/word_analysis.h"

// Pairs of '/'-framed fields, a prefix name followed by a "0" field; MORPH_PrefixIndex counts
// slashes so that only the name fields match, numbering them from 1.
const char kListedPrefixes[] =
    "/archi/0/demi/0/ex/0/extra/0/hyper/0/hypo/0/infra/0/inter/0/macro/0/mi/0/micro/0/n\xE9o/0/"
    "non/0/post/0/pr\xE9/0/pseudo/0/re/0/r\xE9/0/semi/0/simili/0/sous/0/sub/0/ultra/0/vice/0/";

namespace {

// Characters go through uint8_t before indexing the tables, so a byte above 0x7F is looked up as
// 128..255 rather than as a negative index.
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
  // Without a buffer or a bound append function nothing is written and the count stays as it was;
  // the count rises only after the append call.
  if (out == nullptr || bound::A2BP == nullptr) return;
  bound::A2BP(out, format, reinterpret_cast<intptr_t>(text));
  ++*count;
}
// Each candidate goes behind a newline, so the buffer text starts with "\n"; TextLines skips the
// empty piece this leaves first.
void Line(TextBuffer* out, const char* text, int32_t* count) { Write(out, "\n%s", text, count); }

// The elided article's candidates (codes 19 to 22): "l'homme" gives "le homme".
int DirectElision(const char* word, int16_t code, TextBuffer* out, int32_t* count) {
  // The first apostrophe by character class; a word without one gives no candidate and 0 written.
  const char* apostrophe = word;
  while (*apostrophe != 0 && !IsApostrophe(*apostrophe)) ++apostrophe;
  if (*apostrophe == 0) return 0;
  char copy[kRoom];
  std::strcpy(copy, word);
  int32_t profile = 0;
  // MORPH_CaseProfile takes a writable string, so it gets a copy; mode 0 leaves the text as it is
  // and only fills profile.
  MORPH_CaseProfile(copy, &profile, 0);
  // The capital after the apostrophe belongs to the elided form only; a capital after a
  // space or hyphen is kept.
  if (profile & kProfileAfterApostrophe) profile &= kProfileFirstCapital | kProfileAfterSpace;
  // Code 19 or 21 gives "e", 20 gives "a" and 22 gives "es"; 21 also gets a second line with "a".
  // Each line is the text before the apostrophe, the ending, a space and the text after it, so
  // with code 21 "l'x" gives "le x" and "la x".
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
    // The profile only raises letters, never lowers them.
    MORPH_ApplyCaseProfile(line, profile);
    Line(out, line, count);
    ++written;
  }
  return written;
}

// Ordinal abbreviations (code 25): "1st" gives "1er" and "1re", "21ers" gives "21es".
int DirectOrdinal(const char* word, TextBuffer* out, int32_t* count) {
  const size_t length = std::strlen(word);
  // A final 's' marks the plural; "1st" ends in 't', so it gives the singular lines.
  const bool plural = length > 0 && word[length - 1] == 's';
  // A lone leading 1 (no second digit) takes both lines; "12th" goes on to the general case.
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
  // MORPH_AnalyseInDict takes a writable word, so the analysis runs on a copy.
  char copy[kRoom];
  std::strcpy(copy, word);
  return (MORPH_AnalyseInDict(d, copy, nullptr, nullptr, nullptr, 0) & kAnalysisCodeMask) ==
         kAnalysisKnown;
}

// The length of the last listed prefix that begins the word (prefix search, length only), or 0.
int16_t ListedPrefixLength(DictDescriptor* d, const char* word) {
  int16_t prefix = 0;
  // The prefix call is asked for the length only; any result other than accepted gives 0.
  if ((PxFd(d, nullptr, word, nullptr, &prefix, kPrefixLengthOnly) & kPrefixResultMask) !=
      kPrefixAccepted)
    return 0;
  return prefix;
}

// A direct rewrite's result: the lines it appended and whether they settle the answer, so that
// MORPH_GenerateForms returns without running the edit generator.
struct Direct {
  int written = 0;
  bool conclusive = true;  // the general generation is not asked for
};

// Appends the rewrite the error code calls for and counts each line in *count. A code with no
// rewrite, or a word too short for it, writes nothing; conclusive then stays true, but the caller
// only looks at it when written is above 0.
Direct DirectRewrite(DictDescriptor* d, const char* word, int16_t code, TextBuffer* out,
                     int32_t* count) {
  Direct r;
  const size_t length = std::strlen(word);
  char line[kRoom];
  std::strcpy(line, word);
  switch (code) {
    // Codes 11 and 14 drop the first character; 14 also offers the rest behind "- ": "xword" gives
    // "word" and "- word".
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
    // Codes 12 and 15 drop the last character; 15 also offers the shortened word followed by " -".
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
      // Only the first space is removed; strlen(space) counts from the space itself, so the move
      // carries the terminator too: "foot ball" gives "football".
      char* space = std::strchr(line, ' ');
      if (space == nullptr) break;
      std::memmove(space, space + 1, std::strlen(space));
      Line(out, line, count);
      ++r.written;
      break;
    }
    case 17:
      // Every hyphen, by character class, becomes a space.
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
      // Each 'I' and 'l' becomes '1' and each 'O' becomes '0': "l9O" gives "190".
      for (char* c = line; *c != 0; ++c) {
        if (*c == 'I' || *c == 'l') *c = '1';
        if (*c == 'O') *c = '0';
      }
      Line(out, line, count);
      ++r.written;
      break;
    case 30:
    case 32:
      // When the main list has a line matching the word ignoring case, its spelling replaces the
      // word and settles the answer. Otherwise every capital after the first character is lowered
      // ("LOndon" gives "London"), and the line settles only when the dictionary knows the result.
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
      // Every small letter is raised; for 31 and 33 the line settles only when the result is
      // known, for 35 it always settles.
      for (char* c = line; *c != 0; ++c)
        if (Class(*c) == kClassLower) *c = Upper(*c);
      Line(out, line, count);
      r.written = 1;
      if (code != 35) r.conclusive = Known(d, line);
      break;
    case 36:
    case 37:
      if (length == 0) break;
      // Only the first character is raised.
      line[0] = Upper(line[0]);
      Line(out, line, count);
      r.written = 1;
      break;
    case 41:
      // Everything from the first space on is cut, keeping the first word: "the cat" gives "the".
      for (char* c = line; *c != 0; ++c)
        if (IsSpace(*c)) {
          *c = 0;
          break;
        }
      Line(out, line, count);
      r.written = 1;
      break;
    case 50: {
      // A hyphen after the listed prefix, in place of a space or inserted.
      int16_t prefix = 0;
      // The lenient prefix call gives the prefix length; the length + 2 test leaves room for an
      // inserted hyphen and the terminator.
      if ((PxFd(d, nullptr, word, nullptr, &prefix, kPrefixRetryLenient) & kPrefixResultMask) ==
              kPrefixNone ||
          prefix <= 0 || static_cast<size_t>(prefix) > length || length + 2 > sizeof line)
        break;
      if (IsSpace(line[prefix])) {
        line[prefix] = '-';
      } else {
        // No space at the prefix end: the rest, terminator included, moves right one place, so
        // with a prefix length of 3 "nonstop" gives "non-stop".
        std::memmove(line + prefix + 1, line + prefix, length - static_cast<size_t>(prefix) + 1);
        line[prefix] = '-';
      }
      Line(out, line, count);
      r.written = 1;
      break;
    }
    case 55: {
      // The character at the end of the listed prefix is removed. When it is a space, the hyphened
      // spelling is offered first if the prefix call accepts it, and the space is put back before
      // the removal: with a prefix length of 3, "non stop" gives "non-stop" when accepted, then
      // "nonstop".
      const int16_t prefix = ListedPrefixLength(d, word);
      if (prefix <= 0 || static_cast<size_t>(prefix) >= length) break;
      if (IsSpace(line[prefix])) {
        line[prefix] = '-';
        if ((PxFd(d, nullptr, line, nullptr, nullptr, 0) & kPrefixResultMask) == kPrefixAccepted) {
          Line(out, line, count);
          ++r.written;
        }
        line[prefix] = word[prefix];
      }
      std::memmove(line + prefix, line + prefix + 1, length - static_cast<size_t>(prefix));
      Line(out, line, count);
      ++r.written;
      break;
    }
    default: break;
  }
  return r;
}

// Rewrites whose candidates settle the answer (bit 0x1000).
bool Starred(int16_t code) {
  // Every code but 30 to 33 marks its rewrite with kFormsDirectRewrite, which makes
  // MORPH_FormsInOpenDicts stop at that dictionary and shields its lines from the ranking's drop
  // of spaced lines.
  switch (code) {
    case 30:
    case 31:
    case 32:
    case 33: return false;
    default: return true;
  }
}

}  // namespace

// Answers 1 when the word holds an apostrophe or hyphen (the joined-word flag), else 0. The
// profile gets a bit for a capital first, a capital after an apostrophe, and a capital after a
// space or hyphen; the all-capitals bit is set when no small letter appears, so a word without
// letters counts as all capitals. With kProfileLowerWord the word is then lowered in place. A null
// word gives 0 and a profile of 0.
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

// Letters are raised up to the end, a '/' or a newline, so only the first field or line is
// touched. The first character follows only the first-capital bit and all-capitals covers the
// rest: all-capitals alone makes "paris" into "pARIS", with the first-capital bit "PARIS".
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

// Answers the 1-based position of the word among the names of kListedPrefixes, or 0 for an empty
// word, one holding '/', one too long, or one not listed.
int16_t MORPH_PrefixIndex(const char* word) {
  if (word == nullptr || word[0] == 0) return 0;
  const size_t length = std::strlen(word);
  if (length + 2 > sizeof kListedPrefixes || std::strchr(word, '/') != nullptr) return 0;
  char framed[sizeof kListedPrefixes];
  // Framing with '/' matches whole fields only: "ex" gives 3 (after archi and demi) and does not
  // match the start of "extra".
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

// Looks the word up in the main list's tail text ignoring case and overwrites the word's own
// bytes, strlen(word) of them, with the start of the found line; answers 1 then, 0 for a null
// pointer or no line found.
int16_t MORPH_ListedForm(const DictDescriptor* d, char* word) {
  if (d == nullptr || d->mainList == nullptr || word == nullptr) return 0;
  const char* line = CAP_FindLineIgnoringCase(d->mainList->tailText, word, nullptr);
  if (line == nullptr) return 0;
  std::memcpy(word, line, std::strlen(word));
  return 1;
}

namespace {

// The lines of an engine text (LF separated; empty lines skipped).
std::vector<std::string> TextLines(const TextBuffer& text) {
  std::vector<std::string> lines;
  // used counts the terminator, so used - 1 bytes are text and a used of 1 or less means no lines.
  if (text.data == nullptr || text.used <= 1) return lines;
  const std::string all(text.data, static_cast<size_t>(text.used - 1));
  size_t start = 0;
  // Splits on '\n' and keeps only non-empty pieces, so "\nfoo\n\nbar" gives "foo" and "bar"; after
  // the last piece start becomes size + 1 and the loop ends.
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A scratch engine text, freed on scope exit.
struct Scratch {
  TextBuffer tb{};
  bool ok = false;
  // ok only when the bound create function exists, succeeds and yields data; only then does the
  // destructor free the buffer, and copying is deleted so it is freed once.
  Scratch() { ok = bound::NwBP != nullptr && bound::NwBP(&tb) >= 0 && tb.data != nullptr; }
  ~Scratch() {
    if (ok && bound::FrBP != nullptr) bound::FrBP(&tb);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

int32_t AnalysisOf(DictDescriptor* d, const std::string& word, uint32_t flags) {
  // Empty words and words that do not fit kRoom count as rejected without an analysis; the
  // analysis runs on a writable copy.
  if (word.empty() || word.size() >= static_cast<size_t>(kRoom)) return kAnalysisRejected;
  char copy[kRoom];
  std::strcpy(copy, word.c_str());
  return MORPH_AnalyseInDict(d, copy, nullptr, nullptr, nullptr, flags) & kAnalysisCodeMask;
}
bool KnownIn(DictDescriptor* d, const std::string& word, uint32_t flags) {
  return AnalysisOf(d, word, flags) == kAnalysisKnown;
}
// A hyphenated form of a '+' joint is known as joined (13).
bool KnownJoint(DictDescriptor* d, const std::string& word) {
  const int32_t r = AnalysisOf(d, word, 0);
  return r == kAnalysisKnown || r == kAnalysisJoined;
}

int32_t WriteLine(TextBuffer* out, std::string line, int32_t profile) {
  // Answers the lines written, 0 or 1, so callers add it to their counts; the profile is applied
  // to a copy of the line.
  if (out == nullptr || bound::A2BP == nullptr || line.size() >= static_cast<size_t>(kRoom))
    return 0;
  char text[kRoom];
  std::strcpy(text, line.c_str());
  MORPH_ApplyCaseProfile(text, profile);
  bound::A2BP(out, "\n%s", reinterpret_cast<intptr_t>(text));
  return 1;
}

// The main-list tester's handling of one line found by the matcher.
int32_t WriteMainLine(DictDescriptor* d, std::string line, int32_t profile, TextBuffer* out) {
  // "\a".."\j" stand for the digits (the lists keep digits as escaped letters).
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if (line[i] == '\\' && line[i + 1] >= 'a' && line[i + 1] <= 'z') {
      // 'a' (97) minus 49 is 48, the code of '0', so "\c" becomes '2'; the erase shortens the
      // line, and i then looks at the next character.
      line[i] = static_cast<char>(line[i + 1] - 49);
      line.erase(i + 1, 1);
    }
  const size_t plus = line.find('+');
  // A '+' joint is handled only when the dictionary's character map codes '+'. Three spellings are
  // each written when the dictionary knows them or calls them joined: "a+bs" gives "as-bs", then
  // "a-b" (the final 's' cut) and "a-bs".
  if (plus != std::string::npos && d->charToCode[U('+')] != 0) {
    int32_t written = 0;
    const std::string joined = line.substr(0, plus) + "s-" + line.substr(plus + 1);
    if (KnownJoint(d, joined)) written += WriteLine(out, joined, profile);
    std::string hyphened = line;
    hyphened[plus] = '-';
    if (!hyphened.empty() && hyphened.back() == 's') {
      std::string shorter = hyphened.substr(0, hyphened.size() - 1);
      if (KnownJoint(d, shorter)) written += WriteLine(out, shorter, profile);
    }
    if (KnownJoint(d, hyphened)) written += WriteLine(out, hyphened, profile);
    return written;
  }
  if (line.size() >= static_cast<size_t>(kRoom)) return 0;
  char text[kRoom];
  std::strcpy(text, line.c_str());
  // When the dictionary has a validator, it gets the line with the dictionary's index shifted into
  // the high bits plus kFilterCorrectCase; the line as it leaves that call is written.
  if (d->validator != nullptr) {
    const int16_t index = DICT_IndexOf(d);
    d->validator(text, nullptr, (index << kFilterDictShift) + kFilterCorrectCase);
  }
  return WriteLine(out, text, profile);
}

// Runs the matcher and hands each distinct line to the writer once.
template <typename Writer>
int32_t TestLines(DictDescriptor* d, const char* pattern, int32_t matcherFlags, Writer write) {
  Scratch scratch;
  if (!scratch.ok) return 0;
  // The matcher writes every match into the scratch buffer, which is freed on return; the set
  // passes only the first copy of each line, and the writer's answers are summed.
  MORPH_FuzzyMatch(d, pattern, &scratch.tb, matcherFlags | kFuzzyListWords);
  std::set<std::string> done;
  int32_t written = 0;
  for (const std::string& line : TextLines(scratch.tb))
    if (done.insert(line).second) written += write(line);
  return written;
}

// A small letter whose folded form is not a vowel or 'y'; capitals and non-letters are never
// consonants, and a letter folding to 0 matches strchr's terminator and counts as a vowel.
bool IsConsonant(char c) {
  if (Class(c) != kClassLower) return false;
  const char folded = static_cast<char>(ENG_CharTables().folding[U(c)]);
  return std::strchr("aeiouy", folded) == nullptr;
}

}  // namespace

int32_t MORPH_TestCandidates(DictDescriptor* d, const char* pattern, int32_t profile,
                             TextBuffer* out, int32_t matcherFlags) {
  if (d == nullptr || d->mainList == nullptr || pattern == nullptr) return 0;
  // Clearing the alternative-list flag keeps the matcher on the main list; 0 when there is no
  // dictionary, main list or pattern.
  return TestLines(d, pattern, matcherFlags & ~kFuzzyAlternativeList,
                   [&](const std::string& line) { return WriteMainLine(d, line, profile, out); });
}

int32_t MORPH_TestCandidatesAlt(DictDescriptor* d, const char* pattern, int32_t profile,
                                TextBuffer* out, int32_t matcherFlags) {
  if (d == nullptr || pattern == nullptr || MORPH_AlternativeList(d) == nullptr) return 0;
  return TestLines(d, pattern, matcherFlags | kFuzzyAlternativeList, [&](const std::string& line) {
    if (line.size() >= static_cast<size_t>(kRoom)) return 0;
    char text[kRoom];
    std::strcpy(text, line.c_str());
    uint8_t analyses[kAnalysisListSize] = {};
    uint8_t forms[kFormBytesSize] = {};
    MORPH_AnalyseInDict(d, text, analyses, forms, nullptr,
                        kAnalysisAlternativeList | kAnalysisNoCallback | kAnalysisCollect);
    // When the analysis gives one at least, the top two bits of the first form byte pick the
    // capitals: 0x40 writes the main list's spelling uncapitalised, 0x80 a capital first (all
    // capitals only if the word had them), 0xC0 all capitals, anything else the word's own
    // profile.
    switch (analyses[0] > 0 ? forms[0] & 0xC0 : 0) {
      case 0x40: MORPH_ListedForm(d, text); return WriteLine(out, text, 0);
      case 0x80:
        return WriteLine(out, text, (profile & kProfileAllCapitals) | kProfileFirstCapital);
      case 0xC0: return WriteLine(out, text, kProfileAllCapitals | kProfileFirstCapital);
      default: return WriteLine(out, text, profile);
    }
  });
}

int16_t MORPH_EditCandidates(DictDescriptor* d, char* word, TextBuffer* out, int32_t* count,
                             int32_t flags) {
  int32_t ownCount = 0;
  // Always answers 1; a null count is replaced by a local one, and a null dictionary or word or an
  // over-long word gives no lines.
  if (count == nullptr) count = &ownCount;
  if (d == nullptr || word == nullptr) return 1;
  const size_t given = std::strlen(word);
  if (given > static_cast<size_t>(kFuzzyMaxChars)) return 1;
  if (bound::InTm != nullptr) bound::InTm(0, 0);
  char copy[kRoom];
  std::strcpy(copy, word);
  int32_t profile = 0;
  // The word is lowered in place for building patterns and restored from the copy at the end; the
  // profile puts its capitals back on each written line.
  const bool joined = MORPH_CaseProfile(word, &profile, kProfileLowerWord) != 0;
  // Repeated consonants collapse: the matcher restores a doubled consonant, never a vowel.
  std::string w;
  // A consonant equal to the one before it is dropped: "committee" gives "comitee".
  for (size_t i = 0; i < given; ++i)
    if (!(i > 0 && word[i] == word[i - 1] && IsConsonant(word[i]))) w += word[i];
  const bool second = (flags & kEditsSecondPass) != 0;
  const int32_t matcherFlags = kTesterFlags | (joined ? kTesterJoinedWord : 0);
  // The first pass matches against the main list, the second against the alternative list; the
  // lines each finds are added to *count.
  auto test = [&](const std::string& pattern) {
    *count += second ? MORPH_TestCandidatesAlt(d, pattern.c_str(), profile, out, matcherFlags)
                     : MORPH_TestCandidates(d, pattern.c_str(), profile, out, matcherFlags);
  };
  const size_t n = w.size();
  // The patterns are the word itself, then every one-character deletion: "cat" gives "at", "ct",
  // "ca".
  test(w);
  if (n > 1)
    for (size_t i = 0; i < n; ++i) test(w.substr(0, i) + w.substr(i + 1));
  // Each pair of differing neighbours swapped: "cat" gives "act" and "cta".
  if (n > 1)
    for (size_t i = 1; i < n; ++i)
      if (w[i] != w[i - 1]) {
        std::string s = w;
        std::swap(s[i - 1], s[i]);
        test(s);
      }
  // A '?' inserted at each of the n + 1 places ("?cat" to "cat?"), then put in place of each
  // character ("?at", "c?t", "ca?").
  for (size_t i = 0; i <= n; ++i) test(w.substr(0, i) + "?" + w.substr(i));
  for (size_t i = 0; i < n; ++i) {
    std::string s = w;
    s[i] = '?';
    test(s);
  }
  struct Swap {
    const char* from;
    const char* to;
    // A start of 1 keeps a leading 'f' or "tion" from being swapped; only the first occurrence
    // changes, one swap per pattern: "nation" gives "nassion", "quick" gives "ckick" and "cick".
    size_t from_position;  // the first occurrence at or after this position
  };
  const Swap swaps[] = {{"ae", "\xE6", 0},   {"oe", "\x9C", 0}, {"\xE6", "ae", 0},
                        {"\x9C", "oe", 0},   {"qu", "ck", 0},   {"qu", "c", 0},
                        {"ph", "f", 0},      {"f", "ph", 1},    {"ct", "x", 0},
                        {"tion", "ssion", 1}};
  for (const Swap& s : swaps) {
    const size_t at = w.find(s.from, s.from_position);
    if (at == std::string::npos) continue;
    test(w.substr(0, at) + s.to + w.substr(at + std::strlen(s.from)));
  }
  if (second) {
    const std::string asGiven(word);
    if (!(flags & kEditsNoSplit) && !joined) {
      // On the second pass a word with no apostrophe or hyphen is split everywhere into two parts
      // of two characters at least; the split is offered spaced when both parts are known, the
      // left is no listed prefix and the right is not "ment".
      for (size_t left = 2; left + 2 <= asGiven.size(); ++left) {
        const std::string l = asGiven.substr(0, left), r = asGiven.substr(left);
        if (r != "ment" && MORPH_PrefixIndex(l.c_str()) == 0 && KnownIn(d, l, 0) &&
            KnownIn(d, r, 0))
          *count += WriteLine(out, l + " " + r, profile);
      }
    }
    if (!(flags & kEditsNoHyphenSplit) && joined) {
      std::vector<size_t> hyphens;
      // Hyphens from the second character to three before the end, ten at most; each split at one
      // of them is offered spaced under the same rules, and with two or more all become spaces and
      // go to both matchers.
      for (size_t i = 1; i + 3 <= n && hyphens.size() < 10; ++i)
        if (IsHyphen(w[i])) hyphens.push_back(i);
      for (size_t h : hyphens) {
        const std::string l = w.substr(0, h), r = w.substr(h + 1);
        if (MORPH_PrefixIndex(l.c_str()) == 0 && KnownIn(d, l, 0) && KnownIn(d, r, 0))
          *count += WriteLine(out, l + " " + r, profile);
      }
      if (hyphens.size() > 1) {
        std::string spaced = w;
        for (size_t h : hyphens) spaced[h] = ' ';
        *count += MORPH_TestCandidates(d, spaced.c_str(), profile, out, matcherFlags);
        *count += MORPH_TestCandidatesAlt(d, spaced.c_str(), profile, out, matcherFlags);
      }
    }
  }
  std::strcpy(word, copy);
  return 1;
}

namespace {

// Empties an engine text and writes the lines back, each "\n%s".
void Rewrite(TextBuffer* text, const std::vector<std::string>& lines) {
  // Nothing is changed when a bound function is missing or the clear fails; the buffer then keeps
  // its old lines.
  if (bound::ClBP == nullptr || bound::A2BP == nullptr || bound::ClBP(text) < 0) return;
  for (const std::string& line : lines)
    bound::A2BP(text, "\n%s", reinterpret_cast<intptr_t>(line.c_str()));
}

std::string LowerText(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = Lower(c);
  return out;
}
// The four closeness keys (hyphens removed).
struct Keys {
  std::string k[4];
};
// Four keys without hyphens: the folded word keeping the lowered character wherever the fold gives
// 'e'; the folded word; the lowered word with repeated characters collapsed; and the folded,
// collapsed word with the 'o' of each "oe" pair replaced by byte 0x9C.
Keys KeysOf(const std::string& word) {
  const CharTableSet& t = ENG_CharTables();
  Keys keys;
  std::string folded, accented, lowered;
  for (char c : word) {
    if (IsHyphen(c)) continue;
    const char f = static_cast<char>(t.folding[U(c)]);
    folded += f;
    accented += f == 'e' ? Lower(c) : f;
    lowered += Lower(c);
  }
  auto collapse = [](const std::string& s) {
    std::string out;
    for (char c : s)
      if (out.empty() || out.back() != c) out += c;
    return out;
  };
  keys.k[0] = accented;
  keys.k[1] = folded;
  keys.k[2] = collapse(lowered);
  std::string k4 = collapse(folded);
  for (size_t i = 0; i + 1 < k4.size(); ++i)
    if (k4[i] == 'o' && k4[i + 1] == 'e') k4[i] = '\x9C';
  keys.k[3] = k4;
  return keys;
}

}  // namespace

// Rewrites the text with the lines kept and answers their number. An allocation failure while
// reading the lines leaves the text and answers count; a failure later leaves the text and answers
// the number of lines read.
int32_t MORPH_FilterCandidates(DictDescriptor* d, TextBuffer* text, int32_t count,
                               int16_t errorCode, const char* word, const char* context,
                               int32_t apostrophe, int32_t firstSecondPass, int32_t prefixLength) {
  if (d == nullptr || text == nullptr) return 0;
  std::vector<std::string> lines;
  try {
    lines = TextLines(*text);
  } catch (const std::bad_alloc&) {
    return count;
  }
  try {
    std::set<std::string> seen;
    std::vector<std::string> kept;
    const bool hasAlternative = MORPH_AlternativeList(d) != nullptr;
    const std::string lowerWord = LowerText(word != nullptr ? word : "");
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (seen.count(line) != 0) continue;
      // Lines from index firstSecondPass on came from the second pass; the caller's 0x7FFFFFFF
      // means none did.
      const bool secondPass = static_cast<int32_t>(i) >= firstSecondPass;
      // For code 8 with an apostrophe inside the context, a line is kept only when the context up
      // to and including the apostrophe, followed by the line, is known: "l'" and "ami" are
      // analysed as "l'ami". Second-pass lines are checked against the alternative list and
      // dropped when there is none.
      if (errorCode == 8 && apostrophe > 0 && context != nullptr &&
          static_cast<size_t>(apostrophe) < std::strlen(context)) {
        if (!secondPass || hasAlternative) {
          const std::string joined =
              std::string(context, static_cast<size_t>(apostrophe) + 1) + line;
          if (!KnownIn(d, joined, secondPass ? kAnalysisAlternativeList : 0)) continue;
        } else {
          continue;
        }
      }
      if (errorCode == 24 && line.size() == 1) continue;
      const size_t space = line.find(' ');
      // A spaced line is dropped when the prefix length reaches its space, and, when it is not the
      // word in other capitals, when its hyphened or joined spelling was kept before it.
      if (space != std::string::npos && errorCode != 46) {
        if (prefixLength >= static_cast<int32_t>(space)) continue;
        if (LowerText(line) != lowerWord) {
          std::string hyphened = line, joined;
          for (char& c : hyphened)
            if (c == ' ') c = '-';
          for (char c : line)
            if (c != ' ') joined += c;
          if (seen.count(hyphened) != 0 || seen.count(joined) != 0) continue;
        }
      }
      seen.insert(line);
      kept.push_back(line);
    }
    Rewrite(text, kept);
    return static_cast<int32_t>(kept.size());
  } catch (const std::bad_alloc&) {
    // No working list: every line stays, and they are what is answered.
    return static_cast<int32_t>(lines.size());
  }
}

namespace {

// The ranking of MORPH_RankCandidates; lines in keep are never dropped.
void RankLines(const char* word, const std::vector<std::string>& lines, int32_t* count,
               TextBuffer* out, int32_t rankFlags, const std::set<std::string>* keep) {
  std::vector<std::string> ranked;
  try {
    const std::string w = word != nullptr ? word : "";
    const bool wordHyphened = std::any_of(w.begin(), w.end(), IsHyphen);
    const Keys wk = KeysOf(w);
    // Every line starts at rank 8. A capital first under kRankCapitalsLast gives 9; a spaced line
    // for a hyphened word under kRankDropSpacedForHyphened is dropped unless keep holds it; a
    // spaced line under kRankSpacedLast gives 9. Otherwise the loop from key 3 down leaves the
    // lowest matching key's index plus 1, so a line sharing only keys 2 and 3 with the word gets
    // rank 3.
    std::vector<int> ranks(lines.size(), 8);
    bool present[10] = {};
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const bool spaced = line.find(' ') != std::string::npos;
      int& r = ranks[i];
      if ((rankFlags & kRankCapitalsLast) && !line.empty() && Class(line[0]) == kClassUpper) {
        r = 9;
      } else if ((rankFlags & kRankDropSpacedForHyphened) && spaced && wordHyphened &&
                 (keep == nullptr || keep->count(line) == 0)) {
        r = 0;  // dropped
        continue;
      } else if ((rankFlags & kRankSpacedLast) && spaced) {
        r = 9;
      } else {
        const Keys lk = KeysOf(line);
        for (int k = 3; k >= 0; --k)
          if (lk.k[k] == wk.k[k]) r = k + 1;
      }
      present[r] = true;
    }
    // best is the lowest rank in use; the lines come out grouped by rank, in their given order
    // inside a rank, and a "-" line follows the best group when two ranks at least are present and
    // the separator is asked for.
    int best = 0, ranksPresent = 0;
    for (int r = 1; r <= 9; ++r)
      if (present[r]) {
        if (best == 0) best = r;
        ++ranksPresent;
      }
    for (int r = 1; r <= 9; ++r) {
      for (size_t i = 0; i < lines.size(); ++i)
        if (ranks[i] == r) ranked.push_back(lines[i]);
      if (r == best && ranksPresent >= 2 && (rankFlags & kRankSeparator)) ranked.push_back("-");
    }
  } catch (const std::bad_alloc&) {
    ranked = lines;  // no room for the keys: the candidates stay in their order
  }
  Rewrite(out, ranked);
  *count = static_cast<int32_t>(ranked.size());
  // The count leaves the separator out.
  if ((rankFlags & kRankSeparator) && std::find(ranked.begin(), ranked.end(), "-") != ranked.end())
    --*count;
}

}  // namespace

void MORPH_RankCandidates(const char* word, const TextBuffer* source, int32_t* count,
                          TextBuffer* out, int32_t rankFlags) {
  int32_t ownCount = 0;
  if (count == nullptr) count = &ownCount;
  if (source == nullptr || out == nullptr) return;
  // The source's lines are read into strings before out is rewritten.
  RankLines(word, TextLines(*source), count, out, rankFlags, nullptr);
}

namespace {

int32_t LineCount(const TextBuffer& text) { return static_cast<int32_t>(TextLines(text).size()); }

// The edit generator's lines kept only when they hold a space or are known (main list, with
// the descriptor callback when there is one, or the alternative list).
void KeepKnownLines(DictDescriptor* d, TextBuffer* out) {
  std::vector<std::string> kept;
  for (const std::string& line : TextLines(*out)) {
    // A spaced line is always kept; any other is tried as written, then lowered (skipped when
    // lowering changes nothing), against the main analysis and then the alternative list. A line
    // too long for kRoom is dropped unless spaced.
    bool keep = line.find(' ') != std::string::npos;
    // The candidates carry the word's capitals; the lists hold the words in lower case.
    for (int attempt = 0; attempt < 2 && !keep && line.size() < static_cast<size_t>(kRoom);
         ++attempt) {
      const std::string tried = attempt == 0 ? line : LowerText(line);
      if (attempt == 1 && tried == line) break;
      char copy[kRoom];
      std::strcpy(copy, tried.c_str());
      uint8_t analyses[kAnalysisListSize] = {};
      uint8_t forms[kFormBytesSize] = {};
      // The analysis buffers are passed only when the dictionary has a validator.
      keep = (MORPH_AnalyseInDict(d, copy, d->validator != nullptr ? analyses : nullptr,
                                  d->validator != nullptr ? forms : nullptr, nullptr, 0) &
              kAnalysisCodeMask) == kAnalysisKnown;
      if (!keep && MORPH_AlternativeList(d) != nullptr)
        keep = KnownIn(d, tried, kAnalysisAlternativeList);
    }
    if (keep) kept.push_back(line);
  }
  Rewrite(out, kept);
}

}  // namespace

int16_t MORPH_GenerateForms(DictDescriptor* d, char* word, const char* context, int32_t flags,
                            int16_t errorCode, int32_t* count, TextBuffer* out) {
  int32_t ownCount = 0;
  if (count == nullptr) count = &ownCount;
  if (d == nullptr || word == nullptr || out == nullptr) return kFormsNothing;
  if (std::strlen(word) > static_cast<size_t>(kFuzzyMaxChars)) return kFormsNothing;
  // Error code 52 hands the prefix length in the count.
  const int32_t prefixLength = errorCode == 52 ? *count : 0;
  if (errorCode == 52) *count = 0;
  int32_t apostrophe = 0;
  if (errorCode == 8 && context != nullptr)
    while (context[apostrophe] != 0 && !IsApostrophe(context[apostrophe])) ++apostrophe;

  const Direct direct = DirectRewrite(d, word, errorCode, out, count);
  // A conclusive rewrite ends the call with its lines, unfiltered and unranked.
  if (direct.written > 0 && direct.conclusive)
    return static_cast<int16_t>(kFormsFound | (Starred(errorCode) ? kFormsDirectRewrite : 0));

  int16_t code = direct.written > 0 ? kFormsFound : kFormsNothing;
  int32_t firstSecondPass = 0x7FFFFFFF;
  if (flags & kFormsRunEdits) {
    try {
      int32_t found = 0;
      MORPH_EditCandidates(d, word, out, &found, 0);
      code = kFormsEditsRan;
      // The second pass runs only with an alternative list; its hyphen splits are turned off when
      // the first pass found lines and the buffer already holds a '-'.
      if (MORPH_AlternativeList(d) != nullptr && !(flags & kFormsNoSecondPass)) {
        int32_t second = kEditsSecondPass | ((flags & kFormsNoSecondSplits) ? kEditsNoSplit : 0);
        if (found > 0 && out->data != nullptr && std::memchr(out->data, '-', out->used) != nullptr)
          second |= kEditsNoHyphenSplit;
        // The line count before the second pass marks where MORPH_FilterCandidates starts treating
        // lines as second-pass ones.
        firstSecondPass = LineCount(*out);
        MORPH_EditCandidates(d, word, out, &found, second);
      }
      if (LineCount(*out) > 0) KeepKnownLines(d, out);
    } catch (const std::bad_alloc&) {
      // what was written so far stays
    }
    // Code 51 adds the word without the character that follows the listed prefix, outside the
    // count, which is then taken from the buffer.
    if (errorCode == 51) {
      // The character after the listed prefix (a hyphen that is not allowed) removed.
      const int16_t prefix = ListedPrefixLength(d, word);
      const size_t length = std::strlen(word);
      if (prefix > 0 && static_cast<size_t>(prefix) < length) {
        char line[kRoom];
        std::strcpy(line, word);
        std::memmove(line + prefix, line + prefix + 1, length - static_cast<size_t>(prefix));
        int32_t ignored = 0;
        Line(out, line, &ignored);
      }
    }
    *count = LineCount(*out);
  }
  // Unless kFormsNoSettle is given, kFormsSettle or an empty result replaces the code with found
  // or nothing by the line count.
  if (!(flags & kFormsNoSettle) && ((flags & kFormsSettle) || *count == 0))
    code = *count > 0 ? kFormsFound : kFormsNothing;
  // The retry runs this function on the text after the prefix with code 7, no retry and no second
  // splits; each line is put back behind the prefix and kept when the lenient prefix call accepts
  // the whole.
  if (*count == 0 && (flags & kFormsPrefixRetry) && (errorCode == 7 || errorCode == 8)) {
    // A listed prefix and a misspelt rest: the rest's candidates behind the prefix, kept when
    // the prefix accepts them.
    const int16_t prefix = ListedPrefixLength(d, word);
    if (prefix > 0 && static_cast<size_t>(prefix) < std::strlen(word)) {
      Scratch rest;
      if (rest.ok) {
        char remainder[kRoom];
        std::strcpy(remainder, word + prefix);
        int32_t found = 0;
        MORPH_GenerateForms(d, remainder, context,
                            (flags & ~kFormsPrefixRetry) | kFormsNoSecondSplits, 7, &found,
                            &rest.tb);
        for (const std::string& line : TextLines(rest.tb)) {
          const std::string whole = std::string(word, static_cast<size_t>(prefix)) + line;
          if (whole.size() >= static_cast<size_t>(kRoom)) continue;
          if ((PxFd(d, nullptr, whole.c_str(), nullptr, nullptr, kPrefixLenient) &
               kPrefixResultMask) == kPrefixAccepted)
            Line(out, whole.c_str(), count);
        }
        if (*count > 0 && !(flags & kFormsNoSettle)) code = kFormsFound;
      }
    }
  }
  if (*count > 0)
    *count = MORPH_FilterCandidates(d, out, *count, errorCode, word, context, apostrophe,
                                    firstSecondPass, prefixLength);
  // Ranking runs on two to kRankMaxCandidates lines and reads from a copy made by n2BP; 34 and 38
  // differ from other codes by the low bit of the rank flags.
  if (!(flags & kFormsNoRank) && *count >= 2 && *count <= kRankMaxCandidates) {
    Scratch copy;
    if (copy.ok && out->data != nullptr && bound::n2BP != nullptr &&
        bound::n2BP(&copy.tb, out->data, out->used - 1) >= 0) {
      const int32_t rankFlags = (errorCode == 34 || errorCode == 38 ? 7 : 6) |
                                ((flags & kFormsRankSeparator) ? kRankSeparator : 0);
      MORPH_RankCandidates(word, &copy.tb, count, out, rankFlags);
    }
  }
  return code;
}

// Each enabled dictionary, in table order, generates into its own scratch buffer with ranking off;
// those of a kind above 1 also get no settling, no second splits and no prefix retry. Lines out
// does not hold yet are appended and counted, and the smallest masked code seen is answered. For
// code 52 each dictionary is handed the caller's prefix length in its count.
int16_t MORPH_FormsInOpenDicts(char* word, const char* context, int32_t flags, int16_t errorCode,
                               int32_t* count, TextBuffer* out) {
  int32_t ownCount = 0;
  if (count == nullptr) count = &ownCount;
  *count = 0;
  int16_t best = kFormsNothing;
  if (word == nullptr || out == nullptr) return best;
  try {
    std::vector<std::string> lines = TextLines(*out);
    std::set<std::string> present(lines.begin(), lines.end());
    std::set<std::string> rewritten;  // lines of a direct rewrite: never dropped by the ranking
    const int32_t given = *count;
    const DictTable& t = DICT_Table();
    for (int32_t i = 0; i < t.count; ++i) {
      DictDescriptor* d = t.items[i];
      if (d == nullptr || !(d->stateBits & kDictEnabledForChecking)) continue;
      int32_t dictFlags = flags | kFormsNoRank;
      if (DICT_Kind(d) > 1)
        dictFlags = (dictFlags | kFormsNoSettle | kFormsNoSecondSplits) & ~kFormsPrefixRetry;
      Scratch scratch;
      // Without a scratch buffer the loop stops, and the lines appended so far are still ranked.
      if (!scratch.ok) break;
      int32_t found = errorCode == 52 ? given : 0;
      const int16_t code =
          MORPH_GenerateForms(d, word, context, dictFlags, errorCode, &found, &scratch.tb);
      for (const std::string& line : TextLines(scratch.tb)) {
        if (code & kFormsDirectRewrite) rewritten.insert(line);
        if (!present.insert(line).second) continue;
        if (bound::A2BP == nullptr) continue;
        bound::A2BP(out, "\n%s", reinterpret_cast<intptr_t>(line.c_str()));
        lines.push_back(line);
        ++*count;
      }
      if ((code & kFormsCodeMask) < (best & kFormsCodeMask))
        best = static_cast<int16_t>((code & kFormsCodeMask) | (best & kFormsDirectRewrite));
      // A direct rewrite keeps its bit in best and ends the search over dictionaries.
      if (code & kFormsDirectRewrite) {
        best = static_cast<int16_t>(best | kFormsDirectRewrite);
        break;
      }
    }
    if (*count > 0) {
      const int32_t rankFlags = (errorCode == 34 || errorCode == 38 ? 7 : 6) |
                                ((flags & kFormsRankSeparator) ? kRankSeparator : 0);
      int32_t ranked = 0;
      // The whole set, out's lines before the call included, is ranked once, and direct-rewrite
      // lines are never dropped as spaced.
      RankLines(word, lines, &ranked, out, rankFlags, &rewritten);
      *count = ranked;
    }
  } catch (const std::bad_alloc&) {
    // the lines appended so far stay
  }
  return best;
}
