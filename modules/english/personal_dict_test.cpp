#include "modules/english/personal_dict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kType = 0x50455253;  // 'PERS'

TEST(PersonalDictTest, BlockCallbackConvertsOnlyTheModuleBlocks) {
  PD_SetBlockType(kType);
  uint8_t counts[12] = {0, 0, 0, 3, 0, 0, 0, 20, 0, 0, 0, 3};
  PD_BlockCallback(kType, kPDBlockCounts, 12, counts, 0);
  int32_t native[3];
  std::memcpy(native, counts, 12);
  EXPECT_EQ(native[0], 3);
  EXPECT_EQ(native[1], 20);
  char text[] =
      "caf\xE9\n\x8A"
      "ome\n";
  PD_BlockCallback(kType, kPDBlockText, sizeof text - 1, text, kPDToStored);
  EXPECT_EQ(text[3], '\x8E');
  EXPECT_EQ(text[5], '_');  // no Mac OS Roman S-caron: not a zero
  EXPECT_EQ(std::strlen(text), sizeof text - 1);
  char other[] = "caf\xE9";
  PD_BlockCallback(kType + 1, kPDBlockText, 4, other, kPDToStored);
  PD_BlockCallback(kType, 3, 4, other, kPDToStored);
  EXPECT_STREQ(other, "caf\xE9");
  uint8_t shortCounts[6] = {0, 0, 0, 1, 9, 9};
  PD_BlockCallback(kType, kPDBlockCounts, 6, shortCounts, 0);
  EXPECT_EQ(shortCounts[0], 1);
  EXPECT_EQ(shortCounts[4], 9);
}

TEST(PersonalDictTest, LineEndsCountCrLfOnce) {
  EXPECT_EQ(PD_CountLineEnds("a\r\nb\r\n", 6), 2);
  EXPECT_EQ(PD_CountLineEnds("a\rb\nc", 5), 2);
  EXPECT_EQ(PD_CountLineEnds("", 0), 0);
}

TEST(PersonalDictTest, NamesStayInTheFolderAndFitTheCache) {
  char out[kPDNameSize];
  EXPECT_TRUE(PD_CleanName("Perso.ofp", out));
  EXPECT_STREQ(out, "Perso");
  EXPECT_TRUE(PD_CleanName("Perso", out));
  EXPECT_STREQ(out, "Perso");
  for (const char* bad : {"", ".ofp", "../x", "a/b", "a\\b", "..", "c:x"})
    EXPECT_FALSE(PD_CleanName(bad, out)) << bad;
  EXPECT_FALSE(PD_CleanName(std::string(300, 'a').c_str(), out));
  EXPECT_TRUE(PD_CleanName(std::string(255, 'a').c_str(), out));
}

}  // namespace
