// Name forms and look-ups: the forms of each value layout, initials, the two form lists, the
// searches in them and in association lines, and the word-list look-up of a surname.
#include "modules/propernames/name_forms.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/propernames/propernames_test_support.h"

namespace {

// One value layout: its label, the value, the short form expected in every mode, and the full form
// expected for each mode, indexed by the mode number 0 to 3.
struct FormCase {
  const char* label;
  const char* value;
  const char* shortForm;
  const char* modes[4];
};

// The six layouts in the four modes; the split is the value's first space.
const FormCase kLayouts[] = {
    {"P1 P2", "Jean Dupont", "", {"Jean Dupont", "Jean D.", "J.D.", "J. D."}},
    {"P1 (P2)", "Marie (Anne)", "Marie", {"Marie Anne", "Marie A.", "M.A.", "M. A."}},
    {"(P1) P2", "(Anne) Marie", "Marie", {"Anne Marie", "Anne M.", "A.M.", "A. M."}},
    {"P1 P2 P3",
     "Wolfgang Amadeus Mozart",
     "Wolfgang",
     {"Wolfgang Amadeus Mozart", "Wolfgang A. M.", "W.A.M.", "W. A. M."}},
    {"P1 P2 (P3)",
     "Jean Paul (Sartre)",
     "Jean Paul",
     {"Jean Paul Sartre", "Jean Paul S.", "J.P.S.", "J. P. S."}},
    {"P1 (P2) P3",
     "Jean-Pierre (Paul) Marc",
     "Jean-Pierre",
     {"Jean-Pierre Paul Marc", "Jean-Pierre P. M.", "J.-P.P.M.", "J.-P. P. M."}},
};

// The split is the first space and the parentheses are the first "(" and ")", or null when absent.
// Each call must answer 1 and write both buffers. The value is kept in a std::string copy, so
// comparing the copy with the passed pointer afterwards shows the call never wrote into its input.
TEST(FormatNameCorrection, EveryLayoutInEveryMode) {
  for (const FormCase& c : kLayouts) {
    const std::string v = c.value;
    const char* value = c.value;
    const size_t open = v.find('('), close = v.find(')');
    for (int mode = 0; mode < 4; ++mode) {
      // Both buffers start as "unset", so a call that answers 1 but leaves a buffer unwritten
      // fails the string checks.
      char shortForm[kPnFormSize] = "unset", form[kPnFormSize] = "unset";
      EXPECT_EQ(PN_FormatNameCorrection(
                    value, value + v.find(' '), open == std::string::npos ? nullptr : value + open,
                    close == std::string::npos ? nullptr : value + close, shortForm, form, mode),
                1)
          << c.label << " mode " << mode;
      EXPECT_STREQ(form, c.modes[mode]) << c.label << " mode " << mode;
      EXPECT_STREQ(shortForm, c.shortForm) << c.label;
      EXPECT_EQ(v, value) << "the value is left as it was";
    }
  }
}

// Values outside the six layouts answer 0. The short-form buffer may be null here, so a call that
// makes nothing needs only the form buffer.
TEST(FormatNameCorrection, OtherLayoutsMakeNothing) {
  struct Case {
    const char* label;
    const char* value;
  } cases[] = {
      {"parentheses inside a part", "Jean Du(pont)"},
      {"first of three enclosed", "(Jean) Paul Marc"},
      {"four parts", "Jean Paul Marc Luc"},
      {"two spaces in a row", "Jean  Dupont"},
      {"empty parentheses", "Jean ()"},
      {"two enclosed parts", "(Jean) (Paul)"},
  };
  for (const Case& c : cases) {
    const std::string v = c.value;
    const size_t open = v.find('('), close = v.find(')');
    char form[kPnFormSize] = "unset";
    EXPECT_EQ(PN_FormatNameCorrection(c.value, c.value + v.find(' '),
                                      open == std::string::npos ? nullptr : c.value + open,
                                      close == std::string::npos ? nullptr : c.value + close,
                                      nullptr, form, kPnFormFull),
              0)
        << c.label;
  }
  // A "(" without its ")" and a mode outside 0 to 3.
  const char* v = "Marie (Anne";
  char form[kPnFormSize];
  // In "Marie (Anne" the split is at offset 5 and the "(" at offset 6, but there is no ")", so the
  // close pointer is null and nothing is made.
  EXPECT_EQ(PN_FormatNameCorrection(v, v + 5, v + 6, nullptr, nullptr, form, 0), 0);
  const char* w = "Jean Dupont";
  // Mode 4 lies outside 0 to 3 and answers 0 even for the plain two-part layout.
  EXPECT_EQ(PN_FormatNameCorrection(w, w + 4, nullptr, nullptr, nullptr, form, 4), 0);
}

// A second part of 260 characters cannot fit the form buffer, so the full form is refused rather
// than cut.
TEST(FormatNameCorrection, AFormThatDoesNotFitIsNotMade) {
  const std::string v = "Jean " + std::string(260, 'x');
  char shortForm[kPnFormSize], form[kPnFormSize];
  EXPECT_EQ(PN_FormatNameCorrection(v.c_str(), v.c_str() + 4, nullptr, nullptr, shortForm, form,
                                    kPnFormFull),
            0);
  // Initials of a part with many hyphens do not fit their 40 bytes.
  std::string hyphens = "Jean ";
  // Twenty "a-" pieces and a final "b" make 21 pieces. Their initials take 21 × 2 + 20 hyphens =
  // 62 bytes.
  for (int i = 0; i < 20; ++i) hyphens += "a-";
  hyphens += "b";
  EXPECT_EQ(PN_FormatNameCorrection(hyphens.c_str(), hyphens.c_str() + 4, nullptr, nullptr, nullptr,
                                    form, kPnFormInitials),
            0);
}

// Each piece between hyphens gives its letter and a ".", and the hyphens stay between them.
// Parentheses around the part are skipped, a trailing hyphen is kept, and an empty part gives an
// empty text and still answers true.
TEST(MakeInitials, PiecesBetweenHyphens) {
  struct Case {
    const char* part;
    const char* initials;
  } cases[] = {{"Jean-Pierre", "J.-P."},          {"J", "J."},      {"(Anne)", "A."},
               {"Marie-Anne-Sophie", "M.-A.-S."}, {"Jean-", "J.-"}, {"", ""}};
  for (const Case& c : cases) {
    char buffer[kPnInitialsSize];
    EXPECT_TRUE(PN_MakeInitials(c.part, std::strlen(c.part), buffer)) << c.part;
    EXPECT_STREQ(buffer, c.initials) << c.part;
  }
  std::string many = "a";
  for (int i = 0; i < 13; ++i) many += "-b";  // 2 + 13 * 3 = 41 characters
  char buffer[kPnInitialsSize];
  // The 41 characters of initials do not fit kPnInitialsSize: the call answers false and leaves
  // the buffer empty instead of holding a cut text.
  EXPECT_FALSE(PN_MakeInitials(many.c_str(), many.size(), buffer));
  EXPECT_STREQ(buffer, "");
}

// Every test gets a freshly prepared module and zeroed lists. List A is sized like the explanation
// list and list B like the form list, which are the sizes the explanation builder passes.
class NameForms : public ::testing::Test {
 protected:
  void SetUp() override { pntest::SetUpModule(); }
  char a_[kPnExplanationListSize] = {};
  char b_[kPnFormListSize] = {};
};

// A value of one part goes to list A. A value of two parts without parentheses goes to list B.
// "Marie (Anne)" gives "Marie" to A and the joined form to B, "(Luc)" gives "Luc" to A, and the
// unclosed "Eve (Lise" gives nothing. Each list starts with "/" and every form ends with "/".
TEST_F(NameForms, CollectSortsValuesIntoTheTwoLists) {
  const char* text =
      "durand_Jean\t/04 32\n"
      "durand_Marie (Anne)\t/04 33\n"
      "durand_Jean-Pierre\t/04 34\n"
      "durand_Paul Henri\t/04 32\n"
      "durand_(Luc)\t/04 32\n"
      "durand_Eve (Lise\t/04 32\n";
  PN_CollectNameForms(a_, sizeof a_, b_, text, 0);
  EXPECT_STREQ(a_, "/Jean/Marie/Jean-Pierre/Luc/");
  EXPECT_STREQ(b_, "/Marie Anne/Paul Henri/");

  // With both flags, A also holds initials after the single forms, but not after "Marie", which
  // came from a parenthesised value. B gains the abbreviated and the initials forms of each
  // two-part value.
  PN_CollectNameForms(a_, sizeof a_, b_, text, kPnCollectInitials | kPnCollectAbbreviated);
  EXPECT_STREQ(a_, "/Jean/J./Marie/Jean-Pierre/J.-P./Luc/L./");
  EXPECT_STREQ(b_, "/Marie Anne/Marie A./M.A./Paul Henri/Paul H./P.H./");

  // With the spaced flag, B holds the full form and the spaced initials "P. H." but not "Paul H.".
  PN_CollectNameForms(a_, sizeof a_, b_, "durand_Paul Henri\n",
                      kPnCollectAbbreviated | kPnCollectSpaced);
  EXPECT_STREQ(b_, "/Paul Henri/P. H./");
}

// The kind is the sixth byte of the code field after the tab, the "2" of "/04 32 01". Luc's line
// ends before that byte, so Luc gets no kind. Eve's value ends at its line feed, so the "/04 32"
// on the next line is not hers.
TEST_F(NameForms, CollectKeepsKindsOnlyFromTheValuesOwnLine) {
  const char* text =
      "durand_Jean\t/04 32 01\n"
      "durand_Paul Henri\t/04 33\n"
      "durand_Luc\t/0\n"      // the line ends before the kind character
      "durand_Eve\n/04 32\n"  // a line feed ends the value: no code field
      "durand_Ann\t/04 34";
  PN_CollectNameForms(a_, sizeof a_, b_, text, kPnCollectKinds);
  EXPECT_STREQ(a_, "/Jean/2/Luc/Eve/Ann/4/");
  EXPECT_STREQ(b_, "/Paul Henri/3/");
}

// The first value stops at its own line feed. An empty list B is the single "/".
TEST_F(NameForms, AValueEndsAtTheFirstTabOrLineFeed) {
  // A tab on a later line does not stretch the first value over the line feed.
  PN_CollectNameForms(a_, sizeof a_, b_, "durand_Jean\ndurand_Paul\t/04 32\n", 0);
  EXPECT_STREQ(a_, "/Jean/Paul/");
  EXPECT_STREQ(b_, "/");
}

// The split is the space just before "(", so "Jean Marie" is the first part and goes to A. With
// the abbreviated flag alone, B gets the joined full form and "J.J.", where the whole first part
// gives a single "J.".
TEST_F(NameForms, CollectSplitsAtTheSpaceBeforeTheParenthesis) {
  PN_CollectNameForms(a_, sizeof a_, b_, "x_Jean Marie (Jeannot)\n", kPnCollectAbbreviated);
  EXPECT_STREQ(a_, "/Jean Marie/");
  EXPECT_STREQ(b_, "/Jean Marie Jeannot/J.J./");
}

// The 100 values "Prenom1000" to "Prenom1099" each take 11 bytes with their "/". Only 46 fit, so
// the list is 1 + 46 × 11 = 507 bytes and still ends with "/". Every later form is dropped, not
// cut.
TEST_F(NameForms, FormsThatDoNotFitTheListAreNotAdded) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "x_Prenom" + std::to_string(1000 + i) + "\n";
  PN_CollectNameForms(a_, kPnFormListSize, b_, text.c_str(), 0);
  const std::string a = a_;
  EXPECT_LT(a.size(), kPnFormListSize);
  EXPECT_EQ(a.back(), '/');
  EXPECT_EQ(a.size(), 1 + 46 * 11u);  // 46 forms of 10 characters and their "/"
}

// Appending returns the new end. A form the list already holds is skipped even when its kind
// differs, and the initials flag turns "Jean-Pierre" into "J.-P.".
TEST_F(NameForms, AppendSkipsFormsTheListHolds) {
  char list[32] = "/";
  char* end = list + 1;
  end = PN_AppendNameForm(list, end, sizeof list, "jean", '2', kPnAppendKind);
  end = PN_AppendNameForm(list, end, sizeof list, "jean", '3', kPnAppendKind);
  end = PN_AppendNameForm(list, end, sizeof list, "Jean-Pierre", 0, kPnAppendInitials);
  EXPECT_STREQ(list, "/jean/2/J.-P./");
  // 14 bytes used; "abcdefghijklmnopq/" and its 0 would pass 32.
  char* same = PN_AppendNameForm(list, end, sizeof list, "abcdefghijklmnopq", 0, 0);
  EXPECT_EQ(same, end);
  EXPECT_STREQ(list, "/jean/2/J.-P./");
  // Sixteen letters and "/" make 14 + 17 = 31 bytes plus the 0, exactly 32, so this one fits.
  end = PN_AppendNameForm(list, end, sizeof list, "abcdefghijklmnop", 0, 0);
  EXPECT_STREQ(list, "/jean/2/J.-P./abcdefghijklmnop/");
  EXPECT_EQ(end - list, 31);
}

// A form matches only whole, between slashes, so "jean" is found neither in "jeanne" nor in
// "marie-jean". The searched name is folded ("JEAN"), and the result points at the form's first
// character: offset 8, just past "/jeanne/".
TEST_F(NameForms, FindAcceptsWholeFormsAndItsKinds) {
  uint8_t kind = 9;
  EXPECT_EQ(PN_FindNameForm("/jeanne/", "jean", nullptr), nullptr);
  EXPECT_EQ(PN_FindNameForm("/marie-jean/", "jean", nullptr), nullptr);
  const char* list = "/jeanne/jean/";
  EXPECT_EQ(PN_FindNameForm(list, "JEAN", nullptr), list + 8);
  struct Case {
    const char* list;
    const char* name;
    bool found;
    uint8_t kind;
  } cases[] = {
      {"/jean/2/", "Jean", true, 1},
      {"/jean/3/", "jean", true, 2},
      {"/jean/4/", "jean", false, 0},
      {"/jean/", "jean", false, 0},
      {"/jean/4/jean/3/", "jean", true, 2},
      {"/paul henri/2/", "Paul\xA0Henri", true, 1},  // a separator of class -1 is a space
      {"/Jean/2/", "Jean", false, 0},                // the list is not folded
  };
  // When a kind is asked for, only a form followed by kind "2" or "3" counts, giving kind 1 or 2.
  // A form with kind "4" or with no kind is passed over, and the search goes on to a later copy,
  // as in "/jean/4/jean/3/". Without a kind pointer, the bare form is enough.
  for (const Case& c : cases) {
    kind = 0;
    EXPECT_EQ(PN_FindNameForm(c.list, c.name, &kind) != nullptr, c.found) << c.list;
    EXPECT_EQ(kind, c.kind) << c.list;
  }
  EXPECT_EQ(PN_FindNameForm("/jean/", "", nullptr), nullptr);
}

// Each association line is "prefix|surname_value". Lines whose prefix is a particle are skipped.
// The hit points at the "|" before the surname, two bytes into the "ve|" line. Its value "(Jean)
// Paul" is searched without its parentheses and found in B with kind "3", which gives kind 2.
TEST_F(NameForms, FindInListSkipsParticleLinesAndSearchesTheValue) {
  const char* a = "/jean/2/";
  const char* b = "/jean paul/3/";
  uint8_t kind = 9;
  // "von" and "d'" written with the right single quote are particles; "ve" is not.
  const std::string assoc =
      "von|durand_jean\n"
      "d\x92|durand_jean\n"
      "ve|durand_(Jean) Paul\n"
      "x|durand_jean\n";
  const char* hit = PN_FindNameInList("durand", assoc.c_str(), a, b, &kind);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(std::string(hit, 8), "|durand_");
  EXPECT_EQ(hit - assoc.c_str(), int(assoc.find("ve|")) + 2);
  EXPECT_EQ(kind, 2) << "the value without parentheses is found in list B";

  // The occurrence is returned even when its value is in neither list; the kind is then 0.
  kind = 9;
  hit = PN_FindNameInList("durand", "x|durand_Luc\n", a, b, &kind);
  EXPECT_NE(hit, nullptr) << "the occurrence is answered even when its value is not listed";
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(PN_FindNameInList("durand", "von|durand_jean\n", a, b, &kind), nullptr);
  EXPECT_EQ(PN_FindNameInList("durand", "x|dupont_jean\n", a, b, &kind), nullptr);
  EXPECT_EQ(PN_FindNameInList(std::string(50, 'd').c_str(), "x|durand_jean", a, b, &kind), nullptr);
}

// Only characters of class -1, the space and the byte 0xA0 here, count as separators. A hyphen and
// the empty text answer 0.
TEST(HasSeparator, ClassMinusOne) {
  EXPECT_EQ(PN_HasSeparator("Jean Paul"), 1);
  EXPECT_EQ(PN_HasSeparator("Jean\xA0Paul"), 1);
  EXPECT_EQ(PN_HasSeparator("Jean-Paul"), 0);
  EXPECT_EQ(PN_HasSeparator(""), 0);
}

// The query is "-B", the surname, "_@", and "-GE-X0" when the suffix flag is given, with the key
// "<surname>_" asked of the name list. The found lines are copied into the buffer, and no query is
// left open.
TEST_F(NameForms, LookupAsksTheNameListAndTriesTheNextWord) {
  pntest::L().lines["durand_"] = "durand_Jean\t/04 32\n";
  pntest::L().lines["de la tour_"] = "de la tour_Marc\t/04 32\n";
  PnTextBuffer buffer;
  EXPECT_EQ(PN_LookupProperName("durand", nullptr, buffer.get(), kPnLookupSuffix), kPnFound);
  EXPECT_EQ(pntest::L().queries.back(), "-Bdurand_@-GE-X0");
  EXPECT_EQ(pntest::L().keys.back(), "durand_");
  EXPECT_EQ(pntest::L().lastList, &pntest::NameList());
  EXPECT_STREQ(buffer.text(), "durand_Jean\t/04 32\n");
  EXPECT_EQ(pntest::L().open, 0);

  char text[] = "tour Paris";
  GrammarWordRecord next{};
  next.word.start = text;
  next.word.end = text + 4;
  PnTextBuffer second;
  // With a next word, the surname joined to it by a space is looked up without the suffix, and a
  // hit there answers kPnFoundWithNext.
  EXPECT_EQ(PN_LookupProperName("de la", &next, second.get(), kPnLookupSuffix), kPnFoundWithNext);
  EXPECT_EQ(pntest::L().queries.back(), "-Bde la tour_@") << "never with the suffix";
  EXPECT_STREQ(second.text(), "de la tour_Marc\t/04 32\n");

  PnTextBuffer third;
  EXPECT_EQ(PN_LookupProperName("martin", nullptr, third.get(), 0), kPnNotFound);
  EXPECT_EQ(PN_LookupProperName("martin", &next, third.get(), 0), kPnNotFound);
  EXPECT_EQ(pntest::L().queries.back(), "-Bmartin tour_@");
}

// A 50-character surname is refused before any query. With a 260-character next word, only the
// surname alone is queried. When the list is null, the answer is kPnNotFound.
TEST_F(NameForms, LookupRefusesWhatDoesNotFit) {
  pntest::L().lines[std::string(50, 'a') + "_"] = "x\n";
  PnTextBuffer buffer;
  const size_t asked = pntest::L().queries.size();
  EXPECT_EQ(PN_LookupProperName(std::string(50, 'a').c_str(), nullptr, buffer.get(), 0),
            kPnNotFound);
  EXPECT_EQ(pntest::L().queries.size(), asked) << "a surname of 50 characters is not looked up";
  std::string longWord(260, 'b');
  GrammarWordRecord next{};
  next.word.start = longWord.c_str();
  next.word.end = longWord.c_str() + longWord.size();
  EXPECT_EQ(PN_LookupProperName("durand", &next, buffer.get(), 0), kPnNotFound);
  EXPECT_EQ(pntest::L().queries.size(), asked + 1) << "the longer surname is not tried";
  PN_State().lists.list0x4 = nullptr;
  EXPECT_EQ(PN_LookupProperName("durand", nullptr, buffer.get(), 0), kPnNotFound);
}

}  // namespace
