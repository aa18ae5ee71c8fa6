// The check, explanations and alternatives over the hand-written press list of testdata/.
#include <gtest/gtest.h>

#include <string>

#include "modules/propernames/name_check.h"
#include "modules/propernames/name_texts.h"
#include "modules/propernames/propernames_test_support.h"

namespace {

using pntest::First;
using pntest::Phrase;
using pntest::Small;
using pntest::Surname;

// Each test starts a fresh module whose spelling look-ups are the fakes of
// propernames_test_support.h, answering the press list of testdata/names_fixture.txt under each
// line's text up to and including its first '_'.
class NamesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    pntest::SetUpModule();
    pntest::LoadNameFixture("testdata/names_fixture.txt");
    // FixtureLines yields nothing for a file it cannot open, so a missing list fails here rather
    // than in every case below.
    ASSERT_FALSE(pntest::L().lines.empty()) << "testdata/names_fixture.txt";
    PN_State().grammarRegistration = 0;
    pntest::NameList().ext.extraEntryLength = 1;
    // The check must start (answer 1) before any phrase is checked; TearDown ends it with
    // PN_CsmES.
    ASSERT_EQ(PN_CsmIS(), 1);
  }
  void TearDown() override {
    PN_CsmES();
    PN_ResetAlternatives();
  }
  // The items of a phrase as "first+count/kind/way" texts.
  std::string Groups(std::vector<pntest::WordShape> words) {
    Phrase p(std::move(words));
    PN_CsmPV(0, p.records(), p.count());
    std::string out;
    // Groups are read from item 2 on. Each is written "first+count/kind/way " with a trailing
    // space, so Paul de Vernet gives "0+3/1/0 " and a phrase without a group gives the empty text.
    for (int n = 2; n <= PN_ItemCount(); ++n) {
      const CorrectionItem* item = PN_Item(n);
      out += std::to_string(item->firstWord) + "+" + std::to_string(item->wordCount) + "/" +
             std::to_string(item->kind) + "/" + std::to_string(item->way) + " ";
    }
    return out;
  }
};

// Word indices count across the whole phrase: after "selon", Jean Durand starts at word 1, and a
// particle such as "de" or "von" counts inside its group.
TEST_F(NamesFixture, GroupsOfThePressList) {
  struct Case {
    const char* label;
    std::vector<pntest::WordShape> words;
    const char* groups;
  } cases[] = {
      {"durand: jean of kind 2", {Small("selon"), First("Jean"), Surname("Durand")}, "1+2/1/0 "},
      {"the short form of marie (anne)", {First("Marie"), Surname("Durand")}, "0+2/2/0 "},
      {"marie a. is a form of list B",
       {First("Marie"), First("Anne"), Surname("Durand")},
       "0+3/2/0 "},
      {"jean-pierre", {First("Jean-Pierre"), Surname("Durand")}, "0+2/1/0 "},
      {"de vernet", {First("Paul"), Small("de"), Surname("Vernet")}, "0+3/1/0 "},
      {"von braun", {First("Wernher"), Small("von"), Surname("Braun")}, "0+3/1/0 "},
      {"three words", {First("Wolfgang"), First("Amadeus"), Surname("Mozart")}, "0+3/2/0 "},
      {"a form of kind 4 is not a match", {First("Eve"), Surname("Durand")}, ""},
      {"an unknown pair", {First("Isaac"), Surname("Durand")}, ""},
  };
  for (Case& c : cases) EXPECT_EQ(Groups(c.words), c.groups) << c.label;
}

TEST_F(NamesFixture, AssociationsSkipTheParticleLine) {
  // FakeFAWs appends these lines to the association buffer only when asked for "Wernher" with that
  // buffer given.
  pntest::A().code1["Wernher"] = pntest::FixtureLines("testdata/associations_fixture.txt");
  // With "von braun_" removed, the press list answers only under "braun_", the key of the phrase's
  // surname.
  pntest::L().lines.erase("von braun_");
  pntest::L().lines["braun_"] = "braun_eva\t/04 42 \n";
  EXPECT_EQ(Groups({First("Wernher"), Surname("Braun")}), "0+2/0/1 ");
}

TEST_F(NamesFixture, ExplanationOfADurand) {
  const std::string block = "12345Jean_Durand";
  ErrorItem item{};
  item.extra = const_cast<char*>(block.c_str());
  // The expected corrections are each first name listed under durand_, followed by the surname as
  // the block writes it, one per line.
  PN_GeDi(&item, 0);
  EXPECT_EQ(std::string(item.corrections),
            "jean Durand\njean-pierre Durand\njean paul Durand\njean paul marc Durand\n"
            "marie Durand\npierre Durand\neve Durand\nmarie anne Durand\npaul henri Durand\n"
            "luc pierre Durand\n");
}

TEST_F(NamesFixture, AHundredAlternativesOfOneSurname) {
  char name[kCsmAALLineSize] = "martin";
  char code[4] = {};
  char codes[] = "0x04 42 ";
  int calls = 1;
  // The first call uses state 1 and each later call the state returned, until 0; calls counts
  // every call, the first included.
  for (int32_t state = PN_CsmAAL(1, name, code, codes, nullptr, 1); state != 0;
       state = PN_CsmAAL(state, name, code, codes, nullptr, 1))
    ++calls;
  EXPECT_EQ(calls, kPnMaxAlternatives) << "101 values, 100 noted";
  EXPECT_STREQ(name, "martin (prenom099)") << "no capitals without the spelling module";
}

}  // namespace
