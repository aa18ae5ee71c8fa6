#include "modules/english/phrases.h"

#include <cstddef>
#include <cstring>

#include "modules/english/char_tables.h"
#include "modules/english/dot_entry_cache.h"
#include "modules/english/pseudo_chars.h"
#include "modules/wordlist/word_list.h"
#include "modules/wordlist/word_list_nodes.h"

namespace {

int8_t Cls(char c) { return ENG_Class(static_cast<uint8_t>(c)); }
uint8_t Lower(char c) { return ENG_CharTables().lowerCase[static_cast<uint8_t>(c)]; }
uint8_t Fold(char c) { return ENG_CharTables().folding[static_cast<uint8_t>(c)]; }

enum class FormMatch { kNo, kYes, kUpToApostrophe };

FormMatch Compare(const char* form, const char* formEnd, const char* text, char after,
                  bool folded) {
  const char* j = text;
  for (const char* i = form; i < formEnd; ++i) {
    const char t = *j;
    if (t == 0) return FormMatch::kNo;
    if (Cls(t) == kClassSpace) {
      if (*i != ' ') return FormMatch::kNo;
      while (*j != 0 && Cls(*j) == kClassSpace) ++j;
      continue;
    }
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
  const uint8_t* children = WL_EntriesEnd(list, v);
  if (children == nullptr) return;
  cache.start = children;
  cache.end = v.subtreeEnd;
}

}  // namespace

int16_t CHK_FindDotEntry(const WordList* list, const char* key, uint8_t* value, char* text) {
  if (list == nullptr || key == nullptr || list->data == nullptr || list->codeToChar == nullptr)
    return 0;
  DotEntryCache& cache = CHK_DotEntryCache();
  // Bounds are kept per list: another list's bounds are never walked.
  if (!cache.searched || cache.list != list) CacheDotBranch(list);
  if (cache.start == nullptr) return 0;
  const uint8_t* pos = cache.start;
  const uint8_t* end = cache.end;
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
    if (q >= end || n + 1 >= kDotEntryTextSize) return 0;
    const uint8_t b = *q++;
    text[n++] = static_cast<char>(list->codeToChar[b & 0x3F]);
    if (b & 0x80) break;
  }
  text[n] = 0;
  if (end - q < 4) return 0;
  std::memcpy(value, q, 4);
  return 1;
}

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
  const bool folded = capitals != 0 && Cls(text[0]) == kClassUpper;
  int16_t matching = 0;
  const char* line = forms;
  for (int16_t k = 0; k < count && *line != 0; ++k) {
    const char* lineEnd = std::strchr(line, '\n');
    if (lineEnd == nullptr) lineEnd = line + std::strlen(line);
    uint8_t* record = records + static_cast<ptrdiff_t>(k) * 4;
    const FormMatch m = Compare(line, lineEnd, text, after, folded);
    if (m != FormMatch::kNo) {
      ++matching;
      if (m == FormMatch::kUpToApostrophe) record[1] |= kPhraseApostropheBits;
    } else {
      if (!(record[0] == 1 && record[2] >= kPhraseKeptByte2))
        record[1] &= static_cast<uint8_t>(~kPhraseApostropheBits);
      record[3] |= kPhraseFormDiffers;
    }
    line = *lineEnd == '\n' ? lineEnd + 1 : lineEnd;
  }
  return matching;
}
