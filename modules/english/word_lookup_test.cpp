/*
 * Exercises the look-up exports on the search fixture's dictionary 0 (d0). The tests cover the
 * order of FAWs's checks, shrinking beginnings, the 20-line cut with the descriptor callback, and
 * the phrase-list swap and its restore. They also cover association sorting, the three FPWs
 * groups, resemblance classes, and FSWs with and without a stub proper-name module wired through
 * the engine resolver. Tests set descriptor fields directly to reach each case.
 */
#include "modules/english/word_lookup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "modules/english/module_state.h"
#include "modules/english/pattern_search.h"
#include "modules/english/proper_names.h"
#include "modules/english/search_test_support.h"

namespace {

class LookupTest : public srchtest::SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    Endings({"ibaa.", "ibabs", "ibaced", "ibading", "ebaa.", "ebabs", "bbaa.", "bbaber"});
  }
  // Registrations and the resolver live in module state, so they are cleared for the next test.
  void TearDown() override {
    XPRS_Free();
    ENG_State().resolver = nullptr;
    SearchTest::TearDown();
  }
};

TEST_F(LookupTest, FAWsChecksTheDictionaryFirst) {
  FormsRequest request{};
  EXPECT_EQ(FAWs(9, "cat", &request, 0, 1), kLookupBadIndex);
  // Kind 5 is one past the largest accepted kind. Each field is restored before the next check, so
  // only one check fails at a time.
  d0->kindAndFlags = static_cast<int16_t>((d0->kindAndFlags & ~kDictKindMask) | 5);
  EXPECT_EQ(FAWs(0, "cat", &request, 0, 1), kLookupBadKind);
  d0->kindAndFlags = static_cast<int16_t>(d0->kindAndFlags & ~kDictKindMask);
  d0->openCount = 0;
  EXPECT_EQ(FAWs(0, "cat", &request, 0, 1), kLookupNotOpen);
  d0->openCount = 1;
  WordList* phrases = d0->list0x2000;
  d0->list0x2000 = nullptr;
  EXPECT_EQ(FAWs(0, "cat", &request, 0, kLookupPhraseList), kLookupNoPhraseList);
  d0->list0x2000 = phrases;
}

TEST_F(LookupTest, FAWsTriesEverShorterBeginnings) {
  entest::Buffer beginning, forms;
  FormsRequest request{};
  request.version = 4;
  request.beginning = &beginning.tb;
  EXPECT_EQ(FAWs(0, "walkzz", &request, 0, kLookupIntoRequest), kLookupDone);
  // "walkzz" and "walkz" report nothing, so the shorter "walk" is listed.
  EXPECT_EQ(beginning.Text(), "\nwalk");
  // Forms of mode 0x111 and a 40-character word looked up as its first 30.
  FormsRequest formsOnly{};
  formsOnly.forms = &forms.tb;
  EXPECT_EQ(FAWs(0, "cats", &formsOnly, 0, kLookupIntoRequest), kLookupDone);
  EXPECT_EQ(forms.Text(), "\ncats\ncat");
  entest::Buffer cut;
  request.beginning = &cut.tb;
  // "walk" and the q run make 30 characters, so the trailing "walkwalkwa" is cut off and the
  // look-up shrinks back to "walk".
  const std::string longWord = "walk" + std::string(26, 'q') + "walkwalkwa";
  EXPECT_EQ(FAWs(0, longWord.c_str(), &request, 0, kLookupIntoRequest), kLookupDone);
  EXPECT_EQ(cut.Text(), "\nwalk");
}

std::vector<std::string> g_checked;
int32_t Validator(const char* word, const uint8_t*, int32_t selector) {
  g_checked.push_back(std::string(word) + "/" + std::to_string(selector));
  return 0;
}

TEST_F(LookupTest, FAWsKeepsTwentyLinesAndHandsThemToTheDescriptorCallback) {
  enfix::DescriptorBuilder b(0, true);
  // 25 words from "waaa" to "waay" share the beginning "waa".
  for (char c = 'a'; c <= 'y'; ++c)
    b.Add(d0->mainList, (std::string("waa") + c).c_str(), {0x41, 0x01, 0x20});
  ASSERT_EQ(b.error(), "");
  g_checked.clear();
  d0->validator = Validator;
  entest::Buffer beginning;
  FormsRequest request{};
  request.beginning = &beginning.tb;
  EXPECT_EQ(FAWs(0, "waa", &request, 0, kLookupIntoRequest), kLookupDone);
  const std::string text = beginning.Text();
  // The leading '\n' is the first of 20 breaks, so 19 lines, "waaa" to "waas", remain, and the
  // empty first line never reaches the callback.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);
  EXPECT_EQ(text.substr(0, 11), "\nwaaa\nwaab\n");
  EXPECT_EQ(text.substr(text.size() - 5), "\nwaas");
  EXPECT_EQ(beginning.tb.used, static_cast<int32_t>(text.size() + 1)) << "the cut is in the length";
  ASSERT_EQ(g_checked.size(), 19u);
  // Dictionary index 0 gives selector 1.
  EXPECT_EQ(g_checked[0], "waaa/1");
  // The callback sees the stored joint; the buffer gets a hyphen.
  g_checked.clear();
  entest::Buffer sugar;
  request.beginning = &sugar.tb;
  EXPECT_EQ(FAWs(0, "sugar", &request, 0, kLookupIntoRequest), kLookupDone);
  EXPECT_EQ(sugar.Text(), "\nsugar\nsugar-plum");
  EXPECT_EQ(g_checked, (std::vector<std::string>{"sugar/1", "sugar+plum/1"}));
  d0->validator = nullptr;
}

TEST_F(LookupTest, ThePhraseListIsSearchedInPlaceOfTheMainListAndRestored) {
  // The main list, user list and callback are saved so the test can check that the scope put them
  // back.
  WordList* main = d0->mainList;
  WordList* user = d0->userList1;
  d0->validator = Validator;
  entest::Buffer beginning;
  FormsRequest request{};
  request.beginning = &beginning.tb;
  EXPECT_EQ(FAWs(0, "walk", &request, 0, kLookupIntoRequest | kLookupPhraseList), kLookupDone);
  EXPECT_EQ(beginning.Text(), "") << "the fixture's phrase list is empty";
  EXPECT_EQ(d0->mainList, main);
  EXPECT_EQ(d0->userList1, user);
  EXPECT_EQ(d0->validator, Validator);
  d0->validator = nullptr;
}

TEST_F(LookupTest, AssociationsAreSortedByTheirCode) {
  // '_' is given a code both ways so that phrase entries holding it can be stored.
  d0->charToCode[static_cast<uint8_t>('_')] = 60;
  d0->codeToChar[60] = '_';
  enfix::DescriptorBuilder b(0, true);
  b.Add(d0->list0x2000, ".cat_feline", {0x01, 0x01, 0x01});
  b.Add(d0->list0x2000, ".cat_moggy", {0x02, 0x01, 0x01});
  b.Add(d0->list0x2000, ".dog_hound", {0x02, 0x01, 0x01});
  ASSERT_EQ(b.error(), "");
  entest::Buffer zero, one;
  // A code other than 0 and 1 goes where the last one went, nowhere before any.
  SRCH_AssocLookup(d0, d0->list0x2000, "\ndog\ncat", &zero.tb, &one.tb);
  // "dog_hound" comes first with no buffer chosen and is dropped; "cat_feline" picks code1, and
  // "cat_moggy" follows it there.
  EXPECT_EQ(zero.Text(), "");
  EXPECT_EQ(one.Text(), "cat|feline\ncat|moggy\n");
}

TEST_F(LookupTest, FPWsGroupsFormsByWhereTheWordStands) {
  const struct {
    const char* word;
    const char* starting;
    const char* inside;
    const char* ending;
  } cases[] = {
      {"wa", "\nwalk\n", "", ""},
      {"al", "", "\nwalk\n", ""},
      {"og", "", "", "\ndog\n"},
      {"zz", "", "", ""},
  };
  // Each word must land only in its own group, with SpFd's trailing '\n' kept.
  for (const auto& c : cases) {
    entest::Buffer s, i, e;
    PositionGroups groups{};
    groups.starting = &s.tb;
    groups.inside = &i.tb;
    groups.ending = &e.tb;
    EXPECT_EQ(FPWs(0, c.word, &groups), kLookupDone) << c.word;
    EXPECT_EQ(s.Text(), c.starting) << c.word;
    EXPECT_EQ(i.Text(), c.inside) << c.word;
    EXPECT_EQ(e.Text(), c.ending) << c.word;
  }
  PositionGroups groups{};
  EXPECT_EQ(FPWs(9, "wa", &groups), kLookupBadIndex);
  // A 40-character word is searched by its first 30.
  const std::string longWord = "wa" + std::string(38, 'x');
  EXPECT_EQ(FPWs(0, longWord.c_str(), &groups), kLookupDone);
}

TEST_F(LookupTest, ResemblanceClassesCompareSimplifiedWords) {
  const struct {
    const char* word;
    const char* found;
    int16_t cls;
  } cases[] = {
      {"york", "new york", 1}, {"York", "new-york", 1},
      {"yor", "new york", 4},  {"smyth", "smith", 2},  // 'y' as 'i'
      {"cat", "cats", 2},                              // one more letter at the start
      {"jon", "jonn", 2},                              // doubled letters once
      {"durant", "durand", 2},  // a final t or d after "an" dropped, then "an" as "en"
      {"dupont", "dupond", 3},  // after "on" they stay
      {"marc", "mark", 3},     {"marc", "luke", 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SRCH_Resemblance(c.word, c.found), c.cls) << c.word << " " << c.found;
  // "Bryanns" is folded, its 'y' becomes 'i' and its "nn" is written once, giving 6 characters;
  // the ending rules then make it "brien".
  char text[] = "Bryanns";
  EXPECT_EQ(SRCH_SimplifyWord(text), 6);
  EXPECT_STREQ(text, "brien");
}

TEST_F(LookupTest, FSWsWithoutAProperNameModuleWritesNothing) {
  entest::Buffer c1, c2, c3, c4;
  ResultGroups groups{};
  groups.class1 = &c1.tb;
  groups.class2 = &c2.tb;
  groups.class3 = &c3.tb;
  groups.class4 = &c4.tb;
  // Trailing spaces must be trimmed in the caller's own buffer.
  char word[] = "cats  ";
  EXPECT_EQ(FSWs(0, word, &groups), kLookupDone);
  EXPECT_STREQ(word, "cats");
  // No resolver is set, so there is no CsmAAL and no group is written.
  EXPECT_EQ(c1.Text() + c2.Text() + c3.Text() + c4.Text(), "");
  WordList* phrases = d0->list0x2000;
  d0->list0x2000 = nullptr;
  // The main-list pass succeeds, but the phrase-list pass fails, and its error is answered.
  EXPECT_EQ(FSWs(0, word, &groups), kLookupNoPhraseList);
  d0->list0x2000 = phrases;
}

TEST_F(LookupTest, FGFWWithoutAnOptionGeneratesNothing) {
  entest::Buffer out;
  // With no option bit there is no mode, so nothing is generated.
  EXPECT_EQ(FGFW(0, "walkd", "", 7, &out.tb, 0), 0);
  EXPECT_EQ(out.Text(), "");
}

}  // namespace

namespace {

std::vector<int32_t> g_states;
int32_t Alternatives(int32_t state, char* word, char* info, char* codeText, char* line,
                     int32_t flags) {
  g_states.push_back(state);
  EXPECT_EQ(flags, 1);
  EXPECT_STREQ(info, "02 ");  // the listing writes a space after each byte
  EXPECT_STREQ(codeText, "0x41 21 02 ");
  // State 1 rewrites the word and asks for another call with state 2; that call ends the sequence
  // by answering 0.
  if (state == 1) {
    std::snprintf(word, kCsmAALLineSize, "%s", "Cats-Eye");
    std::snprintf(line, kCsmAALLineSize, "%s", "x");
    return 2;
  }
  std::snprintf(word, kCsmAALLineSize, "%s", "Kitty");
  std::snprintf(line, kCsmAALLineSize, "%s", "Alt");
  return 0;
}
// Only module 0x77 resolves, and only for the CsmAAL name.
void* Resolve(intptr_t module, const char* name) {
  if (module == 0x77 && std::string(name) == kCsmAALName)
    return reinterpret_cast<void*>(&Alternatives);
  return nullptr;
}

TEST_F(LookupTest, FSWsGroupsTheFormsWithTheProperNameModulesAlternatives) {
  ENG_State().resolver = Resolve;
  // Registration 1 carries module 0x77, and d0 is pointed at it so that
  // SRCH_ProperNameAlternatives finds Alternatives.
  const SiblingModuleItem item{0x77, {'X', 'p', 'r', 's'}, 0};
  ASSERT_EQ(XPRS_Register(1, &item), 1);
  DICT_SetXprsEntry(d0, 1);
  entest::Buffer c1, c2, c3, c4;
  ResultGroups groups{};
  groups.class1 = &c1.tb;
  groups.class2 = &c2.tb;
  groups.class3 = &c3.tb;
  groups.class4 = &c4.tb;
  char word[] = "cats";
  g_states.clear();
  EXPECT_EQ(FSWs(0, word, &groups), kLookupDone);
  // "cats" is no stored word; "cat" is, one letter shorter: class 2. The line's own text is
  // copied from the rewritten word when it holds it.
  EXPECT_EQ(c2.Text(), "Cats-Eye\t02 \t0x41 21 02 \tCat\nKitty\t02 \t0x41 21 02 \tAlt\n");
  EXPECT_EQ(c1.Text() + c3.Text() + c4.Text(), "");
  // Two calls: state 1, then the 2 it answered.
  EXPECT_EQ(g_states, (std::vector<int32_t>{1, 2}));
  // d0's link is undone here; TearDown clears the registration and the resolver.
  DICT_SetXprsEntry(d0, 0);
}

}  // namespace
