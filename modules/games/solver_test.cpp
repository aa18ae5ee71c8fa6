/*
 * Tests the solver against functions with the spelling module's signatures that answer from one
 * shared Speller record: SpFd logs each query and appends a dictionary's text, GSfA writes first
 * code bytes, OkFT compares a code byte with the category, BdFLwO appends base-form lines. SetUp
 * resets the record and puts all four into the fixture's siblings, so each test fills only the
 * maps it needs. Buffers are filled through Put, and each test checks the returned count and the
 * buffer's text.
 */
#include "modules/games/solver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "modules/games/games_test_support.h"

namespace {

using gamestest::Buffer;

// The spelling module as the solver sees it.
struct Speller {
  std::map<int16_t, std::string> results;  // SpFd's lines by dictionary
  std::map<int16_t, int16_t> answers;      // SpFd's answer by dictionary
  // Each entry is the dictionary number followed by the query, such as "3/:7h?use".
  std::vector<std::string> queries;
  std::map<std::string, std::vector<uint8_t>> analyses;  // word -> first code bytes
  std::map<std::string, std::string> bases;              // word -> BdFLwO lines
};
// A function-local static, reachable from the plain function pointers the siblings hold.
Speller& Sp() {
  static Speller s;
  return s;
}

int16_t SpFd(int16_t dictionary, char* query, TextBuffer* out, int32_t mode) {
  EXPECT_EQ(mode, 7);
  Sp().queries.push_back(std::to_string(dictionary) + query);
  // operator[] gives an unlisted dictionary empty text and answer 0, which adds no count.
  const std::string& text = Sp().results[dictionary];
  gamestest::A2BP(out, nullptr, reinterpret_cast<intptr_t>(text.c_str()));
  return Sp().answers[dictionary];
}

// One analysis per listed code byte; the count byte claims 40 analyses to show that no more
// than 15 are read.
uint8_t* GSfA(AnalysisRequest r) {
  auto it = Sp().analyses.find(r.word);
  *r.result = it != Sp().analyses.end() ? 1 : 0;
  if (it == Sp().analyses.end()) return nullptr;
  r.output[0] = 40;
  // Analysis k's code byte goes at 1 + 4k, up to 60 analyses, whose last one at byte 237 fits the
  // 256-byte buffer.
  for (size_t k = 0; k < it->second.size() && k < 60; ++k) r.output[1 + 4 * k] = it->second[k];
  return r.output;
}

// Category n is the code byte n.
int16_t OkFT(int16_t, const uint8_t* codes, const int16_t* kind, int32_t flags) {
  EXPECT_TRUE(flags == kKindTestFlags || flags == kKindTestWider);
  // The wider test also takes code 0x33 as category 3, which the plain test refuses.
  return codes[0] == *kind || (flags == kKindTestWider && codes[0] == 0x33 && *kind == 3);
}

int32_t BdFLwO(int16_t, char* word, int32_t, TextBuffer* out, int32_t options, int32_t) {
  EXPECT_EQ(options, kGroupBaseFormOptions);
  auto it = Sp().bases.find(word);
  // An unlisted word writes nothing, so the solver finds no base lines for it and drops it.
  if (it == Sp().bases.end()) return 0;
  gamestest::A2BP(out, nullptr, reinterpret_cast<intptr_t>(it->second.c_str()));
  return 1;
}

class Solver : public ::testing::Test {
 protected:
  void SetUp() override {
    gamestest::InstallBufferSlots();
    // Clears the maps and the query log an earlier test left.
    Sp() = Speller{};
    siblings_.SpFd = &SpFd;
    siblings_.gSfA = &GSfA;
    siblings_.okFT = &OkFT;
    siblings_.BdFLwO = &BdFLwO;
  }
  static void Put(Buffer& b, const std::string& text) {
    gamestest::ClBP(b.get());
    gamestest::A2BP(b.get(), nullptr, reinterpret_cast<intptr_t>(text.c_str()));
  }
  // Value-initialized, so any sibling not set in SetUp stays null.
  GameSiblings siblings_{};
};

TEST_F(Solver, SearchesEachDictionaryAndAddsTheAnsweredCounts) {
  Sp().results = {{0, "house\t\x01x\n"}, {3, "hause\t\x03x\nhouse\t\x03y\n"}, {4, ""}};
  Sp().answers = {{0, -1}, {3, -2}, {4, 1}};
  Buffer out;
  // A count of 3, then ids 0, 3 and 4. Dictionary 4's answer 1 is not negative and adds nothing,
  // so -1 and -2 give 3.
  const int16_t list[] = {3, 0, 3, 4};
  EXPECT_EQ(SolvePattern(siblings_, list, 0, "h?use", out.get()), 3);
  EXPECT_EQ(Sp().queries, (std::vector<std::string>{"0/:7h?use", "3/:7h?use", "4/:7h?use"}));
  EXPECT_EQ(out.text(), "house\t\x01x\nhause\t\x03x\nhouse\t\x03y\n");

  Buffer single;
  Sp().queries.clear();
  // A null list searches only dictionary 0.
  EXPECT_EQ(SolvePattern(siblings_, nullptr, 0, "ab", single.get()), 1);
  EXPECT_EQ(Sp().queries, (std::vector<std::string>{"0/:7ab"}));
}

TEST_F(Solver, SortsByTheAskedOrderAndMergesEqualLines) {
  const std::string lines =
      "b\xE9"
      "ta\t\x01\nbeta\t\x01\nBeta\t\x01\nab\t\x01\nabc\t\x01\n"
      "ab\t\x01\nzz\t\x01\n";
  struct Case {
    const char* label;
    int32_t flags;
    int32_t kept;
    std::string result;
  };
  // The three b-words tie after folding; lowering puts both unaccented ones before "b\xE9ta", and
  // the greater raw byte 'b' puts "beta" before "Beta". By length the "ab" and "zz" lines have 4
  // bytes, "abc" 5, the b-words 6. Seven lines with a repeated "ab" leave 6.
  const Case cases[] = {
      {"alphabetical", kSolveSortAlphabetical, 6,
       "ab\t\x01\nabc\t\x01\nbeta\t\x01\nBeta\t\x01\nb\xE9ta\t\x01\nzz\t\x01\n"},
      {"short first", kSolveSortShortFirst, 6,
       "ab\t\x01\nzz\t\x01\nabc\t\x01\nbeta\t\x01\nBeta\t\x01\nb\xE9ta\t\x01\n"},
      {"long first", kSolveSortLongFirst, 6,
       "beta\t\x01\nBeta\t\x01\nb\xE9ta\t\x01\nabc\t\x01\nab\t\x01\nzz\t\x01\n"},
      {"other order left alone", 0x2000, 99, lines},
  };
  for (const Case& c : cases) {
    Buffer out;
    Put(out, lines);
    // The claimed count is more than the text holds: the lines are counted.
    EXPECT_EQ(SortSolutions(out.get(), 99, c.flags), c.kept) << c.label;
    EXPECT_EQ(out.text(), c.result) << c.label;
  }
}

TEST_F(Solver, AlphabeticalOrderFoldsThenLowersThenPutsTheGreaterByteFirst) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // "\xE9t\xE9" against "etf" is decided by folding, "ete" against "\xE9t\xE9" by lowering and
  // "Ete" against "ete" by raw bytes; the last two cases end the key at a TAB and at a line feed.
  const Case cases[] = {
      {"abc", "abd", -1},       {"ab", "abc", -1},    {"\xE9t\xE9", "etf", -1},
      {"ete", "\xE9t\xE9", -1}, {"Ete", "ete", 1},    {"\xC9t\xE9", "\xE9t\xE9", 1},
      {"abc\tz", "abc\ta", 0},  {"abc\nz", "abc", 0},
  };
  for (const Case& c : cases) {
    const int r = CompareSolutionLines(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
}

TEST_F(Solver, FiltersByCategory) {
  // "verbe" matches on its second analysis, "large" only under the wider test, and "rien" has no
  // analyses.
  Sp().analyses = {{"nom", {1}},
                   {"adj", {2}},
                   {"verbe", {5, 3}},
                   {"large", {0x33}},
                   {"far", std::vector<uint8_t>(16, 9)}};
  // This 16th analysis would match nouns, but only 15 are read, so "far" is never kept.
  Sp().analyses["far"][15] = 1;  // the 16th analysis is never read
  const std::string lines =
      "nom\t\x01\nadj\t\x01\nverbe\t\x01\nlarge\t\x01\nfar\t\x01\nrien\t\x01\n";
  struct Case {
    const char* label;
    int32_t flags;
    int32_t kept;
    const char* result;
  };
  const Case cases[] = {
      {"nouns", kSolveNoun, 1, "nom\t\x01\n"},
      {"nouns and adjectives", kSolveNoun | kSolveAdjective, 2, "nom\t\x01\nadj\t\x01\n"},
      {"verbs", kSolveVerb, 1, "verbe\t\x01\n"},
      {"verbs, wider", kSolveVerb | kSolveVerbWider, 2, "verbe\t\x01\nlarge\t\x01\n"},
  };
  for (const Case& c : cases) {
    Buffer out;
    Put(out, lines);
    // The count passed, 6, has no effect: the kept lines are counted.
    EXPECT_EQ(FilterSolutionsByCategory(siblings_, out.get(), 6, c.flags), c.kept) << c.label;
    EXPECT_EQ(out.text(), c.result) << c.label;
  }
}

TEST_F(Solver, GroupsByBaseForm) {
  Sp().bases = {{"mangeons", "manger\tv\t0x10\tk1\n"},
                {"mange", "manger\tv\t0x10\tk1\nmange\tn\t0x20\tk2"},
                {"rien", ""}};
  const std::string lines = "mangeons\t\x01\nmange\t\x01\nmange\t\x02\nrien\t\x01\n";
  Buffer plain;
  Put(plain, lines);
  // "mange" in dictionary 1 skips "manger", the last base written in that dictionary; in
  // dictionary 2 it stays in group 2 and writes both lines; "rien" has no base lines and is
  // dropped, leaving 2 groups.
  EXPECT_EQ(GroupSolutionsByLemma(siblings_, plain.get(), 4, kSolveGroupByLemma), 2);
  EXPECT_EQ(plain.text(),
            "1 :  mangeons\t\tmangeons\n  manger\tv\t0x10\tk1\n"
            "\n2 :  mange\t\tmange\n  mange\tn\t0x20\tk2\n"
            "  manger\tv\t0x10\tk1\n  mange\tn\t0x20\tk2\n");

  Buffer marked;
  Put(marked, "mange\t\x01\n");
  // The top byte 0x41 puts "A" after the marks 0x04 0x0B.
  EXPECT_EQ(GroupSolutionsByLemma(siblings_, marked.get(), 1, 0x41000000 | kSolveGroupByLemma), 1);
  EXPECT_EQ(marked.text(),
            "\x04\x0B"
            "A1 :  mange\t\tmange\n  manger\tv\t0x10\tk1\n"
            "  mange\tn\t0x20\tk2\n");

  // Lines in the analysis list's layout group by their second field.
  Sp().bases = {{"houses",
                 "plural of\thouse\t0x41 00 02\nplural of\thouse\t0x41 00 03\n"
                 "third person of\thouse\t0x82 21 03\n"}};
  Buffer analyses;
  Put(analyses, "houses\t\x01\n");
  // All three lines give the base "house" in dictionary 1, so only the first is written.
  EXPECT_EQ(GroupSolutionsByLemma(siblings_, analyses.get(), 1, kSolveGroupByLemma), 1);
  EXPECT_EQ(analyses.text(), "1 :  houses\t\thouses\n  plural of\thouse\t0x41 00 02\n");
}

}  // namespace
