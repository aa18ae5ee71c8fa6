#include "modules/english/fuzzy_match.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/morph_forms_test_support.h"
#include "modules/wordlist/word_list_nodes.h"

namespace {

using mftest::Dict;

constexpr uint8_t kNoun = 0x41, kVerb = 0x81, kHopVerb = 0x83, kBakeVerb = 0x84, kRestricted = 0x20,
                  kStripped = 0x22;

// Dictionary 0: whole words, stems and a termination list (endings written backwards).
class FuzzyMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mftest::InstallTextBuffers();
    main_.Flags(kRestricted, 0x01);
    main_.Flags(kStripped, 0x03);  // restricted, with a sub-code
    WordList* m = main_.List(&DictDescriptor::mainList);
    for (const char* w : {"apple", "letter", "system", "caf\xE9",
                          "\xE9"
                          "cole",
                          "stiff", "sugar", "sugar+plum", "toll", "tom", "well-known"})
      Dict::Add(m, w, {kNoun, 0});
    Dict::Add(m, "walk", {kVerb, 0});
    Dict::Add(m, "hop", {kHopVerb, 0x12});
    Dict::Add(m, "sin", {kBakeVerb, 0});
    Dict::Add(m, "ye", {kRestricted, 0});
    Dict::Add(m, "mak", {kStripped, 0x94, 0});
    WordList* t = main_.List(&DictDescriptor::list0x2);
    Dict::Add(t, ".", {kVerb, 0x10});
    Dict::Add(t, "s", {kNoun, 0x60});
    Dict::Add(t, "s", {kVerb, 0x20});
    Dict::Add(t, "de", {kVerb, 0x30});
    Dict::Add(t, "de", {kHopVerb, 0x96});
    Dict::Add(t, "den", {kBakeVerb, 0x30});  // sin + ned
    Dict::Add(t, "gni", {kVerb, 0x50});
    Dict::Add(t, "gni", {kHopVerb, 0x50});
    Dict::Add(t, "gni", {kStripped, 0x94, 0x50});
    Dict::Add(t, "se", {kStripped, 0x95, 0x20});
  }
  void TearDown() override { DICT_FreeTable(); }

  // The words found with their listing, as "count: lines".
  std::string Find(const char* pattern, int32_t flags = 0, DictDescriptor* d = nullptr) {
    entest::Buffer out;
    int16_t n =
        MORPH_FuzzyMatch(d != nullptr ? d : main_.d(), pattern, &out.tb, flags | kFuzzyListWords);
    std::string text = out.Text();
    for (char& c : text)
      if (c == '\n') c = ' ';
    return std::to_string(n) + ": " + text;
  }

  Dict main_;
};

TEST_F(FuzzyMatchTest, LooseLettersFindWholeWords) {
  const struct {
    const char* pattern;
    int32_t flags;
    const char* found;
  } cases[] = {
      {"leter", 0, "1: letter "},   // a single consonant for a doubled one
      {"cafe", 0, "1: caf\xE9 "},   // a soft vowel matches an accented one
      {"sistem", 0, "1: system "},  // 'y' and 'i' interchange
      {"stif", 0, "1: stiff "},     // the doubled last letter below the node
      {"tol", 0, "0: "},            // ... only when that node has no sibling
      {"ye", 0, "0: "},             // restricted entries only
      {"\xE9"
       "cole",
       0,
       "1: \xE9"
       "cole "},  // exact
      {"ECOLE", kFuzzyCapitals,
       "1: \xE9"
       "cole "},
      {"ecole", kFuzzyCapitals, "0: "},  // lower-case vowels are not soft there
      {"well-known", 0, "1: well-known "},
      {"wellknown", 0, "0: "},
      {"", 0, "0: "},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.pattern, c.flags), c.found) << c.pattern;
}

// The scan of a sibling run may stop early only for the exact test: jokers, doubled letters
// and compound joints match codes above the pattern character's.
TEST_F(FuzzyMatchTest, JokersDoubledLettersAndJointsFindCodesAboveThePatternCharacter) {
  const struct {
    const char* pattern;
    const char* found;
  } cases[] = {
      {"aple", "1: apple "},  // 'p' (code 20) after 'l' (16)
      {"?pple", "1: apple "},
      {"appl?", "1: apple "},
      {"a?ple", "1: apple "},
      {"sugar-plum", "1: sugar+plum "},   // '+' (58) after '-' (3)
      {"sugars-plum", "1: sugar+plum "},  // "s-" at the joint
      {"sugar plum", "0: "},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.pattern), c.found) << c.pattern;
}

TEST_F(FuzzyMatchTest, StemsTakeEndingsWhoseCodesAgree) {
  const struct {
    const char* pattern;
    const char* found;
  } cases[] = {
      {"walks", "1: walks "},
      {"walked", "1: walked "},
      {"wolked", "0: "},
      {"walkd", "0: "},
      {"apples", "1: apples "},   // the noun's ending
      {"leters", "1: letters "},  // a doubled letter inside the stem
      {"appled", "0: "},          // a verb ending on a noun
      {"yes", "0: "},             // a restricted stem's code has no such ending
      {"making", "1: making "},   // sub-codes agree
      {"makes", "0: "},           // sub-codes differ
      {"hoping", "1: hoping "},
      {"hoped", "0: "},             // this stem's second byte refuses that ending
      {"walk?", "2: walks walk "},  // a final '.' of the ending is dropped
      // The pattern's single consonant is the stem's last letter and the ending's first: the
      // word written is the dictionary's, stem and ending whole.
      {"sined", "1: sinned "},
      {"sinned", "1: sinned "},
      {"sines", "0: "},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.pattern), c.found) << c.pattern;
}

TEST_F(FuzzyMatchTest, WithoutListingTheFirstWordEndsTheSearch) {
  entest::Buffer out;
  EXPECT_EQ(MORPH_FuzzyMatch(main_.d(), "walk?", &out.tb, 0), 1);
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(Find("?o?"), "2: hop tom ");
  EXPECT_EQ(MORPH_FuzzyMatch(main_.d(), "?o?", nullptr, 0), 1);
  EXPECT_EQ(MORPH_FuzzyMatch(main_.d(), "?o?", nullptr, kFuzzyListWords), 2);
}

TEST_F(FuzzyMatchTest, LongPatternsAndMissingListsFindNothing) {
  EXPECT_EQ(Find(std::string(kFuzzyMaxChars + 1, 'a').c_str()), "0: ");
  EXPECT_EQ(Find((std::string(kFuzzyMaxChars - 5, '?') + "apple").c_str()), "0: ");
  EXPECT_EQ(MORPH_FuzzyMatch(nullptr, "apple", nullptr, 0), 0);
  EXPECT_EQ(MORPH_FuzzyMatch(main_.d(), nullptr, nullptr, 0), 0);
  Dict empty;
  EXPECT_EQ(MORPH_FuzzyMatch(empty.d(), "apple", nullptr, 0), 0);
}

TEST_F(FuzzyMatchTest, TheAlternativeListIsDescriptorZerosFirstUserList) {
  Dict::Add(main_.List(&DictDescriptor::userList1), "brevoran", {kNoun, 0x40});
  EXPECT_EQ(Find("brevoran", kFuzzyAlternativeList), "1: brevoran ");
  EXPECT_EQ(Find("brevoran"), "0: ");
  EXPECT_EQ(Find("apple", kFuzzyAlternativeList), "0: ");
  Dict other;
  Dict::Add(other.List(&DictDescriptor::mainList), "brevoran", {kNoun, 0});
  Dict::Add(other.List(&DictDescriptor::userList1), "brevoran", {kNoun, 0});
  EXPECT_EQ(Find("brevoran", kFuzzyAlternativeList, other.d()), "0: ");
  EXPECT_EQ(Find("brevoran", 0, other.d()), "1: brevoran ");
}

TEST_F(FuzzyMatchTest, PatternsWithMoreEndingsThanKeptStillPairEveryOne) {
  // 26 × 6 endings of two letters (written backwards: "ab" is the ending "ba").
  WordList* t = main_.List(&DictDescriptor::list0x2);
  std::set<std::string> expected;
  for (char first = 'a'; first <= 'z'; ++first)
    for (char second : {'a', 'e', 'i', 'o', 'u', 'y'}) {
      const char ending[3] = {first, second, 0};
      Dict::Add(t, ending, {kVerb, 0x20});
      expected.insert(std::string("walk") + second + first);
    }
  entest::Buffer out;
  EXPECT_EQ(MORPH_FuzzyMatch(main_.d(), "walk??", &out.tb, kFuzzyListWords), 156);
  std::vector<std::string> lines = mftest::Lines(out.Text());
  EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
  EXPECT_EQ(lines.size(), 156u);
}

// The node of character c in the sibling run [from, end), and where its subtree ends.
const uint8_t* Child(const WordList* list, const uint8_t* from, const uint8_t* end, char c,
                     const uint8_t** subtreeEnd, const uint8_t** children) {
  for (const uint8_t* p = from; p < end;) {
    WordListNodeView v;
    if (!WL_ParseNode(p, end, v)) return nullptr;
    if (WL_CharOf(list, v.code) == static_cast<uint8_t>(c)) {
      *subtreeEnd = v.subtreeEnd;
      *children = WL_EntriesEnd(list, v);
      return p;
    }
    if (!v.hasSkip) return nullptr;
    p = v.subtreeEnd;
  }
  return nullptr;
}

TEST_F(FuzzyMatchTest, BacktrackMovesToTheLastStepWithAFurtherMatchingSibling) {
  // "to?" walked down t-o-l: the step of 'l' gives way to its sibling 'm'; then nothing is left.
  const WordList* list = main_.d()->mainList;
  const uint8_t* end = list->data + list->dataSize;
  const uint8_t *tEnd, *tChildren, *oEnd, *oChildren, *lEnd, *lChildren;
  const uint8_t* t = Child(list, list->data, end, 't', &tEnd, &tChildren);
  ASSERT_NE(t, nullptr);
  const uint8_t* o = Child(list, tChildren, tEnd, 'o', &oEnd, &oChildren);
  ASSERT_NE(o, nullptr);
  const uint8_t* l = Child(list, oChildren, oEnd, 'l', &lEnd, &lChildren);
  ASSERT_NE(l, nullptr);
  FuzzySearch s{};
  s.list = list;
  s.pattern = reinterpret_cast<const uint8_t*>("to?");
  s.length = 3;
  s.steps[0] = {t, end, 1};
  s.steps[1] = {o, tEnd, 2};
  s.steps[2] = {l, oEnd, 3};
  s.depth = 3;
  const uint8_t* m = MORPH_FuzzyBacktrack(&s);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m, lEnd);  // the sibling right after the subtree of 'l'
  EXPECT_EQ(s.depth, 3);
  EXPECT_EQ(s.steps[2].node, m);
  EXPECT_EQ(s.steps[2].position, 3);
  EXPECT_EQ(MORPH_FuzzyBacktrack(&s), nullptr);  // 'm', 'o' and 't' have no matching sibling
  EXPECT_EQ(s.depth, 0);
}

// Dictionaries 1 to 3, each holding some "?at" words.
class FuzzyMatchAllTest : public FuzzyMatchTest {
 protected:
  void Fill(std::initializer_list<std::initializer_list<const char*>> dictionaries) {
    for (const auto& words : dictionaries) {
      dicts_.emplace_back();
      Dict& d = dicts_.back();
      WordList* m = d.List(&DictDescriptor::mainList);
      for (const char* w : words) Dict::Add(m, w, {kNoun, 0});
    }
  }
  std::vector<Dict> dicts_;
};

TEST_F(FuzzyMatchAllTest, StopsWhenTheSumIsExactlySix) {
  dicts_.reserve(3);
  Fill({{"bat", "cat", "hat"}, {"fat", "mat", "rat"}, {"pat"}});
  entest::Buffer out;
  EXPECT_EQ(MORPH_FuzzyMatchAll("?at", &out.tb, kFuzzyListWords), 6);
  EXPECT_EQ(out.Text(), "bat\ncat\nhat\nfat\nmat\nrat\n");
}

TEST_F(FuzzyMatchAllTest, GoesOnWhenTheSumJumpsPastSix) {
  dicts_.reserve(3);
  Fill({{"bat", "cat", "hat", "mat"}, {"fat", "rat", "sat", "vat"}, {"pat"}});
  entest::Buffer out;
  EXPECT_EQ(MORPH_FuzzyMatchAll("?at", &out.tb, kFuzzyListWords), 9);
  EXPECT_NE(out.Text().find("pat\n"), std::string::npos);
}

TEST_F(FuzzyMatchAllTest, OnlyDictionariesEnabledForCheckingCount) {
  dicts_.reserve(2);
  Fill({{"bat"}, {"cat"}});
  dicts_[0].d()->stateBits = kDictKind0To3;
  entest::Buffer out;
  EXPECT_EQ(MORPH_FuzzyMatchAll("?at", &out.tb, kFuzzyListWords), 1);
  EXPECT_EQ(out.Text(), "cat\n");
  EXPECT_EQ(MORPH_FuzzyMatchAll("?at", nullptr, 0), 1);
  EXPECT_EQ(MORPH_FuzzyMatchAll("zzz", nullptr, 0), 0);
}

// The shared English fixture: dictionary 0 and the user dictionary 1.
class FuzzyMatchOnTheFixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mftest::InstallTextBuffers();
    ASSERT_EQ(enfix::BuildEnglishFixture(), "");
  }
  void TearDown() override { enfix::FreeFixtureTable(); }
};

TEST_F(FuzzyMatchOnTheFixtureTest, FindsWordsStemsAndJoints) {
  const struct {
    const char* pattern;
    int32_t flags;
    const char* found;
  } cases[] = {
      {"sugar-plum", 0, "sugar+plum\n"},
      {"sugars-plum", 0, "sugar+plum\n"},
      {"wel-known", 0, "well-known\n"},
      {"walked", 0, "walked\n"},
      {"cats", 0, "cats\n"},
      {"newer", 0, "newer\n"},
      {"bos", 0, "boss\n"},  // the doubled last letter
      {"hapy", 0, "happy\n"},
      {"ye", 0, ""},      // restricted only
      {"thee", 0, ""},    // restricted and sub-coded
      {"colour", 0, ""},  // the variant list is not searched
      {"zorp", kFuzzyAlternativeList, "zorp\n"},
      {"zorp", 0, ""},
  };
  for (const auto& c : cases) {
    entest::Buffer out;
    MORPH_FuzzyMatch(DICT_Get(0), c.pattern, &out.tb, c.flags | kFuzzyListWords);
    EXPECT_EQ(out.Text(), c.found) << c.pattern;
  }
  entest::Buffer out;
  EXPECT_EQ(MORPH_FuzzyMatchAll("cat", &out.tb, kFuzzyListWords), 2);
  EXPECT_EQ(out.Text(), "cat\ncat\n");
}

}  // namespace
