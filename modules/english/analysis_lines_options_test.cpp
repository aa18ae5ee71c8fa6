// BdFLwO's options that reach past one word: 0x2000 reduces multi-word input to a known
// expression through the phrase lists, 0x4000 stars the code texts of marked codes.
#include <cstdio>
#include <string>

#include "modules/english/analysis_lines.h"
#include "modules/english/english_engine_doubles.h"
#include "modules/english/search_test_support.h"

namespace {

class LinesOptionsTest : public srchtest::SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    endbl::BindEngineLists();
  }
  std::string Lines(const char* word, int32_t options, int16_t index = 0, int32_t selector = 0,
                    int32_t* answer = nullptr) {
    char text[64] = {};
    std::snprintf(text, sizeof text, "%s", word);
    entest::Buffer out;
    const int32_t r = BdFLwO(index, text, selector, &out.tb, options, 0);
    if (answer != nullptr) *answer = r;
    return srchtest::Shown(out.Text());
  }
  // The third column of each line (the code text), joined by spaces.
  static std::string CodeTexts(const std::string& lines) {
    std::string out;
    size_t at = 0;
    while (at < lines.size()) {
      size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      const std::string line = lines.substr(at, end - at);
      const size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
      out += (out.empty() ? "" : " ") + line.substr(b + 1, c == std::string::npos ? c : c - b - 1);
      at = end + 1;
    }
    return out;
  }
};

// A dictionary whose codes 0x40 to 0x7F carry an extra byte, which the analysis records keep as
// their third byte: the code text shows it after the code.
int16_t AddMarkedCodesDictionary() {
  enfix::DescriptorBuilder b(1);
  WordList* words = b.MakeList(&DictDescriptor::mainList, {1, 3, 0x40, kWLUseCodeFlags, 31, true});
  // Code, extra byte, flag byte, form byte.
  b.Add(words, "ox", {0x41, 0x10, 0x01, 0x23});   // bits 4-5 of the extra byte 01: starred
  b.Add(words, "yak", {0x41, 0x50, 0x01, 0x24});  // 01 too, with bit 6 set
  b.Add(words, "gnu", {0x41, 0x20, 0x01, 0x25});  // 10: not starred
  WordList* term = b.MakeList(&DictDescriptor::list0x2, enfix::kTerminationShape);
  b.Add(term, ".", {0x41, 0x01});
  return b.error().empty() ? b.index() : int16_t(-1);
}

TEST_F(LinesOptionsTest, Option4000StarsTheCodeTextsOfMarkedCodes) {
  const int16_t index = AddMarkedCodesDictionary();
  ASSERT_GE(index, 0);
  const struct {
    const char* word;
    const char* plain;
    const char* starred;
  } cases[] = {
      {"ox", "0x41 10 01", "0x41*10 01"},
      {"yak", "0x41 50 01", "0x41*50 01"},
      {"gnu", "0x41 20 01", "0x41 20 01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CodeTexts(Lines(c.word, 0x10, index)), c.plain) << c.word;
    EXPECT_EQ(CodeTexts(Lines(c.word, 0x10 | kLinesStarred, index)), c.starred) << c.word;
  }
  // A code-text selector with bit 30 finds the starred line only in a starred listing, and
  // its number reads back through SMfFL with the star's class mark.
  const int32_t selector = (1 << 30) | (6 << 24) | (0x41 << 16) | (0x10 << 8) | 0x01;
  int32_t answer = -1;
  Lines("ox", 0x10 | kLinesStarred, index, selector, &answer);
  EXPECT_EQ(answer, 1);
  Lines("ox", 0x10, index, selector, &answer);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(SMfFL("0x41*10 01", 0), 0x44411001);
}

// The fixture's phrase lists: "walk" and "dog" both lead to the key line of the expression
// "walk the dog" (the reference list under "walk_", the phrase list's association of "dog");
// "dog" alone leads to "dog days".
void AddExpressions(DictDescriptor* d0) {
  d0->charToCode[static_cast<uint8_t>('_')] = 60;
  d0->codeToChar[60] = '_';
  enfix::DescriptorBuilder b(0, true);
  b.Add(d0->list0x4, "walk_walk the dog", {0x01, 0x01, 0x01, 0x00});
  b.Add(d0->list0x4, "dog_dog days", {0x01, 0x01, 0x01, 0x00});
  b.Add(d0->list0x2000, ".dog_walk_walk the dog", {0x01, 0x01, 0x01});
  b.Add(d0->list0x2000, "dog", {enfix::kFxNoun, 0x01, 0x03});
  ASSERT_EQ(b.error(), "");
}

// The lines with a last column added to each.
std::string WithColumn(const std::string& lines, const std::string& column) {
  std::string out;
  size_t at = 0;
  while (at <= lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    out += (out.empty() ? "" : "\n") + lines.substr(at, end - at) + "\t" + column;
    at = end + 1;
  }
  return out;
}

TEST_F(LinesOptionsTest, Option2000ReducesAKnownExpressionToItsKeyWord) {
  AddExpressions(d0);
  const std::string walk = Lines("walk", 0x10), dog = Lines("dog", 0x10), cat = Lines("cat", 0x10);
  ASSERT_NE(walk, "");
  ASSERT_NE(dog, "");
  const struct {
    const char* label;
    const char* words;
    int32_t options;
    std::string lines;
  } cases[] = {
      // Both words lead to "walk the dog", one only to "dog days": the expression most words
      // share wins; its key word is described, with the expression as a column.
      {"shared expression", "walk dog", kLinesPhrases, WithColumn(walk, "walk the dog")},
      {"other separator", "walk-dog", kLinesPhrases, WithColumn(walk, "walk the dog")},
      // One word each for two expressions: the first in the list's order.
      {"tie", "cat dog", kLinesPhrases, WithColumn(dog, "dog days")},
      // No expression: the first run of letters is analysed, as without the option.
      {"no expression", "cat boss", kLinesPhrases, cat},
      {"without the option", "walk dog", 0, walk},
      {"a single word", "dog", kLinesPhrases, dog},
  };
  for (const auto& c : cases) {
    int32_t answer = 0;
    EXPECT_EQ(Lines(c.words, 0x10 | c.options, 0, 0, &answer), c.lines) << c.label;
    EXPECT_EQ(answer, 1) << c.label;
  }
  // Without a phrase list the option does nothing.
  WordList* phrases = d0->list0x2000;
  d0->list0x2000 = nullptr;
  EXPECT_EQ(Lines("walk dog", 0x10 | kLinesPhrases), walk);
  d0->list0x2000 = phrases;
}

}  // namespace
