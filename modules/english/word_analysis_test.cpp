#include "modules/english/word_analysis.h"

#include <string>

#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/morph_test_support.h"

namespace {

using enmorph::MorphTest;
using enmorph::Records;

struct Outcome {
  int32_t result;
  std::string records;
  std::string forms;
};

// Analyses a writable copy of the word and checks that the copy comes back unchanged.
Outcome Analyse(DictDescriptor* d, const std::string& word, uint32_t flags) {
  char buffer[300] = {};
  std::memcpy(buffer, word.data(), word.size());
  uint8_t list[kAnalysisListSize];
  std::memset(list, 0xEE, sizeof list);
  uint8_t forms[kFormBytesSize] = {};
  int32_t consumed = 0;
  const int32_t r = MORPH_AnalyseInDict(d, buffer, list, forms, &consumed, flags);
  EXPECT_EQ(std::string(buffer), word) << "the word was not restored";
  EXPECT_EQ(buffer[word.size()], 0);
  Outcome o{r, "", ""};
  if (list[0] != 0xEE && list[0] <= kAnalysisMaxRecords) {
    o.records = Records(list);
    o.forms = entest::Hex(forms, list[0]);
    EXPECT_EQ(list[1 + list[0] * kAnalysisRecordSize], 0) << word << ": no closing byte";
  }
  return o;
}

TEST_F(MorphTest, CollectsTheAnalysesOfKnownWords) {
  const struct {
    const char* word;
    int32_t result;
    const char* records;
    const char* forms;
  } cases[] = {
      // Found whole: the '.' branch expands the code.
      {"walk", 6, "81 01 00 04 | 81 02 00 04", "01 01"},
      {"cat", 6, "41 01 00 08", "02"},
      {"thou", 6, "22 01 00 00", "0A"},      // sub-code 06 has its '.' entry
      {"children", 6, "FD 42 07 00", "11"},  // a single complete form
      {"went", 6, "01 04 81 80", "10"},      // the reference list, bit 7 of the flag
      {"london", 6, "C1 01 01 00", "0B"},    // above the '.' codes but below the last
      {"sugar+plum", 6, "C2 02 08 00", "0F"},
      {"new york", 6, "C1 01 01 00", "0C"},
      // Endings, shortest first.
      {"walks", 6, "81 03 00 04", "01"},
      {"walked", 6, "81 05 00 04", "01"},
      {"walking", 6, "81 06 00 04", "01"},
      {"cats", 6, "41 02 00 08", "02"},
      {"newer", 6, "11 02 00 00", "06"},
      // Restricted entries alone make no record and no known word.
      {"ye", 0, "", ""},
      {"thee", 0, "", ""},
      // Not found.
      {"wal", 2, "", ""},
      {"xyz", 4, "", ""},
      {"zzz", 5, "", ""},
      {"walkz", 1, "", ""},
  };
  for (const auto& c : cases) {
    const Outcome o = Analyse(d0, c.word, kAnalysisCollect | kAnalysisNoVariants);
    EXPECT_EQ(o.result, c.result) << c.word;
    EXPECT_EQ(o.records, c.records) << c.word;
    EXPECT_EQ(o.forms, c.forms) << c.word;
  }
  EXPECT_EQ(d0->summary[0], 0x02);  // the OR of the entry flags of the last records made
}

// The ending stage keeps what it read of the termination list; a list that changed is read
// again, and a word of two codes takes each code's endings, the stem's entries in their order.
TEST_F(MorphTest, EndingsFollowTheTerminationListAsItChanges) {
  const uint32_t flags = kAnalysisCollect | kAnalysisNoVariants;
  EXPECT_EQ(Analyse(d0, "cats", flags).records, "41 02 00 08");
  EXPECT_EQ(Analyse(d0, "walker", flags).result, 1);
  EXPECT_EQ(Analyse(d0, "dogs", flags).records, "41 02 00 00");

  // "er" as a verb's ending, and "dog" a verb too: both walks again, in the new list.
  const uint8_t verbEr[] = {enfix::kFxVerb, 0x07};
  ASSERT_GT(WdAd(d0->list0x2, "re", verbEr, nullptr, 0), 0);
  const uint8_t verbDog[] = {enfix::kFxVerb, 0x00, 0x01, 0x13};
  ASSERT_GT(WdAd(d0->mainList, "dog", verbDog, nullptr, 0), 0);
  const Outcome walker = Analyse(d0, "walker", flags);
  EXPECT_EQ(walker.result, 6);
  EXPECT_EQ(walker.records, "81 07 00 04");
  const Outcome dogs = Analyse(d0, "dogs", flags);
  EXPECT_EQ(dogs.records, "41 02 00 00 | 81 03 00 00");
  EXPECT_EQ(dogs.forms, "03 13");
  EXPECT_EQ(Analyse(d0, "cats", flags).records, "41 02 00 08");
}

TEST_F(MorphTest, WithoutCollectingOneAcceptableEntryIsEnough) {
  const struct {
    const char* word;
    int32_t result;
  } cases[] = {
      {"walk", 6}, {"walked", 6}, {"thou", 6}, {"thee", 0}, {"ye", 0}, {"xyz", 4},
  };
  for (const auto& c : cases) {
    char word[32];
    std::strcpy(word, c.word);
    EXPECT_EQ(MORPH_AnalyseInDict(d0, word, nullptr, nullptr, nullptr, kAnalysisNoVariants),
              c.result)
        << c.word;
  }
}

TEST_F(MorphTest, SubCodesAndEndingLengthOnRequest) {
  EXPECT_EQ(Analyse(d0, "thou", kAnalysisCollect | kAnalysisSubCodes).records, "22 01 06 00");
  EXPECT_EQ(Analyse(d0, "walked", kAnalysisCollect | kAnalysisSubCodes).records, "81 05 00 04");
}

TEST_F(MorphTest, HintIsTheNextCharacterOfTheList) {
  const struct {
    const char* word;
    int32_t result;
  } cases[] = {
      {"wal", 2 | 'k' << 16},
      {"new", 6 | ' ' << 16},
      {"well", 6 | '-' << 16},
      {"cat", 6},
      {"xyz", 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Analyse(d0, c.word, kAnalysisHint | kAnalysisNoVariants).result, c.result) << c.word;
}

TEST_F(MorphTest, VariantsOfUnknownWords) {
  const struct {
    const char* word;
    int32_t result;
    const char* records;
  } cases[] = {
      {"'tis", 11, ""},
      {"cats'", 6, "41 02 00 08"},  // only the noun records are kept
      {"walks'", 96, ""},
      {"walk'", 12, "81 01 00 04 | 81 02 00 04"},
      {"xyz'", 9, ""},
      {"dog's", 6, "41 01 00 00"},
      {"boss's", 96, "41 01 00 00"},  // the part's analyses stay
      {"walk's", 96, ""},
      {"xyz's", 9, ""},
      {"-cat", 14, ""},
      {"cat-", 15, ""},
      {"---", 6, ""},
      {"well-known", 6, "11 01 00 00"},
      {"cat-dog", 6, "41 01 00 00"},
      {"sugar-plum", 13, "C2 02 08 00"},
      {"colour", 97, "41 01 00 00"},
      {"colours", 97, "41 02 00 00"},
      // with a capital first or all in capitals, as their small-letter form; not in other
      // capitals
      {"Colour", 97, "41 01 00 00"},
      {"COLOURS", 97, "41 02 00 00"},
      {"CoLour", 5, ""},
      // the other dialect's spelling in either part makes the word that dialect's
      {"cat-colour", 97, "41 01 00 00"},
      {"colour-cat", 97, "41 01 00 08"},
  };
  for (const auto& c : cases) {
    const Outcome o = Analyse(d0, c.word, kAnalysisCollect);
    EXPECT_EQ(o.result, c.result) << c.word;
    if (c.result == 6 || c.result == 97 || c.result == 13 || *c.records != 0) {
      EXPECT_EQ(o.records, c.records) << c.word;
    }
  }
}

TEST_F(MorphTest, ForcedListsAndMissingLists) {
  EXPECT_EQ(Analyse(d0, "colour", kAnalysisCollect | kAnalysisVariantList).result, 6);
  EXPECT_EQ(Analyse(d0, "cat", kAnalysisCollect | kAnalysisVariantList).result, 4);
  const Outcome alt = Analyse(d0, "quux", kAnalysisCollect | kAnalysisAlternativeList);
  EXPECT_EQ(alt.result, 6);
  EXPECT_EQ(alt.forms, "C0");
  d0->summary[0] = 0x55;
  Analyse(d0, "zorp", kAnalysisCollect | kAnalysisAlternativeList);
  EXPECT_EQ(d0->summary[0], 0x55);  // the alternative list leaves the summary alone
  // Only descriptor 0 has an alternative list; dictionary 1 has no variant list.
  EXPECT_EQ(Analyse(d1, "zebu", kAnalysisCollect | kAnalysisAlternativeList).result, 7);
  EXPECT_EQ(Analyse(d1, "zebu", kAnalysisCollect | kAnalysisVariantList).result, 7);
  EXPECT_EQ(MORPH_AlternativeList(d0), d0->userList1);
  EXPECT_EQ(MORPH_AlternativeList(d1), nullptr);
}

TEST_F(MorphTest, ADictionaryWithoutTerminationsGivesPlainRecords) {
  // {0, code, next byte, 0x80 when the word takes elision}
  EXPECT_EQ(Analyse(d1, "zebu", kAnalysisCollect).records, "00 41 01 00");
  DictDescriptor* d = d1;
  enfix::DescriptorBuilder b(1, true);
  b.Add(d->mainList, "apple", {0x41, 0x01, 0x00});
  EXPECT_EQ(Analyse(d, "apple", kAnalysisCollect).records, "00 41 01 80");
}

TEST_F(MorphTest, ListsStopAtSixtyThreeRecords) {
  enfix::DescriptorBuilder b(1, true);
  for (int code = 0x20; code < 0x20 + 70; ++code)
    b.Add(d1->mainList, "many", {static_cast<uint8_t>(code), 0x01, 0x00});
  ASSERT_EQ(b.error(), "");
  uint8_t list[kAnalysisListSize];
  std::memset(list, 0xEE, sizeof list);
  char word[] = "many";
  EXPECT_EQ(MORPH_AnalyseInDict(d1, word, list, nullptr, nullptr, kAnalysisCollect), 6);
  EXPECT_EQ(list[0], kAnalysisMaxRecords);
  EXPECT_EQ(list[1 + kAnalysisMaxRecords * kAnalysisRecordSize], 0);
  EXPECT_EQ(list[254], 0xEE);
}

TEST_F(MorphTest, TextModeWalksPastTheWordUpToTheLimit) {
  char text[] = "new york is";
  text[3] = 0;
  uint8_t list[kAnalysisListSize];
  int32_t consumed = 0;
  d0->textLimit = text + 11;
  EXPECT_EQ(
      MORPH_AnalyseInDict(d0, text, list, nullptr, &consumed, kAnalysisCollect | kAnalysisTextMode),
      6);
  EXPECT_EQ(consumed, 8);
  EXPECT_EQ(Records(list), "C1 01 01 00");
  EXPECT_EQ(text[3], 0);
  // The limit ends the run: "new" alone.
  d0->textLimit = text + 5;
  consumed = 0;
  EXPECT_EQ(
      MORPH_AnalyseInDict(d0, text, list, nullptr, &consumed, kAnalysisCollect | kAnalysisTextMode),
      6);
  EXPECT_EQ(consumed, 3);
  EXPECT_EQ(Records(list), "11 01 00 00");
  // Without a limit the word's zero ends it.
  d0->textLimit = nullptr;
  consumed = 0;
  EXPECT_EQ(
      MORPH_AnalyseInDict(d0, text, list, nullptr, &consumed, kAnalysisCollect | kAnalysisTextMode),
      6);
  EXPECT_EQ(consumed, 3);
  // The consumed cell may be absent.
  d0->textLimit = text + 11;
  EXPECT_EQ(
      MORPH_AnalyseInDict(d0, text, list, nullptr, nullptr, kAnalysisCollect | kAnalysisTextMode),
      6);
}

TEST_F(MorphTest, WordsOfAHundredCharactersAreNotFound) {
  const std::string longWord(120, 'a');
  EXPECT_EQ(Analyse(d0, longWord, kAnalysisCollect).result, 1);
  EXPECT_EQ(Analyse(d0, longWord + "-" + longWord, kAnalysisCollect).result, 1);
  EXPECT_EQ(Analyse(d0, "", kAnalysisCollect).result, 1);
}

// ---- The descriptor callback.

int32_t g_answer = 0;
int32_t g_selector = 0;
std::string g_text;
int32_t Answer(const char* text, const uint8_t*, int32_t selector) {
  g_text = text;
  g_selector = selector;
  return g_answer;
}

TEST_F(MorphTest, DescriptorCallbackAnswers) {
  d1->validator = Answer;
  const struct {
    int32_t answer;
    int32_t result;
    int32_t consumed;
  } cases[] = {{0, 7, 0}, {1, 6, 0x10000}, {2, 6, 0x20000}, {3, 38, 0}, {4, 6, 0}};
  for (const auto& c : cases) {
    g_answer = c.answer;
    char word[] = "zebu";
    uint8_t list[kAnalysisListSize];
    int32_t consumed = 0;
    EXPECT_EQ(MORPH_AnalyseInDict(d1, word, list, nullptr, &consumed, kAnalysisCollect), c.result)
        << c.answer;
    EXPECT_EQ(consumed, c.consumed) << c.answer;
    EXPECT_EQ(g_selector, 0x10000 + (1 << 8));
    // A null consumed cell is allowed.
    EXPECT_EQ(MORPH_AnalyseInDict(d1, word, list, nullptr, nullptr, kAnalysisCollect), c.result);
    g_selector = -1;
    EXPECT_EQ(MORPH_AnalyseInDict(d1, word, list, nullptr, nullptr,
                                  kAnalysisCollect | kAnalysisNoCallback),
              6);
    EXPECT_EQ(g_selector, -1);
  }
}

TEST_F(MorphTest, OldUserListsGiveCapitalisedWordsTheCodeFive) {
  d1->validator = Answer;
  g_answer = 4;
  enfix::DescriptorBuilder b(1, true);
  d1->mainList->version = 28;
  char word[] = "Tristan";
  uint8_t list[kAnalysisListSize];
  EXPECT_EQ(MORPH_AnalyseInDict(d1, word, list, nullptr, nullptr, kAnalysisCollect), 6);
  EXPECT_EQ(Records(list), "05 00 00 00");
  d1->mainList->version = 31;
  EXPECT_EQ(MORPH_AnalyseInDict(d1, word, list, nullptr, nullptr, kAnalysisCollect), 6);
  EXPECT_EQ(Records(list), "00 41 01 00");
}

TEST_F(MorphTest, DefaultFilterChecksTheCaseOfMarkedCodes) {
  d0->validator = MORPH_DefaultAnalysisFilter;
  uint8_t list[kAnalysisListSize];
  char word[] = "london";
  EXPECT_EQ(MORPH_AnalyseInDict(d0, word, list, nullptr, nullptr, kAnalysisCollect), 38);
  EXPECT_EQ(Records(list), "C1 01 81 00");  // the mismatch bit in byte 2
  // Table: the word, a record's code and expected class, the answer.
  const struct {
    const char* text;
    uint8_t code, expected;
    int32_t answer;
    uint8_t byte2After;
  } cases[] = {
      {"London", 0xC1, 1, kFilterMatched, 1},
      {"LONDON", 0xC1, 1, kFilterMatched, 1},  // all capitals always match
      {"London", 0xC1, 0, kFilterMatched, 0},  // class 1 for an expected 0 is tolerated
      {"london", 0xC1, 1, kFilterWrongCase, 0x81},
      {"London", 0x41, 0, kFilterNoMarks, 0},  // no marked code
  };
  for (const auto& c : cases) {
    uint8_t l[kAnalysisListSize] = {1, c.code, 0x01, c.expected, 0x00, 0};
    EXPECT_EQ(MORPH_DefaultAnalysisFilter(c.text, l, 0), c.answer) << c.text;
    EXPECT_EQ(l[3], c.byte2After) << c.text;
  }
  // A marked record and an unmarked one: the unmarked one counts as a match.
  uint8_t two[kAnalysisListSize] = {2, 0xC1, 1, 1, 0, 0x41, 1, 0, 0, 0};
  EXPECT_EQ(MORPH_DefaultAnalysisFilter("london", two, 0), kFilterMatched);
  EXPECT_EQ(two[3], 0x81);
}

TEST_F(MorphTest, DefaultFilterValueTable) {
  uint8_t values[256] = {};
  values[7] = 1;
  d0->hostCodeTable = values;
  d0->kindAndFlags = static_cast<int16_t>(d0->kindAndFlags | kDictExtraBytes);
  uint8_t list[kAnalysisListSize] = {1, 0x41, 1, 0, 0, 0};
  EXPECT_EQ(MORPH_DefaultAnalysisFilter("cat", list, 0), kFilterReject);
  EXPECT_EQ(MORPH_DefaultAnalysisFilter("cat", list, 7 << 24), kFilterNoMarks);
  d0->hostCodeTable = nullptr;
}

TEST_F(MorphTest, DefaultFilterCorrectsTheCaseFromTheCaseList) {
  char text[] = "london\nrest";
  uint8_t list[kAnalysisListSize] = {1, 0xC1, 1, 1, 25, 0};
  EXPECT_EQ(MORPH_DefaultAnalysisFilter(text, list, kFilterCorrectCase), kFilterMatched);
  EXPECT_EQ(std::string(text), "London\nrest");
  // Without analyses the word is analysed: 38, but byte 3 is 0, so nothing changes.
  d0->validator = MORPH_DefaultAnalysisFilter;
  char again[] = "london\n";
  MORPH_DefaultAnalysisFilter(again, nullptr, kFilterCorrectCase);
  EXPECT_EQ(std::string(again), "london\n");
}

TEST(Elision, VowelsHAndY) {
  const struct {
    const char* word;
    int16_t h, un, answer;
  } cases[] = {
      {"apple", 0, 0, 1}, {"\xE9t\xE9", 0, 0, 1}, {"homme", 0, 0, 1},  {"homme", 1, 0, 0},
      {"yeux", 0, 0, 1},  {"ypsilon", 0, 0, 1},   {"yaourt", 0, 0, 0}, {"table", 0, 0, 0},
      {"oui", 0, 0, 0},   {"onze", 0, 0, 0},      {"un", 0, 0, 1},     {"un", 0, 1, 0},
      {"", 0, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(MORPH_TakesElision(c.word, c.h, c.un), c.answer) << c.word;
}

TEST_F(MorphTest, ReferenceAnalyses) {
  uint8_t out[kAnalysisListSize];
  EXPECT_EQ(MORPH_ReferenceAnalyses(d0->list0x4, "went", out), 6);
  EXPECT_EQ(Records(out), "01 04 81 00");
  EXPECT_EQ(out[5], 0x10);  // the OR of the entries' fourth bytes
  EXPECT_EQ(MORPH_ReferenceAnalyses(d0->list0x4, "wen", out), 2);
  EXPECT_EQ(MORPH_ReferenceAnalyses(nullptr, "went", out), 1);
}

}  // namespace
