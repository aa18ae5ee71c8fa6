/*
 * Tests the letter games on small lexicons built by gamestest::Lexicon and reads the results back
 * from gamestest::Buffer. The fixture installs the buffer slots so the games' buffer calls reach
 * the test doubles; the table test runs without it. The tests cover the plain search, a search
 * past a sibling that ends no word, the two-word search, random draws, the fold dedupe and the
 * puzzles with their refusals.
 */
#include "modules/games/letter_games.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "modules/games/game_tables.h"
#include "modules/games/games_test_support.h"

namespace {

using gamestest::Buffer;
using gamestest::Lexicon;
using gamestest::Lines;

class LetterGames : public ::testing::Test {
 protected:
  // Runs before each TEST_F so that bound::NwBP and the other buffer slots point at the test
  // doubles.
  void SetUp() override { gamestest::InstallBufferSlots(); }
};

// Each byte is a Windows-1252 character. The fold drops both case and accent, while the lower and
// upper tables change case only; the bytes labelled unchanged are left as they are by all three
// tables.
TEST(GameTables, FoldLowerAndUpperCase) {
  struct Case {
    const char* label;
    uint8_t in, fold, lower, upper;
  };
  const Case cases[] = {
      {"capital", 'M', 'm', 'm', 'M'},
      {"e acute small", 0xE9, 'e', 0xE9, 0xC9},
      {"E acute capital", 0xC9, 'e', 0xE9, 0xC9},
      {"c cedilla", 0xC7, 'c', 0xE7, 0xC7},
      {"o slash", 0xD8, 'o', 0xF8, 0xD8},
      {"eth", 0xD0, 'd', 0xF0, 0xD0},
      {"y diaeresis", 0xFF, 'y', 0xFF, 0x9F},
      {"Y diaeresis", 0x9F, 'y', 0xFF, 0x9F},
      {"S caron", 0x8A, 's', 0x9A, 0x8A},
      {"OE capital", 0x8C, 0x9C, 0x9C, 0x8C},
      {"AE capital", 0xC6, 0xE6, 0xE6, 0xC6},
      {"thorn", 0xDE, 0xFE, 0xFE, 0xDE},
      {"right quote", 0x92, '\'', '\'', 0x92},
      {"Z caron unchanged", 0x8E, 0x8E, 0x8E, 0x8E},
      {"sharp s unchanged", 0xDF, 0xDF, 0xDF, 0xDF},
      {"multiplication unchanged", 0xD7, 0xD7, 0xD7, 0xD7},
      {"division unchanged", 0xF7, 0xF7, 0xF7, 0xF7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameFoldTable()[c.in], c.fold) << c.label;
    EXPECT_EQ(GameLowerTable()[c.in], c.lower) << c.label;
    EXPECT_EQ(GameUpperTable()[c.in], c.upper) << c.label;
  }
  // Unlike the fold table, which maps a ligature to its small form, the pool splits each ligature
  // into its two letters.
  EXPECT_EQ(GameLetterPool("C\x9Cur"), "coeur");
  EXPECT_EQ(GameLetterPool("\xC6tHEr"), "aether");
}

TEST_F(LetterGames, FindsTheOtherWordsOfTheSameLetters) {
  Lexicon lex({"chien", "chine", "niche", "neige", "chat"});
  Buffer out;
  // The output starts with the puzzle word, so the search does not write chien again and the text
  // reads as a puzzle.
  gamestest::A2BP(out.get(), nullptr, reinterpret_cast<intptr_t>("chien"));
  SearchLetterWords(lex.list, "chien", 5, out.get(), 0);
  EXPECT_EQ(out.text(), "chien\nchine\nniche");

  // Letters compare without accents; the lexicon's own letters are written.
  Lexicon accented({"\xE9t\xE9", "tee",
                    "t\xEA"
                    "t"});
  Buffer second;
  // ETE folds to the pool ete. The third lexicon word has two t and is not found, and the empty
  // buffer gives a leading line feed.
  SearchLetterWords(accented.list, "ETE", 3, second.get(), 0);
  EXPECT_EQ(second.text(), "\n\xE9t\xE9\ntee");

  // No word of that length: nothing.
  Buffer none;
  SearchLetterWords(lex.list, "chienne", 7, none.get(), 0);
  EXPECT_EQ(none.text(), "");
}

TEST_F(LetterGames, KeepsSearchingPastASiblingThatEndsNoWord) {
  // Under the 3-letter mark, "ab" has a child 'e' that ends no word (it leads on to a damaged
  // longer entry) before the 'é' that does.
  Lexicon lex({"ab\xE9", "ea"});
  const uint8_t entry[] = {1};
  // WdAd adds the entry under the 3-letter mark, the byte c (96 + 3), giving the path a, b, e with
  // no word at e; the search must go on to the next sibling é.
  ASSERT_GT(WdAd(lex.list, "cabea", entry, nullptr, 0), 0);
  Buffer out;
  SearchLetterWords(lex.list, "bae", 3, out.get(), 0);
  EXPECT_EQ(out.text(), "\nab\xE9");
}

TEST_F(LetterGames, TwoWordsOfHalfLengthNeverTwiceInEitherOrder) {
  Lexicon lex({"ab", "ba", "cd", "dc", "abcd", "ac"});
  Buffer out;
  gamestest::A2BP(out.get(), nullptr, reinterpret_cast<intptr_t>("abcd"));
  // Pairs are built from two-letter words. ab+cd is already the text's first line, and cdab, cdba,
  // dcab and dcba are skipped as swaps of pairs already written; ac has no partner in the lexicon.
  SearchLetterWords(lex.list, "abcd", 4, out.get(), kSearchTwoWords);
  const std::vector<std::string> lines = Lines(out.text());
  const std::vector<std::string> expected = {"abcd", "abdc", "bacd", "badc"};
  EXPECT_EQ(lines, expected);
}

TEST_F(LetterGames, DrawsOnlyWordsOfTheLength) {
  const std::vector<std::string> words = {"chien", "chine", "niche", "neige", "chat", "porte-clef"};
  Lexicon lex(words);
  std::set<std::string> seen;
  // The generator is seeded from the clock, so among the four 5-letter words more than one
  // distinct word is expected over 200 draws.
  for (int i = 0; i < 200; ++i) {
    Buffer out;
    DrawRandomWord(lex.list, GameLengthMark(5), out.get());
    ASSERT_EQ(out.text().size(), 5u);
    EXPECT_NE(std::find(words.begin(), words.end(), out.text()), words.end()) << out.text();
    seen.insert(out.text());
  }
  EXPECT_GT(seen.size(), 1u);
  // Hyphens come back as written.
  Buffer hyphen;
  // porte-clef has ten characters, so it sits under the 10-letter mark.
  DrawRandomWord(lex.list, GameLengthMark(10), hyphen.get());
  EXPECT_EQ(hyphen.text(), "porte-clef");
  Buffer none;
  DrawRandomWord(lex.list, GameLengthMark(7), none.get());
  EXPECT_EQ(none.text(), "");
}

TEST_F(LetterGames, DedupeKeepsTheFirstOfWordsEqualWithoutAccents) {
  struct Case {
    const char* label;
    const char* text;
    int32_t kept;
    const char* result;
  };
  const Case cases[] = {
      {"accent twin dropped", "niche\nnich\xE9\nchine", 2, "niche\nchine"},
      {"case twin dropped", "niche\nNICHE\nchine", 2, "niche\nchine"},
      {"all different", "niche\nchine", 2, "niche\nchine"},
      {"one entry", "niche", 0, ""},
  };
  for (const Case& c : cases) {
    Buffer out;
    gamestest::A2BP(out.get(), nullptr, reinterpret_cast<intptr_t>(c.text));
    EXPECT_EQ(DedupeWordList(out.get(), 5), c.kept) << c.label;
    EXPECT_EQ(out.text(), c.result) << c.label;
    // used counts the terminating zero after the kept text.
    EXPECT_EQ(out.get()->used, int32_t(std::string(c.result).size() + 1)) << c.label;
  }
}

TEST_F(LetterGames, AnagramPuzzles) {
  Lexicon lex({"chien", "chine", "niche", "neige", "ab", "ba", "cd", "dc", "abcd"});
  int16_t letters = 0;
  Buffer given;
  // flags 5 asks for five letters, and 3 counts the puzzle word and its two answers.
  EXPECT_EQ(PlayPuzzle(lex.list, 1, kPlayNewPuzzle, 5, "chien", given.get(), &letters), 3);
  EXPECT_EQ(given.text(), "chien\nchine\nniche");
  EXPECT_EQ(letters, 5);

  // A given word without anagram gives way to drawn words until one has.
  Buffer replaced;
  // neige has no anagram, so the later attempts draw until a word with answers comes up.
  EXPECT_EQ(PlayPuzzle(lex.list, 1, kPlayNewPuzzle, 5, "neige", replaced.get(), &letters), 3);
  const std::vector<std::string> lines = Lines(replaced.text());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0], "neige");

  Buffer pairs;
  // Mode 6 returns the three lines after the puzzle word.
  EXPECT_EQ(PlayPuzzle(lex.list, 6, kPlayNewPuzzle, 4, "abcd", pairs.get(), &letters), 3);
  EXPECT_EQ(pairs.text(), "abcd\nabdc\nbacd\nbadc");

  struct Refused {
    const char* label;
    int16_t mode;
    int32_t action, flags;
  };
  // Each call is refused before any search and returns 0.
  const Refused refused[] = {
      {"odd count in two-word mode", 6, kPlayNewPuzzle, 5},
      {"length the lexicon lacks", 1, kPlayNewPuzzle, 7},
      {"half length the lexicon lacks", 6, kPlayNewPuzzle, 10},
      {"other action", 1, 9, 5},
      {"no letters", 1, kPlayNewPuzzle, 0},
  };
  for (const Refused& r : refused) {
    Buffer out;
    EXPECT_EQ(PlayPuzzle(lex.list, r.mode, r.action, r.flags, nullptr, out.get(), &letters), 0)
        << r.label;
  }
  // Only words without anagram: the attempts end.
  Lexicon lonely({"neige", "maison"});
  Buffer out;
  // The only 5-letter word has no anagram, so all kPuzzleAttempts attempts fail and 0 is returned.
  EXPECT_EQ(PlayPuzzle(lonely.list, 1, kPlayNewPuzzle, 5, nullptr, out.get(), &letters), 0);
}

TEST_F(LetterGames, DedupedPuzzleCountsKeptWords) {
  Lexicon lex({"niche", "nich\xE9", "chine"});
  Buffer out;
  // Under the fold niché equals niche and is dropped, so 2 counts niche and chine; a null letters
  // pointer is accepted.
  EXPECT_EQ(PlayPuzzle(lex.list, 1, kPlayNewPuzzle, 5 | kPuzzleDedupe, "niche", out.get(), nullptr),
            2);
  EXPECT_EQ(out.text(), "niche\nchine");
}

}  // namespace
