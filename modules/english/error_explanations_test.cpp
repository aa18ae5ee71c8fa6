/*
 * Tests of the explanation exports on the English morphology fixture, with the host's string lists
 * replaced by a map that a test may fill. SetUp installs the formatter and that string callback,
 * clears the map, clears the user-list failure, restores the default preferences, selects dialect
 * 0, resets fmWo's alternating value, and adds a prefix block, the noun "colour" and the case list
 * "Brevoran". Each test builds an Item over writable copies of its word and context, then calls
 * geDi, fmWo, fEiC, csEL, VaEr or FA2W. It checks the item's text fields, flags and returned
 * values, and a test that changes shared tables or lists puts them back before it returns.
 */
#include "modules/english/error_explanations.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "modules/english/correction_candidates.h"
#include "modules/english/dict_service.h"
#include "modules/english/module_state.h"
#include "modules/english/morph_test_support.h"
#include "modules/english/user_lists.h"
#include "modules/english/user_prefs.h"

namespace {

// Host strings: "L<list>.<item>" unless the test sets one.
std::map<std::pair<int32_t, int32_t>, std::string>& Strings() {
  // One table is shared by every call, and SetUp clears it, so strings that one test sets never
  // reach the next.
  static std::map<std::pair<int32_t, int32_t>, std::string> strings;
  return strings;
}
// Returns the string the test set, or else "L<list>.<item>", so list 302 item 5 reads "L302.5".
// snprintf stores at most 255 characters and the terminator, but the returned count is the full
// length of the string.
int32_t GetString(intptr_t, char* buffer, int32_t list, int32_t item) {
  auto it = Strings().find({list, item});
  const std::string s =
      it != Strings().end() ? it->second : "L" + std::to_string(list) + "." + std::to_string(item);
  std::snprintf(buffer, 256, "%s", s.c_str());
  return static_cast<int32_t>(s.size());
}

// Each value gets the high bit 0x80 between a tab and a newline, so Info(0x1, 0, 3) yields '\t',
// 0x81, 0x80, 0x83, '\n'.
std::string Info(uint8_t kinds, uint8_t sound, uint8_t join) {
  return std::string{'\t', static_cast<char>(0x80 | kinds), static_cast<char>(0x80 | sound),
                     static_cast<char>(0x80 | join), '\n'};
}

class ExplainTest : public enmorph::MorphTest {
 protected:
  void SetUp() override {
    enmorph::MorphTest::SetUp();
    bound::A2BP = entest::AppendWithFormat;
    bound::myGetIndString = GetString;
    Strings().clear();
    UD_State().failed = false;
    UP_SetDefaults(&UP_Prefs());
    ENG_State().slots[0].dialect = 0;
    // The null call resets the alternating value, so the first fmWo call of every test is the
    // settling one that FormsAlternateBetweenSettlingAndEditing expects.
    fmWo(nullptr);
    // "non" asks a hyphen, "ex" a space; both take nouns.
    const std::string block = "\x01" + ("ex" + Info(0x1, 0, 3)) + ("non" + Info(0x1, 0, 1));
    // The copy of size()+1 bytes takes the terminating zero with it.
    d0->prefixBlock = static_cast<char*>(std::malloc(block.size() + 1));
    std::memcpy(d0->prefixBlock, block.c_str(), block.size() + 1);
    enfix::DescriptorBuilder m(0, true);
    m.Add(d0->mainList, "colour", {enfix::kFxNoun, 0x01, 0x30});
    // The case list gives "brevoran" its capital in the alternatives case, and VaEr's tests remove
    // this list to check the refusal.
    m.SetCaseList(d0->userList1, "\nBrevoran\n");
    ASSERT_EQ(m.error(), "");
  }
  void TearDown() override {
    // The callback is cleared before the base teardown, so no code that runs later reaches this
    // file's map.
    bound::myGetIndString = nullptr;
    enmorph::MorphTest::TearDown();
  }

  // An item over writable copies of the word and the context.
  struct Item {
    // Each copy is capped at 299 bytes, so word and context stay terminated. The word array is
    // also the buffer that csEL writes the label into.
    char word[300] = {};
    char context[300] = {};
    std::string extra;
    ErrorItem item{};
    Item(int16_t code, const std::string& w, const std::string& c = "", const char* x = nullptr) {
      std::memcpy(word, w.data(), std::min(w.size(), sizeof word - 1));
      std::memcpy(context, c.data(), std::min(c.size(), sizeof context - 1));
      item.errorCode = code;
      item.word = word;
      item.context = context;
      // extra stays null unless a text is given, as the "no extra text" case needs. The item
      // points into this object's own members, so an Item must not be copied or moved once it is
      // built.
      if (x != nullptr) {
        extra = x;
        item.extra = extra.data();
      }
    }
  };
};

TEST_F(ExplainTest, ExplanationNumberAndSureFlagByCode) {
  struct Case {
    int16_t code;
    const char* explanation;
    int16_t flags;  // geDi without corrections
  };
  // Each code maps to an item of list 302 and a sure flag. Codes 0 and 8 give item 1 with the
  // flag, while 6 gives item 1 without it, and out-of-range codes such as -3 and 200 fall back to
  // item 1 without it.
  const Case cases[] = {
      {0, "L302.1", kErrorSure},   {8, "L302.1", kErrorSure},   {6, "L302.1", 0},
      {10, "L302.2", kErrorSure},  {12, "L302.2", 0},           {17, "L302.10", 0},
      {21, "L302.15", kErrorSure}, {27, "L302.29", 0},          {30, "L302.5", kErrorSure},
      {33, "L302.8", kErrorSure},  {38, "L302.12", 0},          {41, "L302.9", 0},
      {51, "L302.23", kErrorSure}, {54, "L302.30", kErrorSure}, {55, "L302.31", 0},
      {127, "L302.26", 0},         {-3, "L302.1", 0},           {200, "L302.1", 0},
  };
  for (const Case& c : cases) {
    Item i(c.code, "cat");
    EXPECT_EQ(geDi(&i.item, 0), 1);
    EXPECT_STREQ(i.item.explanation, c.explanation) << c.code;
    EXPECT_EQ(i.item.flags, c.flags) << c.code;
    EXPECT_STREQ(i.item.corrections, "") << c.code;
  }
  // The sure flag needs the user lists.
  UD_State().failed = true;
  Item i(30, "cat");
  geDi(&i.item, 0);
  EXPECT_EQ(i.item.flags, 0);
}

TEST_F(ExplainTest, CorrectionsAndLabel) {
  struct Case {
    const char* label;
    int16_t code;
    const char* word;
    const char* extra;
    const char* corrections;
    const char* itemLabel;
    const char* explanation;
    int16_t flags;
  };
  const Case cases[] = {
      {"listed spelling", 30, "LONDON", nullptr, "London", "London", "L302.5",
       kErrorSure | kErrorCorrections},
      {"full stop then a capital", 27, "A.B", nullptr, "A. B", "A. B", "L302.29",
       kErrorCorrections},
      {"no point before a capital", 27, "a.b", nullptr, "", "a.b", "L302.29", 0},
      {"alternatives in list order, the word's capitals", 40, "Cat", "1: dog/boss/cat/",
       "Boss\nCat\nDog", "Boss", "L302.34", kErrorCorrections},
      {"same word, hyphen for space", 40, "well known", "1: well-known/", "well-known",
       "well-known", "L302.33", kErrorCorrections},
      {"without the leading 1", 40, "well known", "x: well-known/", "well-known", "well-known",
       "L302.11", kErrorCorrections},
      {"alternatives in the user lists' capitals, repeats dropped", 45, "x",
       "zorp\\quux\\zorp\\brevoran\\", "Zorp\nQUUX\nBrevoran", "Zorp", "L302.24",
       kErrorCorrections},
      {"no extra text", 45, "x", nullptr, "", "x", "L302.24", 0},
      {"first correction in lower case", 34, "cta", nullptr, "cat", "cat", "L302.28",
       kErrorCorrections},
      {"first correction in capitals", 34, "CTA", nullptr, "CAT", "CAT", "L302.12",
       kErrorCorrections},
      {"nothing found: the word is the label", 7, "xqzvw", nullptr, "", "xqzvw", "L302.1",
       kErrorSure},
      {"a marked word loses its marks", 7, "\x04xqzvw\x05", nullptr, "", "xqzvw", "L302.1",
       kErrorSure},
      {"a word that is only the mark", 7, "\x04", nullptr, "", "", "L302.1", kErrorSure},
  };
  for (const Case& c : cases) {
    Item i(c.code, c.word, "", c.extra);
    // The label is prefilled with 'Z' and terminated, so each case shows that geDi writes the
    // label even when it only equals the word.
    std::memset(i.item.label, 'Z', sizeof i.item.label);
    i.item.label[255] = 0;
    EXPECT_EQ(geDi(&i.item, kExplainCorrections), 1);
    EXPECT_STREQ(i.item.corrections, c.corrections) << c.label;
    EXPECT_STREQ(i.item.label, c.itemLabel) << c.label;
    EXPECT_STREQ(i.item.explanation, c.explanation) << c.label;
    EXPECT_EQ(i.item.flags, c.flags) << c.label;
  }
}

TEST_F(ExplainTest, FlagsOfTheCall) {
  Strings()[{302, 12}] = "quotes; mind them";
  Item i(34, "cat");
  // The ';' of "quotes; mind them" becomes a space beside the existing one, which gives the two
  // spaces in "quotes  mind them".
  geDi(&i.item, kExplainWithWord | kExplainNoSemicolon);
  EXPECT_STREQ(i.item.explanation, "cat : quotes  mind them");
  // Forms kind: no label from the word, flag 2 in the item.
  Item k(7, "xqzvw");
  // Even with corrections asked for, the forms kind writes an empty label and adds kErrorForms to
  // kErrorSure.
  geDi(&k.item, kExplainCorrections | kExplainFormsKind);
  EXPECT_STREQ(k.item.label, "");
  EXPECT_EQ(k.item.flags, kErrorSure | kErrorForms);
}

TEST_F(ExplainTest, EveryTextStaysInItsField) {
  // A long word, a long extra text: every field ends within its 256 bytes, the corrections
  // at a line end.
  const std::string word(290, 'w');
  std::string extra = "1: ";
  for (int n = 0; n < 100; ++n) extra += "alternative" + std::to_string(n) + "/";
  Item i(40, word, "", extra.c_str());
  geDi(&i.item, kExplainCorrections | kExplainWithWord);
  // The 290-letter word with " : " before the text of item 34 overflows, so the explanation is cut
  // to 255 characters.
  EXPECT_EQ(std::strlen(i.item.explanation), 255u);
  const std::string corrections = i.item.corrections;
  EXPECT_LT(corrections.size(), 256u);
  EXPECT_GT(corrections.size(), 200u);
  // The last line must begin with "alternative", which shows that the corrections are cut at a
  // line break and not inside an entry.
  EXPECT_EQ(corrections.substr(corrections.rfind('\n') + 1).rfind("alternative", 0), 0u)
      << "cut inside a line";
  EXPECT_EQ(std::strlen(i.item.label), std::strlen("alternative0"));
  Item w(7, word);
  geDi(&w.item, kExplainCorrections);
  // With no corrections, the 290-letter word becomes the label, capped at kLabelMaxWord, that is
  // 200 characters.
  EXPECT_EQ(std::strlen(w.item.label), static_cast<size_t>(kLabelMaxWord));
}

TEST_F(ExplainTest, PrefixExplanationSplitsTheWord) {
  Strings()[{302, 27}] = "Prefix: solid";
  Strings()[{302, 32}] = "write it with a space";
  Item hyphen(53, "non-boss");
  geDi(&hyphen.item, 0);
  // The literal is split after "\xA0" because a following 'b' is a hex digit and would otherwise
  // extend the escape.
  EXPECT_EQ(std::string(hyphen.item.explanation),
            "Prefix: solid;(non\xA0+\xA0"
            "boss)");
  Item space(53, "ex boss");
  geDi(&space.item, kExplainWithWord);
  // For "ex" the explanation is item 32 instead of item 27 with the split word appended.
  EXPECT_STREQ(space.item.explanation, "ex boss : write it with a space");
  Item none(53, "boss");
  geDi(&none.item, 0);
  EXPECT_STREQ(none.item.explanation, "Prefix: solid");
}

TEST_F(ExplainTest, EnglishSpellingExplanations) {
  enfix::DescriptorBuilder m(0, true);
  m.Add(d0->mainList, "among", {enfix::kFxAdverb, 0x04, 0x31});
  m.Add(d0->mainList, "while", {enfix::kFxAdverb, 0x04, 0x32});
  for (const char* word : {"axe", "doughnut", "throughway", "micrometer", "checked"})
    m.Add(d0->mainList, word, {enfix::kFxAdverb, 0x04, 0x33});
  ASSERT_EQ(m.error(), "");
  struct Case {
    const char* label;
    int16_t dialect;
    int16_t code;
    const char* word;
    const char* corrections;
    const char* explanation;
    int16_t flags;
  };
  const Case cases[] = {
      {"s, apostrophe, letter", 0, 96, "boss'x", "boss'", "L301.1", 10},
      {"no apostrophe", 0, 96, "cats", "", "L301.0", kErrorForms},
      {"plural in -or in dialect 2", 2, 97, "colors", "colours", "L301.3", 9},
      {"singular in -or in dialect 2", 2, 97, "color", "colour", "L301.3", 9},
      // the word itself is never among its corrections
      {"dialect 3, -our: the general forms", 3, 97, "colours", "colour", "L301.4", -1},
      // a capital first or capitals throughout: the small-letter word's correction, in them
      {"a capital first in dialect 2", 2, 97, "Colors", "Colours", "L301.3", 9},
      {"capitals in dialect 2", 2, 97, "COLOR", "COLOUR", "L301.3", 9},
      // an ending of one dialect's own ("st") without a rewrite: the word without it
      {"-st in dialect 3", 3, 97, "amongst", "among", "L301.4", 9},
      {"-st for -e, with a capital", 3, 97, "Whilst", "While", "L301.4", 9},
      // a compound: the part of the other dialect
      {"the first part of a compound", 2, 97, "color-cat", "colour-cat", "L301.3", 9},
      {"other dialect: the general forms", 1, 97, "colors", "colours", "L301.0", -1},
      // one of the changes that part the dialects, without a rewrite of the ending
      {"a final e in dialect 2", 2, 97, "ax", "axe", "L301.3", 9},
      {"ough for o in dialect 2", 2, 97, "donut", "doughnut", "L301.3", 9},
      {"ough for u in dialect 2", 2, 97, "thruway", "throughway", "L301.3", 9},
      {"er for re in dialect 3", 3, 97, "micrometre", "micrometer", "L301.4", 9},
      {"ck for qu in dialect 3", 3, 97, "chequed", "checked", "L301.4", 9},
      {"the rest of the range", 0, 105, "cat", "", "L301.0", kErrorForms},
  };
  for (const Case& c : cases) {
    ENG_State().slots[0].dialect = c.dialect;
    Item i(c.code, c.word);
    geDi(&i.item, kExplainCorrections);
    EXPECT_STREQ(i.item.corrections, c.corrections) << c.label;
    EXPECT_STREQ(i.item.explanation, c.explanation) << c.label;
    // Cases with flags -1 skip the flag check and test only the corrections, the explanation and
    // the label.
    if (c.flags >= 0) {
      EXPECT_EQ(i.item.flags, c.flags) << c.label;
    }
    const std::string corrections = c.corrections;
    // The label must be the first line of the corrections. For an empty string find returns npos
    // and substr gives "", so a case with no correction expects an empty label.
    EXPECT_EQ(i.item.label, corrections.substr(0, corrections.find('\n'))) << c.label;
  }
  // An apostrophe without a correction: the explanation stays, the general steps add the
  // corrections and the flags.
  Item i(96, "dog'");
  geDi(&i.item, kExplainCorrections);
  EXPECT_STREQ(i.item.explanation, "L301.2");
  EXPECT_STREQ(i.item.corrections, "dog\ndogs");
  EXPECT_EQ(i.item.flags, kErrorCorrections);
}

TEST_F(ExplainTest, FormsAlternateBetweenSettlingAndEditing) {
  Item i(7, "cta");
  // After the reset the first call settles without edits, the next one edits.
  EXPECT_EQ(fmWo(&i.item), 0);
  EXPECT_STREQ(i.item.corrections, "");
  EXPECT_EQ(fmWo(&i.item), 1);
  EXPECT_STREQ(i.item.corrections, "cat");
  EXPECT_EQ(i.item.flags & kErrorForms, kErrorForms);
  EXPECT_EQ(fmWo(nullptr), 0);
  EXPECT_EQ(fmWo(&i.item), 0);
}

TEST_F(ExplainTest, LocateTheWordInItsContext) {
  CharTableSet& t = ENG_CharTables();
  // Byte 0x1D is classed as the pseudo-character "fi" and restored afterwards. EXPECT failures do
  // not return early, so the restore always runs.
  const int8_t saved = t.classes[0x1D];
  t.classes[0x1D] = kClassPseudoFirst + 1;  // "fi"
  struct Case {
    const char* label;
    const char* word;
    const char* context;
    int16_t answer, start, length;
  };
  const Case cases[] = {
      {"plain", "cat", "the cat sat", 1, 4, 3},
      {"replaced mark and end mark",
       "\x01"
       "cat\x03"
       "xx",
       "a cat", 1, 2, 3},
      {"through a pseudo-character", "fine", "so \x1Dne day", 1, 3, 3},
      {"absent", "dog", "the cat sat", 0, -1, -1},
  };
  for (const Case& c : cases) {
    Item i(7, c.word, c.context);
    // The start and length are preset to -1, so the absent case shows that fEiC leaves them at -1.
    i.item.wordStart = i.item.wordLength = -1;
    i.item.flags = kErrorCorrections;
    EXPECT_EQ(fEiC(&i.item), c.answer) << c.label;
    EXPECT_EQ(i.item.wordStart, c.start) << c.label;
    EXPECT_EQ(i.item.wordLength, c.length) << c.label;
    if (c.answer == 1) {
      // On success fEiC adds kErrorLocated and kErrorForms to the preset flags.
      EXPECT_EQ(i.item.flags, kErrorCorrections | kErrorLocated | kErrorForms);
    }
    // Locating never alters the word. In "so \x1Dne day" the start 3 and length 3 count context
    // bytes, not the four letters of "fine".
    EXPECT_STREQ(i.item.word, c.word) << c.label;
  }
  t.classes[0x1D] = saved;
}

TEST_F(ExplainTest, ApplyingTheLabelThenLocatingIt) {
  Item i(30, "LONDON", "in London today");
  geDi(&i.item, kExplainCorrections);
  char* end = csEL(&i.item);
  // csEL writes 0x01 and the label over the word and returns the address just past the last
  // written byte, here word+7.
  EXPECT_STREQ(i.word, "\x01London");
  EXPECT_EQ(end, i.word + 7);
  EXPECT_EQ(fEiC(&i.item), 1);
  EXPECT_EQ(i.item.wordStart, 3);
  EXPECT_EQ(i.item.wordLength, 6);
  // A label longer than the word's buffer is cut to 256 bytes.
  Item k(7, "x");
  std::memset(k.item.label, 'y', 255);
  k.item.label[255] = 0;
  end = csEL(&k.item);
  // The 0x01 mark plus 255 label bytes would overflow, so the text stops at offset 255 and is
  // terminated there. The zero at 256 shows that nothing was written past the field.
  EXPECT_EQ(end - k.word, 255);
  EXPECT_EQ(k.word[255], 0);
  EXPECT_EQ(k.word[256], 0);
}

TEST_F(ExplainTest, ProperNameProposals) {
  enfix::DescriptorBuilder m(0, true);
  // Code 4 with entry flag 0x40: the record's fourth byte has bit 0x10.
  m.Add(d0->mainList, "tristram", {0x04, 0x40, 0x00});
  ASSERT_EQ(m.error(), "");
  // The two proposals differ only in their third byte, and only the first is accepted for
  // "tristram".
  const uint8_t proposal[4] = {16, 0, 1, 0};
  const uint8_t other[4] = {16, 0, 2, 0};
  char text[] = "tristram and cat";
  // The end pointer is exclusive: text+8 spans "tristram", while text+7 spans the unknown
  // "tristra".
  EXPECT_EQ(VaEr(text, text + 8, 0, 0, proposal), 1);
  // Accepting a proposal leaves the text unchanged.
  EXPECT_STREQ(text, "tristram and cat");
  EXPECT_EQ(VaEr(text, text + 8, 0, 0, other), 0);
  EXPECT_EQ(VaEr(text + 13, text + 16, 0, 0, proposal), 0) << "a noun";
  EXPECT_EQ(VaEr(text, text + 7, 0, 0, proposal), 0) << "unknown";
  WordList* alternative = d0->userList1;
  d0->userList1 = nullptr;
  EXPECT_EQ(VaEr(text, text + 8, 0, 0, proposal), 0) << "no user list";
  // The user list is put back so the following tests see the fixture unchanged.
  d0->userList1 = alternative;
}

TEST_F(ExplainTest, UserDictionaryWords) {
  EXPECT_EQ(FA2W(1, "zebu"), 1);
  EXPECT_EQ(FA2W(1, "cat"), 1);
  EXPECT_EQ(FA2W(1, "dog"), 0);
  // Only dictionary number 1 answers. The main lexicon 0, number 7 and a null word all give 0, and
  // "dog" is absent from list 1.
  EXPECT_EQ(FA2W(0, "cat"), 0) << "the main lexicon is no user dictionary";
  EXPECT_EQ(FA2W(7, "cat"), 0);
  EXPECT_EQ(FA2W(1, nullptr), 0);
}

}  // namespace
