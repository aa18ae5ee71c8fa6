#include "modules/english/fuzzy_match.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "modules/english/char_tables.h"
#include "modules/english/engine_calls.h"
#include "modules/english/word_analysis.h"
#include "modules/wordlist/word_list_nodes.h"

namespace {

// Stems and endings never paired although their codes agree: a verb stem whose second byte
// (masked) is one of the first values, with an ending whose second byte is one of the others.
constexpr uint8_t kVerbCodeBit = 0x80;
constexpr uint8_t kRefusedStemMask = 0x37;
constexpr uint8_t kRefusedStemBytes[] = {0x12, 0x14, 0x16};
constexpr uint8_t kRefusedEndingBytes[] = {0x96, 0x99, 0x9A};

constexpr uint8_t kNoStop = 0xFF;
constexpr int kWordBufferSize = 2 * kFuzzyMaxChars + 8;

bool IsOneOf(uint8_t c, const char* set) {
  return c != 0 && std::strchr(set, static_cast<char>(c)) != nullptr;
}
bool InBytes(uint8_t c, const uint8_t* set, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (set[i] == c) return true;
  return false;
}

// How one pattern character compares with the nodes of a sibling run.
struct PatternTest {
  uint8_t target;     // the character after the transformations (folded, 'y' as 'i', lower case)
  bool soft;          // node characters are folded too, and every sibling is tried
  bool joker;         // '?': any node character
  int16_t consonant;  // the previous consonant a doubled letter may repeat, or -1
  bool dash;          // '-': a '+' node is a compound joint
  bool pair;          // "s-": a '+' node takes both characters
  uint8_t stopCode;   // no sibling above this code can match (kNoStop: scan them all)
};

PatternTest Prepare(const FuzzySearch& s, int index) {
  const CharTableSet& t = ENG_CharTables();
  const uint8_t* pat = s.pattern;
  const uint8_t p = pat[index];
  const uint8_t next = index + 1 < s.length ? pat[index + 1] : 0;
  PatternTest k{};
  k.joker = p == '?';
  if (s.capitals) {
    k.target = t.lowerCase[p];
    k.soft = IsOneOf(p, "AEIOUCN");
  } else {
    k.target = t.folding[p];
    if (k.target == 'y') k.target = 'i';
    k.soft = IsOneOf(k.target, "aeioucn") || (k.target == 's' && next == '-');
  }
  k.consonant = -1;
  if (!s.capitals) {
    const int previous = s.backwards ? index + 1 : index - 1;
    if (previous >= 0 && previous < s.length) {
      const uint8_t c = t.folding[pat[previous]];
      if (!IsOneOf(c, "aeiouy")) k.consonant = c;
    }
  }
  k.dash = p == '-';
  k.pair = s.backwards ? (p == '-' && index >= 1 && t.folding[pat[index - 1]] == 's')
                       : (t.folding[p] == 's' && next == '-');
  // Siblings are sorted by code: once past every code a rule could accept, nothing matches.
  // Soft characters and jokers may match any code, so their scans run to the end.
  k.stopCode = kNoStop;
  if (!k.soft && !k.joker && s.list->charToCode != nullptr) {
    uint8_t stop = s.list->charToCode[k.target];
    bool known = stop != 0;
    if (k.consonant >= 0) {
      const uint8_t code = s.list->charToCode[static_cast<uint8_t>(k.consonant)];
      known = known && code != 0;
      if (code > stop) stop = code;
    }
    if (k.dash) {
      const uint8_t code = s.list->charToCode[static_cast<uint8_t>('+')];
      if (code > stop) stop = code;  // a list without '+' has no joint to match
    }
    if (known) k.stopCode = stop;
  }
  return k;
}

// Pattern characters the node takes (0 for a doubled letter, 1, or 2 for "s-"), or -1.
int Consumed(const FuzzySearch& s, const PatternTest& k, uint8_t n) {
  const CharTableSet& t = ENG_CharTables();
  uint8_t folded = n;
  if (k.soft) {
    folded = t.folding[n];
    if (!s.capitals && folded == 'y') folded = 'i';
  }
  if (k.joker) return (k.consonant >= 0 && folded == k.consonant) ? 0 : 1;
  if (n == '+') {
    if (k.pair) return 2;
    if (k.dash) return 1;
  }
  if (folded == k.target) return 1;
  if (k.consonant >= 0 && folded == k.consonant) return 0;
  return -1;
}

// The position a step starts from: the previous step's, or the walk's start.
int16_t PositionBefore(const FuzzySearch& s, int16_t step) {
  if (step > 0) return s.steps[step - 1].position;
  return s.backwards ? s.length : 0;
}

bool PatternLeft(const FuzzySearch& s, int16_t position) {
  return s.backwards ? position > 0 : position < s.length;
}

// The first node at or after `from` in the sibling run ending at regionEnd that matches the
// pattern character at `position`; its new position in *after.
const uint8_t* FindMatch(const FuzzySearch& s, const uint8_t* from, const uint8_t* regionEnd,
                         int16_t position, int16_t* after) {
  if (from == nullptr || !PatternLeft(s, position)) return nullptr;
  const int index = s.backwards ? position - 1 : position;
  const PatternTest k = Prepare(s, index);
  for (const uint8_t* p = from; p < regionEnd;) {
    WordListNodeView v;
    if (!WL_ParseNode(p, regionEnd, v)) return nullptr;
    if (k.stopCode != kNoStop && v.code > k.stopCode) return nullptr;
    const int used = Consumed(s, k, WL_CharOf(s.list, v.code));
    if (used >= 0 && (used <= (s.backwards ? position : s.length - position))) {
      *after = static_cast<int16_t>(s.backwards ? position - used : position + used);
      return p;
    }
    if (!v.hasSkip) return nullptr;
    p = v.subtreeEnd;
  }
  return nullptr;
}

bool Push(FuzzySearch* s, const uint8_t* node, const uint8_t* regionEnd, int16_t position) {
  if (s->depth >= kFuzzyMaxChars) return false;
  s->steps[s->depth++] = FuzzyStep{node, regionEnd, position};
  return true;
}

// Descends from the last step into its children; false at a dead end.
bool Descend(FuzzySearch* s) {
  const FuzzyStep& top = s->steps[s->depth - 1];
  if (!PatternLeft(*s, top.position) || s->depth >= kFuzzyMaxChars) return false;
  WordListNodeView v;
  if (!WL_ParseNode(top.node, top.regionEnd, v)) return false;
  const uint8_t* children = WL_EntriesEnd(s->list, v);
  if (children == nullptr || children >= v.subtreeEnd) return false;
  int16_t after = 0;
  const uint8_t* child = FindMatch(*s, children, v.subtreeEnd, top.position, &after);
  return child != nullptr && Push(s, child, v.subtreeEnd, after);
}

// Calls f(entry) for each entry of a node until it answers true; answers whether one did.
template <typename F>
bool AnyEntry(const WordList* list, const WordListNodeView& v, F f) {
  if (!v.hasEntries) return false;
  const uint8_t* end = WL_EntriesEnd(list, v);
  if (end == nullptr) return false;
  for (const uint8_t* e = v.afterSkip; e < end;) {
    const int32_t len = WL_FittingEntryLength(list, e, end);
    if (len == 0) return false;
    if (f(e, len)) return true;
    e += len;
    if (e < end && *e == kEntrySeparator)
      ++e;
    else
      break;
  }
  return false;
}

// One ending of the termination list that ends the pattern.
struct EndingHit {
  WordListNodeView node;  // its node (with entries)
  int16_t start;          // the pattern position where it begins
  int16_t length;
  char text[kFuzzyMaxChars + 1];  // in reading order
};
// Endings kept per call; a pattern with more (jokers) walks the termination list at each leaf.
constexpr int kEndingHitCapacity = 128;
constexpr int kEndingsNotCollected = -1;
constexpr int kEndingsNotCached = -2;

class Matcher {
 public:
  Matcher(DictDescriptor* d, const WordList* list, const uint8_t* pattern, int16_t length,
          TextBuffer* out, int32_t flags)
      : d_(d), out_(out), flags_(flags) {
    main_.list = list;
    main_.pattern = pattern;
    main_.length = length;
    main_.backwards = false;
    main_.capitals = (flags & kFuzzyCapitals) != 0;
    main_.depth = 0;
    // A list that chains a termination list of its own (the alternative list, whose tables
    // ignore case) pairs its stems with that list's endings.
    term_ = (list->flags & kWLChained) && list->chainedList != nullptr ? list->chainedList
                                                                       : d->list0x2;
    if (term_ != nullptr && (term_->data == nullptr || term_->dataSize <= 0)) term_ = nullptr;
  }

  int16_t Run() {
    const WordList* list = main_.list;
    int16_t after = 0;
    const uint8_t* first = FindMatch(main_, list->data, list->data + list->dataSize, 0, &after);
    if (first == nullptr || !Push(&main_, first, list->data + list->dataSize, after)) return 0;
    for (;;) {
      if (Descend(&main_)) continue;
      // A leaf: the pattern is used up here, or the list has nothing more that matches.
      if (main_.steps[main_.depth - 1].position == main_.length) Candidate();
      if (Done()) break;
      // Without new steps since the last leaf there is no new stem to pair.
      if (term_ != nullptr && fresh_ < main_.depth && (count_ == 0 || (flags_ & kFuzzyListWords)))
        Endings();
      if (Done()) break;
      fresh_ = main_.depth;
      if (MORPH_FuzzyBacktrack(&main_) == nullptr) break;
      if (main_.depth - 1 < fresh_) fresh_ = static_cast<int16_t>(main_.depth - 1);
    }
    return count_;
  }

 private:
  bool Done() const { return count_ > 0 && !(flags_ & kFuzzyListWords); }
  // The count is 16 bits and callers test it against 0: it stops at its largest value.
  void Count() {
    if (count_ < INT16_MAX) ++count_;
  }

  bool Restricted(uint8_t code) const { return (d_->codeFlags[code] & kCodeRestricted) != 0; }
  bool SubCoded(uint8_t code) const { return (d_->codeFlags[code] & kCodeSubCoded) != 0; }

  // The pattern used up at the last step: its node, or the doubled last letter below it.
  void Candidate() {
    const FuzzyStep& top = main_.steps[main_.depth - 1];
    const WordList* list = main_.list;
    WordListNodeView v;
    if (!WL_ParseNode(top.node, top.regionEnd, v)) return;
    bool doubled = false;
    if (!v.hasEntries) {
      if (v.hasSkip) return;
      WordListNodeView child;
      if (!WL_ParseNode(v.afterSkip, v.subtreeEnd, child) || child.code != v.code ||
          !child.hasEntries)
        return;
      v = child;
      doubled = true;
    }
    if (!AnyEntry(list, v, [this](const uint8_t* e, int32_t) { return !Restricted(e[0]); })) return;
    Count();
    if (!(flags_ & kFuzzyListWords)) return;
    char word[kWordBufferSize];
    int n = StemText(main_.depth - 1, word);
    if (doubled) word[n++] = static_cast<char>(WL_CharOf(list, v.code));
    word[n] = 0;
    Write(word);
  }

  // The characters of the main walk's steps 0..last; answers their number.
  int StemText(int last, char* word) const {
    int n = 0;
    for (int i = 0; i <= last; ++i) {
      WordListNodeView v;
      if (!WL_ParseNode(main_.steps[i].node, main_.steps[i].regionEnd, v)) break;
      word[n++] = static_cast<char>(WL_CharOf(main_.list, v.code));
    }
    word[n] = 0;
    return n;
  }

  void Write(char* word) {
    const char* text = word[0] == '.' ? word + 1 : word;
    if (out_ != nullptr && bound::A2BP != nullptr)
      bound::A2BP(out_, "%s\n", reinterpret_cast<intptr_t>(text));
  }

  // The ending stage: endings of the termination list that end the pattern, each paired with
  // a stem of the current walk. Stems that an earlier leaf shared with this one were paired
  // there already, so only the steps from fresh_ on are tried.
  void Endings() {
    if (hitCount_ == kEndingsNotCollected) CollectEndings();
    if (hitCount_ >= 0) {
      for (int i = 0; i < hitCount_ && !Done(); ++i) PairWithStem(hits_[i]);
      return;
    }
    // More endings than the cache holds: walk the termination list again.
    WalkEndings([this](const EndingHit& hit) {
      PairWithStem(hit);
      return !Done();
    });
  }

  // The endings do not depend on the stems: they are collected at the first leaf.
  void CollectEndings() {
    int count = 0;
    const bool complete = WalkEndings([this, &count](const EndingHit& hit) {
      if (count == kEndingHitCapacity) return false;
      hits_[count++] = hit;
      return true;
    });
    hitCount_ = complete ? count : kEndingsNotCached;
  }

  // Calls f for each ending of the termination list that ends the pattern, in walk order,
  // while it answers true; answers whether the walk ran to its end.
  template <typename F>
  bool WalkEndings(F f) {
    FuzzySearch& e = ending_;
    e.list = term_;
    e.pattern = main_.pattern;
    e.length = main_.length;
    e.backwards = true;
    e.capitals = main_.capitals;
    e.depth = 0;
    const uint8_t* end = term_->data + term_->dataSize;
    int16_t after = 0;
    const uint8_t* first = FindMatch(e, term_->data, end, e.length, &after);
    if (first == nullptr || !Push(&e, first, end, after)) return true;
    EndingHit hit;
    for (;;) {
      WordListNodeView v;
      const FuzzyStep& top = e.steps[e.depth - 1];
      if (WL_ParseNode(top.node, top.regionEnd, v) && v.hasEntries) {
        MakeHit(v, top.position, &hit);
        if (!f(hit)) return false;
      }
      if (Descend(&e)) continue;
      if (MORPH_FuzzyBacktrack(&e) == nullptr) return true;
    }
  }

  // The ending at the last step of the ending walk: its node, where it starts in the pattern,
  // and its characters in reading order (its deepest step first, a final '.' dropped).
  void MakeHit(const WordListNodeView& node, int16_t start, EndingHit* hit) const {
    hit->node = node;
    hit->start = start;
    int n = 0;
    for (int i = ending_.depth - 1; i >= 0; --i) {
      WordListNodeView v;
      if (!WL_ParseNode(ending_.steps[i].node, ending_.steps[i].regionEnd, v)) break;
      const uint8_t c = WL_CharOf(term_, v.code);
      if (i == 0 && c == '.') break;
      hit->text[n++] = static_cast<char>(c);
    }
    hit->text[n] = 0;
    hit->length = static_cast<int16_t>(n);
  }

  // The step of the main walk whose position is `position` (the last such; the one before it
  // when it has no entries and shares the position: a doubled letter), or -1.
  int StemAt(int16_t position) const {
    int i = main_.depth - 1;
    while (i >= 0 && main_.steps[i].position > position) --i;
    if (i < 0 || main_.steps[i].position != position) return -1;
    WordListNodeView v;
    if (!WL_ParseNode(main_.steps[i].node, main_.steps[i].regionEnd, v)) return -1;
    if (v.hasEntries) return i;
    if (i > 0 && main_.steps[i - 1].position == position) return i - 1;
    return -1;
  }

  void PairWithStem(const EndingHit& ending) {
    // First the stem that ends right before the ending, then one that shares its first letter.
    for (int shared = 0; shared <= 1; ++shared) {
      const int stem = StemAt(static_cast<int16_t>(ending.start + shared));
      if (stem < 0 || stem < fresh_) continue;
      WordListNodeView v;
      if (!WL_ParseNode(main_.steps[stem].node, main_.steps[stem].regionEnd, v)) continue;
      // A shared letter is one letter of the dictionary, not one pattern character that the
      // stem and the ending each matched with a different letter.
      if (shared && (ending.length == 0 ||
                     WL_CharOf(main_.list, v.code) != static_cast<uint8_t>(ending.text[0])))
        continue;
      if (!CodesAgree(v, ending.node)) continue;
      Count();
      if (flags_ & kFuzzyListWords) WritePair(stem, ending);
      return;
    }
  }

  bool CodesAgree(const WordListNodeView& stem, const WordListNodeView& ending) const {
    return AnyEntry(main_.list, stem, [&](const uint8_t* s, int32_t sLength) {
      return AnyEntry(term_, ending, [&](const uint8_t* t, int32_t tLength) {
        if (s[0] != t[0]) return false;
        if (SubCoded(s[0]) && (sLength < 2 || tLength < 2 || s[1] != t[1])) return false;
        if ((s[0] & kVerbCodeBit) && sLength >= 2 && tLength >= 2 &&
            InBytes(t[1], kRefusedEndingBytes, sizeof kRefusedEndingBytes) &&
            InBytes(s[1] & kRefusedStemMask, kRefusedStemBytes, sizeof kRefusedStemBytes))
          return false;
        return true;
      });
    });
  }

  // The stem's characters, then the ending's: the dictionary's word. When the two share the
  // pattern's letter, the word has it twice (sin + ned for "sined": sinned).
  void WritePair(int stem, const EndingHit& ending) {
    char word[kWordBufferSize];
    int n = StemText(stem, word);
    const size_t length = std::strlen(ending.text);
    if (n + length >= sizeof word) return;
    std::memcpy(word + n, ending.text, length + 1);
    Write(word);
  }

  DictDescriptor* d_;
  TextBuffer* out_;
  int32_t flags_;
  const WordList* term_ = nullptr;
  FuzzySearch main_{};
  FuzzySearch ending_{};
  EndingHit hits_[kEndingHitCapacity];
  int hitCount_ = kEndingsNotCollected;
  int16_t count_ = 0;
  int16_t fresh_ = 0;
};

}  // namespace

const uint8_t* MORPH_FuzzyBacktrack(FuzzySearch* s) {
  while (s->depth > 0) {
    const int16_t step = static_cast<int16_t>(s->depth - 1);
    const FuzzyStep top = s->steps[step];
    --s->depth;
    WordListNodeView v;
    if (!WL_ParseNode(top.node, top.regionEnd, v) || !v.hasSkip) continue;
    int16_t after = 0;
    const uint8_t* next =
        FindMatch(*s, v.subtreeEnd, top.regionEnd, PositionBefore(*s, step), &after);
    if (next != nullptr && Push(s, next, top.regionEnd, after)) return next;
  }
  return nullptr;
}

int16_t MORPH_FuzzyMatch(DictDescriptor* d, const char* pattern, TextBuffer* out, int32_t flags) {
  if (d == nullptr || pattern == nullptr) return 0;
  const size_t length = strnlen(pattern, kFuzzyMaxChars + 1);
  if (length == 0 || length > kFuzzyMaxChars) return 0;
  WordList* lists[kMaxAlternativeLists] = {d->mainList};
  const int n = (flags & kFuzzyAlternativeList) ? MORPH_AlternativeLists(d, lists) : 1;
  int16_t found = 0;
  for (int i = 0; i < n; ++i) {
    const WordList* list = lists[i];
    if (list == nullptr || list->data == nullptr || list->dataSize <= 0 ||
        list->codeToChar == nullptr || list->charToCode == nullptr)
      continue;
    Matcher m(d, list, reinterpret_cast<const uint8_t*>(pattern), static_cast<int16_t>(length),
              out, flags);
    found = static_cast<int16_t>(std::min<int32_t>(found + m.Run(), INT16_MAX));
    if (found > 0 && !(flags & kFuzzyListWords)) break;  // the first word found is enough
  }
  return found;
}

int16_t MORPH_FuzzyMatchAll(const char* pattern, TextBuffer* out, int32_t flags) {
  int16_t sum = 0;
  const DictTable& t = DICT_Table();
  for (int32_t i = 0; i < t.count; ++i) {
    DictDescriptor* d = t.items[i];
    if (d == nullptr || !(d->stateBits & kDictEnabledForChecking)) continue;
    sum = static_cast<int16_t>(
        std::min<int32_t>(sum + MORPH_FuzzyMatch(d, pattern, out, flags), INT16_MAX));
    if (sum == kFuzzyAllEnough) break;
  }
  return sum;
}
