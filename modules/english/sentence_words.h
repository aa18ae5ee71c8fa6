// The sentence word table: the one sentence at a time that the text check hands to the
// grammar module (records of SentenceWordRecord at the grammar module's stride, the analysis
// buffer with the words' blocks and the separators, the items buffer with phrase forms), and
// the exports FWMy and grWM through which the grammar module edits it during GrVe. The table
// is process-wide and owned by the module; it lives from a grammar-mode check's preparation
// to its end. Engine thread only (the grammar module calls back on the check's thread).
#pragma once
#include <cstdint>

#include "interfaces/english_check.h"
#include "platform/system/export.h"

// Sizes and growth steps of the table's buffers.
constexpr int32_t kAnalysisBufferInitial = 2000;
constexpr int32_t kAnalysisBufferStep = 500;
constexpr int32_t kTableSpare = 100;  // the growth threshold lies this far before the end
constexpr int32_t kRecordsInitial = 100;
constexpr int32_t kRecordsStep = 100;
constexpr int32_t kItemsInitial = 500;
constexpr int32_t kItemsStep = 500;

// The block of an unknown word: one record of four zero bytes.
constexpr uint8_t kEmptyBlock[5] = {1, 0, 0, 0, 0};
// The separator byte before a separator character, and the paragraph mark.
constexpr uint8_t kSeparatorByte = 0xFF;
constexpr uint8_t kParagraphMark[2] = {0xFF, 0x0A};

// Modes of CHK_PrepareSentenceTable.
enum : int16_t { kTableOpen = 0x1, kTableRewind = 0x2 };
// Flags of FWMy.
enum : int16_t {
  kFWInsertBefore = 0x1,
  kFWRemoveOnly = 0x2,
  kFWWithSeparators = 0x4,
  kFWBlockOnly = 0x8,
};
// Results of FWMy.
enum : int16_t {
  kFWDone = 1,
  kFWNegativeLength = -1,
  kFWNotARecord = -2,
  kFWNoMemory = -3,
  kFWTailNotPlaced = 0,
};
// Modes of grWM (low 4 bits).
enum : int16_t {
  kGWInsert = 1,
  kGWRemoveToPrevious = 2,
  kGWRemoveToNext = 3,
  kGWModeMask = 0xF,
};
// Options of the check that the preparation reads.
constexpr uint32_t kPrepareNoSpelling = 0x20000000;
constexpr uint32_t kPrepareUpperVowels = 0x4;
constexpr int32_t kPrepareSessionNoSpelling = 0x10;
constexpr int32_t kPrepareSessionVowels = 0x2000;
constexpr int32_t kPrepareSessionKeep = 0x4000;

struct SentenceTable {
  uint8_t* analyses = nullptr;  // the analysis buffer
  int32_t analysisSize = 0;
  uint8_t* write = nullptr;  // write position
  uint8_t* records = nullptr;
  int32_t stride = 0;  // the grammar module's record size
  int32_t capacity = 0;
  int16_t count = 0;
  int32_t last = -1;  // index of the last record (-1: one before the array)
  char* items = nullptr;
  int32_t itemsSize = 0;
  char* itemsWrite = nullptr;
};

SentenceTable& CHK_SentenceTable();
// The record at an index (no bound check).
SentenceWordRecord* CHK_Record(int32_t index);

// Mode kTableOpen allocates the three buffers and opens the grammar session (its GrIS
// answer, 16 bits, is the result; 0 frees them again); kTableRewind rewinds the write
// positions of a prepared table. A record stride below the leading fields or not a multiple
// of their alignment fails the preparation.
int16_t CHK_PrepareSentenceTable(int16_t slot, uint32_t options, int16_t keep, int16_t mode);
void CHK_FreeSentenceTable();
// Ends a series of one-sentence checks: when a table is kept, the grammar session it opened is
// closed (GrES) and the table freed. Called by a check without the one-sentence flag, by the
// end of a check session and by the module's end.
void CHK_ReleaseSentenceSeries();
// Appends one record: flag bit 0 zeroes it and makes it the last record. 0 without memory.
int16_t CHK_AddWordRecord(int16_t flags);
// Room for `bytes` more bytes and the closing 0 after the write position; false without
// memory (the table is left as it was).
bool CHK_AnalysisRoom(int32_t bytes);
// Appends bytes at the write position, making room first. False without memory.
bool CHK_AppendAnalysis(const void* bytes, int32_t count);
// Room for `bytes` more bytes after the items position.
bool CHK_ItemsRoom(int32_t bytes);
// The growth the check makes after each word: a buffer whose position passed its threshold
// grows by its step. False without memory.
bool CHK_GrowAfterWord();
// True when the table is in a usable shape: every record's block begins inside the written
// part of the analysis buffer, in record order, and the buffer is closed by 0.
bool CHK_TableConsistent();

// A phrase found over records [first, last]: their blocks and the separators between them give
// way to one block (data, length: count byte and records); the bytes behind move, every later
// record's block follows, and the records after `first` up to `last` leave the table. False
// without memory (nothing changed).
bool CHK_MergeRecords(int32_t first, int32_t last, const uint8_t* data, int32_t length);
// Adds n records after those of a record's block (its count raised, at most 255 in all): the
// place of the added records, or null (without memory, or the count would pass 255).
uint8_t* CHK_AppendToBlock(int32_t index, const uint8_t* records, int32_t n);

BREV_EXPORT int16_t FWMy(void* record, const uint8_t* data, int32_t length, int16_t flags);
BREV_EXPORT int16_t grWM(int16_t index, const char* start, const char* end, uint16_t flags,
                         int16_t mode, void** outRecords, int16_t* outCount);
