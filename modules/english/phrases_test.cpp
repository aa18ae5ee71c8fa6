#include "modules/english/phrases.h"

#include <gtest/gtest.h>

#include <cstring>

#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/dot_entry_cache.h"

#include <string>
#include <vector>

namespace {

TEST(PhraseForms, CountsTheFormsTheTextIsWrittenIn) {
  struct Case {
    const char* label;
    const char* forms;
    const char* text;
    char after;
    int16_t capitals;
    int16_t matching;
    std::vector<uint8_t> byte1;  // per form, after the call
    std::vector<uint8_t> byte3;
  };
  const Case cases[] = {
      {"one of two forms",
       "new york\nnew-york\n",
       "new york",
       ' ',
       0,
       1,
       {0x40, 0x00},
       {0x00, 0x02}},
      {"several spaces match one", "new york\n", "new   york", ',', 0, 1, {0x40}, {0x00}},
      {"capitals compare lower-cased", "new york\n", "New York", 0, 0, 1, {0x40}, {0x00}},
      {"a form that ends inside a word", "new york\n", "new yorker", 0, 0, 0, {0x00}, {0x02}},
      {"the word goes on after the text", "new york\n", "new york", 'e', 0, 0, {0x00}, {0x02}},
      {"an apostrophe after the form", "new york\n", "new york's", 0, 0, 1, {0xC0}, {0x00}},
      {"an apostrophe against the last letter",
       "rock and roll\n",
       "rock and rol'",
       0,
       0,
       1,
       {0xC0},
       {0x00}},
      {"two apostrophes match", "o'hara\n", "o\x92hara", 0, 0, 1, {0x40}, {0x00}},
      {"accents fold with the capitals flag",
       "ecole normale\n",
       "\xC9"
       "cole Normale",
       0,
       1,
       1,
       {0x40},
       {0x00}},
      {"... and not without it",
       "ecole normale\n",
       "\xC9"
       "cole Normale",
       0,
       0,
       0,
       {0x00},
       {0x02}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> records;
    for (size_t k = 0; k < c.byte1.size(); ++k) records.insert(records.end(), {2, 0x40, 7, 0});
    EXPECT_EQ(CHK_MatchPhraseForms(c.forms, records.data(), static_cast<int16_t>(c.byte1.size()),
                                   c.text, c.after, c.capitals),
              c.matching)
        << c.label;
    for (size_t k = 0; k < c.byte1.size(); ++k) {
      EXPECT_EQ(records[k * 4 + 1], c.byte1[k]) << c.label << " form " << k;
      EXPECT_EQ(records[k * 4 + 3], c.byte3[k]) << c.label << " form " << k;
    }
  }
}

TEST(PhraseForms, SomeRecordsKeepTheirSecondByte) {
  std::vector<uint8_t> records = {1, 0xC0, 250, 0};
  EXPECT_EQ(CHK_MatchPhraseForms("paris\n", records.data(), 1, "london", 0, 0), 0);
  EXPECT_EQ(records[1], 0xC0);
  EXPECT_EQ(records[3], kPhraseFormDiffers);
  // Fewer lines than the count: the missing forms are left alone.
  std::vector<uint8_t> two = {2, 0x40, 7, 0, 2, 0x40, 7, 0};
  EXPECT_EQ(CHK_MatchPhraseForms("paris\n", two.data(), 2, "paris", 0, 0), 1);
  EXPECT_EQ(two[7], 0);
}

class DotEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    enfix::DescriptorBuilder b(0);
    // Entries of three text codes (the last with bit 7) and four value bytes.
    const enfix::ListShape shape{0, 7, 0, 0, 31, false};
    list_ = b.MakeList(&DictDescriptor::list0x2000, shape);
    // 'a' 5, 'c' 7, 't' 24 in the fixture alphabet.
    b.Add(list_, ".acat ", {5, 7, 24 | 0x80, 0x11, 0x22, 0x33, 0x44});
    b.Add(list_, ".bdog ", {8, 19, 11 | 0x80, 1, 2, 3, 4});
    b.Add(list_, "cat ", {5, 5, 5 | 0x80, 9, 9, 9, 9});
    ASSERT_EQ(b.error(), "");
    CHK_ResetDotEntryCache();
  }
  void TearDown() override {
    CHK_ResetDotEntryCache();
    enfix::FreeFixtureTable();
  }
  WordList* list_ = nullptr;
};

TEST_F(DotEntryTest, FindsTheEntriesOfTheDotBranch) {
  uint8_t value[4] = {};
  char text[kDotEntryTextSize] = {};
  ASSERT_EQ(CHK_FindDotEntry(list_, "acat", value, text), 1);
  EXPECT_STREQ(text, "act");
  EXPECT_EQ(std::memcmp(value, "\x11\x22\x33\x44", 4), 0);
  ASSERT_EQ(CHK_FindDotEntry(list_, "bdog", value, text), 1);
  EXPECT_STREQ(text, "dog");
  // Keys outside the branch, prefixes and longer keys are not found.
  for (const char* key : {"cat", "aca", "acats", "zzz", ""})
    EXPECT_EQ(CHK_FindDotEntry(list_, key, value, text), 0) << key;
  EXPECT_TRUE(CHK_DotEntryCache().searched);
  EXPECT_EQ(CHK_DotEntryCache().list, list_);
}

TEST_F(DotEntryTest, AListWithoutADotBranchFindsNothing) {
  enfix::DescriptorBuilder b(1);
  WordList* other = b.MakeList(&DictDescriptor::list0x2000, {0, 7, 0, 0, 31, false});
  b.Add(other, "cat ", {5, 5, 5 | 0x80, 9, 9, 9, 9});
  uint8_t value[4] = {};
  char text[kDotEntryTextSize] = {};
  EXPECT_EQ(CHK_FindDotEntry(list_, "acat", value, text), 1);
  // Another list is searched with its own bounds, never with the first list's.
  EXPECT_EQ(CHK_FindDotEntry(other, "acat", value, text), 0);
  EXPECT_EQ(CHK_FindDotEntry(list_, "acat", value, text), 1);
}

}  // namespace
