/*
 * Checks that the shared English fixture is built into the dictionary table as its builder
 * describes. The table holds two descriptors and no third, the main-list and termination entries
 * carry exactly the bytes given, and the restricted sub-code text sits where its termination
 * record points. The alternative list keeps its form bytes, and words are found in the variant
 * list and the user dictionary. Text buffers are installed before each build, and the table is
 * freed after each test.
 */
#include "modules/english/descriptor_builder_test_support.h"

#include <gtest/gtest.h>

#include "modules/english/english_test_support.h"

namespace {

class FixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entest::InstallTextBuffers();
    ASSERT_EQ(enfix::BuildEnglishFixture(), "");
  }
  void TearDown() override { enfix::FreeFixtureTable(); }
};

TEST_F(FixtureTest, WordsLieWithTheirEntryBytes) {
  DictDescriptor* d0 = DICT_Get(0);
  ASSERT_NE(d0, nullptr);
  ASSERT_NE(DICT_Get(1), nullptr);
  EXPECT_EQ(DICT_Get(2), nullptr);
  const std::string main = entest::ListEntries(d0->mainList);
  for (const char* line :
       {"walk\t/81 00 11 01 \n", "New York\t/c1 01 01 0c \n", "thee\t/22 05 01 09 \n",
        "sugar+plum\t/c2 08 01 0f \n", "children\t/fd 42 03 11 \n", "went\t/01 80 10 \n"})
    EXPECT_NE(main.find(line), std::string::npos) << line << " in\n" << main;
  const std::string term = entest::ListEntries(d0->list0x2);
  EXPECT_NE(term.find(".\t/22 06 01 \n"), std::string::npos) << term;
  EXPECT_NE(term.find("gni\t/81 06 \n"), std::string::npos) << term;
  EXPECT_EQ(std::string(d0->prefixText), "/05/");
  // Code 0x22's termination record begins at 0x22 times 7; its bytes from offset 1 hold the
  // "_0000" reference that the builder wrote for "/05/" at the start of the prefix text.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d0->terminations + 0x22 * 7 + 1)), "_0000");
  EXPECT_EQ(entest::ListEntries(d0->userList1),
            "brevoran\t/41 01 40 \nquux\t/41 01 c0 \nzorp\t/41 01 80 \n");
  EXPECT_EQ(RxFd(d0->list0x200, "colour", nullptr, nullptr, nullptr, 0), kWLWordFound);
  EXPECT_EQ(RxFd(DICT_Get(1)->mainList, "zebu", nullptr, nullptr, nullptr, 0), kWLWordFound);
}

}  // namespace
