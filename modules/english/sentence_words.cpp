/*
 * Keeps one process-wide sentence table and edits it in place. The table holds word records at the
 * grammar module's stride, an analysis buffer of blocks (a count byte, then that many 4-byte
 * records, with separator bytes between blocks), and an items buffer. Preparation allocates the
 * buffers and opens the grammar session. The check then appends records and analysis bytes, and
 * FWMy and grWM let the grammar module replace, insert or remove blocks and records. Each growth
 * goes through realloc, so every stored pointer into a buffer is turned into an offset first and
 * rebuilt after. The analysis buffer is kept closed by a 0 byte at the write position, which is
 * why each room test asks for one byte more than the data.
 */
#include "modules/english/sentence_words.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "modules/english/module_protocol.h"
#include "modules/english/module_state.h"

namespace {

// Field numbers passed to MOD_GetSessionField when the session is opened.
constexpr int16_t kFieldType = 2;
constexpr int16_t kFieldFlags = 3;

// A function-local static: every function here shares this one table, which starts from the member
// defaults (no buffers, count 0, last -1).
SentenceTable& T() {
  static SentenceTable table;
  return table;
}

// One past the last allocated byte of the analysis buffer, not the write position.
uint8_t* End() { return T().analyses + T().analysisSize; }
// A block is its count byte plus count 4-byte records: a count of 2 gives 9 bytes.
int32_t BlockSize(const uint8_t* block) { return block[0] * 4 + 1; }

// Grows the analysis buffer by `more` bytes and moves every pointer into it.
bool GrowAnalyses(int32_t more) {
  // Offsets are taken before realloc because a moved buffer leaves every old pointer dangling; -1
  // marks records without a block, which are left as they are.
  SentenceTable& t = T();
  const ptrdiff_t writeAt = t.write - t.analyses;
  std::vector<ptrdiff_t> at(static_cast<size_t>(t.count), -1);
  for (int32_t i = 0; i < t.count; ++i) {
    const SentenceWordRecord* r = CHK_Record(i);
    if (r->analysis != nullptr) at[static_cast<size_t>(i)] = r->analysis - t.analyses;
  }
  auto* grown =
      static_cast<uint8_t*>(std::realloc(t.analyses, static_cast<size_t>(t.analysisSize) + more));
  // On failure realloc keeps the old buffer, so the table is unchanged. On success the added bytes
  // are not zeroed.
  if (grown == nullptr) return false;
  t.analyses = grown;
  t.analysisSize += more;
  t.write = grown + writeAt;
  for (int32_t i = 0; i < t.count; ++i)
    if (at[static_cast<size_t>(i)] >= 0)
      CHK_Record(i)->analysis = grown + at[static_cast<size_t>(i)];
  return true;
}

// Grows the items buffer; the records' forms pointers follow it.
bool GrowItems(int32_t more) {
  // Only forms pointers that lie inside the items buffer are rebased; a forms pointer to other
  // memory is kept as it is.
  SentenceTable& t = T();
  const ptrdiff_t writeAt = t.itemsWrite - t.items;
  std::vector<ptrdiff_t> at(static_cast<size_t>(t.count), -1);
  for (int32_t i = 0; i < t.count; ++i) {
    const SentenceWordRecord* r = CHK_Record(i);
    if (r->forms != nullptr && r->forms >= t.items && r->forms < t.items + t.itemsSize)
      at[static_cast<size_t>(i)] = r->forms - t.items;
  }
  auto* grown = static_cast<char*>(std::realloc(t.items, static_cast<size_t>(t.itemsSize) + more));
  if (grown == nullptr) return false;
  t.items = grown;
  t.itemsSize += more;
  t.itemsWrite = grown + writeAt;
  for (int32_t i = 0; i < t.count; ++i)
    if (at[static_cast<size_t>(i)] >= 0) CHK_Record(i)->forms = grown + at[static_cast<size_t>(i)];
  return true;
}

// Accepts only a pointer to the start of a slot below count. With stride 64, records+128 gives 2,
// while records+8, a pointer before the array, or one at slot count gives -1.
int32_t IndexOf(const void* record) {
  const SentenceTable& t = T();
  if (t.records == nullptr || record == nullptr) return -1;
  const auto* p = static_cast<const uint8_t*>(record);
  if (p < t.records || p >= t.records + static_cast<ptrdiff_t>(t.count) * t.stride) return -1;
  const ptrdiff_t offset = p - t.records;
  return offset % t.stride == 0 ? static_cast<int32_t>(offset / t.stride) : -1;
}

// memmove because the source and target ranges overlap when records shift by one; n <= 0 moves
// nothing.
void MoveRecords(int32_t to, int32_t from, int32_t n) {
  SentenceTable& t = T();
  if (n > 0)
    std::memmove(t.records + static_cast<ptrdiff_t>(to) * t.stride,
                 t.records + static_cast<ptrdiff_t>(from) * t.stride,
                 static_cast<size_t>(n) * t.stride);
}

// Replaces the bytes [from, to) of the analysis buffer with `length` bytes of data; the tail
// moves and the block pointers of the records from `firstMoved` on follow it.
bool ReplaceBytes(ptrdiff_t from, ptrdiff_t to, const uint8_t* data, int32_t length,
                  int32_t firstMoved) {
  SentenceTable& t = T();
  // d is the change in size: replacing a 9-byte range with 5 bytes gives -4.
  const int32_t d = length - static_cast<int32_t>(to - from);
  // Growth by exactly d is enough because the closing 0 already sits inside the buffer.
  if (d > 0 && End() - t.write < d + 1 && !GrowAnalyses(d)) return false;
  uint8_t* tail = t.analyses + to;
  // The +1 carries the closing 0 along with the tail.
  std::memmove(tail + d, tail, static_cast<size_t>(t.write - tail + 1));
  t.write += d;
  if (length > 0) std::memcpy(t.analyses + from, data, static_cast<size_t>(length));
  // Records before firstMoved are the caller's to set; from firstMoved on, a block at or after
  // `from` moves by d.
  for (int32_t i = firstMoved; i < t.count; ++i) {
    SentenceWordRecord* r = CHK_Record(i);
    if (r->analysis != nullptr && r->analysis >= t.analyses + from) r->analysis += d;
  }
  return true;
}

}  // namespace

SentenceTable& CHK_SentenceTable() { return T(); }

// Scales by the grammar module's stride, not by sizeof(SentenceWordRecord), because its records
// can be longer.
SentenceWordRecord* CHK_Record(int32_t index) {
  return reinterpret_cast<SentenceWordRecord*>(T().records +
                                               static_cast<ptrdiff_t>(index) * T().stride);
}

// Resetting to defaults after the frees also sets count to 0 and last to -1.
void CHK_FreeSentenceTable() {
  SentenceTable& t = T();
  std::free(t.analyses);
  std::free(t.records);
  std::free(t.items);
  t = SentenceTable{};
}

// Without a table there is no open session, so GrES is not called; GrES is called only when it is
// bound.
void CHK_ReleaseSentenceSeries() {
  if (T().analyses == nullptr) return;
  if (auto grES = reinterpret_cast<GrammarEndFunction>(ENG_State().grammar.GrES)) grES();
  CHK_FreeSentenceTable();
}

int16_t CHK_PrepareSentenceTable(int16_t slot, uint32_t options, int16_t keep, int16_t mode) {
  SentenceTable& t = T();
  // Opening always drops any previous table first, so a failed open leaves no buffers behind.
  if (mode & kTableOpen) {
    CHK_FreeSentenceTable();
    const GrammarBinding& g = ENG_State().grammar;
    const int32_t stride = g.wordRecordSize;
    // Checked before anything is allocated or any grammar function is called.
    if (stride < static_cast<int32_t>(kSentenceWordLeading) ||
        stride % static_cast<int32_t>(alignof(SentenceWordRecord)) != 0 || g.oDLL == nullptr ||
        g.GrIS == nullptr)
      return 0;
    // calloc zeroes the buffers, so the first byte is already the closing 0 at the write position.
    t.analyses = static_cast<uint8_t*>(std::calloc(kAnalysisBufferInitial, 1));
    t.records = static_cast<uint8_t*>(std::calloc(kRecordsInitial, stride));
    t.items = static_cast<char*>(std::calloc(kItemsInitial, 1));
    if (t.analyses == nullptr || t.records == nullptr || t.items == nullptr) {
      CHK_FreeSentenceTable();
      return 0;
    }
    t.analysisSize = kAnalysisBufferInitial;
    t.stride = stride;
    t.capacity = kRecordsInitial;
    t.itemsSize = kItemsInitial;
    t.write = t.analyses;
    t.itemsWrite = t.items;
    int32_t flags = MOD_GetSessionField(slot, kFieldFlags);
    if (options & kPrepareNoSpelling) flags += kPrepareSessionNoSpelling;
    const int32_t type = MOD_GetSessionField(slot, kFieldType);
    // oDLL's answer is combined with option bits and passed to GrIS. An answer of 0x100 with upper
    // vowels and keep becomes 0x100 + 0x2000 + 0x4000 = 0x6100.
    int32_t value = reinterpret_cast<GrammarOpenFunction>(g.oDLL)(static_cast<int16_t>(type),
                                                                  static_cast<int16_t>(flags));
    if (options & kPrepareUpperVowels) value += kPrepareSessionVowels;
    if (keep != 0) value += kPrepareSessionKeep;
    const int16_t result = reinterpret_cast<GrammarSessionFunction>(g.GrIS)(value);
    // A GrIS answer of 0 means the session was refused, so the buffers are freed again.
    if (result == 0) {
      CHK_FreeSentenceTable();
      return 0;
    }
    // A combined mode rewinds through the second branch by a call with kTableRewind alone.
    if (mode & kTableRewind) CHK_PrepareSentenceTable(slot, options, keep, kTableRewind);
    return result;
  }
  // Rewinding keeps the allocated memory and only resets positions, count and last; it fails when
  // no table was opened.
  if (mode & kTableRewind) {
    if (t.analyses == nullptr) return 0;
    t.write = t.analyses;
    *t.write = 0;
    t.count = 0;
    t.last = -1;
    t.itemsWrite = t.items;
    *t.itemsWrite = 0;
    return 1;
  }
  // A mode with neither bit does nothing and returns 0.
  return 0;
}

int16_t CHK_AddWordRecord(int16_t flags) {
  SentenceTable& t = T();
  if (t.records == nullptr) return 0;
  if (t.count >= t.capacity) {
    // count is int16_t, so capacity may not pass INT16_MAX.
    if (t.capacity + kRecordsStep > INT16_MAX) return 0;
    auto* grown = static_cast<uint8_t*>(
        std::realloc(t.records, static_cast<size_t>(t.capacity + kRecordsStep) * t.stride));
    if (grown == nullptr) return 0;
    t.records = grown;
    t.capacity += kRecordsStep;
  }
  ++t.count;
  // Without bit 0 the new slot keeps whatever bytes it holds and last is not moved; grWM passes 0
  // and zeroes the slot itself.
  if (flags & 1) {
    t.last = t.count - 1;
    std::memset(CHK_Record(t.last), 0, static_cast<size_t>(t.stride));
  }
  return 1;
}

bool CHK_AnalysisRoom(int32_t bytes) {
  SentenceTable& t = T();
  if (t.analyses == nullptr || bytes < 0) return false;
  // Room must hold the data plus the closing 0.
  const ptrdiff_t room = End() - t.write;
  if (room >= bytes + 1) return true;
  // Grows in whole steps: with room 10 and 1200 bytes wanted, 510 and 1010 fall short of 1201 and
  // 1510 does not, so the buffer grows by 1500.
  int32_t more = kAnalysisBufferStep;
  while (room + more < bytes + 1) more += kAnalysisBufferStep;
  return GrowAnalyses(more);
}

bool CHK_AppendAnalysis(const void* bytes, int32_t count) {
  if (!CHK_AnalysisRoom(count)) return false;
  SentenceTable& t = T();
  std::memcpy(t.write, bytes, static_cast<size_t>(count));
  t.write += count;
  *t.write = 0;
  return true;
}

bool CHK_ItemsRoom(int32_t bytes) {
  SentenceTable& t = T();
  if (t.items == nullptr || bytes < 0) return false;
  // Unlike the analysis buffer, nothing here writes a closing 0; the +1 only keeps the same
  // margin.
  const ptrdiff_t room = t.items + t.itemsSize - t.itemsWrite;
  if (room >= bytes + 1) return true;
  int32_t more = kItemsStep;
  while (room + more < bytes + 1) more += kItemsStep;
  return GrowItems(more);
}

bool CHK_GrowAfterWord() {
  SentenceTable& t = T();
  if (t.analyses == nullptr) return false;
  // Each buffer grows by at most one step per call, once its position passes kTableSpare before
  // its end.
  if (t.write > End() - kTableSpare && !GrowAnalyses(kAnalysisBufferStep)) return false;
  if (t.itemsWrite > t.items + t.itemsSize - kTableSpare && !GrowItems(kItemsStep)) return false;
  return true;
}

bool CHK_TableConsistent() {
  const SentenceTable& t = T();
  // Without a buffer, only an empty table counts as usable.
  if (t.analyses == nullptr) return t.count == 0;
  // The write position must be inside the buffer and on the closing 0.
  if (t.write < t.analyses || t.write >= End() || *t.write != 0 || t.count > t.capacity)
    return false;
  const uint8_t* previous = t.analyses;
  for (int32_t i = 0; i < t.count; ++i) {
    const SentenceWordRecord* r = CHK_Record(i);
    // Only block starts are checked, not block sizes. A record without a block is skipped.
    if (r->analysis == nullptr) continue;
    // Blocks in record order inside the written part. A record whose block a removal took
    // away (it is about to go with grWM) points where the next bytes begin.
    if (r->analysis < previous || r->analysis > t.write) return false;
    previous = r->analysis;
  }
  return true;
}

int16_t FWMy(void* record, const uint8_t* data, int32_t length, int16_t flags) {
  // The checks run in order, so a negative length is reported even for a foreign record pointer.
  if (length < 0) return kFWNegativeLength;
  const int32_t index = IndexOf(record);
  if (index < 0) return kFWNotARecord;
  // A removal writes nothing: a length with it would leave bytes that no block describes.
  if (flags & kFWRemoveOnly) length = 0;
  SentenceTable& t = T();
  auto* r = static_cast<SentenceWordRecord*>(record);
  // The record's block must start inside the written part before any bytes move.
  if (r->analysis == nullptr || r->analysis < t.analyses || r->analysis > t.write)
    return kFWTailNotPlaced;
  uint8_t* place = r->analysis;
  // When inserting before, nothing is replaced (old is 0): the data goes in front of the record's
  // block, and the record then points at the new bytes.
  int32_t old = (flags & kFWInsertBefore) ? 0 : BlockSize(place);
  if (place + old > t.write) return kFWTailNotPlaced;
  int32_t d = length - old;
  // Extends a removal back to the end of the previous block, taking the separators between. With
  // the previous block at 0 (5 bytes) and this one at 7, old 5 and d -5 become old 7, d -7 and
  // place 5.
  if (d <= 0 && (flags & kFWRemoveOnly) && (flags & kFWWithSeparators) && index > 0) {
    const SentenceWordRecord* previous = CHK_Record(index - 1);
    if (previous->analysis != nullptr) {
      uint8_t* previousEnd = previous->analysis + BlockSize(previous->analysis);
      if (previousEnd <= place) {
        d -= static_cast<int32_t>(place - previousEnd);
        old += static_cast<int32_t>(place - previousEnd);
        place = previousEnd;
      }
    }
  }
  // place is kept as an offset because growth can move the buffer.
  if (d > 0 && End() - t.write < d + 1) {
    const ptrdiff_t placeAt = place - t.analyses;
    if (!GrowAnalyses(d)) return kFWNoMemory;
    place = t.analyses + placeAt;
  }
  uint8_t* tail = place + old;
  // The tail from the end of the replaced range moves by d, together with the closing 0.
  std::memmove(tail + d, tail, static_cast<size_t>(t.write - tail + 1));
  t.write += d;
  if (!(flags & kFWRemoveOnly) && length > 0 && data != nullptr)
    std::memcpy(place, data, static_cast<size_t>(length));
  r->analysis = place;
  // Only later records are adjusted: blocks are taken to lie in record order, so earlier records
  // stay.
  for (int32_t i = index + 1; i < t.count; ++i) {
    SentenceWordRecord* next = CHK_Record(i);
    if (next->analysis == nullptr || next->analysis < place) continue;
    // A later record that pointed into the bytes taken away keeps the place they had.
    if (next->analysis >= tail) {
      next->analysis += d;
    } else if (d < 0) {
      next->analysis = place;
    } else {
      next->analysis += d;
    }
  }
  return kFWDone;
}

int16_t grWM(int16_t index, const char* start, const char* end, uint16_t flags, int16_t mode,
             void** outRecords, int16_t* outCount) {
  SentenceTable& t = T();
  if (t.records == nullptr || index < 0) return 0;
  mode &= kGWModeMask;
  const int32_t count = t.count;
  // The new record's block goes where the record at index has its block, after the previous
  // record's block, or at the write position when neither exists.
  if (mode == kGWInsert) {
    if (index > count) return 0;
    uint8_t* block;
    if (index < count) {
      block = CHK_Record(index)->analysis;
    } else if (index > 0 && CHK_Record(index - 1)->analysis != nullptr) {
      const uint8_t* previous = CHK_Record(index - 1)->analysis;
      block = const_cast<uint8_t*>(previous) + BlockSize(previous);
    } else {
      block = t.write;
    }
    // Called with 0, so the slot is not zeroed and last is not moved until the insert succeeds.
    if (!CHK_AddWordRecord(0)) return 0;
    MoveRecords(index + 1, index, count - index);
    SentenceWordRecord* r = CHK_Record(index);
    // Zeroes the grammar module's trailing fields of the slot, not only the leading ones.
    std::memset(r, 0, static_cast<size_t>(t.stride));
    r->analysis = block;
    r->start = start;
    r->end = end;
    r->flags = flags;
    // The empty block is written in front of `block`. On failure the shifted records move back and
    // the count drops, so the table is as before.
    if (FWMy(r, kEmptyBlock, sizeof kEmptyBlock, kFWInsertBefore) != kFWDone) {
      MoveRecords(index, index + 1, count - index);
      --t.count;
      return 0;
    }
    t.last = t.count - 1;
  } else if (mode == kGWRemoveToPrevious || mode == kGWRemoveToNext) {
    if (index >= count) return 0;
    // Record 0 has no previous record to take its span, so it hands its span to the next one.
    if (index == 0) mode = kGWRemoveToNext;
    const int16_t removeFlags = mode == kGWRemoveToPrevious
                                    ? int16_t{kFWRemoveOnly | kFWWithSeparators}
                                    : int16_t{kFWRemoveOnly | kFWBlockOnly};
    // The block is removed while the record is still at index; only then do the records after it
    // close the gap.
    if (FWMy(CHK_Record(index), nullptr, 0, removeFlags) != kFWDone) return 0;
    MoveRecords(index, index + 1, count - index - 1);
    --t.count;
    t.last = t.count - 1;
    // The removed record's span is not used: the start or end argument is what the neighbour gets.
    if (mode == kGWRemoveToPrevious) {
      CHK_Record(index - 1)->end = end;
    } else if (index < t.count) {
      CHK_Record(index)->start = start;
    }
  } else {
    return 0;
  }
  // The array base is reported after each change because adding a record can realloc it.
  if (outRecords != nullptr) *outRecords = t.records;
  if (outCount != nullptr) *outCount = t.count;
  return 1;
}

bool CHK_MergeRecords(int32_t first, int32_t last, const uint8_t* data, int32_t length) {
  SentenceTable& t = T();
  if (t.analyses == nullptr || first < 0 || last < first || last >= t.count || length < 1)
    return false;
  SentenceWordRecord* f = CHK_Record(first);
  const SentenceWordRecord* l = CHK_Record(last);
  // Both blocks are needed, in order, because the byte range runs from the first's start to the
  // end of the last's.
  if (f->analysis == nullptr || l->analysis == nullptr || l->analysis < f->analysis) return false;
  const ptrdiff_t from = f->analysis - t.analyses;
  const ptrdiff_t to = l->analysis + BlockSize(l->analysis) - t.analyses;
  const char* end = l->end;
  // The range [from, to) includes the separators between the merged words but not the one after
  // the last word.
  if (!ReplaceBytes(from, to, data, length, last + 1)) return false;
  f = CHK_Record(first);
  // ReplaceBytes moves only the records after `last`, so the first record's block pointer is set
  // here.
  f->analysis = t.analyses + from;
  f->end = end;
  MoveRecords(first + 1, last + 1, t.count - last - 1);
  // Merging records 1 to 2 of 4 leaves 3.
  t.count = static_cast<int16_t>(t.count - (last - first));
  t.last = t.count - 1;
  return true;
}

uint8_t* CHK_AppendToBlock(int32_t index, const uint8_t* records, int32_t n) {
  SentenceTable& t = T();
  if (t.analyses == nullptr || index < 0 || index >= t.count || n <= 0) return nullptr;
  SentenceWordRecord* r = CHK_Record(index);
  // The count is one byte, so a block holds at most 255 records: 1 + 2 is allowed, 3 + 254 is
  // refused.
  if (r->analysis == nullptr || r->analysis[0] + n > 255) return nullptr;
  const ptrdiff_t block = r->analysis - t.analyses;
  const ptrdiff_t at = block + BlockSize(r->analysis);
  // The added records go right after the block's last record, and the blocks of later records move
  // by n*4.
  if (!ReplaceBytes(at, at, records, n * 4, index + 1)) return nullptr;
  // A count of 1 plus 2 gives 3, and the block grows from 5 to 13 bytes.
  t.analyses[block] = static_cast<uint8_t>(t.analyses[block] + n);
  CHK_Record(index)->analysis = t.analyses + block;
  return t.analyses + at;
}

// The grammar module calls these through the call forms it is given: the types must be the same.
static_assert(std::is_same_v<decltype(&FWMy), TableBlockEditFunction>);
static_assert(std::is_same_v<decltype(&grWM), TableRecordEditFunction>);
