/*
 * Answers whether an analysis record's first code byte falls in a kind's range (okFT), and whether
 * a word has a known analysis in one open dictionary or across all of them, optionally of one kind
 * (gSfA). gSfA expands the word with PCcvt and analyses it. When a kind is asked, it compacts the
 * result list with MORPH_KeepRecordsOfKind, which filters each record through okFT.
 */
#include "modules/english/word_info.h"

#include <cstring>

#include "modules/english/all_dicts_analysis.h"
#include "modules/english/pseudo_chars.h"
#include "modules/english/word_analysis.h"

// The dictionary and flags arguments are unused; null codes or kind, and any kind without a case
// below, answer 0.
int16_t okFT(int16_t, const uint8_t* codes, const int16_t* kind, int32_t) {
  if (codes == nullptr || kind == nullptr) return 0;
  const uint8_t c = codes[0];
  switch (*kind) {
    case kCodeKindNoun: return (c & 0xC0) == 0x40 ? 1 : 0;
    case kCodeKindAdjective: return c >= 0x10 && c <= 0x1F ? 1 : 0;
    case kCodeKindVerb: return (c & 0x80) != 0 ? 1 : 0;
    case kCodeKindReference: return c == 1 ? 1 : 0;
    case kCodeKindAdverb: return c >= 0x08 && c <= 0x0F ? 1 : 0;
    default: return 0;
  }
}

int MORPH_KeepRecordsOfKind(uint8_t* list, uint8_t* forms, int16_t kind) {
  const int n = list[0] < kAnalysisMaxRecords ? list[0] : kAnalysisMaxRecords;
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    uint8_t* r = list + 1 + i * kAnalysisRecordSize;
    if (!okFT(0, r, &kind, 0)) continue;
    // Kept records stay in order: first bytes 0x45, 0x90, 0x50 under the noun kind keep records 0
    // and 2, move the latter to slot 1, and answer 2.
    if (kept != i) std::memmove(list + 1 + kept * kAnalysisRecordSize, r, kAnalysisRecordSize);
    if (forms != nullptr) forms[kept] = forms[i];
    ++kept;
  }
  return kept;
}

namespace {

// Keeps the records of the kind at the front; answers how many.
int KeepKind(uint8_t* list, int16_t kind) {
  const int kept = MORPH_KeepRecordsOfKind(list, nullptr, kind);
  // With none kept the count byte is left as it was.
  if (kept > 0) list[0] = static_cast<uint8_t>(kept);
  return kept;
}

}  // namespace

uint8_t* gSfA(AnalysisRequest request) {
  // The all-dictionaries sentinel is recognised by pointer identity. Like a null dictionary it
  // uses descriptor 0, and it skips the open check.
  const bool all = request.dictionary == AnalysisRequestAllDicts();
  const int16_t index = all || request.dictionary == nullptr ? 0 : *request.dictionary;
  DictDescriptor* d = DICT_Get(index);
  int16_t result = 0;
  auto answer = [&](int16_t r) {
    if (request.result != nullptr) *request.result = r;
    return request.output;
  };
  if (d == nullptr || (!all && d->openCount == 0) || request.word == nullptr) return answer(0);
  if (request.output != nullptr) request.output[0] = 0;
  char expanded[kPCOutputSize];
  PCcvt(request.word, expanded, (request.flags & kInfoAnalyse) ? 0 : kPCFirstWord, nullptr);
  if (request.flags & (kInfoEmptyOnly | kInfoEmptyOnly2)) return answer(0);
  if (request.flags & kInfoAnalyse) {
    uint8_t scratch[kAnalysisListSize];
    uint8_t* out = request.output != nullptr ? request.output : scratch;
    int32_t r;
    if (all) {
      r = MORPH_AnalyseWord(expanded, nullptr, out, nullptr, nullptr, kInfoAnalysisFlags);
      if ((r & kAnalysisCodeMask) != kAnalysisKnown)
        r = MORPH_AnalyseWord(expanded, nullptr, out, nullptr, nullptr,
                              kInfoAnalysisFlags | kAnalysisAlternativeList);
    } else {
      r = MORPH_AnalyseInDict(d, expanded, out, nullptr, nullptr, kInfoAnalysisFlags);
    }
    if ((r & kAnalysisCodeMask) == kAnalysisKnown)
      result = request.kind == 0 ? 1 : (KeepKind(out, request.kind) > 0 ? 1 : 0);
    return answer(result);
  }
  // Without kInfoAnalyse the output gets the word itself, cut to kAnalysisListSize - 1 characters
  // and terminated, and the result is 0.
  if (request.output != nullptr) {
    std::strncpy(reinterpret_cast<char*>(request.output), request.word, kAnalysisListSize - 1);
    request.output[kAnalysisListSize - 1] = 0;
  }
  return answer(0);
}
