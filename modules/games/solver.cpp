/*
 * Runs the pattern search of each listed dictionary through the sibling SpFd into one output
 * buffer, then applies the optional steps in a fixed order: sort, category filter, grouping by
 * base form. Each step reads the buffer's current text as lines, rewrites the whole buffer and
 * returns the new line or group count, which the next step takes in. A step whose sibling function
 * is missing hands back the count it was given and leaves the text alone. The alphabetical order
 * compares only the word before the first TAB: folded, then lowered, then raw.
 */
#include "modules/games/solver.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "modules/games/game_tables.h"
#include "modules/games/games_engine.h"

namespace {

// Goes after "/:" in each query, so the pattern "ab" becomes "/:7ab".
constexpr char kSolveQueryMode = '7';
constexpr int32_t kSpFdMode = 7;
// Written before the prefix byte in each group header when the flags' top byte is not 0.
constexpr uint8_t kGroupMarkA = 0x04, kGroupMarkB = 0x0B;

// Splits at line feeds, and a final line feed adds no empty line, so "a\nb\n" and "a\nb" both give
// {"a","b"} and empty text gives none. An empty line inside the text stays as an empty string.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Every line gets a line feed, so text whose last line lacked one gains it.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// The word of a result line and its dictionary (the low 7 bits of the byte after the word).
void WordAndDictionary(const std::string& line, std::string* word, int16_t* dictionary) {
  // A line without TAB or line feed is all word with dictionary 0, and so is a line whose TAB is
  // its last byte.
  const size_t end = line.find_first_of("\t\n");
  *word = line.substr(0, end);
  *dictionary = (end != std::string::npos && end + 1 < line.size())
                    ? int16_t(uint8_t(line[end + 1]) & 0x7F)
                    : 0;
}

// Stops at the first byte of value 10 or below, NUL, TAB and line feed among them, so "abc\tz" and
// "abc\ta" have the same key "abc".
size_t KeyLength(const char* s) {
  size_t n = 0;
  while (uint8_t(s[n]) > 10) ++n;
  return n;
}

// Bytes are compared after mapping through the 256-entry table; when one key is a prefix of the
// other the shorter sorts first, "ab" before "abc".
int CompareThrough(const char* a, size_t na, const char* b, size_t nb, const uint8_t* table) {
  const size_t n = std::min(na, nb);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t x = table[uint8_t(a[i])], y = table[uint8_t(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

}  // namespace

// With no TAB or one TAB the first field is the base form. The code text must fill the 10 bytes
// after the second TAB, and the size test comes first so the digit checks never index past it.
// "plural of\thouse\t0x41 00 02" gives "house"; "manger\tv\t0x10\tk1" has 7 bytes there and gives
// "manger".
std::string_view BaseFormOfLine(std::string_view line) {
  line = line.substr(0, line.find('\n'));
  const size_t first = line.find('\t');
  if (first == std::string_view::npos) return line;
  const size_t second = line.find('\t', first + 1);
  if (second != std::string_view::npos) {
    const std::string_view code = line.substr(second + 1, 10);
    auto hex = [&](size_t i) { return std::isxdigit(static_cast<unsigned char>(code[i])) != 0; };
    const bool codeText = code.size() == 10 && code[0] == '0' && code[1] == 'x' && hex(2) &&
                          hex(3) && (code[4] == ' ' || code[4] == '*') && hex(5) && hex(6) &&
                          code[7] == ' ' && hex(8) && hex(9);
    if (codeText) return line.substr(first + 1, second - first - 1);
  }
  return line.substr(0, first);
}

// Keys of unequal length are always decided by the fold pass, so the raw-byte pass runs over whole
// keys. "Ete" and "ete" tie twice, then 'e' (0x65) beats 'E' (0x45), so "ete" sorts first.
int CompareSolutionLines(const char* a, const char* b) {
  const size_t na = KeyLength(a), nb = KeyLength(b);
  if (int c = CompareThrough(a, na, b, nb, GameFoldTable())) return c;
  if (int c = CompareThrough(a, na, b, nb, GameLowerTable())) return c;
  // Last, the raw bytes: the line with the greater byte first.
  for (size_t i = 0; i < std::min(na, nb); ++i) {
    if (a[i] != b[i]) return uint8_t(a[i]) > uint8_t(b[i]) ? -1 : 1;
  }
  return 0;
}

int32_t SolvePattern(const GameSiblings& siblings, const int16_t* dictionaries, int32_t flags,
                     const char* pattern, TextBuffer* output) {
  if (siblings.SpFd == nullptr || pattern == nullptr || output == nullptr) return 0;
  std::vector<int16_t> ids;
  if (dictionaries == nullptr) {
    ids.push_back(0);
  } else {
    // The leading count is clamped to 0..kSolveMaxDictionaries, so a negative count searches
    // nothing; {3, 0, 3, 4} searches 0, 3 and 4.
    const int n = std::clamp<int>(dictionaries[0], 0, kSolveMaxDictionaries);
    ids.assign(dictionaries + 1, dictionaries + 1 + n);
  }
  int32_t count = 0;
  for (int16_t id : ids) {
    // The search may rewrite its pattern: each dictionary gets a fresh copy.
    std::string query = std::string("/:") + kSolveQueryMode + pattern;
    const int16_t answer = siblings.SpFd(id, query.data(), output, kSpFdMode);
    // Only negative answers count as found lines: answers -1, -2 and 1 give 3.
    if (answer < 0) count += -int32_t(answer);
  }
  // Each step runs only while lines remain.
  if (count != 0 && (flags & kSolveSortMask) != 0) count = SortSolutions(output, count, flags);
  if (count != 0 && (flags & kSolveCategoryMask) != 0) {
    count = FilterSolutionsByCategory(siblings, output, count, flags);
  }
  if (count != 0 && (flags & kSolveGroupByLemma) != 0) {
    count = GroupSolutionsByLemma(siblings, output, count, flags);
  }
  return count;
}

int32_t SortSolutions(TextBuffer* output, int32_t count, int32_t flags) {
  const int32_t order = flags & kSolveSortMask;
  // Any other order value leaves text and count as they came, so 0x2000 returns a claimed 99
  // unchanged.
  if (order != kSolveSortAlphabetical && order != kSolveSortShortFirst &&
      order != kSolveSortLongFirst) {
    return count;
  }
  // The lines the text really holds are sorted, whatever count the searches claimed.
  std::vector<std::string> lines = Lines(games::BufferText(output));
  std::stable_sort(lines.begin(), lines.end(), [order](const std::string& a, const std::string& b) {
    // Lengths are of whole lines, TAB and data included; on equal length the alphabetical order
    // decides, and stable_sort keeps lines comparing equal, such as one word from two
    // dictionaries, in search order.
    if (order != kSolveSortAlphabetical && a.size() != b.size()) {
      return order == kSolveSortShortFirst ? a.size() < b.size() : a.size() > b.size();
    }
    return CompareSolutionLines(a.c_str(), b.c_str()) < 0;
  });
  // Only byte-identical lines that end up next to each other merge: "beta" and "Beta" both stay,
  // while a repeated "ab\t\x01" becomes one.
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  games::SetText(output, Join(lines));
  return int32_t(lines.size());
}

int32_t FilterSolutionsByCategory(const GameSiblings& siblings, TextBuffer* output, int32_t count,
                                  int32_t flags) {
  if (siblings.gSfA == nullptr || siblings.okFT == nullptr) return count;
  struct Asked {
    int32_t bit;
    int16_t category;
  };
  constexpr Asked kAsked[] = {{kSolveNoun, 1},      {kSolveAdjective, 2}, {kSolveVerb, 3},
                              {kSolveCategory6, 6}, {kSolveCategory5, 5}, {kSolveCategory7, 7}};
  // Category numbers follow kAsked's order; with no category bit set nothing is asked and every
  // line is dropped.
  std::vector<int16_t> categories;
  for (const Asked& a : kAsked) {
    if (flags & a.bit) categories.push_back(a.category);
  }
  std::vector<std::string> kept;
  for (const std::string& line : Lines(games::BufferText(output))) {
    std::string word;
    int16_t dictionary = 0;
    WordAndDictionary(line, &word, &dictionary);
    // Zeroed per line, so a word gSfA leaves unanswered reads as having no analyses.
    uint8_t analyses[kAnalysisBufferSize] = {};
    int16_t found = 0;
    AnalysisRequest request{&dictionary, word.data(), 0, &found, analyses, 0};
    siblings.gSfA(request);
    bool keep = false;
    if (found != 0) {
      // Each analysis is 4 bytes after the count byte; the cap means at most 61 of the 256 bytes
      // are read, so a count of 40 still reads 15.
      const int n = std::min<int>(analyses[0], kMaxAnalyses);
      for (int k = 0; k < n && !keep; ++k) {
        for (int16_t category : categories) {
          // Only the verb category takes the wider test, and only with kSolveVerbWider set.
          const int32_t test =
              (category == 3 && (flags & kSolveVerbWider)) ? kKindTestWider : kKindTestFlags;
          if (siblings.okFT(dictionary, analyses + 1 + 4 * k, &category, test) != 0) {
            keep = true;
            break;
          }
        }
      }
    }
    if (keep) kept.push_back(line);
  }
  // The kept lines replace the buffer in their old order; the count passed in plays no part in the
  // result.
  games::SetText(output, Join(kept));
  return int32_t(kept.size());
}

int32_t GroupSolutionsByLemma(const GameSiblings& siblings, TextBuffer* output, int32_t count,
                              int32_t flags) {
  if (siblings.BdFLwO == nullptr) return count;
  // The flags' top byte: 0x41000000 gives 'A', written after the two marks in each header.
  const char prefix = char((uint32_t(flags) >> 24) & 0xFF);
  std::string text;
  int32_t groups = 0;
  std::string groupWord, lastBase;
  int16_t lastDictionary = -1;
  for (const std::string& line : Lines(games::BufferText(output))) {
    std::string word;
    int16_t dictionary = 0;
    WordAndDictionary(line, &word, &dictionary);
    games::ScratchBuffer bases;
    // If no scratch buffer can be made the loop stops, and the text built so far still replaces
    // the output.
    if (!bases.ok()) break;
    std::string writable = word;
    siblings.BdFLwO(dictionary, writable.data(), 0, bases.get(), kGroupBaseFormOptions, 0);
    const std::vector<std::string> baseLines = Lines(games::BufferText(bases.get()));
    // A word with no base forms is dropped and opens no group.
    if (baseLines.empty()) continue;
    // A group opens only when the word differs from the current group's, so one word found in two
    // dictionaries in a row shares a group.
    if (groups == 0 || word != groupWord) {
      if (groups > 0) text += '\n';
      if (prefix != 0) {
        text += char(kGroupMarkA);
        text += char(kGroupMarkB);
        text += prefix;
      }
      char number[32];
      // Group numbers run from 1, giving headers such as "1 :  mange\t\tmange".
      std::snprintf(number, sizeof number, "%ld :  ", long(++groups));
      text += number;
      text += word + "\t\t" + word + "\n";
      groupWord = word;
    }
    for (const std::string& baseLine : baseLines) {
      const std::string base(BaseFormOfLine(baseLine));
      // Skips a base form equal to the last one written in the same dictionary, even across
      // groups: after "mangeons" writes "manger" from dictionary 1, "mange" in dictionary 1 skips
      // it but dictionary 2 writes it again.
      if (base == lastBase && dictionary == lastDictionary) continue;
      text += "  " + baseLine + "\n";
      lastBase = base;
      lastDictionary = dictionary;
    }
  }
  games::SetText(output, text);
  return groups;
}
