// The look-ups over a real word list: the word-list library's InWLS, RdLi and EnWLS answer as
// the spelling module's exports, over a list holding "surname_first names" words whose codes
// carry the kind, as the press list does.
#include <gtest/gtest.h>

#include <string>

#include "modules/propernames/name_check.h"
#include "modules/propernames/name_forms.h"
#include "modules/propernames/name_texts.h"
#include "modules/propernames/propernames_test_support.h"
#include "modules/wordlist/word_list_test_support.h"

namespace {

// The word-list library's text service: the listing handed to InWLS is a TextBuffer, grown through
// AppendBytes.
void AppendToBuffer(void* buffer, const char* text) {
  pntest::AppendBytes(static_cast<TextBuffer*>(buffer), text, int32_t(std::strlen(text)));
}

class NamesWordList : public ::testing::Test {
 protected:
  void SetUp() override {
    pntest::SetUpModule();
    WordListServices services{};
    services.appendText = AppendToBuffer;
    WL_SetServices(&services);
    wltest::Alphabet& a = wltest::TestAlphabet();
    // Gives '_', '(' and ')' codes in the test alphabet, since the words added below contain them.
    a.Set('_', 34);
    a.Set('(', 35);
    a.Set(')', 36);
    list_ = wltest::NewList(0, 2);
    ASSERT_NE(list_, nullptr);
    list_->ext.extraEntryLength = 1;
    for (auto [word, kind] : {std::pair{"durand_jean", 0x42},
                              {"durand_marie (anne)", 0x43},
                              {"durandal_pierre", 0x42},
                              {"asimov_isaac", 0x42},
                              {"asimov_janet", 0x43},
                              {"de vernet_paul", 0x42}}) {
      // The list's extra byte follows each entry: the code CsmAAL hands out.
      const uint8_t entry[3] = {0x04, uint8_t(kind), uint8_t(kind - 0x18)};
      // Each entry's bytes are 0x04, the kind, and the kind less 0x18: kind 0x42 gives 0x2a, shown
      // as "/04 42 2a" in the listing below.
      ASSERT_GT(WdAd(list_, word, entry, nullptr, 0), 0) << word;
    }
    TypopressState& s = PN_State();
    // The real look-ups replace the fakes SetUpModule bound, and list0x4 names the built list
    // instead of the fixture's empty one.
    s.spelling.InWLS = InWLS;
    s.spelling.RdLi = RdLi;
    s.spelling.EnWLS = EnWLS;
    s.lists.list0x4 = list_;
    ASSERT_EQ(PN_CsmIS(), 1);
  }
  void TearDown() override {
    // The module ends before the list it searches is freed, and the services are unset last.
    PN_CsmES();
    PN_ResetAlternatives();
    DiFr(list_);
    WL_SetServices(nullptr);
  }
  WordList* list_ = nullptr;
};

TEST_F(NamesWordList, LookupListsTheSurnamesLinesOnly) {
  PnTextBuffer buffer;
  EXPECT_EQ(PN_LookupProperName("durand", nullptr, buffer.get(), kPnLookupSuffix), kPnFound);
  const std::string text = buffer.text();
  EXPECT_NE(text.find("durand_jean\t/04 42 2a "), std::string::npos) << text;
  EXPECT_NE(text.find("durand_marie (anne)\t/04 43 2b "), std::string::npos) << text;
  // "durandal" is not listed: the look-up key "durand_" ends at the '_', so a longer surname does
  // not match.
  EXPECT_EQ(text.find("durandal"), std::string::npos) << text;
  char a[kPnFormListSize], b[kPnFormListSize];
  PN_CollectNameForms(a, sizeof a, b, text.c_str(), kPnCheckFormFlags);
  // Each form carries its line's kind digit, 2 for code 42 and 3 for 43; single names, their
  // initials and the short form of "marie (anne)" go to a, the compound forms to b.
  EXPECT_STREQ(a, "/jean/2/j./2/marie/3/");
  EXPECT_STREQ(b, "/marie anne/3/marie a./3/m. a./3/");
  PnTextBuffer none;
  EXPECT_EQ(PN_LookupProperName("dupont", nullptr, none.get(), 0), kPnNotFound);
}

TEST_F(NamesWordList, GroupsFoundThroughTheList) {
  pntest::Phrase p({pntest::First("Paul"), pntest::Small("de"), pntest::Surname("Vernet"),
                    pntest::Small("et"), pntest::First("Marie"), pntest::Surname("Durand")});
  // "et" at word 3 separates the two groups: Paul de Vernet from word 0 over 3 words, and Marie
  // Durand from word 4.
  PN_CsmPV(0, p.records(), p.count());
  ASSERT_EQ(PN_ItemCount(), 3);
  EXPECT_EQ(PN_Item(2)->firstWord, 0);
  EXPECT_EQ(PN_Item(2)->wordCount, 3);
  EXPECT_EQ(PN_Item(3)->firstWord, 4);
  EXPECT_EQ(PN_Item(3)->kind, 2);
}

TEST_F(NamesWordList, AlternativesWithTheirCodes) {
  char name[kCsmAALLineSize] = "asimov";
  char code[4] = "--";
  char codes[] = "0x04 42 ";
  // Each call returns the state for the next and answers 0 with the last value; code receives the
  // entry's third byte in hexadecimal, 0x42 less 0x18 giving "2a".
  EXPECT_EQ(PN_CsmAAL(1, name, code, codes, nullptr, kCsmAALGiveCode), 2);
  EXPECT_STREQ(name, "asimov (isaac)");
  EXPECT_STREQ(code, "2a");
  EXPECT_EQ(PN_CsmAAL(2, name, code, codes, nullptr, kCsmAALGiveCode), 0);
  EXPECT_STREQ(name, "asimov (janet)");
  EXPECT_STREQ(code, "2b");
}

}  // namespace
