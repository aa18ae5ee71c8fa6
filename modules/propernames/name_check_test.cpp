// The proper-name check of a phrase: the session, the name groups found through the
// surname's forms and through a first name's associations, the look-back over particles, and
// what the item numbering writes on the word records.
#include "modules/propernames/name_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "modules/propernames/propernames_test_support.h"

namespace {

using pntest::First;
using pntest::Phrase;
using pntest::Small;
using pntest::Surname;

// Records of a found group get an owner mark of this value plus one (7).
constexpr int16_t kRegistration = 6;

class NameCheck : public ::testing::Test {
 protected:
  // Each value line carries "\t/04 42" or "\t/04 43". The character six places after the tab gives
  // the item kind: 1 for "42" and 2 for "43".
  void SetUp() override {
    pntest::SetUpModule();
    PN_State().grammarRegistration = kRegistration;
    auto& lines = pntest::L().lines;
    lines["durand_"] = "durand_jean\t/04 42 \ndurand_marie (anne)\t/04 43 \n";
    lines["de vernet_"] = "de vernet_paul\t/04 42 \n";
    lines["saint exupery_"] = "saint exupery_antoine\t/04 42 \n";
    lines["mozart_"] = "mozart_wolfgang amadeus\t/04 43 \n";
    lines["martin_"] = "martin_paul\t/04 42 \n";
    ASSERT_EQ(PN_CsmIS(), 1);
  }
  void TearDown() override { PN_CsmES(); }

  // A failed CsmGCI yields a zeroed item, so the checks can go on without dereferencing null.
  const CorrectionItem& Item(uint8_t number) {
    CorrectionItem* item = nullptr;
    EXPECT_EQ(PN_CsmGCI(number, &item), 1);
    static const CorrectionItem none{};
    return item != nullptr ? *item : none;
  }
};

// "Jean Durand" is words 1 and 2. The surname is folded and queried with the "-GE-X0" suffix, and
// only the group's first record gets the mark and item number.
TEST_F(NameCheck, FirstNameAmongTheSurnamesForms) {
  Phrase p({Small("hier"), First("Jean"), Surname("Durand"), Small("a")});
  EXPECT_EQ(PN_CsmPV(0, p.records(), p.count()), 0);
  ASSERT_EQ(PN_ItemCount(), 2);
  const CorrectionItem& item = Item(2);
  EXPECT_EQ(item.firstWord, 1);
  EXPECT_EQ(item.wordCount, 2);
  EXPECT_EQ(item.one2, 1);
  EXPECT_EQ(item.kind, 1);
  EXPECT_EQ(item.one4, 1);
  EXPECT_EQ(item.way, 0);
  EXPECT_EQ(item.zero6, 0);
  EXPECT_EQ(p.records()[1].ownerMark, kRegistration + 1);
  EXPECT_EQ(p.records()[1].itemNumber, 2);
  EXPECT_EQ(p.records()[2].ownerMark, 0);
  EXPECT_EQ(pntest::L().queries, std::vector<std::string>{"-Bdurand_@-GE-X0"});
  EXPECT_EQ(p.text(), "hier Jean Durand a") << "the phrase is left as it was";
  // Item 1 is never written and reads as zeros.
  EXPECT_EQ(Item(1).wordCount, 0);
}

// The particle before the surname joins the query ("de vernet_"), and the group runs from "Paul"
// over all three words.
TEST_F(NameCheck, ParticleIsSkippedAndBelongsToTheSurname) {
  Phrase p({First("Paul"), Small("de"), Surname("Vernet")});
  PN_CsmPV(0, p.records(), p.count());
  EXPECT_EQ(pntest::L().queries.front(), "-Bde vernet_@-GE-X0");
  ASSERT_EQ(PN_ItemCount(), 2);
  EXPECT_EQ(Item(2).firstWord, 0);
  EXPECT_EQ(Item(2).wordCount, 3);
}

// "saint" alone has no hit, so the look-up retries with the next word without the suffix. The
// third query is the joined surname asked again with the suffix.
TEST_F(NameCheck, SurnameKnownOnlyWithTheNextWord) {
  Phrase p({First("Antoine"), Surname("Saint"), Small("exupery")});
  PN_CsmPV(0, p.records(), p.count());
  EXPECT_EQ(pntest::L().queries, (std::vector<std::string>{"-Bsaint_@-GE-X0", "-Bsaint exupery_@",
                                                           "-Bsaint exupery_@-GE-X0"}));
  EXPECT_NE(PN_WordFlags(2) & kPnWordJoinedSurname, 0);
  ASSERT_EQ(PN_ItemCount(), 2) << "one item, for the longer surname";
  EXPECT_EQ(Item(2).firstWord, 0);
  EXPECT_EQ(Item(2).wordCount, 3);
}

// "wolfgang amadeus" has a space, so it is a list B form; its "43" gives kind 2.
TEST_F(NameCheck, TwoFirstNamesFoundInListB) {
  Phrase p({First("Wolfgang"), First("Amadeus"), Surname("Mozart")});
  PN_CsmPV(0, p.records(), p.count());
  ASSERT_EQ(PN_ItemCount(), 2);
  EXPECT_EQ(Item(2).firstWord, 0);
  EXPECT_EQ(Item(2).wordCount, 3);
  EXPECT_EQ(Item(2).kind, 2);
  EXPECT_EQ(Item(2).way, 0);
}

// The "von" line is passed over because "von" is a particle. The "le" line matches through the
// associations (way 1), and its value "Jean Luc" is in neither list, so the kind stays 0.
TEST_F(NameCheck, SurnameAmongTheAssociationsOfTheFirstName) {
  pntest::A().code1["Jean"] = "von|martin_jean\nle|martin_Jean (Luc)\n";
  Phrase p({First("Jean"), Surname("Martin")});
  PN_CsmPV(0, p.records(), p.count());
  ASSERT_EQ(pntest::A().calls.size(), 1u);
  const pntest::FawsCall& c = pntest::A().calls[0];
  EXPECT_EQ(c.index, 3);
  EXPECT_EQ(c.word, "Jean");
  EXPECT_EQ(c.version, 4);
  EXPECT_EQ(c.options, 13);
  EXPECT_TRUE(c.buffers);
  ASSERT_EQ(PN_ItemCount(), 2);
  EXPECT_EQ(Item(2).way, 1);
  EXPECT_EQ(Item(2).kind, 0);
  EXPECT_EQ(Item(2).wordCount, 2);
}

TEST_F(NameCheck, NoGroupWithoutAMatch) {
  struct Case {
    const char* label;
    std::vector<pntest::WordShape> words;
  };
  pntest::WordShape separated = First("Jean");
  separated.separatorAfter = true;
  std::vector<Case> cases = {
      {"a separator after the first name", {separated, Surname("Durand")}},
      {"an unknown first name", {First("Luc"), Surname("Durand")}},
      {"a small word before the name", {Small("le"), Surname("Durand")}},
      {"an unknown surname", {First("Jean"), Surname("Dupont")}},
      {"the name goes on in the next word", {First("Jean"), Surname("Durand"), First("Luc")}},
      {"a name first in the phrase", {Surname("Durand"), Small("a")}},
      {"a surname of 50 characters",
       {First("Jean"), Surname("Abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij")}},
  };
  for (Case& c : cases) {
    Phrase p(c.words);
    PN_CsmPV(0, p.records(), p.count());
    // An item count of 1 means no item was written, since numbering starts at 2.
    EXPECT_EQ(PN_ItemCount(), 1) << c.label;
    EXPECT_EQ(p.records()[0].ownerMark, 0) << c.label;
  }
  // Neither the separated nor the long surname was looked up.
  for (const std::string& q : pntest::L().queries) {
    // The 50-character surname exceeds kPnMaxSurname (49), so no query is built for it.
    EXPECT_EQ(q.find("abcdefghij"), std::string::npos) << q;
  }
}

TEST_F(NameCheck, ParticlesAreShortListedWordsFoldedLikeTheList) {
  Phrase p({Small("de"), Small("d\x92"), Small("D'"), Small("dupont"), Small("von"),
            Small("vonder"), Small("la")});
  PN_CsmPV(0, p.records(), p.count());
  // "dupont" and "vonder" are not listed particles, and neither is "la".
  const bool particle[] = {true, true, true, false, true, false, false};
  for (int i = 0; i < p.count(); ++i)
    EXPECT_EQ((PN_WordFlags(i) & kPnWordParticle) != 0, particle[i]) << i;
}

// Entry codes 4 to 7 mark a first name, and bit 0x40 of the third byte marks a proper name. Code 1
// stops the scan, so Eve's second entry is never read. The word after a separator gets
// kPnWordSeparatorBefore.
TEST_F(NameCheck, FirstPassFlags) {
  pntest::WordShape twoEntries = {"Luc", {{0x20, 0, 0, 0}, {6, 0, 0x40, 0}}, kWordCapitalFirst};
  pntest::WordShape stopped = {"Eve", {{1, 0, 0, 0}, {6, 0, 0x40, 0}}, kWordCapitalFirst};
  pntest::WordShape nameNoCapital = {"x", {{7, 0, 0, 0}}, 0};
  pntest::WordShape separated = Small("puis");
  separated.separatorAfter = true;
  Phrase p({twoEntries, stopped, nameNoCapital, separated, Small("il")});
  PN_CsmPV(0, p.records(), p.count());
  EXPECT_EQ(PN_WordFlags(0), kPnWordCapital | kPnWordFirstName | kPnWordProperName);
  EXPECT_EQ(PN_WordFlags(1), kPnWordCapital) << "code 1 ends the scan";
  EXPECT_EQ(PN_WordFlags(2), kPnWordFirstName);
  EXPECT_EQ(PN_WordFlags(3), 0);
  EXPECT_EQ(PN_WordFlags(4), kPnWordSeparatorBefore);
}

TEST_F(NameCheck, TheLastWordsBlockEndsWithItsEntries) {
  Phrase p({First("Jean"), Surname("Durand")});
  // A block of exactly one entry, with nothing after it: only a word that follows would need
  // the separator byte.
  const std::vector<uint8_t> exact = {1, 5, 0, 0x40, 0};
  // The block ends with no separator byte, and the group is still found.
  auto* block = new uint8_t[exact.size()];
  std::copy(exact.begin(), exact.end(), block);
  p.records()[1].word.analysis = block;
  PN_CsmPV(0, p.records(), p.count());
  EXPECT_EQ(PN_ItemCount(), 2);
  delete[] block;
}

// Twenty separated groups start at records 0, 2, …, 38. Group k gets item k+2 and group 19 finds
// the array full. Record 0 keeps its foreign mark and number even though its group is item 2.
TEST_F(NameCheck, ItemsOfAnotherOwnerAndAFullArray) {
  std::vector<pntest::WordShape> words;
  for (int i = 0; i < 20; ++i) {
    words.push_back(First("Jean"));
    words.push_back(Surname("Durand"));
    words.back().separatorAfter = true;
  }
  Phrase p(words);
  p.records()[0].ownerMark = 9;
  p.records()[0].itemNumber = 4;
  PN_CsmPV(0, p.records(), p.count());
  EXPECT_EQ(PN_ItemCount(), kPnItemCapacity) << "items 2 to 20";
  EXPECT_EQ(p.records()[0].ownerMark, 9);
  EXPECT_EQ(p.records()[0].itemNumber, 4);
  EXPECT_EQ(p.records()[2].itemNumber, 3);
  EXPECT_EQ(p.records()[36].itemNumber, 20);
  EXPECT_EQ(p.records()[38].ownerMark, 0) << "the 20th group is not recorded";
  // A new phrase numbers its items from 2 again.
  Phrase q({First("Jean"), Surname("Durand")});
  PN_CsmPV(0, q.records(), q.count());
  EXPECT_EQ(PN_ItemCount(), 2);
  EXPECT_EQ(q.records()[0].itemNumber, 2);
}

// Numbers outside 1..count and a null output both answer 0 and leave `item` as null.
TEST_F(NameCheck, ItemNumbersOutsideTheCountAndASecondOpen) {
  Phrase p({First("Jean"), Surname("Durand")});
  PN_CsmPV(0, p.records(), p.count());
  CorrectionItem* item = nullptr;
  EXPECT_EQ(PN_CsmGCI(0, &item), 0);
  EXPECT_EQ(PN_CsmGCI(3, &item), 0);
  EXPECT_EQ(PN_CsmGCI(2, nullptr), 0);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(PN_CsmIS(), 1) << "a second open changes nothing";
  EXPECT_EQ(PN_ItemCount(), 2);
}

// While the module is disabled, the session does not open, no query is made and closing answers 0.
TEST_F(NameCheck, NothingWhileDisabledOrClosed) {
  Phrase p({First("Jean"), Surname("Durand")});
  PN_State().enabled = 0;
  EXPECT_EQ(PN_CsmIS(), 0);
  PN_CsmPV(0, p.records(), p.count());
  EXPECT_TRUE(pntest::L().queries.empty());
  EXPECT_EQ(PN_CsmES(), 0);
  PN_State().enabled = 1;
  EXPECT_EQ(PN_ItemCount(), 0) << "the session stayed open with no items";
  PN_CsmES();
  PN_CsmPV(0, p.records(), p.count());
  EXPECT_EQ(PN_ItemCount(), 0);
  EXPECT_EQ(p.records()[0].ownerMark, 0) << "no session: nothing recorded";
  EXPECT_EQ(PN_CsmIS(), 1);
}

}  // namespace
