/*
 * Checks BdFLwO on descriptor 0 of the search fixture, whose lists SetUp binds through
 * BindEngineLists, and SMfFL's code numbers. Errors come back only when kLinesReportErrors asks
 * for them, each analysis gives one line with optional columns, a final hyphen is tried away from
 * the caller's own text, and selectors choose the answer.
 */
#include "modules/english/analysis_lines.h"

#include <string>

#include "modules/english/english_engine_doubles.h"
#include "modules/english/search_test_support.h"
#include "modules/english/word_info.h"

namespace {

class LinesTest : public srchtest::SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    endbl::BindEngineLists();
  }
  std::string Lines(const char* word, int32_t selector = 0, int32_t options = kFormPlain << 3,
                    int32_t* answer = nullptr, std::string* after = nullptr) {
    // The word is copied into a writable buffer because BdFLwO may shorten it; after hands back
    // that text, and answer hands back BdFLwO's result.
    char text[64] = {};
    std::snprintf(text, sizeof text, "%s", word);
    entest::Buffer out;
    const int32_t r = BdFLwO(0, text, selector, &out.tb, options, 0);
    if (answer != nullptr) *answer = r;
    if (after != nullptr) *after = text;
    return srchtest::Shown(out.Text());
  }
};

TEST_F(LinesTest, ErrorsAreReportedOnlyWhenAsked) {
  char word[] = "walk";
  entest::Buffer out;
  EXPECT_EQ(BdFLwO(9, word, 0, &out.tb, kLinesReportErrors, 0), kLinesBadIndex);
  EXPECT_EQ(BdFLwO(9, word, 0, &out.tb, 0, 0), 0);
  EXPECT_EQ(BdFLwO(0, nullptr, 0, &out.tb, kLinesReportErrors, 0), kLinesNoWord);
  // Each fault is set alone and then restored, so the last call answers 1; none of the failing
  // calls writes a line.
  d0->openCount = 0;
  EXPECT_EQ(BdFLwO(0, word, 0, &out.tb, kLinesReportErrors, 0), kLinesNotOpen);
  d0->openCount = 1;
  // A value of 7 in the kind bits is refused; clearing those bits restores kind 0.
  d0->kindAndFlags = static_cast<int16_t>((d0->kindAndFlags & ~kDictKindMask) | 7);
  EXPECT_EQ(BdFLwO(0, word, 0, &out.tb, kLinesReportErrors, 0), kLinesBadKind);
  d0->kindAndFlags = static_cast<int16_t>(d0->kindAndFlags & ~kDictKindMask);
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(BdFLwO(0, word, 0, &out.tb, kLinesReportErrors, 0), 1);
}

TEST_F(LinesTest, EachAnalysisGivesOneLine) {
  int32_t answer = 0;
  // Columns are separated by tabs, and each option bit adds its column after the code text.
  EXPECT_EQ(Lines("walks", 0, 0x10, &answer), "10.1walks11.3\twalks\t0x81 00 03");
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(Lines("cats", 0, 0x10 | kLinesDictColumn | kLinesHexColumn | kLinesOneColumn),
            "13.113.3cats\tcats\t0x41 00 02\t\x80"
            "0000002000000001");
  EXPECT_EQ(Lines("cats", 0, 0x10 | kLinesLetterColumn | kLinesGrammarColumn),
            "13.113.3cats\tcats\t0x41 00 02\t \t3.13.3");
  EXPECT_EQ(Lines("walk", 0, 0x10),
            "10.1walk11.1\twalk\t0x81 00 01\n10.1walk11.2\twalk\t0x81 00 02");
  // An unknown word writes nothing and answers 0.
  EXPECT_EQ(Lines("zzz", 0, 0x10, &answer), "");
  EXPECT_EQ(answer, 0);
}

TEST_F(LinesTest, AFinalHyphenOrFullStopIsTriedAway) {
  std::string after;
  int32_t answer = 0;
  // The final hyphen is cut from the caller's buffer, while "Walk!" is analysed like "walk" but
  // left unchanged; kLinesWholeWordOnly stops the hyphen from being tried away.
  EXPECT_EQ(Lines("walk-", 0, 0x10, &answer, &after), Lines("walk", 0, 0x10));
  EXPECT_EQ(after, "walk") << "the caller's final hyphen goes";
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(Lines("Walk!", 0, 0x10, &answer, &after), Lines("walk", 0, 0x10));
  EXPECT_EQ(after, "Walk!");
  EXPECT_EQ(Lines("walk-", 0, 0x10 | kLinesWholeWordOnly, &answer, &after), "");
}

TEST_F(LinesTest, SelectorsPickTheAnswerLine) {
  int32_t answer = 0;
  Lines("walk", kCodeKindVerb, 0x10, &answer);
  EXPECT_EQ(answer, 1);
  Lines("walk", kCodeKindNoun, 0x10, &answer);
  EXPECT_EQ(answer, 1) << "no record of the kind: the first answer stays";
  // A code text of two digits: 0x81.
  Lines("walk", (2 << 24) | (0x81 << 16), 0x10, &answer);
  EXPECT_EQ(answer, 1);
  // Bits 24 and up give the code text's digit count and bits 16-23 its first byte; 0x81 matches a
  // record of walk, but 0x41 matches none.
  Lines("walk", (2 << 24) | (0x41 << 16), 0x10, &answer);
  EXPECT_EQ(answer, 0);
}

TEST_F(LinesTest, CodeNumbersOfCodeTexts) {
  const struct {
    const char* code;
    int32_t mode;
    uint32_t number;
  } cases[] = {
      {"0x41*12 00", 0, 0x44411200u}, {"0x41 80 00", 0, 0x03418000u},
      {"0x81 10 05", 0, 0x04811005u}, {"0x05 10 22", 0, 0x03052200u},
      {"0x03 10 22", 0, 0x04031022u}, {"0x11 02 00", 0, 0x02110200u},
      {"0x11", 0, 0x02110000u},       {"0x11 02", 0, 0x02110200u},
      {"0x11 02 00", 1, 0xFFFFFFFFu}, {"0x11 02 00", 3, 0xFFFFFFFFu},
  };
  // Missing trailing bytes read as zero, as "0x11" shows; modes 1 and 3 answer
  // kCodeNumberUnsupported, which is all ones when cast to unsigned.
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(SMfFL(c.code, c.mode)), c.number) << c.code;
  const uint8_t verb[3] = {0x81, 0x07, 0x22};
  // Mode 2 reads three raw record bytes: the verb record gives a number, while the noun record
  // answers -1.
  EXPECT_EQ(SMfFL(reinterpret_cast<const char*>(verb), 2), 0x04812200);
  const uint8_t noun[3] = {0x41, 0x07, 0x22};
  EXPECT_EQ(SMfFL(reinterpret_cast<const char*>(noun), 2), -1);
}

}  // namespace
