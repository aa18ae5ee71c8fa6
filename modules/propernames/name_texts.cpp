/*
 * Builds the texts shown for a name group. CsmCELD checks an error record against the last
 * phrase's word records and correction items, then writes the correction text, the key and the
 * place. geDi reads the key out of an error item's block, looks up the folded surname, and fills
 * the item's title, explanation and label through PN_BuildNameExplanation. CsmAAL hands out the
 * values of a name-list look-up one per call. Its state lives in the global g_alt between calls: a
 * start call resets and looks up, each later call gives the next value, and the call that gives
 * the last value resets again.
 */
#include "modules/propernames/name_texts.h"

#include <cstring>
#include <memory>
#include <string>

#include "modules/propernames/brev_propernames_bindings/bound_functions.h"
#include "modules/propernames/name_check.h"
#include "modules/propernames/name_forms.h"
#include "modules/propernames/typopress_state.h"

namespace {

// Every text buffer written here is taken to hold kText bytes.
constexpr size_t kText = kCsmAALLineSize;

// Copies only when the text and its 0 fit; otherwise it answers false and leaves `out` untouched.
// A null `out` also answers false.
bool CopyOut(const std::string& s, char* out, size_t size) {
  if (out == nullptr || s.size() >= size) return false;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return true;
}

// A null or reversed pair of pointers gives an empty text rather than undefined behaviour.
std::string Span(const char* b, const char* e) {
  return b != nullptr && e != nullptr && e >= b ? std::string(b, e) : std::string();
}

// The enumeration state of CsmAAL.
struct AltBuffer {
  std::unique_ptr<PnTextBuffer> buffer;
  int reported = 0;
  int offsets[kPnMaxAlternatives] = {};
  int noted = 0;
  int position = 0;
  bool active = false;
  const WordList* list = nullptr;
};
// A single process-global state, so only one enumeration can run at a time.
AltBuffer g_alt;

// A hexadecimal number at `p` (an optional "0x" first), read only up to the text's end.
uint32_t ReadHex(const char* p, bool* ok) {
  *ok = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint32_t v = 0;
  // Reading stops at the first byte that is not a hex digit, and `ok` is set only if at least one
  // digit was read. For "0x04 42 " it gives 4 and stops at the space; more than eight digits shift
  // the high ones out.
  for (; *p != 0; ++p) {
    const char c = *p;
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) break;
    v = v << 4 | uint32_t(d);
    *ok = true;
  }
  return v;
}

// The codes must be longer than kPnKeyOffset and shorter than kText. The first number must be 4 to
// 7, since its low two bits are masked, and the second, read at offset 5, must carry
// kPnProperNameBit. For example, "0x04 42 " reads 4 and 0x42.
bool MarksProperName(const char* codes) {
  if (codes == nullptr) return false;
  const size_t n = strnlen(codes, kText);
  if (n >= kText || n <= kPnKeyOffset) return false;
  bool ok1 = false, ok2 = false;
  const uint32_t first = ReadHex(codes, &ok1);
  const uint32_t second = ReadHex(codes + kPnKeyOffset, &ok2);
  return ok1 && ok2 && (first & ~3u) == 4 && (second & kPnProperNameBit) != 0;
}

// Starts an enumeration only when the name fits and all three spelling functions and the name list
// are present; otherwise it returns with g_alt still reset.
void StartAlternatives(const char* name) {
  const PnSpelling& s = PN_State().spelling;
  const WordList* list = PN_NameList();
  const size_t n = strnlen(name, kText);
  if (n >= kText || s.InWLS == nullptr || s.RdLi == nullptr || s.EnWLS == nullptr ||
      list == nullptr)
    return;
  const std::string word(name, n);
  const std::string query = "-B" + word + "_@-GE-X0";
  // The key needs the name, its "_" and a 0, so name length plus 2 must fit kWQWordBufferSize.
  if (query.size() >= kPnQuerySize || word.size() + 2 > size_t(kWQWordBufferSize)) return;
  char key[kWQWordBufferSize] = {};
  std::memcpy(key, word.data(), word.size());
  key[word.size()] = '_';
  g_alt.buffer = std::make_unique<PnTextBuffer>();
  WordQuery* q = s.InWLS(query.c_str(), nullptr, nullptr, nullptr, g_alt.buffer->get());
  int32_t count = 0;
  if (q != nullptr) {
    // RdLi reports in `count` how many lines it found. Those lines arrive in the buffer that InWLS
    // was given.
    s.RdLi(q, list, nullptr, key, &count, nullptr, 0);
    s.EnWLS(q);
  }
  const char* text = g_alt.buffer->text();
  int noted = 0;
  // Offsets are noted for at most kPnMaxAlternatives underscores, so 150 found values still give
  // 100 offsets.
  for (const char* p = std::strchr(text, '_'); p != nullptr && noted < kPnMaxAlternatives;
       p = std::strchr(p + 1, '_'))
    g_alt.offsets[noted++] = int(p + 1 - text);
  g_alt.reported = count;
  // Only the values both reported and noted are handed out.
  g_alt.noted = count < noted ? count : noted;
  // With no value, the reset frees the buffer and leaves the enumeration inactive, so the caller
  // answers 0.
  if (g_alt.noted <= 0) {
    PN_ResetAlternatives();
    return;
  }
  g_alt.list = list;
  g_alt.position = 1;
  g_alt.active = true;
}

// Writes value number `position`, running to its tab or line feed and capitalised by ANPCs, into
// `name` as "(Value)". It replaces the name's own parenthesised part when there is one, and
// otherwise appends it after a space: "asimov" becomes "asimov (Isaac)", then "asimov (Janet)". A
// value or a new name that does not fit leaves `name` as it was, but the enumeration still moves
// on.
void GiveAlternative(char* name, char* code, int32_t flags) {
  const char* text = g_alt.buffer->text();
  const char* value = text + g_alt.offsets[g_alt.position - 1];
  const char* tab = value + std::strcspn(value, "\t\n");
  const std::string v = Span(value, tab);
  char capitalised[kText];
  if (!CopyOut(v, capitalised, sizeof capitalised)) return;  // a value that does not fit
  if (PN_State().spelling.ANPCs != nullptr) PN_State().spelling.ANPCs(capitalised, nullptr, 1);
  if (name != nullptr) {
    std::string extended(name, strnlen(name, kText - 1));
    const size_t open = extended.find('(');
    if (open != std::string::npos) {
      extended.resize(open);
    } else {
      extended += ' ';
    }
    extended += "(" + std::string(capitalised) + ")";
    if (!CopyOut(extended, name, kText)) return;
  }
  // A code is given only with the give-code flag, a code buffer, and a value ended by a tab with
  // something after it.
  if ((flags & kCsmAALGiveCode) == 0 || code == nullptr || *tab != '\t' || tab[1] == 0) return;
  // The two bytes after the value are its tab and the "/" of the code field.
  const char* line = tab + 2;
  const size_t length = std::strcspn(line, "\n");
  const int groups = int(length / 3);
  const int g = g_alt.list != nullptr ? g_alt.list->ext.extraEntryLength : 0;
  if (g < 1 || g > groups) return;
  // Groups of three bytes are counted back from the line's end. For "04 42 " there are 2 groups: g
  // = 1 picks "42" and g = 2 picks "04". A g of 0 or above the count leaves the code untouched.
  const char* group = line + 3 * (groups - g);
  code[0] = group[0];
  code[1] = group[1];
}

}  // namespace

void PN_ResetAlternatives() { g_alt = AltBuffer{}; }

// A start call first abandons any running enumeration, so a new start always begins afresh. The
// answer is the number of the next value while more remain, and 0 after the last one, which also
// resets. Any other mode continues the running enumeration, or answers 0 when none runs.
int32_t PN_CsmAAL(int32_t mode, char* name, char* code, char* codes, char*, int32_t flags) {
  if (PN_State().enabled == 0) return 0;
  if (mode == kCsmAALStart) {
    PN_ResetAlternatives();
    if (name != nullptr && MarksProperName(codes)) StartAlternatives(name);
  }
  if (!g_alt.active) return 0;
  GiveAlternative(name, code, flags);
  if (g_alt.position < g_alt.noted) return ++g_alt.position;
  PN_ResetAlternatives();
  return 0;
}

// The error must point at the last phrase's own word records, and its 1-based word must carry this
// module's owner mark and an item number of at least 2. The item must span 2 or more words within
// the phrase. For "Jean Durand" the text is the marked first word, the ellipsis and the marked
// last word; the key is "Jean_Durand"; the place starts at "Jean" and is 11 bytes long.
int16_t PN_CsmCELD(const GrammarErrorRecord* error, char* text, char* key, const char** start,
                   int32_t* length) {
  const PnPhrase phrase = PN_LastPhrase();
  if (error == nullptr || text == nullptr || key == nullptr || phrase.words == nullptr ||
      error->words != phrase.words)
    return 0;
  const int w = int(error->wordNumber) - 1;
  if (w < 0 || w >= phrase.count) return 0;
  const GrammarWordRecord* words = phrase.words;
  // The owner mark is the grammar registration plus 1, cut to a byte.
  const uint8_t owner = static_cast<uint8_t>(PN_State().grammarRegistration + 1);
  // Item 1 is never written; another owner's number is not ours.
  if (words[w].ownerMark != owner || words[w].itemNumber < 2) return 0;
  const CorrectionItem* item = PN_Item(words[w].itemNumber);
  if (item == nullptr || item->wordCount < 2) return 0;
  const int last = w + item->wordCount - 1;
  if (last >= phrase.count) return 0;
  // The shown last word stretches over the following words while each carries a join flag, so a
  // joined "Vernet" shows "Vernet suite".
  int joined = last;
  while (joined + 1 < phrase.count &&
         (words[joined].word.flags & (kWordJoinedFlag40 | kWordJoinedNext)) != 0)
    ++joined;
  const std::string first = Span(words[w].word.start, words[w].word.end);
  const std::string shown = Span(words[last].word.start, words[joined].word.end);
  const std::string own = Span(words[last].word.start, words[last].word.end);
  const std::string t = std::string{kPnWordMark} + first + kPnWordMark + kPnEllipsis + " " +
                        kPnWordMark + shown + kPnWordMark;
  // The key is every word but the last, with its spaces, then "_" and the last word, as "Paul
  // de_Vernet".
  const std::string k = Span(words[w].word.start, words[last - 1].word.end) + "_" + own;
  // All checks run before any write, so a refused group leaves text and key untouched.
  if (t.size() >= kText || k.size() >= kText || first.empty() || own.empty()) return 0;
  CopyOut(t, text, kText);
  CopyOut(k, key, kText);
  if (start != nullptr) *start = words[w].word.start;
  // The place ends with the group's own last word, not with the words joined to it.
  if (length != nullptr) *length = int32_t(words[last].word.end - words[w].word.start);
  return 1;
}

// `out` is emptied first, so a failing look-up leaves an empty explanation.
void PN_BuildNameExplanation(const char* surname, const char* lookupText, const char* written,
                             char* out) {
  out[0] = 0;
  char listA[kPnExplanationListSize], listB[kPnFormListSize];
  PN_CollectNameForms(listA, sizeof listA, listB, lookupText, 0);
  // List B's forms follow list A's, as far as they fit.
  size_t used = std::strlen(listA);
  for (const char* p = listB + 1; *p != 0;) {
    const char* slash = std::strchr(p, '/');
    if (slash == nullptr) break;
    const size_t n = size_t(slash - p) + 1;
    // Only list B forms that still leave room for the 0 are added. A form that does not fit is
    // skipped, but a shorter later one may still be added.
    if (used + n < sizeof listA) {
      std::memcpy(listA + used, p, n);
      used += n;
      listA[used] = 0;
    }
    p = slash + 1;
  }
  const std::string name = written != nullptr ? written : "";
  auto fold = [](char c) { return PN_Fold(static_cast<uint8_t>(c)); };
  std::string g2, g1, g0;
  for (const char* p = listA + 1; *p != 0;) {
    const char* slash = std::strchr(p, '/');
    if (slash == nullptr) break;
    const std::string form(p, slash);
    p = slash + 1;
    if (form.empty()) continue;
    const std::string line = form + " " + surname + "\n";
    // Forms are compared with the written name through folded letters. For "Jean Durand", "jean"
    // matches two letters, "jacques" one, and "pierre", "marie" and "marie anne" none, which gives
    // the order Jean, Jacques, Pierre, Marie, Marie Anne.
    const bool firstSame = !name.empty() && fold(form[0]) == fold(name[0]);
    if (firstSame && form.size() >= 2 && name.size() >= 2 && fold(form[1]) == fold(name[1]))
      g2 += line;
    else if (firstSame)
      g1 += line;
    else
      g0 += line;
  }
  std::string all = g2 + g1 + g0;
  // An explanation too long for the item is cut after the last line feed at or before byte 254. If
  // no line feed is there, only the first byte stays.
  if (all.size() >= size_t(kErrorItemTextSize)) {
    const size_t lf = all.rfind('\n', kPnExplanationLastByte);
    all.resize(lf == std::string::npos ? 1 : lf + 1);
  }
  CopyOut(all, out, kErrorItemTextSize);
}

// A null item still answers 1. The title goes into `explanation` and the names text into
// `corrections`. The key starts at byte 5 of the block: "12345Jean_Durand" gives the written name
// "Jean Durand" and the surname "Durand", which is looked up folded and without the suffix.
int16_t PN_GeDi(ErrorItem* item, int16_t flags) {
  if (item == nullptr) return 1;
  TypopressState& s = PN_State();
  char* title = item->explanation;
  char* explanation = item->corrections;
  title[0] = explanation[0] = item->label[0] = 0;
  if (bound::myGetIndString != nullptr)
    bound::myGetIndString(s.resourceReference, title, kPnTitleList, 1);
  // The title is ended by force in case the string filled the buffer.
  title[kErrorItemTextSize - 1] = 0;
  const char* block = item->extra;
  const size_t blockLength = block != nullptr ? strnlen(block, kPnKeyOffset + kText) : 0;
  // A block of 5 bytes or less holds no key, and one of kText bytes past the key is taken as
  // unended. Either way, the explanation and label stay empty.
  if (blockLength > size_t(kPnKeyOffset) && blockLength < kPnKeyOffset + kText) {
    std::string written(block + kPnKeyOffset);
    const size_t bar = written.find('_');
    if (bar != std::string::npos) {
      written[bar] = ' ';
      const std::string surname = written.substr(bar + 1);
      // The list holds surnames folded, as the check looks them up.
      std::string folded = surname;
      for (char& c : folded) c = static_cast<char>(PN_Fold(static_cast<uint8_t>(c)));
      PnTextBuffer lookup;
      PN_LookupProperName(folded.c_str(), nullptr, lookup.get(), 0);
      PN_BuildNameExplanation(surname.c_str(), lookup.text(), written.c_str(), explanation);
      // Capitals are set only on a non-empty explanation, using the module's character classes.
      if (explanation[0] != 0 && s.spelling.PSCs != nullptr)
        s.spelling.PSCs(explanation, s.chars.classes, 0, 0);
    }
  }
  item->flags =
      int16_t(kPnExplanationFlags | ((flags & kGeDiFlag40) != 0 ? kPnExplanationFlag40 : 0));
  // The label is the explanation's first line, or empty when the explanation is.
  const size_t firstLine = std::strcspn(explanation, "\n");
  std::memcpy(item->label, explanation, firstLine);
  item->label[firstLine] = 0;
  if ((flags & kGeDiSemicolons) != 0)
    for (char* p = title; *p != 0; ++p)
      if (*p == ';') *p = ' ';
  return 1;
}
