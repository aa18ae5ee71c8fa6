/*
 * Finds multi-word phrases in a word list keyed by the sound key of the text, and checks how the
 * text writes them. CHK_FindPhrase keys a run of words, walks the list from each possible first
 * word and keeps the deepest entry reached at a word boundary, then writes analysis records and
 * the listed forms. A variable-word node instead sends the look-up to the list's '.' branch
 * through CHK_FindDotEntry, whose bounds are cached per list. CHK_FindNamePhrase tries the
 * name-phrase lists of the dictionaries found by word analysis, then the main dictionary's
 * alternative list, through CHK_MatchNamePhrase. CHK_ReportNamePhrase uses CHK_MatchPhraseForms
 * and the case look-ups to turn a form or capitals mismatch into an error line appended to the
 * check record.
 */
#include "modules/english/phrases.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <string>

#include "interfaces/english_check.h"
#include "modules/english/all_dicts_analysis.h"
#include "modules/english/capitalisation.h"
#include "modules/english/char_tables.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/dot_entry_cache.h"
#include "modules/english/engine_calls.h"
#include "modules/english/module_state.h"
#include "modules/english/pseudo_chars.h"
#include "modules/english/sound_key.h"
#include "modules/english/text_check.h"
#include "modules/english/word_analysis.h"
#include "modules/wordlist/word_list.h"
#include "modules/wordlist/word_list_nodes.h"
#include "modules/wordlist/word_query.h"

namespace {

// Tables are indexed by the unsigned byte, so characters above 0x7F never give a negative index.
int8_t Cls(char c) { return ENG_Class(static_cast<uint8_t>(c)); }
uint8_t Lower(char c) { return ENG_CharTables().lowerCase[static_cast<uint8_t>(c)]; }
uint8_t Fold(char c) { return ENG_CharTables().folding[static_cast<uint8_t>(c)]; }

// Keeps the analysis output within kPhraseAnalysisSize: a count byte, 63 records of 4 bytes and a
// closing byte make 254 bytes.
constexpr int kAnalysisMaxRecordsInPhrase = 63;

// kUpToApostrophe means the form matched the text as far as an apostrophe in the text.
enum class FormMatch { kNo, kYes, kUpToApostrophe };

// Walks the form against the text; past the form's end, the next text character (or after, at the
// text's end) decides the answer. For example, form "new york" against "new yorker" stops at 'e',
// a word character, and answers kNo.
FormMatch Compare(const char* form, const char* formEnd, const char* text, char after,
                  bool folded) {
  const char* j = text;
  for (const char* i = form; i < formEnd; ++i) {
    const char t = *j;
    if (t == 0) return FormMatch::kNo;
    // A run of text spaces matches one form space, so "new   york" matches "new york"; a form
    // space against any other character fails below.
    if (Cls(t) == kClassSpace) {
      if (*i != ' ') return FormMatch::kNo;
      while (*j != 0 && Cls(*j) == kClassSpace) ++j;
      continue;
    }
    // Any two apostrophe-class characters match, so a form's ASCII apostrophe matches the 0x92
    // byte of the text.
    if (Cls(t) == kClassApostrophe && Cls(*i) == kClassApostrophe) {
      ++j;
      continue;
    }
    const bool same = static_cast<uint8_t>(*i) == Lower(t) ||
                      (folded && Cls(*i) == kClassLower && Fold(*i) == Fold(t));
    if (!same) {
      // A differing last form character against an apostrophe of the text.
      if (i + 1 == formEnd && Cls(t) == kClassApostrophe) return FormMatch::kUpToApostrophe;
      return FormMatch::kNo;
    }
    ++j;
  }
  const char next = *j != 0 ? *j : after;
  if (Cls(next) == kClassApostrophe) return FormMatch::kUpToApostrophe;
  // A positive class means the word goes on after the form, so the form only covers part of it.
  if (next != 0 && Cls(next) > 0) return FormMatch::kNo;
  return FormMatch::kYes;
}

// Finds the '.' branch of the list: [start, end) of its nodes after the '.' node.
void CacheDotBranch(const WordList* list) {
  DotEntryCache& cache = CHK_DotEntryCache();
  cache = DotEntryCache{};
  cache.searched = true;
  cache.list = list;
  const uint8_t* pos = list->data;
  const uint8_t* end = list->data + list->dataSize;
  if (WL_StepChar('.', list->charToCode, &pos, &end, kWLStepNarrowRegion) != kWLFound) return;
  WordListNodeView v{};
  if (!WL_ParseNode(pos, end, v)) return;
  // The children begin where the '.' node's own entries end; the branch ends with the node's
  // subtree.
  const uint8_t* children = WL_EntriesEnd(list, v);
  if (children == nullptr) return;
  cache.start = children;
  cache.end = v.subtreeEnd;
}

// The node with this code among the siblings of [pos, end), or false.
bool SiblingWithCode(const uint8_t* pos, const uint8_t* end, uint8_t code, WordListNodeView& v) {
  while (pos < end && WL_ParseNode(pos, end, v)) {
    if (v.code == code) return true;
    if (v.code > code || !v.hasSkip) return false;
    pos = v.subtreeEnd;
  }
  return false;
}

// CollectForm reaches the output string only through this pointer; ListForms sets it for one
// enumeration and clears it after.
std::string* g_forms = nullptr;
// Keeps the line up to its first tab or line feed, turns each ASCII apostrophe into byte 0x92 and
// appends the form with a line feed; answering 1 for every line.
int32_t CollectForm(char* line, int16_t, WordQuery*) {
  std::string form(line);
  const size_t cut = form.find_first_of("\t\n");
  if (cut != std::string::npos) form.resize(cut);
  for (char& ch : form)
    if (ch == '\'') ch = '\x92';
  *g_forms += form + "\n";
  return 1;
}

// The forms under the entry node (its children), as lines ended by line feeds.
std::string ListForms(const DictDescriptor* d, const WordList* list, const WordListNodeView& v) {
  std::string forms;
  const uint8_t* children = WL_EntriesEnd(list, v);
  // An entry node with no children has no forms and gives an empty string.
  if (children == nullptr || children >= v.subtreeEnd) return forms;
  // The query takes the descriptor's terminations and prefix text when a descriptor is given, and
  // is closed by EnWLS before returning.
  WordQuery* q = InWLS("-GE", d != nullptr ? d->terminations : nullptr,
                       d != nullptr ? d->prefixText : nullptr, nullptr, nullptr);
  if (q == nullptr) return forms;
  char word[kWQWordBufferSize] = {};
  int32_t hits = 0;
  g_forms = &forms;
  // Only the entry node's children are enumerated, so each form below it becomes one line.
  WL_EnumerateEntries(q, list, nullptr, word, children, v.subtreeEnd, &hits, CollectForm);
  g_forms = nullptr;
  EnWLS(q);
  return forms;
}

// Writes the entry node's entries as analysis records; answers the merge flag.
int16_t WriteAnalyses(const WordList* list, const WordListNodeView& v, uint8_t* out) {
  int16_t merge = 0;
  int count = 0;
  const uint8_t* end = WL_EntriesEnd(list, v);
  const uint8_t* p = v.afterSkip;
  // Stops at a 0 byte, at the entries' end, on an entry of no length or after 63 records.
  while (end != nullptr && p < end && *p != 0 && count < kAnalysisMaxRecordsInPhrase) {
    const int32_t length = WL_FittingEntryLength(list, p, end);
    if (length <= 0) break;
    uint8_t* r = out + 1 + count * 4;
    std::memset(r, 0, 4);
    std::memcpy(r, p, static_cast<size_t>(std::min<int32_t>(length, 4)));
    if (length >= 4) {
      if (r[3] & kPhraseMerge) merge = kPhraseMerge;
      r[3] = static_cast<uint8_t>((r[3] & 0x1C) | 0x01);
    }
    ++count;
    p += length;
    while (p < end && *p == 0) ++p;  // entries are separated by single 0 bytes
  }
  out[0] = static_cast<uint8_t>(count);
  // With 63 records the closing byte lands at out[253].
  out[1 + count * 4] = 0;
  return merge;
}

}  // namespace

// Walks the key one character at a time inside the cached '.' branch, moving into each node's
// children, then requires an entry node with entries. An empty key skips the walk and is found
// only if the '.' node itself has such a child; the test's "" answers 0.
int16_t CHK_FindDotEntry(const WordList* list, const char* key, uint8_t* value, char* text) {
  if (list == nullptr || key == nullptr || list->data == nullptr || list->codeToChar == nullptr)
    return 0;
  DotEntryCache& cache = CHK_DotEntryCache();
  // Bounds are kept per list: another list's bounds are never walked.
  if (!cache.searched || cache.list != list) CacheDotBranch(list);
  if (cache.start == nullptr) return 0;
  const uint8_t* pos = cache.start;
  const uint8_t* end = cache.end;
  // A key character that is not a child of the current node ends the search, so "acats" fails; a
  // prefix such as "aca" fails below for want of an entry node.
  for (const char* k = key; *k != 0; ++k) {
    if (WL_StepChar(static_cast<uint8_t>(*k), list->charToCode, &pos, &end, kWLStepNarrowRegion) !=
        kWLFound)
      return 0;
    WordListNodeView v{};
    if (!WL_ParseNode(pos, end, v)) return 0;
    pos = WL_EntriesEnd(list, v);
    end = v.subtreeEnd;
    if (pos == nullptr) return 0;
  }
  WordListNodeView v{};
  if (!WL_ParseNode(pos, end, v) || v.code != kPhraseEntryCode || !v.hasEntries) return 0;
  // The entry: characters up to the one with bit 7, then the 4 value bytes (within the data).
  const uint8_t* q = v.afterSkip;
  int n = 0;
  for (;;) {
    // At most 63 characters fit with the zero; an entry whose last-character byte (bit 7) isn't
    // met by then answers 0 rather than being cut.
    if (q >= end || n + 1 >= kDotEntryTextSize) return 0;
    const uint8_t b = *q++;
    // Only the low 6 bits are a character code: codes 5, 7 and 24|0x80 read "act" in the test
    // alphabet.
    text[n++] = static_cast<char>(list->codeToChar[b & 0x3F]);
    if (b & 0x80) break;
  }
  text[n] = 0;
  if (end - q < 4) return 0;
  std::memcpy(value, q, 4);
  return 1;
}

// q->words is the index of the last word, so words counts them. For each candidate first word the
// list is walked from its root along the sound key from that word's start; a variable node ends
// the look-up through the '.' branch, otherwise the deepest entry reached gives the phrase.
int16_t CHK_FindPhrase(const DictDescriptor* d, const WordList* list, PhraseQuery* q) {
  if (list == nullptr || list->data == nullptr || q == nullptr || q->runStart == nullptr ||
      q->runEnd == nullptr || q->runEnd < q->runStart)
    return 0;
  const int words = q->words + 1;
  // Bounds the word count by the slot arrays indexed below.
  if (words < 1 || words > kPhraseMaxWords + 1) return 0;
  // The run from a bounded copy (the text is left alone).
  char run[kSoundKeySize + 1];
  // The run is cut at kSoundKeySize bytes.
  const size_t n = std::min<size_t>(static_cast<size_t>(q->runEnd - q->runStart), kSoundKeySize);
  std::memcpy(run, q->runStart, n);
  run[n] = 0;
  char key[kSoundKeySize];
  uint8_t positions[kPhraseWordSlots] = {};
  // A key that can't be completed answers 0; positions gets the key offset at which each word
  // after the first begins.
  if (MORPH_SoundKey(nullptr, run, key, q->wordOffsets, positions) != kSoundKeyDone) return 0;
  const int keyLength = static_cast<int>(std::strlen(key));
  // Where each word begins in the key, and the key's length after the last.
  int wordKey[kPhraseWordSlots + 1];
  wordKey[0] = 0;
  // wordKey[w] is the key offset of word w and wordKey[words] the key length, so word w's key is
  // [wordKey[w], wordKey[w + 1]).
  for (int w = 1; w < words; ++w) wordKey[w] = positions[w - 1];
  wordKey[words] = keyLength;
  // Variable nodes are only looked for when the list maps '+' to the variable code.
  const bool variables =
      list->charToCode != nullptr && list->charToCode[uint8_t{'+'}] == kPhraseVariableCode;
  const uint8_t* dataEnd = list->data + list->dataSize;
  q->lastFound = -1;
  // first is advanced at the loop's end, only to a word allowed to begin a phrase.
  for (int first = 0; first < words;) {
    const uint8_t* pos = list->data;
    const uint8_t* end = dataEnd;
    int lastWord = -1;
    WordListNodeView entry{};
    int k = wordKey[first];
    int word = first;
    bool walked = true;
    while (k <= keyLength) {
      while (word + 1 <= words && wordKey[word + 1] <= k && word + 1 < words) ++word;
      // Only a later word's start counts as a boundary: an entry at the first word's own start
      // would be a phrase of no words.
      const bool atWordStart = k > wordKey[first] && k == wordKey[word] && word > first;
      WordListNodeView v{};
      // An entry node here means words first to word-1 (or to the last word at the key's end) form
      // a phrase. Each one overwrites the one before, so the deepest wins: in "new york city" the
      // entry met at the start of "city" gives words 0 to 1, and the walk then fails inside
      // "city".
      if ((atWordStart || k == keyLength) && SiblingWithCode(pos, end, kPhraseEntryCode, v) &&
          v.hasEntries) {
        lastWord = k == keyLength ? words - 1 : word - 1;
        entry = v;
      }
      if (variables && atWordStart && word < words &&
          SiblingWithCode(pos, end, kPhraseVariableCode, v) && v.hasEntries) {
        // A variable word: the node's spelled text, then its value n; the word is looked up
        // under 0x60 + n in the '.' branch.
        std::string spelled;
        const uint8_t* p = v.afterSkip;
        const uint8_t* vEnd = v.subtreeEnd;
        while (p < vEnd && list->codeToChar != nullptr) {
          const uint8_t b = *p++;
          spelled += static_cast<char>(list->codeToChar[b & 0x3F]);
          if (b & 0x80) break;
        }
        if (p < vEnd) {
          const uint8_t nValue = *p;
          char dotKey[kSoundKeySize + 2];
          dotKey[0] = static_cast<char>(kPhraseVariableLetter + nValue);
          // dotKey holds the letter, this word's key part and a zero, hence kSoundKeySize + 2.
          const int partLength = wordKey[word + 1] - wordKey[word];
          std::memcpy(dotKey + 1, key + wordKey[word], static_cast<size_t>(partLength));
          dotKey[1 + partLength] = 0;
          uint8_t value[4];
          char text[kDotEntryTextSize];
          if (CHK_FindDotEntry(list, dotKey, value, text)) {
            const std::string forms = spelled + text + "\n";
            // The forms are written only when they fit, and the output pointer moves past their
            // zero.
            if (q->formsOutput != nullptr && forms.size() + 1 < kPhraseFormsSize) {
              std::memcpy(q->formsOutput, forms.c_str(), forms.size() + 1);
              q->formsOutput += forms.size() + 1;
            }
            if (q->analysisOutput != nullptr) {
              // One record: the value bytes, whose flag byte is replaced by 1 after its merge bit
              // is read; byte 5 closes the list.
              q->analysisOutput[0] = 1;
              std::memcpy(q->analysisOutput + 1, value, 4);
              q->mergeFlag = (value[3] & kPhraseMerge) ? kPhraseMerge : 0;
              q->analysisOutput[4] = 1;
              q->analysisOutput[5] = 0;
            }
            // The phrase runs from the first word through the variable word; the node's value n is
            // answered in q->value.
            q->value = nValue;
            q->firstFound = static_cast<int16_t>(first);
            q->lastFound = static_cast<int16_t>(word);
            return 1;
          }
        }
      }
      // The key's end is only checked for an entry; there is no character left to step on.
      if (k == keyLength) break;
      // A failed step ends the walk for this first word, but an entry already reached still counts
      // below.
      if (WL_StepChar(static_cast<uint8_t>(key[k]), list->charToCode, &pos, &end,
                      kWLStepNarrowRegion) != kWLFound ||
          !WL_ParseNode(pos, end, v)) {
        walked = false;
        break;
      }
      pos = WL_EntriesEnd(list, v);
      end = v.subtreeEnd;
      if (pos == nullptr) {
        walked = false;
        break;
      }
      ++k;
    }
    (void)walked;
    // A phrase found without a variable word answers value 0, and its merge flag comes only from
    // WriteAnalyses when analyses are asked for.
    if (lastWord >= first) {
      q->firstFound = static_cast<int16_t>(first);
      q->lastFound = static_cast<int16_t>(lastWord);
      q->value = 0;
      q->mergeFlag = 0;
      if (q->analysisOutput != nullptr)
        q->mergeFlag = WriteAnalyses(list, entry, q->analysisOutput);
      if (q->formsOutput != nullptr) {
        const std::string forms = ListForms(d, list, entry);
        // The forms are cut to 1023 bytes plus the zero; the pointer then moves past that zero.
        const size_t room = kPhraseFormsSize - 1;
        const size_t copy = std::min(forms.size(), room);
        std::memcpy(q->formsOutput, forms.data(), copy);
        q->formsOutput[copy] = 0;
        q->formsOutput += copy + 1;
      }
      return 1;
    }
    // The next word that may begin a phrase.
    int next = first + 1;
    while (next < words && q->marks[next] != 255 && !(q->marks[next] & 1)) ++next;
    // next is the first later word whose mark is 255 or has bit 0 set. The limit is
    // lastPossibleEnd, one more when that word's mark is 255. With "in new york", 0 fails and next
    // is 1, below the limit 2.
    const int limit = q->lastPossibleEnd + (next < words && q->marks[next] == 255 ? 1 : 0);
    // No word left that may begin a phrase answers 0.
    if (next >= words || next >= limit) return 0;
    first = next;
  }
  return 0;
}

// Text holding pseudo characters is converted first. Each form line is compared with the text; a
// match counts, and one up to an apostrophe sets kPhraseApostropheBits in byte 1. A mismatch sets
// kPhraseFormDiffers in byte 3 and clears those byte-1 bits, except in kept records.
int16_t CHK_MatchPhraseForms(const char* forms, uint8_t* records, int16_t count, const char* text,
                             char after, int16_t capitals) {
  if (forms == nullptr || records == nullptr || text == nullptr) return 0;
  char expanded[kPCOutputSize];
  bool pseudo = false;
  for (const char* p = text; *p != 0; ++p) pseudo |= Cls(*p) >= kClassPseudoFirst;
  if (pseudo) {
    PC_Convert(text, expanded, sizeof expanded, 0, nullptr);
    text = expanded;
  }
  // Folding applies only when asked for and the text begins with a capital.
  const bool folded = capitals != 0 && Cls(text[0]) == kClassUpper;
  int16_t matching = 0;
  const char* line = forms;
  // Stops at count or at the forms' end, whichever comes first; records past the last line are
  // left alone.
  for (int16_t k = 0; k < count && *line != 0; ++k) {
    const char* lineEnd = std::strchr(line, '\n');
    if (lineEnd == nullptr) lineEnd = line + std::strlen(line);
    uint8_t* record = records + static_cast<ptrdiff_t>(k) * 4;
    const FormMatch m = Compare(line, lineEnd, text, after, folded);
    if (m != FormMatch::kNo) {
      ++matching;
      if (m == FormMatch::kUpToApostrophe) record[1] |= kPhraseApostropheBits;
    } else {
      // A record {1, 0xC0, 250, 0} keeps 0xC0 in byte 1 when its form doesn't match.
      if (!(record[0] == 1 && record[2] >= kPhraseKeptByte2))
        record[1] &= static_cast<uint8_t>(~kPhraseApostropheBits);
      record[3] |= kPhraseFormDiffers;
    }
    // A last line without a line feed ends at the zero, which then ends the loop.
    line = *lineEnd == '\n' ? lineEnd + 1 : lineEnd;
  }
  return matching;
}

namespace {

constexpr uint32_t kNamePhraseDictList = 0x30;
constexpr uint32_t kNamePhraseAlternative = 0xC0000002;
// The token and up to 7 more words, the size of wordEnds below.
constexpr int kNamePhraseWords = 8;

// A positive class marks a word character; both tests first check that p is before end.
bool IsWord(const char* p, const char* end) { return p < end && Cls(*p) > 0; }
bool IsCapital(const char* p, const char* end) { return p < end && Cls(*p) == kClassUpper; }

}  // namespace

// Needs a word after the spaces following the token. With modeCharacter ' ', "Le", "La" and "Les"
// are articles and need a capitalised next word, while other tokens need none; any other mode
// needs a capital. Words separated only by spaces are gathered into a query for CHK_FindPhrase.
int16_t CHK_MatchNamePhrase(const DictDescriptor* d, const WordList* list, const char* tokenStart,
                            const char** tokenEnd, char modeCharacter, const char* textEnd,
                            NamePhraseResult* result) {
  if (list == nullptr || result == nullptr || result->query == nullptr) return kNamePhraseNotFound;
  const char* p = *tokenEnd;
  while (p < textEnd && Cls(*p) == kClassSpace) ++p;
  if (!IsWord(p, textEnd)) return kNamePhraseNotFound;
  const std::string token(tokenStart, *tokenEnd);
  bool article = false;
  if (modeCharacter == ' ') {
    if (token == "Le" || token == "La" || token == "Les") {
      if (!IsCapital(p, textEnd)) return kNamePhraseNotFound;
      article = true;
    }
  } else if (!IsCapital(p, textEnd)) {
    return kNamePhraseNotFound;
  }
  // The token and up to 7 more words separated by spaces only.
  PhraseQuery& q = *result->query;
  q = PhraseQuery{};
  const char* wordEnds[kNamePhraseWords];
  int words = 0;
  const char* w = tokenStart;
  for (;;) {
    // The first word ends at *tokenEnd at the earliest, then goes on over word characters.
    const char* e = words == 0 ? *tokenEnd : w;
    while (e < textEnd && Cls(*e) > 0) ++e;
    // Offsets are counted from 1 at tokenStart.
    q.wordOffsets[words] = static_cast<uint8_t>(w - tokenStart + 1);
    // Only the first word's mark is odd; 6 is even and not 255, so CHK_FindPhrase never starts a
    // phrase at a later word.
    q.marks[words] = words == 0 ? 7 : 6;
    wordEnds[words++] = e;
    // Gathering stops after 8 words, at the text's end or at a character after the word that is
    // not a space, as the comma of "New, York".
    if (words == kNamePhraseWords || e >= textEnd || Cls(*e) != kClassSpace) break;
    const char* next = e;
    while (next < textEnd && Cls(*next) == kClassSpace) ++next;
    // Keeps each word's offset within the uint8_t it is stored in.
    if (!IsWord(next, textEnd) || next - tokenStart > 250) break;
    w = next;
  }
  q.runStart = tokenStart;
  q.runEnd = wordEnds[words - 1];
  q.words = static_cast<int16_t>(words - 1);
  q.lastPossibleEnd = q.words;
  q.analysisOutput = result->analyses;
  q.formsOutput = result->forms;
  if (!CHK_FindPhrase(d, list, &q)) return kNamePhraseNotFound;
  if (article) {
    // The article must begin the first form (a '-' of the form matches a space).
    for (size_t i = 0; i < token.size(); ++i) {
      const char f = result->forms[i] == '-' ? ' ' : result->forms[i];
      // Each token character, lower-cased, must equal the first form's character at the same
      // place, a '-' counting as a space; the form's end fails.
      if (f == 0 || static_cast<uint8_t>(f) != Lower(token[i])) return kNamePhraseNotFound;
    }
  }
  // *tokenEnd moves to the end of the phrase's last word.
  if (q.lastFound >= 0 && q.lastFound < words) *tokenEnd = wordEnds[q.lastFound];
  return kNamePhraseFound;
}

// The phrase is copied to a bounded buffer. No listed form matching gives 45; otherwise a phrase
// with a lower-case letter is checked for case. The code is sent through the engine's error-line
// function and appended to the record's output; nothing is reported for code 0.
int32_t CHK_ReportNamePhrase(CheckRecord* record, const DictDescriptor* d, bool mainLexicon,
                             const char* forms, uint8_t* records, int16_t count, const char* phrase,
                             const char* phraseEnd, const char* origin, const char* textEnd,
                             bool capitals) {
  (void)textEnd;
  char text[kSoundKeySize + 1];
  const size_t n = std::min<size_t>(static_cast<size_t>(phraseEnd - phrase), kSoundKeySize);
  std::memcpy(text, phrase, n);
  text[n] = 0;
  // The character after the phrase lets the form comparison tell a phrase end from a word going
  // on.
  const char after = phraseEnd < textEnd ? *phraseEnd : 0;
  int16_t code = 0;
  if (CHK_MatchPhraseForms(forms, records, count, text, after, capitals ? 1 : 0) == 0) {
    code = kCodeNamePhraseForms;
  } else {
    bool lower = false;
    // A phrase with no lower-case letter skips the capitals check.
    for (const char* p = text; *p != 0; ++p) lower |= Cls(*p) == kClassLower;
    if (lower && d != nullptr) {
      int16_t out = kCaseLineNotFound;
      if (mainLexicon) {
        const char* caseList = d->mainList != nullptr ? d->mainList->tailText : nullptr;
        if (caseList != nullptr) CAP_FindLineIgnoringCase(caseList, text, &out);
        // In the main lexicon anything but an exact line of the case list, not found included,
        // gives 46.
        if (out != kCaseLineExact) code = kCodeNamePhraseCapitals;
      } else {
        // A line feed is put first so the first form follows one, like every other form.
        std::string framed = "\n" + std::string(forms != nullptr ? forms : "");
        CAP_FindLineIgnoringCase(framed.c_str(), text, &out);
        if (out == kCaseLineOneDiffers || out == kCaseLineSeveralDiffer)
          code = kCodeNamePhraseCapitals;
      }
    }
  }
  if (code == 0 || record == nullptr) return 0;
  auto mel = reinterpret_cast<ErrorLineFunction>(bound::mEL);
  if (mel == nullptr || bound::A2BP == nullptr) return 0;
  uint8_t signature[5];
  std::memcpy(signature, ENG_State().errorTags, sizeof signature);
  // Byte 3 of the error tags carries 0x80 plus the code; the test line shows 45 back after
  // subtracting 0x80.
  signature[3] = static_cast<uint8_t>(0x80 + code);
  char line[kErrorLineSize] = {};
  if (mel(line, text, signature, phrase, static_cast<int32_t>(n), phrase - origin) == 0) return 0;
  line[kErrorLineSize - 1] = 0;
  // Records of version 2 or below get no line.
  if (record->version <= 2) return 0;
  // 1 when the engine took the line (its A2BP answers 0 then).
  if (code == kCodeNamePhraseCapitals) return CHK_AppendLine(&record->output, "%s\n", line) ? 1 : 0;
  // A forms error appends the line as it is, then a tab, the forms with each line feed as a
  // backslash, and a line feed.
  CHK_AppendLine(&record->output, nullptr, line);
  std::string listed = forms != nullptr ? forms : "";
  for (char& ch : listed)
    if (ch == '\n') ch = '\\';
  return CHK_AppendLine(&record->output, "\t%s\n", listed.c_str()) ? 1 : 0;
}

// The word is analysed over the dictionaries, and the name-phrase list of each one returned is
// tried in order until one matches. The main dictionary's alternative list is tried last, only
// when its own analysis hint is a space. A match moves *tokenEnd and, in report mode, may be
// reported.
int16_t CHK_FindNamePhrase(CheckRecord* record, char* word, const char* tokenStart,
                           const char** tokenEnd, const char* origin, const char* textEnd,
                           NamePhraseResult* result, int16_t mode) {
  uint8_t dicts[kAnalysisListSize] = {};
  uint8_t forms[kFormBytesSize];
  int32_t consumed = 0;
  const DictDescriptor* found = nullptr;
  bool mainLexicon = false;
  const char* end = *tokenEnd;
  MORPH_AnalyseWord(word, nullptr, dicts, forms, &consumed, kNamePhraseDictList);
  for (int i = 0; i < dicts[0] && found == nullptr; ++i) {
    const DictDescriptor* d = DICT_Get(dicts[1 + i]);
    if (d == nullptr) continue;
    // Each dictionary starts from the token's own end.
    end = *tokenEnd;
    if (CHK_MatchNamePhrase(d, d->list0x2000, tokenStart, &end, ' ', textEnd, result) ==
        kNamePhraseFound)
      found = d;
  }
  if (found == nullptr) {
    DictDescriptor* d0 = DICT_Get(0);
    if (d0 != nullptr) {
      uint8_t block[kAnalysisListSize];
      // The hint is this analysis's own (the slot's is the last all-dictionaries analysis).
      const int32_t r =
          MORPH_AnalyseInDict(d0, word, block, forms, &consumed, kNamePhraseAlternative);
      end = *tokenEnd;
      // The hint is the byte at kAnalysisHintShift of this analysis's answer.
      if (((r >> kAnalysisHintShift) & 0xFF) == ' ' &&
          CHK_MatchNamePhrase(d0, MORPH_AlternativeList(d0), tokenStart, &end, ' ', textEnd,
                              result) == kNamePhraseFound) {
        found = d0;
        mainLexicon = true;
      }
    }
  }
  if (found == nullptr) return kNoNamePhrase;
  *tokenEnd = end;
  if (mode & kNamePhraseReport) {
    int16_t count = 0;
    // Counts the form lines and takes no more records than the analyses hold, so each record is
    // paired with a form.
    for (const char* f = result->forms; *f != 0; ++f) count += *f == '\n';
    count = std::min<int16_t>(count, result->analyses[0]);
    if (CHK_ReportNamePhrase(record, found, mainLexicon, result->forms, result->analyses + 1, count,
                             tokenStart, end, origin, textEnd,
                             (mode & kNamePhraseCapitals) != 0) == 1)
      return kNamePhraseReported;
  }
  return kNamePhrase;
}
