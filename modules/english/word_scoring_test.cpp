#include "modules/english/word_scoring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int16_t Score(SearchMode mode, const std::string& pattern, const char* candidate) {
  return SRCH_ScoreCandidate(pattern.c_str(), static_cast<int16_t>(pattern.size()), candidate,
                             static_cast<int32_t>(mode) << kScoreModeShift);
}

class ScoringTest : public ::testing::Test {
 protected:
  void SetUp() override { SRCH_ResetScorerState(); }
  void TearDown() override {
    SRCH_SetRandomSource(nullptr);
    SRCH_ResetScorerState();
  }
};

TEST_F(ScoringTest, ModeCharactersSelectTheirModes) {
  const std::string chars = "123456789:;<=>0*a";
  const SearchMode modes[] = {kModePrefix,         kModeSubstring,    kModeSuffix,    kModeInOrder,
                              kModeLetterSet,      kModeApproximate,  kModeCrossword, kModeDraw,
                              kModeWideningDraw,   kModeRandomWindow, kModePlainDraw, kModeGrid,
                              kModePositionGroups, kModeRandomWord,   kModeJoker,     kModeJoker,
                              kModeJoker};
  for (size_t i = 0; i < chars.size(); ++i)
    EXPECT_EQ(SRCH_ModeFromDigit(chars[i]), modes[i]) << chars[i];
}

TEST_F(ScoringTest, PlainMatchesScoreByTheirRule) {
  const struct {
    SearchMode mode;
    const char* pattern;
    const char* candidate;
    int16_t score;
  } cases[] = {
      {kModeJoker, "ca?", "cat", 1},
      {kModeJoker, "ca?", "cats", 0},
      {kModeJoker, "ca?", "Cat", 1},  // candidates are folded
      {kModeJoker, "cb?", "cat", 0},
      {kModePrefix, "wal", "walk", 1},
      {kModePrefix, "walk", "wal", 0},
      {kModeSubstring, "al", "walk", 1},
      {kModeSubstring, "la", "walk", 0},
      {kModeSuffix, "ab", "abab", 1},  // the suffix occurs twice
      {kModeSuffix, "ba", "abab", 0},
      {kModeInOrder, "wlk", "walk", 1},
      {kModeInOrder, "kw", "walk", 0},
      {kModeLetterSet, "aab", "banana", 1},
      {kModeLetterSet, "aab", "cab", 0},  // one 'a' cannot serve twice
      {kModeLetterSet, "kw", "walk", 1},
      {kModeCrossword, "a?c", "abc", 1},
      {kModeCrossword, "a?c", "a-c", 0},
      {kModeCrossword, "a?c", "a c", 0},
      {kModeCrossword, "a?c", "abcd", 0},
      {kModePositionGroups, "at", "atom", 1},
      {kModePositionGroups, "at", "cats", 2},
      {kModePositionGroups, "at", "cat", 3},
      {kModePositionGroups, "at", "CAT", 3},
      {kModePositionGroups, "at", "dog", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Score(c.mode, c.pattern, c.candidate), c.score)
        << c.mode << " " << c.pattern << " " << c.candidate;
}

TEST_F(ScoringTest, ApproximateDistanceCostsSkipsMissesAndTrailingLetters) {
  const struct {
    const char* pattern;
    const char* candidate;
    int16_t distance;
  } cases[] = {
      {"abc", "abd", 6},  // 0 + 0 + (1 + 1) + 4
      {"abc", "abc", 0},
      {"abc", "abcd", 4},
      {"abc", "abcde", 12},
      {"abc", "xabc", 1},
      {"abc", "", 6},  // each miss: nothing left plus the characters still to
                       // come
      {"abc", "ABC", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SRCH_ApproxDistance(c.pattern, 3, c.candidate), c.distance) << c.candidate;
  SRCH_ScorerSetTolerance(6);
  EXPECT_EQ(Score(kModeApproximate, "abc", "abcd"), 1);
  EXPECT_EQ(Score(kModeApproximate, "abc", "abd"), 0) << "a match needs less than the tolerance";
  SRCH_ScorerSetTolerance(15);
  EXPECT_EQ(Score(kModeApproximate, "abc", "abd"), 1);
}

int16_t Draw(const char* whole, const char* candidate) {
  SRCH_ScorerSetUp(kModeDraw, whole);
  return Score(kModeDraw, "", candidate);
}

TEST_F(ScoringTest, DrawsUseEveryDrawnTileWithinTheirSlack) {
  const struct {
    const char* draw;
    const char* candidate;
    int16_t score;
  } cases[] = {
      // Without slack: every drawn letter used, letters outside the draw allowed.
      {"*8abc", "cab", 1},
      {"*8abc", "cabs", 1},
      {"*8abc", "ca", 0},
      {"*8abc", "cat", 0},
      {"*8abc", "Cab", 1},
      {"*8abc-s", "cabs", 0},  // excluded by '-'
      {"*8abc-s", "cab", 1},
      // With slack: the form is at most the draw and at most `slack` tiles short of it;
      // a letter outside the draw needs a joker.
      {"*8abc/<1", "ab", 1},
      {"*8abc/<1", "cab", 1},
      {"*8abc/<1", "a", 0},
      {"*8abc/<1", "cat", 0},
      {"*8abc/<1", "cabs", 0},
      // Jokers: one tile each in the length test; without slack leftovers are no unused tiles.
      {"*8ab?", "abs", 1},
      {"*8ab?", "ab", 0},
      {"*8ab?/<1", "abs", 1},
      {"*8ab?/<1", "ast", 0},
      {"*8ab?/<1", "as", 1},
      // Exact length, required and forbidden letters.
      {"*8ab/=4", "abst", 1},
      {"*8ab/=4", "abs", 0},
      {"*8abc/+s", "cabs", 1},
      {"*8abc/+s", "cab", 0},
      {"*8abc/-s", "cabs", 0},
      {"*8abc/-s", "cabt", 1},
      // Blanks: a drawn blank matches a space; ':' forbids blanks in forms.
      {"*8a b", "a b", 1},
      {":8a b", "a b", 0},
      {"*8ab", "a-b", 0},  // a hyphen is no tile
      // Ligatures count two tiles.
      {"*8ae", "\xE6", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Draw(c.draw, c.candidate), c.score) << c.draw << " " << c.candidate;
}

int16_t Grid(const char* whole, const char* candidate) {
  SRCH_ScorerSetUp(kModeGrid, whole);
  return Score(kModeGrid, "", candidate);
}

TEST_F(ScoringTest, GridWordsFollowAdjacentCells) {
  const struct {
    const char* grid;
    const char* candidate;
    int16_t score;
  } cases[] = {
      {"*<abcdefghijklmnop/:b", "abfe", 1},
      {"*<abcdefghijklmnop/:b", "abab", 0},  // a cell used twice
      {"*<abcdefghijklmnop/:l", "abab", 1},  // cells may repeat
      {"*<abcdefghijklmnop", "abfe", 0},     // no option: no word
      {"*<abcdefghijklmnop/:b", "defg", 0},  // cells 3 and 4 are not neighbours
      {"*<abcdefghijklmnop/:b", "afkp", 1},  // the diagonal
      {"*<abcdefghijklmnop/:4", "abfe", 1},
      {"*<abcdefghijklmnop/:4", "abf", 0},
      {"*<abcdefghijklmnop/:5", "abfe", 0},
      {"*<abcdefghijklmnop/:b", "ab", 0},  // at least 3 letters
      {"*<abcdefghijklmnop/:b", "ab-f", 0},
      {"*<abcdefghijklmnop/:x", "abfe", 0},  // an unknown option
      // Two cells of 'a': the one listed last (15) fails, the first succeeds.
      {"*<abcdefghijklmnoa/:b", "abf", 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Grid(c.grid, c.candidate), c.score) << c.grid << " " << c.candidate;
}

TEST_F(ScoringTest, GridNeighbourRowsStopAtTheEdges) {
  SRCH_ScorerSetUp(kModeGrid, "*<abcdefghijklmnop/:b");
  const uint8_t* n = SRCH_GridNeighbours();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(n + 0 * 9)), "   bfe  ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(n + 3 * 9)), "     hgc");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(n + 5 * 9)), "abcgkjie");
}

TEST_F(ScoringTest, AFailedGridPathLeavesTheMaskAsItWas) {
  SRCH_ScorerSetUp(kModeGrid, "*<abcdefghijklmnop/:b");
  uint16_t mask = 0x8000;
  EXPECT_EQ(SRCH_GridPathFrom(0, "bfz", SRCH_GridNeighbours(), &mask), 0);
  EXPECT_EQ(mask, 0x8000);
  EXPECT_NE(SRCH_GridPathFrom(0, "bf", SRCH_GridNeighbours(), &mask), 0);
  EXPECT_EQ(mask, 0x8000 | 0x1 | 0x2);
}

std::vector<int32_t> g_draws;
int32_t NextDraw() {
  const int32_t v = g_draws.front();
  if (g_draws.size() > 1) g_draws.erase(g_draws.begin());
  return v;
}

TEST_F(ScoringTest, TheRandomWindowCoversOneHundredConsecutiveCandidates) {
  g_draws = {12345};
  SRCH_SetRandomSource(NextDraw);
  SRCH_ScorerSetUp(kModeRandomWindow, "*:");
  int first = 0, count = 0;
  for (int i = 1; i <= 20000; ++i) {
    if (Score(kModeRandomWindow, "", "x") == 1) {
      if (first == 0) first = i;
      ++count;
    }
  }
  EXPECT_EQ(first, 12345);
  EXPECT_EQ(count, 100);
}

TEST_F(ScoringTest, TheRandomWindowLearnsTheListSizeAndKeepsItsHistory) {
  g_draws = {0, 7};  // a pick of 0 is drawn again
  SRCH_SetRandomSource(NextDraw);
  SRCH_ScorerSetUp(kModeRandomWindow, "*:");
  int first = 0;
  for (int i = 1; i <= 400001; ++i)
    if (Score(kModeRandomWindow, "", "x") == 1 && first == 0) first = i;
  EXPECT_EQ(first, 7);
  // The previous search counted 400001 candidates: that is the list's size from now on; the
  // small pick 7 is in the history and is drawn again.
  g_draws = {7, 400001 + 9};
  SRCH_ScorerSetUp(kModeRandomWindow, "*:");
  first = 0;
  for (int i = 1; i <= 20 && first == 0; ++i)
    if (Score(kModeRandomWindow, "", "x") == 1) first = i;
  EXPECT_EQ(first, 9);
  // The state survives between searches: still learned.
  g_draws = {400001 + 600};
  SRCH_ScorerSetUp(kModeRandomWindow, "*:");
  first = 0;
  for (int i = 1; i <= 700 && first == 0; ++i)
    if (Score(kModeRandomWindow, "", "x") == 1) first = i;
  EXPECT_EQ(first, 600);
}

TEST_F(ScoringTest, TheClockRandomStaysBelowOneMillion) {
  for (int i = 0; i < 100; ++i) {
    const int32_t r = SRCH_ClockRandom();
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 1000000);
  }
}

}  // namespace
