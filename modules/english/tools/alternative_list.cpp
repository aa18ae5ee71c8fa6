#include "modules/english/tools/alternative_list.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "modules/english/char_tables.h"
#include "modules/english/word_analysis.h"
#include "modules/wordlist/word_list_format.h"
#include "platform/text/text_macroman.h"

namespace {

// Codes whose entries carry a sub-code and an extra byte in the alternative list: the length
// mask covers exactly these, and they are all sub-coded in the lexicon.
constexpr uint8_t kSubCodedFirst = 0x20, kSubCodedLast = 0x3F;
constexpr uint8_t kSubCodedMask = 0x20;
constexpr int16_t kListVersion = 31;
constexpr int kMaxEntry = 16;

bool InSubCodedRange(uint8_t code) { return code >= kSubCodedFirst && code <= kSubCodedLast; }

// Every word of a list with its entries, in list order. Digits come back from their escape.
using EntryVisitor = std::function<void(const std::string&, const uint8_t*, int)>;

void WalkLevel(const WordList* l, const uint8_t* p, const uint8_t* end, std::string& word,
               const EntryVisitor& visit) {
  const uint8_t* codeFlags = (l->flags & kWLUseCodeFlags) ? l->codeFlags : nullptr;
  while (p < end) {
    word.push_back(static_cast<char>(l->codeToChar[*p & kNodeCodeMask]));
    const int32_t header = WL_NodeQuery(l, p, end, kNodeQueryHeaderLength);
    const int32_t withEntries = WL_NodeQuery(l, p, end, kNodeQueryEntriesEnd);
    if (header <= 0 || withEntries < header || p + withEntries > end) return;  // damaged
    if (WL_NodeQuery(l, p, end, kNodeQueryHasEntries) == 1) {
      std::string shown = word;
      for (size_t i = 0; i + 1 < shown.size(); ++i)
        if (shown[i] == '\\') shown.replace(i, 2, 1, static_cast<char>(shown[i + 1] - 0x31));
      const uint8_t* e = p + header;
      const uint8_t* last = p + withEntries;
      while (e < last) {
        const int n = WL_EntryLength(l, e, l->entryLengthTable, codeFlags);
        if (n <= 0 || e + n > last) break;
        visit(shown, e, n);
        e += n;
        if (e < last && *e == 0) ++e;
      }
    }
    const uint8_t* next = end;
    if (WL_NodeQuery(l, p, end, kNodeQueryHasSkip) == 1) {
      const int32_t subtree = WL_NodeQuery(l, p, end, kNodeQuerySubtreeLength);
      if (subtree <= 0 || p + subtree > end) return;
      next = p + subtree;
    }
    WalkLevel(l, p + withEntries, next, word, visit);
    word.pop_back();
    p = next;
  }
}

void ForEachEntry(const WordList* l, const EntryVisitor& visit) {
  if (l == nullptr || l->data == nullptr || l->dataSize <= 0) return;
  std::string word;
  WalkLevel(l, l->data, l->data + l->dataSize, word, visit);
}

}  // namespace

// The lexicon's tables with capitals (and the typographic apostrophes) taking the codes of their
// lower-case forms, as a list read from a file keeps them: the working tables, then the file's
// copy in Mac OS Roman. Owned by the list it is given to.
uint8_t* LEXB_FoldedTables(const DictDescriptor* d, const std::string& extraLetters) {
  auto* block = static_cast<uint8_t*>(std::calloc(1, kWLTableBlockSize));
  if (block == nullptr) return nullptr;
  uint8_t* charToCode = block;
  uint8_t* codeToChar = block + kCharToCodeSize;
  const CharTableSet& t = ENG_CharTables();
  for (int c = 0; c < kCharToCodeSize; ++c) {
    uint8_t code = d->charToCode[c];
    const uint8_t lower = t.lowerCase[c];
    if (lower != c && d->charToCode[lower] != 0) code = d->charToCode[lower];
    charToCode[c] = code;
  }
  for (uint8_t apostrophe : {uint8_t{0x92}, uint8_t{0xB4}})
    if (d->charToCode[static_cast<uint8_t>('\'')] != 0)
      charToCode[apostrophe] = d->charToCode[static_cast<uint8_t>('\'')];
  std::memcpy(codeToChar, d->codeToChar, kCodeToCharSize);
  // The capitals' codes, which no character takes here any more, go to the extra letters (and
  // their capitals), in order: A's to the first.
  for (size_t i = 0; i < extraLetters.size() && i < 26; ++i) {
    const uint8_t code = d->charToCode[static_cast<uint8_t>('A' + i)];
    const auto c = static_cast<uint8_t>(extraLetters[i]);
    if (code == 0 || charToCode[c] != 0) continue;
    charToCode[c] = code;
    if (t.upperCase[c] != c) charToCode[t.upperCase[c]] = code;
    codeToChar[code] = c;
  }
  const uint8_t* winToMac = TXT_WinToMacTable();
  uint8_t* fileCharToCode = block + kWLFileTablesSize;
  uint8_t* fileCodeToChar = fileCharToCode + kCharToCodeSize;
  for (int c = 0; c < kCharToCodeSize; ++c)
    if (charToCode[c] != 0 && winToMac[c] != 0) fileCharToCode[winToMac[c]] = charToCode[c];
  for (int c = 0; c < kCodeToCharSize; ++c) fileCodeToChar[c] = winToMac[codeToChar[c]];
  return block;
}

namespace {

// A list over its own folded tables, as if read from a file (so that it can be written).
WordList* NewFoldedList(const DictDescriptor* d, const std::string& extraLetters,
                        int8_t increment, int8_t base, uint8_t mask, uint8_t flags) {
  uint8_t* block = LEXB_FoldedTables(d, extraLetters);
  if (block == nullptr) return nullptr;
  int16_t error = 0;
  WordList* l = DiCr(block + kCharToCodeSize, block, increment, base, mask, flags, kListVersion,
                     &error);
  if (l == nullptr) {
    std::free(block);
    return nullptr;
  }
  l->flags |= kWLOwnTables | kWLTablesRead;
  return l;
}

// Whether the lexicon's sub-coded codes are exactly the ones the length mask covers, among the
// codes its lists use.
bool CodesFitTheMask(const DictDescriptor* d, const WordList* l, std::string* report) {
  bool ok = true;
  ForEachEntry(l, [&](const std::string& word, const uint8_t* e, int) {
    const uint8_t code = e[0];
    const bool subCoded = (d->codeFlags[code] & kCodeSubCoded) != 0;
    const bool twoByte = (d->codeFlags[code] & kCodeTwoByte) != 0;
    if (ok && (subCoded != InSubCodedRange(code) || twoByte)) {
      *report += "alternative list: code " + std::to_string(code) + " of " + word +
                 " cannot be measured without per-code flags\n";
      ok = false;
    }
  });
  return ok;
}

}  // namespace

AlternativeCapitals LEXB_CapitalsOf(const std::string& word) {
  int letters = 0, capitals = 0;
  bool firstCapital = false;
  for (size_t i = 0; i < word.size(); ++i) {
    const int8_t c = ENG_Class(static_cast<uint8_t>(word[i]));
    if (c != kClassLower && c != kClassUpper) continue;
    ++letters;
    if (c == kClassUpper) {
      ++capitals;
      if (i == 0) firstCapital = true;
    }
  }
  if (capitals == 0) return kAltCapitalsNone;
  if (capitals == 1 && firstCapital) return kAltCapitalsFirst;
  if (capitals == letters) return kAltCapitalsAll;
  return kAltCapitalsListed;
}

bool LEXB_BuildAlternativeList(DictDescriptor* d, const WordList* only, const WordList* loanwords,
                               const std::string& extraLetters, std::string* report) {
  if (d->mainList == nullptr || d->list0x2 == nullptr || d->mainList->ext.extraEntryLength != 0) {
    *report += "alternative list: no main or termination list, or extra entry bytes\n";
    return false;
  }
  if (!CodesFitTheMask(d, d->mainList, report) || !CodesFitTheMask(d, d->list0x2, report) ||
      (only != nullptr && !CodesFitTheMask(d, only, report)) ||
      (loanwords != nullptr && !CodesFitTheMask(d, loanwords, report)))
    return false;
  // Entries: the main list's with the capitals byte after them, a sub-coded entry also with
  // its extra byte (0) after the sub-code.
  WordList* alt = NewFoldedList(d, extraLetters, 2, 3, kSubCodedMask, kWLChained);
  WordList* term = NewFoldedList(d, extraLetters, 1, 2, kSubCodedMask, 0);
  if (alt == nullptr || term == nullptr) {
    DiFr(alt);
    DiFr(term);
    *report += "alternative list: no memory\n";
    return false;
  }
  alt->chainedList = term;
  const CharTableSet& t = ENG_CharTables();
  bool ok = true;
  auto add = [&](WordList* list, const std::string& word, const uint8_t* entry) {
    const int16_t r = WdAd(list, word.c_str(), entry, nullptr, kWdAdNoDuplicates);
    if (r < 0 && r != kWordAddDuplicate && ok) {
      *report += "alternative list: " + word + " refused (" + std::to_string(r) + ")\n";
      ok = false;
    }
  };
  auto addWord = [&](const std::string& word, const uint8_t* e, int n) {
    if (n + 2 > kMaxEntry) return;
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(t.lowerCase[static_cast<uint8_t>(c)]);
    uint8_t entry[kMaxEntry] = {};
    int k = 0;
    entry[k++] = e[0];
    int from = 1;
    if (InSubCodedRange(e[0])) {
      entry[k++] = e[1];
      entry[k++] = 0;
      from = 2;
    }
    for (int i = from; i < n; ++i) entry[k++] = e[i];
    entry[k] = LEXB_CapitalsOf(word);
    add(alt, lower, entry);
  };
  ForEachEntry(d->mainList, addWord);
  ForEachEntry(only, addWord);
  ForEachEntry(loanwords, addWord);
  ForEachEntry(d->list0x2, [&](const std::string& word, const uint8_t* e, int n) {
    if (n > kMaxEntry) return;
    add(term, word, e);
  });
  if (!ok) {
    DiFr(alt);
    return false;
  }
  DiFr(d->list0x400);
  d->list0x400 = alt;
  return true;
}
