/*
 * Checks the capitalisation routines against tables of input and expected output: PSCs in its
 * rewriting and counting uses, each family of case modes, the mode CAP_CaseClass finds for a word
 * and whether it reports it, search of a case list ignoring case with its match codes, and the
 * apostrophe and possessive rules of the written-capitals tests. The helpers take their string by
 * value, so the routines that work in place write into a copy.
 */
#include "modules/english/capitalisation.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/english/char_tables.h"
#include "modules/english/english_test_support.h"

namespace {

std::string Proper(std::string text, int32_t flags = 0) {
  PSCs(text.data(), ENG_CharTables().classes, 0, flags);
  return text;
}

// Each case traces one PSCs rule: particles stay small, an apostrophe raises the next letter
// unless a small letter stands two back, and separators start a new capital.
TEST(ProperNameStyle, WritesNamesWithParticlesAndQuotes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"pierre de la roche", "Pierre de la Roche"},
      {"o'brien",
       "O\x92"
       "Brien"},
      {"charles-henri", "Charles-Henri"},
      {"jean l'homme", "Jean l\x92Homme"},
      {"don't", "Don\x92t"},
      {"ludwig van beethoven", "Ludwig van Beethoven"},
      {"the van", "The van"},  // a particle at the end of the text
      {"paris\nlondon", "Paris\nLondon"},
      {"a\t/b c", "A\t\tb c"},  // separators are off after a TAB
  };
  for (const auto& c : cases) EXPECT_EQ(Proper(c.in), c.out) << c.in;
}

// The D of DUPONT is where a capital is due, so only UPONT counts as lowered; count-only mode must
// leave the text unchanged.
TEST(ProperNameStyle, CountsAndCountOnly) {
  std::string text = "pierre DUPONT";
  const uint32_t counts =
      PSCs(text.data(), ENG_CharTables().classes, 0, kPSCsCountOnly | kPSCsLowerOthers);
  EXPECT_EQ(text, "pierre DUPONT");
  EXPECT_EQ(counts & 0xFF, 1u);          // p raised
  EXPECT_EQ((counts >> 8) & 0xFF, 5u);   // UPONT lowered
  EXPECT_EQ((counts >> 16) & 0xFF, 6u);  // lower-case letters seen
  EXPECT_EQ(counts >> 24, 6u);           // capitals seen
  EXPECT_EQ(Proper("pierre DUPONT", kPSCsLowerOthers), "Pierre Dupont");
  // Counts carry into the next byte past 255.
  std::string many(300, 'a');
  // 300 small letters overflow the lower-seen byte into the capitals byte; since no capital is
  // seen, the shift by 16 reads back exactly 300.
  EXPECT_EQ(PSCs(many.data(), ENG_CharTables().classes, 0, kPSCsCountOnly) >> 16, 300u);
}

std::string Mode(std::string word, int16_t mode, const char* list = nullptr) {
  CAP_ApplyCaseMode(word.data(), list, mode);
  return word;
}

// Modes 5 and 11 pick lower run 2, mode 18 word 1 and 19 word 2; 25 without a list and 26, which
// no branch handles, leave the word as it is.
TEST(CaseModes, RewriteTheWordInPlace) {
  const struct {
    const char* in;
    int16_t mode;
    const char* out;
  } cases[] = {
      {"new york", 18, "NEW York"},
      {"new york", 19, "New YORK"},
      {"macleod brown", 5, "macleod Brown"},
      {"macleod", 0, "macleod"},
      {"macleod", 3, "MACLEOD"},
      {"macleod", 4, "Macleod"},
      {"macleod", 4 + 32, "Macleod"},  // only the low 5 bits count
      {"mac-leod", 11, "Mac-Leod"},
      {"de la roche", 17, "De La Roche"},
      {"de la roche", 1, "De la Roche"},
      {"de la roche", 2, "de la Roche"},
      {"new york\t/c1", 3, "NEW YORK\t/c1"},  // cut at the TAB
      {"london", 25, "london"},               // no list: left alone
      {"macleod", 26, "macleod"},
  };
  for (const auto& c : cases) EXPECT_EQ(Mode(c.in, c.mode), c.out) << c.in << " " << c.mode;
  // The line is found ignoring case, and the word's length of it is copied over the word.
  EXPECT_EQ(Mode("new york", 25, "\nLondon\nNew York\n"), "New York");
}

// "New YORK" gives 19: its segments are New, first-capital, and YORK, all capitals, and the
// all-capitals segment has index 1.
TEST(CaseClass, FindsTheModeThatReproducesTheWord) {
  const struct {
    const char* word;
    int32_t code;
  } cases[] = {
      {"London", 1},    {"London bridge", 4},    {"NATO", 3},
      {"table", 0},     {"new York", 2},         {"McLeod", 25},
      {"New YORK", 19}, {"a-b-c-d-e-f-g-h", 25}, {"iPod", 25},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CAP_CaseClass(c.word, nullptr, kCaseClassSelect), c.code) << c.word;
  EXPECT_EQ(CAP_CaseClass("London", nullptr, 0), 0);
  EXPECT_EQ(CAP_CaseClass("London", nullptr, 0x300), 0);
}

TEST(CaseClass, ReportsSuspiciousCapitals) {
  // The text buffers are installed before any entest::Buffer is used; McLeod's 25 is above 3 and
  // so reported, while NATO's 3 leaves the buffer empty.
  entest::InstallTextBuffers();
  entest::Buffer out;
  EXPECT_EQ(CAP_CaseClass("McLeod", &out, kCaseClassSelect | kCaseClassReport), 25);
  EXPECT_FALSE(out.Text().empty());
  entest::Buffer none;
  CAP_CaseClass("NATO", &none, kCaseClassSelect | kCaseClassReport);
  EXPECT_EQ(none.Text(), "");
}

TEST(CaseList, FindsALineIgnoringCase) {
  // The list opens with a newline because the search skips the first character; "Paris" finds the
  // first line, "paris", since the lines are tried in order.
  const char* list = "\nparis\nParis\nNew York City\nO\x92Neil\n";
  const struct {
    const char* word;
    const char* line;  // start of the line found, or null
    int16_t code;
  } cases[] = {
      {"Paris", "paris", kCaseLineOneDiffers},
      {"paris", "paris", kCaseLineExact},
      {"new york", "New York City", kCaseLineSeveralDiffer},
      {"o'neil", "O\x92Neil", kCaseLineSeveralDiffer},
      {"pari", nullptr, kCaseLineNotFound},
      {"parisian", nullptr, kCaseLineNotFound},
  };
  for (const auto& c : cases) {
    int16_t code = -1;
    const char* found = CAP_FindLineIgnoringCase(list, c.word, &code);
    EXPECT_EQ(code, c.code) << c.word;
    if (c.line == nullptr)
      EXPECT_EQ(found, nullptr) << c.word;
    else
      EXPECT_EQ(std::string(found, std::strlen(c.line)), c.line) << c.word;
  }
  EXPECT_EQ(CAP_FindLineIgnoringCase(nullptr, "paris", nullptr), nullptr);
}

// The capital tests read every apostrophe alike (straight, right quote, acute accent) and leave
// a possessive ending out of a word's capitals.
TEST(WrittenCapitals, ReadTheWordNotThePartAfterAnApostrophe) {
  // "Dj\x92s" fails the capitals test on the small j before its ending; in "DJ\x92sx" nothing is
  // cut off, so the x fails it; "" has no capital first yet passes as all capitals.
  const struct {
    const char* word;
    bool firstCapital, inCapitals;
  } cases[] = {
      {"I've", true, false},
      {"I\x92ve", true, false},
      {"i\x92ve", false, false},
      {"\x92Tis", true, false},
      {"Qur\xB4"
       "an",
       true, false},
      {"DJ's", true, true},
      {"DJ\x92s", true, true},
      {"NATO\x92", true, true},
      {"Dj\x92s", true, false},
      {"DJ\x92sx", true, false},  // no possessive ending
      {"1950S", false, true},
      {"", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CAP_WrittenWithFirstCapital(c.word), c.firstCapital) << c.word;
    EXPECT_EQ(CAP_WrittenInCapitals(c.word), c.inCapitals) << c.word;
  }
}

// "O'Brien'" loses its closing apostrophe and "O'brien's" its 's before the lookup; "O'Briens" has
// no possessive ending, so nothing is cut off and the whole word fails.
TEST(WrittenCapitals, AWordIsListedWithItsPossessiveEndingLeftOut) {
  const char* list =
      "\nLondon\nO\x92"
      "Brien\nS\n";
  const struct {
    const char* word;
    bool listed;
    int16_t code;  // of CAP_FindLineOfWord
  } cases[] = {
      {"O'Brien", true, kCaseLineExact},
      {"O\xB4"
       "Brien",
       true, kCaseLineExact},
      {"O\x92"
       "Brien\x92s",
       true, kCaseLineExact},
      {"O'Brien'", true, kCaseLineExact},
      {"O'brien's", false, kCaseLineOneDiffers},
      {"o'brien's", false, kCaseLineSeveralDiffer},
      {"O'Briens", false, kCaseLineNotFound},
      {"London's", true, kCaseLineExact},
      {"Paris's", false, kCaseLineNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CAP_WrittenAsListed(list, c.word), c.listed) << c.word;
    int16_t code = -1;
    CAP_FindLineOfWord(list, c.word, &code);
    EXPECT_EQ(code, c.code) << c.word;
  }
  EXPECT_FALSE(CAP_WrittenAsListed(nullptr, "London"));
}

}  // namespace
