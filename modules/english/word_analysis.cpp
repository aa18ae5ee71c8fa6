#include "modules/english/word_analysis.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "modules/english/capitalisation.h"
#include "modules/english/char_tables.h"
#include "modules/english/code_forms.h"
#include "modules/english/prefix_analysis.h"
#include "modules/english/word_info.h"
#include "modules/wordlist/word_list_format.h"

namespace {

uint8_t U(char c) { return static_cast<uint8_t>(c); }

// ---- Nodes and entries, through the word-list API.

const uint8_t* CodeFlagsOf(const WordList* list) {
  return (list->flags & kWLUseCodeFlags) ? list->codeFlags : nullptr;
}

bool HasEntries(const WordList* list, const uint8_t* node, const uint8_t* end) {
  return WL_NodeQuery(list, node, end, kNodeQueryHasEntries) == 1;
}

// HasEntries of a node a step found (WL_StepChar, WL_StepInList): the step parsed it within the
// region it answered, so its byte says.
bool FoundHasEntries(const uint8_t* node) { return (*node & kNodeHasEntries) != 0; }

// Where a node's entries start, and the bound they stay within; false when it has none or is
// damaged. The entries run on while a separator follows (as the list measures them), so
// ReadEntries stops at the last one by itself: measuring them first here would walk them
// twice for every node the analysis reads.
// The length of a node's header (its code byte and skip field) when the skip field is the
// common one-byte form, read here; 0 when the library must measure it (a wider skip field, or a
// damaged one). Every character of every analysed word crosses a header or two.
int ShortHeaderLength(const uint8_t* node, const uint8_t* end) {
  if (node == nullptr || node >= end) return 0;
  if (!(*node & kNodeHasSkip)) return 1;
  if (end - node >= 2 && node[1] != kSkipWideMark && node[1] <= end - (node + 2)) return 2;
  return 0;
}

bool EntryRange(const WordList* list, const uint8_t* node, const uint8_t* end,
                const uint8_t** first, const uint8_t** last) {
  if (const int header = ShortHeaderLength(node, end); header != 0) {
    if (!FoundHasEntries(node)) return false;
    *first = node + header;
    *last = end;
    return true;
  }
  if (!HasEntries(list, node, end)) return false;
  const int32_t header = WL_NodeQuery(list, node, end, kNodeQueryHeaderLength);
  if (header <= 0 || node + header > end) return false;
  *first = node + header;
  *last = end;
  return true;
}

const uint8_t* ChildrenStart(const WordList* list, const uint8_t* node, const uint8_t* end) {
  // A node without entries, the commonest on a word's way, has its children after its header.
  if (const int header = ShortHeaderLength(node, end); header != 0 && !FoundHasEntries(node))
    return node + header;
  const int32_t all = WL_NodeQuery(list, node, end, kNodeQueryEntriesEnd);
  if (all <= 0 || node + all > end) return end;
  return node + all;
}
const uint8_t* ChildrenStartOf(const WordList* list, const uint8_t* node, const uint8_t* end) {
  return ChildrenStart(list, node, end);
}

// One entry and the positions of its bytes: code, [sub-code], [extra byte], flag, form.
// Without member initialisers: the analysis declares arrays of kMaxNodeEntries of them for
// every word and reads only the ones ReadEntries filled, so zeroing them would cost more than
// the whole walk.
struct Entry {
  const uint8_t* bytes;
  int length;
  uint8_t Byte(int i) const { return i >= 0 && i < length ? bytes[i] : 0; }
  uint8_t code() const { return Byte(0); }
};

// Up to this many entries of one node are looked at. A word holds a few; the termination
// list's '.' node and its nodes of common endings hold one entry for every code (and every
// sub-code of the irregular paradigms) that takes that ending: a few hundred.
constexpr int kMaxNodeEntries = 512;

int ReadEntries(const WordList* list, const uint8_t* node, const uint8_t* end, Entry* out) {
  const uint8_t *e, *last;
  if (!EntryRange(list, node, end, &e, &last)) return 0;
  int n = 0;
  while (e < last && n < kMaxNodeEntries) {
    const int len = WL_EntryLength(list, e, list->entryLengthTable, CodeFlagsOf(list));
    if (len <= 0 || e + len > last) break;
    out[n].bytes = e;
    out[n].length = len;
    ++n;
    e += len;
    if (e < last && *e == kEntrySeparator)
      ++e;
    else
      break;
  }
  return n;
}

// ---- The dictionary's code properties.

struct Codes {
  const DictDescriptor* d;
  const WordList* words;  // the list the word entries come from
  const WordList* term;   // the termination list or null
  int extraLength;
  int SubCoded(uint8_t code) const { return (d->codeFlags[code] & kCodeSubCoded) ? 1 : 0; }
  bool Restricted(uint8_t code) const { return (d->codeFlags[code] & kCodeRestricted) != 0; }
  int Extra(uint8_t code) const { return WL_CodeBitLength(words, code) != 0 ? 1 : 0; }
  int TermShift(uint8_t code) const {
    const uint8_t* f = term != nullptr ? term->codeFlags : nullptr;
    return f != nullptr && (f[code] & kCodeTwoByte) ? 1 : 0;
  }
  uint8_t FlagOf(const Entry& e) const {
    const uint8_t c = e.code();
    return e.Byte(1 + SubCoded(c) + Extra(c));
  }
  uint8_t FormOf(const Entry& e) const { return e.Byte(e.length - 1 - extraLength); }
};

// The record's flag byte made from an entry's flag byte.
uint8_t RecordFlag(uint8_t entryFlag) {
  return static_cast<uint8_t>((entryFlag & 0x80) | ((entryFlag & 0x70) >> 2));
}
constexpr uint8_t kSummaryBits = 0x07;

// True when the sub-code is in the restricted code's sub-code list ("/XX" items in the prefix
// text at the offset named by the code's termination record).
bool SubCodeListed(const DictDescriptor* d, uint8_t code, uint8_t sub) {
  char text[kMorphFormSize];
  return MORPH_CodeSubText(d, code, sub, text) != 0;
}

bool Acceptable(const Codes& c, const Entry& e) {
  const uint8_t code = e.code();
  if (!c.Restricted(code)) return true;
  return c.SubCoded(code) && !SubCodeListed(c.d, code, e.Byte(1));
}

// ---- Collecting records.

struct Collector {
  DictDescriptor* d;
  uint8_t* list;
  uint8_t* forms;
  int count = 0;
  uint8_t summary = 0;
  int extraLength = 0;

  void Add(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t form, const Entry* source) {
    if (count >= kAnalysisMaxRecords) return;
    uint8_t* r = list + 1 + count * kAnalysisRecordSize;
    r[0] = b0;
    r[1] = b1;
    r[2] = b2;
    r[3] = b3;
    if (forms != nullptr) forms[count] = form;
    ++count;
    if (source != nullptr && extraLength > 0 && d->extraData != nullptr &&
        (d->extraCount + 1) * extraLength <= kExtraDataSize && source->length >= extraLength) {
      std::memcpy(d->extraData + d->extraCount * extraLength,
                  source->bytes + source->length - extraLength, static_cast<size_t>(extraLength));
      ++d->extraCount;
    }
  }
  void Close() {
    list[0] = static_cast<uint8_t>(count);
    list[1 + count * kAnalysisRecordSize] = 0;
  }
};

// A record for a stem (or whole-word) entry matched by a termination entry.
void AddMatched(Collector& col, const Codes& c, const Entry& stem, const Entry& ending,
                int endingLength, uint32_t flags) {
  const uint8_t code = ending.code();
  const int w = c.SubCoded(code);
  const int x = c.Extra(code);
  const uint8_t entryFlag = x ? stem.Byte(2 + w) : stem.Byte(1 + w);
  uint8_t b2 = x ? stem.Byte(1 + w) : 0;
  uint8_t b3 = RecordFlag(entryFlag);
  if (flags & kAnalysisSubCodes) {
    b2 = w ? stem.Byte(1) : 0;
    if (w)
      b3 = static_cast<uint8_t>((b3 & ~kRecordEndingLength) | (endingLength & kRecordEndingLength));
  }
  col.summary |= entryFlag & kSummaryBits;
  col.Add(code, ending.Byte(1 + w + c.TermShift(code)), b2, b3, c.FormOf(stem), &stem);
}

bool SameSubCode(const Codes& c, const Entry& a, const Entry& b) {
  return !c.SubCoded(a.code()) || a.Byte(1) == b.Byte(1);
}

int32_t CharCount(const char* s) { return static_cast<int32_t>(std::strlen(s)); }

}  // namespace

// ---- Public helpers.

int MORPH_AlternativeLists(const DictDescriptor* d, WordList* lists[kMaxAlternativeLists]) {
  int n = 0;
  if (d == nullptr) return 0;
  if (d == DICT_Get(0) && d->userList1 != nullptr) lists[n++] = d->userList1;
  if (d->list0x400 != nullptr) lists[n++] = d->list0x400;
  return n;
}

WordList* MORPH_AlternativeList(const DictDescriptor* d) {
  WordList* lists[kMaxAlternativeLists];
  return MORPH_AlternativeLists(d, lists) > 0 ? lists[0] : nullptr;
}

int16_t MORPH_TakesElision(const char* word, int16_t hFlag, int16_t unFlag) {
  if (word == nullptr || word[0] == 0) return 0;
  const CharTableSet& t = ENG_CharTables();
  char framed[kAnalysisMaxChars + 3];
  int n = 0;
  framed[n++] = '/';
  for (const char* p = word; *p != 0 && n < kAnalysisMaxChars + 1; ++p)
    framed[n++] = static_cast<char>(t.lowerCase[U(*p)]);
  framed[n++] = '/';
  framed[n] = 0;
  static const char kVowels[] =
      "aeiou\xE6\x9C\xE0\xE1\xE2\xE3\xE4\xE5\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF2\xF3\xF4\xF5\xF6"
      "\xF9\xFA\xFB\xFC";
  const char first = framed[1];
  if (std::strchr(kVowels, first) == nullptr) {
    if (first == 'h') return hFlag == 0 ? 1 : 0;
    if (first == 'y') {
      if (std::strstr("/y/yeux/yeuse/yeuses/", framed) != nullptr) return 1;
      const char next = framed[2];
      return next != '/' && std::strchr(kVowels, next) == nullptr && next != 'y' ? 1 : 0;
    }
    return 0;
  }
  if (std::strstr("/oui/ouistiti/ouistitis/uhlan/uhlans/onze/", framed) != nullptr) return 0;
  if (unFlag != 0 && std::strcmp(framed, "/un/") == 0) return 0;
  return 1;
}

int32_t MORPH_ReferenceAnalyses(const WordList* reference, const char* word, uint8_t* output) {
  if (reference == nullptr || word == nullptr || reference->data == nullptr)
    return kAnalysisListEnded;
  const uint8_t* pos = reference->data;
  const uint8_t* end = reference->data + reference->dataSize;
  const int len = CharCount(word);
  if (len == 0 || len > kAnalysisMaxChars) return kAnalysisListEnded;
  for (int i = 0; i < len; ++i) {
    if (i > 0) pos = ChildrenStart(reference, pos, end);
    const int16_t r =
        WL_StepChar(U(word[i]), reference->charToCode, &pos, &end, kWLStepNarrowRegion);
    if (r != kWLFound) return r;
  }
  if (!HasEntries(reference, pos, end)) return kAnalysisPrefixOnly;
  Entry entries[kMaxNodeEntries];
  const int n = ReadEntries(reference, pos, end, entries);
  int count = 0;
  uint8_t orOfFourth = 0;
  for (int i = 0; i < n && count < kAnalysisMaxRecords; ++i) {
    if (output != nullptr) {
      uint8_t* r = output + 1 + count * kAnalysisRecordSize;
      r[0] = kCodeReference;
      r[1] = entries[i].Byte(1);
      r[2] = entries[i].code();
      r[3] = 0;
    }
    orOfFourth |= entries[i].Byte(3);
    ++count;
  }
  if (output != nullptr) {
    output[0] = static_cast<uint8_t>(count);
    output[1 + count * kAnalysisRecordSize] = orOfFourth;
  }
  return kAnalysisKnown;
}

// ---- The analysis of one word in one dictionary.

namespace {

struct WalkResult {
  int32_t result = kAnalysisListEnded;
  int matched = 0;  // characters stepped
  int length = 0;   // characters of the word as walked (text mode: up to its end)
  const uint8_t* node = nullptr;
  const uint8_t* end = nullptr;
  uint8_t hint = 0;
  const uint8_t* nodes[kAnalysisMaxChars];
  const uint8_t* ends[kAnalysisMaxChars];
};

// The character at i of a text-mode run: a zero before the limit is a space; 0 at the end.
uint8_t TextChar(const char* word, int i, const char* limit, bool textMode) {
  const char* p = word + i;
  if (!textMode) return U(*p);
  if (limit == nullptr) return U(*p);
  if (p >= limit) return 0;
  return *p == 0 ? ' ' : U(*p);
}

void Walk(const WordList* list, const char* word, bool textMode, const char* limit, WalkResult& w) {
  const uint8_t* pos = list->data;
  const uint8_t* end = list->data + list->dataSize;
  int best = 0;  // text mode: the longest complete entry followed by a separator or the end
  for (int i = 0;; ++i) {
    const uint8_t c = TextChar(word, i, limit, textMode);
    if (c == 0) {
      w.length = i;
      if (i == 0) {
        w.result = kAnalysisListEnded;
        return;
      }
      break;
    }
    if (i >= kAnalysisMaxChars) {
      w.result = kAnalysisListEnded;  // longer words are not found
      w.matched = 0;
      return;
    }
    if (i > 0) pos = ChildrenStart(list, pos, end);
    // The first two levels are the widest: the list's index finds their nodes.
    const int16_t r = i < 2 ? WL_StepInList(list, i > 0 ? w.nodes[0] : nullptr, c, &pos, &end)
                            : WL_StepChar(c, list->charToCode, &pos, &end, kWLStepNarrowRegion);
    if (r != kWLFound) {
      w.matched = i;
      w.length = i;
      w.result = r;
      if (textMode && best > 0) break;
      return;
    }
    w.nodes[i] = pos;
    w.ends[i] = end;
    w.matched = i + 1;
    if (textMode) {
      const uint8_t next = TextChar(word, i + 1, limit, textMode);
      if (FoundHasEntries(pos) && (next == 0 || ENG_Class(next) <= kClassOther)) best = i + 1;
    }
  }
  int n = w.matched;
  if (textMode && best > 0) n = best;
  if (n == 0) {
    w.result = kAnalysisListEnded;
    return;
  }
  w.matched = n;
  w.length = n;
  w.node = w.nodes[n - 1];
  w.end = w.ends[n - 1];
  w.result = FoundHasEntries(w.node) ? kAnalysisKnown : kAnalysisPrefixOnly;
  const uint8_t* child = ChildrenStart(list, w.node, w.end);
  if (child < w.end) w.hint = list->codeToChar[*child & kNodeCodeMask];
}

// The '.' node of the termination list.
int DotEntries(const WordList* term, Entry* out) {
  if (term == nullptr || term->data == nullptr) return -1;
  const uint8_t* pos = term->data;
  const uint8_t* end = term->data + term->dataSize;
  if (WL_StepChar('.', term->charToCode, &pos, &end, kWLStepNarrowRegion) != kWLFound) return -1;
  if (!HasEntries(term, pos, end)) return -1;
  return ReadEntries(term, pos, end, out);
}

// Every word found whole needs the '.' entries: those of the last termination list read are
// kept, and read again when the list, its data or its size changes (an added or removed word),
// or when any list was freed (a new one may take its addresses). The entries point into the
// list's data, so their bytes are always the current ones.
struct DotEntryMemo {
  uint64_t freed = 0;
  const WordList* list = nullptr;
  const uint8_t* data = nullptr;
  int32_t size = -1;
  const uint8_t* charToCode = nullptr;
  int count = -1;
  bool sorted = false;  // by code, as the builder writes them: searched by halves
  Entry entries[kMaxNodeEntries];
};
DotEntryMemo g_dots;

const Entry* CachedDotEntries(const WordList* term, int* count) {
  if (term == nullptr || term->data == nullptr) {
    *count = -1;
    return g_dots.entries;
  }
  if (g_dots.freed != WL_FreedLists() || g_dots.list != term || g_dots.data != term->data ||
      g_dots.size != term->dataSize || g_dots.charToCode != term->charToCode) {
    g_dots.freed = WL_FreedLists();
    g_dots.count = DotEntries(term, g_dots.entries);
    g_dots.sorted =
        std::is_sorted(g_dots.entries, g_dots.entries + std::max(g_dots.count, 0),
                       [](const Entry& a, const Entry& b) { return a.code() < b.code(); });
    g_dots.list = term;
    g_dots.data = term->data;
    g_dots.size = term->dataSize;
    g_dots.charToCode = term->charToCode;
  }
  *count = g_dots.count;
  return g_dots.entries;
}

// Records of a word found whole (step 5 of the analysis). Answers whether every entry was
// restricted.
bool CollectWhole(Collector& col, const Codes& c, DictDescriptor* d, const char* word,
                  const Entry* entries, int n, uint32_t flags) {
  bool allRestricted = n > 0;
  for (int i = 0; i < n; ++i)
    if (!c.Restricted(entries[i].code())) allRestricted = false;
  if (c.term == nullptr) {
    const uint8_t elision = MORPH_TakesElision(word, 1, 0) == 1 ? kRecordFlagHigh : 0;
    for (int i = 0; i < n; ++i) {
      col.summary |= c.FlagOf(entries[i]) & kSummaryBits;
      col.Add(0, entries[i].code(), entries[i].Byte(1), elision, c.FormOf(entries[i]), &entries[i]);
    }
    return allRestricted;
  }
  int nd = -1;
  const Entry* dots = CachedDotEntries(c.term, &nd);
  int j = 0;
  for (int i = 0; i < n; ++i) {
    const Entry& e = entries[i];
    const uint8_t code = e.code();
    if (g_dots.sorted && nd > 0 && j < nd && dots[j].code() < code)
      j = static_cast<int>(
          std::lower_bound(dots + j, dots + nd, code,
                           [](const Entry& e, uint8_t k) { return e.code() < k; }) -
          dots);
    while (nd > 0 && j < nd && dots[j].code() < code) ++j;
    if (nd > 0 && j >= nd) break;  // above the last '.' code: no record
    if (nd <= 0 || code < dots[j].code()) {
      if (c.Restricted(code)) continue;
      const uint8_t entryFlag = c.FlagOf(e);
      if (code == kCodeReference) {
        uint8_t refs[kAnalysisListSize];
        const int32_t r = MORPH_ReferenceAnalyses(d->list0x4, word, refs);
        const int m = r == kAnalysisKnown ? refs[0] : 0;
        if (m == 0) col.Add(0, 0, 0, 0, c.FormOf(e), &e);
        for (int k = 0; k < m; ++k) {
          const uint8_t* rec = refs + 1 + k * kAnalysisRecordSize;
          col.Add(rec[0], rec[1], rec[2], static_cast<uint8_t>(rec[3] | (entryFlag & 0x80)),
                  c.FormOf(e), &e);
        }
        col.summary |= entryFlag & kSummaryBits;
        continue;
      }
      const int w = c.SubCoded(code);
      col.summary |= entryFlag & kSummaryBits;
      col.Add(code, static_cast<uint8_t>(code & 0x0F), c.Extra(code) ? e.Byte(1 + w) : 0,
              RecordFlag(entryFlag), c.FormOf(e), &e);
      continue;
    }
    // Equal codes: each '.' entry of the code (and sub-code) stands for one analysis.
    for (int k = j; k < nd && dots[k].code() == code; ++k) {
      if (!SameSubCode(c, e, dots[k])) continue;
      if (code >= kCodeWholeFormFirst) {
        col.summary |= e.Byte(2) & kSummaryBits;
        col.Add(code, e.Byte(1), dots[k].Byte(1), RecordFlag(e.Byte(2)), c.FormOf(e), &e);
        break;
      }
      AddMatched(col, c, e, dots[k], 0, flags);
    }
  }
  return allRestricted;
}

// What the ending stage reads of the termination list's nodes, kept: every word's ending stage
// walks the list back from its last letter, and the nodes of common endings hold an entry for
// every code that takes them (hundreds), which the walk would otherwise measure again for every
// word, once to read them and once more to pass them. Kept for the last termination lists read,
// and read again when the list, its data, its size or its entry measures change, or when any
// list was freed (a new one may take its addresses). A node's answers are kept with the region
// end it was read within and used only within that end.
class TermNodes {
 public:
  // Lists larger than this are walked directly (the lexicons' own are a few kilobytes).
  static constexpr int32_t kMaxDataSize = 64 * 1024;

  // The memo of the list, or null when the list is walked directly. Two are kept: the main
  // list's termination list and the copy the alternative list chains.
  static TermNodes* Of(const WordList* term) {
    static TermNodes memos[2];
    static int last = 0;
    if (term->dataSize <= 0 || term->dataSize > kMaxDataSize) return nullptr;
    if (!memos[last].Matches(term)) {
      last = 1 - last;
      if (!memos[last].Matches(term)) memos[last].Reset(term);
    }
    return &memos[last];
  }

  // ChildrenStart of the node.
  const uint8_t* ChildrenStart(const uint8_t* node, const uint8_t* end) {
    Node* n = Find(node, end);
    if (n == nullptr) return ChildrenStartOf(list_, node, end);
    if (n->children < 0)
      n->children = static_cast<int32_t>(ChildrenStartOf(list_, node, end) - data_);
    return data_ + n->children;
  }

  // The node's entries as ReadEntries reads them, ordered by code (entries of one code keep
  // their order), and the code of the first one as read; count 0 for none.
  const Entry* Entries(const uint8_t* node, const uint8_t* end, int* count, uint8_t* firstCode) {
    Node* n = Find(node, end);
    if (n == nullptr) return nullptr;
    if (n->first < 0) {
      Entry read[kMaxNodeEntries];
      const int k = ReadEntries(list_, node, end, read);
      n->first = static_cast<int32_t>(pool_.size());
      n->count = k;
      n->firstCode = k > 0 ? read[0].code() : 0;
      pool_.insert(pool_.end(), read, read + k);
      std::stable_sort(pool_.begin() + n->first, pool_.end(),
                       [](const Entry& a, const Entry& b) { return a.code() < b.code(); });
    }
    *count = n->count;
    *firstCode = n->firstCode;
    return pool_.data() + n->first;
  }

 private:
  struct Node {
    int32_t end;
    int32_t children = -1;  // offset, -1 until read
    int32_t first = -1;     // in pool_, -1 until read
    int32_t count = 0;
    uint8_t firstCode = 0;
  };

  bool Matches(const WordList* t) const {
    // The entry length table is filled when the list is read, before any analysis.
    return freed_ == WL_FreedLists() && list_ == t && data_ == t->data && size_ == t->dataSize &&
           flags_ == t->flags && codeFlags_ == t->codeFlags && extra_ == t->ext.extraEntryLength &&
           base_ == t->baseEntryLength && increment_ == t->lengthIncrement &&
           mask_ == t->lengthMask;
  }
  void Reset(const WordList* t) {
    freed_ = WL_FreedLists();
    list_ = t;
    data_ = t->data;
    size_ = t->dataSize;
    flags_ = t->flags;
    codeFlags_ = t->codeFlags;
    extra_ = t->ext.extraEntryLength;
    base_ = t->baseEntryLength;
    increment_ = t->lengthIncrement;
    mask_ = t->lengthMask;
    slot_.assign(static_cast<size_t>(size_), -1);
    nodes_.clear();
    pool_.clear();
  }
  Node* Find(const uint8_t* node, const uint8_t* end) {
    if (node < data_ || node >= data_ + size_ || end > data_ + size_) return nullptr;
    int32_t& s = slot_[static_cast<size_t>(node - data_)];
    const int32_t e = static_cast<int32_t>(end - data_);
    if (s < 0) {
      s = static_cast<int32_t>(nodes_.size());
      nodes_.push_back(Node{e});
    }
    Node* n = &nodes_[static_cast<size_t>(s)];
    return n->end == e ? n : nullptr;
  }

  uint64_t freed_ = 0;
  const WordList* list_ = nullptr;
  const uint8_t* data_ = nullptr;
  int32_t size_ = -1;
  uint8_t flags_ = 0;
  const uint8_t* codeFlags_ = nullptr;
  uint8_t extra_ = 0;
  int8_t base_ = 0, increment_ = 0;
  uint8_t mask_ = 0;
  std::vector<int32_t> slot_;  // per byte of the data: its node in nodes_, -1 for none yet
  std::vector<Node> nodes_;
  std::vector<Entry> pool_;
};

// The ending stage (step 6): answers whether a match was found.
bool StripEndings(Collector* col, const Codes& c, const char* word, int length, const WalkResult& w,
                  uint32_t flags) {
  const WordList* term = c.term;
  if (term->data == nullptr) return false;
  TermNodes* memo = TermNodes::Of(term);
  const uint8_t* pos = term->data;
  const uint8_t* end = term->data + term->dataSize;
  bool found = false;
  for (int j = 1; j <= length && j <= kAnalysisMaxChars; ++j) {
    if (j > 1)
      pos = memo != nullptr ? memo->ChildrenStart(pos, end) : ChildrenStart(term, pos, end);
    if (WL_StepChar(U(word[length - j]), term->charToCode, &pos, &end, kWLStepNarrowRegion) !=
        kWLFound)
      break;
    if (!FoundHasEntries(pos)) continue;
    const int stemLength = length - j;
    if (stemLength < 1 || stemLength > w.matched) continue;
    const uint8_t* stemNode = w.nodes[stemLength - 1];
    const uint8_t* stemEnd = w.ends[stemLength - 1];
    if (!FoundHasEntries(stemNode)) continue;
    int ne = 0;
    uint8_t firstCode = 0;
    Entry read[kMaxNodeEntries];
    const Entry* endings = memo != nullptr ? memo->Entries(pos, end, &ne, &firstCode) : nullptr;
    if (endings == nullptr) {
      ne = ReadEntries(term, pos, end, read);
      endings = read;
      firstCode = ne > 0 ? read[0].code() : 0;
    }
    if (ne == 0 || firstCode >= kCodeWholeFormFirst) continue;
    // Only the endings of a stem's own code can match it: they keep their order, so the
    // matches are added as a pass over every ending would add them.
    const bool byCode = memo != nullptr && endings != read;
    Entry stems[kMaxNodeEntries];
    const int ns = ReadEntries(c.words, stemNode, stemEnd, stems);
    for (int s = 0; s < ns; ++s) {
      const uint8_t code = stems[s].code();
      if (code >= kCodeWholeFormFirst) continue;
      int from = 0, to = ne;
      if (byCode) {
        from = static_cast<int>(
            std::lower_bound(endings, endings + ne, code,
                             [](const Entry& e, uint8_t k) { return e.code() < k; }) -
            endings);
        to = from;
        while (to < ne && endings[to].code() == code) ++to;
      }
      for (int e = from; e < to; ++e) {
        if (endings[e].code() != code || !SameSubCode(c, stems[s], endings[e])) continue;
        found = true;
        if (col == nullptr) return true;
        AddMatched(*col, c, stems[s], endings[e], j, flags);
      }
    }
  }
  return found;
}

bool StartsWithCapital(const char* word) { return ENG_Class(U(word[0])) == kClassUpper; }

// Calls the descriptor callback (step 9).
int32_t CallFilter(DictDescriptor* d, char* word, uint8_t* analyses, int32_t* consumed,
                   int32_t result) {
  const int16_t index = DICT_IndexOf(d);
  const uint8_t extra = (d->extraData != nullptr && d->extraCount > 0) ? d->extraData[0] : 0;
  const int32_t selector = static_cast<int32_t>(static_cast<uint32_t>(extra) << kFilterExtraShift) +
                           (index << kFilterDictShift) + kFilterAnalysisMark;
  const int32_t count = consumed != nullptr ? (*consumed & kConsumedCountMask) : 0;
  char copy[kAnalysisListSize];
  const char* text = word;
  if (count > 0) {
    const int n = count < kAnalysisListSize - 1 ? count : kAnalysisListSize - 1;
    for (int i = 0; i < n; ++i) copy[i] = word[i] == 0 ? ' ' : word[i];
    copy[n] = 0;
    text = copy;
  }
  const int32_t answer = d->validator(text, analyses, selector);
  if (answer == kFilterReject) return kAnalysisRejected;
  if (answer == kFilterMatched && consumed != nullptr) *consumed |= kConsumedCallback1;
  if (answer == kFilterNothing && consumed != nullptr) *consumed |= kConsumedCallback2;
  if (answer == kFilterWrongCase) return kAnalysisCaseWrong;
  return result;
}

// The analysis in one of the dictionary's lists (steps 2 to 11).
int32_t AnalyseInList(DictDescriptor* d, WordList* list, char* word, uint8_t* analyses,
                      uint8_t* formBytes, int32_t* consumed, uint32_t flags) {
  if (list == nullptr || list->data == nullptr) return kAnalysisRejected;
  const bool textMode = (flags & kAnalysisTextMode) != 0;
  if (!textMode && CharCount(word) > kAnalysisMaxChars) return kAnalysisListEnded;

  d->extraLength = list->ext.extraEntryLength;
  if (d->extraLength != 0) d->extraCount = 0;
  const bool collecting = analyses != nullptr && ((flags & kAnalysisCollect) ||
                                                  (list == d->mainList && (list->flags & 0x8)));
  WordList* term = d->list0x2;
  if ((list->flags & kWLChained) && list->chainedList != nullptr) term = list->chainedList;
  const Codes codes{d, list, term, d->extraLength};
  Collector col{d, analyses, formBytes};
  col.extraLength = d->extraLength;
  if (collecting) {
    analyses[0] = 0;
    analyses[1] = 0;
  }

  WalkResult w;
  Walk(list, word, textMode, textMode ? d->textLimit : nullptr, w);
  int32_t result = w.result;
  if (textMode && consumed != nullptr &&
      (result == kAnalysisKnown || result == kAnalysisPrefixOnly))
    *consumed = w.length;
  uint8_t hint = (result == kAnalysisKnown || result == kAnalysisPrefixOnly) ? w.hint : 0;

  bool wholeAllRestricted = false;
  if (result == kAnalysisKnown) {
    Entry entries[kMaxNodeEntries];
    const int n = ReadEntries(list, w.node, w.end, entries);
    if (!collecting) {
      bool any = false;
      for (int i = 0; i < n && !any; ++i) any = Acceptable(codes, entries[i]);
      if (!any) result = kAnalysisRestricted;
    } else {
      // The word as walked: in text mode a run that may hold zeros for spaces.
      char whole[kAnalysisMaxChars + 1];
      for (int i = 0; i < w.length; ++i) whole[i] = word[i] == 0 ? ' ' : word[i];
      whole[w.length] = 0;
      wholeAllRestricted = CollectWhole(col, codes, d, whole, entries, n, flags);
      if (col.count == 0 && wholeAllRestricted) result = kAnalysisRestricted;
    }
  }

  // Ending stage.
  const bool dotWord = word[0] == '.' && !textMode;
  if ((result != kAnalysisKnown || collecting) && !dotWord && term != nullptr) {
    int length = CharCount(word);
    if (textMode) {
      length = 0;
      const char* limit = d->textLimit;
      while (length < kAnalysisMaxChars && (limit == nullptr || word + length < limit) &&
             ENG_Class(U(word[length])) > kClassOther)
        ++length;
      if (consumed != nullptr && result != kAnalysisKnown) *consumed = length;
    }
    if (length <= kAnalysisMaxChars &&
        StripEndings(collecting ? &col : nullptr, codes, word, length, w, flags))
      result = kAnalysisKnown;
  }

  if (collecting && col.count > 0) {
    col.Close();
    result = kAnalysisKnown;
    if (!(flags & kAnalysisAlternativeList)) {
      d->summary[0] = col.summary;
      d->summary[1] = 0;
    }
  } else if (collecting) {
    col.Close();
  }

  if (result == kAnalysisKnown && !(flags & kAnalysisNoCallback) && analyses != nullptr &&
      d->validator != nullptr) {
    result = CallFilter(d, word, analyses, consumed, result);
    if (collecting && result != kAnalysisRejected && analyses[0] > 0 && analyses[1] == 0 &&
        StartsWithCapital(word) && (DICT_Kind(d) == 2 || DICT_Kind(d) == 3) &&
        d->mainList != nullptr && d->mainList->version < kWLVersionCodeMarks) {
      for (int i = 0; i < analyses[0] && i < kAnalysisMaxRecords; ++i) {
        uint8_t* r = analyses + 1 + i * kAnalysisRecordSize;
        r[0] = 5;
        r[1] = 0;
        r[2] = 0;
      }
    }
  }

  if (result != kAnalysisKnown && list != d->list0x200 && !(flags & kAnalysisNoVariants)) {
    const int32_t v = MORPH_AnalyseVariants(d, word, collecting ? analyses : nullptr, formBytes,
                                            consumed, flags, result);
    if (!(flags & kAnalysisHint)) {
      result = v & kAnalysisCodeMask;
    } else {
      const int32_t code = v & kAnalysisCodeMask;
      if (code == kAnalysisKnown || hint == 0 ||
          (code >= kAnalysisPrefix50 && code <= kAnalysisPrefix56)) {
        result = code;
        hint = static_cast<uint8_t>((v >> kAnalysisHintShift) & 0xFF);
      }
    }
  }
  if (flags & kAnalysisHint) result |= static_cast<int32_t>(hint) << kAnalysisHintShift;
  return result;
}

}  // namespace

int32_t MORPH_AnalyseInDict(DictDescriptor* d, char* word, uint8_t* analyses, uint8_t* formBytes,
                            int32_t* consumed, uint32_t flags) {
  if (d == nullptr || word == nullptr) return kAnalysisRejected;
  if (flags & kAnalysisVariantList)
    return AnalyseInList(d, d->list0x200, word, analyses, formBytes, consumed, flags);
  if (!(flags & kAnalysisAlternativeList))
    return AnalyseInList(d, d->mainList, word, analyses, formBytes, consumed, flags);
  // The alternative lists in turn, until one knows the word.
  WordList* lists[kMaxAlternativeLists];
  const int n = MORPH_AlternativeLists(d, lists);
  int32_t result = kAnalysisRejected;
  for (int i = 0; i < n; ++i) {
    result = AnalyseInList(d, lists[i], word, analyses, formBytes, consumed, flags);
    if ((result & kAnalysisCodeMask) == kAnalysisKnown) break;
  }
  return result;
}

// ---- Variants of an unknown word.

namespace {

constexpr uint32_t kForcedList = kAnalysisVariantList | kAnalysisAlternativeList;

// Flags of a sub-analysis on a cut or rewritten word: never text mode (the cut is a zero),
// no hint.
uint32_t SubFlags(uint32_t flags) {
  return (flags | kAnalysisCollect) & ~(kAnalysisTextMode | kAnalysisHint);
}

int32_t Sub(DictDescriptor* d, char* word, uint8_t* list, uint8_t* forms, uint32_t flags) {
  return MORPH_AnalyseInDict(d, word, list, forms, nullptr, flags) & kAnalysisCodeMask;
}

// The variants of one word cut it at a hyphen or an apostrophe and analyse each part, which
// tries its own variants: three tries or more per hyphen, each cut again, so that a word of
// twenty hyphens would take billions of analyses. One word's nested variants share a budget;
// once it is spent a part is only what it is as written.
constexpr int kNestedVariantBudget = 512;
thread_local int t_variantDepth = 0;
thread_local int t_variantBudget = 0;

struct VariantNesting {
  VariantNesting() {
    if (t_variantDepth++ == 0) t_variantBudget = kNestedVariantBudget;
  }
  ~VariantNesting() { --t_variantDepth; }
  VariantNesting(const VariantNesting&) = delete;
  VariantNesting& operator=(const VariantNesting&) = delete;
  // Whether this nested call may try its variants.
  bool Allowed() const { return t_variantDepth == 1 || t_variantBudget-- > 0; }
};

// Keeps the records that okFT kind 1 accepts; answers how many were kept.
int KeepNounRecords(uint8_t* list, uint8_t* forms) {
  const int kept = MORPH_KeepRecordsOfKind(list, forms, kCodeKindNoun);
  list[0] = static_cast<uint8_t>(kept);
  list[1 + kept * kAnalysisRecordSize] = 0;
  return kept;
}

// Whether an analysis list holds records and none of them okFT kind 1 accepts (no noun, no
// name). The list is left as it is.
bool OnlyNonNounRecords(const uint8_t* list) {
  if (list[0] == 0) return false;
  uint8_t copy[kAnalysisListSize];
  std::memcpy(copy, list, sizeof copy);
  return MORPH_KeepRecordsOfKind(copy, nullptr, kCodeKindNoun) == 0;
}

}  // namespace

int32_t MORPH_AnalyseVariants(DictDescriptor* d, char* word, uint8_t* analyses, uint8_t* formBytes,
                              int32_t* consumed, uint32_t flags, int32_t resultSoFar) {
  (void)consumed;
  const VariantNesting nesting;
  if (!nesting.Allowed()) return resultSoFar;
  const CharTableSet& t = ENG_CharTables();
  // The sub-analyses write here; the caller's list and form bytes take their result only when
  // the variants change the answer, so that a failed try never wipes the analyses found.
  uint8_t list[kAnalysisListSize];
  uint8_t forms[kFormBytesSize];
  list[0] = 0;
  list[1] = 0;
  uint8_t* const callerForms = formBytes;
  formBytes = callerForms != nullptr ? forms : nullptr;
  const uint32_t sub = SubFlags(flags);
  const bool forced = (flags & kForcedList) != 0;
  const int len = CharCount(word);
  int32_t result = resultSoFar & kAnalysisCodeMask;
  bool viaVariantList = false;
  bool bothHyphenParts = false;

  // Apostrophe.
  int a = -1;
  for (int i = 0; i < len; ++i)
    if (t.classes[U(word[i])] == kClassApostrophe) {
      a = i;
      break;
    }
  if (a == 0) {
    result = kAnalysisLeadingApostrophe;
  } else if (a > 0 && a == len - 1) {
    const char saved = word[a];
    word[a] = 0;
    const int32_t r = Sub(d, word, list, formBytes, sub);
    const bool endsInS = t.lowerCase[U(word[a - 1])] == 's';
    word[a] = saved;
    if (r != kAnalysisKnown)
      result = kAnalysisApostropheUnknown;
    else if (StartsWithCapital(word))
      result = kAnalysisKnown;
    else if (endsInS)
      result = KeepNounRecords(list, formBytes) > 0 ? kAnalysisKnown : kAnalysisBadPossessive;
    else
      result = kAnalysisTrailingApostrophe;
  } else if (a > 0 && len >= 3 && t.classes[U(word[len - 2])] == kClassApostrophe &&
             t.lowerCase[U(word[len - 1])] == 's') {
    const int cut = len - 2;
    const char saved = word[cut];
    word[cut] = 0;
    int32_t r = Sub(d, word, list, formBytes, sub);
    const bool partEndsInS = cut > 0 && t.lowerCase[U(word[cut - 1])] == 's';
    bool variantKnown = false;
    if (r != kAnalysisKnown && !forced)
      variantKnown = Sub(d, word, list, formBytes, sub | kAnalysisVariantList) == kAnalysisKnown;
    word[cut] = saved;
    if (r == kAnalysisKnown) {
      // A capital makes a name's possessive (Dickens's), unless the part is known only as
      // a word that takes none, its capital a sentence's (Her's, Their's).
      if (StartsWithCapital(word) && !OnlyNonNounRecords(list))
        result = kAnalysisKnown;
      else if (partEndsInS)
        result = kAnalysisBadPossessive;
      else
        result = KeepNounRecords(list, formBytes) > 0 ? kAnalysisKnown : kAnalysisBadPossessive;
    } else if (variantKnown) {
      result = kAnalysisKnown;
      viaVariantList = true;
    } else {
      result = kAnalysisApostropheUnknown;
    }
  }

  // Hyphen.
  if (result != kAnalysisKnown) {
    const uint8_t hyphenCode = d->charToCode[U('-')];
    int hyphens = 0, first = -1;
    for (int i = 0; i < len; ++i)
      if (hyphenCode != 0 && d->charToCode[U(word[i])] == hyphenCode) {
        if (first < 0) first = i;
        ++hyphens;
      }
    if (hyphens == 0) {
      // nothing
    } else if (hyphens == len) {
      result = kAnalysisKnown;
    } else if (first == 0) {
      result = kAnalysisLeadingHyphen;
    } else if (d->charToCode[U(word[len - 1])] == hyphenCode) {
      result = kAnalysisTrailingHyphen;
    } else {
      const char saved = word[first];
      word[first] = 0;
      int32_t left = Sub(d, word, list, formBytes, sub);
      if (left != kAnalysisKnown && !forced &&
          Sub(d, word, list, formBytes, sub | kAnalysisVariantList) == kAnalysisKnown) {
        left = kAnalysisKnown;
        viaVariantList = true;
      }
      word[first] = saved;
      if (left == kAnalysisKnown) {
        const int32_t right = Sub(d, word + first + 1, list, formBytes, sub);
        if (right == kAnalysisKnown) {
          result = kAnalysisKnown;
          bothHyphenParts = true;
        } else if (right == kAnalysisVariant && !forced) {
          // The other dialect's spelling after the hyphen (blue-grey) makes the whole word one.
          result = kAnalysisKnown;
          viaVariantList = true;
        } else {
          viaVariantList = false;
        }
      } else {
        viaVariantList = false;
      }
      if (result != kAnalysisKnown && d->charToCode[U('+')] != 0) {
        word[first] = '+';
        int32_t r = Sub(d, word, list, nullptr, sub);
        word[first] = saved;
        if (r == kAnalysisKnown && (list[3] & 0x0C) == 8) {
          result = kAnalysisJoined;
        } else if (r != kAnalysisKnown && first > 2 && t.upperCase[U(word[first - 1])] == 'S') {
          // left part without its last two characters, '+', the right part: in place.
          const int rightLength = len - first - 1;
          char kept[3] = {word[first - 2], word[first - 1], word[first]};
          word[first - 2] = '+';
          std::memmove(word + first - 1, word + first + 1, static_cast<size_t>(rightLength) + 1);
          r = Sub(d, word, list, nullptr, sub);
          std::memmove(word + first + 1, word + first - 1, static_cast<size_t>(rightLength) + 1);
          std::memcpy(word + first - 2, kept, 3);
          result = r == kAnalysisKnown && (list[3] & 0x0C) == 4 ? kAnalysisJoined : r;
        } else {
          result = r;
        }
      }
    }
  }

  // The whole word in the variant list; one written with a capital first or all in capitals
  // (Colour, COLOUR) as its small-letter form, which is how the list holds the other
  // dialect's spellings.
  if (result != kAnalysisKnown && !forced) {
    uint8_t variantList[kAnalysisListSize];
    uint8_t variantForms[kFormBytesSize];
    bool found =
        Sub(d, word, variantList, variantForms, sub | kAnalysisVariantList) == kAnalysisKnown;
    if (!found && StartsWithCapital(word) && len < kAnalysisMaxChars) {
      bool allCapitals = true, laterCapital = false;
      for (int i = 1; i < len; ++i) {
        const int8_t k = t.classes[U(word[i])];
        if (k == kClassLower) allCapitals = false;
        if (k == kClassUpper) laterCapital = true;
      }
      if (allCapitals || !laterCapital) {
        char lower[kAnalysisMaxChars + 1];
        for (int i = 0; i <= len; ++i) lower[i] = static_cast<char>(t.lowerCase[U(word[i])]);
        found =
            Sub(d, lower, variantList, variantForms, sub | kAnalysisVariantList) == kAnalysisKnown;
      }
    }
    if (found) {
      result = kAnalysisKnown;
      viaVariantList = true;
      std::memcpy(list, variantList, sizeof list);
      std::memcpy(forms, variantForms, sizeof forms);
    }
  }

  // A listed prefix and a known rest.
  if ((flags & kAnalysisPrefixSearch) && (result != kAnalysisKnown || bothHyphenParts)) {
    if (result != kAnalysisKnown) {
      list[0] = 0;
      list[1] = 0;
    }
    const int before = list[0];
    const int32_t r = PxFd(d, nullptr, word, list, nullptr, 0) & kPrefixResultMask;
    if (formBytes != nullptr)
      for (int i = before; i < list[0] && i < kAnalysisMaxRecords; ++i) forms[i] = 0;
    if (r == kPrefixHyphenMissing || r == kPrefixHyphenNotAllowed || r == kPrefixOtherSpelling) {
      result = r;
      viaVariantList = false;
    } else if (r == kPrefixAccepted) {
      result = kAnalysisKnown;
      viaVariantList = false;
    }
  }

  if (result == kAnalysisKnown && viaVariantList) result = kAnalysisVariant;
  if (analyses != nullptr && result != (resultSoFar & kAnalysisCodeMask)) {
    const int n = list[0] < kAnalysisMaxRecords ? list[0] : kAnalysisMaxRecords;
    std::memcpy(analyses, list, static_cast<size_t>(1 + n * kAnalysisRecordSize));
    analyses[0] = static_cast<uint8_t>(n);
    analyses[1 + n * kAnalysisRecordSize] = 0;
    if (callerForms != nullptr) std::memcpy(callerForms, forms, static_cast<size_t>(n));
  }
  return result;
}

// ---- The descriptor callback installed at open.

int32_t MORPH_DefaultAnalysisFilter(const char* text, const uint8_t* analysesIn, int32_t selector) {
  DictDescriptor* d = DICT_Get(static_cast<int16_t>((selector >> kFilterDictShift) & 0xFF));
  if (d == nullptr || text == nullptr) return kFilterNoMarks;
  uint8_t* analyses = const_cast<uint8_t*>(analysesIn);
  if ((selector & kFilterSelectorMask) == kFilterCorrectCase) {
    char* line = const_cast<char*>(text);
    char* lf = std::strchr(line, '\n');
    if (lf != nullptr) *lf = 0;
    uint8_t local[kAnalysisListSize];
    int32_t result = kAnalysisCaseWrong;
    if (analyses == nullptr) {
      analyses = local;
      result = MORPH_AnalyseInDict(d, line, local, nullptr, nullptr, kAnalysisCollect) &
               kAnalysisCodeMask;
    }
    if (result == kAnalysisCaseWrong && analyses[0] > 0 && d->mainList != nullptr &&
        WL_CodeIsMarked(d->mainList, analyses[1]) && analyses[4] != 0)
      CAP_ApplyCaseMode(line, d->mainList->tailText, analyses[4]);
    if (lf != nullptr) *lf = '\n';
    return kFilterMatched;
  }
  const uint8_t* values = d->hostCodeTable;
  if ((d->kindAndFlags & kDictExtraBytes) && values != nullptr)
    if (values[static_cast<uint32_t>(selector) >> kFilterExtraShift] == 0) return kFilterReject;
  if (analyses == nullptr || d->mainList == nullptr) return kFilterNoMarks;
  bool anyMarked = false, matched = false, mismatched = false;
  int32_t caseClass = -1;
  const int n = analyses[0];
  for (int i = 0; i < n && i < kAnalysisMaxRecords; ++i) {
    uint8_t* r = analyses + 1 + i * kAnalysisRecordSize;
    if (!WL_CodeIsMarked(d->mainList, r[0])) {
      matched = true;
      continue;
    }
    anyMarked = true;
    if (caseClass < 0) caseClass = CAP_CaseClass(text, nullptr, kCaseClassSelect) & 0xFF;
    if (caseClass == kCaseAllCapitals) {
      matched = true;
      break;
    }
    const int expected = r[2] & kRecordCaseClassMask;
    if (caseClass == expected || (caseClass == kCaseProperName && expected == 0)) {
      matched = true;
    } else {
      mismatched = true;
      r[2] |= kRecordCaseMismatch;
    }
  }
  if (!anyMarked) return kFilterNoMarks;
  if (mismatched && !matched) return kFilterWrongCase;
  if (!matched && !mismatched) return kFilterNothing;
  return kFilterMatched;
}
