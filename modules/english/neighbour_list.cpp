/*
 * Builds the dictionary window's browse list and formats description lines. BdAL checks its
 * arguments in a fixed order and takes the word and code text from the chosen source line. It
 * collects neighbour forms with MORPH_NeighbourForms, drops duplicate lines, sorts them by
 * SRCH_NeighbourKey plus the line in the dictionary's code order, and keeps a window around the
 * word's line. FormatLine turns each kept "word\tcodes" line into four tab-separated columns,
 * optionally through the proper-name callback. The answer is the word's line, moved to the first
 * nearby line of the same word whose code fits the source item's code.
 */
#include "modules/english/neighbour_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "interfaces/english_search.h"
#include "modules/english/char_tables.h"
#include "modules/english/code_descriptions.h"
#include "modules/english/code_forms.h"
#include "modules/english/engine_calls.h"
#include "modules/english/neighbour_forms.h"
#include "modules/english/search_lines.h"
#include "modules/english/word_lookup.h"
#include "platform/text/text_fold.h"

namespace {

uint8_t U(char c) { return static_cast<uint8_t>(c); }

// Upper bound on callback calls for one line, so a callback that never answers state 0 still
// stops.
constexpr uint8_t kTypoApostrophe = 0x92;
constexpr int kCsmAALMaxCalls = 64;
// Number of lines, counting the word's own line, searched for a fitting code.
constexpr int kAnswerLookahead = 10;

// Empty lines, including the one after a trailing newline, are dropped; a last line without a
// newline is kept.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The n-th field, counting from 1, between TABs; "" when the line has fewer fields. For the last
// field find gives npos, and substr then takes the rest of the line.
std::string Field(const std::string& line, int n) {
  size_t at = 0;
  for (int i = 1; i < n; ++i) {
    at = line.find('\t', at);
    if (at == std::string::npos) return "";
    ++at;
  }
  return line.substr(at, line.find('\t', at) - at);
}

// The line formatter: one description line (or one per proper-name alternative).
void FormatLine(DictDescriptor* d, const std::string& line, TextBuffer* out, int32_t options,
                CsmAALFunction csm) {
  // A line without a TAB writes nothing.
  const size_t tab = line.find('\t');
  if (tab == std::string::npos) return;
  const std::string stored = line.substr(0, tab);
  std::string codes = line.substr(tab + 1);
  if (!codes.empty() && codes[0] == '/') codes.erase(0, 1);
  // "41 01 00 " becomes "0x41 01 00": leading '/' removed, "0x" put in front, trailing spaces
  // trimmed by the loop below.
  std::string codeText = "0x" + codes;
  while (!codeText.empty() && codeText.back() == ' ') codeText.pop_back();
  // The stored word is kept unchanged for the fourth column; the display form turns "rock'n+roll"
  // into "rock" 0x92 "n-roll".
  std::string display = stored;
  for (char& c : display) {
    if (c == '+') c = '-';
    if (c == '\'') c = static_cast<char>(kTypoApostrophe);
  }
  // strtoul stops at the first space, so "0x41 01 00" gives 0x41; only the low byte is kept.
  const uint32_t code = static_cast<uint32_t>(std::strtoul(codeText.c_str(), nullptr, 16)) & 0xFF;
  // For a code above kCodeLastInflected, the first list0x2 hit for the query carrying the code
  // replaces characters 5 and 6 of codeText, the second byte's two hex digits in "0xAA BB", with
  // the hit's characters five and six after its TAB, that is its own second byte.
  if (code > kCodeLastInflected && d->list0x2 != nullptr) {
    char query[48];
    std::snprintf(query, sizeof query, "-GE-X0-B.\t/%02x@", code);
    const std::vector<std::string> hits = SRCH_QueryLines(d, query, d->list0x2, ".");
    for (const std::string& hit : hits) {
      const size_t mark = hit.find("\t/");
      if (mark == std::string::npos || hit.size() < mark + 7 || codeText.size() < 7) continue;
      codeText[5] = hit[mark + 5];
      codeText[6] = hit[mark + 6];
      break;
    }
  }
  std::string description;
  if (options & kBrowseExtraBytes) {
    // The bytes after the code's three numbers.
    description = codeText.size() > 13 ? codeText.substr(13) : "";
  } else {
    // The grammar description comes from CODE_DescribeGrammar on the stored word and the code
    // text, in plain form when kBrowsePlain is set.
    ScratchBuffer grammar;
    CODE_DescribeGrammar(d, stored.c_str(), codeText.c_str(), grammar.get(),
                         (options & kBrowsePlain) ? kGrammarPlain : 0);
    description = SRCH_Text(grammar.get());
  }
  if (options & kBrowseMarkColumn) description += "\x03 ";
  // Without a callback each input line gives exactly one output line.
  if (csm == nullptr) {
    SRCH_Append(out, display + "\t" + description + "\t" + codeText + "\t" + stored + "\n");
    return;
  }
  // Each call gets fresh copies of the four fields, which it may rewrite, and the current state,
  // starting at 1. A line is written after every call, including the one that answers 0, and the
  // loop also ends after kCsmAALMaxCalls calls. snprintf cuts each field to the buffer size, and
  // the last byte of each buffer is zeroed after the call, so every field read back is terminated.
  int32_t state = 1;
  for (int calls = 0; calls < kCsmAALMaxCalls && state != 0; ++calls) {
    char word[kCsmAALLineSize] = {}, info[kCsmAALLineSize] = {}, text[kCsmAALLineSize] = {},
         original[kCsmAALLineSize] = {};
    std::snprintf(word, sizeof word, "%s", display.c_str());
    std::snprintf(info, sizeof info, "%s", description.c_str());
    std::snprintf(text, sizeof text, "%s", codeText.c_str());
    std::snprintf(original, sizeof original, "%s", stored.c_str());
    state = csm(state, word, info, text, original, (options & kBrowseExtraBytes) ? 1 : 0);
    word[kCsmAALLineSize - 1] = info[kCsmAALLineSize - 1] = 0;
    text[kCsmAALLineSize - 1] = original[kCsmAALLineSize - 1] = 0;
    SRCH_Append(out, std::string(word) + "\t" + info + "\t" + text + "\t" + original + "\n");
  }
}

struct CodeNumbers {
  uint32_t n1, n2, n3;
};
CodeNumbers Numbers(const std::string& codeText) {
  const CodeTextNumbers n = CODE_ReadCodeText(codeText.c_str());
  return {n.n1, n.n2, n.n3};
}

// Whether a candidate's code text fits the source item's.
bool CodeFits(const DictDescriptor* d, const std::string& item, const std::string& candidate) {
  // The item's numbers choose the rule. If its first byte has bit 7, the candidate's must too, and
  // then its second byte must share bit 7 or else bit 3 when the item's has it; so item "0x82 08
  // 00" fits "0x82 08 11 01" but not "0x81 00 11 01".
  const CodeNumbers a = Numbers(item), b = Numbers(candidate);
  if (a.n1 & 0x80) {
    if (!(b.n1 & 0x80)) return false;
    if (a.n2 & 0x80) return (b.n2 & 0x80) != 0;
    if (a.n2 & 0x08) return (b.n2 & 0x08) != 0;
    return true;
  }
  // First byte 0x40 to 0x7F: the code texts must agree on their first 7 characters ("0x41 01"), or
  // only 6 when the item's second byte starts with '8'.
  if ((a.n1 >> 6) == 1) {
    const size_t n = item.size() >= 6 && item[5] == '8' ? 6 : 7;
    return item.compare(0, n, candidate, 0, n) == 0 && candidate.size() >= n && item.size() >= n;
  }
  // First byte 4 to 7: the same first byte, and the candidate's third number equal to the item's
  // second.
  if (a.n1 >= 4 && a.n1 <= 7) return b.n1 == a.n1 && b.n3 == a.n2;
  // First byte 3, when the main list marks code 3: the item's second byte is compared with bit 7
  // cleared, so "0x03 85" is compared as "0x03 05".
  if (a.n1 == 3 && d->mainList != nullptr && WL_CodeIsMarked(d->mainList, 3)) {
    char cleared[8];
    std::snprintf(cleared, sizeof cleared, "%02x", a.n2 & 0x7F);
    std::string itemCleared = item;
    if (itemCleared.size() >= 7) itemCleared.replace(5, 2, cleared);
    return itemCleared.compare(0, 7, candidate, 0, 7) == 0;
  }
  return a.n1 == b.n1;
}

// Orders texts with the space before every letter: the dictionary's codes, space as 0.
std::string OrderCodes(const DictDescriptor* d, const std::string& text) {
  // A character without a code counts as 1, which still sorts after the space's 0.
  std::string out;
  for (char ch : text) {
    const uint8_t c = U(ch);
    out += static_cast<char>(c == ' ' ? 0 : (d->charToCode[c] != 0 ? d->charToCode[c] : 1));
  }
  return out;
}

}  // namespace

// Only the word before the TAB forms the key. Each character is folded, and characters whose
// folded class is not kClassLower are left out, so "sugar+plum" gives "sugarplum". The folded
// bytes 0x9C and 0xE6 become "oe" and "ae".
std::string SRCH_NeighbourKey(const std::string& line) {
  const CharTableSet& t = ENG_CharTables();
  const size_t tab = line.find('\t');
  const std::string word = line.substr(0, tab);
  std::string key;
  for (char ch : word) {
    // The size check comes before each append, so a two-letter expansion can pass 20; the resize
    // below cuts it back.
    if (key.size() >= kBrowseKeySize) break;
    const uint8_t f = t.folding[U(ch)];
    if (f == 0x9C) {
      key += "oe";
    } else if (f == 0xE6) {
      key += "ae";
    } else if (t.classes[f] == kClassLower) {
      key += static_cast<char>(f);
    }
  }
  if (key.size() > kBrowseKeySize) key.resize(kBrowseKeySize);
  std::string codes = tab == std::string::npos ? "" : line.substr(tab + 1);
  if (!codes.empty() && codes[0] == '/') codes.erase(0, 1);
  const CodeTextNumbers n = CODE_ReadCodeText(("0x" + codes).c_str());
  // When the code's first byte has bit 7 and two places are left, a space and a variant letter
  // follow: 'a', 'b' when the second byte has bit 3, one letter later when it has bit 7. So 00
  // gives 'a', 08 'b' and 88 'c'.
  if ((n.n1 & 0x80) && key.size() + 2 <= kBrowseKeySize) {
    char variant = (n.n2 & 0x08) ? 'b' : 'a';
    if (n.n2 & 0x80) ++variant;
    key += ' ';
    key += variant;
  }
  // Short keys are padded with spaces to exactly kBrowseKeySize.
  key.resize(kBrowseKeySize, ' ');
  return key;
}

int32_t SRCH_FindWordLine(const char* text, const char* word, int32_t length, bool retry) {
  if (text == nullptr || word == nullptr || length <= 0) return 0;
  // The word is read up to length characters or its terminator, whichever comes first.
  std::string w(word, strnlen(word, static_cast<size_t>(length)));
  const std::vector<std::string> lines = SplitLines(text);
  // A line matches when its first characters (after one leading '.') equal the needle ignoring
  // case and are followed by a TAB or " ("; so "walk" does not match "walker\t...". Because head
  // has the needle's length, finding the needle at head's start means the whole head matches.
  auto find = [&lines](const std::string& needle) -> int32_t {
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      const size_t start = !l.empty() && l[0] == '.' ? 1 : 0;
      if (l.size() < start + needle.size()) continue;
      const std::string head = l.substr(start, needle.size());
      if (TXT_FindFolded(head.c_str(), needle.c_str()) != head.c_str()) continue;
      const std::string rest = l.substr(start + needle.size());
      if (rest.compare(0, 1, "\t") == 0 || rest.compare(0, 2, " (") == 0)
        return static_cast<int32_t>(i + 1);
    }
    return 0;
  };
  int32_t line = find(w);
  if (line == 0 && retry) {
    // Only one hyphen is changed per try, left to right: "a-b-c" tries "a+b-c", then "a-b+c",
    // never both together.
    for (size_t i = 0; i < w.size() && line == 0; ++i) {
      if (w[i] != '-') continue;
      std::string plus = w;
      plus[i] = '+';
      line = find(plus);
    }
  }
  return line;
}

void SRCH_DescribeWordCodes(DictDescriptor* d, const char* text, int32_t count, TextBuffer* output,
                            int32_t options) {
  // Only the kBrowsePlain bit of options is passed on and no callback is used, so the mark column
  // and the extra bytes never apply here.
  if (d == nullptr || text == nullptr || output == nullptr) return;
  const std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size() && static_cast<int32_t>(i) < count; ++i)
    FormatLine(d, lines[i], output, options & kBrowsePlain, nullptr);
}

int32_t BdAL(int16_t index, const void* context, EngineList* source, EngineList* destination,
             int32_t options, int32_t item, int32_t* answerLine) {
  // The checks run in this order, each returning its own error. With kBrowseFromItem an item
  // outside the source's lines (so any item of an empty source) is reported before the open and
  // empty checks.
  DictDescriptor* d = DICT_Get(index);
  if (d == nullptr) return kBrowseBadIndex;
  if (context == nullptr) return kBrowseNoContext;
  if (source == nullptr) return kBrowseNoSource;
  if (destination == nullptr) return kBrowseNoDestination;
  // Missing bound list functions are also reported as kBrowseNoSource.
  if (bound::kGLOb == nullptr || bound::kGCfL == nullptr || bound::kPDiL == nullptr)
    return kBrowseNoSource;
  const int32_t count = bound::kGLOb(source, kEngineListLineCount);
  const bool fromItem = (options & kBrowseFromItem) != 0;
  if (fromItem && (answerLine == nullptr || item < 1 || item > count)) return kBrowseBadItem;
  if (d->openCount == 0 || d->mainList == nullptr) return kBrowseNotOpen;
  if (count <= 0) return kBrowseSourceEmpty;
  const int32_t chosen = fromItem ? item : 1;
  char field[kCsmAALLineSize] = {};
  // Field 2 of the chosen line is the word and field 3 its code text; leading characters without a
  // code are skipped, so "!!" leaves no word.
  bound::kGCfL(source, chosen, 2, field, sizeof field);
  const char* word = field;
  while (*word != 0 && d->charToCode[U(*word)] == 0) ++word;
  if (*word == 0) return kBrowseNoWord;
  char itemCode[kCsmAALLineSize] = {};
  bound::kGCfL(source, chosen, 3, itemCode, sizeof itemCode);

  const CsmAALFunction csm = SRCH_ProperNameAlternatives(d);
  // 40 forms around the word, or 50 with kBrowseWideWindow.
  const int32_t window = (options & kBrowseWideWindow) ? kBrowseWideWindowSize : kBrowseWindow;
  ScratchBuffer collected;
  // The count answered is not used; the collected text alone is sorted.
  MORPH_NeighbourForms(d, word, window, collected.get(),
                       (options & kBrowseSpecialForms) ? kNeighbourSpecialForms : 0);

  // Sorted in memory by key, then line, space before every letter; duplicates once.
  struct Sorted {
    std::string order;
    std::string line;
  };
  std::vector<Sorted> sorted;
  std::set<std::string> seen;
  // Identical lines are kept once; the sort order is the key and then the line, both in the
  // dictionary's codes.
  for (const std::string& line : SplitLines(SRCH_Text(collected.get()))) {
    if (!seen.insert(line).second) continue;
    sorted.push_back({OrderCodes(d, SRCH_NeighbourKey(line) + line), line});
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Sorted& a, const Sorted& b) { return a.order < b.order; });
  std::string text;
  for (const Sorted& s : sorted) text += s.line + "\n";

  const int32_t wordLength = static_cast<int32_t>(std::strlen(word));
  const int32_t at = SRCH_FindWordLine(text.c_str(), word, wordLength, true);
  const int32_t total = static_cast<int32_t>(sorted.size());
  int32_t first = 0, last = total;
  if (total > window) {
    first = std::max(0, (at > 0 ? at - 1 : 0) - window);
    last = std::min(total, first + 2 * window);
  }
  ScratchBuffer described;
  // Kept lines are formatted with all the caller's options and the proper-name callback.
  for (int32_t i = first; i < last; ++i)
    FormatLine(d, sorted[static_cast<size_t>(i)].line, described.get(), options, csm);
  const std::string out = SRCH_Text(described.get());
  bound::kPDiL(destination, out.c_str(), static_cast<int32_t>(out.size()));
  const std::vector<std::string> lines = SplitLines(out);

  // Searched again in the formatted text, which can hold more lines than were kept when the
  // callback writes several; 1 when the word is not found.
  int32_t answer = SRCH_FindWordLine(out.c_str(), word, wordLength, true);
  if (answer == 0) answer = 1;
  if (answer <= static_cast<int32_t>(lines.size())) {
    // The first column, cut before " (" and lower-cased, so variants of one word compare equal.
    auto wordOf = [](const std::string& line) {
      std::string w = Field(line, 1);
      const size_t paren = w.find(" (");
      if (paren != std::string::npos) w.resize(paren);
      for (char& c : w) c = static_cast<char>(ENG_CharTables().lowerCase[U(c)]);
      return w;
    };
    const std::string base = wordOf(lines[static_cast<size_t>(answer - 1)]);
    // From the word's line, up to kAnswerLookahead lines of the same word are tried, and the first
    // whose code column fits the item's code becomes the answer; if none fits, the answer stays.
    for (int32_t i = answer;
         i < answer + kAnswerLookahead && i <= static_cast<int32_t>(lines.size()); ++i) {
      const std::string& l = lines[static_cast<size_t>(i - 1)];
      if (wordOf(l) != base) continue;
      if (CodeFits(d, itemCode, Field(l, 3))) {
        answer = i;
        break;
      }
    }
  }
  // The answer is only written back with kBrowseFromItem; the result is the number of lines sent
  // to the destination.
  if (fromItem) *answerLine = answer;
  return static_cast<int32_t>(lines.size());
}
