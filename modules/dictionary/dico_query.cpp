/*
 * Turns free dictionary-window text into one head word by trying, as the option bits allow, the
 * whole text, a multi-word score over each run's candidates, the first counting run and the forms
 * of the whole text, in that order. The first step that writes out wins. Runs come from
 * DICO_SplitRuns and candidates from DICO_CollectCandidates, with DICO_BaseForm as a fallback;
 * MultiWord turns index hits into a what text through DICO_EntryWhatText. Spelling calls go
 * through the pointers in Siblings() and data calls through Data(); a null pointer makes its step
 * fail. DICO_RandomWord keeps drawing until a word has frequency zero.
 */
#include "modules/dictionary/dico_query.h"

#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "modules/dictionary/dico_char_tables.h"
#include "modules/dictionary/dico_engine.h"
#include "modules/dictionary/dico_records.h"
#include "modules/dictionary/dico_text.h"
#include "platform/text/text_convert.h"

namespace verbomage {
namespace {

constexpr int32_t kLoweredSize = 256;  // at most 255 bytes of the text
constexpr int32_t kWholeOptions = 16419;
constexpr int32_t kDrawOptions = 65923;
constexpr int32_t kRunLimit = 32;  // runs of 32 bytes or more are not looked up
constexpr int32_t kLineSize = 256;
// Caps the distinct index lines MultiWord scores; lines found after the cap is reached are neither
// stored nor scored.
constexpr int32_t kMaxScores = 1024;
constexpr int32_t kScoreLookupMaximum = 512;
constexpr int16_t kFormsVersionBase = 4;
constexpr int16_t kFormsVersionWhole = 2;
// Copied into a writable, zero-padded buffer before the draws, since SpFd takes a non-const
// pattern.
constexpr char kDrawPattern[] = "/::/1";
constexpr int32_t kDrawBufferSize = 256;
constexpr int32_t kDrawFrequencyMode = 7;

// Field n of a TAB-separated line, counted from 1: for "a\tporte\tc\tn", field 2 is "porte" and
// field 4 is "n".
std::string Column(const std::string& line, int32_t n) {
  char out[kLineSize];
  DICO_GetTabField(line.c_str(), n, out, kLineSize);
  return out;
}

// Splits at CR and LF and treats any run of breaks as one, so "a\r\n\nb" gives {"a", "b"}; a
// leading break still yields an empty first line.
std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  const char* p = text;
  while (*p != 0) {
    const char* end = p + std::strcspn(p, "\r\n");
    lines.emplace_back(p, size_t(end - p));
    p = end;
    while (*p == '\r' || *p == '\n') ++p;
  }
  return lines;
}

// The text up to its first line break or TAB.
std::string FirstItem(const char* text) { return std::string(text, std::strcspn(text, "\r\n\t")); }

// The first line after a buffer's leading byte, when the buffer holds more than that byte.
bool FirstLineAfterLead(const TextBuffer* buffer, std::string* line) {
  if (TextLength(buffer) <= 1) return false;
  const char* text = buffer->data + 1;
  *line = std::string(text, std::strcspn(text, "\r\n"));
  return true;
}

// Copies the text with its terminator only when both fit: size 4 takes "bon" (3 + 1 bytes) but not
// "bond". On false, out keeps what it held.
bool CopyOut(const std::string& text, char* out, int32_t size) {
  if (size <= 0 || text.size() >= size_t(size)) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// One word run's line of the work list.
struct CandidateLine {
  std::string run;
  // Set only when the run had no candidates and DICO_BaseForm gave one; step 6 prefers it to the
  // run's own text.
  std::string baseForm;
  std::vector<std::string> candidates;
  // False when any key holds "_p" or "_ "; such runs are left out of the multi-word score and
  // skipped by the first-run choice.
  bool counts = true;
};

// count is only ever set to 1; score rises once per later candidate whose lookup returns a line
// matching this one.
struct ScoreEntry {
  std::string line;  // a defs-fr index line
  int32_t count;
  float score;
};

// Counts matches without overlap: "a\ta" in "a\ta\ta" is found at 0, then the search resumes at 3
// and finds nothing more. Empty text gives 0 rather than looping.
size_t Occurrences(const std::string& record, const std::string& text) {
  if (text.empty()) return 0;
  size_t n = 0;
  for (size_t p = record.find(text); p != std::string::npos; p = record.find(text, p + text.size()))
    ++n;
  return n;
}

// The multi-word search: the first entry that every counting run's candidates point to.
bool MultiWord(const std::vector<CandidateLine>& work, int32_t counting, char* out, int32_t size) {
  std::vector<ScoreEntry> scores;
  scores.reserve(kMaxScores);
  std::string before;  // the candidates processed so far, TAB-joined
  List found;
  if (found.get() == nullptr || Data().lookup == nullptr) return false;
  // l counts how often this exact candidate appeared earlier, so a repeated key asks the flags for
  // a later position.
  for (const CandidateLine& line : work) {
    if (!line.counts) continue;
    for (const std::string& candidate : line.candidates) {
      const size_t cut = candidate.find('_');
      const std::string head = candidate.substr(0, cut);
      const std::string code = cut == std::string::npos ? std::string() : candidate.substr(cut + 1);
      const long l = long(Occurrences(before, candidate));
      EmptyList(found.get());
      // found is reused across candidates, so the previous candidate's hits are cleared first.
      IndexLookupRequest r{
          kIndexLookupVersion, kLookupWord, kScoreLookupMaximum, head.c_str(), code.c_str(), 0, 0};
      const int32_t a = Data().lookup(Data().session, kDefsIndex, &r, found.get(), 0);
      // Only a complete or cut answer is scored; a failed lookup still adds the candidate to
      // before.
      if (a == kDataDone || a == kDataCut) {
        const int32_t n = LineCount(found.get());
        for (int32_t i = 1; i <= n; ++i) {
          const std::string indexLine = LineOf(found.get(), i);
          ScoreEntry* same = nullptr;
          for (ScoreEntry& e : scores)
            if (DICO_SameKey(e.line.c_str(), indexLine.c_str())) same = &e;
          if (same != nullptr) {
            // Field 3 holds hex flags with an optional 0x prefix; if parsing fails, flags stays 0.
            const std::string flagsText = Column(same->line, 3);
            unsigned long flags = 0;
            const char* f = flagsText.c_str();
            if (flagsText.compare(0, 2, "0x") == 0 || flagsText.compare(0, 2, "0X") == 0) f += 2;
            std::from_chars(f, flagsText.c_str() + flagsText.size(), flags, 16);
            // A first occurrence always scores; a repeat scores only with bit 0 clear and bits 4-7
            // equal to l + 1. For example, flags 0x20 match l = 1, the second occurrence.
            if (l == 0 || ((flags & 1) == 0 && long((flags >> 4) & 0xF) == l + 1)) same->score += 1;
          } else if (scores.size() < size_t(kMaxScores)) {
            scores.push_back(ScoreEntry{indexLine.substr(0, kLineSize - 1), 1, 1});
          }
        }
      }
      if (!before.empty()) before += '\t';
      before += candidate;
    }
  }
  // Scores must equal the number of counting runs exactly: with 2 counting runs, only a line hit
  // twice qualifies. Its field 4 is the record key, and the first one whose what text copies out
  // wins.
  for (const ScoreEntry& e : scores) {
    if (e.score != float(counting)) continue;
    if (DICO_EntryWhatText(Column(e.line, 4).c_str(), out, size) == 0) return true;
  }
  return false;
}

}  // namespace

// Walks the text once including its terminator (kind -1), closing a run at each change of kind;
// only kinds 0 and 1 are stored, so "a b" gives {0,1,1}, {1,1,0}, {2,1,1}. Runs beyond the room
// are dropped while the walk goes on.
int16_t DICO_SplitRuns(const char* text, WordRun* runs, int32_t* count,
                       bool (*isWordChar)(unsigned char)) {
  const int32_t room = *count;
  int32_t kept = 0;
  int16_t overflow = 0;
  int32_t start = 0;
  int32_t kind = -2;  // no run yet
  for (int32_t i = 0;; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int32_t k = byte == 0 ? -1 : (isWordChar(byte) ? 1 : 0);
    if (k != kind) {
      if (kind >= 0) {
        if (kept < room)
          runs[kept++] = WordRun{start, i - start, kind};
        else
          overflow = 1;
      }
      kind = k;
      start = i;
    }
    if (byte == 0) break;
  }
  *count = kept;
  return overflow;
}

// Keys each BdFLwO line as field 2, "_", field 4 and keeps first occurrences only. A key that
// would bring the text to size bytes or more is skipped, but later shorter keys may still fit.
// Returns 0 with an empty out when the module is missing, answers 0 or less, or gives no text.
int32_t DICO_CollectCandidates(const char* word, char* out, int32_t size) {
  if (size > 0) out[0] = 0;
  const SiblingCalls& s = Siblings();
  if (s.BdFLwO == nullptr || size <= 0) return 0;
  Buffer lines;
  // BdFLwO takes a writable word, which it may change, so it gets a copy.
  WritableWord asked(word);
  const int32_t n = s.BdFLwO(s.session, asked.get(), 0, lines.get(), kWholeOptions, 0);
  if (n <= 0 || lines.length() == 0) return 0;
  std::vector<std::string> keys;
  std::string joined;
  int32_t appended = 0;
  for (const std::string& line : Lines(lines.text())) {
    const std::string key = Column(line, 2) + "_" + Column(line, 4);
    bool known = false;
    for (const std::string& k : keys) known = known || k == key;
    if (known) continue;
    const std::string next = joined.empty() ? key : joined + "\t" + key;
    if (next.size() >= size_t(size)) continue;  // beyond the room: skipped
    joined = next;
    keys.push_back(key);
    ++appended;
  }
  std::memcpy(out, joined.c_str(), joined.size() + 1);
  return appended;
}

// Asks for base forms (version 4) and checks the variants buffer before the forms buffer. Only a
// non-empty first line, all of whose bytes DICO_CharClass rates lower or upper case, is taken, and
// it must fit out.
int16_t DICO_BaseForm(const char* word, char* out, int32_t size) {
  const SiblingCalls& s = Siblings();
  if (size > 0) out[0] = 0;
  if (s.FAWs == nullptr) return 1;
  Buffer forms, variants;
  FormsRequest request{};
  request.version = kFormsVersionBase;
  request.forms = forms.get();
  request.variants = variants.get();
  if (s.FAWs(s.session, word, &request, 0, 1) != 0) return 1;
  for (TextBuffer* b : {variants.get(), forms.get()}) {
    std::string line;
    if (!FirstLineAfterLead(b, &line)) continue;
    bool letters = !line.empty();
    for (char c : line) {
      const CharClass k = DICO_CharClass(static_cast<unsigned char>(c));
      letters = letters && (k == kClassLower || k == kClassUpper);
    }
    if (letters && CopyOut(line, out, size)) return 0;
  }
  return 1;
}

// Reads the record's bytes as little-endian UTF-16 pairs, ignoring an odd last byte, and takes the
// units from the '>' after the first "<what" to the next '<' or the end. A full target still
// counts, so the text is cut to size - 1 bytes. Braces then go: "a{b}c" gives "ac", and a stray
// '}' is kept.
int16_t DICO_EntryWhatText(const char* key, char* out, int32_t size) {
  if (size > 0) out[0] = 0;
  if (Data().read == nullptr || size <= 0) return 1;
  Buffer record;
  if (Data().read(Data().session, kDefsIndex, key, record.get(), 0) != kDataDone) return 1;
  std::u16string units(size_t(record.length() / 2), u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = char16_t(uint8_t(record.text()[2 * i]) | uint8_t(record.text()[2 * i + 1]) << 8);
  const size_t what = units.find(u"<what");
  if (what == std::u16string::npos) return 1;
  const size_t open = units.find(u'>', what);
  if (open == std::u16string::npos) return 1;
  const size_t close = units.find(u'<', open + 1);
  const std::u16string inner =
      units.substr(open + 1, close == std::u16string::npos ? close : close - open - 1);
  std::vector<char> text(size_t(size), 0);
  int32_t in = int32_t(inner.size());
  int32_t written = size - 1;
  const int32_t r = TXT_Utf16ToCp1252(inner.data(), &in, text.data(), &written);
  if (r != kTxtDone && r != kTxtTargetFull) return 1;
  std::string plain;
  bool braces = false;
  for (int32_t i = 0; i < written; ++i) {
    const char c = text[size_t(i)];
    if (c == '{')
      braces = true;
    else if (c == '}' && braces)
      braces = false;
    else if (!braces)
      plain.push_back(c);
  }
  return CopyOut(plain, out, size) ? 0 : 1;
}

// Three passes, each stopping at a's terminator: DICO_Fold values, then DICO_ToLower values, then
// plain bytes. The first two return the raw difference; only the byte pass is reduced to -1, 0 or
// 1.
int32_t DICO_CompareEntries(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (size_t i = 0;; ++i) {
    const int d = int(DICO_Fold(x[i])) - int(DICO_Fold(y[i]));
    if (d != 0) return d;
    if (x[i] == 0) break;
  }
  for (size_t i = 0;; ++i) {
    const int d = int(DICO_ToLower(x[i])) - int(DICO_ToLower(y[i]));
    if (d != 0) return d;
    if (x[i] == 0) break;
  }
  const int c = std::strcmp(a, b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int16_t DICO_ResolveQuery(const char* text, char* out, int32_t size, int32_t options) {
  if (size > 0) out[0] = 0;
  const SiblingCalls& s = Siblings();
  // 1. Lower case, not folded.
  char lowered[kLoweredSize];
  // Text past 255 bytes is silently left out of every step.
  int32_t n = 0;
  for (; text[n] != 0 && n < kLoweredSize - 1; ++n)
    lowered[n] = char(DICO_ToLower(static_cast<unsigned char>(text[n])));
  lowered[n] = 0;
  // 2. Word runs.
  WordRun runs[kMaxRuns];
  int32_t count = kMaxRuns;
  // More than kMaxRuns runs, or no option bits, ends the query before any module call.
  if (DICO_SplitRuns(lowered, runs, &count, &DICO_IsWordChar) != 0 || options == 0)
    return kQueryNotFound;
  std::vector<WordRun> words;
  for (int32_t i = 0; i < count; ++i)
    if (runs[i].kind == 1) words.push_back(runs[i]);
  if (words.empty()) return kQueryNotFound;
  // Spans from the first word run's start to the last one's end, so outer punctuation goes but
  // inner punctuation stays: "  pomme, de !" gives "pomme, de".
  const std::string tail(lowered + words.front().start,
                         size_t(words.back().start + words.back().length - words.front().start));
  // 3. The whole text.
  if ((options & kQueryWhole) && s.BdFLwO != nullptr) {
    Buffer found;
    WritableWord asked(tail.c_str());
    // A positive answer is the 1-based number of the matching line, whose field 2 is the entry.
    const int32_t line = s.BdFLwO(s.session, asked.get(), 0, found.get(), kWholeOptions, 0);
    if (line > 0) {
      const std::vector<std::string> lines = Lines(found.text());
      const std::string entry =
          size_t(line) <= lines.size() ? Column(lines[size_t(line - 1)], 2) : std::string();
      // The tail as the module left it (a final hyphen may be gone).
      const std::string whole = asked.text();
      // With the multi-word bit and several words, an entry that differs from the text, such as a
      // hyphenated form, is refused so that the later steps run.
      const bool mustEqual = (options & kQueryMultiWord) && words.size() > 1;
      if (size_t(line) <= lines.size() && (!mustEqual || entry == whole) &&
          CopyOut(whole, out, size))
        return kQueryFound;
    }
  }
  // 4. Candidate lines.
  std::vector<CandidateLine> work;
  int32_t counting = 0;
  for (const WordRun& w : words) {
    // Runs of kRunLimit bytes or more get no line, so they neither count nor become the first run.
    if (w.length >= kRunLimit) continue;
    CandidateLine line;
    line.run.assign(lowered + w.start, size_t(w.length));
    char candidates[kCandidatesSize];
    int32_t found = DICO_CollectCandidates(line.run.c_str(), candidates, kCandidatesSize);
    // The first call emptied candidates, so a failed base form leaves this run without candidates.
    if ((options & kQueryBaseForms) && found == 0) {
      char base[kRunLimit];
      if (DICO_BaseForm(line.run.c_str(), base, kRunLimit) == 0) {
        line.baseForm = base;
        found = DICO_CollectCandidates(base, candidates, kCandidatesSize);
      }
    }
    const std::string all = candidates;
    if (!all.empty()) {
      size_t start = 0;
      for (;;) {
        const size_t tab = all.find('\t', start);
        line.candidates.push_back(all.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
    }
    line.counts = all.find("_p") == std::string::npos && all.find("_ ") == std::string::npos;
    if (line.counts) ++counting;
    work.push_back(std::move(line));
  }
  // 5. Multi-word expressions.
  if ((options & kQueryMultiWord) && work.size() > 1 && counting > 1 &&
      MultiWord(work, counting, out, size))
    return kQueryFound;
  // 6. The first counting run.
  if ((options & kQueryFirstRun) && !work.empty()) {
    // If no run counts, the first run is used.
    const CandidateLine* first = &work.front();
    for (const CandidateLine& l : work) {
      if (l.counts) {
        first = &l;
        break;
      }
    }
    if (CopyOut(first->baseForm.empty() ? first->run : first->baseForm, out, size))
      return kQueryFound;
  }
  // 7. The forms of the whole text.
  if ((options & kQueryForms) && s.FAWs != nullptr) {
    Buffer forms;
    FormsRequest request{};
    // Version 2 fills the beginning buffer, whose first line after the lead byte must be
    // non-empty.
    request.version = kFormsVersionWhole;
    request.beginning = forms.get();
    std::string line;
    if (s.FAWs(s.session, tail.c_str(), &request, 0, 1) == 0 &&
        FirstLineAfterLead(forms.get(), &line) && !line.empty() && CopyOut(line, out, size))
      return kQueryFound;
  }
  if (size > 0) out[0] = 0;
  return kQueryNotFound;
}

// Each draw takes a word by pattern, looks it up with kDrawOptions, drops a leading "se " and
// skips heads starting with an upper-case byte. OwFq mode 7 then gives a number after the first
// TAB; only 0 is accepted, and a missing TAB leaves -1. The first accepted draw ends the search,
// even when it does not fit.
int16_t DICO_RandomWord(char* out, int32_t size) {
  const SiblingCalls& s = Siblings();
  if (size > 0) out[0] = 0;
  if (s.SpFd == nullptr || s.BdFLwO == nullptr || s.OwFq == nullptr) return kQueryNotFound;
  char pattern[kDrawBufferSize] = {};
  std::memcpy(pattern, kDrawPattern, sizeof kDrawPattern);
  Buffer a, b, c;
  for (int draw = 0; draw < kRandomDraws; ++draw) {
    ClearBuffer(a.get());
    if (s.SpFd(s.session, pattern, a.get(), 1) != 0) continue;
    const std::string word = FirstItem(a.text());
    ClearBuffer(b.get());
    WritableWord asked(word.c_str());
    if (s.BdFLwO(s.session, asked.get(), 0, b.get(), kDrawOptions, 0) < 0) continue;
    std::string head = FirstItem(b.text());
    if (head.compare(0, 3, "se ") == 0) head.erase(0, 3);
    if (!head.empty() && DICO_CharClass(static_cast<unsigned char>(head[0])) == kClassUpper)
      continue;
    ClearBuffer(c.get());
    if (s.OwFq(head.c_str(), c.get(), kDrawFrequencyMode) <= 0) continue;
    const std::string answer = c.text();
    const size_t tab = answer.find('\t');
    long number = -1;
    if (tab != std::string::npos)
      std::from_chars(answer.c_str() + tab + 1, answer.c_str() + answer.size(), number);
    if (number != 0) continue;
    // Copied only when shorter than size - 1 bytes.
    const std::string drawn = answer.substr(0, tab);
    // With size 4, "bon" (3 bytes) is refused; with size 5 it is copied.
    return size > 1 && drawn.size() < size_t(size - 1) && CopyOut(drawn, out, size)
               ? kQueryFound
               : kQueryNotFound;
  }
  return kQueryNotFound;
}

}  // namespace verbomage
