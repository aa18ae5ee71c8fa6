/*
 * Runs pattern searches over the dictionary's main list (SpFd) and keeps the ending cache those
 * searches use. SRCH_BuildEndingCache enumerates the endings list once per dictionary into an
 * index by code and a text of zero-terminated endings. It does this through the file-level
 * g_cache, which SRCH_EndingCacheBegin, the callback and SRCH_EndingCacheEnd must see in that
 * order. SpFd turns the pattern's prefix into a mode and folds the pattern, then runs passes: each
 * sets g_pass through SRCH_EntrySetUp and enumerates entries with SRCH_EntryCallback. The callback
 * joins stems and cached endings, scores them, confirms them by analysis and writes hits; some
 * modes repeat passes with wider settings, and the output is sorted last.
 */
#include "modules/english/pattern_search.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "modules/english/char_tables.h"
#include "modules/english/code_forms.h"
#include "modules/english/engine_calls.h"
#include "modules/english/search_lines.h"
#include "modules/english/word_analysis.h"

namespace {

uint8_t U(char c) { return static_cast<uint8_t>(c); }

// ---- The ending cache ----

struct CacheBuild {
  // Offset in text of each code's run of endings; the entry callback reads an offset of 0 as no
  // run.
  uint32_t* index;
  TextBuffer* text;
  // Code of the run being written; a line with another code starts a new run.
  uint8_t current;
  // Code letters plus ending already written, so each ending is kept once per code.
  std::set<std::string> keys;
};
CacheBuild g_cache{};

// The value of an ending-list letter: 'a' to 'p' are the hexadecimal digits, -1 otherwise.
int KeyDigit(char c) { return c >= 'a' && c <= 'p' ? c - 'a' : -1; }

// A zero byte ends each ending, and an empty string, a second zero, ends each run.
bool AppendZero(TextBuffer* text) {
  const char zero = 0;
  return ENG_AppendBytes(text, &zero, 1);
}

// ---- The search state of a pass ----

struct PassState {
  SearchPassSetUp s;
  // Hits written in this pass, counted by WriteHit.
  int32_t hits;
};
PassState g_pass{};

// True when the candidate, folded, equals the start of the already folded pattern and the pattern
// either ends there or goes on with a character whose class is below kClassLower; a candidate
// longer than the pattern never matches.
bool IsPatternItself(const char* candidate) {
  const CharTableSet& t = ENG_CharTables();
  const char* pattern = g_pass.s.pattern;
  size_t i = 0;
  for (; candidate[i] != 0; ++i)
    if (pattern[i] == 0 || t.folding[U(candidate[i])] != U(pattern[i])) return false;
  return pattern[i] == 0 || t.classes[U(pattern[i])] < kClassLower;
}

// Writes one kept candidate; false when the hit limit is reached.
bool WriteHit(const char* candidate, int16_t score) {
  const SearchPassSetUp& s = g_pass.s;
  TextBuffer* out = s.output;
  // In position-group mode output is indexed as an array: scores 1 to 3 go to output[score - 1],
  // any other score to output[0].
  if (s.mode == kModePositionGroups) out = s.output + (score >= 1 && score <= 3 ? score - 1 : 0);
  std::string line(candidate);
  const int info = s.outputWord & kOutInfoMask;
  // The dictionary column is a TAB, 0x80 ORed with the index, and 0x80 plus the length's low byte:
  // "walk" from dictionary 2 gives TAB, 0x82, 0x84.
  if (info == kOutInfoDict) {
    line += '\t';
    line += static_cast<char>(0x80 | ((s.outputWord >> kOutDictShift) & 0xFF));
    line += static_cast<char>(0x80 + (std::strlen(candidate) & 0xFF));
  } else if (info == kOutInfoBlank) {
    line += "\t ";
  }
  line += '\n';
  SRCH_Append(out, line);
  ++g_pass.hits;
  // The limit is the signed byte above kOutLimitShift; 0 or below means no limit. False tells the
  // callback to stop the walk.
  const int32_t limit = static_cast<int8_t>(s.outputWord >> kOutLimitShift);
  return !(limit > 0 && g_pass.hits >= limit);
}

// a and b are the first two code bytes of an entry. Only the three draw modes refuse codes;
// kModeDraw also refuses first byte 3 unless bits 4 to 6 of the second byte are all set.
bool DrawFilterRefuses(uint8_t a, uint8_t b) {
  switch (g_pass.s.mode) {
    case kModeDraw: return a == 0 || (a >= 4 && a <= 7) || (a == 3 && (b & 0x70) != 0x70);
    case kModeWideningDraw: return a == 0 || (a >= 4 && a <= 7);
    case kModePlainDraw: return a == 0;
    default: return false;
  }
}

// ---- Sorting ----

bool AlphabeticalKeys(SearchMode mode, uint8_t gridOption) {
  // These modes sort by the first ten folded characters; the others by a four-digit number.
  switch (mode) {
    case kModePrefix:
    case kModeSubstring:
    case kModeSuffix:
    case kModeInOrder:
    case kModeLetterSet: return true;
    case kModeGrid: return gridOption != 'l';
    default: return false;
  }
}

// The dictionary's letter order of a text: each character's code (a character without one
// counts as the space's), a digit as the escape's code and the code of the letter 49 above.
std::string OrderCodes(const DictDescriptor* d, const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto code = [d](uint8_t c) {
    const uint8_t v = d->charToCode[c];
    return v != 0 ? v : d->charToCode[uint8_t(' ')];
  };
  for (char ch : text) {
    const uint8_t c = U(ch);
    if (c >= '0' && c <= '9') {
      out += static_cast<char>(code('\\'));
      out += static_cast<char>(code(static_cast<uint8_t>(c + 49)));
    } else {
      out += static_cast<char>(code(c));
    }
  }
  return out;
}

struct SortLine {
  std::string order;  // key and line in the dictionary's codes
  std::string key;    // as written back
  std::string line;
};

// Sorts the lines of the output in place: by key, then the line, in the dictionary's letter
// order; stable, exact duplicates dropped. Answers the number of lines.
int32_t SortOutput(DictDescriptor* d, TextBuffer* output, SearchMode mode, bool listing,
                   uint8_t gridOption, const char* pattern, int16_t patternLength) {
  // Lines end at a newline or a zero byte, so the cache's zero-separated text and ordinary lines
  // both split.
  const std::string text = SRCH_Text(output);
  const bool alphabetical = !listing && AlphabeticalKeys(mode, gridOption);
  const CharTableSet& t = ENG_CharTables();
  std::vector<SortLine> lines;
  std::set<std::string> seen;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(std::string("\n\0", 2), at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    const std::string word = line.substr(0, line.find('\t'));
    std::string key;
    // Alphabetical key: the line's first ten characters folded, padded with spaces.
    if (alphabetical) {
      key.assign(10, ' ');
      for (size_t i = 0; i < 10 && i < line.size(); ++i)
        key[i] = static_cast<char>(t.folding[U(line[i])]);
    } else {
      // Numeric key: the word's length, the approximate distance in approximate mode, or 100 minus
      // the length for widening draws and grid option 'l' so longer words sort first; "walk" gives
      // "0004", or "0096" in those modes.
      int32_t number = static_cast<int32_t>(word.size());
      if (!listing && mode == kModeApproximate)
        number = SRCH_ApproxDistance(pattern, patternLength, word.c_str());
      else if (!listing && (mode == kModeWideningDraw || (mode == kModeGrid && gridOption == 'l')))
        number = 100 - number;
      number = std::clamp(number, 0, 9999);
      char digits[8];
      std::snprintf(digits, sizeof digits, "%04d", static_cast<int>(number));
      key = digits;
    }
    std::string raised = key;
    if (!alphabetical)
      for (char& c : raised) c = static_cast<char>(c + 0x31);
    // Duplicates are judged by key and line together; the first one is kept.
    if (!seen.insert(key + '\t' + line).second) continue;
    lines.push_back({OrderCodes(d, raised + line), key, line});
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const SortLine& a, const SortLine& b) { return a.order < b.order; });
  std::string sorted;
  // Each line is written back with its key as a last column, after a TAB.
  for (const SortLine& l : lines) sorted += l.line + '\t' + l.key + '\n';
  if (bound::ClBP != nullptr) bound::ClBP(output);
  SRCH_Append(output, sorted);
  return static_cast<int32_t>(lines.size());
}

struct ParsedPattern {
  // Used for the widening digit, which is changed in place inside this text.
  char* whole;    // from the prefix on
  char* pattern;  // after the prefix
  SearchMode mode;
  bool colon;
  bool listing;
  bool modeSelected;
  int32_t hitLimit;
  uint8_t gridOption;
};

ParsedPattern Parse(char* text) {
  ParsedPattern p{};
  p.whole = text;
  p.pattern = text;
  char* s = text;
  // "*" followed by a lower-case letter makes a listing, with the pattern two characters on; "*"
  // or ":" followed by a digit selects a mode, ':' also setting colon; '+' is a draw. A lone "*"
  // or ":" selects nothing.
  if ((*s == '*' || *s == ':') && s[1] != 0) {
    if (*s == '*' && s[1] >= 'a' && s[1] <= 'z') {
      p.listing = true;
      p.pattern = s + 2;
      return p;
    }
    p.mode = SRCH_ModeFromDigit(s[1]);
    p.colon = *s == ':';
    p.modeSelected = p.mode != kModeJoker;
    p.pattern = s + 2;
  } else if (*s == '+') {
    p.mode = kModeDraw;
    p.modeSelected = true;
    p.pattern = s + 1;
  }
  // In colon-prefix mode a '/' ends the pattern, and the text after it is the hit limit, read with
  // base 0; 0 or less means none, and larger values are capped at kHitLimitMax.
  if (p.mode == kModePrefix && p.colon) {
    if (char* slash = std::strchr(p.pattern, '/')) {
      *slash = 0;
      const long limit = std::strtol(slash + 1, nullptr, 0);
      p.hitLimit = limit <= 0 ? 0 : static_cast<int32_t>(std::min<long>(limit, kHitLimitMax));
    }
  }
  // In grid mode "/:x" gives the lower-cased option x; the pattern itself is not cut.
  if (p.mode == kModeGrid) {
    char* slash = std::strchr(p.pattern, '/');
    if (slash != nullptr && slash[1] == ':' && slash[2] != 0)
      p.gridOption = ENG_CharTables().lowerCase[U(slash[2])];
  }
  return p;
}

bool FoldedMode(SearchMode mode) {
  // These modes fold the pattern with the folding table; the others only lower-case it.
  switch (mode) {
    case kModeInOrder:
    case kModeLetterSet:
    case kModeApproximate:
    case kModeDraw:
    case kModeWideningDraw:
    case kModePlainDraw:
    case kModeGrid: return true;
    default: return false;
  }
}

// The slack digit of a widening draw's final "/<d", or null.
char* WideningDigit(char* whole) {
  const size_t n = std::strlen(whole);
  // "abc/<3" gives a pointer to the '3'; anything not ending in "/<" and a digit gives null.
  if (n < 3 || whole[n - 3] != '/' || whole[n - 2] != '<') return nullptr;
  char* d = whole + n - 1;
  return *d >= '0' && *d <= '9' ? d : nullptr;
}

void ClearOutput(TextBuffer* output) {
  if (bound::ClBP != nullptr) bound::ClBP(output);
}

}  // namespace

// ---- Ending cache ----

void SRCH_EndingCacheBegin(uint32_t* index, TextBuffer* text) {
  // Must run before the enumeration; current starts at 0, so a first run of code 0 needs no
  // opening marker.
  g_cache.index = index;
  g_cache.text = text;
  g_cache.current = 0;
  g_cache.keys.clear();
}

int32_t SRCH_EndingCacheCallback(char* line, int16_t, WordQuery*) {
  if (line == nullptr || g_cache.index == nullptr || g_cache.text == nullptr) return 0;
  // Four key letters 'a' to 'p' first; anything shorter or else is no ending entry.
  int digits[4];
  // Four key letters 'a' to 'p' must come first; a line that does not start that way is skipped.
  for (int i = 0; i < 4; ++i)
    if (line[i] == 0 || (digits[i] = KeyDigit(line[i])) < 0) return 0;
  const char* text = line + 4;
  const size_t length = std::strcspn(text, "\t\n");
  // The first two letters give the code: "cb.." is 2 * 16 + 1 = 0x21. The index keeps the start of
  // the latest run opened for a code.
  const uint8_t code = static_cast<uint8_t>(digits[0] * 16 + digits[1]);
  if (code != g_cache.current) {
    AppendZero(g_cache.text);  // closes the previous run with an empty string
    g_cache.current = code;
    g_cache.index[code] = static_cast<uint32_t>(ENG_TextLength(g_cache.text));
  }
  // std::string(line, 2) is the two code letters, so the same ending under one code is stored
  // once.
  const std::string key = std::string(line, 2) + '\t' + std::string(text, length);
  if (!g_cache.keys.insert(key).second) return 0;
  ENG_AppendBytes(g_cache.text, text, static_cast<int32_t>(length));
  AppendZero(g_cache.text);
  // Always 0, so the enumeration goes on over every line.
  return 0;
}

void SRCH_EndingCacheEnd() {
  // The final zero closes the last run; the state is then reset so the callback ignores later
  // lines.
  if (g_cache.text != nullptr) AppendZero(g_cache.text);
  g_cache = CacheBuild{};
}

bool SRCH_BuildEndingCache(DictDescriptor* d) {
  // The cache is built once per dictionary; a cache already in place counts as success.
  if (d->searchCache != nullptr) return true;
  // calloc zeroes the index, so codes without endings read 0, meaning no run.
  auto* index = static_cast<uint32_t*>(std::calloc(kEndingIndexCount, sizeof(uint32_t)));
  if (index == nullptr) return false;
  if (bound::NwBP == nullptr || bound::NwBP(&d->searchCacheList) < 0) {
    std::free(index);
    return false;
  }
  // The index is kept even when the endings list or the query is missing; searches then try bare
  // stems only.
  d->searchCache = index;
  const WordList* endings = d->list0x800;
  if (endings == nullptr || endings->data == nullptr) return true;  // bare stems only
  WordQuery* q = InWLS(nullptr, d->terminations, d->prefixText, d->table0x40, nullptr);
  if (q == nullptr) return true;
  SRCH_EndingCacheBegin(index, &d->searchCacheList);
  char word[kWQWordBufferSize] = {};
  int32_t hits = 0;
  WL_EnumerateEntries(q, endings, nullptr, word, endings->data, endings->data + endings->dataSize,
                      &hits, SRCH_EndingCacheCallback);
  SRCH_EndingCacheEnd();
  EnWLS(q);
  return true;
}

// ---- The search proper ----

void SRCH_EntrySetUp(const SearchPassSetUp& setUp) {
  // Copies the set-up and resets the hit count; the scorer gets the mode, the whole pattern and
  // the tolerance.
  g_pass.s = setUp;
  g_pass.hits = 0;
  SRCH_ScorerSetUp(setUp.mode, setUp.wholePattern);
  SRCH_ScorerSetTolerance(setUp.tolerance);
}

int32_t SRCH_PassHits() { return g_pass.hits; }

namespace {
int32_t g_lastPasses = 0;
}

int32_t SRCH_LastSearchPasses() { return g_lastPasses; }

int32_t SRCH_EntryCallback(char* line, int16_t, WordQuery*) {
  const SearchPassSetUp& s = g_pass.s;
  if (line == nullptr || s.descriptor == nullptr || s.output == nullptr) return 0;
  char* tab = std::strchr(line, '\t');
  if (tab == nullptr) return 0;
  // '+' in the stem becomes '-' in place, in the line the enumeration passed.
  for (char* c = line; c < tab; ++c)
    if (*c == '+') *c = '-';
  // The code bytes after "\t/" are read as raw bytes; b is only read when a is not 0.
  const uint8_t a = tab[1] == '/' ? U(tab[2]) : 0;
  const uint8_t b = a != 0 ? U(tab[3]) : 0;
  if (s.colonFlag && DrawFilterRefuses(a, b)) return 0;
  const size_t stemLength = static_cast<size_t>(tab - line);
  if (stemLength == 0 || stemLength >= kMorphFormSize) return 0;
  const char* run = nullptr;
  // A run is used only for codes up to kSearchLastInflected whose offset is set and lies inside
  // the cached text.
  if (s.endingIndex != nullptr && a <= kSearchLastInflected && s.endingIndex[a] != 0 &&
      s.endingText != nullptr &&
      static_cast<int32_t>(s.endingIndex[a]) < ENG_TextLength(s.endingText))
    run = s.endingText->data + s.endingIndex[a];
  const char* runEnd = run != nullptr ? s.endingText->data + ENG_TextLength(s.endingText) : nullptr;
  const int32_t kind = static_cast<int32_t>(s.mode) << kScoreModeShift;
  int32_t answer = 0;
  char candidate[kMorphFormSize];
  const char* ending = run;
  // Without a run the loop makes one candidate, the bare stem. With one, it tries each ending
  // until the run's empty string; an ending "." stands for the bare stem.
  for (;;) {
    size_t endingLength = 0;
    if (ending != nullptr) {
      endingLength = strnlen(ending, static_cast<size_t>(runEnd - ending));
      if (endingLength == 0) break;  // the run's empty string
    }
    std::memcpy(candidate, line, stemLength);
    size_t n = stemLength;
    const bool bare = ending == nullptr || (endingLength == 1 && ending[0] == '.');
    // An ending that does not fit the buffer is not appended; n then stays at the stem length,
    // fits is false and the candidate is not scored.
    if (!bare && n + endingLength < sizeof candidate) {
      std::memcpy(candidate + n, ending, endingLength);
      n += endingLength;
    }
    candidate[n] = 0;
    const bool fits = bare || n > stemLength;
    const int16_t score =
        fits ? SRCH_ScoreCandidate(s.pattern, s.patternLength, candidate, kind) : int16_t(0);
    if (score != 0) {
      char work[kMorphFormSize];
      // The analysis gets a copy, so candidate still holds the form for IsPatternItself and
      // WriteHit.
      std::memcpy(work, candidate, n + 1);
      uint8_t analyses[kAnalysisListSize];
      uint8_t forms[kFormBytesSize];
      int32_t consumed = 0;
      const int32_t r =
          MORPH_AnalyseInDict(s.descriptor, work, analyses, forms, &consumed, kAnalysisNoCallback);
      const bool confirmed = (r & kAnalysisCodeMask) == kAnalysisKnown;
      if (confirmed && !((s.outputWord & kOutNotThePattern) && IsPatternItself(candidate))) {
        ++answer;
        // The walk stops only on the stop value itself; the pass counts this last hit
        // (SRCH_PassHits), since the stop value carries no count.
        if (!WriteHit(candidate, score)) return kWQStopAll;
      }
    }
    if (ending == nullptr) break;
    // With kOutBareStems, or position groups with a colon, only the first candidate is tried.
    if ((s.outputWord & kOutBareStems) || (s.mode == kModePositionGroups && s.colonFlag)) break;
    ending += endingLength + 1;
    if (ending >= runEnd) break;
  }
  // Number of confirmed candidates from this entry.
  return answer;
}

int16_t SpFd(int16_t index, char* text, TextBuffer* output, int32_t options) {
  if (text == nullptr) return kSearchNoMode;
  char* s = text;
  int32_t opts = 0;
  // Options apply only when the text starts with '/'; otherwise they are ignored.
  if (*s == '/') {
    opts = options;
    ++s;
  }
  ParsedPattern p = Parse(s);
  DictDescriptor* d = DICT_Get(index);
  if (d == nullptr) return kSearchBadIndex;
  // Without a selected mode or a listing, the pattern needs a '?' to be searched.
  if (!p.listing && !p.modeSelected && std::strchr(p.pattern, '?') == nullptr) return kSearchNoMode;
  if (d->openCount == 0 || d->mainList == nullptr) return kSearchNotOpen;
  // A null output answers done without building the cache.
  if (output == nullptr) return kSearchDone;
  if (!SRCH_BuildEndingCache(d)) return kSearchNoMemory;

  g_lastPasses = 0;
  int32_t hits = 0;
  if (p.listing) {
    // A pattern starting with 'L' lists list0x400, any other the main list; the query is the rest
    // after that first character.
    const WordList* list = p.pattern[0] == 'L' ? d->list0x400 : d->mainList;
    const char* query = p.pattern[0] != 0 ? p.pattern + 1 : "";
    if (list != nullptr && list->data != nullptr) {
      if (WordQuery* q = InWLS(query, d->terminations, d->prefixText, d->table0x40, output)) {
        char word[kWQWordBufferSize] = {};
        WL_EnumerateEntries(q, list, nullptr, word, list->data, list->data + list->dataSize, &hits,
                            nullptr);
        EnWLS(q);
      }
    }
  } else if (p.mode == kModeRandomWord) {
    // Returns at once, so random words are never sorted.
    SRCH_RandomWord(d, d->mainList, output);
    return kSearchDone;
  } else {
    const uint8_t* table =
        FoldedMode(p.mode) ? ENG_CharTables().folding : ENG_CharTables().lowerCase;
    for (char* c = p.pattern; *c != 0; ++c) *c = static_cast<char>(table[U(*c)]);
    int32_t outputWord = 0;
    // outputWord packs the extra column (dictionary index or blank), the flags and the hit limit's
    // byte for the callback.
    if (opts & kSearchDictColumn)
      outputWord = kOutInfoDict | ((index & 0xFF) << kOutDictShift);
    else if (opts & kSearchBlankColumn)
      outputWord = kOutInfoBlank;
    if (opts & kSearchNotThePattern) outputWord |= kOutNotThePattern;
    if (opts & kSearchBareStems) outputWord |= kOutBareStems;
    outputWord |= (p.hitLimit & 0xFF) << kOutLimitShift;
    int32_t tolerance = kToleranceFirst;
    if (p.mode == kModeApproximate) SRCH_ApproxMemoBegin();
    for (;;) {
      // Each pass starts a fresh SearchPassSetUp; the scorer sees p.whole again, including a digit
      // raised by the previous pass.
      SRCH_ApproxMemoRewind();
      SearchPassSetUp setUp{
          p.whole,
          p.pattern,
          static_cast<int16_t>(std::min<size_t>(std::strlen(p.pattern), INT16_MAX)),
          p.mode,
          p.colon,
          output,
          static_cast<const uint32_t*>(d->searchCache),
          &d->searchCacheList,
          tolerance,
          outputWord,
          d};
      SRCH_EntrySetUp(setUp);
      WordQuery* q = InWLS("-GE-X0-HH", d->terminations, d->prefixText, d->table0x40, nullptr);
      // A pass whose query cannot be made ends the loop without being counted.
      if (q == nullptr) break;
      ++g_lastPasses;
      char word[kWQWordBufferSize] = {};
      int32_t sum = 0;
      const WordList* list = d->mainList;
      WL_EnumerateEntries(q, list, nullptr, word, list->data, list->data + list->dataSize, &sum,
                          SRCH_EntryCallback);
      EnWLS(q);
      hits = SRCH_PassHits();
      // Approximate search clears the output and retries with a higher tolerance until more than
      // kApproxEnoughLines hits or a tolerance above 50.
      if (p.mode == kModeApproximate) {
        if (hits > kApproxEnoughLines || tolerance > 50) break;
        ClearOutput(output);
        tolerance += kToleranceStep;
        continue;
      }
      // A widening draw with too few hits raises its slack digit in place, up to kDrawLastSlack,
      // clears the output and searches again.
      if (p.mode == kModeWideningDraw && hits < kDrawEnoughLines) {
        char* digit = WideningDigit(p.whole);
        if (digit != nullptr && *digit < kDrawLastSlack) {
          ++*digit;
          ClearOutput(output);
          continue;
        }
      }
      break;
    }
    SRCH_ApproxMemoEnd();
  }
  int16_t result = kSearchDone;
  // Counts are answered negated and capped at 32768, which still fits int16: 5 hits give -5.
  if (opts & kSearchCountResult) result = static_cast<int16_t>(-std::min(hits, 32768));
  // After sorting, the count becomes the number of distinct lines; position groups are never
  // sorted.
  if (!(opts & kSearchUnsorted) && ENG_TextLength(output) > 0 && p.mode != kModePositionGroups) {
    const int32_t lines =
        SortOutput(d, output, p.mode, p.listing, p.gridOption, p.pattern,
                   static_cast<int16_t>(std::min<size_t>(std::strlen(p.pattern), INT16_MAX)));
    if (opts & kSearchCountResult) result = static_cast<int16_t>(-std::min(lines, 32768));
  }
  return result;
}
