/*
 * Drives the sentence table through gtest with grammar functions that only log their arguments and
 * return set answers. The fixture binds them and a record size of 64 before each test, and frees
 * the table and clears the binding after it, so no test sees another's table. Most tests prepare a
 * table and add words with AddWord, each word a record over a span of text_ with a block and
 * usually a separator. They then call FWMy, grWM, CHK_MergeRecords or CHK_AppendToBlock, compare
 * blocks through Block, and end on CHK_TableConsistent.
 */
#include "modules/english/sentence_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modules/english/module_state.h"

namespace {

// Logs each open and session call and holds the answers the fakes give back; SetUp resets it.
struct GrammarCalls {
  std::vector<std::pair<int16_t, int16_t>> opens;
  std::vector<int32_t> sessions;
  int16_t sessionAnswer = 1;
  int32_t openAnswer = 0x100;
};
// Static, so the free functions bound into the grammar binding can reach it.
GrammarCalls& G() {
  static GrammarCalls g;
  return g;
}
// Bound as oDLL: its answer is the base to which the preparation adds the option bits.
int32_t GramOpen(int16_t type, int16_t flags) {
  G().opens.push_back({type, flags});
  return G().openAnswer;
}
// Bound as GrIS: its answer becomes the preparation's result, and 0 makes the preparation fail.
int16_t GramSession(int32_t value) {
  G().sessions.push_back(value);
  return G().sessionAnswer;
}

class SentenceTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    G() = GrammarCalls{};
    GrammarBinding& g = ENG_State().grammar;
    g.oDLL = reinterpret_cast<void*>(&GramOpen);
    g.GrIS = reinterpret_cast<void*>(&GramSession);
    // A record size of 64 is accepted by the preparation's stride checks, so Prepare succeeds.
    g.wordRecordSize = 64;
  }
  void TearDown() override {
    CHK_FreeSentenceTable();
    ENG_State().grammar = GrammarBinding{};
  }
  // Opens and rewinds in one call; the result is sessionAnswer, which is 1.
  void Prepare() { ASSERT_EQ(CHK_PrepareSentenceTable(0, 0, 0, kTableOpen | kTableRewind), 1); }
  // Adds a record for `word` (a span in text_) with a block of `records` analyses whose first
  // byte is `tag`, then a separator.
  void AddWord(size_t at, size_t length, int records, uint8_t tag, bool separator = true) {
    // Flag 1 zeroes the record and makes it the last, so last is the new record's index.
    ASSERT_EQ(CHK_AddWordRecord(1), 1);
    SentenceWordRecord* r = CHK_Record(CHK_SentenceTable().last);
    // The block starts at the write position, where the next append puts it.
    r->analysis = CHK_SentenceTable().write;
    r->start = text_.data() + at;
    r->end = text_.data() + at + length;
    // Two records with tag 0x22 give the 9 bytes {2, 0x22,0,0,0, 0x22,1,0,0}.
    std::vector<uint8_t> block{static_cast<uint8_t>(records)};
    for (int i = 0; i < records; ++i) block.insert(block.end(), {tag, uint8_t(i), 0, 0});
    ASSERT_TRUE(CHK_AppendAnalysis(block.data(), static_cast<int32_t>(block.size())));
    const uint8_t bytes[2] = {kSeparatorByte, ','};
    if (separator) {
      ASSERT_TRUE(CHK_AppendAnalysis(bytes, 2));
    }
  }
  // Copies the count byte and the count's 4-byte records of the record's block.
  std::vector<uint8_t> Block(int index) {
    const uint8_t* a = CHK_Record(index)->analysis;
    return std::vector<uint8_t>(a, a + a[0] * 4 + 1);
  }
  std::string text_ = "one, two, three, four";
};

// Each case opens again, which frees the previous table, so exactly one session call is logged per
// case.
TEST_F(SentenceTableTest, PreparationOpensTheGrammarSession) {
  struct Case {
    const char* label;
    uint32_t options;
    int16_t keep;
    int32_t session;
  };
  // The expected value is openAnswer 0x100 plus the bits of each option; both options add 0x6000.
  const Case cases[] = {
      {"plain", 0, 0, 0x100},
      {"upper-case vowels", 0x4, 0, 0x100 + 0x2000},
      {"keep", 0, 1, 0x100 + 0x4000},
      {"both", 0x4, 1, 0x100 + 0x6000},
  };
  for (const Case& c : cases) {
    G().sessions.clear();
    EXPECT_EQ(CHK_PrepareSentenceTable(0, c.options, c.keep, kTableOpen | kTableRewind), 1)
        << c.label;
    ASSERT_EQ(G().sessions.size(), 1u) << c.label;
    EXPECT_EQ(G().sessions[0], c.session) << c.label;
    EXPECT_NE(CHK_SentenceTable().analyses, nullptr) << c.label;
    EXPECT_EQ(CHK_SentenceTable().count, 0) << c.label;
  }
}

TEST_F(SentenceTableTest, PreparationFailsOnARefusedSessionOrABadStride) {
  G().sessionAnswer = 0;
  // A session answer of 0 makes the preparation free the buffers it allocated.
  EXPECT_EQ(CHK_PrepareSentenceTable(0, 0, 0, kTableOpen), 0);
  EXPECT_EQ(CHK_SentenceTable().analyses, nullptr);
  EXPECT_EQ(CHK_SentenceTable().records, nullptr);
  G().sessionAnswer = 1;
  // Each stride fails before GrIS is reached, so no session call is logged and no buffer is left.
  for (int16_t stride : {16, 44, 0, -8}) {
    G().sessions.clear();
    ENG_State().grammar.wordRecordSize = stride;
    EXPECT_EQ(CHK_PrepareSentenceTable(0, 0, 0, kTableOpen), 0) << stride;
    EXPECT_TRUE(G().sessions.empty()) << stride;
    EXPECT_EQ(CHK_SentenceTable().analyses, nullptr) << stride;
  }
}

TEST_F(SentenceTableTest, FWMyRefusesBadLengthsAndForeignPointers) {
  Prepare();
  AddWord(0, 3, 1, 0x11);
  AddWord(5, 3, 1, 0x22);
  const uint8_t data[5] = {1, 9, 9, 9, 9};
  EXPECT_EQ(FWMy(CHK_Record(0), data, -1, 0), kFWNegativeLength);
  SentenceTable& t = CHK_SentenceTable();
  // One slot before the array, 8 bytes into slot 0, and slot 2 with only 2 records: none is the
  // start of a counted record.
  EXPECT_EQ(FWMy(t.records - t.stride, data, 5, 0), kFWNotARecord);
  EXPECT_EQ(FWMy(t.records + 8, data, 5, 0), kFWNotARecord);
  EXPECT_EQ(FWMy(CHK_Record(2), data, 5, 0), kFWNotARecord);  // past the count
  EXPECT_EQ(FWMy(nullptr, data, 5, 0), kFWNotARecord);
  EXPECT_TRUE(CHK_TableConsistent());
}

TEST_F(SentenceTableTest, FWMyReplacesInsertsAndRemovesBlocks) {
  Prepare();
  AddWord(0, 3, 1, 0x11);
  AddWord(5, 3, 2, 0x22);
  AddWord(10, 5, 1, 0x33);
  // Replace block 1 by a one-record block: the later block moves back by 4.
  const uint8_t one[5] = {1, 0x44, 0, 0, 0};
  // Block 1 had 2 records (9 bytes), so d is -4.
  EXPECT_EQ(FWMy(CHK_Record(1), one, 5, 0), kFWDone);
  EXPECT_EQ(Block(1), std::vector<uint8_t>(one, one + 5));
  EXPECT_EQ(Block(2), (std::vector<uint8_t>{1, 0x33, 0, 0, 0}));
  // Insert before block 2: record 2 points at the inserted bytes' end.
  EXPECT_EQ(FWMy(CHK_Record(2), one, 5, kFWInsertBefore), kFWDone);
  EXPECT_EQ(Block(2), std::vector<uint8_t>(one, one + 5));
  // Remove block 1 with the separator before it: block 0 is followed by block 1's separator.
  EXPECT_EQ(FWMy(CHK_Record(1), nullptr, 0, kFWRemoveOnly | kFWWithSeparators), kFWDone);
  const uint8_t* after0 = CHK_Record(0)->analysis + 5;
  EXPECT_EQ(after0[0], kSeparatorByte);
  EXPECT_EQ(after0[2], 1);  // the inserted block
  EXPECT_EQ(*CHK_SentenceTable().write, 0);
}

TEST_F(SentenceTableTest, RemovalsKeepLaterRecordsInsideTheBuffer) {
  Prepare();
  // Without separators the blocks sit at 0, 5 and 10.
  AddWord(0, 3, 1, 0x11, false);
  AddWord(4, 3, 1, 0x22, false);
  AddWord(8, 5, 1, 0x33, false);
  // The grammar module removes block 0 without removing its record (record 1 now begins where
  // it did), then removes again: record 1 must not be moved before the buffer.
  EXPECT_EQ(FWMy(CHK_Record(0), nullptr, 0, kFWRemoveOnly), kFWDone);
  EXPECT_EQ(CHK_Record(0)->analysis, CHK_Record(1)->analysis);
  // The byte at record 0's place is now record 1's count, so this removes record 1's 5 bytes, and
  // record 2 moves from 5 to 0.
  EXPECT_EQ(FWMy(CHK_Record(0), nullptr, 0, kFWRemoveOnly | kFWBlockOnly), kFWDone);
  for (int i = 0; i < 3; ++i) EXPECT_GE(CHK_Record(i)->analysis, CHK_SentenceTable().analyses);
  EXPECT_TRUE(CHK_TableConsistent());
  // A removal copies nothing even when a length is given.
  const uint8_t data[5] = {1, 9, 9, 9, 9};
  const uint8_t* write = CHK_SentenceTable().write;
  // A removal forces the length to 0, so the write position moves back by the block's 5 bytes
  // only.
  EXPECT_EQ(FWMy(CHK_Record(2), data, 5, kFWRemoveOnly), kFWDone);
  EXPECT_EQ(CHK_SentenceTable().write, write - 5);
}

TEST_F(SentenceTableTest, GrowingABlockBeyondTheRoomKeepsEveryRecordOnItsBlock) {
  Prepare();
  // Each word is 81 block bytes plus 2 separator bytes: 23 words fill 1909 of the 2000 bytes.
  for (int i = 0; i < 23; ++i) AddWord(0, 3, 20, static_cast<uint8_t>(i + 1));
  SentenceTable& t = CHK_SentenceTable();
  const int32_t before = t.analysisSize;
  std::vector<uint8_t> big(1 + 4 * 60, 0x77);
  big[0] = 60;
  // 241 bytes replace 81, so d is 160. The 91 bytes of room are fewer than 161, so the buffer
  // grows and every record is rebased.
  EXPECT_EQ(FWMy(CHK_Record(3), big.data(), static_cast<int32_t>(big.size()), 0), kFWDone);
  EXPECT_GT(t.analysisSize, before);
  EXPECT_EQ(Block(3), big);
  for (int i = 0; i < 23; ++i) {
    if (i == 3) continue;
    EXPECT_EQ(Block(i)[0], 20) << i;
    EXPECT_EQ(Block(i)[1], i + 1) << i;
  }
  EXPECT_TRUE(CHK_TableConsistent());
}

TEST_F(SentenceTableTest, GrWMInsertsAnEmptyBlock) {
  Prepare();
  AddWord(0, 3, 1, 0x11);
  AddWord(5, 3, 1, 0x22);
  void* records = nullptr;
  int16_t count = 0;
  // At the end: the new record's block follows the last block.
  ASSERT_EQ(grWM(2, text_.data() + 10, text_.data() + 15, 0x1, kGWInsert, &records, &count), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(records, CHK_SentenceTable().records);
  EXPECT_EQ(Block(2), std::vector<uint8_t>(kEmptyBlock, kEmptyBlock + 5));
  EXPECT_EQ(CHK_Record(2)->analysis, CHK_Record(1)->analysis + 5);
  EXPECT_EQ(CHK_Record(2)->flags, 0x1);
  // At the front: the old first record moves up and keeps its block.
  ASSERT_EQ(grWM(0, text_.data(), text_.data() + 1, 0, kGWInsert, &records, &count), 1);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Block(0), std::vector<uint8_t>(kEmptyBlock, kEmptyBlock + 5));
  EXPECT_EQ(Block(1), (std::vector<uint8_t>{1, 0x11, 0, 0, 0}));
  EXPECT_EQ(CHK_Record(1)->start, text_.data());
  EXPECT_TRUE(CHK_TableConsistent());
}

TEST_F(SentenceTableTest, GrWMRemovesAndHandsTheSpanOn) {
  Prepare();
  AddWord(0, 3, 1, 0x11);
  AddWord(5, 3, 1, 0x22);
  AddWord(10, 5, 1, 0x33);
  void* records = nullptr;
  int16_t count = 0;
  // Mode 2 on record 1: the previous record takes the end argument.
  ASSERT_EQ(grWM(1, nullptr, text_.data() + 8, 0, kGWRemoveToPrevious, &records, &count), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(CHK_Record(0)->end, text_.data() + 8);
  EXPECT_EQ(Block(1), (std::vector<uint8_t>{1, 0x33, 0, 0, 0}));
  // Mode 2 on record 0 works as mode 3: the follower starts where the removed one started.
  ASSERT_EQ(grWM(0, text_.data(), nullptr, 0, kGWRemoveToPrevious, &records, &count), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(CHK_Record(0)->start, text_.data());
  EXPECT_EQ(Block(0), (std::vector<uint8_t>{1, 0x33, 0, 0, 0}));
  EXPECT_TRUE(CHK_TableConsistent());
}

TEST_F(SentenceTableTest, GrWMRefusesIndicesOutsideTheTable) {
  Prepare();
  AddWord(0, 3, 1, 0x11);
  void* records = nullptr;
  int16_t count = 7;
  // Index 2 is past the count of 1 for an insert, and index 1 is not a record for a removal.
  EXPECT_EQ(grWM(2, nullptr, nullptr, 0, kGWInsert, &records, &count), 0);
  EXPECT_EQ(grWM(1, nullptr, nullptr, 0, kGWRemoveToPrevious, &records, &count), 0);
  EXPECT_EQ(grWM(1, nullptr, nullptr, 0, kGWRemoveToNext, &records, &count), 0);
  EXPECT_EQ(grWM(-1, nullptr, nullptr, 0, kGWInsert, &records, &count), 0);
  // Mode 4 is neither an insert nor a removal.
  EXPECT_EQ(grWM(0, nullptr, nullptr, 0, 4, &records, &count), 0);
  // A refused call writes neither output.
  EXPECT_EQ(count, 7);
  EXPECT_EQ(CHK_SentenceTable().count, 1);
}

TEST_F(SentenceTableTest, RecordsAndItemsGrowByTheirSteps) {
  Prepare();
  // The 101st record passes the first capacity of 100, so the array grows by one step.
  for (int i = 0; i < kRecordsInitial + 1; ++i) ASSERT_EQ(CHK_AddWordRecord(1), 1);
  EXPECT_EQ(CHK_SentenceTable().capacity, kRecordsInitial + kRecordsStep);
  EXPECT_EQ(CHK_SentenceTable().last, kRecordsInitial);
  SentenceTable& t = CHK_SentenceTable();
  // One byte past the items threshold of 500 - 100 = 400.
  t.itemsWrite = t.items + kItemsInitial - kTableSpare + 1;
  ASSERT_TRUE(CHK_GrowAfterWord());
  EXPECT_EQ(t.itemsSize, kItemsInitial + kItemsStep);
  // The items buffer grows by one step, and the write position keeps its offset into the moved
  // buffer.
  EXPECT_EQ(t.itemsWrite, t.items + kItemsInitial - kTableSpare + 1);
  // With room 599, steps of 500 are added until there is room for 3001 bytes: 599 + 2500 = 3099,
  // so the buffer grows by 2500.
  ASSERT_TRUE(CHK_ItemsRoom(3000));
  EXPECT_GE(t.items + t.itemsSize - t.itemsWrite, 3001);
}

}  // namespace

namespace {

TEST_F(SentenceTableTest, APhraseMergesItsRecordsAndTheSeparatorsBetweenThem) {
  Prepare();
  AddWord(0, 3, 1, 0x11);
  AddWord(5, 3, 2, 0x22);
  AddWord(10, 5, 1, 0x33);
  // The last word has no separator, so nothing follows its block but the closing 0.
  AddWord(17, 4, 3, 0x44, false);
  // "two, three" becomes one record with a block of 40 records: the buffer grows.
  std::vector<uint8_t> phrase{40};
  for (int i = 0; i < 40; ++i) phrase.insert(phrase.end(), {0x55, uint8_t(i), 0, 0});
  // Bytes 7 to 22 (block 1, its separator, block 2) give way to the 161-byte phrase, and record 3
  // moves up into slot 2.
  ASSERT_TRUE(CHK_MergeRecords(1, 2, phrase.data(), static_cast<int32_t>(phrase.size())));
  EXPECT_EQ(CHK_SentenceTable().count, 3);
  EXPECT_EQ(CHK_SentenceTable().last, 2);
  EXPECT_EQ(std::string(CHK_Record(1)->start, CHK_Record(1)->end), "two, three");
  EXPECT_EQ(Block(1), phrase);
  // The separator between the two words went with them; the one after the phrase stayed.
  EXPECT_EQ(CHK_Record(1)->analysis[phrase.size()], kSeparatorByte);
  EXPECT_EQ(std::string(CHK_Record(2)->start, CHK_Record(2)->end), "four");
  EXPECT_EQ(Block(2)[0], 3);
  EXPECT_EQ(Block(2)[1], 0x44);
  EXPECT_EQ(Block(0)[1], 0x11);
  EXPECT_TRUE(CHK_TableConsistent());
  // A shorter phrase: the bytes behind move back.
  const uint8_t shorter[5] = {1, 0x66, 0, 0, 0};
  // Merging records 0 and 1 replaces block 0, its separator and the 161-byte phrase with 5 bytes.
  ASSERT_TRUE(CHK_MergeRecords(0, 1, shorter, 5));
  EXPECT_EQ(CHK_SentenceTable().count, 2);
  EXPECT_EQ(std::string(CHK_Record(0)->start, CHK_Record(0)->end), "one, two, three");
  EXPECT_EQ(Block(1)[1], 0x44);
  EXPECT_TRUE(CHK_TableConsistent());
  // Out of range: nothing changes.
  EXPECT_FALSE(CHK_MergeRecords(1, 2, shorter, 5));
  EXPECT_FALSE(CHK_MergeRecords(1, 0, shorter, 5));
  EXPECT_EQ(CHK_SentenceTable().count, 2);
}

TEST_F(SentenceTableTest, APhraseAddsItsRecordsToItsFirstWordsBlock) {
  Prepare();
  AddWord(0, 3, 1, 0x11);
  AddWord(5, 3, 2, 0x22);
  const uint8_t records[8] = {0x77, 1, 0, 0, 0x77, 2, 0, 0};
  // Two added records raise the count from 1 to 3, and they start right after the old 5-byte
  // block.
  uint8_t* place = CHK_AppendToBlock(0, records, 2);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place, CHK_Record(0)->analysis + 5);
  EXPECT_EQ(Block(0).size(), 13u);
  EXPECT_EQ(Block(0)[0], 3);
  // Offset 9 is the first byte of the second added record: 1 count byte plus two 4-byte records.
  EXPECT_EQ(Block(0)[9], 0x77);
  EXPECT_EQ(Block(1)[1], 0x22);  // the next record's block moved along
  EXPECT_TRUE(CHK_TableConsistent());
  // A count past 255 is refused.
  std::vector<uint8_t> many(254 * 4, 0x01);
  // 3 + 254 passes 255, so the block and its count stay as they were.
  EXPECT_EQ(CHK_AppendToBlock(0, many.data(), 254), nullptr);
  EXPECT_EQ(Block(0)[0], 3);
}

}  // namespace
