// Word-list queries: parsing, enumeration, default line filter and word look-up.
#include "modules/wordlist/word_query.h"

#include "modules/wordlist/word_list_nodes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Accepts hexadecimal digits of either case; it bounds the offsets read from termination records
// and the digits of the -J argument.
bool IsHex(uint8_t c) { return WL_IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Assumes IsHex(c) holds: 'b' gives 11 and 'F' gives 15.
int HexValue(uint8_t c) {
  if (WL_IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
// Upper-cases ASCII letters only, so option letters are read case-insensitively: "-b" acts like
// "-B".
uint8_t Upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

// A bounded text: appends past the capacity are dropped and remembered.
struct Text {
  // The caller's buffer, which must hold cap characters plus the terminating 0.
  char* buf;
  int cap;  // characters, without the terminating 0
  int len = 0;
  // Once set, stays set: callers test it after a series of Adds to drop a truncated text.
  bool overflow = false;
  Text(char* b, int c) : buf(b), cap(c) { buf[0] = 0; }
  // Continues a text already holding `length` characters.
  Text(char* b, int c, int length) : buf(b), cap(c), len(length) { buf[len] = 0; }
  // Copies only what still fits. With cap 5, len 3 and n 4, two characters are copied, len becomes
  // 5 and overflow is set; the text stays 0-terminated either way.
  void Add(const char* s, size_t n) {
    if (n > static_cast<size_t>(cap - len)) {
      overflow = true;
      n = static_cast<size_t>(cap - len);
    }
    std::memcpy(buf + len, s, n);
    len += static_cast<int>(n);
    buf[len] = 0;
  }
  void Add(const char* s) { Add(s, std::strlen(s)); }
  void Add(char c) { Add(&c, 1); }
  // Writes two lower-case hex digits, so 0x3A becomes "3a"; the third byte of h holds snprintf's
  // 0.
  void Hex(uint8_t b) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", b);
    Add(h, 2);
  }
};

// Folds a text to base letters, expanding the oe and ae ligatures.
void FoldInto(const char* src, Text& out) {
  // A ligature adds two characters for one, so the folded text can be longer than its source; out
  // truncates it and records the overflow.
  for (const char* p = src; *p; ++p) {
    uint8_t c = WL_Fold(static_cast<uint8_t>(*p));
    if (c == 0x9C)
      out.Add("oe");
    else if (c == 0xE6)
      out.Add("ae");
    else
      out.Add(static_cast<char>(c));
  }
}

// The word of the buffer as shown: digits decoded, or written backwards.
void OutputWord(const WordQuery* q, const char* word, Text& out) {
  // The buffer holds exactly wordLength characters of the current word.
  const int n = q->wordLength;
  // Written backwards from the last character down to skipLeading; digit escapes are not decoded
  // in this direction.
  if (q->reversed) {
    for (int i = n - 1; i >= q->skipLeading; --i) out.Add(word[i]);
    return;
  }
  // With -C, skipLeading is 1 and the first character of the word is not shown.
  for (int i = q->skipLeading; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(word[i]);
    // An escape byte followed by a digit shifted by kDigitLetterOffset shows as that digit alone,
    // and both bytes are used up; a lone escape at the end is copied unchanged.
    if (c == kDigitEscape && i + 1 < n && word[i + 1] >= '0' + kDigitLetterOffset &&
        word[i + 1] <= '9' + kDigitLetterOffset) {
      out.Add(static_cast<char>(word[i + 1] - kDigitLetterOffset));
      ++i;
    } else {
      out.Add(static_cast<char>(c));
    }
  }
}

// Appends the ending that the entry's first byte selects, either written in the record itself or
// found in the prefix text.
void AddTermination(const WordQuery* q, const uint8_t* entry, int32_t len, Text& out) {
  // Records are kWQTerminationRecordSize bytes each and are indexed by entry[0], so the table
  // needs a record for every byte value from 0 to 255.
  const uint8_t* rec = q->terminations + kWQTerminationRecordSize * entry[0];
  // Zero-filled, so an ending copied without its 0 is still terminated.
  char ending[kWQTerminationEndingMax + 2] = {};
  // A record that starts with a character holds the ending itself, up to six characters.
  if (rec[0] != 0) {
    size_t n = 0;
    while (n < kWQTerminationEndingMax && rec[n]) ++n;
    std::memcpy(ending, rec, n);
  } else if (rec[1] == '_' && q->prefixText) {
    uint32_t offset = 0;
    // Reads at most five digits (record bytes 2 to 6) and stops at the first byte that is not hex.
    for (int i = 2; i < kWQTerminationRecordSize && IsHex(rec[i]); ++i)
      offset = offset * 16 + static_cast<uint32_t>(HexValue(rec[i]));
    // The offset comes from the dictionary's file: it must stay inside the prefix text, whose
    // sub-tables past the first are reached only when its length is known.
    const size_t length = q->prefixTextLength > 0 ? static_cast<size_t>(q->prefixTextLength) - 1
                                                  : std::strlen(q->prefixText);
    // An offset equal to the length points at the final 0, where the search finds nothing.
    if (offset > length) return;
    char key[8];
    // The key is '/' followed by the entry's second byte in upper-case hex, or "/00" for a
    // one-byte entry: 0x2b gives "/2B".
    std::snprintf(key, sizeof key, "/%02hX", static_cast<unsigned short>(len >= 2 ? entry[1] : 0));
    // strstr stops at the first 0 after the offset, so only the sub-table holding the offset is
    // searched.
    const char* found = std::strstr(q->prefixText + offset, key);
    if (!found) return;
    const char* after = found + 3;
    int k = 0;
    while (k <= kWQTerminationEndingMax && after[k] && after[k] != '/') ++k;
    // An ending longer than six characters, or one that is not closed by a '/', adds nothing.
    if (k > kWQTerminationEndingMax || after[k] != '/') return;
    std::memcpy(ending, after, static_cast<size_t>(k));
  } else {
    return;
  }
  // An empty ending adds nothing, so -P never writes "()".
  if (!ending[0]) return;
  if (q->parenthesize) out.Add('(');
  out.Add(ending);
  if (q->parenthesize) out.Add(')');
}

}  // namespace

// Writes code text into out, truncated to outSize - 1 characters.
void WL_FormatCodes(const uint8_t* entry, int16_t count, const uint8_t* codeFlags, char* out,
                    int16_t mode, int32_t outSize) {
  if (!out || outSize < 1) return;
  // One byte is kept back for the terminating 0.
  Text t(out, outSize - 1);
  // The prefix and '+' are written even when there are no bytes to format.
  if (!(mode & kWQCodesNoPrefix)) t.Add("\t/");
  if (mode & kWQCodesPlus) t.Add('+');
  if (!entry || count <= 0) return;
  // Raw mode copies the count bytes unconverted.
  if (mode & kWQCodesRaw) {
    t.Add(reinterpret_cast<const char*>(entry), static_cast<size_t>(count));
    return;
  }
  bool reordered = false;
  if (mode & kWQCodesReordered) {
    // The reordered layout replaces every other mode bit with spaced output; NoPrefix and Plus
    // have already been applied above.
    mode = kWQCodesSpaced;
    reordered = codeFlags && (codeFlags[entry[0]] & kCodeExtraByte) && count > 2;
  }
  for (int i = 0; i < count; ++i) {
    int index = i;
    // Byte 1 moves to the end: with count 4 the order is 0, 2, 3, 1.
    if (reordered) index = i == 0 ? 0 : (i == count - 1 ? 1 : i + 1);
    t.Hex(entry[index]);
    // With bytes 01 02 03 04 reordered this gives "01 03 04_02 "; colon mode gives "0102:03" for
    // three bytes, and mode 0 gives "010203".
    if (reordered && i == count - 2)
      t.Add('_');
    else if ((mode & kWQCodesColon) && i == 1)
      t.Add(':');
    else if (mode & kWQCodesSpaced)
      t.Add(' ');
  }
}

// Levels 2 to 5 take 1 to 4 bytes; levels 8, 9 and 10 drop 3, 2 and 1 trailing bytes; any other
// level takes the whole entry.
int16_t WL_CodeCountForLevel(int16_t entryLength, int16_t level) {
  int n;
  if (level >= 2 && level <= 5)
    n = level - 1;
  else if (level == 8)
    n = entryLength - 3;
  else if (level == 9)
    n = entryLength - 2;
  else if (level == 10)
    n = entryLength - 1;
  else
    n = entryLength;
  // Never less than one byte: a 2-byte entry at level 8 gives -1, which is raised to 1.
  return static_cast<int16_t>(n < 1 ? 1 : n);
}

// Builds a query from option text; only characters after a '-' are read, and everything else is
// skipped.
WordQuery* InWLS(const char* query, const uint8_t* terminations, const char* prefixText,
                 const uint8_t* formTable, void* listing) {
  // Zero-filled, which gives mode none, no anchor, an empty emptyText, word length 0 and no flags
  // set.
  auto* q = static_cast<WordQuery*>(std::calloc(1, sizeof(WordQuery)));
  if (!q) return nullptr;
  q->hexMode = kWQCodesSpaced;
  q->descend = 1;
  q->patternText = q->emptyText;
  q->formTable = formTable;
  q->listing = listing;
  // With no query text, the terminations and prefix text are not kept either; only -T stores them.
  if (!query) return q;
  const auto* s = reinterpret_cast<const uint8_t*>(query);
  const size_t n = std::strlen(query);
  size_t i = 0;
  while (i < n) {
    if (s[i] != '-') {
      ++i;
      continue;
    }
    ++i;
    // A '-' at the very end of the text is ignored.
    if (i >= n) break;
    const uint8_t opt = Upper(s[i++]);
    switch (opt) {
      case 'B':
      case 'M':
      case 'E': {
        q->mode = opt == 'B' ? kWQModeStartsWith : (opt == 'M' ? kWQModeContains : kWQModeEndsWith);
        // "-Bx+pat" or "-Mx*pat" makes x an anchor: the filter then matches only after the first x
        // in the line. -E never takes an anchor.
        if (opt != 'E' && i + 1 < n && s[i + 1] == (opt == 'B' ? '+' : '*')) {
          q->anchor[0] = static_cast<char>(s[i]);
          i += 2;
        }
        const char* rest = query + i;
        // The pattern ends at the first '@' anywhere after it; if there is none, at the first '-';
        // otherwise at the end of the query.
        const char* stop = std::strchr(rest, '@');
        if (!stop) stop = std::strchr(rest, '-');
        if (!stop) stop = query + n;
        Text t(q->pattern, kWQMaxPattern);
        for (const char* p = rest; p < stop; ++p) {
          // "\t" or "\T" gives a tab and "\-" gives a hyphen; every other character is
          // lower-cased.
          if (*p == '\\' && p + 1 < stop && (p[1] == 't' || p[1] == 'T')) {
            t.Add('\t');
            ++p;
          } else if (*p == '\\' && p + 1 < stop && p[1] == '-') {
            t.Add('-');
            ++p;
          } else {
            t.Add(static_cast<char>(WL_Lower(static_cast<uint8_t>(*p))));
          }
        }
        // An empty pattern turns matching off, so a bare "-B" accepts every line.
        if (q->pattern[0]) {
          q->patternText = q->pattern;
        } else {
          q->mode = kWQModeNone;
          q->patternText = q->emptyText;
        }
        // Scanning resumes at the stop character: a '-' starts the next option, and an '@' is
        // skipped.
        i = static_cast<size_t>(stop - query);
        break;
      }
      case 'C': q->skipLeading = 1; break;
      case 'D': q->allEntries = 1; break;
      case 'I': q->reversed = 1; break;
      case 'L': q->ignorePunctuation = 1; break;
      case 'P': q->parenthesize = 1; break;
      case 'V': q->skipMarked = 1; break;
      case 'G': {
        // A "-G" at the end of the query ends parsing.
        if (i >= n) return q;
        const uint8_t g = Upper(s[i++]);
        if (g == 'B') {
          q->formatCodesFirst = 1;
          q->allEntries = 1;
        } else if (g == 'E') {
          q->formatWordFirst = 1;
          q->allEntries = 1;
        } else if (g == 'D') {
          q->formatOtherList = 1;
        }
        break;
      }
      // "-H" alone selects colon mode; a following '/', '0', 'H' or 'P' picks another mode and is
      // consumed, and anything else is scanned as usual.
      case 'H':
        q->hexMode = kWQCodesColon;
        if (i < n) {
          // Unlike the option letters, their arguments are taken as written.
          const uint8_t h = s[i];
          if (h == '/')
            q->hexMode = kWQCodesReordered;
          else if (h == '0')
            q->hexMode = kWQCodesHexJoined;
          else if (h == 'H')
            q->hexMode = kWQCodesRaw;
          else if (h == 'P')
            q->hexMode = kWQCodesRecord;
          if (h == '/' || h == '0' || h == 'H' || h == 'P') ++i;
        }
        break;
      // A bare "-X", or one followed by '-', means level 1; otherwise the level is the character
      // minus 0x2F, so '3' gives 4, '9' gives 10 and 'X' gives 3.
      case 'X':
        q->codeLevel = 1;
        // "-X" at the end of the query keeps level 1 and ends parsing.
        if (i >= n) return q;
        if (s[i] != '-') {
          const uint8_t c = s[i++];
          q->codeLevel = c == 'X' ? 3 : static_cast<int16_t>(c - 0x2F);
        }
        break;
      // Every hex digit is consumed, but only the first six count. The value is shifted past a low
      // byte of 1, so "-J1" gives 0x101, whose 0x100 bit selects form mode 4.
      case 'J': {
        q->specialForms = 1;
        uint32_t v = 0;
        int digits = 0;
        while (i < n && IsHex(s[i])) {
          if (digits < 6) v = v * 16 + static_cast<uint32_t>(HexValue(s[i]));
          ++digits;
          ++i;
        }
        if (digits) q->specialForms = static_cast<int32_t>(v << 8 | 1);
        break;
      }
      // Folds the pattern already parsed, so -K must come after -B, -M or -E; a later pattern
      // stays unfolded.
      case 'K': {
        q->foldPattern = 1;
        char folded[kWQMaxPattern + 1];
        Text t(folded, kWQMaxPattern);
        FoldInto(q->pattern, t);
        std::memcpy(q->pattern, folded, static_cast<size_t>(t.len) + 1);
        break;
      }
      // Without a termination table, -T leaves terminations off.
      case 'T':
        if (terminations) {
          q->withTerminations = 1;
          q->terminations = terminations;
          q->prefixText = prefixText;
        } else {
          q->withTerminations = 0;
        }
        break;
      // 1 shows the first extra byte in hex; "ZM" gives 2, which copies the extra bytes raw.
      case 'Z':
        q->extraOnly = 1;
        if (i < n && s[i] == 'M') {
          q->extraOnly = 2;
          ++i;
        }
        break;
      // Accepted and ignored.
      case 'N':
      case 'R':
      case 'U':
      case '@': break;
      default:
        --i;  // not an option here: scanning goes on at this character
        break;
    }
  }
  return q;
}

// fcPr frees the query in the same way.
void EnWLS(WordQuery* query) { std::free(query); }
void fcPr(WordQuery* query) { EnWLS(query); }
// A zero value keeps enumeration out of child regions, as ListFrom does for a word's own entries.
void WL_SetDescend(WordQuery* query, int32_t value) {
  if (query) query->descend = value;
}

void WL_SetPrefixTextLength(WordQuery* query, int32_t length) {
  if (query) query->prefixTextLength = length;
}

// Accepts or rejects one line and appends each accepted line, with a newline, to the listing
// buffer.
int32_t WL_DefaultLineFilter(char* line, int16_t flag, WordQuery* q) {
  if (!q || !line) return kWQLineRejected;
  // With -V, lines delivered with flag 1 are rejected.
  if (q->skipMarked && flag == 1) return kWQLineRejected;
  const char* pattern = q->patternText ? q->patternText : "";
  bool accept = false;
  // With no pattern every line is accepted, whatever the mode.
  if (!pattern[0]) {
    accept = true;
  } else {
    const char* text = line;
    // Matching starts after the first anchor character; a line without one is rejected.
    if (q->anchor[0]) {
      text = std::strchr(line, q->anchor[0]);
      if (!text) return kWQLineRejected;
      ++text;
    }
    // Only the first kWQMaxFiltered characters are examined; with -L, spaces, '+', '-' and '.' are
    // dropped, so "re-use" is tested as "reuse".
    char copy[kWQMaxFiltered + 1];
    Text t(copy, kWQMaxFiltered);
    for (const char* p = text; *p && !t.overflow; ++p) {
      if (q->ignorePunctuation && (*p == ' ' || *p == '+' || *p == '-' || *p == '.')) continue;
      t.Add(*p);
    }
    char folded[kWQMaxFiltered + 1];
    const char* examined = copy;
    if (q->foldPattern) {
      Text f(folded, kWQMaxFiltered);
      FoldInto(copy, f);
      examined = folded;
    }
    char lowered[kWQMaxFiltered + 1];
    size_t k = 0;
    for (; examined[k] && k < kWQMaxFiltered; ++k)
      lowered[k] = static_cast<char>(WL_Lower(static_cast<uint8_t>(examined[k])));
    lowered[k] = 0;
    // The whole line is tested, code text included, so a contains pattern can also match the
    // codes.
    if (q->mode == kWQModeStartsWith)
      accept = std::strncmp(lowered, pattern, std::strlen(pattern)) == 0;
    else if (q->mode == kWQModeContains)
      accept = std::strstr(lowered, pattern) != nullptr;
  }
  // The copy holds at most kWQMaxLine characters plus the newline.
  if (accept && q->listing) {
    char out[kWQMaxLine + 2];
    std::snprintf(out, sizeof out, "%s\n", line);
    WL_AppendText(q->listing, out);
  }
  return accept ? kWQLineAccepted : kWQLineRejected;
}

namespace {

// Internal answers of Deliver and ListEntries, kept apart from kWQStopped and the negative level
// results.
constexpr int32_t kContinue = 0;
constexpr int32_t kSkipRest = 1;

// Each Enumerate level has its own copy; all the copies share the query, the word buffer and the
// hit counter.
struct Walk {
  WordQuery* q;
  const WordList* list;
  const WordList* second;
  char* word;
  int32_t* hits;
  WordQueryCallback callback;
  // The word length at which the current Enumerate level was entered.
  int16_t depth;
};

// Hands one line to the callback: kContinue, kSkipRest, or the enumeration's result.
int32_t Deliver(Walk& w, char* line, const uint8_t* entry, int32_t len) {
  WordQuery* q = w.q;
  // For a marked code whose entry has a second byte, the word part of the line is recapitalized in
  // place, with entry[1] as the mode; in codes-first lines the word follows the tab.
  if (WL_CodeIsMarked(w.list, entry[0]) && len >= 2 && WL_Services().recapitalize) {
    char* wordPart = line;
    if (q->formatCodesFirst) {
      char* tab = std::strchr(line, '\t');
      if (tab) wordPart = tab + 1;
    }
    WL_Services().recapitalize(wordPart, w.list->tailText ? w.list->tailText : "",
                               static_cast<int16_t>(entry[1]));
  }
  // Entries at or above kEntryFlaggedFirst that have a nonzero second byte are delivered with flag
  // 1.
  const int16_t flag = (entry[0] >= kEntryFlaggedFirst && len >= 2 && entry[1] != 0) ? 1 : 0;
  const int32_t answer = w.callback(line, flag, q);
  *w.hits += static_cast<int16_t>(answer & kWQHitsMask);
  if (answer == kWQStopAll) return kWQStopped;
  const int32_t h =
      static_cast<int32_t>((static_cast<uint32_t>(answer) >> kWQLevelShift) & kWQHitsMask);
  if (h != 0) {
    // At depth 3, an answer of level 2 returns -2, which unwinds every level entered at length 2
    // or more. At depth 1 the same answer returns kSkipRest, which drops only this word's
    // remaining entries.
    if (w.depth >= h) return -h;
    return kSkipRest;
  }
  return kContinue;
}

// Forms and delivers the lines of the entries in [p, end) of the current word.
int32_t ListEntries(Walk& w, const uint8_t* p, const uint8_t* end) {
  // Without -D only the word's first entry is delivered; with it, every entry up to a missing
  // separator.
  WordQuery* q = w.q;
  const WordList* list = w.list;
  const uint8_t* codeFlags = list->codeFlags;
  char wordText[kWQMaxLine + 1];
  Text base(wordText, kWQMaxLine);
  OutputWord(q, w.word, base);
  // A word too long to show is not listed.
  if (base.overflow) return kContinue;
  // Room for the line, its 0 and the record of code-text mode 0x20.
  alignas(8) char line[kWQMaxLine + 1 + sizeof(WordQueryEntryRecord) + 8];
  while (p < end) {
    const int32_t len = WL_FittingEntryLength(list, p, end);
    if (len == 0) break;
    const uint8_t* entry = p;
    // Each entry starts again from the bare word, so one entry's termination does not carry over
    // to the next.
    Text word(wordText, kWQMaxLine, base.len);
    if (q->withTerminations && q->terminations) AddTermination(q, entry, len, word);
    const int16_t count = static_cast<int16_t>(
        std::min<int32_t>(WL_CodeCountForLevel(static_cast<int16_t>(len), q->codeLevel), len));
    // Codes appear only with a code level (-X) and a -GB or -GE layout.
    const bool wantCodes = q->codeLevel != 0 && (q->formatWordFirst || q->formatCodesFirst);
    bool recordMode = false;
    int32_t status = kContinue;
    // Other-list lines: one per entry of the word in the second list.
    if (wantCodes && q->formatOtherList && entry[0] == 1 && w.second &&
        q->hexMode != kWQCodesRecord && q->hexMode != kWQCodesRaw) {
      char lookup[kWQMaxLine + 1];
      // The look-up word is bounded like the caller's word buffer. The plain copy makes the
      // look-up use the whole word, written forwards.
      Text lw(lookup, kWQWordBufferSize - 1);
      WordQuery plain = *q;
      plain.skipLeading = 0;
      plain.reversed = 0;
      OutputWord(&plain, w.word, lw);
      const uint8_t* node = nullptr;
      const uint8_t* entries = nullptr;
      const uint8_t* nodeEnd = nullptr;
      char own[kWQMaxLine + 1];
      WL_FormatCodes(entry, count, codeFlags, own, q->hexMode, sizeof own);
      bool any = false;
      if (!lw.overflow &&
          RxFd(w.second, lookup, &node, &nodeEnd, &entries, kRxFdEntriesStart) == kWLWordFound) {
        const uint8_t* e = entries;
        const uint8_t* limit = WL_SkipNodeHeader(w.second, node, nodeEnd);
        while (e < limit && status == kContinue) {
          const int32_t len2 = WL_FittingEntryLength(w.second, e, limit);
          if (len2 == 0) break;
          char other[kWQMaxLine + 1];
          const int16_t count2 = static_cast<int16_t>(std::min<int32_t>(
              WL_CodeCountForLevel(static_cast<int16_t>(len2), q->codeLevel), len2));
          // The other list's codes carry no "\t/" but a '+', giving lines such as "word\t/01 02
          // +0a 0b ".
          WL_FormatCodes(e, count2, w.second->codeFlags, other,
                         static_cast<int16_t>(q->hexMode | kWQCodesNoPrefix | kWQCodesPlus),
                         sizeof other);
          Text l(line, kWQMaxLine);
          l.Add(wordText);
          l.Add(own);
          l.Add(other);
          any = true;
          // A line that overflows is dropped, but it still counts as a match, so "\t/00" is not
          // written.
          if (!l.overflow) status = Deliver(w, line, entry, len);
          e += len2;
          if (e < limit && *e == kEntrySeparator)
            ++e;
          else
            break;
        }
      }
      // When the second list has no entries for the word, a single line with code "\t/00" is
      // delivered.
      if (!any) {
        Text l(line, kWQMaxLine);
        l.Add(wordText);
        l.Add("\t/00");
        status = Deliver(w, line, entry, len);
      }
    } else {
      char codes[kWQMaxLine + 1];
      codes[0] = 0;
      if (wantCodes) {
        if (q->hexMode == kWQCodesRaw) {
          Text c(codes, kWQMaxLine);
          c.Add("\t/");
          c.Add(reinterpret_cast<const char*>(entry), static_cast<size_t>(count));
        } else if (q->hexMode == kWQCodesRecord) {
          recordMode = true;
        } else if (q->extraOnly) {
          Text c(codes, kWQMaxLine);
          // Takes the last extraEntryLength bytes: for a 5-byte entry with an extra length of 2,
          // these are bytes 3 and 4.
          const int extra = std::min<int>(list->ext.extraEntryLength, len);
          const uint8_t* xb = entry + len - extra;
          if (extra > 0) {
            c.Add("\t/");
            if (q->extraOnly == 2)
              c.Add(reinterpret_cast<const char*>(xb), static_cast<size_t>(extra));
            else
              c.Hex(xb[0]);
          }
        } else {
          if (q->specialForms && WL_Services().specialFormTest) {
            // Mode 4 follows a -J value, mode 2 an entry whose first code has an extra byte, and
            // mode 0 any other entry.
            int16_t formMode = (q->specialForms & 0x100)                               ? 4
                               : (codeFlags && (codeFlags[entry[0]] & kCodeExtraByte)) ? 2
                                                                                       : 0;
            char forms[kWQMaxLine + 1] = {};
            // The test reports no forms of its own; the entry is formatted as usual.
            WL_Services().specialFormTest(entry, static_cast<int16_t>(len), forms, formMode);
          }
          WL_FormatCodes(entry, count, codeFlags, codes, q->hexMode, sizeof codes);
        }
      }
      Text l(line, kWQMaxLine);
      // Codes first, without their leading tab: "/01 02 \tword".
      if (q->formatCodesFirst) {
        l.Add(codes[0] == '\t' ? codes + 1 : codes);
        l.Add('\t');
        l.Add(wordText);
      } else {
        l.Add(wordText);
        l.Add(codes);
      }
      if (!l.overflow) {
        if (recordMode) {
          // The record names this entry and how many entries of the base length follow.
          WordQueryEntryRecord rec{};
          rec.entry = entry;
          bool allBase = true;
          int16_t number = 0;
          // Counts this entry and the ones after it up to end, checking whether each has the
          // list's base length.
          for (const uint8_t* e = entry; e < end;) {
            const int32_t l2 = WL_FittingEntryLength(list, e, end);
            if (l2 == 0) break;
            if (l2 != list->baseEntryLength) allBase = false;
            ++number;
            e += l2;
            if (e < end && *e == kEntrySeparator)
              ++e;
            else
              break;
          }
          rec.entryLength = allBase ? list->baseEntryLength : -1;
          rec.entryCount = number;
          // The record goes after the line's 0, where the line buffer keeps room for it.
          std::memcpy(line + l.len + 1, &rec, sizeof rec);
        }
        status = Deliver(w, line, entry, len);
      }
    }
    // kSkipRest and level results end this word's entries and are passed up to Enumerate.
    if (status != kContinue) return status;
    // Record mode and queries without -D stop after the first entry.
    if (recordMode || !q->allEntries) break;
    p += len;
    if (p < end && *p == kEntrySeparator)
      ++p;
    else
      break;
  }
  return kContinue;
}

// Only nodes of the top level itself are pruned: the children of the last top-level sibling
// are walked in the same call but are no first letters.
bool PrunedAtTop(const WordQuery* q, int16_t lengthBefore, uint8_t c) {
  // Pruning applies only to the first letter of a starts-with pattern without an anchor.
  if (lengthBefore != 0 || q->mode != kWQModeStartsWith || q->anchor[0] || !q->patternText ||
      !q->patternText[0])
    return false;
  if (c == kDigitEscape) return false;  // digits: the pattern holds the digit itself
  // The node's letter is lower-cased, and folded too with -K, before it is compared with the
  // pattern's first character: with pattern "ab", 'c' is pruned and 'a' is walked.
  uint8_t a = q->foldPattern ? WL_Lower(WL_Fold(c)) : WL_Lower(c);
  return a != static_cast<uint8_t>(q->patternText[0]);
}

// Walks the sibling nodes in [start, end), adds each one's letter to the word, lists its entries
// and then walks its children.
int16_t Enumerate(Walk& parent, const uint8_t* start, const uint8_t* end) {
  WordQuery* q = parent.q;
  Walk w = parent;
  w.depth = q->wordLength;
  // Counts the calls of every level over the query's lifetime.
  ++q->callCount;
  const int16_t startLength = q->wordLength;
  const uint8_t* p = start;
  int16_t result = kWQDone;
  while (p && p < end) {
    WordListNodeView v;
    if (!WL_ParseNode(p, end, v)) break;
    // A node's children start where its entries end.
    const uint8_t* children = WL_EntriesEnd(w.list, v);
    if (!children) break;
    // A word that no longer fits the caller's buffer is not listed, nor anything below it.
    if (q->wordLength >= kWQWordBufferSize - 1) {
      // Without a skip field the subtree's end is unknown, so the walk stops here.
      if (!v.hasSkip) break;
      p = v.subtreeEnd;
      continue;
    }
    const int16_t before = q->wordLength;
    const uint8_t c = WL_CharOf(w.list, v.code);
    w.word[q->wordLength++] = static_cast<char>(c);
    w.word[q->wordLength] = 0;
    if (v.hasEntries) {
      // kSkipRest goes on to the children; a negative level ends this level with that result.
      int32_t r = ListEntries(w, v.afterSkip, children);
      if (r < 0) {
        result = static_cast<int16_t>(r);
        break;
      }
    }
    if (v.hasSkip) {
      if (q->descend && !PrunedAtTop(q, before, c) && children < v.subtreeEnd) {
        int16_t r = Enumerate(w, children, v.subtreeEnd);
        // A level result h stops this level only when the word length here is at least h;
        // otherwise the next sibling is walked.
        if (r == kWQStopped || (r < 0 && w.depth >= -r)) {
          result = r;
          break;
        }
      }
      // The letter is removed before the next sibling, which starts from the same length.
      q->wordLength = before;
      w.word[before] = 0;
      p = v.subtreeEnd;
    } else {
      // The letter stays in place: the nodes that follow are this node's children and extend its
      // word.
      p = children;
    }
  }
  // The caller's length and terminator are restored, whatever way the loop ended.
  q->wordLength = startLength;
  w.word[startLength] = 0;
  return result;
}

}  // namespace

int16_t WL_EnumerateEntries(WordQuery* query, const WordList* list, const WordList* secondList,
                            char* word, const uint8_t* start, const uint8_t* end, int32_t* hits,
                            WordQueryCallback callback) {
  // Null arguments list nothing.
  if (!query || !list || !word) return kWQDone;
  int32_t localHits = 0;
  if (query->wordLength < 0 || query->wordLength >= kWQWordBufferSize) return kWQDone;
  // Hits go to a local counter when none is given, and lines go to the default filter when there
  // is no callback.
  Walk w{query,
         list,
         secondList,
         word,
         hits ? hits : &localHits,
         callback ? callback : WL_DefaultLineFilter,
         0};
  return Enumerate(w, start, end);
}

namespace {

// Lists from a node, the word buffer holding the `length` characters before it.
int16_t ListFrom(WordQuery* q, const WordList* list, const WordList* second, char* word,
                 int16_t length, const uint8_t* node, const uint8_t* end, bool ownEntriesOnly,
                 int32_t* hits, WordQueryCallback callback) {
  // The node's own letter is added by Enumerate after these length characters.
  q->wordLength = length;
  word[length] = 0;
  // A node with a skip field ends at its next sibling and, with descend cleared, its children are
  // left alone; the last sibling's children follow in the same region, which therefore ends
  // after its entries.
  const uint8_t* regionEnd = end;
  WordListNodeView v;
  // A node without a skip field is followed by its children, so the region is cut after its own
  // entries.
  if (ownEntriesOnly && WL_ParseNode(node, end, v) && !v.hasSkip)
    regionEnd = WL_SkipNodeHeader(list, node, end);
  // Restored afterwards, so the query keeps its own descend setting between calls.
  const int32_t savedDescend = q->descend;
  if (ownEntriesOnly) q->descend = 0;
  int16_t r = WL_EnumerateEntries(q, list, second, word, node, regionEnd, hits, callback);
  q->descend = savedDescend;
  return r;
}

}  // namespace

// Lists a word and then each shorter prefix that is a word, longest first, until a callback stops
// everything.
void RdLi(WordQuery* query, const WordList* list, const WordList* secondList, char* word,
          int32_t* hits, WordQueryCallback callback, int16_t options) {
  if (!query || !list || !word) return;
  const size_t n = strnlen(word, kWQWordBufferSize);
  // An over-long word is refused rather than overrun the buffer.
  if (n == 0 || n >= kWQWordBufferSize) return;
  for (size_t i = 0; i < n; ++i)
    word[i] = static_cast<char>(WL_Lower(static_cast<uint8_t>(word[i])));
  // The word buffer is overwritten for each prefix; full keeps the word and is copied back at the
  // end.
  char full[kWQWordBufferSize];
  std::memcpy(full, word, n + 1);
  // Every entry of each word is listed, whatever the query says; the setting is restored
  // afterwards.
  const int32_t savedAll = query->allEntries;
  query->allEntries = 1;
  const bool lastDigit = WL_IsDigit(static_cast<uint8_t>(full[n - 1]));
  const uint8_t* node = nullptr;
  const uint8_t* end = nullptr;
  const int16_t r =
      RxFd(list, full, &node, &end, nullptr, lastDigit ? kRxFdDigitBackslash : kRxFdEntriesStart);
  // Without kRdLiExactWord, a path to the word is enough, even when the word has no entries.
  const bool found =
      (options & kRdLiExactWord) ? r == kWLWordFound : (r == kWLWordFound || r == kWLPathNoEntries);
  int16_t status = kWQDone;
  if (found && !(options & kRdLiNotTheWord)) {
    // For "cat", the buffer holds "ca" and the node found holds 't'.
    status = ListFrom(query, list, secondList, word, static_cast<int16_t>(n - 1), node, end,
                      (options & kRdLiExactWord) && !lastDigit, hits, callback);
  }
  if (!(options & kRdLiNoPrefixes) && status != kWQStopped) {
    char prefix[kWQWordBufferSize];
    // For "cats" this tries "cat", "ca" and "c".
    for (size_t k = n - 1; k >= 1 && status != kWQStopped; --k) {
      std::memcpy(prefix, full, k);
      prefix[k] = 0;
      if (RxFd(list, prefix, &node, &end, nullptr, kRxFdEntriesStart) != kWLWordFound) continue;
      // The node found is the prefix's last letter; a final digit's letter sits below a backslash.
      std::memcpy(word, full, k - 1);
      int16_t length = static_cast<int16_t>(k - 1);
      // For the prefix "a1", the buffer holds "a" and an escape byte, so the length is 2.
      if (WL_IsDigit(static_cast<uint8_t>(full[k - 1]))) word[length++] = kDigitEscape;
      status = ListFrom(query, list, secondList, word, length, node, end, true, hits, callback);
    }
  }
  query->allEntries = savedAll;
  // The caller's word comes back lower-cased.
  std::memcpy(word, full, n + 1);
}
