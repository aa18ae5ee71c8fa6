#include "modules/english/all_dicts_analysis.h"

#include <string>
#include <vector>

#include "modules/english/morph_test_support.h"
#include "modules/english/word_info.h"

namespace {

using enmorph::MorphTest;
using enmorph::Records;

struct Outcome {
  int32_t result;
  std::string records;
  std::string forms;
};

Outcome AnalyseAll(const std::string& word, uint32_t flags, const char* limit = nullptr) {
  char buffer[300] = {};
  std::memcpy(buffer, word.data(), word.size());
  uint8_t list[kAnalysisListSize] = {};
  uint8_t forms[kFormBytesSize] = {};
  int32_t consumed = 0;
  const int32_t r = MORPH_AnalyseWord(buffer, limit, list, forms, &consumed, flags);
  EXPECT_EQ(std::string(buffer), word) << "the word was not restored";
  return {r, Records(list), entest::Hex(forms, list[0])};
}

int32_t Answer38(const char*, const uint8_t*, int32_t) { return 3; }

TEST_F(MorphTest, TheFirstKnowingDictionaryAnswers) {
  d1->resultCode = 99;
  Outcome o = AnalyseAll("cat", kAnalysisCollect);
  EXPECT_EQ(o.result, 6);
  EXPECT_EQ(o.records, "41 01 00 08");
  EXPECT_EQ(d1->resultCode, 99);  // not consulted once dictionary 0 knew the word
  EXPECT_EQ(d0->firstKnowingDict, 0);

  o = AnalyseAll("zebu", kAnalysisCollect);
  EXPECT_EQ(o.result, 6);
  EXPECT_EQ(o.records, "00 41 01 00");  // copied from dictionary 1's slot
  EXPECT_EQ(o.forms, "21");
  EXPECT_EQ(d0->firstKnowingDict, 1);
  EXPECT_EQ(d0->resultCode, 5);
  EXPECT_EQ(d1->resultCode, 6);
}

TEST_F(MorphTest, AllDictionariesModeMergesTheirAnalyses) {
  const Outcome o = AnalyseAll("cat", kAllEveryDict | kAnalysisCollect);
  EXPECT_EQ(o.result, 6);
  EXPECT_EQ(o.records, "41 01 00 08 | 00 41 04 00");
}

TEST_F(MorphTest, MergedListsStopAtSixtyThreeRecords) {
  enfix::DescriptorBuilder b(1, true);
  for (int code = 0x20; code < 0x20 + 70; ++code)
    b.Add(d1->mainList, "cat", {static_cast<uint8_t>(code), 0x01, 0x00});
  ASSERT_EQ(b.error(), "");
  char word[] = "cat";
  uint8_t list[kAnalysisListSize];
  std::memset(list, 0xEE, sizeof list);
  EXPECT_EQ(MORPH_AnalyseWord(word, nullptr, list, nullptr, nullptr, kAllEveryDict), 6);
  EXPECT_EQ(list[0], kAnalysisMaxRecords);
  EXPECT_EQ(list[1 + kAnalysisMaxRecords * kAnalysisRecordSize], 0);
}

TEST_F(MorphTest, CapitalisedWordsReachDictionariesWithTheirFlag) {
  enfix::DescriptorBuilder b(0, true);
  b.Add(d0->mainList, "Tristan", {enfix::kFxNoun, 0x01, 0x00});
  ASSERT_EQ(b.error(), "");
  EXPECT_EQ(AnalyseAll("Tristan", kAnalysisCollect).records, "41 01 00 00 | 00 41 01 00");
  std::memset(d1->header + kLexBlockOptions, 0, 2);
  EXPECT_EQ(AnalyseAll("Tristan", kAnalysisCollect).records, "41 01 00 00");
}

TEST_F(MorphTest, FailuresAreRankedByClass) {
  // Known only as a variant in dictionary 0: class 96-111, and dictionary 1 is tried too.
  Outcome o = AnalyseAll("colour", kAnalysisCollect);
  EXPECT_EQ(o.result, 97);
  EXPECT_EQ(o.records, "41 01 00 00");
  EXPECT_EQ(d1->resultCode, 5);
  // A case mismatch in dictionary 1 is preferred to the variant of dictionary 0.
  enfix::DescriptorBuilder b(1, true);
  b.Add(d1->mainList, "colour", {enfix::kFxNoun, 0x01, 0x33});
  d1->validator = Answer38;
  o = AnalyseAll("colour", kAnalysisCollect);
  EXPECT_EQ(o.result, 38);
  EXPECT_EQ(o.records, "00 41 01 00");
  EXPECT_EQ(o.forms, "33");
  // Nothing remembered: the last analysis stands.
  EXPECT_EQ(AnalyseAll("zzz", kAnalysisCollect).result, 5);
}

TEST_F(MorphTest, EligibleDictionaries) {
  d0->stateBits = 0;
  d1->stateBits = 0;
  EXPECT_EQ(AnalyseAll("cat", kAnalysisCollect).result, 0);
  d1->stateBits = enfix::kActive | enfix::kEnabledForChecking;
  d0->stateBits = enfix::kActive;  // not enabled for checking
  EXPECT_EQ(AnalyseAll("cat", kAnalysisCollect).records, "00 41 04 00");
  d0->stateBits = enfix::kActive | enfix::kEnabledForChecking;
  d0->openCount = 0;
  EXPECT_EQ(AnalyseAll("walk", kAnalysisCollect).result, 4);
}

TEST_F(MorphTest, ListModesNameTheDictionaries) {
  const struct {
    const char* word;
    uint32_t flags;
    int32_t result;
    std::string list;  // count and indexes
  } cases[] = {
      {"cat", kAllListKnown, 6, "02 00 01"}, {"zebu", kAllListKnown, 6, "01 01"},
      {"zzz", kAllListKnown, 7, "00"},       {"new", kAllListPhrase, 6, "01 00"},
      {"cat", kAllListPhrase, 7, "00"},      {"well", kAllListHyphenated, 6, "01 00"},
      {"new", kAllListHyphenated, 7, "00"},
  };
  for (const auto& c : cases) {
    char word[16];
    std::strcpy(word, c.word);
    uint8_t list[kAnalysisListSize] = {};
    EXPECT_EQ(MORPH_AnalyseWord(word, nullptr, list, nullptr, nullptr, c.flags), c.result)
        << c.word;
    EXPECT_EQ(entest::Hex(list, 1 + list[0]), c.list) << c.word;
  }
  char word[] = "cat";
  EXPECT_EQ(MORPH_AnalyseWord(word, nullptr, nullptr, nullptr, nullptr, kAllListKnown), 0);
  // Only dictionaries enabled for checking, with 0x8.
  d1->stateBits = enfix::kActive;
  uint8_t list[kAnalysisListSize] = {};
  EXPECT_EQ(MORPH_AnalyseWord(word, nullptr, list, nullptr, nullptr, kAllListKnown), 6);
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(
      MORPH_AnalyseWord(word, nullptr, list, nullptr, nullptr, kAllListKnown | kAllListChecking),
      6);
  EXPECT_EQ(entest::Hex(list, 2), "01 00");
}

TEST_F(MorphTest, TextRetryFollowsAPhraseUpToTheLimit) {
  char text[] = "new york is";
  text[3] = 0;
  uint8_t list[kAnalysisListSize] = {};
  uint8_t forms[kFormBytesSize] = {};
  int32_t consumed = 0;
  EXPECT_EQ(
      MORPH_AnalyseWord(text, text + 11, list, forms, &consumed, kAllTextRetry | kAnalysisCollect),
      6);
  EXPECT_EQ(consumed, 8);
  EXPECT_EQ(Records(list), "C1 01 01 00");
  EXPECT_EQ(forms[0], 0x0C);
  EXPECT_EQ(text[3], 0);
  EXPECT_EQ(d0->textLimit, nullptr);  // the limit holds for the call only
  EXPECT_EQ(d0->resultSecond, 0);
  // A word without a space after it is analysed once.
  char cat[] = "cat";
  consumed = 0;
  EXPECT_EQ(MORPH_AnalyseWord(cat, cat + 3, list, forms, &consumed, kAllTextRetry), 6);
  EXPECT_EQ(consumed, 0);
}

// A variant followed by a space is the variant it is before a full stop, even when the main
// list holds longer words that begin with it (the hint the text retry asks for).
TEST_F(MorphTest, AVariantFollowedByAWordIsStillAVariant) {
  enfix::DescriptorBuilder b(0, true);
  b.Add(d0->mainList, "colourful", {enfix::kFxAdjective, 0x01, 0x00});
  ASSERT_EQ(b.error(), "");
  for (const char* after : {"", " of it"}) {
    std::string text = std::string("colour") + after;
    std::vector<char> word(text.begin(), text.end());
    word.push_back(0);
    word[6] = 0;
    uint8_t list[kAnalysisListSize] = {};
    uint8_t forms[kFormBytesSize] = {};
    int32_t consumed = 0;
    const uint32_t flags = kAnalysisCollect | (*after != 0 ? kAllTextRetry : 0);
    EXPECT_EQ(MORPH_AnalyseWord(word.data(), word.data() + text.size(), list, forms, &consumed,
                                flags) & kAnalysisCodeMask,
              97)
        << '"' << text << '"';
  }
}

// A word of many hyphens is cut at each of them and each part is tried again, with its own
// cuts: one word's tries are bounded, so that such a word (found by fuzzing) is answered
// instead of taking an exponential number of analyses. Short hyphenated words keep theirs.
TEST_F(MorphTest, AWordOfManyHyphensIsAnswered) {
  // Fuzzing found the like of it with other bytes in the parts.
  std::string text;
  for (int i = 0; i < 9; ++i) text += "cats-ws-s-";
  text += "s";
  std::vector<char> word(text.begin(), text.end());
  word.push_back(0);
  uint8_t list[kAnalysisListSize] = {};
  uint8_t forms[kFormBytesSize] = {};
  int32_t consumed = 0;
  EXPECT_EQ(MORPH_AnalyseWord(word.data(), word.data() + text.size(), list, forms, &consumed,
                              kAnalysisCollect | kAllListKnown | kAllListPhrase),
            7);
  EXPECT_EQ(std::string(word.data()), text);
  EXPECT_EQ(AnalyseAll("cat-dog-cat-well-known", kAnalysisCollect).result, 6);
  EXPECT_EQ(AnalyseAll("colour-cat", kAnalysisCollect).result, 97);
}

TEST_F(MorphTest, AlternativeListsAndFormByteMarks) {
  d1->resultCode = 99;
  Outcome o = AnalyseAll("brevoran", kAllFirstOnly | kAnalysisCollect);
  EXPECT_EQ(o.result, 6);
  EXPECT_EQ(o.forms, "40");
  EXPECT_EQ(d1->resultCode, 99);  // stopped after the first dictionary
  EXPECT_EQ(AnalyseAll("brevoran", kAnalysisCollect).result, 4);
  // Mixed marks: the first form byte is marked and a later one is not: all are cleared.
  enfix::DescriptorBuilder b(0, true);
  b.Add(d0->userList1, "brevoran", {enfix::kFxVerb, 0x00, 0x01, 0x00});
  ASSERT_EQ(b.error(), "");
  o = AnalyseAll("brevoran", kAllFirstOnly | kAnalysisCollect);
  EXPECT_EQ(o.records, "41 01 00 00 | 81 01 00 00 | 81 02 00 00");
  EXPECT_EQ(o.forms, "00 00 00");
  b.Add(d0->userList1, "zorp", {enfix::kFxVerb, 0x00, 0x01, 0x80});
  EXPECT_EQ(AnalyseAll("zorp", kAllFirstOnly | kAnalysisCollect).forms, "80 80 80");
  // A case mismatch clears every mark.
  d0->validator = Answer38;
  EXPECT_EQ(AnalyseAll("zorp", kAllFirstOnly | kAnalysisCollect).forms, "00 00 00");
}

TEST(CopyDictResult, CopiesGroupsAndCutsOverlongLists) {
  uint8_t groups[kAnalysisListSize] = {1, 0x41, 1, 0, 0, 2, 0x81, 1, 0, 0, 0x81, 2, 0, 0, 0};
  uint8_t forms[kFormBytesSize] = {7, 8, 9};
  int32_t consumed = 0x10005;
  uint8_t dst[kAnalysisListSize];
  std::memset(dst, 0xEE, sizeof dst);
  uint8_t dstForms[kFormBytesSize] = {};
  int32_t dstConsumed = 0;
  MORPH_CopyDictResult(groups, forms, &consumed, dst, dstForms, &dstConsumed);
  EXPECT_EQ(std::memcmp(dst, groups, 15), 0);
  EXPECT_EQ(dst[15], 0xEE);
  EXPECT_EQ(entest::Hex(dstForms, 4), "07 08 09 00");
  EXPECT_EQ(dstConsumed, 0x10005);

  // A count of 255 ends the list, followed by one byte per group.
  uint8_t ended[kAnalysisListSize] = {1, 0x41, 1, 0, 0, 255, 1};
  std::memset(dst, 0xEE, sizeof dst);
  MORPH_CopyDictResult(ended, nullptr, nullptr, dst, nullptr, nullptr);
  EXPECT_EQ(entest::Hex(dst, 8), "01 41 01 00 00 FF 01 EE");

  // Seventy records claimed: the first sixty-three and a closing 0.
  uint8_t overlong[kAnalysisListSize];
  std::memset(overlong, 0x41, sizeof overlong);
  overlong[0] = 70;
  std::memset(dst, 0xEE, sizeof dst);
  MORPH_CopyDictResult(overlong, forms, nullptr, dst, dstForms, nullptr);
  EXPECT_EQ(dst[0], kAnalysisMaxRecords);
  EXPECT_EQ(dst[1 + kAnalysisMaxRecords * kAnalysisRecordSize], 0);
  // Every destination may be absent.
  MORPH_CopyDictResult(groups, forms, &consumed, nullptr, nullptr, nullptr);
}

TEST(SortAnalyses, FormCodesLastThenCodeThenBytes) {
  uint8_t entries[] = {
      0x05, 0x00, 0x00, 0x00,  // a form code: last
      0x41, 0x02, 0x01, 0x00,  //
      0x41, 0x01, 0x02, 0x00,  // byte 2 before byte 1 below 0x80
      0x81, 0x02, 0x01, 0x00,  //
      0x81, 0x01, 0x09, 0x00,  // from 0x80 on, byte 1 only
      0x10, 0x00, 0x00, 0x00,
  };
  EXPECT_EQ(grSo(entries, 6), 0);
  EXPECT_EQ(entest::Hex(entries, sizeof entries),
            "10 00 00 00 41 02 01 00 41 01 02 00 81 01 09 00 81 02 01 00 05 00 00 00");
  uint8_t two[] = {0x41, 0, 0, 0, 0x10, 0, 0, 0};
  EXPECT_EQ(grSo(two, 1), 0);
  EXPECT_EQ(two[0], 0x41);
  EXPECT_EQ(grSo(two, 0), 0);
  EXPECT_EQ(grSo(nullptr, 5), 0);
}

TEST(CodeKinds, AcceptTheirCodes) {
  const struct {
    int16_t kind;
    uint8_t code;
    int16_t answer;
  } cases[] = {
      {1, 0x40, 1}, {1, 0x7F, 1}, {1, 0xC0, 0}, {1, 0x3F, 0}, {2, 0x10, 1}, {2, 0x20, 0},
      {3, 0x80, 1}, {3, 0x7F, 0}, {4, 0x40, 0}, {4, 0x00, 0}, {5, 0x01, 1}, {5, 0x02, 0},
      {6, 0x08, 1}, {6, 0x10, 0}, {9, 0x01, 0}, {0, 0x01, 0},
  };
  for (const auto& c : cases) {
    const uint8_t codes[4] = {c.code, 0, 0, 0};
    EXPECT_EQ(okFT(0, codes, &c.kind, 0), c.answer) << c.kind << " " << int(c.code);
  }
  const int16_t kind = 1;
  EXPECT_EQ(okFT(0, nullptr, &kind, 0), 0);
}

TEST_F(MorphTest, WordInformationAnalyses) {
  int16_t zero = 0, one = 1, nine = 9;
  char walk[] = "walk";
  char brevoran[] = "brevoran";
  char zebu[] = "zebu";
  const struct {
    const char* label;
    int16_t* dictionary;
    char* word;
    int16_t kind;
    int32_t flags;
    int16_t result;
    const char* records;
  } cases[] = {
      {"all, no kind", AnalysisRequestAllDicts(), walk, 0, kInfoAnalyse, 1,
       "81 01 00 04 | 81 02 00 04"},
      {"all, verbs", AnalysisRequestAllDicts(), walk, kCodeKindVerb, kInfoAnalyse, 1,
       "81 01 00 04 | 81 02 00 04"},
      {"all, nouns", AnalysisRequestAllDicts(), walk, kCodeKindNoun, kInfoAnalyse, 0,
       "81 01 00 04 | 81 02 00 04"},
      {"alternative lists", AnalysisRequestAllDicts(), brevoran, 0, kInfoAnalyse, 1, "41 01 00 00"},
      {"dictionary 1", &one, zebu, 0, kInfoAnalyse, 1, "00 41 01 00"},
      {"dictionary 0 by null", nullptr, zebu, 0, kInfoAnalyse, 0, ""},
      {"dictionary 0", &zero, walk, kCodeKindVerb, kInfoAnalyse, 1, "81 01 00 04 | 81 02 00 04"},
      {"empty only", &zero, walk, 0, kInfoEmptyOnly | kInfoAnalyse, 0, ""},
  };
  for (const auto& c : cases) {
    uint8_t out[kAnalysisListSize] = {};
    int16_t result = 77;
    const uint8_t* r = gSfA({c.dictionary, c.word, c.kind, &result, out, c.flags});
    EXPECT_EQ(r, out) << c.label;
    EXPECT_EQ(result, c.result) << c.label;
    EXPECT_EQ(Records(out), c.records) << c.label;
  }
  // Kept records move to the front.
  enfix::DescriptorBuilder b(0, true);
  b.Add(d0->mainList, "walk", {enfix::kFxNoun, 0x01, 0x05});
  uint8_t out[kAnalysisListSize] = {};
  int16_t result = 0;
  gSfA({&zero, walk, kCodeKindNoun, &result, out, kInfoAnalyse});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Records(out), "41 01 00 00");
  // A dictionary that is not there, or not open: the result is set, the output untouched.
  out[0] = 0x33;
  result = 77;
  EXPECT_EQ(gSfA({&nine, walk, 0, &result, out, kInfoAnalyse}), out);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out[0], 0x33);
  d1->openCount = 0;
  result = 77;
  gSfA({&one, walk, 0, &result, out, kInfoAnalyse});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out[0], 0x33);
}

TEST_F(MorphTest, WordInformationCopiesTheWordBounded) {
  std::string longWord(300, 'x');
  uint8_t out[kAnalysisListSize + 8];
  std::memset(out, 0xEE, sizeof out);
  int16_t result = 77;
  gSfA({nullptr, longWord.data(), 0, &result, out, kInfoCopyWord});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(out)), 255u);
  EXPECT_EQ(out[kAnalysisListSize], 0xEE);
  char word[] = "cat dog";
  gSfA({nullptr, word, 0, nullptr, out, 0});
  EXPECT_STREQ(reinterpret_cast<char*>(out), "cat dog");  // as given, not expanded
}

}  // namespace
