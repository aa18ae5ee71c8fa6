/*
 * Checks the describers against the SearchTest fixture's dictionary d0, whose list 2000 (as the
 * plain-mode output "1.11.2" shows) makes piece p of item i read "i.p", so Shown turns a marked
 * piece into "[i.p]" and an expected string names exactly the pieces written. Table-driven tests
 * feed code texts or record bytes through the helpers Grammar, Form and Gender, each of which
 * writes into a fresh buffer and returns its shown text. Tests that change d0's lengthMask or
 * openCount put the old value back at their end.
 */
#include "modules/english/code_descriptions.h"

#include <string>

#include "modules/english/search_test_support.h"

namespace {

using srchtest::SearchTest;
using srchtest::Shown;

// CODE_DescribeGrammar answers the same buffer it was given, so its result is ignored and only the
// buffer's text is compared.
std::string Grammar(DictDescriptor* d, const char* form, const void* code, int32_t flags) {
  entest::Buffer out;
  CODE_DescribeGrammar(d, form, code, &out, flags);
  return Shown(out.Text());
}

// An empty expectation means that code and detail combination writes no piece at all. In "0x41*12
// 00" the fifth character '*' marks the text as starred, and the second number is still read from
// the sixth character, giving 0x12.
TEST_F(SearchTest, GrammarOfACodeTextPicksItsPieces) {
  const struct {
    const char* code;
    const char* form;
    const char* expected;
  } cases[] = {
      {"0x81 00 00", "walk", "[1.1][1.2]"},
      {"0xa4 00 00", "walk", "[1.1][1.3]"},
      {"0xfc 00 00", "walk", "[1.1][1.5]"},
      {"0xb0 00 00", "walk", "[1.1][1.4]"},
      {"0x41*12 00", "cat", "[2.1][2.2]"},
      {"0x41 a0 00", "cat", "[2.1][2.3]"},
      {"0x41 c1 00", "cat", "[2.5]"},
      {"0x41 c3 00", "cat", ""},
      {"0x41 10 00", "cat", "[2.7]"},  // the written piece replaces the item-3 pieces
      {"0x41 21 00", "cat", "[2.8]"},
      {"0x41 01 00", "cat", "[3.1][3.2]"},
      {"0x41 00 00", "cat", "[3.1][3.3]"},
      {"0x35 00 00", "x", "[3.1][3.2]"},
      {"0x33 00 00", "x", "[3.1]"},
      {"0x2d 00 00", "a+b", "[3.1][3.2]"},
      {"0x2d 00 00", "ab", "[3.1][3.10]"},
      {"0x2f 00 00", "a+b", "[3.1]"},
      {"0x24 00 00", "x", "[3.1][3.13]"},
      {"0x23 00 00", "x", "[3.1]"},
      {"0x11 00 00", "happy", "[2.1][3.2]"},
      {"0x10 00 00", "happy", "[2.1][3.13]"},
      {"0x09 00 00", "well", "[4.1]"},
      {"0x04 40 00", "x", "[5.3]"},
      {"0x05 20 00", "x", "[5.1]"},
      {"0x06 60 00", "x", "[5.8][5.10]"},
      {"0x07 50 00", "x", "[3.1][3.5]"},
      {"0x07 20 00", "x", ""},
      {"0x03 30 00", "x", "[6.4]"},
      {"0x02 00 00", "x", "[9.9]"},
      {"0x01 15 00", "x", "[9.9]"},  // selector 21
      {"0x01 22 00", "x", "[8.3]"},
      {"0x01 03 00", "x", "[7.4]"},
      {"0x01 fd 00", "x", "[9.9]"},
      {"0x01 ff 00", "x", "[9.9]"},
      {"0x00 20 00", "x", "[9.9]"},
      {"0x00 30 00", "x", "[9.11]"},
      {"0x00 10 00", "x", ""},
  };
  // Streaming the code text names the failing row, since one test checks every case.
  for (const auto& c : cases) EXPECT_EQ(Grammar(d0, c.form, c.code, 0), c.expected) << c.code;
}

// With kGrammarRecordBytes the first byte is the code. The fourth byte 0x18 has bits 3 and 4 set,
// so bits 2-4 read 6, giving detail 0x60 and the same pieces as text "0x06 60 00".
TEST_F(SearchTest, GrammarOfRecordBytesReadsTheDetailFromTheFlagByte) {
  const uint8_t properName[4] = {0x06, 0x00, 0x00, 0x18};  // flag bits 2-4 = 6: detail 0x60
  EXPECT_EQ(Grammar(d0, "x", properName, kGrammarRecordBytes), "[5.8][5.10]");
  // For code 1 the third byte is the detail: 34 is 0x22, which gives [8.3] just as the text "0x01
  // 22 00" does.
  const uint8_t codeOne[4] = {0x01, 0x00, 34, 0x00};
  EXPECT_EQ(Grammar(d0, "x", codeOne, kGrammarRecordBytes), "[8.3]");
}

// By default code 6 has no extra byte, so its second number 00 picks [5.5] and the third number
// 0x60 is ignored.
TEST_F(SearchTest, ACodeWithAnExtraByteTakesItsDetailFromTheThirdNumber) {
  EXPECT_EQ(Grammar(d0, "x", "0x06 00 60", 0), "[5.5]");
  const uint8_t mask = d0->mainList->lengthMask;
  // Once the mask includes code 6, the third number 0x60 becomes the detail, so the pieces match
  // those of detail 0x60.
  d0->mainList->lengthMask = 0x06;  // code 6 now carries one more byte
  EXPECT_EQ(Grammar(d0, "x", "0x06 00 60", 0), "[5.8][5.10]");
  EXPECT_EQ(Grammar(d0, "x", "0x06 00 60", kGrammarAskUserList), "[5.5]")
      << "the user list gives code 6 no extra byte";
  // The mask is put back so later calls see the fixture's main list unchanged.
  d0->mainList->lengthMask = mask;
}

// A call with kGrammarPlain only switches plain mode off again if the call itself switched it on.
// This test ends with plain mode still on.
TEST_F(SearchTest, PlainModeLeavesOutTheMarkersAndIsSwitchedOffAfterTheCall) {
  entest::Buffer out;
  CODE_DescribeGrammar(d0, "walk", "0x81 00 00", &out, kGrammarPlain);
  EXPECT_EQ(out.Text(), "1.11.2");
  EXPECT_FALSE(CODE_PlainMode());
  // A null output with piece 1 switches plain mode on outside any describer call.
  CODE_WritePiece(nullptr, 0, 1);
  CODE_DescribeGrammar(d0, "walk", "0x81 00 00", &out, kGrammarPlain);
  EXPECT_TRUE(CODE_PlainMode()) << "a mode the call did not switch on stays on";
}

// Item 3 holds pieces up to 25, so piece 26 lies beyond its separators. Piece 0 writes nothing
// here either.
TEST_F(SearchTest, PiecesBeyondTheItemsSeparatorsWriteNothing) {
  entest::Buffer out;
  CODE_AppendPiece(&out, 3, 26);
  CODE_AppendPiece(&out, 3, 0);
  CODE_AppendPiece(&out, 4000, 1);  // an item the list does not hold
  EXPECT_EQ(out.Text(), "");
  CODE_AppendPiece(&out, 3, 25);
  EXPECT_EQ(Shown(out.Text()), "[3.25]");
  // CODE_WritePiece empties the buffer first, so the earlier [3.25] is gone.
  CODE_WritePiece(&out, 2, 1);
  EXPECT_EQ(Shown(out.Text()), "[2.1]");
}

// The record is copied into four zeroed bytes, so a shorter list is padded with 0. The form goes
// into a writable 256-byte buffer because CODE_DescribeForm may change it in place, and the
// changed text is copied back to the caller.
std::string Form(DictDescriptor* d, std::string* form, std::initializer_list<uint8_t> record,
                 int32_t flags = 0) {
  uint8_t r[4] = {};
  std::copy(record.begin(), record.end(), r);
  char text[256] = {};
  std::snprintf(text, sizeof text, "%s", form->c_str());
  entest::Buffer out;
  CODE_DescribeForm(d, text, r, &out, flags);
  *form = text;
  return Shown(out.Text());
}

// Verb rows show a fourth byte of 0x80 turning "se " into the apostrophe form. Rows such as "cat"
// with 0xC1, "went" with 108 and "paris" with flag 0x10 show the form written with a capital.
TEST_F(SearchTest, FormDescriptionsFollowTheCodeFamily) {
  const char kSe[] = {'s', '\x92', 'e', 'n', ' ', 0};
  const struct {
    const char* form;
    std::initializer_list<uint8_t> record;
    std::string expected;
  } cases[] = {
      {"walk", {0x81, 0x00, 0x00, 0}, "[10.1]walk[10.2]"},
      {"walk", {0x81, 0x23, 0x08, 0}, "[10.1]se walk[10.6][11.3]"},
      {"walk", {0x81, 0x23, 0x08, 0x80}, "[10.1]s\x92walk[10.6][11.3]"},
      {".aller", {0x81, 0x90, 0x88, 0}, std::string("[10.1]") + kSe + "aller (il)[10.3]"},
      {"walk", {0x81, 0x95, 0x12, 0}, "[10.1]walk[10.4][11.7]"},
      {"walk", {0x81, 0x95, 0x13, 0}, "[10.1]walk[10.4][11.8]"},
      {"walk", {0x81, 0x9A, 0x00, 0}, "[10.1]walk[10.4][11.11]"},
      {"cat", {0x41, 0x01, 0x10, 0}, "[13.1][13.2][13.5]cat"},
      {"cat", {0x41, 0x06, 0x20, 0}, "[13.1][13.3][13.6]cat[13.7]"},
      {"cat", {0x41, 0x05, 0x90, 0}, "[12.1][12.2]cat[12.8]"},
      {"cat", {0x41, 0x05, 0xB0, 0}, "[12.1][12.4]cat"},
      {"cat", {0x41, 0x02, 0xC1, 0}, "[13.1][13.2][13.4]Cat[12.6]"},
      {"happy", {0x11, 0x04, 0x00, 0}, "[12.1][3.2]happy[12.7]"},
      {"happy", {0x17, 0x00, 0x00, 0}, "[12.1][3.6]happy[12.15]"},
      {"x", {0x21, 0x08, 0x00, 0}, "[13.1][13.2]x[13.8]"},
      {"x", {0x25, 0x08, 0x00, 0}, "[13.1][13.10]x"},
      {"x", {0x31, 0x04, 0x00, 0}, "[13.1][13.2]x[13.7]"},
      {"x", {0x33, 0x04, 0x00, 0}, "[13.1]x"},
      {"well", {0x08, 0x00, 0x00, 0}, "[4.1]well"},
      {"went", {0x01, 0x00, 21, 0}, "went, [16.1]"},
      {"went", {0x01, 0x00, 253, 0}, "[17.10]"},
      {"went", {0x01, 0x00, 108, 0}, "Went, [17.8]"},
      {"x", {0x02, 0x00, 0x00, 0}, "x, [17.9]"},
      {"x", {0x00, 0x00, 0x00, 0x0C}, "x, [17.11]"},
      {"paris", {0x05, 0x00, 0x00, 0x10}, "Paris, [5.4]"},
  };
  for (const auto& c : cases) {
    std::string form = c.form;
    // The message names the form and the first record byte, because several rows share one form.
    EXPECT_EQ(Form(d0, &form, c.record), c.expected) << c.form << " " << int(*c.record.begin());
  }
}

// All three calls use the "went" record that gives "went, [16.1]" without flags, so each flag's
// effect shows alone. kFormPlain must leave plain mode off afterwards.
TEST_F(SearchTest, FormFlagsLeaveOutTheFormOrThePieces) {
  std::string form = "went";
  EXPECT_EQ(Form(d0, &form, {0x01, 0x00, 21, 0}, kFormNoForm), "[16.1]");
  EXPECT_EQ(Form(d0, &form, {0x01, 0x00, 21, 0}, kFormNoPieces), "went");
  EXPECT_EQ(Form(d0, &form, {0x01, 0x00, 21, 0}, kFormPlain), "went, 16.1");
  EXPECT_FALSE(CODE_PlainMode());
}

TEST_F(SearchTest, AFinalApostropheOfTheFormBecomesEInTheCallersText) {
  std::string form = "o'";
  // The written form keeps its apostrophe, and only the caller's text is changed to end in 'e'.
  EXPECT_EQ(Form(d0, &form, {0x00, 0x00, 0x00, 0x08}), "o', [17.9]");
  EXPECT_EQ(form, "oe");
  form = "o'";
  Form(d0, &form, {0x00, 0x00, 0x00, 0x08}, kFormNoForm);
  EXPECT_EQ(form, "o'") << "only a written form is changed";
}

// The result is stored only when a pointer is given, so rows that check only the text can leave it
// out.
std::string Gender(const int16_t* index, const char* word, const char* code, int16_t* kind,
                   int32_t flags = 0, int16_t* result = nullptr) {
  entest::Buffer out;
  const int16_t r = gSfG(index, word, code, &out, kind, flags);
  if (result != nullptr) *result = r;
  return Shown(out.Text());
}

// Fields are closed by '/'. Kind starts at -1, so each row proves gSfG set it to kGenderVerb.
TEST_F(SearchTest, VerbFieldsGiveClassAuxiliaryAndUsage) {
  const char kEtre[] = {'\xEA', 't', 'r', 'e', 0};
  const struct {
    const char* code;
    std::string expected;
  } cases[] = {
      {"0xfc 00 00", "[19.12]//[19.13]//[19.11]/"},
      {"0x81 10 00", "[18.1][18.2]/avoir///[19.10]/"},
      {"0xa4 30 00", "[18.1][18.3]/[18.5]///[19.10]/"},
      {"0x81 13 00", "[18.1][18.2]/avoir/[18.8]//[19.10]/"},
      {"0x81 1b 00", "[18.1][18.2]/avoir/1. [18.8]/2. [18.13]/[19.10]/"},
      {"0x81 40 00", "[18.1][18.2]////[19.10]/"},
      {"0x81 48 00", "[18.1][18.2]///[18.14]/[19.10]/"},
      {"0x81 08 00", "[18.1][18.2]///[18.13]/[19.10]/"},
      {"0x81 e1 00",
       std::string("[18.1][18.2]/") + kEtre + "/1. [19.1]/2. [19.2][19.9]/impersonnel/[19.11]/"},
      {"0x81 80 00", "[18.1][18.2]//[19.1]//impersonnel/[19.11]/"},
      {"0x81 88 00", "[18.1][18.2]//[18.13]//impersonnel/[19.11]/"},
      {"0x81 83 00", "[18.1][18.2]//[19.4][19.9]//impersonnel/[19.11]/"},
  };
  for (const auto& c : cases) {
    // Reset for each row so that a value left by the previous row cannot pass the check.
    int16_t kind = -1;
    EXPECT_EQ(Gender(nullptr, "walk", c.code, &kind), c.expected) << c.code;
    EXPECT_EQ(kind, kGenderVerb);
  }
}

TEST_F(SearchTest, GenderAndNumberFormsComeFromTheEndingList) {
  // The fixture's ending list is loaded before the cases, because the forms are built from it.
  Endings({"bbaf.", "bbajs", "bbage", "bbakes", "bdaf.", "bdajs", "bdage", "bdakes", "ebaf.",
           "ebajs", "ebals", "ebales"});
  const struct {
    const char* word;
    const char* code;
    const char* expected;
    int16_t kind;
  } cases[] = {
      // One gender (bits 01): the feminine fields stay empty, all five are closed.
      {"happy", "0x11 00 00", "[20.1]/happy/happys///", kGenderForms},
      {"happy", "0x13 00 00", "[20.1]/happy/happys/happye/happyes/", kGenderForms},
      {"happy", "0x11 10 00", "[20.4]/happy/happys///", kGenderForms},
      {"happy", "0x11 30 00", "[20.2]/happy/happy/happy/happy/", kGenderForms},
      {"cat", "0x41 01 00", "[21.1]/[21.4]/le cat/un cat/des cats/", kGenderArticles},
      {"cat", "0x41 02 00", "[21.1]/[21.5]/la cat/une cat/des cat/", kGenderArticles},
      {"cat", "0x41 01 80",
       "[21.1]/[21.4]/l\x92"
       "cat/un cat/des cats/",
       kGenderArticles},
      // Two endings of one form: the one with the shorter ending that starts with the base
      // form comes first, a separator piece between them.
      {"cat", "0x41 03 00", "[21.1]/[21.6]/le ou la cat/un ou une cat/des cats[20.3]cates/",
       kGenderArticles},
      {"cat", "0x41 a0 00", "[20.2]/cat/cats/cat/cat/", kGenderForms},
      {"cattle", "0x29 00 00", "[21.1]/[21.4]/[21.7]//des cattle/", kGenderArticles},
      {"x", "0x25 00 00", "[21.1]/[21.4]/le x/un x/[21.8]/", kGenderArticles},
      {"well", "0x08 00 00", "", kGenderNothing},
  };
  for (const auto& c : cases) {
    int16_t kind = -1;
    EXPECT_EQ(Gender(nullptr, c.word, c.code, &kind), c.expected) << c.word << " " << c.code;
    EXPECT_EQ(kind, c.kind) << c.code;
  }
}

// Indexes 7 and -3 both answer kGenderBadIndex, write nothing and leave kind at -1. Index 0
// reaches d0, and kGenderPlain must not leave plain mode on.
TEST_F(SearchTest, GenderFormsOfANullIndexUseDictionaryZeroAndABadIndexAnswersMinusOne) {
  Endings({"bbaf.", "bbajs"});
  int16_t kind = -1, result = 9;
  const int16_t bad = 7, negative = -3, zero = 0;
  EXPECT_EQ(Gender(&bad, "happy", "0x11 00 00", &kind, 0, &result), "");
  EXPECT_EQ(result, kGenderBadIndex);
  EXPECT_EQ(kind, -1);
  Gender(&negative, "happy", "0x11 00 00", &kind, 0, &result);
  EXPECT_EQ(result, kGenderBadIndex);
  EXPECT_EQ(Gender(&zero, "happy", "0x11 00 00", &kind, kGenderPlain, &result),
            "20.1/happy/happys///");
  EXPECT_EQ(result, kGenderDone);
  EXPECT_FALSE(CODE_PlainMode());
  // A closed dictionary holds no lists to read.
  d0->openCount = 0;
  Gender(&zero, "happy", "0x11 00 00", &kind, 0, &result);
  EXPECT_EQ(result, kGenderBadIndex);
  d0->openCount = 1;
}

// gSfC answers 0 whatever its six arguments are.
TEST_F(SearchTest, TheConjugationExportWritesNothing) { EXPECT_EQ(gSfC(1, 2, 3, 4, 5, 6), 0); }

}  // namespace
