#include <algorithm>
#include <cstring>
#include <vector>

#include "modules/english/all_dicts_analysis.h"
#include "modules/english/capitalisation.h"
#include "modules/english/char_tables.h"
#include "modules/english/check_exceptions.h"
#include "modules/english/compound_words.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/engine_calls.h"
#include "modules/english/fuzzy_match.h"
#include "modules/english/module_protocol.h"
#include "modules/english/module_state.h"
#include "modules/english/phrase_grouping.h"
#include "modules/english/phrases.h"
#include "modules/english/pseudo_chars.h"
#include "modules/english/sentence_words.h"
#include "modules/english/text_check.h"
#include "modules/english/text_check_call.h"
#include "modules/english/user_lists.h"
#include "modules/english/word_analysis.h"
#include "modules/english/word_tests.h"

namespace english_check {

// ---- Grammar mode: the analysis buffer and the sentence word table ----

void TableFailure(Call& c) {
  CHK_ResetPhraseCandidate();
  c.pendingRecords = 0;
  if (auto grES = reinterpret_cast<GrammarEndFunction>(ENG_State().grammar.GrES)) grES();
  CHK_FreeSentenceTable();
  c.grammar = false;
  c.tableFailed = true;
}

void AppendSeparator(Call& c, char ch) {
  if (!c.grammar) return;
  const uint8_t bytes[2] = {kSeparatorByte, static_cast<uint8_t>(ch)};
  if (!CHK_AppendAnalysis(bytes, 2)) TableFailure(c);
}

// Separators of classes -4 to -2 (TAB), 0 and 4 whose code is 3 or more go to the buffer.
void CopySeparator(Call& c, const char* p) {
  const int8_t k = Cls(p);
  const auto code = static_cast<uint8_t>(*p);
  if (code < 3) return;
  if (k == kClassSentenceEnd || k == kClassFullStop || k == kClassTab || k == kClassOther ||
      k == kClassHyphen)
    AppendSeparator(c, *p);
}

void ParagraphMark(Call& c) {
  if (c.grammar && !CHK_AppendAnalysis(kParagraphMark, 2)) TableFailure(c);
}

void RewindTable(Call& c, bool paragraph) {
  if (!c.grammar) return;
  CHK_ResetPhraseCandidate();
  c.pendingRecords = 0;
  CHK_PrepareSentenceTable(c.record->sessionSlot, c.options, 0, kTableRewind);
  if (paragraph) ParagraphMark(c);
  c.record->sentenceWord = 0;
  c.record->sentenceErrors = 0;
}

// One record of the table for [start, end) with a block of `size` bytes (the empty block
// when size is 0; its flag byte `emptyFlag`). False after a table failure.
bool AddRecord(Call& c, const char* start, const char* end, uint16_t flags, const uint8_t* block,
               int32_t size, uint8_t emptyFlag) {
  if (!CHK_AnalysisRoom(size > 0 ? size : 5) || !CHK_AddWordRecord(1)) {
    TableFailure(c);
    return false;
  }
  SentenceTable& table = CHK_SentenceTable();
  SentenceWordRecord* r = CHK_Record(table.last);
  r->analysis = table.write;
  r->start = start;
  r->end = end;
  r->flags = flags;
  if (size > 0) {
    CHK_AppendAnalysis(block, size);
  } else {
    uint8_t empty[5];
    std::memcpy(empty, kEmptyBlock, sizeof empty);
    empty[4] = emptyFlag;
    CHK_AppendAnalysis(empty, 5);
  }
  return true;
}

// The size of the block at `block` (a count and its records), bounded by `limit`.
int32_t BlockBytes(const uint8_t* block, int32_t limit) {
  const int32_t n = block[0] * kAnalysisRecordSize + 1;
  return n <= limit ? n : 0;
}

// A word of a prefix code (50 to 56) is analysed again into its block for the grammar module;
// a capitalised one whose block stays open gains the proper-name record.
void ReanalysePrefixed(Call& c, const Token& t, const char* word) {
  char text[kPCOutputSize];
  if (t.pseudo > 0) {
    PCcvt(word, text, kPCCountLigatures, nullptr);
  } else {
    CopyText(text, word, word + std::strlen(word));
  }
  uint8_t forms[kFormBytesSize];
  int32_t consumed = 0;
  const int32_t again = MORPH_AnalyseWord(text, nullptr, c.block, forms, &consumed,
                                          (c.options & kOptAnalysisPass) | kGrammarAnalysis) &
                        kAnalysisCodeMask;
  const int n = c.block[0];
  if (t.capFirst && n < kAnalysisMaxRecords && c.block[1 + n * kAnalysisRecordSize] == 0) {
    std::memcpy(c.block + 1 + n * kAnalysisRecordSize, kProperNameRecord, sizeof kProperNameRecord);
    c.block[0] = static_cast<uint8_t>(n + 1);
    c.block[1 + (n + 1) * kAnalysisRecordSize] = 0;
  }
  if (again == kAnalysisPrefix56) {
    if (DictDescriptor* d0 = Main()) d0->summary[0] = 255;
    c.phraseBits = kPhraseUnknownWord;
  }
}

// Adds the records of a word (its analysis block is in c.block; code is the word's code).
void AddWordRecords(Call& c, const Token& t, const char* word, int16_t code, bool validated) {
  if (!c.grammar) return;
  DictDescriptor* d0 = Main();
  const bool allCaps = t.firstClass != kClassLower && t.laterLower == 0;
  const uint16_t capsFlag = allCaps ? kWordAllCapitals : 0;
  const char* start = t.start;
  bool elidedRest = false;
  // An elided word: its first part as the reference list knows it, then the rest.
  if ((code == 8 || code == kAnalysisCaseWrong2) && d0 != nullptr && word != nullptr) {
    const char* apostrophe = std::strpbrk(word, "'\x92\xB4");
    if (apostrophe != nullptr && apostrophe > word && apostrophe - word < kCopySize) {
      char first[kCopySize];
      CopyText(first, word, apostrophe);
      uint8_t refs[kAnalysisListSize] = {};
      if (MORPH_ReferenceAnalyses(d0->list0x4, first, refs) == kAnalysisKnown && refs[0] > 0 &&
          refs[2] > 191) {
        for (int i = 0; i < refs[0]; ++i) refs[1 + i * kAnalysisRecordSize + 3] |= 0x40;
        const char* cut = t.start + (apostrophe - word);
        if (!AddRecord(c, t.start, cut,
                       static_cast<uint16_t>((t.capWord ? kWordCapitalFirst : 0) | capsFlag), refs,
                       BlockBytes(refs, kAnalysisListSize), 0))
          return;
        start = cut + 1;
        elidedRest = true;
        c.block[0] = 0;
      }
    }
  }
  if (code >= kAnalysisPrefix50 && code <= kAnalysisPrefix56 && word != nullptr)
    ReanalysePrefixed(c, t, word);
  const uint16_t capFirst = start < t.end && IsUpper(start) ? kWordCapitalFirst : 0;
  const uint16_t flags = static_cast<uint16_t>(
      (elidedRest ? capFirst : (t.capWord ? kWordCapitalFirst : 0)) | capsFlag);
  const int32_t size = BlockBytes(c.block, kAnalysisListSize);
  if (c.block[0] == 0 || size == 0) {
    // Unknown: one record of zeros.
    uint8_t emptyFlag = t.elision != nullptr || elidedRest ? kRecordGroupMask : 0;
    if (validated) emptyFlag = static_cast<uint8_t>((emptyFlag & ~0x1C) | 0x04);
    AddRecord(c, start, t.end, flags, nullptr, 0, emptyFlag);
    c.phraseBits = kPhraseUnknownWord;
    if (d0 != nullptr) {
      d0->summary[0] = 255;
      if (t.elision != nullptr) d0->summary[1] = 255;
    }
    return;
  }
  const uint8_t firstFlag = c.block[4];
  if ((firstFlag & kRecordGroupMask) != 0) {
    // A text-mode result over several words: sub-blocks, 0xFF, one length byte per word.
    const uint8_t* p = c.block;
    const uint8_t* limit = c.block + kAnalysisListSize;
    std::vector<const uint8_t*> blocks;
    while (p < limit && *p != 0xFF && *p != 0 && p + BlockBytes(p, limit - p) <= limit &&
           BlockBytes(p, limit - p) > 0) {
      blocks.push_back(p);
      p += BlockBytes(p, limit - p);
    }
    const uint8_t* lengths = p < limit && *p == 0xFF ? p + 1 : nullptr;
    const uint8_t* lengthsEnd = limit;
    // The lengths count plain-text characters: with pseudo-characters in the span they are
    // mapped back to the span's own through the position map (ended by a 0 entry).
    uint8_t map[kAnalysisMaxRecords + 1] = {};
    if (lengths != nullptr) {
      const int n = static_cast<int>(std::min<ptrdiff_t>(
          {static_cast<ptrdiff_t>(blocks.size()), limit - lengths, kAnalysisMaxRecords}));
      if (CHK_SpanLengths(start, t.end, lengths, n, map) > 0) {
        lengths = map;
        lengthsEnd = map + sizeof map;
      }
    }
    const char* at = start;
    for (size_t k = 0; k < blocks.size(); ++k) {
      int32_t length = lengths != nullptr && lengths + k < lengthsEnd ? lengths[k] : 0;
      if (length == 0) length = static_cast<int32_t>(t.end - at);
      const char* end = std::min<const char*>(at + length, t.end);
      const uint16_t f = static_cast<uint16_t>((IsUpper(at) ? kWordCapitalFirst : 0) | capsFlag);
      if (k > 0 && (blocks[k][4] & kRecordGroupMask) == 0x20)
        CHK_Record(CHK_SentenceTable().last)->flags |= kWordJoinedNext;
      if (!AddRecord(c, at, end, f, blocks[k], BlockBytes(blocks[k], limit - blocks[k]), 0)) return;
      at = end;
      while (at < t.end && !IsWordChar(at)) ++at;
    }
    return;
  }
  if (c.block[0] > 1 && c.block[2] >= 4 && c.block[2] <= 7) grSo(c.block + 1, c.block[0]);
  if (c.block[2] == 0 && (firstFlag & 0x1C) != 0) {
    const uint8_t first[4] = {1, static_cast<uint8_t>(firstFlag & 0x1C), 0x84, 0};
    std::memcpy(c.block + 1, first, sizeof first);
  }
  AddRecord(c, start, t.end, flags, c.block, size, 0);
}

// Groups the records the last word added into phrases, now that the state after its
// separators is known (only the word's last record sees it).
void GroupPending(Call& c) {
  const int32_t n = c.pendingRecords;
  c.pendingRecords = 0;
  DictDescriptor* d0 = Main();
  if (!c.grammar || n <= 0 || d0 == nullptr || d0->list0x2000 == nullptr) return;
  PhraseGroupContext context{c.record, c.origin, c.textEnd, c.options, 0};
  for (int32_t k = 0; k < n && c.grammar; ++k) {
    // Earlier records of the word may have merged into a phrase: its records are the last.
    const int32_t index = CHK_SentenceTable().count - (n - k);
    if (index < 0) break;
    const int16_t state = k == n - 1 ? c.state : int16_t{kStateInside};
    if (!CHK_GroupPhraseRecord(context, index, c.phraseBits, state, c.outputBefore))
      TableFailure(c);
  }
  c.withdrawn += context.withdrawn;
}

// Before a sentence is handed over: a phrase candidate still open (the sentence ended without
// a mark after its last word) is tried.
void ClosePhrase(Call& c) {
  DictDescriptor* d0 = Main();
  if (!c.grammar || d0 == nullptr || d0->list0x2000 == nullptr) return;
  PhraseGroupContext context{c.record, c.origin, c.textEnd, c.options, 0};
  if (!CHK_ClosePhraseCandidate(context)) TableFailure(c);
  c.withdrawn += context.withdrawn;
}

// Hands the sentence over (states 2, 4 and 5).
void SentenceEnd(Call& c, const char* end, bool lineBreak) {
  if (!c.grammar) return;
  GroupPending(c);
  ClosePhrase(c);
  if (!c.grammar) return;
  const char* rest = end < c.textEnd ? end + 1 : end;
  while (rest < c.textEnd && !IsWordChar(rest) && Cls(rest) != kClassLineEnd) ++rest;
  if (lineBreak || (rest >= c.textEnd && !(c.options & kOptNoTrailingMark))) ParagraphMark(c);
  if (!c.grammar) return;
  SentenceTable& table = CHK_SentenceTable();
  *table.write = 0;
  if (table.count > 0 && CHK_Record(0)->start >= c.checkFrom) {
    if (c.record->flags & kCheckOneSentence) {
      const char* p = end;
      while (p < c.textEnd && !IsWordChar(p)) ++p;
      if (p < c.textEnd) c.record->flags |= kCheckTextRemains;
    }
    auto grVe = reinterpret_cast<GrammarCheckFunction>(ENG_State().grammar.GrVe);
    const int32_t answer =
        grVe == nullptr ? 0
                        : grVe(0, table.analyses, table.records, table.count, c.sentenceStart, end,
                               static_cast<int32_t>(c.sentenceStart - c.origin), c.record);
    if (answer < 0) {
      TableFailure(c);
      return;
    }
    if (answer > 0) {
      c.errors += answer & 0xFFFF;
      c.second += (answer >> 16) & 0xFF;
      c.withdrawn += (answer >> 24) & 0xFF;
      c.result = kCheckReported;
    }
    if (c.record->flags & kCheckOneSentence) c.stop = true;
  }
  RewindTable(c, lineBreak);
}

}  // namespace english_check
