/*
 * Tests the browse list through BdAL against engine list doubles bound by endbl, and also
 * SRCH_FindWordLine, SRCH_NeighbourKey and SRCH_DescribeWordCodes. SetIndex writes a version-2
 * index of one word per entry into the descriptor's taggedChain, and the fixture binds the lists
 * before setting kADiL to endbl::AddLine.
 */
#include "modules/english/neighbour_list.h"

#include <string>
#include <vector>

#include "modules/english/english_engine_doubles.h"
#include "modules/english/neighbour_forms.h"
#include "modules/english/search_test_support.h"

namespace {

// The fixture's main list as a neighbour index: one word per entry.
void SetIndex(DictDescriptor* d, const std::vector<std::string>& words) {
  // Each word is a one-word entry: start flag on its first code, end flag on its last, a separator
  // after it.
  std::vector<uint8_t> data;
  for (const std::string& w : words) {
    for (size_t i = 0; i < w.size(); ++i) {
      uint8_t b = d->charToCode[static_cast<uint8_t>(w[i])];
      if (i == 0) b |= kNeighbourEntryStart;
      if (i + 1 == w.size()) b |= kNeighbourWordEnd;
      data.push_back(b);
    }
    data.push_back(kNeighbourSeparator);
  }
  const uint32_t size = static_cast<uint32_t>(data.size());
  // Version 2 in two bytes, then the data size from its highest byte down.
  std::vector<uint8_t> block = {
      0, 2, uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
  block.insert(block.end(), data.begin(), data.end());
  // An earlier chain is freed before it is replaced.
  std::free(d->taggedChain);
  d->taggedChain = static_cast<uint8_t*>(std::malloc(block.size()));
  std::memcpy(d->taggedChain, block.data(), block.size());
}

class BrowseTest : public srchtest::SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    endbl::BindEngineLists();
    bound::kADiL = endbl::AddLine;
  }
  EngineList source, destination;
};

TEST_F(BrowseTest, ErrorsComeInTheirOrder) {
  int32_t answer = 0;
  const int context = 1;
  // Each call is chosen so that only the next check in BdAL's order fails.
  EXPECT_EQ(BdAL(9, nullptr, nullptr, nullptr, 0, 0, nullptr), kBrowseBadIndex);
  EXPECT_EQ(BdAL(0, nullptr, nullptr, nullptr, 0, 0, nullptr), kBrowseNoContext);
  EXPECT_EQ(BdAL(0, &context, nullptr, nullptr, 0, 0, nullptr), kBrowseNoSource);
  EXPECT_EQ(BdAL(0, &context, &source, nullptr, 0, 0, nullptr), kBrowseNoDestination);
  // The source is still empty here, but with kBrowseFromItem the item check comes first, and a
  // null answer pointer fails it.
  EXPECT_EQ(BdAL(0, &context, &source, &destination, kBrowseFromItem, 1, nullptr), kBrowseBadItem);
  endbl::AddLine(&source, "x\twalk\t0x81 00 01");
  // The source now holds one line, so item 2 lies outside it.
  EXPECT_EQ(BdAL(0, &context, &source, &destination, kBrowseFromItem, 2, &answer), kBrowseBadItem);
  d0->openCount = 0;
  // Options 0 skip the item checks, so the closed dictionary is reported next.
  EXPECT_EQ(BdAL(0, &context, &source, &destination, 0, 0, nullptr), kBrowseNotOpen);
  d0->openCount = 1;
  EngineList empty;
  EXPECT_EQ(BdAL(0, &context, &empty, &destination, 0, 0, nullptr), kBrowseSourceEmpty);
  EngineList noWord;
  // Neither character of "!!" has a code, so no word remains.
  endbl::AddLine(&noWord, "x\t!!\t0x81");
  EXPECT_EQ(BdAL(0, &context, &noWord, &destination, 0, 0, nullptr), kBrowseNoWord);
}

TEST_F(BrowseTest, NeighboursAreSortedDescribedAndTheWordsLineAnswered) {
  SetIndex(d0, {"boss", "cat", "dog", "happy", "walk", "well"});
  endbl::AddLine(&source, "x\tdog\t0x41 01 00");
  int32_t answer = 0;
  const int context = 1;
  const int32_t n =
      BdAL(0, &context, &source, &destination, kBrowseFromItem | kBrowsePlain, 1, &answer);
  ASSERT_GT(n, 0);
  ASSERT_EQ(static_cast<int32_t>(destination.lines.size()), n);
  std::string all;
  for (const std::string& l : destination.lines) all += l + "\n";
  // Six distinct lines in dictionary order, one per entry; the answer, 3, is dog's line.
  EXPECT_EQ(all,
            "boss\t3.13.2\t0x41 01 04\tboss\ncat\t2.8\t0x41 21 02\tcat\n"
            "dog\t3.13.2\t0x41 01 03\tdog\nhappy\t2.13.2\t0x11 02 05\thappy\n"
            "walk\t1.11.2\t0x81 00 11 01\twalk\nwell\t4.1\t0x08 04 07\twell\n");
  EXPECT_EQ(answer, 3);
}

TEST_F(BrowseTest, ASourceItemWithAVerbCodePicksTheLineOfItsVariant) {
  enfix::DescriptorBuilder b(0, true);
  // A second walk line whose second code byte has bit 3 set.
  b.Add(d0->mainList, "walk", {0x82, 0x08, 0x11, 0x01});
  ASSERT_EQ(b.error(), "");
  SetIndex(d0, {"cat", "walk", "well"});
  const int context = 1;
  int32_t answer = 0;
  endbl::AddLine(&source, "x\twalk\t0x82 08 00");
  EXPECT_EQ(BdAL(0, &context, &source, &destination, kBrowseFromItem | kBrowsePlain, 1, &answer),
            4);
  EXPECT_EQ(destination.lines[1].substr(0, 5), "walk\t");
  EXPECT_EQ(destination.lines[2], "walk\t1.11.2\t0x82 08 11 01\twalk");
  EXPECT_EQ(answer, 3);
  // Without a second byte with bit 3 the first walk line fits.
  endbl::AddLine(&source, "x\twalk\t0x81 00 00");
  EXPECT_EQ(BdAL(0, &context, &source, &destination, kBrowseFromItem | kBrowsePlain, 2, &answer),
            4);
  EXPECT_EQ(answer, 2);
}

TEST_F(BrowseTest, FindWordLineMatchesWholeWordsAndRetriesHyphens) {
  const char* text = "cat\tx\nsugar+plum\ty\n.hat (old)\tz\nwalker\tw\n";
  EXPECT_EQ(SRCH_FindWordLine(text, "cat", 3, false), 1);
  EXPECT_EQ(SRCH_FindWordLine(text, "CAT", 3, false), 1);
  // "walk" is followed by 'e' in "walker", not by a TAB or " (", so there is no match.
  EXPECT_EQ(SRCH_FindWordLine(text, "walk", 4, false), 0);
  EXPECT_EQ(SRCH_FindWordLine(text, "sugar-plum", 10, false), 0);
  EXPECT_EQ(SRCH_FindWordLine(text, "sugar-plum", 10, true), 2);
  // The leading '.' is skipped and " (" ends the word.
  EXPECT_EQ(SRCH_FindWordLine(text, "hat", 3, false), 3);
}

TEST_F(BrowseTest, SortKeysHoldTheLettersAndAVerbsVariant) {
  EXPECT_EQ(SRCH_NeighbourKey("walk\t/81 00 01"), "walk a              ");
  EXPECT_EQ(SRCH_NeighbourKey("walk\t/81 08 01"), "walk b              ");
  EXPECT_EQ(SRCH_NeighbourKey("walk\t/81 88 01"), "walk c              ");
  // '+' is not a lower-case letter, so it leaves the key.
  EXPECT_EQ(SRCH_NeighbourKey("sugar+plum\t/41 01"), "sugarplum           ");
  EXPECT_EQ(SRCH_NeighbourKey("\x9C"
                              "uvre\t/41 01"),
            "oeuvre              ");
}

TEST_F(BrowseTest, DescribedLinesHaveFourColumns) {
  entest::Buffer out;
  // Count 1 limits the output to the first line; the trailing space of its codes is trimmed and
  // the display column shows 0x92 and '-'.
  SRCH_DescribeWordCodes(d0, "rock'n+roll\t/41 01 00 \nwalk\t/81 00 01\n", 1, &out.tb,
                         kBrowsePlain);
  EXPECT_EQ(out.Text(), "rock\x92n-roll\t3.13.2\t0x41 01 00\trock'n+roll\n");
}

}  // namespace
