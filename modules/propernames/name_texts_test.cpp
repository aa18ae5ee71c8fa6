// Correction texts, explanations and alternatives of name groups: CsmCELD over the items of
// the last phrase, geDi's explanation ordered by likeness, and CsmAAL's enumeration.
#include "modules/propernames/name_texts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "modules/propernames/name_check.h"
#include "modules/propernames/propernames_test_support.h"

namespace {

using pntest::First;
using pntest::Phrase;
using pntest::Small;
using pntest::Surname;

// Owner marks of this module's items are therefore 3.
constexpr int16_t kRegistration = 2;

// Capitals at the start of each word, as the spelling module's proper-name style gives.
struct Capitals {
  const int8_t* classes = nullptr;
  int calls = 0;
};
// A single static instance shared by the fakes and the tests; SetUp resets it.
Capitals& Caps() {
  static Capitals c;
  return c;
}
// Capitalises an ASCII letter at the start of the text and after a space, line feed or hyphen. It
// records the classes pointer it was given so a test can check which table geDi passes.
uint32_t FakePSCs(char* text, const int8_t* classes, int32_t, int32_t) {
  Caps().classes = classes;
  ++Caps().calls;
  bool start = true;
  for (char* p = text; *p != 0; ++p) {
    if (start && std::islower(static_cast<unsigned char>(*p))) *p = char(*p - 32);
    start = *p == ' ' || *p == '\n' || *p == '-';
  }
  return 0;
}
// Capitalises only the first letter, as the alternatives expect ("Isaac", "V99").
void FakeANPCs(char* word, const char*, int16_t) {
  if (std::islower(static_cast<unsigned char>(word[0]))) word[0] = char(word[0] - 32);
}
// Only list 302, item 1 gives a text, the title with semicolons; every other request gives an
// empty string.
int32_t FakeGetString(intptr_t, char* buffer, int32_t list, int32_t item) {
  std::snprintf(buffer, 256, "%s", list == 302 && item == 1 ? "Nom;propre;" : "");
  return 0;
}

class NameTexts : public ::testing::Test {
 protected:
  // Registers the fakes and two surnames' lines. extraEntryLength 1 makes the last code group the
  // one handed out, and the module must start with CsmIS answering 1.
  void SetUp() override {
    pntest::SetUpModule();
    PN_ResetAlternatives();
    PN_State().grammarRegistration = kRegistration;
    PN_State().spelling.PSCs = FakePSCs;
    PN_State().spelling.ANPCs = FakeANPCs;
    bound::myGetIndString = FakeGetString;
    Caps() = Capitals{};
    pntest::NameList().ext.extraEntryLength = 1;
    auto& lines = pntest::L().lines;
    lines["durand_"] = "durand_jean\t/04 42 \ndurand_marie (anne)\t/04 43 \n";
    lines["de vernet_"] = "de vernet_paul\t/04 42 \n";
    ASSERT_EQ(PN_CsmIS(), 1);
  }
  void TearDown() override {
    PN_CsmES();
    PN_ResetAlternatives();
    bound::myGetIndString = nullptr;
  }
  // The error record of the grammar module for word `number` (from 1) of a phrase.
  static GrammarErrorRecord Error(Phrase& p, int number) {
    GrammarErrorRecord e{};
    e.words = p.records();
    e.wordNumber = uint8_t(number);
    return e;
  }
  char text_[kCsmAALLineSize] = {};
  char key_[kCsmAALLineSize] = {};
  const char* start_ = nullptr;
  int32_t length_ = 0;
};

// Word 2, "Jean", is preceded by "hier " in the phrase text, hence the start 5 bytes in and a
// length of 11 covering "Jean Durand".
TEST_F(NameTexts, CorrectionTextKeyAndPlaceOfAGroup) {
  Phrase p({Small("hier"), First("Jean"), Surname("Durand"), Small("a")});
  PN_CsmPV(0, p.records(), p.count());
  GrammarErrorRecord e = Error(p, 2);
  ASSERT_EQ(PN_CsmCELD(&e, text_, key_, &start_, &length_), 1);
  EXPECT_EQ(std::string(text_),
            "\x04Jean\x04\x85 \x04"
            "Durand\x04");
  EXPECT_STREQ(key_, "Jean_Durand");
  EXPECT_EQ(start_, p.text().c_str() + 5);
  EXPECT_EQ(length_, 11);

  // The group starts at word 1 and spans "Paul de Vernet". The shown last word takes in the joined
  // "suite", but the 14-byte place stops at "Vernet".
  Phrase q({First("Paul"), Small("de"), Surname("Vernet"), Small("suite")});
  q.records()[2].word.flags |= kWordJoinedNext;  // "Vernet" joined to "suite"
  PN_CsmPV(0, q.records(), q.count());
  e = Error(q, 1);
  ASSERT_EQ(PN_CsmCELD(&e, text_, key_, &start_, &length_), 1);
  EXPECT_EQ(std::string(text_), "\x04Paul\x04\x85 \x04Vernet suite\x04");
  EXPECT_STREQ(key_, "Paul de_Vernet");
  EXPECT_EQ(length_, 14) << "the place ends with the group's own last word";
}

// The first call proves `e` valid while its phrase is the last one. Each bad case is then built on
// a fresh phrase, so any earlier marks cannot leak into it.
TEST_F(NameTexts, CorrectionTextOnlyForOurValidItems) {
  Phrase p({First("Jean"), Surname("Durand"), Small("et"), Small("lui")});
  PN_CsmPV(0, p.records(), p.count());
  GrammarErrorRecord e = Error(p, 1);
  ASSERT_EQ(PN_CsmCELD(&e, text_, key_, &start_, &length_), 1);
  struct Case {
    const char* label;
    int word;
    uint8_t owner, number;
  } cases[] = {
      {"word 0", 0, kRegistration + 1, 2},
      {"past the phrase", 5, kRegistration + 1, 2},
      {"a word without item", 3, 0, 0},
      {"another owner's number", 1, 9, 2},
      {"item 1, never written", 1, kRegistration + 1, 1},
      {"a number above the count", 1, kRegistration + 1, 3},
  };
  for (const Case& c : cases) {
    Phrase fresh({First("Jean"), Surname("Durand"), Small("et"), Small("lui")});
    PN_CsmPV(0, fresh.records(), fresh.count());
    if (c.word >= 1 && c.word <= fresh.count()) {
      fresh.records()[c.word - 1].ownerMark = c.owner;
      fresh.records()[c.word - 1].itemNumber = c.number;
    }
    GrammarErrorRecord bad = Error(fresh, c.word);
    EXPECT_EQ(PN_CsmCELD(&bad, text_, key_, &start_, &length_), 0) << c.label;
  }
  // Records of an earlier phrase, and an item whose group runs past the phrase.
  EXPECT_EQ(PN_CsmCELD(&e, text_, key_, &start_, &length_), 0);
  Phrase last({First("Jean"), Surname("Durand")});
  PN_CsmPV(0, last.records(), last.count());
  CorrectionItem* item = nullptr;
  ASSERT_EQ(PN_CsmGCI(2, &item), 1);
  // A group of 3 words starting at word 1 would end past the phrase's 2 words.
  item->wordCount = 3;
  e = Error(last, 1);
  EXPECT_EQ(PN_CsmCELD(&e, text_, key_, &start_, &length_), 0);
  EXPECT_EQ(PN_CsmCELD(nullptr, text_, key_, &start_, &length_), 0);
}

// The correction text would be 262 bytes: 250 letters, 6 for "Durand", the four marks, the
// ellipsis and a space. It does not fit, although the group itself is found.
TEST_F(NameTexts, AGroupWhoseTextDoesNotFitAnswersZero) {
  const std::string longName(250, 'j');
  pntest::L().lines["durand_"] = "durand_" + longName + "\t/04 42 \n";
  std::string written = longName;
  written[0] = 'J';
  Phrase p({First(written.c_str()), Surname("Durand")});
  PN_CsmPV(0, p.records(), p.count());
  ASSERT_EQ(PN_ItemCount(), 2) << "the group is found";
  GrammarErrorRecord e = Error(p, 1);
  EXPECT_EQ(PN_CsmCELD(&e, text_, key_, &start_, &length_), 0);
}

TEST_F(NameTexts, ExplanationListsTheKnownNamesMostAlikeFirst) {
  pntest::L().lines["durand_"] =
      "durand_pierre\t/04 42 \ndurand_jacques\t/04 42 \ndurand_jean\t/04 42 \n"
      "durand_marie (anne)\t/04 43 \n";
  const std::string block = "12345Jean_Durand";
  ErrorItem item{};
  item.extra = const_cast<char*>(block.c_str());
  EXPECT_EQ(PN_GeDi(&item, kGeDiSemicolons | kGeDiFlag40), 1);
  EXPECT_STREQ(item.explanation, "Nom propre ");
  EXPECT_STREQ(item.corrections,
               "Jean Durand\nJacques Durand\nPierre Durand\nMarie Durand\nMarie Anne Durand\n");
  EXPECT_STREQ(item.label, "Jean Durand");
  EXPECT_EQ(item.flags, kPnExplanationFlags | kPnExplanationFlag40);
  EXPECT_EQ(pntest::L().keys.back(), "durand_") << "the surname is looked up folded";
  EXPECT_EQ(pntest::L().queries.back(), "-Bdurand_@");
  // geDi must hand PSCs the module's own character classes.
  EXPECT_EQ(Caps().classes, PN_State().chars.classes);
  EXPECT_EQ(block, "12345Jean_Durand") << "the key is left as it was";

  // Without the semicolon flag, the title keeps its semicolons, and without the 0x40 flag, it is
  // left out of the flags.
  ErrorItem plain{};
  plain.extra = const_cast<char*>(block.c_str());
  PN_GeDi(&plain, 0);
  EXPECT_STREQ(plain.explanation, "Nom;propre;");
  EXPECT_EQ(plain.flags, kPnExplanationFlags);
}

TEST_F(NameTexts, ExplanationWithoutKeyOrLinesStaysEmpty) {
  // The cases are a key without "_", a surname without lines, a block of 4 bytes (no key past byte
  // 5), and an empty block. Each clears the old contents.
  for (const char* block : {"12345JeanDurand", "12345Jean_Inconnu", "1234", ""}) {
    ErrorItem item{};
    std::snprintf(item.corrections, sizeof item.corrections, "old");
    std::snprintf(item.label, sizeof item.label, "old");
    item.extra = const_cast<char*>(block);
    EXPECT_EQ(PN_GeDi(&item, 0), 1) << block;
    EXPECT_STREQ(item.corrections, "") << block;
    EXPECT_STREQ(item.label, "") << block;
  }
  EXPECT_EQ(Caps().calls, 0) << "an empty explanation gets no capitals";
  ErrorItem none{};
  // An item without a block still answers 1.
  EXPECT_EQ(PN_GeDi(&none, 0), 1);
}

TEST_F(NameTexts, ExplanationIsCutToWholeLines) {
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "x_prenom" + std::to_string(10 + i) + "\n";
  char out[kErrorItemTextSize];
  PN_BuildNameExplanation("Durand", lines.c_str(), "Jean Durand", out);
  const std::string text = out;
  EXPECT_EQ(text.size(), 240u) << "15 lines of 16 bytes";
  EXPECT_EQ(text.back(), '\n');
  // The 300-byte surname puts no line feed before byte 254, so only the first byte of "jean"
  // stays.
  const std::string longSurname(300, 'd');
  PN_BuildNameExplanation(longSurname.c_str(), "x_jean\n", "Jean", out);
  EXPECT_STREQ(out, "j") << "without a line feed only the first byte stays";
}

TEST_F(NameTexts, ExplanationAddsListBAsFarAsItFits) {
  // List A nearly full: list B's forms that no longer fit are left out.
  std::string lines;
  for (int i = 0; i < 91; ++i) lines += "x_prenom" + std::to_string(1000 + i) + "\n";
  lines += "x_paul henriette-marie-anne\n";  // 1002 bytes used: 26 more do not fit
  char out[kErrorItemTextSize];
  PN_BuildNameExplanation("Durand", lines.c_str(), "Paul", out);
  EXPECT_EQ(std::string(out).find("paul henri"), std::string::npos);
  // "paul henri" shares "pa" with "Paul" and comes first. The lines stay lower case, since
  // capitals are set only by geDi.
  PN_BuildNameExplanation("Durand", "x_jean\nx_paul henri\n", "Paul", out);
  EXPECT_STREQ(out, "paul henri Durand\njean Durand\n");
}

// Next writes the codes field and asks with the give-code flag. `name_` starts as "asimov" and
// `code_` as "--", so untouched buffers show up.
class Alternatives : public NameTexts {
 protected:
  int32_t Next(int32_t state, const char* codes = "0x04 42 ") {
    std::snprintf(codes_, sizeof codes_, "%s", codes);
    return PN_CsmAAL(state, name_, code_, codes_, unused_, kCsmAALGiveCode);
  }
  char name_[kCsmAALLineSize] = "asimov";
  char code_[4] = "--";
  char codes_[kCsmAALLineSize] = {};
  char unused_[kCsmAALLineSize] = {};
};

// The start call hands out "Isaac" and answers 2; the second call hands out "Janet" and answers 0,
// ending the enumeration. A later call with no running enumeration changes nothing.
TEST_F(Alternatives, TwoValuesOnePerCall) {
  pntest::L().lines["asimov_"] = "asimov_isaac\t/04 42 \nasimov_janet\t/04 43 \n";
  EXPECT_EQ(Next(1), 2);
  EXPECT_STREQ(name_, "asimov (Isaac)");
  EXPECT_STREQ(code_, "42");
  EXPECT_EQ(pntest::L().queries.back(), "-Basimov_@-GE-X0");
  EXPECT_EQ(pntest::L().keys.back(), "asimov_");
  EXPECT_EQ(Next(2), 0);
  EXPECT_STREQ(name_, "asimov (Janet)") << "the parenthesised part is replaced";
  EXPECT_STREQ(code_, "43");
  EXPECT_EQ(Next(2), 0);
  EXPECT_STREQ(name_, "asimov (Janet)");
}

// Rejected codes never reach the look-up, and neither does a call while the module is disabled.
// Only "inconnu" is queried, and it has no lines.
TEST_F(Alternatives, NothingUnlessAProperNameWithValues) {
  pntest::L().lines["asimov_"] = "asimov_isaac\t/04 42 \n";
  struct Case {
    const char* label;
    const char* codes;
  } cases[] = {
      {"not code 4 to 7", "0x08 42 "},
      {"no proper-name bit", "0x05 02 "},
      {"second number missing", "0x04"},
      {"not hexadecimal", "zz zz zz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Next(1, c.codes), 0) << c.label;
    EXPECT_STREQ(name_, "asimov") << c.label;
  }
  std::snprintf(name_, sizeof name_, "inconnu");
  EXPECT_EQ(Next(1), 0);
  EXPECT_STREQ(name_, "inconnu");
  PN_State().enabled = 0;
  std::snprintf(name_, sizeof name_, "asimov");
  EXPECT_EQ(Next(1), 0);
  EXPECT_STREQ(name_, "asimov");
  EXPECT_EQ(pntest::L().queries.size(), 1u) << "only the unknown name was looked up";
}

TEST_F(Alternatives, WalksOnlyTheValuesNotedAndReported) {
  // Two lines reported, one value: one call hands it out and ends.
  pntest::L().lines["asimov_"] = "asimov_isaac\t/04 42 \nzzz\n";
  EXPECT_EQ(Next(1), 0);
  EXPECT_STREQ(name_, "asimov (Isaac)");
  // 150 values: the first 100 are handed out.
  std::string many;
  for (int i = 0; i < 150; ++i) many += "asimov_v" + std::to_string(i) + "\t/04 42 \n";
  pntest::L().lines["asimov_"] = many;
  std::snprintf(name_, sizeof name_, "asimov");
  int calls = 1;
  // Counting starts at 1 for the start call; the loop ends on the call that answers 0, which hands
  // out value 100, "V99".
  for (int32_t state = Next(1); state != 0; state = Next(state)) ++calls;
  EXPECT_EQ(calls, kPnMaxAlternatives);
  EXPECT_STREQ(name_, "asimov (V99)");
}

TEST_F(Alternatives, CodeGroupsCountedBackWithinTheLine) {
  pntest::L().lines["asimov_"] = "asimov_isaac\t/04 42 \n";
  // The line "04 42 " has 2 code groups, so a g of 0 or 3 leaves the code as "--".
  for (int g : {0, 3}) {
    pntest::NameList().ext.extraEntryLength = uint8_t(g);
    std::snprintf(code_, sizeof code_, "--");
    std::snprintf(name_, sizeof name_, "asimov");
    EXPECT_EQ(Next(1), 0);
    EXPECT_STREQ(code_, "--") << "g = " << g;
  }
  pntest::NameList().ext.extraEntryLength = 2;
  std::snprintf(name_, sizeof name_, "asimov");
  EXPECT_EQ(Next(1), 0);
  EXPECT_STREQ(code_, "04");
}

TEST_F(Alternatives, AValueThatDoesNotFitIsSkipped) {
  pntest::L().lines["asimov_"] = "asimov_isaac\t/04 42 \nasimov_janet\t/04 43 \n";
  std::string longName(240, 'a');
  std::snprintf(name_, sizeof name_, "%s", longName.c_str());
  // The second value gives " (Al)", short enough to fit after the 240 letters.
  pntest::L().lines[longName + "_"] = "x_isaac-abcdefghij\t/04 42 \nx_al\n";
  EXPECT_EQ(Next(1), 2);
  EXPECT_EQ(std::string(name_), longName) << "240 + \" (Isaac-abcdefghij)\" does not fit";
  EXPECT_EQ(Next(2), 0);
  EXPECT_EQ(std::string(name_), longName + " (Al)");
}

}  // namespace
