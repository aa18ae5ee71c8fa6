#include "modules/english/prefix_analysis.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "modules/english/correction_candidates.h"
#include "modules/english/morph_test_support.h"

namespace {

// Information bytes are written with bit 0x80 set, as the lexicon stores them.
std::string Info(uint8_t kinds, uint8_t sound, uint8_t join) {
  return std::string{'\t', static_cast<char>(0x80 | kinds), static_cast<char>(0x80 | sound),
                     static_cast<char>(0x80 | join), '\n'};
}
// Kinds of information byte 1.
constexpr uint8_t kNouns = 0x1, kVerbs = 0x2, kAdjectives = 0x4;

// The prefix block of the tests, in the order of the folded first characters:
//   an: adjectives, the rest begins with a vowel or 'h', no rule on joining;
//   ex: nouns, the rest begins with no vowel, a space required;
//   non: nouns and adjectives, a hyphen required;
//   re: verbs, solid only;  un: adjectives, no space.
std::string Block() {
  return "\x01" + ("an" + Info(kAdjectives, 1, 4)) + ("ex" + Info(kNouns, 2, 3)) +
         ("non" + Info(kNouns | kAdjectives, 0, 1)) + ("re" + Info(kVerbs, 0, 2)) +
         ("un" + Info(kAdjectives, 0, 0));
}

class PrefixTest : public enmorph::MorphTest {
 protected:
  void SetUp() override {
    enmorph::MorphTest::SetUp();
    bound::A2BP = entest::AppendWithFormat;
    const std::string block = Block();
    d0->prefixBlock = static_cast<char*>(std::malloc(block.size() + 1));
    std::memcpy(d0->prefixBlock, block.c_str(), block.size() + 1);
    // "nonboss" is also written solid: the hyphenated form has another spelling.
    enfix::DescriptorBuilder m(0, true);
    m.Add(d0->mainList, "nonboss", {enfix::kFxNoun, 0x01, 0x30});
    ASSERT_EQ(m.error(), "");
  }

  struct Answer {
    int32_t result;
    int16_t length;
    std::string codes;
  };
  Answer Run(const char* word, int16_t flags = 0, const char* block = nullptr) {
    uint8_t codes[kAnalysisListSize] = {};
    int16_t length = -1;
    const std::string before(word);
    const int32_t r = PxFd(d0, block, word, codes, &length, flags);
    EXPECT_EQ(before, word);
    return {r, length, enmorph::Records(codes)};
  }
};

TEST_F(PrefixTest, ResultClassesByPrefixRule) {
  struct Case {
    const char* label;
    const char* word;
    int32_t result;
    int16_t length;
  };
  const Case cases[] = {
      {"solid verb after a solid-only prefix", "rewalk", kPrefixAccepted, 2},
      {"hyphen where none is allowed", "re-walk", kPrefixHyphenNotAllowed, 2},
      {"space where none is allowed", "re walk", kPrefixSpaceNotAllowed, 2},
      {"hyphen required and absent", "nonhappy", kPrefixHyphenMissing, 3},
      {"hyphen required and present", "non-happy", kPrefixAccepted, 3},
      {"hyphenated, and also written solid", "non-boss", kPrefixOtherSpelling, 3},
      {"space required and absent", "exboss", kPrefixSpaceMissing, 2},
      {"space required and present", "ex boss", kPrefixAccepted, 2},
      {"no space after un", "un happy", kPrefixSpaceNotAllowed, 2},
      {"un with a hyphen is no fault", "un-happy", kPrefixAccepted, 2},
      {"the rest's kind is not allowed", "uncat", kPrefixNone, -1},
      {"the rest is unknown", "rezzzz", kPrefixNone, -1},
      {"vowel-or-h rule holds", "anhappy", kPrefixAccepted, 2},
      {"no vowel where one is asked", "annew", kPrefixNone, -1},
      {"a rest of two letters", "reye", kPrefixNone, -1},
      {"the word is a prefix", "non", kPrefixWholeWord, -1},
      {"no prefix begins the word", "cat", kPrefixNone, -1},
      {"the prefix compares lower-cased", "REwalk", kPrefixAccepted, 2},
  };
  for (const Case& c : cases) {
    const Answer a = Run(c.word);
    EXPECT_EQ(a.result, c.result) << c.label;
    EXPECT_EQ(a.length, c.length) << c.label;
  }
}

TEST_F(PrefixTest, AcceptedCodesAreAppendedWithTheSoundBit) {
  // Both begin with a consonant: the codes are the rest's.
  Answer a = Run("rewalk");
  EXPECT_EQ(a.codes.substr(0, 2), "81");
  EXPECT_EQ(a.codes.find("| 4"), std::string::npos) << a.codes;
  // "an" begins with a vowel, "happy" does not: bit 0x80 of the fourth byte is set.
  uint8_t codes[kAnalysisListSize] = {};
  ASSERT_EQ(PxFd(d0, nullptr, "anhappy", codes, nullptr, 0), kPrefixAccepted);
  ASSERT_EQ(codes[0], 1);
  EXPECT_EQ(codes[1], enfix::kFxAdjective);
  EXPECT_NE(codes[4] & kPrefixConsonantStart, 0);
  EXPECT_EQ(codes[5], 0) << "closing byte";
  // Only the allowed kinds are taken: "non" allows nouns and adjectives, not verbs.
  EXPECT_EQ(Run("non-walk").result, kPrefixNone);
}

TEST_F(PrefixTest, AFullCallerListStopsAt63Records) {
  uint8_t codes[kAnalysisListSize];
  std::memset(codes, 0xEE, sizeof codes);
  codes[0] = kAnalysisMaxRecords;
  codes[1 + kAnalysisMaxRecords * kAnalysisRecordSize] = 0;
  EXPECT_EQ(PxFd(d0, nullptr, "rewalk", codes, nullptr, 0), kPrefixAccepted);
  EXPECT_EQ(codes[0], kAnalysisMaxRecords);
  EXPECT_EQ(codes[1 + kAnalysisMaxRecords * kAnalysisRecordSize], 0);
  EXPECT_EQ(codes[2 + kAnalysisMaxRecords * kAnalysisRecordSize], 0xEE) << "written past";
}

TEST_F(PrefixTest, Flags) {
  // Length only: the last prefix found, at once.
  Answer a = Run("rezzzz", kPrefixLengthOnly);
  EXPECT_EQ(a.result, kPrefixAccepted);
  EXPECT_EQ(a.length, 2);
  EXPECT_EQ(Run("cat", kPrefixLengthOnly).result, kPrefixNone);
  // Capitals refused on request, unless allowed again.
  EXPECT_EQ(Run("Rewalk", kPrefixNoCapitals).result, kPrefixNone);
  EXPECT_EQ(Run("Rewalk", kPrefixNoCapitals | kPrefixCapitalsToo).result, kPrefixAccepted);
  // Failing prefixes counted in the high half.
  EXPECT_EQ(Run("uncat", kPrefixCountFailures).result, kPrefixNone + kPrefixFailureUnit);
  EXPECT_EQ(Run("rewalk", kPrefixCountFailures).result, kPrefixAccepted);
  // No look for the other spelling.
  EXPECT_EQ(Run("non-boss", kPrefixNoSpellings).result, kPrefixAccepted);
}

TEST_F(PrefixTest, ARestAfterASpaceFollowsTheCheckMarks) {
  d0->checkMarks[0] = 0x1;
  EXPECT_EQ(Run("ex boss").result, kPrefixNone);
  EXPECT_EQ(Run("ex boss", kPrefixLenient).result, kPrefixAccepted);
  EXPECT_EQ(Run("ex boss", kPrefixRetryLenient).result, kPrefixAccepted);
}

TEST_F(PrefixTest, BlocksThatFindNothing) {
  // The first line folds after the word's first letter: the search ends at once.
  const std::string late = "\x01zz" + Info(kVerbs, 0, 4);
  EXPECT_EQ(Run("rewalk", 0, late.c_str()).result, kPrefixNone);
  EXPECT_EQ(Run("rewalk", 0, "").result, kPrefixNone);
  EXPECT_EQ(Run("rewalk", 0, "\x01").result, kPrefixNone);
  // A line without its three information bytes is no prefix.
  EXPECT_EQ(Run("rewalk", 0, "\x01re\t\x80").result, kPrefixNone);
  std::free(d0->prefixBlock);
  d0->prefixBlock = nullptr;
  EXPECT_EQ(Run("rewalk").result, kPrefixNone);
  EXPECT_EQ(PxFd(d0, nullptr, nullptr, nullptr, nullptr, 0), kPrefixNone);
}

TEST_F(PrefixTest, WordAnalysisAsksThePrefixSearchWithItsFlag) {
  struct Case {
    const char* word;
    int32_t with;
  };
  const Case cases[] = {
      {"rewalk", kAnalysisKnown},
      {"nonhappy", kPrefixHyphenMissing},
      {"non-boss", kPrefixOtherSpelling},
  };
  for (const Case& c : cases) {
    char word[32];
    std::strcpy(word, c.word);
    uint8_t list[kAnalysisListSize] = {};
    uint8_t forms[kFormBytesSize] = {};
    EXPECT_NE(MORPH_AnalyseInDict(d0, word, list, forms, nullptr, kAnalysisCollect) & 0xFFFF,
              c.with)
        << c.word;
    EXPECT_EQ(MORPH_AnalyseInDict(d0, word, list, forms, nullptr,
                                  kAnalysisCollect | kAnalysisPrefixSearch) &
                  0xFFFF,
              c.with)
        << c.word;
    EXPECT_STREQ(word, c.word);
    if (c.with == kAnalysisKnown) {
      EXPECT_EQ(list[1], enfix::kFxVerb) << c.word;
    }
  }
  // Other answers of the prefix search leave the analysis as it was.
  char unknown[] = "zzzz";
  EXPECT_EQ(MORPH_AnalyseInDict(d0, unknown, nullptr, nullptr, nullptr, 0),
            MORPH_AnalyseInDict(d0, unknown, nullptr, nullptr, nullptr, kAnalysisPrefixSearch));
}

// Correction candidates that stand on the prefix search.
class PrefixFormsTest : public PrefixTest {
 protected:
  std::string Generate(const char* word, int16_t errorCode, int32_t flags, int16_t* code) {
    char buffer[64] = {};
    std::strcpy(buffer, word);
    entest::Buffer out;
    int32_t count = 0;
    *code = MORPH_GenerateForms(d0, buffer, "", flags, errorCode, &count, &out.tb);
    EXPECT_STREQ(buffer, word);
    return out.Text();
  }
};

TEST_F(PrefixFormsTest, RewritesAtTheListedPrefix) {
  struct Case {
    const char* label;
    const char* word;
    int16_t error;
    int32_t flags;
    const char* text;
    int16_t code;
  };
  const int16_t kStar = kFormsFound | kFormsDirectRewrite;
  const Case cases[] = {
      {"hyphen inserted after the prefix", "nonhappy", 50, 0, "\nnon-happy", kStar},
      {"hyphen in place of the space", "non happy", 50, 0, "\nnon-happy", kStar},
      {"no prefix: no rewrite", "happy", 50, 0, "", kFormsNothing},
      {"space turned into a hyphen, then removed", "un happy", 55, 0, "\nun-happy\nunhappy", kStar},
      {"the hyphen form is refused: only the join", "re walk", 55, 0, "\nrewalk", kStar},
      {"hyphen not allowed: removed", "re-walk", 51, kFormsRunEdits, "\nrewalk", kFormsEditsRan},
  };
  for (const Case& c : cases) {
    int16_t code = 0;
    EXPECT_EQ(Generate(c.word, c.error, c.flags, &code), c.text) << c.label;
    EXPECT_EQ(code, c.code) << c.label;
  }
}

TEST_F(PrefixFormsTest, PrefixRetryCorrectsTheRestBehindThePrefix) {
  int16_t code = 0;
  EXPECT_EQ(Generate("rewolk", 7, kFormsRunEdits, &code), "");
  EXPECT_EQ(code, kFormsNothing);
  EXPECT_EQ(Generate("rewolk", 7, kFormsRunEdits | kFormsPrefixRetry, &code), "\nrewalk");
  EXPECT_EQ(code, kFormsFound);
  // Only for error codes 7 and 8.
  EXPECT_EQ(Generate("rewolk", 3, kFormsRunEdits | kFormsPrefixRetry, &code), "");
  // A candidate the prefix refuses is not kept ("re" takes verbs only).
  EXPECT_EQ(Generate("recaz", 7, kFormsRunEdits | kFormsPrefixRetry, &code), "");
}

}  // namespace
