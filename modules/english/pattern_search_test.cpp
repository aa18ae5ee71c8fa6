/*
 * Tests SpFd against a small fixture dictionary d0 and a fixed ending table. Each search runs on a
 * writable copy of the pattern, and the checks look at three things: the text written to the
 * output buffer, the returned code, and the pattern as SpFd left it. Helpers split that text into
 * lines and keep the word before each TAB, so expectations can be written as space-joined word
 * lists. The search state is process-global, so SetUp and TearDown both reset the scorer state,
 * and TearDown also drops any random source, so that no test sees another's leftovers.
 */
#include "modules/english/pattern_search.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modules/english/search_test_support.h"
#include "modules/english/word_analysis.h"

namespace {

using srchtest::SearchTest;

// Splits on '\n'; a trailing newline adds no empty last element, so the size equals the number of
// written lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}
// Single spaces between items, none leading; an empty list gives "".
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
  return out;
}
// The words of the lines (each up to its TAB).
std::string Words(const std::string& text) {
  std::vector<std::string> words;
  // A line without a TAB has find() return npos, so substr keeps the whole line.
  for (const std::string& l : Lines(text)) words.push_back(l.substr(0, l.find('\t')));
  return Joined(words);
}

class PatternSearchTest : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    SRCH_ResetScorerState();
    // The lines use the same form that the ending-cache test below feeds straight to
    // SRCH_EndingCacheCallback.
    Endings({"ibaa.", "ibabs", "ibaced", "ibading", "ebaa.", "ebabs", "bbaa.", "bbaber"});
  }
  void TearDown() override {
    SRCH_SetRandomSource(nullptr);
    SRCH_ResetScorerState();
    SearchTest::TearDown();
  }
  // Runs SpFd on a writable copy of the pattern; the copy as SpFd left it goes to *after.
  std::string Search(const std::string& pattern, int32_t options = 0, int16_t* result = nullptr,
                     int16_t index = 0, std::string* after = nullptr) {
    // SpFd rewrites the pattern in place (it cuts a hit limit, raises a slack digit), so it needs
    // a zeroed, writable buffer; patterns longer than 299 characters are truncated by snprintf.
    char text[300] = {};
    std::snprintf(text, sizeof text, "%s", pattern.c_str());
    entest::Buffer out;
    const int16_t r = SpFd(index, text, &out, options);
    if (result != nullptr) *result = r;
    if (after != nullptr) *after = text;
    return out.Text();
  }
};

// The order of the checks shows in the cases: "abc" with index 5 reports a bad index although it
// also has no mode, so the index is checked first; then the mode, then whether the dictionary is
// open. Every error leaves the output empty.
TEST_F(PatternSearchTest, ErrorsComeInTheirOrderAndWriteNothing) {
  const struct {
    const char* pattern;
    int16_t index;
    int16_t result;
  } cases[] = {
      {"ca?", 5, kSearchBadIndex},
      {"abc", 5, kSearchBadIndex},
      {"ca?", int16_t(0x8001), kSearchBadIndex},
      {"abc", 0, kSearchNoMode},
      {"*0abc", 0, kSearchNoMode},
      {"*!abc", 0, kSearchNoMode},
  };
  for (const auto& c : cases) {
    int16_t r = -1;
    EXPECT_EQ(Search(c.pattern, 0, &r, c.index), "") << c.pattern;
    EXPECT_EQ(r, c.result) << c.pattern;
  }
  // Closing d0 by zeroing its open count gives kSearchNotOpen; the count is set back to 1 so that
  // later steps find it open.
  d0->openCount = 0;
  int16_t r = -1;
  EXPECT_EQ(Search("ca?", 0, &r), "");
  EXPECT_EQ(r, kSearchNotOpen);
  d0->openCount = 1;
}

// Index 0x8000 is refused with kSearchBadIndex once the fixture table is freed.
TEST_F(PatternSearchTest, AnIndexWithBitFifteenAnswersOneOnAnEmptyTable) {
  enfix::FreeFixtureTable();
  char text[] = "ca?";
  entest::Buffer out;
  EXPECT_EQ(SpFd(int16_t(0x8000), text, &out, 0), kSearchBadIndex);
}

// Every case is unsorted, so the expected words come in main-list order, with each form only once.
TEST_F(PatternSearchTest, ModesFindTheConfirmedFormsOfEveryEntry) {
  const struct {
    const char* pattern;
    const char* words;
  } cases[] = {
      {"/wa??", "walk"},
      {"/wa???", "walks"},
      {"/ca?", "cat"},
      {"/*1wal", "walk walks walked walking"},
      {"/*2alk", "walk walks walked walking"},
      {"/*3s", "boss bosss cats dogs sugars walks"},
      {"/*4wkg", "walking"},
      {"/*5tac", "cat cats"},
      {"/*7c?t", "cat"},
      {"/*7??????", "sugars walked"},
      {"/*8ats", "cats"},
      {"/*8ws?", "walks"},
      {"/*3er", "happyer newer well-knowner"},
      {"/*1wel", "well well-known well-knowner"},
      {"/*1chi", "children"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Words(Search(c.pattern, kSearchUnsorted)), c.words) << c.pattern;
}

// In the first sorted case the key is the word padded with spaces to ten characters ("walk" plus 6
// spaces). In the number-key cases "cats" gets 0004 and sorts before the five-letter words.
TEST_F(PatternSearchTest, SortedLinesCarryTheirKey) {
  EXPECT_EQ(Search("*1wal"),
            "walk\twalk      \nwalked\twalked    \nwalking\twalking   \nwalks\twalks     \n");
  // Number keys: the length, shortest first, alphabetical within one length.
  EXPECT_EQ(Search("*8as?"), "cats\t0004\nsugar\t0005\nwalks\t0005\nsugars\t0006\n");
  EXPECT_EQ(Search("*aM-Bwal@"), "walk\t0004\n");
}

// One line with kSearchCountResult returns -1. With both column options set, the dictionary bytes
// win over the blank.
TEST_F(PatternSearchTest, OptionsAddColumnsAndCountTheLines) {
  int16_t r = 0;
  EXPECT_EQ(Search("/*7c?t", kSearchUnsorted | kSearchDictColumn | kSearchCountResult, &r),
            "cat\t\x80\x83\n");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(Search("/*7c?t", kSearchUnsorted | kSearchBlankColumn), "cat\t \n");
  EXPECT_EQ(Search("/*7c?t", kSearchUnsorted | kSearchDictColumn | kSearchBlankColumn),
            "cat\t\x80\x83\n");
  EXPECT_EQ(Words(Search("/*1wal", kSearchUnsorted | kSearchBareStems)), "walk");
  // Without the leading '/' the options are not read.
  EXPECT_EQ(Search("*7c?t", kSearchDictColumn | kSearchUnsorted), "cat\t0003\n");
}

// Limit 3 gives three lines, a return of -3, and the pattern cut back to "/:1wal". A limit written
// "0x2" gives two lines, and 300 gives all four.
TEST_F(PatternSearchTest, APrefixSearchWrittenWithAColonStopsAtItsHitLimit) {
  int16_t r = 0;
  std::string after;
  EXPECT_EQ(Words(Search("/:1wal/3", kSearchUnsorted | kSearchCountResult, &r, 0, &after)),
            "walk walks walked");
  EXPECT_EQ(r, -3);
  EXPECT_EQ(after, "/:1wal") << "the pattern is cut at its limit";
  EXPECT_EQ(Words(Search("/:1wal/0x2", kSearchUnsorted)), "walk walks");
  EXPECT_EQ(Words(Search("/:1wal/300", kSearchUnsorted)), "walk walks walked walking")
      << "limits above 127 count as 127";
}

// The first part only asserts that more than six lines exist, so each limit below really cuts the
// output.
TEST_F(PatternSearchTest, TheHitLimitStopsTheWalkAcrossEntries) {
  // "w" begins the forms of several entries (walk, well, well-known, went): the limit ends the
  // whole walk, not only the entry that reached it.
  const std::string all = Words(Search("/*1w", kSearchUnsorted));
  ASSERT_GT(Lines(Search("/*1w", kSearchUnsorted)).size(), 6u) << all;
  const struct {
    const char* pattern;
    int32_t options;
    size_t lines;
  } cases[] = {
      {"/:1w/5", kSearchUnsorted | kSearchCountResult, 5},
      {"/:1w/6", kSearchCountResult, 6},  // sorted: minus the sorted lines
      {"/:1w/1", kSearchUnsorted | kSearchCountResult, 1},
  };
  for (const auto& c : cases) {
    int16_t r = 0;
    const std::vector<std::string> lines = Lines(Search(c.pattern, c.options, &r));
    EXPECT_EQ(lines.size(), c.lines) << c.pattern;
    // The returned count equals the number of lines written, in sorted and unsorted output alike.
    EXPECT_EQ(r, -static_cast<int16_t>(c.lines)) << c.pattern;
  }
  // In list order the limited lines are the first ones of the whole search.
  const std::vector<std::string> first = Lines(Search("/:1w/5", kSearchUnsorted));
  const std::vector<std::string> every = Lines(Search("/*1w", kSearchUnsorted));
  // Equal to the first five unsorted lines, so the limit stops the walk in list order; it does not
  // pick lines.
  EXPECT_EQ(first, std::vector<std::string>(every.begin(), every.begin() + 5));
}

// kSearchNotThePattern keeps the pattern word "walk" itself out. The nearest form comes first,
// with its distance as the key.
TEST_F(PatternSearchTest, ApproximateSearchWidensItsToleranceAndSortsByDistance) {
  const std::vector<std::string> lines = Lines(Search("/*6walk", kSearchNotThePattern));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "walks\t0004");
  for (const std::string& l : lines) EXPECT_NE(l.substr(0, l.find('\t')), "walk");
  const int32_t nearPasses = SRCH_LastSearchPasses();
  EXPECT_GE(nearPasses, 1);
  // A word without near neighbours: six passes, the last one's lines only, each once.
  const std::vector<std::string> far = Lines(Search("*6qqqqqqq"));
  EXPECT_EQ(SRCH_LastSearchPasses(), 6);
  EXPECT_LE(nearPasses, 6);
  Search("*1wal");
  EXPECT_EQ(SRCH_LastSearchPasses(), 1) << "the other modes run one pass";
  std::set<std::string> unique(far.begin(), far.end());
  EXPECT_EQ(unique.size(), far.size());
  for (const std::string& l : far) {
    const int distance = std::stoi(l.substr(l.find('\t') + 1));
    EXPECT_LT(distance, kToleranceLast) << l;
    EXPECT_GE(distance, 45) << "lines of earlier passes are gone";
  }
}

// Starting at slack '1', the draw finds fewer than kDrawEnoughLines lines, so the digit climbs to
// '7' and is written back into the caller's pattern.
TEST_F(PatternSearchTest, AWideningDrawRaisesItsSlackDigitUpToSeven) {
  std::string after;
  const std::string out = Search("/*9abc/<1", kSearchUnsorted, nullptr, 0, &after);
  EXPECT_EQ(after, "/*9abc/<7");
  std::vector<std::string> words = Lines(out);
  std::set<std::string> unique(words.begin(), words.end());
  EXPECT_EQ(unique.size(), words.size()) << "each form is listed once";
  // A final character that is no slack digit ends the widening at once.
  EXPECT_EQ(Search("/*9abc", kSearchUnsorted, nullptr, 0, &after), "");
  EXPECT_EQ(after, "/*9abc");
}

// The added entry is found by the '*' form of modes 8 and 9 but refused by their ':' form. ':'
// with "ats" still finds "cats", so the refusal depends on the entry's codes and not on the mode
// alone.
TEST_F(PatternSearchTest, TheDrawFilterOfTheColonFormRefusesCodes) {
  enfix::DescriptorBuilder b(0, true);
  b.Add(d0->mainList, "paris", {0x05, 0x00, 0x20});
  ASSERT_EQ(b.error(), "");
  const struct {
    const char* pattern;
    const char* words;
  } cases[] = {
      {"/*8sirap", "paris"}, {"/:8sirap", ""},      {"/*9sirap/<0", "paris"},
      {"/:9sirap/<0", ""},   {"/:;sirap", "paris"}, {"/:8ats", "cats"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Words(Search(c.pattern, kSearchUnsorted)), c.words) << c.pattern;
}

TEST_F(PatternSearchTest, PositionGroupsGoToThreeBuffers) {
  char text[] = "/:=al";
  entest::Buffer groups[3];
  // SpFd receives an array of three TextBuffers. These are copied out of the wrappers and copied
  // back afterwards, so the wrappers see any change SpFd made to them.
  TextBuffer buffers[3] = {groups[0].tb, groups[1].tb, groups[2].tb};
  EXPECT_EQ(SpFd(0, text, buffers, kSearchUnsorted), kSearchDone);
  for (int i = 0; i < 3; ++i) groups[i].tb = buffers[i];
  EXPECT_EQ(Words(groups[0].Text()), "");
  EXPECT_EQ(Words(groups[1].Text()), "walk") << "one form per entry with ':'";
  EXPECT_EQ(Words(groups[2].Text()), "");
}

// The first search builds d0's cache: an index of uint32_t offsets into searchCacheList. Offset 0
// is the opening zero, so a code left at 0 reads as an empty ending list.
TEST_F(PatternSearchTest, TheEndingCacheIsBuiltOnceAndSkipsBadEntries) {
  Search("/*1wal", kSearchUnsorted);
  ASSERT_NE(d0->searchCache, nullptr);
  const auto* index = static_cast<const uint32_t*>(d0->searchCache);
  EXPECT_EQ(index[0], 0u);
  EXPECT_GE(index[0x81], 1u);
  EXPECT_STREQ(d0->searchCacheList.data + index[0x81], ".");
  EXPECT_EQ(index[0x08], 0u) << "a code without endings";

  uint32_t own[kEndingIndexCount] = {};
  entest::Buffer text;
  // Fed straight to the callback, only two of the seven lines add text: ".", stored at offset 1
  // just after the opening zero, and "s". The others are too short, carry another key or repeat
  // one.
  SRCH_EndingCacheBegin(own, &text.tb);
  char lines[][16] = {"ib", "zzaa.", "ibqa.", "ibaa.", "ibaas", "ibaa.", "ibbas"};
  for (char* l : lines) SRCH_EndingCacheCallback(l, 0, nullptr);
  SRCH_EndingCacheEnd();
  EXPECT_EQ(own[0x81], 1u);
  // A zero opens the run; ".", "s" (a repeated key skipped), then the closing zeros.
  EXPECT_EQ(text.Text(), std::string("\0.\0s\0\0", 6));
}

// With the ending list freed and nulled, the only candidate left for "wal" is the bare stem.
TEST_F(PatternSearchTest, WithoutAnEndingListOnlyBareStemsAreCandidates) {
  enfix::DescriptorBuilder b(0, true);
  DiFr(d0->list0x800);
  d0->list0x800 = nullptr;
  EXPECT_EQ(Words(Search("/*1wal", kSearchUnsorted)), "walk");
}

// A fixed random source, so the random-word mode draws the same word on every run.
int32_t Fixed() { return 3; }

// The word ends with its zero and no newline. snprintf copies it up to that zero, and analysing it
// in d0 must report it as known.
TEST_F(PatternSearchTest, TheRandomWordModeWritesOneWordWithItsZero) {
  SRCH_SetRandomSource(Fixed);
  const std::string out = Search("*>");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\0');
  EXPECT_EQ(out.find('\n'), std::string::npos);
  char word[64] = {};
  std::snprintf(word, sizeof word, "%s", out.c_str());
  EXPECT_EQ(MORPH_AnalyseInDict(d0, word, nullptr, nullptr, nullptr, kAnalysisNoCallback) & 0xFFFF,
            kAnalysisKnown)
      << word;
}

}  // namespace
