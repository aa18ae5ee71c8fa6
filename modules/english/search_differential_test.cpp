// Every search mode of SpFd against a plain loop over the forms of a 2,000-word random
// dictionary: each form is the stem followed by one ending of its code; a form the mode's rule
// accepts and the analysis confirms must be listed, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modules/english/pattern_search.h"
#include "modules/english/search_test_support.h"
#include "modules/english/word_analysis.h"

namespace {

struct Form {
  std::string text;
  bool first;  // the first ending of its entry
};

class DifferentialTest : public ::testing::Test {
 protected:
  // Builds dictionary 0 with a termination list, an ending list and 2,000 distinct random words,
  // each under one of four codes. Every word's forms (the word plus each ending endingsOf gives
  // its code) become the candidate forms that every test filters with its rule.
  void SetUp() override {
    srchtest::InstallEngine();
    SRCH_ResetScorerState();
    enfix::DescriptorBuilder b(0);
    d_ = b.d();
    index_ = b.index();
    WordList* terms = b.MakeList(&DictDescriptor::list0x2, enfix::kTerminationShape);
    b.Add(terms, ".", {0x11, 0x01});
    b.Add(terms, ".", {0x41, 0x01});
    b.Add(terms, ".", {0x81, 0x01});
    b.Add(terms, "s", {0x41, 0x02});
    b.Add(terms, "s", {0x81, 0x03});
    b.Add(terms, "de", {0x81, 0x05});
    b.Add(terms, "gni", {0x81, 0x06});
    b.Add(terms, "re", {0x11, 0x02});
    WordList* endings = b.MakeList(&DictDescriptor::list0x800, {0, 2, 0, 0, 31, false});
    for (const char* e :
         {"bbaa.", "bbaber", "ebaa.", "ebabs", "ibaa.", "ibabs", "ibaced", "ibading"})
      b.Add(endings, e, {1, 0});
    const std::map<uint8_t, std::vector<std::string>> endingsOf = {
        {0x11, {"", "er"}}, {0x41, {"", "s"}}, {0x81, {"", "s", "ed", "ing"}}, {0x08, {""}}};
    const uint8_t codes[] = {0x11, 0x41, 0x81, 0x08};
    WordList* main = b.MakeList(&DictDescriptor::mainList, enfix::kWordShape);
    // A fixed seed makes every run build the same dictionary.
    std::mt19937 random(20261215);
    const std::string letters = "abcdeilmnorst";
    std::set<std::string> words;
    while (words.size() < 2000) {
      std::string w;
      // Words are 3 to 7 letters drawn from 13 letters, so short patterns such as "ar" or "ca"
      // find many matches.
      const int length = 3 + static_cast<int>(random() % 5);
      for (int i = 0; i < length; ++i) w += letters[random() % letters.size()];
      words.insert(w);
    }
    for (const std::string& w : words) {
      const uint8_t code = codes[random() % 4];
      // Codes with bit 0x80 get a four-byte entry and the others a three-byte one; the set of
      // expected endings depends only on the code.
      if (code & 0x80)
        b.Add(main, w.c_str(), {code, 0x00, 0x11, 0x01});
      else
        b.Add(main, w.c_str(), {code, 0x01, 0x02});
      bool first = true;
      for (const std::string& e : endingsOf.at(code)) {
        forms_.push_back({w + e, first});
        first = false;
      }
    }
    ASSERT_EQ(b.error(), "");
    // The rule is checked against confirmed forms only.
    std::vector<Form> confirmed;
    for (const Form& f : forms_) {
      char work[64];
      // The analysis takes a writable char buffer; a word of at most 7 letters plus an ending of
      // at most 3 fits easily.
      std::snprintf(work, sizeof work, "%s", f.text.c_str());
      if ((MORPH_AnalyseInDict(d_, work, nullptr, nullptr, nullptr, kAnalysisNoCallback) &
           kAnalysisCodeMask) == kAnalysisKnown)
        confirmed.push_back(f);
    }
    // At least nine tenths of the forms must be confirmed. Without this check, a fixture the
    // analysis cannot read would leave few forms, and every comparison would hold almost
    // trivially.
    ASSERT_GT(confirmed.size(), forms_.size() * 9 / 10);
    forms_ = confirmed;
  }
  void TearDown() override { enfix::FreeFixtureTable(); }

  // The words SpFd lists, sorted (the sorted output drops exact duplicates).
  std::multiset<std::string> Search(const std::string& pattern, int32_t options,
                                    int16_t* result = nullptr, TextBuffer* groups = nullptr) {
    char text[128];
    std::snprintf(text, sizeof text, "%s", pattern.c_str());
    entest::Buffer out;
    const int16_t r = SpFd(index_, text, groups != nullptr ? groups : &out.tb, options);
    if (result != nullptr) *result = r;
    std::multiset<std::string> words;
    std::istringstream in(out.Text());
    // Only the text before the first tab is the word; the rest of each line is ignored.
    for (std::string line; std::getline(in, line);) words.insert(line.substr(0, line.find('\t')));
    return words;
  }
  template <typename Rule>
  std::multiset<std::string> Expected(Rule rule) const {
    std::multiset<std::string> out;
    for (const Form& f : forms_)
      if (rule(f.text)) out.insert(f.text);
    return out;
  }
  static std::set<std::string> Unique(const std::multiset<std::string>& s) {
    return std::set<std::string>(s.begin(), s.end());
  }

  DictDescriptor* d_ = nullptr;
  int16_t index_ = -1;
  std::vector<Form> forms_;
};

bool JokerMatch(const std::string& pattern, const std::string& form) {
  if (pattern.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != form[i]) return false;
  return true;
}
// The pattern's letters must appear as a subsequence. For "crt" in "cart", c is found at 0, r at 2
// and t at 3.
bool InOrder(const std::string& pattern, const std::string& form) {
  size_t at = 0;
  for (char c : pattern) {
    at = form.find(c, at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return true;
}
// Each letter uses up one occurrence, so repeated letters need repeats in the form: "arss" rejects
// "rats" because its only s is used once.
bool Contains(const std::string& letters, std::string form) {
  for (char c : letters) {
    const size_t at = form.find(c);
    if (at == std::string::npos) return false;
    form.erase(at, 1);
  }
  return true;
}

TEST_F(DifferentialTest, PlainModesListExactlyTheFormsTheirRuleAccepts) {
  const struct {
    const char* pattern;
    std::function<bool(const std::string&)> rule;
  } cases[] = {
      {"/?a??", [](const std::string& f) { return JokerMatch("?a??", f); }},
      {"/s???er", [](const std::string& f) { return JokerMatch("s???er", f); }},
      {"/*1ca", [](const std::string& f) { return f.rfind("ca", 0) == 0; }},
      {"/*2ar", [](const std::string& f) { return f.find("ar") != std::string::npos; }},
      {"/*3ing",
       [](const std::string& f) { return f.size() >= 3 && f.substr(f.size() - 3) == "ing"; }},
      {"/*4crt", [](const std::string& f) { return InOrder("crt", f); }},
      {"/*5arss", [](const std::string& f) { return Contains("arss", f); }},
      {"/*7?a?e", [](const std::string& f) { return JokerMatch("?a?e", f); }},
      {"/*8tanse", [](const std::string& f) { return f.size() >= 5 && Contains("tanse", f); }},
  };
  for (const auto& c : cases) {
    int16_t r = 0;
    const std::multiset<std::string> expected = Expected(c.rule);
    const std::multiset<std::string> unsorted =
        Search(c.pattern, kSearchUnsorted | kSearchCountResult, &r);
    EXPECT_EQ(unsorted, expected) << c.pattern;
    // With kSearchCountResult the answer is minus the number of listed forms.
    EXPECT_EQ(r, -static_cast<int16_t>(expected.size())) << c.pattern;
    EXPECT_EQ(Unique(Search(c.pattern, 0)), Unique(expected)) << c.pattern;
    // An empty expected set would let an empty listing pass, so every pattern must match
    // something.
    EXPECT_FALSE(expected.empty()) << c.pattern << ": the case shows nothing";
  }
}

TEST_F(DifferentialTest, ApproximateSearchListsTheFormsBelowItsLastTolerance) {
  for (const char* word : {"carts", "mistles", "zzzzzz"}) {
    const std::string pattern = word;
    std::multiset<std::string> expected;
    // The tolerance grows in kToleranceStep steps until more than kApproxEnoughLines forms lie
    // below it or it passes 50. The forms below that last tolerance are the expected listing;
    // "zzzzzz" shares no letter with the generated words.
    for (int32_t tolerance = kToleranceFirst;; tolerance += kToleranceStep) {
      expected = Expected([&](const std::string& f) {
        return SRCH_ApproxDistance(pattern.c_str(), static_cast<int16_t>(pattern.size()),
                                   f.c_str()) < tolerance;
      });
      if (static_cast<int32_t>(expected.size()) > kApproxEnoughLines || tolerance > 50) break;
    }
    EXPECT_EQ(Search(std::string("/*6") + word, kSearchUnsorted), expected) << word;
  }
}

TEST_F(DifferentialTest, PositionGroupsSplitTheFormsThatHoldThePattern) {
  entest::Buffer groups[3];
  // SpFd works on this array of buffer copies, so the results are copied back into the Buffer
  // objects before their text is read.
  TextBuffer three[3] = {groups[0].tb, groups[1].tb, groups[2].tb};
  char text[] = "/*=ar";
  ASSERT_EQ(SpFd(index_, text, three, kSearchUnsorted), kSearchDone);
  for (int i = 0; i < 3; ++i) groups[i].tb = three[i];
  for (int g = 0; g < 3; ++g) {
    std::multiset<std::string> listed;
    std::istringstream in(groups[g].Text());
    for (std::string line; std::getline(in, line);) listed.insert(line);
    const auto expected = Expected([g](const std::string& f) {
      const size_t at = f.find("ar");
      if (at == std::string::npos) return false;
      // Only the first "ar" decides the group: 0 at the start, 2 at the end, 1 otherwise. So "bar"
      // goes to group 2, and "arbar" goes to group 0.
      const int group = at == 0 ? 0 : at + 2 == f.size() ? 2 : 1;
      return group == g;
    });
    EXPECT_EQ(listed, expected) << "group " << g + 1;
  }
}

}  // namespace
