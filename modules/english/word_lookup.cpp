/*
 * Looks words up in an open dictionary in four ways: entries sharing the word's beginning, its
 * generated forms and variants, entries holding it at their start, inside or end, and alternatives
 * grouped by resemblance. FAWs validates the descriptor, may swap in the phrase list through
 * PhraseListScope, and fills caller or scratch buffers. FSWs runs FAWs over the main list and then
 * the phrase list, and passes the forms and associations to SRCH_GroupAlternatives. That function
 * ranks each found entry with SRCH_Resemblance and asks the proper-name module's CsmAAL for
 * alternatives. Results are appended to text buffers as newline-separated lines.
 */
#include "modules/english/word_lookup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modules/english/char_tables.h"
#include "modules/english/code_forms.h"
#include "modules/english/correction_candidates.h"
#include "modules/english/engine_calls.h"
#include "modules/english/module_state.h"
#include "modules/english/pattern_search.h"
#include "modules/english/proper_names.h"
#include "modules/english/pseudo_chars.h"
#include "modules/english/search_lines.h"
#include "modules/english/user_prefs.h"
#include "platform/text/text_fold.h"

namespace {

uint8_t U(char c) { return static_cast<uint8_t>(c); }

// Mode and error code handed to MORPH_GenerateForms by the variants and forms passes of FAWs.
constexpr int32_t kVariantsFlags = 0x122;
constexpr int32_t kFormsFlags = 0x111;
constexpr int16_t kFormsErrorCode = 7;
// CsmAAL is asked at most this many times for one found word.
constexpr int kCsmAALMaxCalls = 64;

// Swaps the main list for the phrase list (and clears the user list and the descriptor
// callback) for the duration of a look-up; every way out restores them.
class PhraseListScope {
 public:
  PhraseListScope(DictDescriptor* d, bool active) : d_(active ? d : nullptr) {
    if (d_ == nullptr) return;
    main_ = d_->mainList;
    user_ = d_->userList1;
    validator_ = d_->validator;
    d_->mainList = d_->list0x2000;
    d_->userList1 = nullptr;
    d_->validator = nullptr;
  }
  ~PhraseListScope() {
    if (d_ == nullptr) return;
    d_->mainList = main_;
    d_->userList1 = user_;
    d_->validator = validator_;
  }
  PhraseListScope(const PhraseListScope&) = delete;
  PhraseListScope& operator=(const PhraseListScope&) = delete;

 private:
  DictDescriptor* d_;
  WordList* main_ = nullptr;
  WordList* user_ = nullptr;
  DictValidator validator_ = nullptr;
};

// Checks the index, the kind (above 4 rejected) and the open state in that order, and answers the
// first failure; out is set only on success.
int16_t CheckDictionary(int16_t index, DictDescriptor** out) {
  DictDescriptor* d = DICT_Get(index);
  if (d == nullptr) return kLookupBadIndex;
  if (DICT_Kind(d) > 4) return kLookupBadKind;
  if (d->openCount == 0 || d->mainList == nullptr) return kLookupNotOpen;
  *out = d;
  return kLookupDone;
}

// The lines RdLi reports for the key under the query, appended to out (the engine's listing).
int32_t ReadLines(const DictDescriptor* d, const char* query, const WordList* list, const char* key,
                  TextBuffer* out) {
  if (list == nullptr || key[0] == 0) return 0;
  char word[kWQWordBufferSize] = {};
  const size_t n = strnlen(key, kWQWordBufferSize - 1);
  std::memcpy(word, key, n);
  WordQuery* q = SRCH_NewQuery(d, query, out);
  if (q == nullptr) return 0;
  int32_t hits = 0;
  RdLi(q, list, nullptr, word, &hits, nullptr, 0);
  EnWLS(q);
  return hits;
}

// The words of the main list that begin with the word (or its longest known beginning).
std::string Beginnings(const DictDescriptor* d, const char* word, bool whole) {
  ScratchBuffer scratch;
  if (!scratch.ok()) return "";
  char query[kMorphQuerySize];
  if (whole) {
    MORPH_QueryEscape(query, "-B%s@-K-T-D", word);
    if (WordQuery* q = SRCH_NewQuery(d, query, scratch.get())) {
      char buffer[kWQWordBufferSize] = {};
      int32_t hits = 0;
      const WordList* list = d->mainList;
      WL_EnumerateEntries(q, list, nullptr, buffer, list->data, list->data + list->dataSize, &hits,
                          nullptr);
      EnWLS(q);
    }
    return SRCH_Text(scratch.get());
  }
  std::string beginning(word);
  // Otherwise the beginning loses its last character until some line is reported: "walkzz" tries
  // "walkzz" and "walkz", then finds "walk". If nothing is found down to one character, the text
  // is empty.
  while (!beginning.empty()) {
    MORPH_QueryEscape(query, "-B%s@-T", beginning.c_str());
    ReadLines(d, query, d->mainList, beginning.c_str(), scratch.get());
    const std::string text = SRCH_Text(scratch.get());
    if (!text.empty()) return text;
    beginning.pop_back();
  }
  return "";
}

// Cuts the beginning buffer after its 20th line break and hands each line to the descriptor
// callback; every '+' becomes '-'.
void FinishBeginnings(DictDescriptor* d, int16_t index, TextBuffer* buffer) {
  if (buffer == nullptr || buffer->data == nullptr) return;
  int32_t length = ENG_TextLength(buffer);
  char* text = buffer->data;
  int breaks = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    // A text that starts with '\n', as FAWs makes it, counts that as its first break, so 20 breaks
    // leave 19 lines; used becomes the cut length plus its zero.
    if (++breaks == kLookupMaxBeginningLines) {
      text[i] = 0;
      length = i;
      buffer->used = i + 1;  // the cut text's length, its zero included
      break;
    }
  }
  char* line = text;
  char* end = text + strnlen(text, static_cast<size_t>(length));
  while (line < end) {
    char* next = static_cast<char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    char* lineEnd = next != nullptr ? next : end;
    // Empty lines, like the one before a leading '\n', are not passed on, and each line is cut at
    // its first tab only for the call. The selector puts the index above a low 1: index 2 gives
    // 0x201.
    if (lineEnd > line && d->validator != nullptr) {
      char* tab = static_cast<char*>(std::memchr(line, '\t', static_cast<size_t>(lineEnd - line)));
      char* cut = tab != nullptr ? tab : lineEnd;
      const char saved = *cut;
      *cut = 0;
      d->validator(line, nullptr, (index << 8) | 1);
      *cut = saved;
    }
    for (char* c = line; c < lineEnd; ++c)
      if (*c == '+') *c = '-';
    if (next == nullptr) break;
    line = next + 1;
  }
}

}  // namespace

int16_t FAWs(int16_t index, const char* word, FormsRequest* request, int32_t, int32_t options) {
  DictDescriptor* d = nullptr;
  const int16_t check = CheckDictionary(index, &d);
  if (check != kLookupDone) return check;
  const bool phrases = (options & kLookupPhraseList) != 0;
  if (phrases && d->list0x2000 == nullptr) return kLookupNoPhraseList;
  // Only the first kLookupMaxWord characters count. A null word becomes empty, which still runs
  // the forms passes but skips the beginnings.
  char copy[kLookupMaxWord + 1] = {};
  if (word != nullptr) std::memcpy(copy, word, strnlen(word, kLookupMaxWord));
  {
    PhraseListScope scope(d, phrases);
    ScratchBuffer scratchBeginning, scratchForms, scratchVariants;
    // Without kLookupIntoRequest or a request, results go to scratch buffers that are dropped at
    // the block's end; with it, a null request buffer skips its step.
    const bool own = (options & kLookupIntoRequest) && request != nullptr;
    TextBuffer* beginning = own ? request->beginning : scratchBeginning.get();
    TextBuffer* forms = own ? request->forms : scratchForms.get();
    TextBuffer* variants = own ? request->variants : scratchVariants.get();
    int32_t count = 0;
    if (variants != nullptr) {
      char w[kLookupMaxWord + 1];
      // Each pass works on its own copy of the word, so nothing MORPH_GenerateForms does to it
      // reaches the next pass; count is not reset between passes.
      std::memcpy(w, copy, sizeof w);
      MORPH_GenerateForms(d, w, copy, kVariantsFlags, kFormsErrorCode, &count, variants);
    }
    if (forms != nullptr) {
      char w[kLookupMaxWord + 1];
      std::memcpy(w, copy, sizeof w);
      MORPH_GenerateForms(d, w, copy, kFormsFlags, kFormsErrorCode, &count, forms);
    }
    if (beginning != nullptr && copy[0] != 0) {
      std::string text = Beginnings(d, copy, (options & kLookupWholeBeginning) != 0);
      if (!text.empty()) {
        // The appended block starts with exactly one '\n' and ends without one. FinishBeginnings
        // then works over the whole buffer, earlier contents included.
        const bool leading = text[0] == '\n';
        if (text.back() == '\n') text.pop_back();
        if (!leading) SRCH_Append(beginning, "\n");
        SRCH_Append(beginning, text);
        FinishBeginnings(d, index, beginning);
      }
    }
  }
  // Runs after the scope has restored the descriptor. It needs the phrase-list option, request
  // version 4 or later and a forms buffer, and it reads the forms text even if this call did not
  // write it.
  if (phrases && (options & kLookupAssociations) && request != nullptr &&
      request->version >= kLookupAssociationVersion && request->forms != nullptr)
    SRCH_AssocLookup(d, d->list0x2000, SRCH_Text(request->forms).c_str(), request->association0,
                     request->association1);
  return kLookupDone;
}

void SRCH_AssocLookup(DictDescriptor* d, const WordList* list, const char* text, TextBuffer* code0,
                      TextBuffer* code1) {
  if (d == nullptr || list == nullptr || text == nullptr) return;
  TextBuffer* target = nullptr;
  std::string all(text);
  // One leading '\n' is skipped; empty lines and lines longer than kWQWordBufferSize - 8 are not
  // looked up.
  size_t at = all.empty() || all[0] != '\n' ? 0 : 1;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line.size() > kWQWordBufferSize - 8) continue;
    ScratchBuffer scratch;
    char query[kMorphQuerySize];
    MORPH_QueryEscape(query, "-B.%s_@-GE-X0", line.c_str());
    const std::string key = "." + line + "_";
    ReadLines(d, query, list, key.c_str(), scratch.get());
    const std::string found = SRCH_Text(scratch.get());
    size_t f = 0;
    while (f < found.size()) {
      size_t fe = found.find('\n', f);
      if (fe == std::string::npos) fe = found.size();
      std::string reported = found.substr(f, fe - f);
      f = fe + 1;
      const size_t dot = reported.find('.');
      if (dot == std::string::npos) continue;
      std::string after = reported.substr(dot + 1);
      const size_t mark = after.find("\t/0");
      if (mark == std::string::npos) continue;
      // The character after "\t/0" picks the buffer: ".cat_feline\t/01 01 01 " gives '1', hence
      // code1. Any other character keeps the last buffer chosen, across lines too, and before any
      // choice the entry is dropped.
      const char which = mark + 3 < after.size() ? after[mark + 3] : 0;
      if (which == '0') target = code0;
      if (which == '1') target = code1;
      if (target == nullptr) continue;
      const size_t underscore = after.find('_');
      if (underscore != std::string::npos && underscore < mark) after[underscore] = '|';
      after.resize(mark);
      SRCH_Append(target, after + "\n");
    }
  }
}

int16_t SRCH_IsWordBoundary(uint8_t c) {
  const int8_t k = ENG_Class(c);
  return (k == kClassOther || k == kClassApostrophe || k == kClassHyphen || k == 64 ||
          k == kClassSpace || k == kClassFullStop)
             ? 1
             : 0;
}

int16_t SRCH_SimplifyWord(char* text) {
  if (text == nullptr) return 0;
  const CharTableSet& t = ENG_CharTables();
  size_t n = 0;
  for (size_t i = 0; text[i] != 0; ++i) {
    // Folding and 'y' to 'i' come before the comparison with the last written character, so a run
    // of equal letters is written once; n never passes i, so writing in place works.
    char c = static_cast<char>(t.folding[U(text[i])]);
    if (c == 'y') c = 'i';
    if (n > 0 && text[n - 1] == c) continue;
    text[n++] = c;
  }
  text[n] = 0;
  // The length is taken before the ending rules. "Bryanns" becomes "brians" (6), drops the 's',
  // has no t or d to drop, and its final "an" becomes "en": "brien".
  const int16_t length = static_cast<int16_t>(n);
  if (n > 1 && text[n - 1] == 's') text[--n] = 0;
  if (n >= 3 && (text[n - 1] == 't' || text[n - 1] == 'd') && text[n - 2] == 'n' &&
      (text[n - 3] == 'a' || text[n - 3] == 'e'))
    text[--n] = 0;
  if (n >= 2 && text[n - 2] == 'a' && text[n - 1] == 'n') text[n - 2] = 'e';
  return length;
}

namespace {

// Whether the word stands in the text at a boundary and is followed by one (or the end).
bool AtBoundary(const char* text, const char* word) {
  const size_t n = std::strlen(word);
  if (n == 0) return false;
  for (const char* p = std::strstr(text, word); p != nullptr; p = std::strstr(p + 1, word)) {
    const bool before = p == text || SRCH_IsWordBoundary(U(p[-1]));
    const bool after = p[n] == 0 || SRCH_IsWordBoundary(U(p[n]));
    if (before && after) return true;
  }
  return false;
}

std::string Lowered(const char* text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(ENG_CharTables().lowerCase[U(c)]);
  return out;
}

}  // namespace

int16_t SRCH_Resemblance(const char* word, const char* found) {
  if (word == nullptr || found == nullptr) return 4;
  std::string w = Lowered(word), f = Lowered(found);
  // Class 1 uses the lowered words unsimplified: "york" stands in "new-york" after a hyphen.
  if (AtBoundary(f.c_str(), w.c_str())) return 1;
  const int16_t wl = SRCH_SimplifyWord(w.data());
  const int16_t fl = SRCH_SimplifyWord(f.data());
  w.resize(std::strlen(w.c_str()));
  f.resize(std::strlen(f.c_str()));
  // Class 2: the simplified word stands at boundaries, or it starts a simplified found word that
  // was one letter longer before the ending rules; "durant" and "durand" both give "duren". Class
  // 3: equal pre-rule lengths and equal first letters, as with "marc" and "mark".
  if (AtBoundary(f.c_str(), w.c_str()) ||
      (!w.empty() && f.compare(0, w.size(), w) == 0 && fl == wl + 1))
    return 2;
  if (wl == fl && !w.empty() && !f.empty() && w[0] == f[0]) return 3;
  return 4;
}

CsmAALFunction SRCH_ProperNameAlternatives(const DictDescriptor* d) {
  if (d == nullptr) return nullptr;
  const XprsRegistration* e = XPRS_Entry(DICT_XprsEntry(d));
  const NameResolver resolver = ENG_State().resolver;
  // A registration, a nonzero module and a resolver are all needed; the resolver then looks up
  // kCsmAALName in that module.
  if (e == nullptr || e->module == 0 || resolver == nullptr) return nullptr;
  return reinterpret_cast<CsmAALFunction>(resolver(e->module, kCsmAALName));
}

void SRCH_GroupAlternatives(DictDescriptor* d, const char* word, const char* text,
                            ResultGroups* groups, int cls) {
  if (d == nullptr || word == nullptr || text == nullptr || groups == nullptr) return;
  const CsmAALFunction csm = SRCH_ProperNameAlternatives(d);
  std::string all(text);
  size_t at = !all.empty() && all[0] == '\n' ? 1 : 0;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    std::string own = line, looked = line;
    // A line "own|looked" splits at its first '|' after the first character. The looked part is
    // cut at its first '_' after the first character and searched in the main list followed by a
    // tab.
    const size_t bar = line.find('|', 1);
    if (bar != std::string::npos) {
      own = line.substr(0, bar);
      looked = line.substr(bar + 1);
    }
    const size_t underscore = looked.find('_', 1);
    if (underscore != std::string::npos) looked.resize(underscore);
    if (looked.empty() || looked.size() > kWQWordBufferSize - 8) continue;
    ScratchBuffer scratch;
    char query[kMorphQuerySize];
    MORPH_QueryEscape(query, "-B%s\t@-GE-X0", looked.c_str());
    ReadLines(d, query, d->mainList, (looked + "\t").c_str(), scratch.get());
    const std::string found = SRCH_Text(scratch.get());
    size_t f = 0;
    while (f < found.size()) {
      size_t fe = found.find('\n', f);
      if (fe == std::string::npos) fe = found.size();
      const std::string reported = found.substr(f, fe - f);
      f = fe + 1;
      const size_t tab = reported.find("\t/");
      // Reported lines read "word\t/codes". Lines without the marker, or with a word too long for
      // kCsmAALLineSize, are skipped.
      if (tab == std::string::npos || tab >= kCsmAALLineSize) continue;
      char foundWord[kCsmAALLineSize] = {};
      std::memcpy(foundWord, reported.data(), tab);
      char codeText[kCsmAALLineSize] = {};
      std::snprintf(codeText, sizeof codeText, "0x%s", reported.c_str() + tab + 2);
      // A nonzero cls forces the class. A class outside 1 to 4, a null group buffer or a missing
      // CsmAAL drops the entry.
      const int k = cls != 0 ? cls : SRCH_Resemblance(word, foundWord);
      TextBuffer* target = k == 1   ? groups->class1
                           : k == 2 ? groups->class2
                           : k == 3 ? groups->class3
                           : k == 4 ? groups->class4
                                    : nullptr;
      if (csm == nullptr || target == nullptr) continue;
      const size_t codeLength = std::strlen(codeText);
      // The last three characters of the code text, or all of it if shorter: "0x41 21 02 " gives
      // "02 ".
      char last3[4] = {};
      std::memcpy(last3, codeText + (codeLength >= 3 ? codeLength - 3 : 0),
                  codeLength >= 3 ? 3 : codeLength);
      int32_t state = 1;
      // CsmAAL starts with state 1 and is then given the state it answered, until it answers 0 or
      // kCsmAALMaxCalls calls are made. A word it rewrites carries into the next call, and both
      // buffers are re-terminated after each call.
      for (int calls = 0; calls < kCsmAALMaxCalls && state != 0; ++calls) {
        char lineBuffer[kCsmAALLineSize] = {};
        state = csm(state, foundWord, last3, codeText, lineBuffer, 1);
        foundWord[kCsmAALLineSize - 1] = 0;
        lineBuffer[kCsmAALLineSize - 1] = 0;
        // When TXT_FindFolded finds own in the rewritten word, that stretch, own's length long,
        // becomes the line text: "cat" in "Cats-Eye" gives "Cat".
        if (const char* hit = TXT_FindFolded(foundWord, own.c_str())) {
          const size_t n = std::min(own.size(), strnlen(hit, own.size()));
          std::memcpy(lineBuffer, hit, n);
          lineBuffer[n] = 0;
        }
        SRCH_Append(target, std::string(foundWord) + "\t" + last3 + "\t" + codeText + "\t" +
                                lineBuffer + "\n");
      }
    }
  }
}

int16_t FSWs(int16_t index, char* word, ResultGroups* groups) {
  if (word != nullptr) {
    size_t n = std::strlen(word);
    while (n > 0 && ENG_Class(U(word[n - 1])) == kClassSpace) word[--n] = 0;
  }
  DictDescriptor* d = DICT_Get(index);
  ScratchBuffer forms;
  FormsRequest request{};
  request.version = kLookupAssociationVersion;
  request.forms = forms.get();
  // The first pass fills only the forms buffer from the main list. The forms are grouped, then
  // passed to bound::ClBP when it is set.
  int16_t result = FAWs(index, word, &request, 0, kLookupIntoRequest);
  if (result == kLookupDone) {
    SRCH_GroupAlternatives(d, word, SRCH_Text(forms.get()).c_str(), groups, 0);
    if (bound::ClBP != nullptr) bound::ClBP(forms.get());
  }
  // The second pass runs even after a failed first one and uses the phrase list. Its code-0
  // associations are grouped by resemblance and its code-1 ones all as class 4.
  const int16_t second = FAWs(index, word, &request, 0, kLookupIntoRequest | kLookupPhraseList);
  if (second == kLookupDone) {
    ScratchBuffer code0, code1;
    SRCH_AssocLookup(d, d->list0x2000, SRCH_Text(forms.get()).c_str(), code0.get(), code1.get());
    SRCH_GroupAlternatives(d, word, SRCH_Text(code0.get()).c_str(), groups, 0);
    SRCH_GroupAlternatives(d, word, SRCH_Text(code1.get()).c_str(), groups, 4);
  }
  // A first failure wins; otherwise the second result is answered, so a missing phrase list gives
  // kLookupNoPhraseList after the main-list forms were already grouped.
  return result != kLookupDone ? result : second;
}

int16_t FPWs(int16_t index, const char* word, PositionGroups* groups) {
  DictDescriptor* d = nullptr;
  const int16_t check = CheckDictionary(index, &d);
  if (check != kLookupDone) return check;
  char pattern[kLookupMaxWord + 8];
  std::snprintf(pattern, sizeof pattern, "/:%c%.*s", '=', kLookupMaxWord,
                word != nullptr ? word : "");
  ScratchBuffer starting, inside, ending;
  // SpFd works on copies of the three buffers, which are copied back so the scratch owners see
  // what SpFd left in them.
  TextBuffer three[3] = {*starting.get(), *inside.get(), *ending.get()};
  const int16_t r = SpFd(index, pattern, three, kSearchUnsorted);
  *starting.get() = three[0];
  *inside.get() = three[1];
  *ending.get() = three[2];
  if (r != kSearchDone) return r;
  if (groups == nullptr) return kLookupDone;
  TextBuffer* targets[3] = {groups->starting, groups->inside, groups->ending};
  ScratchBuffer* sources[3] = {&starting, &inside, &ending};
  for (int i = 0; i < 3; ++i) {
    const std::string text = SRCH_Text(sources[i]->get());
    if (targets[i] == nullptr || text.empty()) continue;
    // Each nonempty text gets a leading '\n' if it lacks one; unlike in FAWs, its trailing '\n'
    // stays.
    if (text[0] != '\n') SRCH_Append(targets[i], "\n");
    SRCH_Append(targets[i], text);
  }
  return kLookupDone;
}

int16_t FGFW(intptr_t, const char* word, const char* context, int16_t errorCode,
             TextBuffer* candidates, int32_t options) {
  char expanded[kPCOutputSize] = {};
  PCcvt(word != nullptr ? word : "", expanded, 0, nullptr);
  int32_t mode = 0;
  // The mode bits come from the options and a preference. kFormsExplainMore counts only together
  // with kFormsExplain, and with neither main option nothing is generated and 0 is answered.
  if (options & kFormsCorrect) {
    mode |= 0x41;
    if (UP_Prefs().options1 & 0x1) mode |= 0x200;
    if (!(options & kFormsExplain)) mode |= 0x10;
  }
  if (options & kFormsExplain) {
    mode |= 0x2;
    if (options & kFormsExplainMore) mode |= 0x20;
  }
  if (mode == 0) return 0;
  int32_t count = 0;
  MORPH_FormsInOpenDicts(expanded, context, mode, errorCode, &count, candidates);
  return static_cast<int16_t>(count);
}
