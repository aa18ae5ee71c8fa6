/*
 * Exercises the English candidate generator against the shared fixture. It covers direct rewrites
 * chosen by error code, case profiles and how they are applied, the listed-prefix index, the case
 * list, the edit passes, filtering, ranking and the merge over all open dictionaries. Each fixture
 * points bound::A2BP at the appending text routine before any engine call, and the edits fixture
 * also hooks bound::InTm to a counter and clears it on tear-down. Helpers copy the word into a
 * zero-filled writable buffer, call the engine and then compare the buffer with the word, so every
 * case also proves the word was put back. Output texts begin with a newline, so line counts
 * subtract the empty first entry.
 */
#include "modules/english/correction_candidates.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "modules/english/morph_forms_test_support.h"
#include "modules/english/morph_test_support.h"

namespace {

// The shared fixture with an A2BP that takes the "\n%s" formats.
class CandidatesTest : public enmorph::MorphTest {
 protected:
  // The base setup runs first so that its own A2BP setting is the one overwritten; the expected
  // texts below all rely on each candidate being appended as a newline followed by the line.
  void SetUp() override {
    enmorph::MorphTest::SetUp();
    bound::A2BP = entest::AppendWithFormat;
  }

  // One generation call's result: the code MORPH_GenerateForms answered, the count it wrote and
  // the accumulated output text.
  struct Generated {
    int16_t code;
    int32_t count;
    std::string text;
  };
  // Runs the generator on a writable copy and checks the caller's bytes are untouched.
  Generated Generate(const std::string& word, int16_t errorCode, int32_t flags = 0,
                     const char* context = "", DictDescriptor* d = nullptr) {
    // Zero-filled, so the copied word is NUL-terminated without an explicit terminator, and
    // std::string(buffer) later stops at that terminator.
    char buffer[300] = {};
    std::memcpy(buffer, word.data(), word.size());
    entest::Buffer out;
    int32_t count = 0;
    // A null descriptor argument falls back to d0, so most cases run against the fixture's default
    // descriptor.
    const int16_t code = MORPH_GenerateForms(d != nullptr ? d : d0, buffer, context, flags,
                                             errorCode, &count, &out.tb);
    // Checked after every call, so a rewrite that edits the word in place and does not restore it
    // fails whichever case caused it.
    EXPECT_EQ(std::string(buffer), word) << "the word was not restored";
    return {code, count, out.Text()};
  }
};

TEST_F(CandidatesTest, DirectRewritesByErrorCode) {
  struct Case {
    const char* label;
    const char* word;
    int16_t error;
    const char* text;
    int16_t code;
  };
  // Direct rewrites answer found plus the direct-rewrite bit. The case-list corrections with codes
  // 30 and 32 answer kFormsFound alone, and a code without a rewrite answers kFormsNothing with no
  // text.
  const int16_t kStar = kFormsFound | kFormsDirectRewrite;
  const Case cases[] = {
      {"leading apostrophe", "'hello", 11, "\nhello", kStar},
      {"leading hyphen", "-ish", 14, "\nish\n- ish", kStar},
      {"trailing apostrophe", "dogs'", 12, "\ndogs", kStar},
      {"trailing hyphen", "sugar-", 15, "\nsugar\nsugar -", kStar},
      {"first space only", "to day s", 16, "\ntoday s", kStar},
      {"hyphens to spaces", "well-known-ish", 17, "\nwell known ish", kStar},
      {"elision e", "l'homme", 19, "\nle homme", kStar},
      {"elision a", "l'amie", 20, "\nla amie", kStar},
      {"elision e then a", "l'un", 21, "\nle un\nla un", kStar},
      {"elision es", "d'habits", 22, "\ndes habits", kStar},
      {"elision keeps the capitals", "L'Homme", 19, "\nLe Homme", kStar},
      {"elision in capitals: only the first raised", "L'HOMME", 19, "\nLe HOMME", kStar},
      {"elision in capitals, both articles", "L'UN", 21, "\nLe UN\nLa UN", kStar},
      {"ordinal one", "1st", 25, "\n1er\n1re", kStar},
      {"ordinal one plural", "1sts", 25, "\n1ers\n1res", kStar},
      {"ordinal plural", "21ers", 25, "\n21es", kStar},
      {"ordinal", "12th", 25, "\n12e", kStar},
      {"ordinal without digits", "th", 25, "", kFormsNothing},
      {"digits for letters", "lOO", 26, "\n100", kStar},
      {"listed spelling", "LONDON", 30, "\nLondon", kFormsFound},
      {"listed spelling with a space", "new YORK", 32, "\nNew York", kFormsFound},
      {"capitals after the first lowered", "CAt", 30, "\nCat", kFormsFound},
      {"all capitals", "cat", 35, "\nCAT", kStar},
      {"first capital", "london", 36, "\nLondon", kStar},
      {"cut at the first space", "well done", 41, "\nwell", kStar},
      {"no space: the whole word", "well", 41, "\nwell", kStar},
      {"no direct rewrite", "cat", 3, "", kFormsNothing},
      {"one character has no remainder", "'", 11, "", kFormsNothing},
  };
  for (const Case& c : cases) {
    const Generated g = Generate(c.word, c.error);
    EXPECT_EQ(g.text, c.text) << c.label;
    EXPECT_EQ(g.code, c.code) << c.label;
    // The expected count is the number of lines minus the empty one before the first newline. For
    // example, "\nish\n- ish" splits into three entries, giving two candidates. An empty text
    // subtracts nothing because its first byte is the terminator, which also yields zero lines.
    EXPECT_EQ(g.count,
              static_cast<int32_t>(mftest::Lines(c.text).size()) - (c.text[0] == '\n' ? 1 : 0))
        << c.label;
  }
}

TEST_F(CandidatesTest, OverlongWordsAndMissingArgumentsFindNothing) {
  // A 101-character word finds nothing, even with code 11, which rewrites a shorter word.
  EXPECT_EQ(Generate(std::string(101, 'a'), 11).code, kFormsNothing);
  char word[] = "'cat";
  int32_t count = 0;
  // A null output buffer here, and a null descriptor on the next line, both answer kFormsNothing
  // rather than writing anything.
  EXPECT_EQ(MORPH_GenerateForms(d0, word, "", 0, 11, &count, nullptr), kFormsNothing);
  EXPECT_EQ(MORPH_GenerateForms(nullptr, word, "", 0, 11, &count, nullptr), kFormsNothing);
}

TEST_F(CandidatesTest, CaseProfileBitsAndLowering) {
  struct Case {
    const char* word;
    int32_t profile;
    int16_t answer;
  };
  // The profile marks capitals by position. The answer is 1 only for a capital after an apostrophe
  // or a hyphen, and a hyphen sets the same after-space bit as a space. A word with no lower-case
  // letter, such as "123", counts as all capitals.
  const Case cases[] = {
      {"cat", 0, 0},
      {"Cat", kProfileFirstCapital, 0},
      {"CAT", kProfileFirstCapital | kProfileAllCapitals, 0},
      {"l'Homme", kProfileAfterApostrophe, 1},
      {"new York", kProfileAfterSpace, 0},
      {"well-Known", kProfileAfterSpace, 1},
      {"123", kProfileAllCapitals, 0},
  };
  for (const Case& c : cases) {
    char word[32];
    std::strcpy(word, c.word);
    // Set to -1 first so that the expected 0 for "cat" shows the profile is overwritten, not
    // combined with its old value.
    int32_t profile = -1;
    EXPECT_EQ(MORPH_CaseProfile(word, &profile, 0), c.answer) << c.word;
    EXPECT_EQ(profile, c.profile) << c.word;
    EXPECT_STREQ(word, c.word);
  }
  char word[] = "New-York";
  int32_t profile = 0;
  // With kProfileLowerWord the word is lowered in place; the profile still records the first
  // capital and the capital after the hyphen, and the answer is 1 because of that hyphen.
  EXPECT_EQ(MORPH_CaseProfile(word, &profile, kProfileLowerWord), 1);
  EXPECT_STREQ(word, "new-york");
  EXPECT_EQ(profile, kProfileFirstCapital | kProfileAfterSpace);
}

TEST_F(CandidatesTest, ApplyingAProfileStopsAtASlashOrLineEnd) {
  struct Case {
    const char* text;
    int32_t profile;
    const char* result;
  };
  // The text is raised in place and returned. The first-capital bit raises the first letter, and
  // the all-capitals bit raises every later letter up to a slash or newline: "cat\ndog" with only
  // that bit gives "cAT\ndog".
  const Case cases[] = {
      {"cat", kProfileFirstCapital, "Cat"},
      {"cat/dog", kProfileFirstCapital | kProfileAllCapitals, "CAT/dog"},
      {"cat\ndog", kProfileAllCapitals, "cAT\ndog"},
      {"l'homme", kProfileAfterApostrophe, "l'Homme"},
      // the bit the profile sets for a capital after a space is the one applied
      {"new york", kProfileAfterSpace, "new York"},
      {"new york", 0x4, "new york"},
      {"", kProfileFirstCapital, ""},
  };
  for (const Case& c : cases) {
    char text[32];
    std::strcpy(text, c.text);
    EXPECT_STREQ(MORPH_ApplyCaseProfile(text, c.profile), c.result) << c.text;
  }
}

TEST_F(CandidatesTest, PrefixIndexOfTheListedPrefixes) {
  struct Case {
    const char* word;
    int16_t index;
  };
  // The answer is the 1-based position of an exact, case-sensitive whole-name match in
  // kListedPrefixes. A partial name ("arch"), a longer word ("reunion"), an unlisted spelling
  // ("neo"), an empty string or a string holding the separators all answer 0.
  const Case cases[] = {
      {"archi", 1},   {"demi", 2},    {"mi", 10},    {"micro", 11}, {"n\xE9o", 12},
      {"pr\xE9", 15}, {"re", 17},     {"r\xE9", 18}, {"vice", 24},  {"neo", 0},
      {"pre", 0},     {"0", 0},       {"", 0},       {"arch", 0},   {"archi/0/demi", 0},
      {"Archi", 0},   {"reunion", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MORPH_PrefixIndex(c.word), c.index) << c.word;
  // The table holds 24 names (one short of the count its description gives).
  // The accented names are Windows-1252 bytes.
  const std::string table = kListedPrefixes;
  EXPECT_NE(table.find(std::string("/n") + '\xE9' + "o/0/"), std::string::npos);
  EXPECT_NE(table.find(std::string("/pr") + '\xE9' + "/0/"), std::string::npos);
  EXPECT_NE(table.find(std::string("/r") + '\xE9' + "/0/"), std::string::npos);
  // Each name is followed by "/0/", so n names need two slashes apiece plus the opening one: 2n +
  // 1 in all.
  EXPECT_EQ(std::count(table.begin(), table.end(), '/'), 2 * kListedPrefixCount + 1);
}

// A case-insensitive match in the case list replaces the word with the listed spelling and answers
// 1; a word not listed is left byte for byte and answers 0.
TEST_F(CandidatesTest, ListedFormReplacesTheWordOnlyWhenListed) {
  char listed[] = "lONDON";
  EXPECT_EQ(MORPH_ListedForm(d0, listed), 1);
  EXPECT_STREQ(listed, "London");
  char other[] = "cAT";
  EXPECT_EQ(MORPH_ListedForm(d0, other), 0);
  EXPECT_STREQ(other, "cAT");
  EXPECT_EQ(MORPH_ListedForm(d1, other), 0);  // a dictionary without case list
}

int g_timeSlices = 0;
// Counts calls to the time-slice hook and checks that the generator passes two zero arguments to
// it.
int32_t CountTimeSlice(int32_t a, int32_t b) {
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  ++g_timeSlices;
  return 0;
}

class EditsTest : public CandidatesTest {
 protected:
  // The hook is installed after the base setup and the counter is reset, so each test counts only
  // its own passes; TearDown removes the hook so no later fixture calls it.
  void SetUp() override {
    CandidatesTest::SetUp();
    g_timeSlices = 0;
    bound::InTm = CountTimeSlice;
  }
  void TearDown() override {
    bound::InTm = nullptr;
    CandidatesTest::TearDown();
  }
  // The candidate lines of one pass, the caller's bytes checked after it.
  std::vector<std::string> Edits(const std::string& word, int32_t flags = 0) {
    char buffer[300] = {};
    std::memcpy(buffer, word.data(), word.size());
    entest::Buffer out;
    int32_t count = 0;
    // MORPH_EditCandidates answers 1 on every call in these tests, including when nothing near is
    // found.
    EXPECT_EQ(MORPH_EditCandidates(d0, buffer, &out.tb, &count, flags), 1);
    EXPECT_EQ(std::string(buffer), word) << "the word was not restored";
    std::vector<std::string> lines = mftest::Lines(out.Text());
    // The first entry is the empty one before the leading newline; it is dropped so the comparison
    // with the engine's count covers candidates only.
    if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    EXPECT_EQ(count, static_cast<int32_t>(lines.size())) << word;
    return lines;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(EditsTest, FirstPassFindsTheIntendedWord) {
  struct Case {
    const char* label;
    const char* word;
    const char* wanted;
  };
  const Case cases[] = {
      {"transposition", "wlak", "walk"},
      {"transposition at the end", "dgo", "dog"},
      {"transposition at the start", "act", "cat"},
      {"doubled consonant missing", "hapy", "happy"},
      {"doubled consonant at the end missing", "bos", "boss"},
      {"doubled consonant in excess", "catt", "cat"},
      {"letter missing", "sugr", "sugar"},
      {"letter in excess", "walke", "walk"},
      {"letter replaced", "cst", "cat"},
      {"inflected form", "wlaked", "walked"},
      {"capital kept", "Wlak", "Walk"},
      {"capitals kept", "WLAK", "WALK"},
      {"word itself in other capitals", "dOG", "dog"},
      {"doubled vowel kept for the matcher", "chilldren", "children"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Edits(c.word);
    EXPECT_TRUE(Has(lines, c.wanted)) << c.label << ": " << ::testing::PrintToString(lines);
  }
  // One slice per Edits call here: fourteen cases give fourteen hook calls.
  EXPECT_EQ(g_timeSlices, static_cast<int>(std::size(cases)));
}

TEST_F(EditsTest, NothingNearWritesNothing) { EXPECT_TRUE(Edits("xqzvw").empty()); }

TEST_F(EditsTest, SecondPassUsesTheAlternativeListAndItsFormBytes) {
  struct Case {
    const char* word;
    const char* wanted;
  };
  const Case cases[] = {
      {"brevoarn", "brevoran"},  // 0x40: the listed form (none listed: as found)
      {"zrop", "Zorp"},          // 0x80: first letter capital
      {"quxu", "QUUX"},          // 0xC0: all capitals
      {"ZROP", "ZORP"},          // the word's capitals kept with 0x80
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Edits(c.word, kEditsSecondPass);
    EXPECT_TRUE(Has(lines, c.wanted)) << c.word << ": " << ::testing::PrintToString(lines);
    // Each wanted word is absent from the first pass, so the alternative list is read only when
    // kEditsSecondPass is given.
    EXPECT_FALSE(Has(Edits(c.word), c.wanted)) << c.word << ": first pass";
  }
}

TEST_F(EditsTest, SecondPassSplitsTwoWordsRunTogether) {
  EXPECT_TRUE(Has(Edits("catdog", kEditsSecondPass), "cat dog"));
  EXPECT_TRUE(Has(Edits("Catdog", kEditsSecondPass), "Cat dog"));
  // Splitting a run-together word happens only in the second pass and is turned off by
  // kEditsNoSplit; kEditsNoHyphenSplit separately turns off the split at a hyphen.
  EXPECT_FALSE(Has(Edits("catdog", kEditsSecondPass | kEditsNoSplit), "cat dog"));
  EXPECT_FALSE(Has(Edits("catdog"), "cat dog"));  // first pass: no split
  // Parts at a hyphen, unless the left part is a listed prefix.
  EXPECT_TRUE(Has(Edits("cat-dog", kEditsSecondPass), "cat dog"));
  EXPECT_FALSE(Has(Edits("cat-dog", kEditsSecondPass | kEditsNoHyphenSplit), "cat dog"));
}

TEST_F(EditsTest, TestersWriteNothingWithoutTheirList) {
  entest::Buffer out;
  // d1's main list yields "zebu" to MORPH_TestCandidates, while the alternative tester answers 0
  // and writes nothing.
  EXPECT_EQ(MORPH_TestCandidatesAlt(d1, "zebu", 0, &out.tb, kTesterFlags), 0);
  EXPECT_EQ(MORPH_TestCandidates(d1, "zebu", 0, &out.tb, kTesterFlags), 1);
  EXPECT_EQ(out.Text(), "\nzebu");
  WordList* main = d1->mainList;
  d1->mainList = nullptr;
  EXPECT_EQ(MORPH_TestCandidates(d1, "zebu", 0, &out.tb, kTesterFlags), 0);
  // The main list is put back so the descriptor is whole again when the fixture is torn down.
  d1->mainList = main;
}

TEST_F(EditsTest, JointsAreWrittenWithHyphens) {
  // The main list stores the compound as "sugar+plum"; the candidate is written with a hyphen at
  // the joint instead.
  const std::vector<std::string> lines = Edits("sugar-plum");
  EXPECT_TRUE(Has(lines, "sugar-plum")) << ::testing::PrintToString(lines);
  EXPECT_FALSE(Has(lines, "sugar+plum"));
}

std::string Filtered(DictDescriptor* d, const std::string& text, int16_t errorCode,
                     int32_t prefixLength = 0, int32_t* kept = nullptr, const char* word = "x") {
  entest::Buffer b;
  entest::AppendBytes(&b.tb, text.data(), static_cast<int32_t>(text.size()));
  // The filter rewrites the buffer in place and answers the number of lines it kept, which the
  // helper hands back through kept.
  const int32_t n = MORPH_FilterCandidates(d, &b.tb, 9, errorCode, word, "", 0, 1000, prefixLength);
  if (kept != nullptr) *kept = n;
  return b.Text();
}

TEST_F(CandidatesTest, FilterDropsRepeatsAndWhatTheErrorCodeRulesOut) {
  struct Case {
    const char* label;
    const char* text;
    int16_t error;
    int32_t prefixLength;
    const char* result;
  };
  const Case cases[] = {
      {"repeats", "\ncat\ndog\ncat\ndog", 3, 0, "\ncat\ndog"},
      {"one character lines for 24", "\nx\ncat\ny", 24, 0, "\ncat"},
      {"one character lines otherwise", "\nx\ncat", 3, 0, "\nx\ncat"},
      {"spaced after its hyphenated form", "\nwell-known\nwell known", 3, 0, "\nwell-known"},
      {"spaced after its joined form", "\ncatdog\ncat dog", 3, 0, "\ncatdog"},
      {"spaced first: both stay", "\ncat dog\ncatdog", 3, 0, "\ncat dog\ncatdog"},
      {"space within the prefix", "\nre do\nredo", 3, 2, "\nredo"},
      {"space beyond the prefix", "\nre do\nredo", 3, 1, "\nre do\nredo"},
      {"code 46 keeps spaced lines", "\nwell-known\nwell known", 46, 0, "\nwell-known\nwell known"},
      {"empty", "", 3, 0, ""},
  };
  for (const Case& c : cases) {
    int32_t kept = -1;
    EXPECT_EQ(Filtered(d0, c.text, c.error, c.prefixLength, &kept), c.result) << c.label;
    EXPECT_EQ(kept,
              static_cast<int32_t>(mftest::Lines(c.result).size()) - (c.result[0] == '\n' ? 1 : 0))
        << c.label;
  }
  // The spaced line that is the word itself in other capitals stays.
  EXPECT_EQ(Filtered(d0, "\nnewyork\nNew York", 3, 0, nullptr, "new york"), "\nnewyork\nNew York");
}

std::string Ranked(const char* word, const std::string& lines, int32_t flags, int32_t* count) {
  entest::Buffer source, out;
  entest::AppendBytes(&source.tb, lines.data(), static_cast<int32_t>(lines.size()));
  // The ranked lines go to a separate output buffer, and count receives the number of candidates
  // without any "-" separator line.
  MORPH_RankCandidates(word, &source.tb, count, &out.tb, flags);
  return out.Text();
}

TEST_F(CandidatesTest, RankingByTheFourKeys) {
  int32_t count = 0;
  // à differs only by an accent (1), é by the accent of an e (2), ff by a repeat (3); the
  // spaced line goes last with flag 2; with flag 8 a "-" follows the best rank.
  const std::string lines =
      "\ncafes\ncaf\xE9\ncaffe\nc\xE0"
      "fe\nca fe";
  // The first rank holds only the accent-only difference, so the separator follows it; "cafes"
  // comes after the repeat and the spaced line ends the list. Six output lines give a count of
  // five because "-" is not counted.
  EXPECT_EQ(Ranked("cafe", lines, kRankSpacedLast | kRankSeparator, &count),
            "\nc\xE0"
            "fe\n-\ncaf\xE9\ncaffe\ncafes\nca fe");
  EXPECT_EQ(count, 5);
  // Without flags the order here is unchanged; only the separator disappears.
  EXPECT_EQ(Ranked("cafe", lines, 0, &count),
            "\nc\xE0"
            "fe\ncaf\xE9\ncaffe\ncafes\nca fe");
  // Capitals last with flag 1; spaced lines dropped for a hyphenated word with flag 4.
  EXPECT_EQ(Ranked("cat", "\nCat\ncats\ncat", kRankCapitalsLast, &count), "\ncat\ncats\nCat");
  // The word holds a hyphen, so kRankDropSpacedForHyphened removes "well known" and one candidate
  // is left.
  EXPECT_EQ(Ranked("well-known", "\nwell known\nwellknown", kRankDropSpacedForHyphened, &count),
            "\nwellknown");
  EXPECT_EQ(count, 1);
  // A single rank: no separator.
  EXPECT_EQ(Ranked("cat", "\ncats\ncots", kRankSeparator, &count), "\ncats\ncots");
  EXPECT_EQ(count, 2);
}

TEST_F(CandidatesTest, GenerationRunsTheEditsFiltersAndRanks) {
  Generated g = Generate("wlak", 3, kFormsRunEdits);
  EXPECT_EQ(g.code, kFormsEditsRan);
  std::vector<std::string> lines = mftest::Lines(g.text);
  // With kFormsRunEdits the generator runs the edit passes, filters and ranks the result, and
  // answers kFormsEditsRan; the set comparison proves no line is repeated.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "walk"), lines.end()) << g.text;
  std::set<std::string> distinct(lines.begin(), lines.end());
  EXPECT_EQ(distinct.size(), lines.size()) << g.text;
  EXPECT_EQ(g.count, static_cast<int32_t>(lines.size()) - 1);

  // Settling: with candidates, kFormsSettle turns the answer into kFormsFound; with none, the
  // default is kFormsNothing unless kFormsNoSettle keeps kFormsEditsRan.
  EXPECT_EQ(Generate("wlak", 3, kFormsRunEdits | kFormsSettle).code, kFormsFound);
  EXPECT_EQ(Generate("xqzvw", 3, kFormsRunEdits).code, kFormsNothing);
  EXPECT_EQ(Generate("xqzvw", 3, kFormsRunEdits | kFormsNoSettle).code, kFormsEditsRan);
  EXPECT_EQ(Generate("wlak", 3, 0).code, kFormsNothing);  // no edits asked for

  // Two words run together, found by the second pass (the dictionary has an alternative list).
  g = Generate("catdog", 3, kFormsRunEdits);
  lines = mftest::Lines(g.text);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "cat dog"), lines.end()) << g.text;
  // kFormsNoSecondPass stops before the split pass, so "cat dog" is not produced.
  g = Generate("catdog", 3, kFormsRunEdits | kFormsNoSecondPass);
  lines = mftest::Lines(g.text);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "cat dog"), lines.end()) << g.text;
  // A personal word through the second pass, in the capitals of its form byte.
  g = Generate("zrop", 3, kFormsRunEdits);
  lines = mftest::Lines(g.text);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Zorp"), lines.end()) << g.text;
  // The word's capitals do not make its candidates unknown.
  g = Generate("Wlak", 3, kFormsRunEdits);
  lines = mftest::Lines(g.text);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Walk"), lines.end()) << g.text;
}

// Result of one generation over all open dictionaries, with count compared to the lines left after
// the empty first entry is removed.
struct AllDicts {
  int16_t code;
  int32_t count;
  std::vector<std::string> lines;  // without the text's leading empty line
};
// Like Generate, but through MORPH_FormsInOpenDicts; given pre-fills the output so the merge's
// handling of lines already present can be checked.
AllDicts FormsInAll(const std::string& word, int16_t errorCode, int32_t flags,
                    const std::string& given = "") {
  char buffer[300] = {};
  std::memcpy(buffer, word.data(), word.size());
  entest::Buffer out;
  if (!given.empty())
    entest::AppendBytes(&out.tb, given.data(), static_cast<int32_t>(given.size()));
  // Set to -1 so a call that never writes the count cannot pass the later equality checks by
  // chance.
  int32_t count = -1;
  const int16_t code = MORPH_FormsInOpenDicts(buffer, "", flags, errorCode, &count, &out.tb);
  EXPECT_EQ(std::string(buffer), word) << "the word was not restored";
  std::vector<std::string> lines = mftest::Lines(out.Text());
  if (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  return {code, count, lines};
}

TEST_F(CandidatesTest, FormsOverAllDictionariesMergeWithoutRepeats) {
  struct Case {
    const char* word;
    const char* wanted;
  };
  const Case cases[] = {
      {"wlak", "walk"},  // dictionary 0
      {"zbeu", "zebu"},  // dictionary 1 (user dictionary)
      {"cta", "cat"},    // both: written once
      {"Zrop", "Zorp"},  // the alternative list of dictionary 0
      {"bos", "boss"},   // a doubled consonant restored
  };
  for (const Case& c : cases) {
    const AllDicts r = FormsInAll(c.word, 3, kFormsRunEdits);
    EXPECT_EQ(r.code, kFormsEditsRan) << c.word;
    // Each wanted line appears exactly once even where both dictionaries produce it, and count
    // matches the merged lines, so repeats are neither written nor counted.
    EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), c.wanted), 1)
        << c.word << ": " << ::testing::PrintToString(r.lines);
    EXPECT_EQ(r.count, static_cast<int32_t>(r.lines.size())) << c.word;
  }
  // A line the caller's text already holds is not appended again.
  const AllDicts r = FormsInAll("wlak", 3, kFormsRunEdits, "\nwalk");
  EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), "walk"), 1)
      << ::testing::PrintToString(r.lines);
  // Nothing near anywhere.
  const AllDicts none = FormsInAll("xqzvw", 3, kFormsRunEdits);
  // The user dictionary's code is not settled: the edits ran (2) is the smallest.
  EXPECT_EQ(none.code, kFormsEditsRan);
  EXPECT_TRUE(none.lines.empty());
  EXPECT_EQ(none.count, 0);
}

TEST_F(CandidatesTest, FormsOverAllDictionariesKeepDirectRewrites) {
  struct Case {
    const char* word;
    int16_t error;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"well-known", 17, {"well known"}},  // spaced, for a hyphenated word: still kept
      {"-ish", 14, {"ish", "- ish"}},
      {"sugar-", 15, {"sugar", "sugar -"}},
      {"'hello", 11, {"hello"}},
  };
  for (const Case& c : cases) {
    const AllDicts r = FormsInAll(c.word, c.error, kFormsRunEdits);
    // Direct rewrites pass through the merge with both the found and direct-rewrite bits and in
    // their generated order.
    EXPECT_EQ(r.code, kFormsFound | kFormsDirectRewrite) << c.word;
    EXPECT_EQ(r.lines, c.lines) << c.word;
    EXPECT_EQ(r.count, static_cast<int32_t>(c.lines.size())) << c.word;
  }
}

}  // namespace
