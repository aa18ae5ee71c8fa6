/*
 * Groups runs of a sentence's word records into phrases while the text check adds them.
 * CHK_GroupPhraseRecord feeds each record's phrase bits into one process-wide candidate: with none
 * open, a word that may begin opens it; words that may continue join it; any other word closes it
 * and Try looks phrases up over it in dictionary 0's phrase list. Apply either merges a phrase's
 * records into its first one and withdraws their error lines, or appends the phrase's analyses to
 * the first word's block, which g_appended remembers so that a later merging phrase starting
 * inside it can zero them. CHK_ClosePhraseCandidate tries what remains at the sentence's end, and
 * CHK_ResetPhraseCandidate forgets both states after a failure.
 */
#include "modules/english/phrase_grouping.h"

#include <algorithm>
#include <cstring>

#include "modules/english/char_tables.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/engine_calls.h"
#include "modules/english/phrases.h"
#include "modules/english/sentence_words.h"
#include "modules/english/sound_key.h"

namespace {

// Room for the words of a candidate (it never holds more than kPhraseMaxWords).
constexpr int kCandidateWords = kPhraseMaxWords + 1;
// Word offsets of a query are one byte each.
constexpr ptrdiff_t kLongestRun = 250;

// records are table indices and marks the phrase bits of the candidate's words, in order;
// outputOffset is the output length before the first word's report, where error-line withdrawal
// starts.
struct Candidate {
  bool open = false;
  int words = 0;  // counted words
  int32_t records[kCandidateWords] = {};
  uint8_t marks[kCandidateWords] = {};
  int32_t outputOffset = 0;
};

// A phrase whose records were added to its first word's block: zeroed when a merging phrase
// later starts inside it.
struct Appended {
  // -1 means no appended phrase is remembered.
  int32_t record = -1;
  ptrdiff_t offset = 0;  // of the added records from the record's block
  int count = 0;
  // The appended phrase's end in the text; a merging phrase that starts before it overlaps it.
  const char* end = nullptr;
};

Candidate g_candidate;
Appended g_appended;

int8_t Cls(const char* p) { return ENG_Class(static_cast<uint8_t>(*p)); }

void Open(int32_t index, uint8_t bits, int32_t outputOffset) {
  g_candidate = Candidate{};
  g_candidate.open = true;
  g_candidate.words = 1;
  g_candidate.records[0] = index;
  g_candidate.marks[0] = bits;
  g_candidate.outputOffset = outputOffset;
}

// The last word up to `last` whose mark may end a phrase, or -1.
int LastPossibleEnd(int last) {
  for (int k = last; k >= 0; --k)
    if (g_candidate.marks[k] & kPhraseMayEnd) return k;
  return -1;
}

void ZeroAppended() {
  SentenceTable& t = CHK_SentenceTable();
  // Nothing is written when the remembered record lies outside the table.
  if (g_appended.record < 0 || g_appended.record >= t.count) return;
  SentenceWordRecord* r = CHK_Record(g_appended.record);
  // Each analysis is four bytes wide, so count analyses are zeroed from the offset, and the
  // record's phrase word count is cleared.
  std::memset(r->analysis + g_appended.offset, 0, static_cast<size_t>(g_appended.count) * 4);
  r->phraseWords = 0;
  g_appended = Appended{};
}

// Applies a phrase found over the candidate's words [first, last]. False when the table could
// not grow.
bool Apply(PhraseGroupContext& c, const PhraseQuery& q, const uint8_t* analyses,
           const char* forms) {
  const int first = q.firstFound, last = q.lastFound;
  const int32_t firstRecord = g_candidate.records[first];
  const int32_t lastRecord = g_candidate.records[last];
  SentenceWordRecord* f = CHK_Record(firstRecord);
  const char* phraseStart = f->start;
  const char* phraseEnd = CHK_Record(lastRecord)->end;
  // analyses[0] holds the number of analyses found; four bytes for each of them follow it.
  const int n = analyses[0];
  const uint8_t* phraseRecords = nullptr;
  if (q.mergeFlag != 0) {
    // A merging phrase that starts before the end of the appended phrase overlaps it, so the
    // appended analyses are zeroed first.
    if (g_appended.record >= 0 && phraseStart < g_appended.end) ZeroAppended();
    // The count byte and n four-byte analyses are handed over; for n = 2 that is 9 bytes.
    if (!CHK_MergeRecords(firstRecord, lastRecord, analyses, n * 4 + 1)) return false;
    f = CHK_Record(firstRecord);
    f->flags |= kWordMergedPhrase;
    f->phraseWords = 1;
    phraseRecords = f->analysis + 1;
    // The records of the words after the phrase moved down.
    for (int k = last + 1; k < g_candidate.words; ++k) g_candidate.records[k] -= last - first;
    // Merging candidate words 1 to 3 takes two records out, so a later index 7 becomes 5; the
    // remembered appended record shifts the same way.
    if (g_appended.record > lastRecord) g_appended.record -= last - first;
    // Error lines written since the candidate's first report whose offsets fall within the phrase
    // are cut from the output and counted.
    c.withdrawn += CHK_WithdrawErrorLines(c.record, g_candidate.outputOffset, c.origin, c.textEnd,
                                          phraseStart, phraseEnd - 1, c.options);
  } else {
    // With no analyses nothing is appended, but the phrase still records its word count.
    uint8_t* place = n > 0 ? CHK_AppendToBlock(firstRecord, analyses + 1, n) : nullptr;
    if (n > 0 && place == nullptr) return false;
    f = CHK_Record(firstRecord);
    f->phraseWords = static_cast<uint8_t>(last - first + 1);
    if (place != nullptr) {
      g_appended = Appended{firstRecord, place - f->analysis, n, phraseEnd};
      phraseRecords = place;
    }
  }
  f->phraseValue = static_cast<uint8_t>(q.value);
  const size_t formsLength = std::strlen(forms);
  // The forms are copied with their zero into the table's items area, and f->forms points at that
  // copy.
  if (!CHK_ItemsRoom(static_cast<int32_t>(formsLength) + 1)) return false;
  SentenceTable& t = CHK_SentenceTable();
  std::memcpy(t.itemsWrite, forms, formsLength + 1);
  f->forms = t.itemsWrite;
  t.itemsWrite += formsLength + 1;
  if (phraseRecords != nullptr) {
    int16_t lines = 0;
    // The forms hold one per line, and the number of newlines, capped at n, bounds how many
    // analyses the comparison sees.
    for (const char* p = forms; *p != 0; ++p) lines = static_cast<int16_t>(lines + (*p == '\n'));
    char text[kSoundKeySize + 1];
    const size_t length =
        std::min<size_t>(static_cast<size_t>(phraseEnd - phraseStart), kSoundKeySize);
    std::memcpy(text, phraseStart, length);
    text[length] = 0;
    const char after = phraseEnd < c.textEnd ? *phraseEnd : 0;
    if (CHK_MatchPhraseForms(f->forms, const_cast<uint8_t*>(phraseRecords),
                             std::min<int16_t>(lines, static_cast<int16_t>(n)), text, after,
                             (c.options & kPhraseCapitalsOption) ? 1 : 0) != 0)
      f->flags |= kWordListedForm;
  }
  return true;
}

// Drops the candidate's words [from, to) from its arrays.
void DropWords(int from, int to) {
  // E.g. five words, dropping [1, 3): the two words from index 3 move to index 1, leaving three.
  const int remaining = g_candidate.words - to;
  std::memmove(g_candidate.records + from, g_candidate.records + to,
               static_cast<size_t>(remaining) * sizeof g_candidate.records[0]);
  std::memmove(g_candidate.marks + from, g_candidate.marks + to, static_cast<size_t>(remaining));
  g_candidate.words -= to - from;
}

// Tries the candidate's words [0, last] while a possible end is known. Answers whether a phrase
// found took in the word `last`; false in *ok when the table could not grow.
bool Try(PhraseGroupContext& c, int last, bool* ok) {
  DictDescriptor* d0 = DICT_Get(0);
  // Without dictionary 0 or its phrase list nothing is looked up and false is answered.
  const WordList* list = d0 != nullptr ? d0->list0x2000 : nullptr;
  bool coversLast = false;
  // Each pass looks up the candidate from word 0; after a phrase, the words before the next
  // possible start are dropped and the loop tries again.
  while (list != nullptr && last >= 0) {
    const int possibleEnd = LastPossibleEnd(last);
    if (possibleEnd < 0) break;
    const SentenceWordRecord* firstWord = CHK_Record(g_candidate.records[0]);
    const SentenceWordRecord* lastWord = CHK_Record(g_candidate.records[last]);
    // Word offsets are stored one byte each, plus one, so a run longer than kLongestRun characters
    // is not looked up.
    if (lastWord->end - firstWord->start > kLongestRun) break;
    PhraseQuery q{};
    uint8_t analyses[kPhraseAnalysisSize] = {};
    char forms[kPhraseFormsSize] = {};
    q.runStart = firstWord->start;
    q.runEnd = lastWord->end;
    q.words = static_cast<int16_t>(last);
    q.lastPossibleEnd = static_cast<int16_t>(possibleEnd);
    q.endIndex = static_cast<int16_t>(possibleEnd);
    for (int k = 0; k <= last; ++k) {
      q.marks[k] = g_candidate.marks[k];
      q.wordOffsets[k] =
          static_cast<uint8_t>(CHK_Record(g_candidate.records[k])->start - q.runStart + 1);
    }
    q.outputOffset = g_candidate.outputOffset;
    q.analysisOutput = analyses;
    q.formsOutput = forms;
    // A failed lookup, or a result outside [0, last], ends the tries.
    if (!CHK_FindPhrase(d0, list, &q) || q.firstFound < 0 || q.lastFound < q.firstFound ||
        q.lastFound > last)
      break;
    const SentenceWordRecord* endWord = CHK_Record(g_candidate.records[q.lastFound]);
    const bool hyphenAfter =
        q.lastFound == last && endWord->end < c.textEnd && Cls(endWord->end) == kClassHyphen;
    const bool elidedHyphen =
        endWord->end > endWord->start && Cls(endWord->end - 1) == kClassHyphen;
    const bool capitalSingle =
        q.firstFound == q.lastFound &&
        (CHK_Record(g_candidate.records[q.firstFound])->flags & kWordCapitalFirst) != 0;
    // No phrase is applied when its last word is the candidate's last and a hyphen follows it,
    // when its last word ends in a hyphen, or when it is a single word with a capital first
    // letter.
    if (hyphenAfter || elidedHyphen || capitalSingle) break;
    if (!Apply(c, q, analyses, forms)) {
      *ok = false;
      return false;
    }
    coversLast = q.lastFound == last;
    int next = q.lastFound + 1;
    if (q.mergeFlag != 0) {
      // The words merged into the first leave the candidate as they left the table.
      DropWords(q.firstFound + 1, q.lastFound + 1);
      // E.g. merging words 1 to 3 with last 5 leaves last 3, and the search resumes at word 2.
      last -= q.lastFound - q.firstFound;
      next = q.firstFound + 1;
    }
    // Go on from the first word after the phrase that may begin one.
    while (next <= last && !(g_candidate.marks[next] & kPhraseMayBegin)) ++next;
    if (next > last) break;
    // E.g. a phrase over words 0 to 2 with last 4, and word 3 able to begin: words 0 to 2 go,
    // words 3 and 4 become 0 and 1, and last becomes 1.
    DropWords(0, next);
    last -= next;
  }
  return coversLast;
}

}  // namespace

void CHK_ResetPhraseCandidate() {
  g_candidate = Candidate{};
  g_appended = Appended{};
}

bool CHK_GroupPhraseRecord(PhraseGroupContext& c, int32_t index, uint8_t bits, int16_t state,
                           int32_t outputBefore) {
  // With no candidate open, only a word that may begin and whose record is the word's last (state
  // 0) opens one; any other record is passed over.
  if (!g_candidate.open) {
    if ((bits & kPhraseMayBegin) && state == 0) Open(index, bits, outputBefore);
    return true;
  }
  const int counted = g_candidate.words;  // words before this one
  // A word that may continue joins while room remains, and only through its last record.
  if ((bits & kPhraseMayContinue) && counted + 1 <= kPhraseMaxWords && state == 0) {
    g_candidate.records[counted] = index;
    g_candidate.marks[counted] = bits;
    g_candidate.words = counted + 1;
    return true;
  }
  // The candidate is tried: up to this word when it may end a phrase, else up to the one
  // before it.
  int last = counted - 1;
  // Otherwise the word joins only when it may end, and the candidate is then tried up to it.
  if ((bits & kPhraseMayEnd) && counted < kPhraseMaxWords) {
    g_candidate.records[counted] = index;
    g_candidate.marks[counted] = bits;
    g_candidate.words = counted + 1;
    last = counted;
  }
  bool ok = true;
  // The word counts as taken only when a phrase covered this very word.
  const bool lastFound = Try(c, last, &ok) && last == counted;
  if (!ok) {
    CHK_ResetPhraseCandidate();
    return false;
  }
  g_candidate.open = false;
  // The record's index argument is not reused, because a merge in this call may have moved the
  // record down.
  if (state == 0 && (bits & kPhraseMayBegin) && !lastFound) {
    // Starts again at this word (its record is the table's last).
    Open(CHK_SentenceTable().last, bits, outputBefore);
  }
  return true;
}

bool CHK_ClosePhraseCandidate(PhraseGroupContext& c) {
  if (!g_candidate.open) return true;
  bool ok = true;
  Try(c, g_candidate.words - 1, &ok);
  g_candidate.open = false;
  if (!ok) CHK_ResetPhraseCandidate();
  return ok;
}

int32_t CHK_WithdrawErrorLines(CheckRecord* record, int32_t fromOffset, const char* origin,
                               const char* textEnd, const char* first, const char* lastChar,
                               uint32_t options) {
  if (record == nullptr || record->output.data == nullptr || fromOffset < 0) return 0;
  TextBuffer& out = record->output;
  // used counts the terminating zero, so length excludes it; an offset at or past the text's end
  // withdraws nothing.
  const int32_t length = out.used > 0 ? out.used - 1 : 0;
  if (fromOffset >= length) return 0;
  auto rc2h = reinterpret_cast<ErrorPositionFunction>(bound::RC2H);
  auto rc3d = reinterpret_cast<ErrorOffsetFunction>(bound::RC3D);
  // RC3D is required for the offsets; RC2H is optional, and when it is not bound, kind and
  // position stay unread.
  if (rc3d == nullptr) return 0;
  const ptrdiff_t firstOffset = first - origin;
  const ptrdiff_t lastOffset = lastChar - origin;
  char* const data = out.data;
  char* p = data + fromOffset;
  char* const end = data + length;
  bool firstLine = true;
  // Each line is read as tab-separated fields; lines with fewer than two tabs are skipped.
  while (p < end) {
    char* lineEnd = static_cast<char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (lineEnd == nullptr) lineEnd = end;
    char* tab1 = static_cast<char*>(std::memchr(p, '\t', static_cast<size_t>(lineEnd - p)));
    char* tab2 = tab1 != nullptr ? static_cast<char*>(std::memchr(
                                       tab1 + 1, '\t', static_cast<size_t>(lineEnd - tab1 - 1)))
                                 : nullptr;
    if (tab2 != nullptr) {
      // Each field from a bounded, zero-terminated copy.
      char field[kErrorFieldScratchSize];
      // Copies up to the next tab or the line's end, cut short to leave room for the zero.
      auto copyField = [&](const char* from, const char* to) {
        const char* stop =
            static_cast<const char*>(std::memchr(from, '\t', static_cast<size_t>(to - from)));
        if (stop == nullptr) stop = to;
        const size_t n = std::min<size_t>(static_cast<size_t>(stop - from), sizeof field - 1);
        std::memcpy(field, from, n);
        field[n] = 0;
      };
      int32_t kind = 0, position = 0;
      bool positionRead = false;
      if (rc2h != nullptr) {
        copyField(tab1 + 1, tab2);
        position = rc2h(field, 0, &kind, 0, 0);
        positionRead = true;
      }
      copyField(tab2 + 1, lineEnd);
      char scratch[kErrorFieldScratchSize] = {};
      int32_t offset = -1;
      rc3d(field, scratch, &offset);
      // For an elided word, the offset moves past the word's characters to its apostrophe, when
      // one follows before any other character or the text's end.
      if (kind == kErrorKindElided && offset >= 0) {
        const char* q = origin + offset;
        while (q < textEnd && ENG_Class(static_cast<uint8_t>(*q)) > 0 &&
               ENG_Class(static_cast<uint8_t>(*q)) != kClassApostrophe)
          ++q;
        if (q < textEnd && ENG_Class(static_cast<uint8_t>(*q)) == kClassApostrophe)
          offset = static_cast<int32_t>(q - origin);
      }
      if (offset >= firstOffset) {
        // The first line at or after the phrase's start decides: when it lies past the phrase's
        // last character, nothing is withdrawn.
        if (offset > lastOffset) return 0;
        // Bracket flags are asked for only when this is the first line scanned and RC2H read its
        // position; value stays 1 when RNC2H is not bound.
        if (firstLine && !(options & kPhraseNoBrackets) && positionRead) {
          int32_t value = 1;
          if (auto rnc2h = reinterpret_cast<ErrorPositionFlagsFunction>(bound::RNC2H))
            rnc2h(position, 0, 0, 0, 0, &value);
          if ((value & kErrorPositionOpensBracket) && bound::mEL != nullptr)
            reinterpret_cast<ErrorLineFunction>(bound::mEL)(nullptr, nullptr, nullptr, nullptr, 0,
                                                            1);
        }
        // Lines from this one on are counted by their newlines, then cut off: in "A\nB\nC\n" from
        // B on, two lines go and the text ends after "A\n".
        const int32_t lines = static_cast<int32_t>(std::count(p, end, '\n'));
        *p = 0;
        out.used = static_cast<int32_t>(p - data) + 1;
        return lines;
      }
    }
    firstLine = false;
    p = lineEnd < end ? lineEnd + 1 : end;
  }
  return 0;
}
