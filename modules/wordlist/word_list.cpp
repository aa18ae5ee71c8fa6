// Compressed word list: create, free, reset, node coding, search and add.
#include "modules/wordlist/word_list.h"

#include "modules/wordlist/word_list_nodes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Windows-1252 lower-case and base-letter tables, used when the module gives none.
struct DefaultTables {
  uint8_t lower[kCharToCodeSize];
  uint8_t fold[kCharToCodeSize];
  DefaultTables() {
    for (int i = 0; i < kCharToCodeSize; ++i) lower[i] = static_cast<uint8_t>(i);
    for (int c = 'A'; c <= 'Z'; ++c) lower[c] = static_cast<uint8_t>(c + 32);
    // Bytes 0xC0 to 0xDE gain 32 to reach their lower-case form, except 0xD7, which keeps mapping
    // to itself.
    for (int c = 0xC0; c <= 0xDE; ++c)
      if (c != 0xD7) lower[c] = static_cast<uint8_t>(c + 32);
    lower[0x8A] = 0x9A;  // S caron
    lower[0x8C] = 0x9C;  // OE
    lower[0x8E] = 0x9E;  // Z caron
    lower[0x9F] = 0xFF;  // Y diaeresis
    // Folding starts as the identity, so any byte not named in the calls below folds to itself.
    for (int i = 0; i < kCharToCodeSize; ++i) fold[i] = static_cast<uint8_t>(i);
    // Each byte of a NUL-terminated string is folded to the same target, so the strings cannot
    // name byte 0.
    auto set = [this](const char* from, char to) {
      for (const char* p = from; *p; ++p) fold[static_cast<uint8_t>(*p)] = static_cast<uint8_t>(to);
    };
    set("\xC0\xC1\xC2\xC3\xC4\xC5", 'A');
    set("\xE0\xE1\xE2\xE3\xE4\xE5", 'a');
    set("\xC7", 'C');
    set("\xE7", 'c');
    set("\xC8\xC9\xCA\xCB", 'E');
    set("\xE8\xE9\xEA\xEB", 'e');
    set("\xCC\xCD\xCE\xCF", 'I');
    set("\xEC\xED\xEE\xEF", 'i');
    set("\xD1", 'N');
    set("\xF1", 'n');
    set("\xD2\xD3\xD4\xD5\xD6\xD8", 'O');
    set("\xF2\xF3\xF4\xF5\xF6\xF8", 'o');
    set("\xD9\xDA\xDB\xDC", 'U');
    set("\xF9\xFA\xFB\xFC", 'u');
    set("\xDD\x9F", 'Y');
    set("\xFD\xFF", 'y');
    set("\x8A", 'S');
    set("\x9A", 's');
    set("\x8E", 'Z');
    set("\x9E", 'z');
  }
};
// A function-local static is built once, on first use, and is then shared by WL_Lower and WL_Fold
// whenever the services give no table of their own.
const DefaultTables& Defaults() {
  static const DefaultTables t;
  return t;
}

// Zero-initialised: null lowerCase and foldBase select the default tables, and a null appendText
// makes WL_AppendText do nothing.
WordListServices g_services{};
// Stands in for a missing charToCode so that lookups read zeros instead of following a null
// pointer; every character then gets code 0.
const uint8_t kZeroTable[kCharToCodeSize] = {};

const uint8_t* CharTable(const WordList* list) {
  return list->charToCode ? list->charToCode : kZeroTable;
}

// The code-flag table is passed on only when kWLUseCodeFlags is set, so a list without that flag
// measures entries by the length table alone.
inline int16_t EntryLen(const WordList* list, const uint8_t* entry) {
  const uint8_t* flags = (list->flags & kWLUseCodeFlags) ? list->codeFlags : nullptr;
  return WL_EntryLength(list, entry, list->entryLengthTable, flags);
}

// Value of a skip field of the given form.
uint32_t ReadSkip(const uint8_t* p, int len) {
  if (len == kSkipShortSize) return p[0];
  if (len == kSkipMediumSize) return static_cast<uint32_t>(p[1]) << 8 | p[2];
  return static_cast<uint32_t>(p[1]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 8 | p[4];
}

// Length of the skip field at p, the node byte read (data trusted: the index's own nodes).
int SkipFieldSize(const uint8_t* p) {
  if (p[0] != kSkipWideMark) return kSkipShortSize;
  return p[1] != kSkipWideMark ? kSkipMediumSize : kSkipLongSize;
}

// The code a search looks for: the character's, or the space's for a character without one.
uint8_t SearchCode(const uint8_t* table, uint8_t c) {
  uint8_t code = table[c];
  if (code == 0) code = table[kUncodedCharStandIn];
  return code & kNodeCodeMask;
}

// The form RxFd looks codes up in: a code whose low bits are 0 stands for the space's.
uint8_t MaskedCode(const uint8_t* table, uint8_t c, uint8_t spaceCode) {
  const uint8_t code = table[c] & kNodeCodeMask;
  return code ? code : spaceCode;
}

uint8_t BackslashCode(const uint8_t* table) {
  uint8_t code = table[kDigitEscape] ? table[kDigitEscape] : table[kUncodedCharStandIn];
  return code & kNodeCodeMask;
}

}  // namespace

// ASCII digits only; other bytes are never escaped.
bool WL_IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

namespace {
// Gives 0 when no whole entry fits before end, so callers can stop there. A length below 1 is
// raised to 1 so that scanning always moves on; for example, a 3-byte entry with only 2 bytes left
// gives 0.
inline int32_t FittingEntryLength(const WordList* list, const uint8_t* p, const uint8_t* end) {
  if (p >= end) return 0;
  // A two-byte code needs its second byte to know its length.
  if ((list->flags & kWLUseCodeFlags) && list->codeFlags &&
      (list->codeFlags[p[0]] & kCodeTwoByte) && end - p < 2)
    return 0;
  int32_t len = EntryLen(list, p);
  if (len < 1) len = 1;
  return len <= end - p ? len : 0;
}
}  // namespace

int32_t WL_FittingEntryLength(const WordList* list, const uint8_t* p, const uint8_t* end) {
  return FittingEntryLength(list, p, end);
}

void WL_AppendText(void* buffer, const char* text) {
  if (buffer && g_services.appendText) g_services.appendText(buffer, text);
}

// The services are copied by value, and a null argument restores the all-null defaults.
void WL_SetServices(const WordListServices* services) {
  g_services = services ? *services : WordListServices{};
}
const WordListServices& WL_Services() { return g_services; }
uint8_t WL_Lower(uint8_t c) {
  return g_services.lowerCase ? g_services.lowerCase[c] : Defaults().lower[c];
}
uint8_t WL_Fold(uint8_t c) {
  return g_services.foldBase ? g_services.foldBase[c] : Defaults().fold[c];
}

namespace {
// WL_ParseNode, inlined into the library's own walkers.
inline bool ParseNode(const uint8_t* p, const uint8_t* end, WordListNodeView& v) {
  if (!p || p >= end) return false;
  v.node = p;
  v.code = p[0] & kNodeCodeMask;
  v.hasSkip = (p[0] & kNodeHasSkip) != 0;
  v.hasEntries = (p[0] & kNodeHasEntries) != 0;
  v.skip = 0;
  const uint8_t* q = p + 1;
  if (v.hasSkip) {
    int len = kSkipShortSize;
    if (q >= end) return false;
    // The wide mark starts a medium field, and a second wide mark makes it a long one, so two
    // bytes are needed before the form is known.
    if (q[0] == kSkipWideMark) {
      if (end - q < 2) return false;
      len = q[1] != kSkipWideMark ? kSkipMediumSize : kSkipLongSize;
    }
    if (end - q < len) return false;
    v.skip = ReadSkip(q, len);
    q += len;
    // Checked against the bytes after the field, so subtreeEnd never passes end.
    if (v.skip > static_cast<uint32_t>(end - q)) return false;
    v.afterSkip = q;
    v.subtreeEnd = q + v.skip;
  } else {
    // A node without a skip field is the last sibling of its level, so its subtree runs to the
    // region end.
    v.afterSkip = q;
    v.subtreeEnd = end;
  }
  return true;
}
}  // namespace

bool WL_ParseNode(const uint8_t* p, const uint8_t* end, WordListNodeView& v) {
  return ParseNode(p, end, v);
}

namespace {
// Entries are joined by kEntrySeparator and the node's children start right after the last one.
// For example, entries of 3 and 2 bytes end at afterSkip + 3 + 1 + 2. Null is returned when an
// entry overruns the subtree or a separator is its last byte.
inline const uint8_t* EntriesEnd(const WordList* list, const WordListNodeView& v) {
  const uint8_t* p = v.afterSkip;
  if (!v.hasEntries) return p;
  const uint8_t* end = v.subtreeEnd;
  for (;;) {
    int32_t len = FittingEntryLength(list, p, end);
    if (len == 0) return nullptr;
    p += len;
    if (p < end && *p == kEntrySeparator) {
      ++p;
      if (p >= end) return nullptr;
      continue;
    }
    return p;
  }
}
}  // namespace

const uint8_t* WL_EntriesEnd(const WordList* list, const WordListNodeView& v) {
  return EntriesEnd(list, v);
}

// Picks the smallest form that holds v: the short form for 1 to kSkipShortMax, the medium form up
// to kSkipMediumMax, and the long form otherwise, including v = 0. With a null out it only reports
// the size.
int WL_EncodeSkip(uint32_t v, uint8_t* out) {
  if (v >= 1 && v <= kSkipShortMax) {
    if (out) out[0] = static_cast<uint8_t>(v);
    return kSkipShortSize;
  }
  if (v > kSkipShortMax && v <= kSkipMediumMax) {
    if (out) {
      out[0] = kSkipWideMark;
      out[1] = static_cast<uint8_t>(v >> 8);
      out[2] = static_cast<uint8_t>(v);
    }
    return kSkipMediumSize;
  }
  if (out) {
    out[0] = kSkipWideMark;
    out[1] = static_cast<uint8_t>(v >> 24);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 8);
    out[4] = static_cast<uint8_t>(v);
  }
  return kSkipLongSize;
}

// All digits share the escape character's code; the digit itself is told apart one level down by
// AddEntry's letter.
uint8_t WL_CodeOf(const WordList* list, uint8_t c) {
  if (WL_IsDigit(c)) c = kDigitEscape;
  return SearchCode(CharTable(list), c);
}

uint8_t WL_CharOf(const WordList* list, uint8_t code) {
  return list->codeToChar ? list->codeToChar[code & kNodeCodeMask] : 0;
}

// The record and its data start zeroed. dataCapacity stays 0 although one byte is allocated, so
// the first WdAd reallocates. The character tables are kept by pointer; only charToCode is freed
// by DiFr, and only under kWLOwnTables.
WordList* DiCr(uint8_t* codeToChar, uint8_t* charToCode, int8_t lengthIncrement,
               int8_t baseEntryLength, uint8_t lengthMask, uint8_t flags, int16_t version,
               int16_t* error) {
  if (error) *error = kWLCreateOk;
  auto* list = static_cast<WordList*>(std::calloc(1, sizeof(WordList)));
  if (!list) {
    if (error) *error = kWLCreateNoRecord;
    return nullptr;
  }
  list->version = version;
  list->lengthIncrement = lengthIncrement;
  list->baseEntryLength = baseEntryLength;
  list->lengthMask = lengthMask;
  list->flags = flags;
  list->data = static_cast<uint8_t*>(std::calloc(1, 1));
  if (!list->data) {
    std::free(list);
    if (error) *error = kWLCreateNoData;
    return nullptr;
  }
  list->dataCapacity = 0;
  list->codeToChar = codeToChar;
  list->charToCode = charToCode;
  // Needs baseEntryLength, lengthMask and lengthIncrement, which are set above.
  WL_BuildEntryLengthTable(list);
  // The tail text starts as a newline plus its terminator, the same 2 bytes that ResetOne
  // restores.
  if (flags & kWLTailText) {
    list->tailText = static_cast<char*>(std::malloc(2));
    if (!list->tailText) {
      std::free(list->data);
      std::free(list);
      if (error) *error = kWLCreateNoData;
      return nullptr;
    }
    std::memcpy(list->tailText, "\n", 2);
  }
  return list;
}

namespace {
uint64_t g_freedLists = 0;
}  // namespace

uint64_t WL_FreedLists() { return g_freedLists; }
void WL_CountFreedList() { ++g_freedLists; }

// Only the chain reached through kWLChained is freed; attachedList and codeToChar are left to
// their owners. A null list does nothing.
void DiFr(WordList* list) {
  // Chained lists are freed in a loop: a file may chain many of them.
  while (list) {
    ++g_freedLists;
    WordList* next = (list->flags & kWLChained) ? list->chainedList : nullptr;
    std::free(list->data);
    if (list->flags & kWLOwnTables) std::free(list->charToCode);
    std::free(list->tailText);
    WL_DropSearchIndex(list);
    std::free(list);
    list = next;
  }
}

namespace {
// With kWLResetShrink a failed realloc keeps the old buffer. dataCapacity is set to 0 either way,
// so the next addition reallocates before writing.
void ResetOne(WordList* list, int16_t options) {
  WL_DropSearchIndex(list);
  list->wordCount = 0;
  list->dataSize = 0;
  if (options & kWLResetShrink) {
    if (auto* d = static_cast<uint8_t*>(std::realloc(list->data, 1))) list->data = d;
    list->dataCapacity = 0;
  }
  if (list->tailText) {
    if (options & kWLResetShrink) {
      if (auto* t = static_cast<char*>(std::realloc(list->tailText, 2))) list->tailText = t;
    }
    std::memcpy(list->tailText, "\n", 2);
  }
}
}  // namespace

// Resets the list, its attached list (but not that list's chain), then each chained list. The loop
// stops if the chain comes back to the head and, for any other cycle, after a million steps.
void WL_Reset(WordList* list, int16_t options) {
  if (!list) return;
  ResetOne(list, options);
  if (list->attachedList) ResetOne(list->attachedList, options);
  WordList* chained = (list->flags & kWLChained) ? list->chainedList : nullptr;
  int guard = 0;
  while (chained && chained != list && ++guard < 1000000) {
    ResetOne(chained, options);
    chained = (chained->flags & kWLChained) ? chained->chainedList : nullptr;
  }
}

// Every byte starts at baseEntryLength. For each bit c set in lengthMask, the bytes whose highest
// set bit is c, [c, 2c), gain lengthIncrement. With base 2, mask 0x80 and increment 1, bytes 0x80
// to 0xFF measure 3 and all others 2. Byte 0 is never raised.
void WL_BuildEntryLengthTable(WordList* list) {
  std::memset(list->entryLengthTable, static_cast<uint8_t>(list->baseEntryLength),
              kEntryLengthTableSize);
  for (int c = 1; c <= 128; c <<= 1) {
    if (!(list->lengthMask & c)) continue;
    for (int b = c; b < 2 * c; ++b)
      list->entryLengthTable[b] =
          static_cast<uint8_t>(list->entryLengthTable[b] + list->lengthIncrement);
  }
}

// For a single bit this is lengthIncrement when the bit is in lengthMask and 0 otherwise. For
// several bits it compares the masked part with the rest: bit 0x03 with mask 0x02 gives 2 >= 1, so
// the increment.
int16_t WL_CodeBitLength(const WordList* list, uint8_t bit) {
  if (bit == 0) return 0;
  int inMask = bit & list->lengthMask;
  return inMask >= bit - inMask ? list->lengthIncrement : 0;
}

// Returns the flag's own bit value rather than 1, and 0 for lists older than kWLVersionCodeMarks
// or without code flags.
int16_t WL_CodeIsMarked(const WordList* list, uint8_t code) {
  if (list->version < kWLVersionCodeMarks || !list->codeFlags) return 0;
  return list->codeFlags[code] & kCodeMarked;
}

// Compares unsigned bytes; when one entry is a prefix of the other, the shorter one sorts first.
int16_t WL_CompareEntries(const uint8_t* a, int16_t lengthA, const uint8_t* b, int16_t lengthB) {
  int n = std::min(lengthA, lengthB);
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  if (lengthA == lengthB) return 0;
  return lengthA < lengthB ? -1 : 1;
}

// Searches one level, whose siblings are in ascending code order, for the character's node. On
// kWLFound *position is that node. On kWLBefore it is the first sibling with a higher code, and on
// kWLAfter it is the last sibling, whose code is lower. kWLLevelEnded means the region ran out or
// the data was damaged.
int16_t WL_StepChar(uint8_t character, const uint8_t* charToCode, const uint8_t** position,
                    const uint8_t** regionEnd, int16_t flags) {
  const uint8_t* table = charToCode ? charToCode : kZeroTable;
  const bool digit = WL_IsDigit(character);
  const uint8_t code = SearchCode(table, digit ? kDigitEscape : character);
  const uint8_t* pos = *position;
  const uint8_t* end = *regionEnd;
  // The sibling scan reads only each node's code and skip field: the word analysis steps
  // through every character of every word this way.
  for (;;) {
    if (pos >= end) {
      *position = pos;
      return kWLLevelEnded;
    }
    const uint8_t b = *pos;
    const uint8_t nodeCode = b & kNodeCodeMask;
    // A match is taken before the skip field is checked, so a matching last sibling is found even
    // without a field.
    if (nodeCode == code) break;
    const uint8_t* q = pos + 1;
    if (!(b & kNodeHasSkip)) {
      *position = pos;
      return code < nodeCode ? kWLBefore : kWLAfter;
    }
    uint32_t skip;
    // The short field is read inline; the wider forms, and a field cut off at the region end, go
    // through ParseNode.
    if (q < end && q[0] != kSkipWideMark) {
      skip = q[0];
      q += kSkipShortSize;
    } else {
      WordListNodeView v;
      if (!ParseNode(pos, end, v)) {
        *position = pos;  // short of the region end when the node data is damaged
        return kWLLevelEnded;
      }
      skip = v.skip;
      q = v.afterSkip;
    }
    if (skip > static_cast<uint32_t>(end - q)) {
      *position = pos;
      return kWLLevelEnded;
    }
    // Checked only after the skip is validated, so a damaged field ends the level even when the
    // code would come first.
    if (code < nodeCode) {
      *position = pos;
      return kWLBefore;
    }
    pos = q + skip;
  }
  WordListNodeView v;
  if (!ParseNode(pos, end, v)) {
    *position = pos;
    return kWLLevelEnded;
  }
  // A digit was searched under the backslash code; its letter (character + kDigitLetterOffset) is
  // then looked up among that node's children.
  if (digit && v.code == BackslashCode(table)) {
    // The digit's own node is a child of the backslash node. Children start after any
    // entries; their byte lengths are unknown here, so only a node without entries leads on.
    if (v.hasEntries) return kWLLevelEnded;
    const uint8_t* childPos = v.afterSkip;
    const uint8_t* childEnd = v.subtreeEnd;
    uint8_t letter = static_cast<uint8_t>(character + kDigitLetterOffset);
    // With kWLStepDigitOnCopies the child search runs on local copies. *regionEnd is narrowed to
    // the backslash node's subtree only when the letter is found.
    if (flags & kWLStepDigitOnCopies) {
      int16_t r = WL_StepChar(letter, charToCode, &childPos, &childEnd, 0);
      *position = pos;  // found or not, the search stopped at the backslash node
      if (r == kWLFound && (flags & kWLStepNarrowRegion) && v.hasSkip) *regionEnd = v.subtreeEnd;
      return r;
    }
    *position = childPos;
    *regionEnd = childEnd;
    // Without it the caller's region moves into the children and the result points at the letter's
    // node.
    return WL_StepChar(letter, charToCode, position, regionEnd, flags);
  }
  *position = pos;
  // A node without a skip field already ends at the region end, so there is nothing to narrow.
  if ((flags & kWLStepNarrowRegion) && v.hasSkip) *regionEnd = v.subtreeEnd;
  return kWLFound;
}

namespace {

// Offsets (plus one; 0 for none) of the top-level nodes and of their children, with their
// subtree ends.
constexpr int32_t kIndexMinSize = 32768;
// Counted only while no valid index exists; a dropped index is freed, so its count restarts from
// zero.
constexpr uint32_t kIndexAfterSearches = 64;

}  // namespace

// data and dataSize record the list state the offsets were taken from. WL_SearchIndexReady and
// IndexFor compare them with the list to detect any change.
struct WordListSearchIndex {
  const uint8_t* data;
  int32_t dataSize;
  bool valid;
  uint32_t searches;  // searches since the list last changed
  // Each slot holds the first top-level node with that code, as in the offset scheme above. topEnd
  // is read only where top is non-zero.
  uint32_t top[kNodeCodeCount];
  uint32_t topEnd[kNodeCodeCount];
  uint32_t topChildren[kNodeCodeCount];  // where the children start, after the entries then
  // Indexed by parent code then child code, for the children of the node recorded in top.
  uint32_t second[kNodeCodeCount][kNodeCodeCount];
  uint32_t secondEnd[kNodeCodeCount][kNodeCodeCount];
};

// Called wherever the data changes (additions, resets, freeing). free on null does nothing.
void WL_DropSearchIndex(WordList* list) {
  if (!list) return;
  std::free(list->searchIndex);
  list->searchIndex = nullptr;
}

// Makes the same freshness test as IndexFor, without counting a search or building anything.
bool WL_SearchIndexReady(const WordList* list) {
  const WordListSearchIndex* ix = list ? list->searchIndex : nullptr;
  return ix && ix->valid && ix->data == list->data && ix->dataSize == list->dataSize;
}

namespace {

// Walks the top level from sibling to sibling by skip fields and records only the first node met
// for each code, then that node's children. The walk stops at a last sibling or at damaged data.
// topEnd and secondEnd are not cleared, since they are read only where their offset slot is set.
void BuildIndex(WordListSearchIndex* ix, const WordList* list) {
  std::memset(ix->top, 0, sizeof ix->top);
  std::memset(ix->topChildren, 0, sizeof ix->topChildren);
  std::memset(ix->second, 0, sizeof ix->second);
  const uint8_t* base = list->data;
  const uint8_t* end = base + list->dataSize;
  const uint8_t* p = base;
  while (p < end) {
    WordListNodeView v;
    if (!ParseNode(p, end, v)) break;
    if (!ix->top[v.code]) {
      ix->top[v.code] = static_cast<uint32_t>(p - base) + 1;
      ix->topEnd[v.code] = static_cast<uint32_t>(v.subtreeEnd - base);
      const uint8_t* children = EntriesEnd(list, v);
      // A zero here, for entries that overrun the node, keeps the second level from being used for
      // this code.
      ix->topChildren[v.code] = children ? static_cast<uint32_t>(children - base) + 1 : 0;
      if (children) {
        const uint8_t* q = children;
        while (q < v.subtreeEnd) {
          WordListNodeView c;
          if (!ParseNode(q, v.subtreeEnd, c)) break;
          if (!ix->second[v.code][c.code]) {
            ix->second[v.code][c.code] = static_cast<uint32_t>(q - base) + 1;
            ix->secondEnd[v.code][c.code] = static_cast<uint32_t>(c.subtreeEnd - base);
          }
          if (!c.hasSkip) break;
          q = c.subtreeEnd;
        }
      }
    }
    if (!v.hasSkip) break;
    p = v.subtreeEnd;
  }
  ix->data = list->data;
  ix->dataSize = list->dataSize;
  ix->valid = true;
}

// The list's index when it is worth having and up to date; builds it after a run of searches.
const WordListSearchIndex* IndexFor(const WordList* list) {
  if (list->dataSize < kIndexMinSize) return nullptr;
  WordListSearchIndex* ix = list->searchIndex;
  if (ix && ix->valid && ix->data == list->data && ix->dataSize == list->dataSize) return ix;
  // Searches do not change a list's contents; the index is the library's own bookkeeping.
  auto* l = const_cast<WordList*>(list);
  if (!ix) {
    ix = static_cast<WordListSearchIndex*>(std::calloc(1, sizeof(WordListSearchIndex)));
    if (!ix) return nullptr;
    l->searchIndex = ix;
  }
  ix->valid = false;
  if (++ix->searches < kIndexAfterSearches) return nullptr;
  BuildIndex(ix, list);
  return ix;
}

// Scans one level [p, end) for a node code; the hot loop of every search. On kWLFound p is the
// node, afterSkip where its entries or children start and subtreeEnd its subtree end. Damaged
// data ends the level early (kWLLevelEnded with p short of end).
inline int16_t ScanLevel(uint8_t code, const uint8_t*& p, const uint8_t* end,
                         const uint8_t*& afterSkip, const uint8_t*& subtreeEnd) {
  for (;;) {
    if (p >= end) return kWLLevelEnded;
    const uint8_t b = *p;
    const uint8_t nodeCode = b & kNodeCodeMask;
    const uint8_t* q = p + 1;
    if (!(b & kNodeHasSkip)) {
      if (nodeCode == code) {
        afterSkip = q;
        subtreeEnd = end;
        return kWLFound;
      }
      return code < nodeCode ? kWLBefore : kWLAfter;
    }
    if (code < nodeCode) return kWLBefore;
    uint32_t skip;
    if (q < end && q[0] != kSkipWideMark) {
      skip = ReadSkip(q, kSkipShortSize);
      q += kSkipShortSize;
    } else if (end - q >= kSkipMediumSize && q[1] != kSkipWideMark) {
      skip = ReadSkip(q, kSkipMediumSize);
      q += kSkipMediumSize;
    } else {
      WordListNodeView v;
      if (!ParseNode(p, end, v)) return kWLLevelEnded;
      skip = v.skip;
      q = v.afterSkip;
    }
    if (skip > static_cast<uint32_t>(end - q)) return kWLLevelEnded;
    if (nodeCode == code) {
      afterSkip = q;
      subtreeEnd = q + skip;
      return kWLFound;
    }
    p = q + skip;
  }
}

// Where the children of a node start: after its entries (when it has any). Null when the
// entries overrun the node.
inline const uint8_t* ChildrenStart(const WordList* list, const uint8_t* node,
                                    const uint8_t* afterSkip, const uint8_t* subtreeEnd) {
  if (!(*node & kNodeHasEntries)) return afterSkip;
  if (!(list->flags & kWLUseCodeFlags) || !list->codeFlags) {
    // Lengths by first byte alone: the common case, kept tight.
    const uint8_t* p = afterSkip;
    const int extra = list->ext.extraEntryLength;
    for (;;) {
      // Also reached when a separator was the subtree's last byte.
      if (p >= subtreeEnd) return nullptr;
      int len = list->entryLengthTable[*p] + extra;
      if (len < 1) len = 1;
      if (len > subtreeEnd - p) return nullptr;
      p += len;
      if (p < subtreeEnd && *p == kEntrySeparator) {
        ++p;
        continue;
      }
      return p;
    }
  }
  WordListNodeView v;
  v.node = node;
  v.hasEntries = true;
  v.afterSkip = afterSkip;
  v.subtreeEnd = subtreeEnd;
  return EntriesEnd(list, v);
}

}  // namespace

// The index answers two cases. At the top level, parent is null and the search covers the whole
// data. At the second level, parent is the very node the index recorded for its code and the
// region is exactly that node's children. Anything else, and every digit, falls back to
// WL_StepChar with region narrowing, which gives the same *position and *regionEnd.
int16_t WL_StepInList(const WordList* list, const uint8_t* parent, uint8_t character,
                      const uint8_t** position, const uint8_t** regionEnd) {
  const uint8_t* table = list != nullptr ? list->charToCode : nullptr;
  const WordListSearchIndex* ix =
      list != nullptr && !WL_IsDigit(character) ? IndexFor(list) : nullptr;
  if (ix != nullptr) {
    const uint8_t* base = list->data;
    const uint8_t* dataEnd = base + list->dataSize;
    const uint8_t code = SearchCode(CharTable(list), character);
    if (parent == nullptr) {
      const uint32_t o = ix->top[code];
      if (o != 0 && *position == base && *regionEnd == dataEnd) {
        *position = base + o - 1;
        *regionEnd = base + ix->topEnd[code];
        return kWLFound;
      }
    } else if (parent >= base && parent < dataEnd) {
      // A first-level parent, whose children start where the index saw them.
      const uint8_t pc = *parent & kNodeCodeMask;
      const uint32_t o = ix->second[pc][code];
      // All three tests are needed: a later sibling with the same code, or a different region,
      // would make the recorded child offsets wrong.
      if (o != 0 && ix->top[pc] == static_cast<uint32_t>(parent - base) + 1 &&
          ix->topChildren[pc] == static_cast<uint32_t>(*position - base) + 1 &&
          *regionEnd == base + ix->topEnd[pc]) {
        *position = base + o - 1;
        *regionEnd = base + ix->secondEnd[pc][code];
        return kWLFound;
      }
    }
  }
  return WL_StepChar(character, table, position, regionEnd, kWLStepNarrowRegion);
}

// Matches the whole word level by level. Digits go through the backslash node and then its letter
// child. The return value depends on the mode. In marks mode a byte per matched character is
// written and then a 0, and the count of characters whose nodes hold entries is returned. In pairs
// mode the entries start and subtree end are written for such characters and a single null for the
// others, so the output has a varying width. Otherwise kWLWordFound, kWLPathNoEntries or the scan
// result is returned.
int16_t RxFd(const WordList* list, const char* word, const uint8_t** node, const uint8_t** end,
             void* perCharacterOut, int32_t flags) {
  if (node) *node = nullptr;
  if (!list || !word) return kWLLevelEnded;
  const uint8_t* table = CharTable(list);
  const uint8_t spaceCode = table[kUncodedCharStandIn] & kNodeCodeMask;
  const uint8_t slashCode = BackslashCode(table);
  const uint8_t* pos = list->data;
  const uint8_t* regionEnd = list->data + list->dataSize;
  const int mode = flags & kRxFdModeMask;
  auto* marks = static_cast<uint8_t*>(perCharacterOut);
  auto* pairs = static_cast<const uint8_t**>(perCharacterOut);
  int counted = 0;
  int matched = 0;
  const uint8_t* found = nullptr;       // node of the last character
  const uint8_t* foundAfter = nullptr;  // its entries
  const uint8_t* foundEnd = regionEnd;  // its subtree end
  const uint8_t* slashNode = nullptr;
  const uint8_t* slashEnd = nullptr;
  int16_t result = kWLLevelEnded;
  const auto* w = reinterpret_cast<const uint8_t*>(word);
  // Nodes of the first one or two characters found through the index.
  const uint8_t* known[2];
  const uint8_t* knownEnd[2];
  int knownCount = 0;
  // An empty word reports the whole data as the stopping region and writes no marks other than the
  // terminating 0.
  if (!*w) goto done;
  // The index is used only when the first character is not a digit, since digit paths have two
  // nodes per character.
  if (const WordListSearchIndex* ix = IndexFor(list); ix && !WL_IsDigit(w[0])) {
    const uint8_t c1 = MaskedCode(table, w[0], spaceCode);
    if (uint32_t o1 = ix->top[c1]) {
      known[0] = list->data + o1 - 1;
      knownEnd[0] = list->data + ix->topEnd[c1];
      knownCount = 1;
      // The second level is used only while the entries still end where they did: entry
      // lengths may change with the dictionary's code flags.
      const uint8_t* node1 = known[0];
      const uint8_t* after1 = node1 + 1;
      // The node was read in full by BuildIndex, so the short SkipFieldSize is enough here.
      if (*node1 & kNodeHasSkip) after1 += SkipFieldSize(node1 + 1);
      if (w[1] && !WL_IsDigit(w[1]) && ix->topChildren[c1] &&
          ChildrenStart(list, node1, after1, knownEnd[0]) == list->data + ix->topChildren[c1] - 1) {
        const uint8_t c2 = MaskedCode(table, w[1], spaceCode);
        if (uint32_t o2 = ix->second[c1][c2]) {
          known[1] = list->data + o2 - 1;
          knownEnd[1] = list->data + ix->secondEnd[c1][c2];
          knownCount = 2;
        }
      }
    }
  }
  for (;;) {
    uint8_t c = *w++;
    const uint8_t* afterSkip;
    const uint8_t* subtreeEnd;
    // Cleared for every character, so kRxFdDigitBackslash reports the backslash node only when the
    // word ends in a digit.
    slashNode = nullptr;
    if (matched < knownCount) {
      // The index holds only nodes whose skip fields were read whole.
      pos = known[matched];
      afterSkip = pos + 1;
      if (*pos & kNodeHasSkip) afterSkip += SkipFieldSize(pos + 1);
      subtreeEnd = knownEnd[matched];
      result = kWLFound;
    } else if (WL_IsDigit(c)) {
      result = ScanLevel(slashCode, pos, regionEnd, afterSkip, subtreeEnd);
      if (result != kWLFound) break;
      const uint8_t* children = ChildrenStart(list, pos, afterSkip, subtreeEnd);
      if (!children) {
        result = kWLLevelEnded;
        break;
      }
      slashNode = pos;
      slashEnd = subtreeEnd;
      pos = children;
      regionEnd = subtreeEnd;
      c = static_cast<uint8_t>(c + kDigitLetterOffset);
    }
    if (matched >= knownCount) {
      result = ScanLevel(MaskedCode(table, c, spaceCode), pos, regionEnd, afterSkip, subtreeEnd);
      if (result != kWLFound) break;
    }
    const bool hasEntries = (*pos & kNodeHasEntries) != 0;
    found = pos;
    foundAfter = afterSkip;
    foundEnd = subtreeEnd;
    if (mode == kRxFdMarks && marks) {
      marks[matched] = hasEntries ? kRxFdMarkEntries : kRxFdMarkPath;
      counted += hasEntries;
    } else if (mode == kRxFdPairs && pairs) {
      if (hasEntries) {
        *pairs++ = afterSkip;
        *pairs++ = subtreeEnd;
        ++counted;
      } else {
        *pairs++ = nullptr;
      }
    }
    ++matched;
    if (node) *node = pos;
    if (!*w) {
      // Success needs the last node to hold entries; a node on the path alone gives
      // kWLPathNoEntries.
      result = hasEntries ? kWLWordFound : kWLPathNoEntries;
      break;
    }
    // The next level starts after this node's entries and stops at its subtree end.
    const uint8_t* children = ChildrenStart(list, pos, afterSkip, subtreeEnd);
    if (!children) {
      result = kWLLevelEnded;
      break;
    }
    pos = children;
    regionEnd = subtreeEnd;
  }
done:
  if (result == kWLWordFound || result == kWLPathNoEntries) {
    if ((flags & kRxFdDigitBackslash) && slashNode) {
      if (node) *node = slashNode;
      if (end) *end = slashEnd;
    } else if (end) {
      *end = foundEnd;
    }
    if (mode == kRxFdEntriesStart && perCharacterOut)
      *static_cast<const uint8_t**>(perCharacterOut) = foundAfter;
  } else if (end) {
    *end = regionEnd;
  }
  (void)found;
  // The marks end with a 0 byte after the last matched character, so the array needs one slot more
  // than the word's length.
  if (mode == kRxFdMarks) {
    if (marks) marks[matched] = 0;
    return static_cast<int16_t>(counted);
  }
  if (mode == kRxFdPairs) return static_cast<int16_t>(counted);
  return result;
}

namespace {

// The message of each refusal WL_ReportAddError writes.
struct AddErrorText {
  WordAddResult code;
  const char* format;
};
constexpr AddErrorText kAddErrorTexts[] = {
    {kWordAddTooLong, "Mot trop long : '%s'\n"},
    {kWordAddBadCharacter, "Caractere hors RSCII dans : '%s'\n"},
    {kWordAddSuspectCapitals, "Capitale(s) suspecte(s) '%s'\n"},
    {kWordAddDuplicate, "Doublon grammatical '%s'\n"},
    {kWordAddEmptyWord, "Mot vide '%s' avant...\n"},
    {kWordAddBadEntry, "Grammaire incorrecte '%s'\n"},
};

}  // namespace

// Codes not in the table write nothing; the line is cut by snprintf at 511 characters.
void WL_ReportAddError(void* textBuffer, const char* word, int16_t code) {
  if (!textBuffer) return;
  const char* format = nullptr;
  for (const AddErrorText& t : kAddErrorTexts)
    if (t.code == code) format = t.format;
  if (!format) return;
  char line[512];
  std::snprintf(line, sizeof line, format, word ? word : "");
  WL_AppendText(textBuffer, line);
}

namespace {

// Group of an entry under kWdAdFormsLast: forms sort after all others.
int FormGroup(const uint8_t* e) {
  return (e[0] >= kFormCodeFirst && e[0] <= kFormCodeLast) ? 1 : 0;
}

// Bytes of one insertion: at most a node byte and skip field, the encoded word, one entry.
struct InsertBytes {
  uint8_t b[1 + kSkipMaxSize + 2 * kWordMaxChars + kEntryMaxLength + 32];
  size_t n = 0;
  void push_back(uint8_t v) { b[n++] = v; }
  void append(const uint8_t* p, size_t count) {
    std::memcpy(b + n, p, count);
    n += count;
  }
  void assign(const uint8_t* p, size_t count) {
    n = 0;
    append(p, count);
  }
  size_t size() const { return n; }
  const uint8_t* data() const { return b; }
};

// A skip value past its limit: a refusal of its own under kWdAdStrictLimit.
WordAddResult SkipLimitResult(int32_t flags) {
  return (flags & kWdAdStrictLimit) ? kWordAddSuspectCapitals : kWordAddFailed;
}

// The node data grows by this much more than needed when it is reallocated.
constexpr size_t kDataGrowth = 4096;

// One per node matched on the word's path, by offset. Nodes without a skip field are last siblings
// and need no update when their subtree grows.
struct PathNode {
  size_t offset;  // offset of the node byte
  int skipLen;    // 0 without a skip field
  uint32_t skip;
  uint32_t newSkip;
  int newSkipLen;
};

// Validates the word and its entry, walks the word through the list recording the matched path,
// and chooses one of five placements. It then works out how far each ancestor's skip field must
// grow, reallocates once, and only then edits the data.
int16_t AddEntry(WordList* list, const char* word, const uint8_t* entry, void* buffer,
                 int32_t flags) {
  const int report = flags & kWdAdReportMask;
  char text[256];
  if (report == kWdAdReportTrace && buffer) {
    std::snprintf(text, sizeof text, "%-30s", word ? word : "");
    WL_AppendText(buffer, text);
  }
  if (!word) return kWordAddEmptyWord;
  const size_t rawLen = std::strlen(word);
  // A word of kWordMaxChars - 1 characters, all digits, expands to 2 * (kWordMaxChars - 1) bytes,
  // which chars and codes hold.
  if (rawLen >= static_cast<size_t>(kWordMaxChars)) return kWordAddTooLong;
  const uint8_t* table = CharTable(list);
  if (flags & kWdAdCheckChars) {
    // This rejects characters without a code of their own, digits included unless the table has
    // them.
    for (size_t i = 0; i < rawLen; ++i)
      if (table[static_cast<uint8_t>(word[i])] == 0) return kWordAddBadCharacter;
  }
  // Digits become two characters: a backslash and a letter.
  uint8_t chars[2 * kWordMaxChars];
  size_t n = 0;
  for (size_t i = 0; i < rawLen; ++i) {
    uint8_t c = static_cast<uint8_t>(word[i]);
    if (WL_IsDigit(c)) {
      chars[n++] = kDigitEscape;
      chars[n++] = static_cast<uint8_t>(c + kDigitLetterOffset);
    } else {
      chars[n++] = c;
    }
  }
  if (n == 0) return kWordAddEmptyWord;
  if (!entry || entry[0] == 0) return kWordAddBadEntry;
  uint8_t codes[2 * kWordMaxChars];
  for (size_t i = 0; i < n; ++i) {
    codes[i] = WL_CodeOf(list, chars[i]);
    // A node byte of 0 could not be told from an entry separator.
    if (codes[i] == 0) return kWordAddBadCharacter;
  }
  const int32_t entryLenSigned = EntryLen(list, entry);
  if (entryLenSigned < 1 || entryLenSigned > kEntryMaxLength) return kWordAddBadEntry;
  const uint32_t entryLen = static_cast<uint32_t>(entryLenSigned);

  // Walk the word, keeping the offset of each matched node.
  uint8_t* data = list->data;
  const uint8_t* pos = data;
  const uint8_t* end = data + list->dataSize;
  std::vector<PathNode> path;
  path.reserve(n);
  int16_t answer = kWLPathNoEntries;  // the walk's: where the rest of the word goes
  size_t matched = 0;
  WordListNodeView last{};
  for (; matched < n; ++matched) {
    // The escape character and its letter are stepped as ordinary characters, so WL_StepChar's
    // digit branch is not taken here.
    int16_t r = WL_StepChar(chars[matched], list->charToCode, &pos, &end, kWLStepNarrowRegion);
    if (r != kWLFound) {
      // kWLLevelEnded at the region end means the level ran out, for example in empty data, so the
      // rest of the word is appended there.
      if (r == kWLLevelEnded && pos != end) return kWordAddFailed;  // damaged node data
      answer = r;
      break;
    }
    WordListNodeView v;
    if (!ParseNode(pos, end, v)) return kWordAddFailed;
    // The skip field's size is the distance from the node byte to afterSkip, less one.
    path.push_back({static_cast<size_t>(pos - data),
                    v.hasSkip ? static_cast<int>(v.afterSkip - pos - 1) : 0, v.skip, 0, 0});
    last = v;
    // The last node is not left, because its entries are where case 1 or 2 writes.
    if (matched + 1 < n) {
      const uint8_t* children = EntriesEnd(list, v);
      if (!children) return kWordAddFailed;  // damaged node data
      pos = children;
      end = v.subtreeEnd;
    }
  }
  if (report == kWdAdReportTrace && buffer) {
    std::snprintf(text, sizeof text, "type:%d ", answer);
    WL_AppendText(buffer, text);
  }

  // The bytes to insert at `insertAt`, and the one node byte to change.
  InsertBytes bytes;
  size_t insertAt = 0;
  size_t flagAt = SIZE_MAX;
  uint8_t flagBits = 0;
  // Case 5: the last sibling gains a skip field right after its node byte.
  size_t siblingAt = SIZE_MAX;
  uint8_t siblingSkip[kSkipMaxSize];
  int siblingSkipLen = 0;

  // Every node added in a chain has no skip field, since each is the only child, and only the
  // final one carries the entries flag, followed by the entry.
  auto appendChain = [&](size_t from) {
    for (size_t i = from; i < n; ++i)
      bytes.push_back(codes[i] | (i + 1 == n ? kNodeHasEntries : 0));
    bytes.append(entry, entryLen);
  };

  WordAddResult placed;
  // Every character matched. The entry joins the last node's entries, or it becomes the node's
  // first entry, which is placed before any children.
  if (answer == kWLPathNoEntries) {
    if (last.hasEntries) {
      placed = kWordAddedEntry;
      // Among the existing entries, in order.
      const uint8_t* p = last.afterSkip;
      const uint8_t* limit = last.subtreeEnd;
      const uint8_t* before = nullptr;
      const uint8_t* lastEntryEnd = nullptr;
      for (;;) {
        int32_t len = WL_FittingEntryLength(list, p, limit);
        if (len == 0) return kWordAddFailed;
        // The first existing entry that the new one does not sort after is chosen as the insertion
        // point. Under kWdAdAppend no entry is compared, so the entry goes last and
        // kWdAdNoDuplicates is not checked.
        if (!(flags & kWdAdAppend) && !before) {
          int cmp;
          if (flags & kWdAdFormsLast) {
            int ga = FormGroup(entry), gb = FormGroup(p);
            cmp = ga != gb ? (ga < gb ? -1 : 1) : 0;
          } else {
            cmp = 0;
          }
          bool identical = WL_CompareEntries(entry, static_cast<int16_t>(entryLen), p,
                                             static_cast<int16_t>(len)) == 0;
          if (cmp == 0) {
            if (flags & kWdAdFirstByteOnly)
              cmp = entry[0] < p[0] ? -1 : (entry[0] > p[0] ? 1 : (identical ? 0 : 1));
            else
              cmp = WL_CompareEntries(entry, static_cast<int16_t>(entryLen), p,
                                      static_cast<int16_t>(len));
          }
          if (identical && (flags & kWdAdNoDuplicates)) return kWordAddDuplicate;
          if (cmp <= 0) before = p;
        }
        p += len;
        lastEntryEnd = p;
        if (p < limit && *p == kEntrySeparator) {
          ++p;
          if (p >= limit) return kWordAddFailed;
          continue;
        }
        break;
      }
      // Inserted before an entry, the bytes are the entry then a separator; appended last, they
      // are a separator then the entry.
      if (before) {
        insertAt = static_cast<size_t>(before - data);
        bytes.assign(entry, entryLen);
        bytes.push_back(kEntrySeparator);
      } else {
        insertAt = static_cast<size_t>(lastEntryEnd - data);
        bytes.push_back(kEntrySeparator);
        bytes.append(entry, entryLen);
      }
    } else {
      placed = kWordAddedWordEnd;
      // Inserting at afterSkip puts the entry ahead of any children, as EntriesEnd expects.
      insertAt = static_cast<size_t>(last.afterSkip - data);
      bytes.assign(entry, entryLen);
      flagAt = path.back().offset;
      flagBits = kNodeHasEntries;
    }
  } else if (answer == kWLLevelEnded) {
    placed = kWordAddedChainAtEnd;
    insertAt = static_cast<size_t>(end - data);
    appendChain(matched);
  } else if (answer == kWLBefore) {
    placed = kWordAddedBefore;
    insertAt = static_cast<size_t>(pos - data);
    const bool single = matched + 1 == n;
    bytes.push_back(codes[matched] | kNodeHasSkip | (single ? kNodeHasEntries : 0));
    // The new sibling's subtree is the remaining one-byte chain nodes plus the entry. For "abc"
    // matched up to "a" with a 3-byte entry, the new "b" node's skip is 1 (node "c") + 3 = 4.
    uint32_t skipValue = static_cast<uint32_t>(n - matched - 1) + entryLen;
    uint8_t skipBytes[kSkipMaxSize];
    int skipLen = WL_EncodeSkip(skipValue, skipBytes);
    bytes.append(skipBytes, static_cast<size_t>(skipLen));
    if (single) {
      bytes.append(entry, entryLen);
    } else {
      appendChain(matched + 1);
    }
  } else if (answer == kWLAfter) {
    placed = kWordAddedAfter;
    // pos is the last sibling; its subtree runs to the region end.
    siblingAt = static_cast<size_t>(pos - data);
    // The old last sibling gains a skip field over its existing subtree, end - pos - 1 bytes, and
    // the new chain becomes the last sibling after it.
    uint32_t subtree = static_cast<uint32_t>(end - pos - 1);
    if (subtree > kSkipLongMax) return SkipLimitResult(flags);
    siblingSkipLen = WL_EncodeSkip(subtree, siblingSkip);
    insertAt = static_cast<size_t>(end - data);
    appendChain(matched);
  } else {
    return kWordAddFailed;
  }

  // Grow the skip fields on the path, deepest first, before changing anything.
  size_t grown = bytes.size();
  int level = static_cast<int>(path.size());
  for (auto it = path.rbegin(); it != path.rend(); ++it, --level) {
    if (it->skipLen == 0) continue;
    uint64_t v = static_cast<uint64_t>(it->skip) + grown + static_cast<size_t>(siblingSkipLen);
    if (v > kSkipLongMax) return SkipLimitResult(flags);
    it->newSkip = static_cast<uint32_t>(v);
    it->newSkipLen = WL_EncodeSkip(it->newSkip, nullptr);
    if (it->newSkipLen < it->skipLen) it->newSkipLen = it->skipLen;  // fields never shrink
    int extra = it->newSkipLen - it->skipLen;
    if (extra > 0 && report == kWdAdReportTrace && buffer) {
      std::snprintf(text, sizeof text, "L%d %s", level - 1,
                    extra == 2 && it->skipLen == kSkipShortSize ? "+2 " : "++2 ");
      WL_AppendText(buffer, text);
    }
    grown += static_cast<size_t>(extra);
  }
  // This equals grown + siblingSkipLen. For example, 4 inserted bytes and one short field widened
  // to medium (+2) give 6.
  const size_t total = bytes.size() + static_cast<size_t>(siblingSkipLen) + (grown - bytes.size());
  const size_t oldSize = static_cast<size_t>(list->dataSize);
  const size_t newSize = oldSize + total;
  if (newSize > static_cast<size_t>(INT32_MAX) - kDataGrowth) return kWordAddFailed;
  // The >= keeps a spare byte. A capacity of 0, after creation or a shrinking reset, always
  // reallocates.
  if (newSize >= static_cast<size_t>(list->dataCapacity)) {
    auto* grownData = static_cast<uint8_t*>(std::realloc(list->data, newSize + kDataGrowth));
    // Nothing has been edited yet, so a failed realloc leaves the list as it was.
    if (!grownData) return kWordAddFailed;
    list->data = grownData;
    list->dataCapacity = static_cast<int32_t>(newSize + kDataGrowth);
    data = grownData;
  }

  // Apply the edits from the highest offset down so that earlier offsets stay valid.
  size_t size = oldSize;
  // Shifts the tail up and copies the new bytes in; size tracks the data as it grows.
  auto insert = [&](size_t at, const uint8_t* src, size_t count) {
    std::memmove(data + at + count, data + at, size - at);
    std::memcpy(data + at, src, count);
    size += count;
  };
  // The main insertion lies at or after every other edit point, so the offsets used below are
  // still valid. When it shares afterSkip with the last path node's field, widening that field
  // later pushes the entry right, which keeps the field ahead of it.
  insert(insertAt, bytes.data(), bytes.size());
  if (siblingAt != SIZE_MAX) {
    // The sibling lies before insertAt, so its field goes in after the chain without moving it.
    data[siblingAt] |= kNodeHasSkip;
    insert(siblingAt + 1, siblingSkip, static_cast<size_t>(siblingSkipLen));
  }
  if (flagAt != SIZE_MAX) data[flagAt] |= flagBits;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (it->skipLen == 0) continue;
    uint8_t field[kSkipMaxSize];
    int len;
    // A field kept at the long form although its value would fit a shorter one.
    if (it->newSkipLen == kSkipLongSize && WL_EncodeSkip(it->newSkip, nullptr) != kSkipLongSize) {
      field[0] = kSkipWideMark;
      field[1] = static_cast<uint8_t>(it->newSkip >> 24);
      field[2] = static_cast<uint8_t>(it->newSkip >> 16);
      field[3] = static_cast<uint8_t>(it->newSkip >> 8);
      field[4] = static_cast<uint8_t>(it->newSkip);
      len = kSkipLongSize;
    } else {
      len = WL_EncodeSkip(it->newSkip, field);
    }
    size_t at = it->offset + 1;
    // A widened field gets its extra bytes inserted after the old field, and then the whole field
    // is rewritten in place: a short field made medium inserts 2 bytes at at + 1 and writes 3 at
    // at.
    if (len > it->skipLen) {
      insert(at + static_cast<size_t>(it->skipLen), field, static_cast<size_t>(len - it->skipLen));
    }
    std::memcpy(data + at, field, static_cast<size_t>(len));
  }
  list->dataSize = static_cast<int32_t>(size);
  // This counts each successful addition, including an entry added to a word already present.
  ++list->wordCount;
  WL_DropSearchIndex(list);
  return placed;
}

}  // namespace

// Results below zero count as refusals. Trace mode appends "Erreur" and the code and always ends
// the line with a newline; errors mode writes the word padded to 30 columns and the code.
int16_t WdAd(WordList* list, const char* word, const uint8_t* entry, void* textBuffer,
             int32_t flags) {
  if (!list) return kWordAddFailed;
  int16_t r = AddEntry(list, word, entry, textBuffer, flags);
  const int report = flags & kWdAdReportMask;
  if (r < 0 && textBuffer) {
    char text[256];
    if (report == kWdAdReportTrace) {
      std::snprintf(text, sizeof text, "Erreur %d", r);
      WL_AppendText(textBuffer, text);
    } else if (report == kWdAdReportErrors) {
      std::snprintf(text, sizeof text, "%-30s Erreur %d\n", word ? word : "", r);
      WL_AppendText(textBuffer, text);
    }
  }
  if (report == kWdAdReportTrace) WL_AppendText(textBuffer, "\n");
  return r;
}

// Returns where the node's children begin, the subtree end if its entries overrun, and end if the
// node cannot be read.
const uint8_t* WL_SkipNodeHeader(const WordList* list, const uint8_t* node, const uint8_t* end) {
  WordListNodeView v;
  if (!ParseNode(node, end, v)) return end;
  const uint8_t* children = EntriesEnd(list, v);
  return children ? children : v.subtreeEnd;
}

// For kNodeQueryEntryCount and kNodeQueryEntryLength, node points at an entry, not a node byte.
// Counting stops at an entry that does not fit or at a separator on the last byte. The
// entry-length answer is one more than the length, so a 3-byte entry gives 4.
int32_t WL_NodeQuery(const WordList* list, const uint8_t* node, const uint8_t* end,
                     int16_t selector) {
  if (!list || !node || node >= end) return kNodeQueryInvalid;
  if (selector == kNodeQueryEntryCount) {
    int32_t count = 0;
    const uint8_t* p = node;
    for (;;) {
      int32_t len = FittingEntryLength(list, p, end);
      if (len == 0) return count;
      ++count;
      p += len;
      if (p < end && *p == kEntrySeparator && p + 1 < end) {
        ++p;
        continue;
      }
      return count;
    }
  }
  if (selector == kNodeQueryEntryLength) return EntryLen(list, node) + 1;
  WordListNodeView v;
  if (!ParseNode(node, end, v)) return kNodeQueryInvalid;
  switch (selector) {
    case kNodeQueryIsBackslash:
      return v.code == BackslashCode(CharTable(list)) ? kNodeQueryBackslash : kNodeQueryLetter;
    case kNodeQueryHasSkip: return v.hasSkip ? 1 : 0;
    case kNodeQueryHasEntries: return v.hasEntries ? 1 : 0;
    // The size of the node byte plus its skip field.
    case kNodeQueryHeaderLength: return static_cast<int32_t>(v.afterSkip - node);
    case kNodeQueryEntriesEnd: {
      const uint8_t* children = EntriesEnd(list, v);
      return static_cast<int32_t>((children ? children : v.subtreeEnd) - node);
    }
    case kNodeQuerySubtreeLength: return static_cast<int32_t>(v.subtreeEnd - node);
    default: return kNodeQueryInvalid;
  }
}

// Lists one level's siblings from its first node to the last sibling or to damaged data. The three
// arrays need kNodeCodeCount + 1 slots, since the letter and flag strings are NUL-terminated.
// Without codeToChar the raw code is stored as the letter.
int16_t WL_DecodeNodeRun(const uint8_t* levelStart, const uint8_t* levelEnd,
                         const uint8_t* codeToChar, const uint8_t* /*charToCode*/, char* letters,
                         int32_t* lengths, char* hasEntries) {
  int16_t count = 0;
  const uint8_t* p = levelStart;
  while (p && p < levelEnd && count < kNodeCodeCount) {
    WordListNodeView v;
    if (!ParseNode(p, levelEnd, v)) break;
    letters[count] = static_cast<char>(codeToChar ? codeToChar[v.code] : v.code);
    hasEntries[count] = v.hasEntries ? '1' : '0';
    lengths[count] = static_cast<int32_t>(v.subtreeEnd - p);
    ++count;
    if (!v.hasSkip) break;
    p = v.subtreeEnd;
  }
  letters[count] = 0;
  hasEntries[count] = 0;
  return count;
}

// Visits each node's entries, then its children, then its later siblings (depth first), calling
// function with 1 and each entry's start. Damaged data ends the current region only.
void WL_ForEachEntry(const WordList* list, const uint8_t* start, const uint8_t* end, void* argument,
                     void (*function)(int32_t, const uint8_t*, void*)) {
  if (!list || !function || !start || start >= end) return;
  // Pending regions (a node's later siblings) kept on a heap stack: damaged data could nest
  // deeper than the call stack allows.
  std::vector<std::pair<const uint8_t*, const uint8_t*>> stack;
  stack.emplace_back(start, end);
  while (!stack.empty()) {
    auto [p, e] = stack.back();
    stack.pop_back();
    while (p < e) {
      WordListNodeView v;
      if (!ParseNode(p, e, v)) break;
      const uint8_t* children = EntriesEnd(list, v);
      if (!children) break;
      if (v.hasEntries) {
        const uint8_t* q = v.afterSkip;
        while (q < children) {
          int32_t len = WL_FittingEntryLength(list, q, children);
          if (len == 0) break;
          function(1, q, argument);
          q += len;
          // The separator is skipped so that the next call gets the start of the next entry.
          if (q < children && *q == kEntrySeparator) ++q;
        }
      }
      if (v.hasSkip) {
        // Later siblings are saved only when some remain; the walk then goes into the children,
        // bounded by this node's subtree.
        if (v.subtreeEnd < e) stack.emplace_back(v.subtreeEnd, e);
        p = children;
        e = v.subtreeEnd;
      } else {
        // A last sibling's children run to the same region end, so only the start moves.
        p = children;
      }
    }
  }
}
