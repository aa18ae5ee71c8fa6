#include "modules/english/text_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/english/char_tables.h"
#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/english_test_support.h"
#include "modules/english/module_protocol.h"
#include "modules/english/module_state.h"
#include "modules/english/morph_test_support.h"
#include "modules/english/phrase_grouping.h"
#include "modules/english/phrases.h"
#include "modules/english/sentence_words.h"
#include "modules/english/sound_key.h"
#include "modules/english/user_lists.h"

namespace {

// One error line as the engine double writes it: word, code, span offset and length.
struct Error {
  std::string word;
  int code;
  int offset;
  int length;
  uint8_t byte1, byte2;
};

struct EngineLog {
  std::vector<std::string> calls;
  std::vector<Error> errors;
  int32_t melAnswer = 1;
  int32_t a2bpAnswer = kA2BPAppended;  // the engine's answer when it appended
  int idTmStopAfter = -1;  // IdTm answers 1 from this poll on
  int idTmPolls = 0;
  std::function<void()> insideMel;
  std::function<void()> insideGrVe;
  // Grammar double.
  int16_t grisAnswer = 1;
  int32_t grveAnswer = 0;
  std::vector<std::string> sentences;      // analysis buffer bytes per GrVe call, as hex
  std::vector<std::string> sentenceWords;  // the records' words per GrVe call
  std::vector<std::string> blocks;         // the records' blocks per GrVe call, as hex
  std::vector<std::string> recordFlags;    // "flags/phrase words" of the records per GrVe call
  // Error lines: the position of the last one, and those that came first after a bracket.
  int32_t lastPosition = 0;
  bool bracketOpen = false;
  std::vector<int32_t> openers;
};
EngineLog& L() {
  static EngineLog log;
  return log;
}

int32_t ErrorLineDouble(char* line, const char* word, const uint8_t* signature,
                        const char* spanStart, int32_t spanLength, intptr_t offset) {
  if (line == nullptr && word == nullptr) {
    L().calls.push_back("mEL mode " + std::to_string(offset));
    if (offset == 1) L().bracketOpen = true;
    return 0;
  }
  L().calls.push_back(std::string("mEL ") + word);
  if (L().insideMel) L().insideMel();
  if (L().melAnswer == 0) return 0;
  (void)spanStart;
  L().errors.push_back({word, signature[3] - 0x80, static_cast<int>(offset), spanLength,
                        signature[1], signature[2]});
  const int32_t position = ++L().lastPosition;
  if (L().bracketOpen) L().openers.push_back(position);
  L().bracketOpen = false;
  std::snprintf(line, kErrorLineSize, "%s\t%X:%d\t%d", word, static_cast<unsigned>(position),
                signature[3] - 0x80, static_cast<int>(offset));
  return 1;
}
int32_t PositionDouble(const char* field, int32_t, int32_t* kind, int32_t, int32_t) {
  unsigned position = 0;
  std::sscanf(field, "%X:%d", &position, kind);
  return static_cast<int32_t>(position);
}
int32_t OffsetDouble(const char* field, char*, int32_t* offset) {
  return std::sscanf(field, "%d", offset) == 1 ? 1 : 0;
}
int32_t PositionFlagsDouble(int32_t position, int32_t, int32_t, int32_t, int32_t, int32_t* value) {
  L().calls.push_back("RNC2H " + std::to_string(position));
  if (std::count(L().openers.begin(), L().openers.end(), position) != 0) *value |= 0x40;
  return 1;
}
int32_t MarkerDouble(int32_t marker, int32_t selector, char* buffer) {
  L().calls.push_back("SBaI " + std::to_string(marker) + " " + std::to_string(selector));
  buffer[0] = '<';
  buffer[1] = static_cast<char>('0' + marker);
  return 1;
}
int32_t AppendLine(TextBuffer* b, const char* format, intptr_t argument) {
  L().calls.push_back("A2BP");
  if (L().a2bpAnswer != kA2BPAppended) return L().a2bpAnswer;
  entest::AppendWithFormat(b, format, argument);
  return kA2BPAppended;
}
int32_t IdTmDouble() {
  L().calls.push_back("IdTm");
  ++L().idTmPolls;
  return L().idTmStopAfter >= 0 && L().idTmPolls >= L().idTmStopAfter ? 1 : 0;
}
int32_t InTmDouble(int32_t, int32_t) {
  L().calls.push_back("InTm");
  return 0;
}
intptr_t IfXRDouble(int32_t selector, int32_t, int32_t) {
  L().calls.push_back("ifXR " + std::to_string(selector));
  return 0;
}
int32_t GramOpen(int16_t, int16_t) {
  L().calls.push_back("Gram.oDLL");
  return 0;
}
int16_t GramSession(int32_t) {
  L().calls.push_back("GrIS");
  return L().grisAnswer;
}
int32_t GramEnd() {
  L().calls.push_back("GrES");
  return 0;
}
int32_t GramCheck(int32_t, uint8_t* analyses, void* records, int16_t count, const char*,
                  const char*, int32_t, CheckRecord*) {
  L().calls.push_back("GrVe " + std::to_string(count));
  if (L().insideGrVe) L().insideGrVe();
  std::string hex, words, blockHex, flags;
  char b[8];
  for (const uint8_t* p = analyses; *p != 0 || p == analyses;) {
    // A block: its count and records; a separator: 0xFF and its character.
    if (*p == 0xFF) {
      std::snprintf(b, sizeof b, "%02X", p[1]);
      hex += "FF " + std::string(b) + " ";
      p += 2;
    } else {
      const int n = *p * 4 + 1;
      hex += "[" + std::to_string(*p) + "] ";
      p += n;
    }
    if (*p == 0) break;
  }
  const SentenceTable& t = CHK_SentenceTable();
  for (int i = 0; i < count; ++i) {
    const auto* r = reinterpret_cast<const SentenceWordRecord*>(
        static_cast<uint8_t*>(records) + static_cast<ptrdiff_t>(i) * t.stride);
    if (i > 0) words += " ";
    words += std::string(r->start, r->end);
    if (i > 0) blockHex += " | ";
    if (i > 0) flags += " ";
    std::snprintf(b, sizeof b, "%X", r->flags);
    flags += b + std::string("/") + std::to_string(r->phraseWords);
    for (int k = 0; k < r->analysis[0] * 4 + 1; ++k) {
      std::snprintf(b, sizeof b, k == 0 ? "%02X" : " %02X", r->analysis[k]);
      blockHex += b;
    }
  }
  L().sentences.push_back(hex);
  L().sentenceWords.push_back(words);
  L().blocks.push_back(blockHex);
  L().recordFlags.push_back(flags);
  return L().grveAnswer;
}

// Has the alternative list (descriptor 0's userList1) read over folded tables, as the
// lexicon's is: capitals as small letters, the right quote as the apostrophe.
void FoldAlternativeList(DictDescriptor* d0) {
  static uint8_t folded[kLexCharToCodeSize];
  std::memcpy(folded, d0->charToCode, sizeof folded);
  for (int c = 'A'; c <= 'Z'; ++c) folded[c] = folded[c + 0x20];
  folded[0x92] = folded[uint8_t{'\''}];
  d0->userList1->charToCode = folded;
}

class TextCheckTest : public enmorph::MorphTest {
 protected:
  void SetUp() override {
    MorphTest::SetUp();
    L() = EngineLog{};
    bound::mEL = reinterpret_cast<BoundFunction>(&ErrorLineDouble);
    bound::A2BP = AppendLine;
    bound::IdTm = IdTmDouble;
    bound::InTm = InTmDouble;
    bound::ifXR = IfXRDouble;
    bound::RC2H = reinterpret_cast<BoundFunction>(&PositionDouble);
    bound::RC3D = reinterpret_cast<BoundFunction>(&OffsetDouble);
    bound::RNC2H = reinterpret_cast<BoundFunction>(&PositionFlagsDouble);
    bound::SBaI = reinterpret_cast<BoundFunction>(&MarkerDouble);
    CharTableSet& tables = ENG_CharTables();
    tables.classes[uint8_t{'&'}] = tables.classes[uint8_t{'/'}] = kClassAmpersandSlash;
    const uint8_t tags[5] = {0x80, 0x82, 0x83, 0x80, 0x80};
    std::memcpy(ENG_State().errorTags, tags, sizeof tags);
    record_.version = 5;
    entest::NewBuffer(&record_.output);
    // Capitalised forms and a few small words the check meets at sentence starts.
    enfix::DescriptorBuilder b(0, true);
    for (const char* w : {"Cat", "Dog", "Walk", "Well", "a", "I"})
      b.Add(b.d()->mainList, w, {enfix::kFxNoun, 0x01, 0x02});
    ASSERT_EQ(b.error(), "");
  }
  void TearDown() override {
    entest::FreeBuffer(&record_.output);
    CHK_FreeSentenceTable();
    ENG_State().grammar = GrammarBinding{};
    bound::mEL = nullptr;
    bound::IdTm = nullptr;
    bound::InTm = nullptr;
    bound::ifXR = nullptr;
    bound::RC2H = bound::RC3D = bound::RNC2H = bound::SBaI = nullptr;
    std::memset(UD_State().codes, 0, sizeof UD_State().codes);
    MorphTest::TearDown();
  }
  void UseGrammar() {
    GrammarBinding& g = ENG_State().grammar;
    g.oDLL = reinterpret_cast<void*>(&GramOpen);
    g.GrIS = reinterpret_cast<void*>(&GramSession);
    g.GrES = reinterpret_cast<void*>(&GramEnd);
    g.GrVe = reinterpret_cast<void*>(&GramCheck);
    g.wordRecordSize = 48;
  }
  // Checks the text from a buffer of exactly its length (not zero-terminated).
  int16_t Check(const std::string& text, uint32_t options, int32_t flags = 0) {
    buffer_ = std::make_unique<char[]>(text.size());
    std::memcpy(buffer_.get(), text.data(), text.size());
    option_ = options;
    const int16_t r = TeVe(buffer_.get(), buffer_.get(), static_cast<int32_t>(text.size()),
                           &record_, &option_, flags);
    EXPECT_EQ(std::string(buffer_.get(), text.size()), text) << "the text was not restored";
    return r;
  }
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const Error& e : L().errors) codes.push_back(e.code);
    return codes;
  }
  std::string Output() const {
    return record_.output.data != nullptr ? std::string(record_.output.data) : "";
  }
  CheckRecord record_{};
  uint32_t option_ = 0;
  std::unique_ptr<char[]> buffer_;
};

TEST_F(TextCheckTest, KnownWordsGiveNothingAndUnknownOnesAreReported) {
  EXPECT_EQ(Check("cat dog walks", 0), kCheckNothing);
  EXPECT_TRUE(L().errors.empty());
  EXPECT_EQ(record_.wordCount, 3);
  EXPECT_EQ(record_.state, kCheckStateUpdated);

  L().errors.clear();
  // The unknown word ends the span exactly: it is tested from a bounded copy.
  EXPECT_EQ(Check("cat walks dgo", 0), kCheckReported);
  ASSERT_EQ(L().errors.size(), 1u);
  EXPECT_EQ(L().errors[0].word, "dgo");
  EXPECT_EQ(L().errors[0].offset, 10);
  EXPECT_EQ(L().errors[0].length, 3);
  EXPECT_GE(L().errors[0].code, kCodeLowest);
  EXPECT_EQ(record_.errorCount, 1);
  EXPECT_EQ(record_.wordCount, 6);
  EXPECT_EQ(Output().substr(0, 4), "dgo\t");
  EXPECT_EQ(option_, 0u);
}

TEST_F(TextCheckTest, OutsideCallsComeInTheirOrder) {
  record_.startValue = 9;
  Check("cat dgo", 0, kCheckFlagStart);
  const std::vector<std::string> expected = {"mEL mode 4", "ifXR 42", "InTm",
                                             "mEL mode 1", "mEL dgo", "A2BP"};
  EXPECT_EQ(L().calls, expected);
}

TEST_F(TextCheckTest, RefusedCallsLeaveTheRecordAlone) {
  record_.version = 2;
  EXPECT_EQ(Check("dgo dgo", 0), kCheckNothing);
  EXPECT_TRUE(L().errors.empty());
  EXPECT_EQ(record_.state, 0);
  // A call from inside the error line answers 2 and touches nothing.
  record_.version = 5;
  CheckRecord inner{};
  inner.version = 5;
  int16_t innerResult = -5;
  L().insideMel = [&] {
    char text[] = "dgo";
    uint32_t options = 0;
    innerResult = TeVe(text, text, 3, &inner, &options, 0);
  };
  Check("dgo", 0);
  EXPECT_EQ(innerResult, kCheckNothing);
  EXPECT_EQ(inner.state, 0);
  EXPECT_EQ(inner.wordCount, 0);
}

TEST_F(TextCheckTest, ErrorCodesAndSpans) {
  struct Case {
    const char* label;
    const char* text;
    uint32_t options;
    std::vector<int> codes;
    int offset, length;  // of the first error
  };
  constexpr uint32_t kInside = kOptInsideSentence;
  const Case cases[] = {
      {"repeated word", "cat cat", kOptRepeated, {kCodeRepeated}, 0, 3},
      {"repeated, first letters differ in case", "Well well", kOptRepeated, {kCodeRepeated}, 0, 4},
      {"not repeated across a comma", "cat, cat", kOptRepeated, {}, 0, 0},
      {"paragraph start in lower case", "cat dog", kOptSentenceCapital, {36}, 0, 3},
      {"question mark then lower case", "cat? dog", kOptSentenceCapital | kInside, {37}, 5, 3},
      {"full stop after a known word", "cat. dog", kOptSentenceCapital | kInside, {36}, 5, 3},
      {"full stop after an unknown word", "dgo. cat", kOptSentenceCapital | kInside, {7, 37}, 5, 3},
      {"capital after a full stop", "cat. Dog", kOptSentenceCapital | kInside, {}, 0, 0},
      {"single letter", "cat b dog", kOptSingleLetter, {kCodeSingleLetter}, 4, 1},
      {"a and I are no single letters", "a cat I walk", kOptSingleLetter, {}, 0, 0},
      {"missing space after a full stop", "cat.Dog", 0, {kCodeMissingSpace}, 0, 7},
      {"initials stay one token", "U.S. cat", 0, {}, 0, 0},
      {"listed ordinal ending", "12e cat", kOptNumbers, {kCodeOrdinal}, 0, 3},
      {"short ordinal", "1er cat", kOptNumbers, {}, 0, 0},
      {"plain number with a look-alike", "1O0 cat", kOptNumbers, {}, 0, 0},
      {"digits without the number option", "12e cat", 0, {}, 0, 0},
      {"English ordinals", "1st 22nd 103rd 11th 112th 24th 21ST cat", kOptNumbers, {}, 0, 0},
      {"an ordinal with the wrong ending", "cat 21th", kOptNumbers, {7}, 4, 4},
      {"a capitalised unknown word inside a sentence", "cat Dgo", 0, {}, 0, 0},
      {"... is tested with option 0x1", "cat Dgo", kOptCapitalsInside, {7}, 4, 3},
      {"capitals are not analysed", "cat DGO", kOptCapitalsInside, {}, 0, 0},
      {"... unless option 0x800", "cat DGO", kOptAllCapitals | kOptCapitalsInside, {7}, 4, 3},
      {"long tokens are not tested",
       "cat xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
       0,
       {},
       0,
       0},
      {"mixed capitals of an unknown word", "cAt dog", kOptMixedCase, {7}, 0, 3},
      {"a Roman numeral is no mixed capitals", "xIV cat", kOptMixedCase, {}, 0, 0},
      {"an address is not tested", "see www.dgoxx.com", 0, {7}, 0, 3},
      {"... nor its scheme, http or https",
       "see http://www.dgoxx.com/dgo https://www.dgoxx.com/dgo",
       0,
       {7},
       0,
       3},
      {"... nor one in capitals",
       "see WWW.DGOXX.COM",
       kOptAllCapitals | kOptCapitalsInside,
       {7},
       0,
       3},
      {"the span takes in an opening quote", "cat 'dgo' walk", 0, {7}, 4, 4},
      {"no spelling errors", "cat dgo", kOptNoSpelling, {}, 0, 0},
      {"... but lower-case unknown words",
       "cat dgo Xgo",
       kOptNoSpelling | kOptLowerUnknown,
       {7},
       4,
       3},
  };
  for (const Case& c : cases) {
    L().errors.clear();
    Check(c.text, c.options);
    EXPECT_EQ(Codes(), c.codes) << c.label;
    if (!L().errors.empty() && !c.codes.empty()) {
      const Error& e = L().errors[c.codes.size() > 1 ? 1 : 0];
      EXPECT_EQ(e.offset, c.offset) << c.label;
      EXPECT_EQ(e.length, c.length) << c.label;
    }
  }
}

// The exception module's address test as a double: each question is recorded as the token up
// to the character asked at; the answer is that many characters after it (0: no address).
struct AddressQuestions {
  std::vector<std::string> asked;
  int reach = 0;
};
AddressQuestions& Questions() {
  static AddressQuestions q;
  return q;
}
const char* ExceptionDouble(const char* position, const char* tokenStart) {
  Questions().asked.push_back(std::string(tokenStart, position + 1));
  return Questions().reach > 0 ? position + Questions().reach : nullptr;
}

// Where the check asks whether an address begins: at a full stop between a letter or digit and
// a lower-case letter, between capitals, or before a capital inside a mail address's name; at a
// colon after a web scheme (in either case) before "/", or after "mailto"; at an '@' between
// letters or digits. Not at a full stop before a capital that ends a sentence without a space,
// nor after an initial, nor in a decimal number.
TEST_F(TextCheckTest, TheAddressTestIsAskedWhereAnAddressMayBegin) {
  struct Case {
    const char* text;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {"cat.dog", {"cat."}},
      {"cat1.dog", {"cat1."}},
      {"CAT.DOG", {"CAT."}},
      {"CAT.dog", {"CAT."}},
      {"U.S.A. dog", {}},
      {"J.R.R. Dog", {}},
      {"cat.Dog", {}},
      {"cat.Dog@dog", {"cat.", "Dog@"}},
      {"cat.Dog and dog@dog", {"dog@"}},
      {"http://dog", {"http:"}},
      {"https://dog", {"https:"}},
      {"HTTPS://dog", {"HTTPS:"}},
      {"ftp://dog", {"ftp:"}},
      {"news://dog", {}},
      {"https:dog", {}},
      {"mailto:dog", {"mailto:"}},
      {"cat@dog", {"cat@"}},
      {"CAT@DOG", {"CAT@"}},
      {"cat1@2dog", {"cat1@"}},
      {"cat@ dog", {}},
      {"3.14 dog", {}},
      {"cat. Dog", {}},
  };
  ENG_State().exceptionTest = &ExceptionDouble;
  for (const Case& c : cases) {
    Questions() = AddressQuestions{};
    Check(c.text, 0);
    EXPECT_EQ(Questions().asked, c.asked) << c.text;
  }
  ENG_State().exceptionTest = nullptr;
}

// An address the test finds is taken whole into the token and not tested, even when the test
// reads on past the end of the span it was given: the token then ends with the span.
TEST_F(TextCheckTest, AnAddressIsNotTestedUpToTheSpansEnd) {
  ENG_State().exceptionTest = &ExceptionDouble;
  Questions() = AddressQuestions{};
  Check("dgo.dgo", 0);
  ASSERT_EQ(L().errors.size(), 1u) << "no address: the token is tested";
  EXPECT_EQ(L().errors[0].word, "dgo.dgo");
  for (int reach : {4, 40}) {
    L().errors.clear();
    Questions() = AddressQuestions{};
    Questions().reach = reach;
    record_.wordCount = 0;
    Check("dgo.dgo", 0);
    EXPECT_EQ(Codes(), std::vector<int>{}) << reach;
    EXPECT_EQ(record_.wordCount, 1) << reach;
  }
  ENG_State().exceptionTest = nullptr;
}

// The exception module is told where the span ends before each question and that it no longer
// holds after it: the span's text need not end in a zero, and what follows is not the span's.
std::vector<const char*>& EndsTold() {
  static std::vector<const char*> ends;
  return ends;
}
void RecordEnd(const char* end) { EndsTold().push_back(end); }

TEST_F(TextCheckTest, TheExceptionModuleIsToldWhereTheSpanEnds) {
  EnglishModuleState& s = ENG_State();
  const ExceptionBinding saved = s.exceptions;
  s.exceptions.ExIN = &ExceptionDouble;
  s.exceptions.ExTE = &RecordEnd;
  s.exceptionTest = s.exceptions.ExIN;
  Questions() = AddressQuestions{};
  EndsTold().clear();
  Check("cat dgo.dgo", 0);
  ASSERT_EQ(Questions().asked, std::vector<std::string>{"dgo."});
  const std::vector<const char*> expected = {buffer_.get() + 11, nullptr};
  EXPECT_EQ(EndsTold(), expected);
  s.exceptions = saved;
  s.exceptionTest = nullptr;
}

// A quotation's closing quote ends its last word, however the quotation opens and whatever
// punctuation follows it; a misspelt word inside is reported without the quotes.
TEST_F(TextCheckTest, AQuotationsClosingQuoteEndsItsLastWord) {
  struct Case {
    const char* label;
    const char* text;
    std::vector<int> codes;
    int offset, length;  // of the first error
  };
  const Case cases[] = {
      {"a dash after the closing quote", "cat 'Dog, cat.'--Dog walks.", {}, 0, 0},
      {"... after a word", "cat 'dog walk'--cat", {}, 0, 0},
      {"a straight quote before emphasis marks", "cat '_Dog_ cat walk.' Dog walks.", {}, 0, 0},
      {"left and right quotes", "cat \x91" "Dog walks cat.\x92 Dog walks.", {}, 0, 0},
      {"... a comma before the right quote", "\x91" "cat,\x92 dog walks", {}, 0, 0},
      {"... emphasis marks inside", "cat \x91" "_Dog_ cat walk.\x92 Dog walks.", {}, 0, 0},
      {"... an apostrophe inside", "cat \x91" "dog\x92s walk.\x92 cat", {}, 0, 0},
      {"an unknown word in left and right quotes", "cat \x91" "dgo walk.\x92 dog", {7}, 5, 3},
      {"a right quote without a left one", "cat walk.\x92 dog", {12}, 4, 6},
  };
  for (const Case& c : cases) {
    L().errors.clear();
    Check(c.text, 0);
    EXPECT_EQ(Codes(), c.codes) << c.label << (L().errors.empty() ? "" : L().errors[0].word);
    if (!L().errors.empty() && !c.codes.empty()) {
      EXPECT_EQ(L().errors[0].offset, c.offset) << c.label;
      EXPECT_EQ(L().errors[0].length, c.length) << c.label;
    }
  }
}

// A word the lexicon knows with its leading or closing apostrophe ('tis, o') is a word, not a
// quotation's mark, whatever apostrophes follow in the paragraph; a decade is a number, with
// its century or without ('60s).
TEST_F(TextCheckTest, ElidedWordsAndDecadesAreWords) {
  enfix::DescriptorBuilder b(0, true);
  for (const char* w : {"'tis", "o'"}) b.Add(b.d()->mainList, w, {enfix::kFxAdverb, 0x04, 0x02});
  // An alternative list (here the user list) knows it with a capital.
  b.Add(b.d()->userList1, "'Tis", {enfix::kFxAdverb, 0x04, 0x00});
  ASSERT_EQ(b.error(), "");
  struct Case {
    const char* label;
    const char* text;
    uint32_t options;
  };
  const Case cases[] = {
      {"an elided word, no quotation", "cat 'tis dog", 0},
      {"... and a quotation after it", "'tis dog, 'cat walk' dog", 0},
      {"... at the paragraph's end", "cat walks 'tis", 0},
      {"... with a capital at a sentence start, a quotation after it", "'Tis dog, 'cat walk'", 0},
      {"a word that ends in its apostrophe inside a quotation", "'Dog walk o' cat, dog' walks",
       0},
      {"decades", "cat 1990s dog 70s walk 1800s", kOptNumbers},
      {"a decade without its century", "cat '60s dog", kOptNumbers},
      {"a year without its century", "cat '74 dog", kOptNumbers},
      {"... at the end of a sentence", "cat walks '99. Dog walks", kOptNumbers},
      {"... and a quotation after it", "cat '60s dog 'cat walk' dog", kOptNumbers},
  };
  for (const Case& c : cases) {
    L().errors.clear();
    Check(c.text, c.options);
    EXPECT_EQ(Codes(), std::vector<int>{})
        << c.label << ": " << (L().errors.empty() ? "" : L().errors[0].word);
  }
  // Still reported: an apostrophe before a word the lexicon does not know with it, a number
  // that is no decade, a decade's apostrophe before more than two figures.
  const Case reported[] = {
      {"an unknown elided word", "cat 'dgo walk", 0},
      {"a number with an s", "cat 1995s dog", kOptNumbers},
      {"an apostrophe before four figures", "cat '1960s dog", kOptNumbers},
      {"... before one", "cat '7 dog", kOptNumbers},
  };
  for (const Case& c : reported) {
    L().errors.clear();
    Check(c.text, c.options);
    EXPECT_EQ(L().errors.size(), 1u) << c.label;
  }
}

// A slash between two words cuts them apart: each side is tested on its own, and only a
// wrong side is reported, as itself (its text, its span), in grammar mode too; a path keeps
// its slashes.
TEST_F(TextCheckTest, WordsJoinedByASlashAreTestedEachOnItsOwn) {
  struct Case {
    const char* label;
    const char* text;
    uint32_t options;
    std::vector<std::string> words;  // the reported words, each as "text offset length"
  };
  const Case cases[] = {
      {"two known words", "cat/dog walks", 0, {}},
      {"three", "cat/dog/walk walks", 0, {}},
      {"a capital after a sentence end", "Cat/dog walks", kOptSentenceCapital, {}},
      {"the wrong side after the slash", "cat/dgo walks", 0, {"dgo 4 3"}},
      {"... before it", "dgo/cat walks", 0, {"dgo 0 3"}},
      {"... at the end of the text", "cat walks dog/dgo", 0, {"dgo 14 3"}},
      {"both sides", "xgo/dgo walks", 0, {"xgo 0 3", "dgo 4 3"}},
      {"... in grammar mode, the span kept to the side", "cat/dgo walks.", kOptGrammar,
       {"dgo 4 3"}},
      {"a path is one word", "cat /dgo/cat walks", 0, {"/dgo/cat 4 8"}},
  };
  UseGrammar();
  for (const Case& c : cases) {
    L().errors.clear();
    Check(c.text, c.options);
    std::vector<std::string> words;
    for (const Error& e : L().errors)
      words.push_back(e.word + " " + std::to_string(e.offset) + " " + std::to_string(e.length));
    EXPECT_EQ(words, c.words) << c.label;
  }
  // The grammar module meets two words and the slash between them.
  L().sentences.clear();
  L().sentenceWords.clear();
  Check("cat/dog walks.", kOptGrammar);
  ASSERT_EQ(L().sentenceWords.size(), 1u);
  EXPECT_EQ(L().sentenceWords[0], "cat dog walks");
  EXPECT_NE(L().sentences[0].find("FF 2F"), std::string::npos) << L().sentences[0];
}

// A run of single letters each followed by a full stop is one word, accepted; its last full
// stop ends the sentence only at the text end or before a common word with a capital.
TEST_F(TextCheckTest, InitialsAreOneWordWithTheirFullStops) {
  const uint32_t kWords = kOptAllCapitals | kOptCapitalsInside | kOptSentenceCapital;
  struct Case {
    const char* label;
    const char* text;
  };
  const Case accepted[] = {
      {"initials before a name", "Cat T.S. Dog walks"},
      {"three initials", "Cat J.R.R. Dog walks"},
      {"before a figure", "Cat A.D. 18 walks"},
      {"in small letters, before a small letter", "Cat v.t. dog"},
      {"at the end of the text", "Dog walks O.K."},
      {"before a comma", "Dog walks e.g., cat"},
      {"before a dash", "Dog walks O.K.--cat walks"},
      {"joined to a word by a hyphen", "Cat U.S.-dog walks"},
  };
  for (const Case& c : accepted) {
    L().errors.clear();
    Check(c.text, kWords);
    EXPECT_EQ(Codes(), std::vector<int>{})
        << c.label << ": " << (L().errors.empty() ? "" : L().errors[0].word);
  }
  // The word a hyphen joins to them is tested on its own.
  L().errors.clear();
  Check("Cat U.S.-dgo walks", kWords);
  ASSERT_EQ(L().errors.size(), 1u);
  EXPECT_EQ(L().errors[0].word, "dgo");
  EXPECT_EQ(L().errors[0].offset, 9);
  // A full stop between two words makes no initials.
  L().errors.clear();
  Check("cat.Dog walks", 0);
  EXPECT_EQ(Codes(), std::vector<int>{kCodeMissingSpace});

  UseGrammar();
  const struct {
    const char* text;
    std::vector<std::string> sentences;
  } sentences[] = {
      {"Cat walks B.C. Dog walks.", {"Cat walks B.C", "Dog walks"}},
      {"Cat T.S. Dgox walks.", {"Cat T.S. Dgox walks"}},
      {"Cat walks v.t. dog walks.", {"Cat walks v.t. dog walks"}},
  };
  for (const auto& c : sentences) {
    L().sentenceWords.clear();
    Check(c.text, kOptGrammar);
    EXPECT_EQ(L().sentenceWords, c.sentences) << c.text;
  }
}

// A hyphenated word of numbers, single letters and known words is accepted; a part that is
// none of these, or an ordinal with the wrong ending, still makes it reported whole.
TEST_F(TextCheckTest, NumbersAndLettersInHyphenatedWords) {
  const struct {
    const char* text;
    std::vector<std::string> reported;
  } cases[] = {
      {"cat 24-dog walks", {}},
      {"cat 8-dog-walk walks", {}},
      {"Cat-22 walks", {}},
      {"cat 3-D walks", {}},
      {"cat x-dog walks", {}},
      {"cat 1990s-dog 21st-dog 3.5-dog walks", {}},
      {"cat 24-dgo walks", {"24-dgo"}},
      {"cat 21th-dog walks", {"21th-dog"}},
      {"cat dog-dgo-3 walks", {"dog-dgo-3"}},
      {"cat dgo-dog walks", {"dgo-dog"}},
      // A number's own ending cut off by the hyphen.
      {"cat 1960-s walks", {"1960-s"}},
  };
  for (const auto& c : cases) {
    L().errors.clear();
    Check(c.text, kOptNumbers | kOptCapitalsInside);
    std::vector<std::string> words;
    for (const Error& e : L().errors) words.push_back(e.word);
    EXPECT_EQ(words, c.reported) << c.text;
  }
}

// A decade's or an ordinal's ending in capitals (1950S, 21ST) is the number written in
// capitals: in a hyphenated word it is a number only when the whole word is in capitals
// (1950S-ERA), never beside small letters (1950S-era, mid-1950S). Alone it is a word in capitals,
// as THE 1970S of a heading.
TEST_F(TextCheckTest, ANumbersEndingInCapitalsIsNoNumberBesideSmallLetters) {
  enfix::DescriptorBuilder b(0, true);
  b.Add(d0->userList1, "era", {enfix::kFxNoun, 0x01, 0x00});
  ASSERT_EQ(b.error(), "");
  FoldAlternativeList(d0);
  const struct {
    const char* text;
    std::vector<std::string> reported;
  } cases[] = {
      {"cat 1950s-era walks", {}},
      {"cat 1950S-era walks", {"1950S-era"}},
      {"cat 1950S-Era walks", {"1950S-Era"}},
      {"cat 1950s-Era walks", {}},
      {"1950S-ERA", {}},
      {"cat '60s-era walks", {}},
      {"cat '60S-era walks", {"'60S-era"}},
      {"cat \x92"
       "60S-era walks",
       {"\x92"
        "60S-era"}},
      {"cat 60s-era walks", {}},
      {"cat 60S-era walks", {"60S-era"}},
      {"'60S-ERA", {}},
      {"cat 21st-era walks", {}},
      {"cat 21ST-era walks", {"21ST-era"}},
      {"21ST-ERA", {}},
      {"cat era-1950S walks", {"era-1950S"}},
      {"cat 1950S-60s walks", {"1950S-60s"}},
      {"1950S-60S", {}},
      {"cat 1950s 1950S '60s '60S 60s 60S walks", {}},
  };
  for (const auto& c : cases) {
    L().errors.clear();
    Check(c.text, kOptNumbers | kOptCapitalsInside | kOptAllCapitals);
    std::vector<std::string> words;
    for (const Error& e : L().errors) words.push_back(e.word);
    EXPECT_EQ(words, c.reported) << c.text;
  }
}

// A name after a hyphen keeps its capitals behind a prefix or a word in small letters; written
// in small letters, or behind a part that is neither, it is still reported.
TEST_F(TextCheckTest, ANameAfterAHyphenKeepsItsCapitals) {
  enfix::DescriptorBuilder b(0, true);
  b.Add(b.d()->mainList, "Zorpia", {enfix::kFxNoun, 0x01, 0x02});
  ASSERT_EQ(b.error(), "");
  const struct {
    const char* text;
    size_t reported;
  } cases[] = {
      {"cat pre-Zorpia walks", 0},
      {"cat un-Zorpia walks", 0},
      {"cat dog-Zorpia walks", 0},
      {"Pre-Zorpia walks", 0},
      {"cat pre-zorpia walks", 1},
      {"cat dgo-Zorpia walks", 1},
      {"cat pre-Dgox walks", 1},
      {"cat pre-Dog-Zorpia walks", 1},
  };
  for (const auto& c : cases) {
    L().errors.clear();
    Check(c.text, kOptMixedCase);
    EXPECT_EQ(L().errors.size(), c.reported)
        << c.text << (L().errors.empty() ? "" : ": " + L().errors[0].word + " " +
                                                    std::to_string(L().errors[0].code));
  }
}

// A backquote opens a quotation (`like this'): neither it nor the closing apostrophe belongs
// to a word.
TEST_F(TextCheckTest, ABackquoteOpensAQuotation) {
  const struct {
    const char* text;
    std::vector<std::string> reported;  // "word offset length"
  } cases[] = {
      {"cat `dog walk' cat", {}},
      {"`Dog walks.' Cat walks.", {}},
      {"cat ``dog walk'' cat", {}},
      {"cat ` dog walks", {}},
      {"cat `dgo' walk", {"dgo 5 3"}},
      {"cat `dog dgo' walk", {"dgo 9 3"}},
  };
  for (const auto& c : cases) {
    L().errors.clear();
    Check(c.text, 0);
    std::vector<std::string> words;
    for (const Error& e : L().errors)
      words.push_back(e.word + " " + std::to_string(e.offset) + " " + std::to_string(e.length));
    EXPECT_EQ(words, c.reported) << c.text;
  }
}

// The other dialect's spelling (the fixture's variant "colour") is explained as that spelling
// in capitals too, after a hyphen, and where a name of this dialect is written so (zorp, which
// the alternative list knows with a capital first).
TEST_F(TextCheckTest, TheOtherDialectsSpellingsAreReportedAsSuch) {
  enfix::DescriptorBuilder b(0, true);
  b.Add(b.d()->list0x200, "zorp", {enfix::kFxNoun, 0x01, 0x02});
  ASSERT_EQ(b.error(), "");
  struct Case {
    const char* label;
    const char* text;
    uint32_t options;
    const char* word;
  };
  const Case cases[] = {
      {"small letters", "cat colour dog", 0, "colour"},
      {"a capital first, at a sentence start", "Colour dog walks", 0, "Colour"},
      {"all in capitals", "COLOUR dog walks", kOptAllCapitals, "COLOUR"},
      {"after a hyphen", "cat dog-colour walks", 0, "dog-colour"},
      {"a name's spelling in small letters", "cat zorp dog", 0, "zorp"},
      {"... with the check of mixed capitals", "cat zorp dog", kOptMixedCase, "zorp"},
  };
  for (const Case& c : cases) {
    L().errors.clear();
    Check(c.text, c.options);
    ASSERT_EQ(L().errors.size(), 1u) << c.label;
    EXPECT_EQ(L().errors[0].code, kAnalysisVariant) << c.label;
    EXPECT_EQ(L().errors[0].word, c.word) << c.label;
  }
}

TEST_F(TextCheckTest, HadHadIsNoRepeatedWord) {
  Check("had had", kOptRepeated);
  for (int code : Codes()) EXPECT_NE(code, kCodeRepeated);
}

TEST_F(TextCheckTest, ACapitalWordGetsItsSignatureMark) {
  Check("cat. Dgo", kOptInsideSentence);
  ASSERT_EQ(L().errors.size(), 1u);
  EXPECT_EQ(L().errors[0].byte1, 0x92);
  L().errors.clear();
  Check("cat Dgo", kOptCapitalsInside);
  ASSERT_EQ(L().errors.size(), 1u);
  EXPECT_EQ(L().errors[0].byte1, 0x82);
  L().errors.clear();
  Check("cat. dog", kOptSentenceCapital | kOptInsideSentence);
  ASSERT_EQ(L().errors.size(), 1u);
  EXPECT_EQ(L().errors[0].byte2, 0x87);  // 0x83 with 0x4 for this report
}

TEST_F(TextCheckTest, DecliningEngineCalls) {
  L().melAnswer = 0;
  EXPECT_EQ(Check("dgo cat", 0), kCheckNothing);
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(record_.errorCount, 0);
  // A2BP refusing the line: not counted, the check ends after the word and answers 0.
  L() = EngineLog{};
  L().a2bpAnswer = kA2BPBadFormat;
  EXPECT_EQ(Check("dgo xgo", 0), kCheckFailed);
  EXPECT_EQ(L().errors.size(), 1u);
  EXPECT_EQ(record_.errorCount, 0);
}

TEST_F(TextCheckTest, StopRequestsArePolledEveryTenWords) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += "cat ";
  Check(text, 0);
  EXPECT_EQ(L().idTmPolls, 2);
  L() = EngineLog{};
  Check(text, kOptNoPolling);
  EXPECT_EQ(L().idTmPolls, 0);
  L() = EngineLog{};
  L().idTmStopAfter = 1;
  record_.wordCount = 0;
  EXPECT_EQ(Check(text, 0), kCheckInterrupted);
  EXPECT_EQ(record_.wordCount, 10);
  EXPECT_EQ(record_.state, kCheckStateUpdated);
}

TEST_F(TextCheckTest, TheRecordIsKeptOnRequest) {
  record_.wordCount = 100;
  record_.errorCount = 5;
  Check("dgo cat", kOptRecordByFlags, kCheckFlagKeepRecord);
  EXPECT_EQ(record_.wordCount, 100);
  EXPECT_EQ(record_.errorCount, 5);
  EXPECT_EQ(record_.state, 0);
  EXPECT_EQ(option_, kOptRecordByFlags);
  Check("dgo cat", 0);
  EXPECT_EQ(record_.wordCount, 102);
  EXPECT_EQ(record_.errorCount, 6);
}

TEST_F(TextCheckTest, GrammarModeHandsEachSentenceOver) {
  UseGrammar();
  Check("cat dog. Walk dgo.", kOptGrammar);
  ASSERT_EQ(L().sentences.size(), 2u);
  EXPECT_EQ(L().sentenceWords[0], "cat dog");
  EXPECT_EQ(L().sentenceWords[1], "Walk dgo");
  // "cat" is followed by a space: analysed with the text retry, every dictionary answers.
  EXPECT_EQ(L().sentences[0], "FF 0A [2] [1] FF 2E ");
  // The capitalised first word gains the proper-name record behind its own.
  EXPECT_EQ(L().sentences[1], "[2] [1] FF 2E FF 0A ");
  const std::string walk = L().blocks[1].substr(0, L().blocks[1].find(" |"));
  EXPECT_EQ(walk.substr(walk.size() - 11), "05 FF 00 04");
  // The signature bytes are restored at the end.
  EXPECT_EQ(ENG_State().errorTags[1], 0x82);
  EXPECT_EQ(ENG_State().errorTags[2], 0x83);
  EXPECT_EQ(CHK_SentenceTable().analyses, nullptr);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "GrES"), 1);
}

TEST_F(TextCheckTest, GrammarRecordsOfNumbersAndUnknownWords) {
  UseGrammar();
  Check("cat new york. 12 dgo.", kOptGrammar);
  ASSERT_EQ(L().sentences.size(), 2u);
  EXPECT_EQ(L().sentenceWords[0], "cat new york");
  EXPECT_EQ(L().sentenceWords[1], "12 dgo");
  EXPECT_EQ(L().sentences[1], "[1] [1] FF 2E FF 0A ");
  // The number's block is the number test's record; the unknown word's the empty block.
  EXPECT_EQ(L().blocks[1], "01 01 0B 78 00 | 01 00 00 00 00");

  // An English ordinal is an ordinal number for the grammar module, never an unknown word.
  L().sentences.clear();
  L().blocks.clear();
  Check("cat 21st dgo.", kOptGrammar);
  ASSERT_EQ(L().blocks.size(), 1u);
  EXPECT_NE(L().blocks[0].find(" | 01 01 0F 79 08 | "), std::string::npos) << L().blocks[0];

  // A decade, with its century or without, is a number in the plural.
  for (const char* text : {"cat 1990s dgo.", "cat '60s dgo."}) {
    L().sentences.clear();
    L().blocks.clear();
    Check(text, kOptGrammar);
    ASSERT_EQ(L().blocks.size(), 1u) << text;
    EXPECT_NE(L().blocks[0].find(" | 01 01 0B 78 08 | "), std::string::npos)
        << text << ": " << L().blocks[0];
  }
}

TEST_F(TextCheckTest, GrammarAnswersAreCounted) {
  UseGrammar();
  L().grveAnswer = 0x01020003;  // 3 errors, 2 second, 1 withdrawn
  record_.errorCount = 0;
  EXPECT_EQ(Check("cat dog.", kOptGrammar), kCheckReported);
  EXPECT_EQ(record_.errorCount, 2);
  EXPECT_EQ(record_.secondCount, 2);
  // A failing grammar module ends grammar mode; a positive result becomes 0.
  L() = EngineLog{};
  UseGrammar();
  L().grveAnswer = -1;
  EXPECT_EQ(Check("cat dog. dgo cat.", kOptGrammar), kCheckFailed);
  EXPECT_EQ(L().sentences.size(), 1u);
  EXPECT_EQ(L().errors.size(), 1u);  // the spelling check went on
}

TEST_F(TextCheckTest, RefusedGrammarSessionAlertsAndGoesOn) {
  UseGrammar();
  L().grisAnswer = 0;
  EXPECT_EQ(Check("cat dgo.", kOptGrammar), kCheckReported);
  EXPECT_TRUE(L().sentences.empty());
  EXPECT_EQ(ENG_State().errorTags[1], 0x82);
}

TEST_F(TextCheckTest, OneSentencePerCall) {
  UseGrammar();
  record_.flags = kCheckOneSentence;
  Check("cat dog. walk cat.", kOptGrammar);
  EXPECT_EQ(L().sentences.size(), 1u);
  EXPECT_TRUE(record_.flags & kCheckTextRemains);
  L().sentences.clear();
  record_.flags = kCheckOneSentence;
  Check("walk cat.", kOptGrammar);
  EXPECT_EQ(L().sentences.size(), 1u);
  EXPECT_FALSE(record_.flags & kCheckTextRemains);
  // The series keeps its table and its session; a call without the flag ends both.
  EXPECT_NE(CHK_SentenceTable().analyses, nullptr);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "GrIS"), 1);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "GrES"), 0);
  record_.flags = 0;
  Check("cat.", kOptGrammar);
  EXPECT_EQ(CHK_SentenceTable().analyses, nullptr);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "GrIS"), 2);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "GrES"), 2);
  // Ending the check session releases a series too.
  record_.flags = kCheckOneSentence;
  Check("cat.", kOptGrammar);
  EXPECT_NE(CHK_SentenceTable().analyses, nullptr);
  DeSS(0);
  EXPECT_EQ(CHK_SentenceTable().analyses, nullptr);
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "GrES"), 3);
}

TEST_F(TextCheckTest, ManyMarksInGrammarMode) {
  UseGrammar();
  Check(std::string(5000, '!'), kOptGrammar);
  std::string text = "cat " + std::string(1 << 20, 'x');
  Check(text, kOptGrammar);
  EXPECT_TRUE(CHK_SentenceTable().analyses == nullptr);
}

// The main lexicon's phrase list: a merging phrase of three words, one that adds its records
// to its first word's block, and a merging phrase of two words no list knows.
class PhraseCheckTest : public TextCheckTest {
 protected:
  void SetUp() override {
    TextCheckTest::SetUp();
    UseGrammar();
    enfix::DescriptorBuilder b(0, true);
    // Flag bytes: bit 0 may begin a phrase, bit 1 continue one, bit 2 end one.
    b.Add(d0->mainList, "grand", {enfix::kFxAdjective, 0x01, 0x02});
    b.Add(d0->mainList, "central", {enfix::kFxAdjective, 0x02, 0x02});
    b.Add(d0->mainList, "station", {enfix::kFxNoun, 0x06, 0x02});
    b.Add(d0->mainList, "ice", {enfix::kFxNoun, 0x01, 0x02});
    b.Add(d0->mainList, "cream", {enfix::kFxNoun, 0x06, 0x02});
    WordList* phrases = b.MakeList(&DictDescriptor::list0x2000, {0, 4, 0, 0, 31, false});
    AddPhrase(b, phrases, "grand central station", 0x20 | 0x08);
    AddPhrase(b, phrases, "ice cream", 0x08);
    AddPhrase(b, phrases, "hocus pocus", 0x20);
    ASSERT_EQ(b.error(), "");
  }
  static void AddPhrase(enfix::DescriptorBuilder& b, WordList* list, const char* text,
                        uint8_t flags) {
    char key[kSoundKeySize];
    MORPH_SoundKey(nullptr, text, key, nullptr, nullptr);
    b.Add(list, (std::string(key) + " ").c_str(), {0x41, 0x01, 0x00, flags});
    b.Add(list, (std::string(key) + " " + text).c_str(), {0x41, 0x01, 0x00, 0x00});
  }
};

TEST_F(PhraseCheckTest, AMergingPhraseBecomesOneRecord) {
  Check("cat grand central station. cat dog.", kOptGrammar);
  ASSERT_EQ(L().sentences.size(), 2u);
  // Three words, one record two fewer: the phrase's end is the third word's end.
  EXPECT_EQ(L().sentenceWords[0], "cat grand central station");
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "GrVe 2"), 2);
  EXPECT_EQ(L().recordFlags[0], "0/0 3000/1");
  // The phrase's analysis took the place of the words' blocks and of what lay between them.
  EXPECT_EQ(L().blocks[0].substr(L().blocks[0].find("| ") + 2), "01 41 01 00 09");
  EXPECT_EQ(L().sentences[0], "FF 0A [2] [1] FF 2E ");
  // The next sentence starts afresh.
  EXPECT_EQ(L().sentenceWords[1], "cat dog");
  EXPECT_EQ(L().recordFlags[1], "0/0 0/0");
}

TEST_F(PhraseCheckTest, APhraseAtTheTextEndIsFoundToo) {
  // No mark after the last word: the candidate is tried when the sentence is handed over.
  Check("cat grand central station", kOptGrammar);
  ASSERT_EQ(L().sentences.size(), 1u);
  EXPECT_EQ(L().recordFlags[0], "0/0 3000/1");
  EXPECT_EQ(L().sentenceWords[0], "cat grand central station");
}

TEST_F(PhraseCheckTest, AnotherPhraseAddsItsRecordsToItsFirstWord) {
  Check("cat ice cream.", kOptGrammar);
  ASSERT_EQ(L().sentences.size(), 1u);
  EXPECT_EQ(L().sentenceWords[0], "cat ice cream");
  EXPECT_EQ(L().recordFlags[0], "0/0 1000/2 0/0");
  const std::string ice = L().blocks[0].substr(L().blocks[0].find("| ") + 2, 14);
  EXPECT_EQ(ice.substr(0, 2), "02");
  EXPECT_NE(L().blocks[0].find("41 01 00 09"), std::string::npos) << L().blocks[0];
}

TEST_F(PhraseCheckTest, PhrasesAreNotSoughtAcrossClauses) {
  // A comma after the first word closes the candidate; a hyphen after the last spoils it.
  Check("grand, central station. ice cream-cat.", kOptGrammar);
  ASSERT_EQ(L().sentences.size(), 2u);
  EXPECT_EQ(L().recordFlags[0], "0/0 0/0 0/0");
  EXPECT_EQ(L().recordFlags[1].find("/2"), std::string::npos) << L().recordFlags[1];
}

TEST_F(PhraseCheckTest, AMergedPhraseWithdrawsTheErrorLinesOfItsWords) {
  record_.errorCount = 0;
  EXPECT_EQ(Check("cat hocus pocus. cat dgo.", kOptGrammar), kCheckReported);
  // Three lines were written; the phrase took back the first two.
  ASSERT_EQ(L().errors.size(), 3u);
  const std::string output = Output();
  EXPECT_EQ(output.substr(0, 4), "dgo\t");
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
  EXPECT_EQ(record_.errorCount, 1);
  EXPECT_EQ(L().sentenceWords[0], "cat hocus pocus");
  // The first line withdrawn had opened the sentence's bracket: it is opened again.
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "RNC2H 1"), 1);
  const auto modeOne = std::count(L().calls.begin(), L().calls.end(), "mEL mode 1");
  EXPECT_EQ(modeOne, 3);  // the start, the phrase and the second sentence
  // Without brackets nothing is asked.
  L() = EngineLog{};
  UseGrammar();
  entest::FreeBuffer(&record_.output);
  entest::NewBuffer(&record_.output);
  Check("cat hocus pocus.", kOptGrammar | kOptNoBrackets);
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(std::count(L().calls.begin(), L().calls.end(), "mEL mode 1"), 0);
}

TEST(WithdrawErrorLines, OnlyLinesOfThePhraseGo) {
  bound::RC2H = reinterpret_cast<BoundFunction>(&PositionDouble);
  bound::RC3D = reinterpret_cast<BoundFunction>(&OffsetDouble);
  struct Case {
    const char* label;
    const char* output;
    int32_t from;
    int first, last;  // the phrase's first and last character
    const char* left;
    int32_t withdrawn;
  };
  const char* text = "in new yrok city";
  const Case cases[] = {
      {"both lines of the phrase", "nw\t1:7\t3\nyrok\t2:7\t7\n", 0, 3, 10, "", 2},
      {"a line before the phrase stays", "in\t1:7\t0\nyrok\t2:7\t7\n", 0, 3, 10, "in\t1:7\t0\n", 1},
      {"the first line after it decides: nothing", "city\t1:7\t12\n", 0, 3, 10, "city\t1:7\t12\n",
       0},
      {"lines before the offset are not read", "yrok\t1:7\t7\n", 12, 3, 10, "yrok\t1:7\t7\n", 0},
      {"a line without fields is passed over", "note\nyrok\t2:7\t7\n", 0, 3, 10, "note\n", 1},
  };
  for (const Case& c : cases) {
    CheckRecord record{};
    record.version = 5;
    entest::NewBuffer(&record.output);
    entest::AppendBytes(&record.output, c.output, static_cast<int32_t>(std::strlen(c.output)));
    EXPECT_EQ(CHK_WithdrawErrorLines(&record, c.from, text, text + std::strlen(text),
                                     text + c.first, text + c.last, kOptNoBrackets),
              c.withdrawn)
        << c.label;
    EXPECT_STREQ(record.output.data, c.left) << c.label;
    EXPECT_EQ(record.output.used, static_cast<int32_t>(std::strlen(c.left)) + 1) << c.label;
    entest::FreeBuffer(&record.output);
  }
  bound::RC2H = bound::RC3D = nullptr;
}

TEST_F(TextCheckTest, MarkedUserListWordsAreAlwaysReported) {
  enfix::DescriptorBuilder b(0, true);
  b.Add(d0->userList1, "blorp", {enfix::kFxNoun, 0x01, 0x05});
  ASSERT_EQ(b.error(), "");
  UD_State().codes[5] = 3;
  // Even when spelling errors are not reported.
  EXPECT_EQ(Check("cat blorp", kOptNoSpelling), kCheckReported);
  ASSERT_EQ(L().errors.size(), 1u);
  EXPECT_EQ(L().errors[0].code, kCodeMarker);
  // The engine wrote the marker's two bytes before the word.
  EXPECT_EQ(L().errors[0].word, "<3blorp");
  EXPECT_EQ(L().errors[0].offset, 4);
  EXPECT_EQ(L().errors[0].length, 5);
  EXPECT_NE(std::find(L().calls.begin(), L().calls.end(), "SBaI 3 11"), L().calls.end());
  // Without a marker the word is only known.
  L() = EngineLog{};
  UD_State().codes[5] = 0;
  Check("cat blorp", kOptNoSpelling);
  EXPECT_TRUE(L().errors.empty());
}

// With option 0x8, a word the alternative list knows with the case list's capitals (top bits 01
// of its form byte) is accepted when it is written exactly as its line, mixed capitals and
// all; other spellings are reported by how far they are from the line.
TEST_F(TextCheckTest, TheCaseListsOwnSpellingIsAccepted) {
  enfix::DescriptorBuilder b(0, true);
  b.Add(d0->userList1, "BreVoran", {enfix::kFxNoun, 0x01, 0x40});
  b.Add(d0->userList1, "O'Neill", {enfix::kFxNoun, 0x01, 0x40});
  b.SetCaseList(d0->mainList, "\nLondon\nNew York\nBreVoran\nO\x92Neill\n");
  ASSERT_EQ(b.error(), "");
  constexpr uint32_t kBoth = kOptMixedCase | kOptCapitalsInside;
  const struct {
    const char* text;
    uint32_t options;
    std::vector<int> codes;
  } cases[] = {
      {"cat BreVoran", kBoth, {}},        // its line, though its capitals are mixed
      {"BreVoran cat", kOptMixedCase, {}},  // the same at a sentence start
      {"cat O'Neill", kBoth, {}},         // its apostrophe as the list writes it
      {"cat BreVoran", kOptCapitalsInside, {}},  // without 0x8 mixed capitals are not looked at
  };
  for (const auto& c : cases) {
    L().errors.clear();
    Check(c.text, c.options);
    EXPECT_EQ(Codes(), c.codes) << c.text << " options " << c.options;
  }
}

// Word processors and phones write the apostrophe as the right quote (0x92): a word so written
// gets what it gets with the straight apostrophe, alone, after a prefix or a number, or with
// its full stop. The main list knows I've, don't, 'Tis, O'Neill and int'l. with the straight
// one; only the alternative list knows Qur'an, O'Brien (its case list line) and DJ, whose
// capitals are read over the word, not over the part after an apostrophe, and without a
// possessive ending. In each text '#' stands for the apostrophe.
TEST_F(TextCheckTest, BothApostrophesAreReadAlike) {
  enfix::DescriptorBuilder b(0, true);
  for (const char* w : {"I've", "don't", "Don't", "'Tis", "'tis", "O'Neill", "int'l."})
    b.Add(d0->mainList, w, {enfix::kFxNoun, 0x01, 0x02});
  b.Add(d0->userList1, "i've", {enfix::kFxNoun, 0x01, 0x80});
  b.Add(d0->userList1, "qur'an", {enfix::kFxNoun, 0x01, 0x80});
  b.Add(d0->userList1, "o'brien", {enfix::kFxNoun, 0x01, 0x40});
  b.Add(d0->userList1, "dj", {enfix::kFxNoun, 0x01, 0xC0});
  b.SetCaseList(d0->mainList,
                "\nLondon\nO\x92"
                "Brien\nS\n");
  ASSERT_EQ(b.error(), "");
  FoldAlternativeList(d0);
  constexpr uint32_t kOptions =
      kOptMixedCase | kOptCapitalsInside | kOptAllCapitals | kOptSentenceCapital | kOptNumbers;
  const struct {
    const char* text;
    std::vector<std::string> reported;  // "word code"
  } cases[] = {
      {"Cat I#ve dog", {}},
      {"I#ve cat", {}},
      {"Cat. I#ve dog", {}},
      {"\x91I#ve walked,\x92 dog", {}},
      {"Cat i#ve dog", {"i#ve 34"}},
      {"Cat Qur#an dog", {}},
      {"Qur#an cat", {}},
      {"Cat qur#an dog", {"qur#an 34"}},
      {"Cat O#Brien dog", {}},
      {"Cat O#Brien#s dog", {}},
      {"Cat O#brien#s dog", {"O#brien#s 30"}},
      {"Cat DJ#s dog", {}},
      {"Cat Dj#s dog", {"Dj#s 35"}},
      {"Cat. don#t dog", {"don#t 36"}},
      {"Cat. Don#t dog", {}},
      {"Cat. #Tis dog", {}},
      {"Cat. #tis dog", {"#tis 36"}},
      {"Cat dgos# walk", {"dgos 9"}},
      {"Cat int#l. dog", {}},  // known with its full stop
      // The same in hyphenated words, after a prefix or a number.
      {"Cat anti-O#Neill dog", {}},
      {"Cat 3-O#Neill dog", {}},
      {"Cat pre-O#Brien#s dog", {}},
      {"Cat pre-DJ#s dog", {}},
      {"Cat pre-O#brien#s dog", {"pre-O#brien 9"}},
  };
  for (const auto& c : cases) {
    for (const char apostrophe : {'\'', '\x92'}) {
      const auto written = [apostrophe](std::string s) {
        std::replace(s.begin(), s.end(), '#', apostrophe);
        return s;
      };
      L().errors.clear();
      Check(written(c.text), kOptions);
      std::vector<std::string> reported;
      for (const Error& e : L().errors) reported.push_back(e.word + " " + std::to_string(e.code));
      std::vector<std::string> expected;
      for (const std::string& r : c.reported) expected.push_back(written(r));
      EXPECT_EQ(reported, expected) << written(c.text);
    }
  }
}

TEST_F(TextCheckTest, PrefixedWordsAreAnalysedAgainForTheGrammarModule) {
  UseGrammar();
  // "non" wants a hyphen before nouns and adjectives: nonhappy gets code 50.
  const std::string block = std::string("\x01non\t") + "\x85\x80\x81\n";
  d0->prefixBlock = static_cast<char*>(std::malloc(block.size() + 1));
  std::memcpy(d0->prefixBlock, block.c_str(), block.size() + 1);
  Check("cat nonhappy. Nonhappy cat.", kOptGrammar | kOptAnalysisPass);
  ASSERT_EQ(L().errors.size(), 2u);
  EXPECT_EQ(L().errors[0].code, 50);
  ASSERT_EQ(L().blocks.size(), 2u);
  // The block holds the prefix analysis (happy's), not the unknown word's empty block;
  // capitalised, the word gains the proper-name record after it.
  EXPECT_EQ(L().blocks[0], "02 41 01 00 08 00 41 04 00 | 01 11 01 00 00");
  EXPECT_EQ(L().blocks[1], "02 11 01 00 00 05 FF 00 04 | 01 41 01 00 08");
}

TEST(SpanLengths, PlainLengthsAreMappedBackOverPseudoCharacters) {
  CharTableSet& tables = ENG_CharTables();
  const CharTableSet saved = tables;
  tables.classes[0x1F] = kClassPseudoFirst + 1;  // "fi"
  tables.classes[0x1E] = kClassPseudoFirst;      // nothing
  struct Case {
    const char* label;
    std::string span;
    std::vector<uint8_t> plain;
    int answer;
    std::vector<uint8_t> mapped;
  };
  const Case cases[] = {
      {"a ligature", "\x1Fne art", {4, 3}, 2, {3, 3, 0}},
      {"a character that writes nothing", "a\x1E" "b cd", {2, 2}, 2, {3, 2, 0}},
      {"a 0 length ends the lengths", "\x1Fne art", {4, 0}, 1, {3, 0}},
      {"no pseudo-character: nothing to map", "fine art", {4, 3}, 0, {}},
  };
  for (const Case& c : cases) {
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(CHK_SpanLengths(c.span.data(), c.span.data() + c.span.size(), c.plain.data(),
                              static_cast<int>(c.plain.size()), out),
              c.answer)
        << c.label;
    for (size_t k = 0; k < c.mapped.size(); ++k) EXPECT_EQ(out[k], c.mapped[k]) << c.label << k;
  }
  tables = saved;
}

// A second dictionary whose phrase list holds a name of two words: it takes part when its
// main list continues the word, written as the name is, with a space (the analysis's hint)
// and it allows multi-word entries.
class NamePhraseCheckTest : public TextCheckTest {
 protected:
  void SetUp() override {
    TextCheckTest::SetUp();
    enfix::DescriptorBuilder b(1);
    b.MakeList(&DictDescriptor::mainList, enfix::kWordShape);
    b.Add(b.d()->mainList, "Grand Canyon", {enfix::kFxProper, 0x01, 0x01, 0x0C});
    WordList* phrases = b.MakeList(&DictDescriptor::list0x2000, {0, 4, 0, 0, 31, false});
    char key[kSoundKeySize];
    MORPH_SoundKey(nullptr, "grand canyon", key, nullptr, nullptr);
    b.Add(phrases, (std::string(key) + " ").c_str(), {0x41, 0x01, 0x00, 0x08});
    b.Add(phrases, (std::string(key) + " grand canyon").c_str(), {0x41, 0x01, 0x00, 0x00});
    b.d()->kindAndFlags = static_cast<int16_t>(b.d()->kindAndFlags | kDictMultiWord);
    ASSERT_EQ(b.error(), "");
  }
};

TEST_F(NamePhraseCheckTest, ANameIsOneTokenReportedInOtherForms) {
  // The key drops the final s: the phrase is found, but none of its forms is written.
  EXPECT_EQ(Check("Grand Canyons cat dog.", 0), kCheckReported);
  ASSERT_EQ(L().errors.size(), 1u);
  EXPECT_EQ(L().errors[0].code, kCodeNamePhraseForms);
  EXPECT_EQ(L().errors[0].word, "Grand Canyons");
  EXPECT_EQ(L().errors[0].offset, 0);
  EXPECT_EQ(L().errors[0].length, 13);
  // The forms follow the line, their line feeds as backslashes.
  const std::string output = Output();
  EXPECT_EQ(output.substr(output.size() - 15), "\tgrand canyon\\\n");
  EXPECT_EQ(record_.errorCount, 1);
  EXPECT_EQ(record_.wordCount, 3);  // the name is one token
}

TEST_F(NamePhraseCheckTest, ANameInOtherCapitalsIsReportedOverItsWords) {
  EXPECT_EQ(Check("Grand canyon cat dog.", 0), kCheckReported);
  ASSERT_EQ(L().errors.size(), 1u);
  EXPECT_EQ(L().errors[0].code, kCodeNamePhraseCapitals);
  EXPECT_EQ(L().errors[0].word, "Grand canyon");
  EXPECT_EQ(L().errors[0].length, 12);
  // Written as the dictionary writes it, the name is one accepted token.
  L() = EngineLog{};
  record_.wordCount = 0;
  EXPECT_EQ(Check("Grand Canyon cat dog.", 0), kCheckNothing);
  EXPECT_TRUE(L().errors.empty());
  EXPECT_EQ(record_.wordCount, 3);
  // A comma after its first word: no name, canyon is an unknown word.
  L() = EngineLog{};
  Check("Grand, canyon cat dog.", 0);
  ASSERT_EQ(L().errors.size(), 2u);
  EXPECT_EQ(L().errors[0].word, "Grand");
  EXPECT_EQ(L().errors[1].word, "canyon");
  EXPECT_LT(L().errors[1].code, kCodeNamePhraseForms);
}

struct TypoLog {
  int32_t firstAnswer = 2;
  bool removeDoubleSpace = false;
  int calls = 0;
  char* end = nullptr;
  char* origin = nullptr;
  // The offsets the successive calls move the position to (then the text end), and one edit
  // made by call `editCall` (1-based) at offset `editAt`: `insert` put in, `remove` bytes taken
  // out (the freed bytes at the old end keep what they held).
  std::vector<int> positions;
  int editCall = 0;
  int editAt = 0;
  std::string insert;
  int remove = 0;
  std::vector<int> anchors;  // the anchor of each call, as an offset
  std::function<void()> inside;
};
TypoLog& TL() {
  static TypoLog t;
  return t;
}
int32_t TypoOpen(int16_t, int16_t) { return 0; }
int32_t TypoStart(CheckRecord*, const char*, const char** origin, const char* textEnd, int32_t*,
                  int32_t) {
  TL().end = const_cast<char*>(textEnd);
  TL().origin = const_cast<char*>(*origin);
  return 1;
}
// The scripted edit of TypoLog; answers the length change.
int16_t TypoEdit() {
  TypoLog& t = TL();
  char* at = t.origin + t.editAt;
  const int n = static_cast<int>(t.insert.size());
  if (n > 0) {
    std::memmove(at + n, at, static_cast<size_t>(t.end - at));
    std::memcpy(at, t.insert.data(), static_cast<size_t>(n));
  } else {
    std::memmove(at, at + t.remove, static_cast<size_t>(t.end - at - t.remove));
  }
  const int change = n > 0 ? n : -t.remove;
  t.end += change;
  return static_cast<int16_t>(change);
}
// Deletes one space of a double space (the text gets one byte shorter); its position stays at
// the text start, so that it consumes no stretch.
int32_t TypoSpan(char* anchor, char** position, int16_t* change) {
  L().calls.push_back("TyVe");
  *change = 0;
  if (TL().inside) TL().inside();
  if (TL().origin != nullptr) TL().anchors.push_back(static_cast<int>(anchor - TL().origin));
  if (!TL().positions.empty() || TL().editCall > 0) {
    const size_t call = static_cast<size_t>(TL().calls++);
    if (static_cast<int>(call) + 1 == TL().editCall) *change = TypoEdit();
    *position = call < TL().positions.size() ? TL().origin + TL().positions[call] : TL().end;
    return 2;
  }
  if (TL().calls++ == 0 && TL().removeDoubleSpace) {
    for (char* p = *position; p + 1 < TL().end; ++p) {
      if (p[0] == ' ' && p[1] == ' ') {
        std::memmove(p, p + 1, static_cast<size_t>(TL().end - p - 1));
        TL().end[-1] = 'o';  // a stale byte the check must not read
        --TL().end;
        *change = -1;
        break;
      }
    }
  }
  if (!TL().removeDoubleSpace) *position = TL().end;
  return TL().calls == 1 ? TL().firstAnswer : 2;
}
int32_t TypoEnd(int16_t* a, int16_t* b, int16_t* c) {
  L().calls.push_back("TyEn");
  if (a != nullptr) *a = 1, *b = 2, *c = 3;
  return 0;
}

class TypoCheckTest : public TextCheckTest {
 protected:
  void SetUp() override {
    TextCheckTest::SetUp();
    TL() = TypoLog{};
    TypoBinding& t = ENG_State().typo;
    t.oDLL = reinterpret_cast<void*>(&TypoOpen);
    t.TyIn = reinterpret_cast<void*>(&TypoStart);
    t.TyVe = reinterpret_cast<void*>(&TypoSpan);
    t.TyEn = reinterpret_cast<void*>(&TypoEnd);
  }
  void TearDown() override {
    ENG_State().typo = TypoBinding{};
    TextCheckTest::TearDown();
  }
};

TEST_F(TypoCheckTest, ATypographyStopAtTheStartEndsTheCheck) {
  TL().firstAnswer = 0;
  record_.errorCount = 0;
  EXPECT_EQ(Check("dgo cat", kOptTypoSpans), 0);
  EXPECT_TRUE(L().errors.empty());
  EXPECT_EQ(record_.state, kCheckStateUpdated);
  // TyEn's counts: a + b errors, b to the second counter, c to the option cell.
  EXPECT_EQ(record_.errorCount, 3);
  EXPECT_EQ(record_.secondCount, 2);
  EXPECT_EQ(option_, 3u);
}

TEST_F(TypoCheckTest, TheTextEndMovesWithALengthChange) {
  TL().removeDoubleSpace = true;
  char text[] = {'c', 'a', 't', ' ', ' ', 'd', 'g', 'o'};
  uint32_t options = kOptTypoSpans;
  TeVe(text, text, sizeof text, &record_, &options, 0);
  ASSERT_EQ(L().errors.size(), 1u);
  EXPECT_EQ(L().errors[0].word, "dgo");  // not "dgoo": the stale byte stays unread
  EXPECT_EQ(L().errors[0].offset, 4);
}

// Checks the text from a buffer with room after it for the typography module's insertions;
// answers the text as the module left it.
std::string CheckWithRoom(const std::string& text, uint32_t options, CheckRecord* record) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.resize(text.size() + 8, 'x');
  uint32_t cell = options;
  TeVe(buffer.data(), buffer.data(), static_cast<int32_t>(text.size()), record, &cell, 0);
  return std::string(buffer.data(), TL().end);
}

TEST_F(TypoCheckTest, ALengthChangeMovesThePositionsAfterIt) {
  struct Case {
    const char* label;
    const char* text;
    int position;  // where the module's first call leaves its position
    std::string insert;
    int remove;
    int at;
    const char* changed;
    const char* words;     // the sentence's records as the grammar module sees them
    const char* reported;  // the last word's error: its word and offset
  };
  // The module's second call edits the text from the position its first call left.
  const Case cases[] = {
      // Inside "dogg", whose record began before the edit and ends after it.
      {"removal inside a word already read", "cat dogg walks xqz", 5, "", 1, 6, "cat dog walks xqz",
       "cat dog walks xqz", "xqz 14"},
      {"insertion at the end of a word already read", "cat dogg walks xqz", 5, "s", 0, 8,
       "cat doggs walks xqz", "cat doggs walks xqz", "xqz 16"},
      // At the end of "cat", where the check calls the module.
      {"removal at the position", "cat  dog walks xqz", 3, "", 1, 3, "cat dog walks xqz",
       "cat dog walks xqz", "xqz 14"},
      {"insertion at the position", "cat dog walks xqz", 3, " big", 0, 3, "cat big dog walks xqz",
       "cat big dog walks xqz", "xqz 18"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    L() = EngineLog{};
    TL() = TypoLog{};
    TL().positions = {k.position};
    TL().editCall = 2;
    TL().editAt = k.at;
    TL().insert = k.insert;
    TL().remove = k.remove;
    UseGrammar();
    EXPECT_EQ(CheckWithRoom(k.text, kOptTypoSpans | kOptGrammar, &record_), k.changed);
    ASSERT_EQ(L().sentenceWords.size(), 1u);
    EXPECT_EQ(L().sentenceWords[0], k.words);
    ASSERT_FALSE(L().errors.empty());
    const Error& last = L().errors.back();
    EXPECT_EQ(last.word + " " + std::to_string(last.offset), k.reported);
    EXPECT_EQ(last.length, 3);  // not the stale bytes after the text's new end
    // In grammar mode the anchor is the sentence's start.
    ASSERT_GE(TL().anchors.size(), 2u);
    EXPECT_EQ(TL().anchors[1], 0);
  }
}

TEST_F(TypoCheckTest, WithoutGrammarTheAnchorFollowsThePositionUnlessFixed) {
  for (const bool fixed : {false, true}) {
    L() = EngineLog{};
    TL() = TypoLog{};
    TL().positions = {0, 7};
    record_.flags = fixed ? kCheckAnchorFixed : 0;
    CheckWithRoom("cat dog mat", kOptTypoSpans, &record_);
    EXPECT_EQ(TL().anchors, fixed ? std::vector<int>({0, 0, 0}) : std::vector<int>({0, 3, 7}))
        << fixed;
  }
  record_.flags = 0;
}

TEST_F(TypoCheckTest, ACallFromInsideTheGrammarOrTypographyModuleAnswers2) {
  CheckRecord inner{};
  inner.version = 5;
  int16_t innerResult = -5;
  auto nested = [&] {
    char text[] = "dgo";
    uint32_t options = 0;
    innerResult = TeVe(text, text, 3, &inner, &options, 0);
  };
  UseGrammar();
  L().insideGrVe = nested;
  Check("dgo cat.", kOptGrammar);
  ASSERT_EQ(L().sentenceWords.size(), 1u);
  EXPECT_EQ(innerResult, kCheckNothing);
  innerResult = -5;
  TL().inside = nested;
  Check("dgo cat", kOptTypoSpans);
  EXPECT_EQ(innerResult, kCheckNothing);
  // The inner record was left alone both times.
  EXPECT_EQ(inner.state, 0);
  EXPECT_EQ(inner.wordCount, 0);
  EXPECT_EQ(inner.output.used, 0);
}

TEST_F(TypoCheckTest, OutsideGrammarTheStretchOfTheFirstCallIsNotChecked) {
  struct Case {
    const char* label;
    uint32_t options;
    std::vector<std::string> reported;
  };
  // The module's first call takes "dgo " (its position moves to "cat").
  const Case cases[] = {
      {"spelling only", kOptTypoSpans, {"xqz"}},
      {"grammar mode", kOptTypoSpans | kOptGrammar, {"dgo", "xqz"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    L() = EngineLog{};
    TL() = TypoLog{};
    TL().positions = {4};
    if (k.options & kOptGrammar) UseGrammar();
    record_.wordCount = 0;
    CheckWithRoom("dgo cat xqz", k.options, &record_);
    std::vector<std::string> reported;
    for (const Error& e : L().errors) reported.push_back(e.word);
    EXPECT_EQ(reported, k.reported);
    // The skipped word still counts: a space ended it.
    EXPECT_EQ(record_.wordCount, 3);
  }
}

TEST_F(TypoCheckTest, ALeadingHyphenRunGoesToTheModuleFirst) {
  // The first call leaves the module's position at the start, on the run.
  TL().positions = {0};
  CheckWithRoom("-- dgo", kOptTypoSpans, &record_);
  EXPECT_EQ(TL().calls, 2);
  ASSERT_EQ(L().errors.size(), 1u);
  EXPECT_EQ(L().errors[0].word, "dgo");
  EXPECT_EQ(L().errors[0].offset, 3);
}

}  // namespace
