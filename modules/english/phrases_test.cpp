#include "modules/english/phrases.h"

#include <gtest/gtest.h>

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

}  // namespace
