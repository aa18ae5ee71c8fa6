/*
 * Tests the query folding, word forms and small-word list on literal text, then runs SearchHelp
 * over the suite's help, loaded fresh from its folder for each fixture test and freed after. The
 * search tests check several things: which topic ranks first, which spellings found it, and that
 * scores never rise down the list. They also check that a query found as typed asks nothing more,
 * that a long pasted paragraph gives the same result as its question alone, and that nothing is
 * found for unknown words, only small words, blank queries or a null tree.
 */
#include "modules/topics/help_query.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// UTF-8 test text to UTF-16 (the literals below hold Latin letters only).
std::u16string U(const std::string& utf8) {
  // Decodes only what the literals use: one-, two- and three-byte sequences, with no checks for
  // malformed input or four-byte forms.
  std::u16string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += char16_t(c);
    } else if ((c & 0xE0) == 0xC0) {
      // Two-byte form: "é" is C3 A9, so (0x03 << 6) | 0x29 gives 0xE9.
      out += char16_t(((c & 0x1F) << 6) | (utf8[++i] & 0x3F));
    } else {
      // Any other lead byte is read as a three-byte form: the right quotation mark E2 80 99 gives
      // 0x2000 | 0x0000 | 0x19, which is 0x2019.
      const char16_t first = char16_t((c & 0x0F) << 12);
      const char16_t second = char16_t((utf8[i + 1] & 0x3F) << 6);
      out += char16_t(first | second | (utf8[i + 2] & 0x3F));
      i += 2;
    }
  }
  return out;
}

TEST(HelpQueryText, FoldsCaseAndAccentsOneUnitForOne) {
  struct Case {
    const char* text;
    const char* folded;
  } cases[] = {
      {"V\u00E9rifier", "verifier"},
      {"\u00C0\u00C9\u00CE\u00D5\u00DC\u00C7\u00D1\u00DD", "aeioucny"},
      {"\u00E0\u00E2\u00E4\u00E8\u00EA\u00EB\u00EE\u00EF\u00F4\u00F6\u00F9\u00FB\u00FC\u00FF",
       "aaaeeeiioouuuy"},
      {"\u0152uvre \u0153uf \u0178", "\u0153uvre \u0153uf y"},
      {"l\u2019aide", "l'aide"},
      {"\u00C6 \u00DF \u00D7 \u00F7", "\u00E6 \u00DF \u00D7 \u00F7"},
      {"Ctrl+Maj+V", "ctrl+maj+v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FoldHelpText(U(c.text)), U(c.folded));
  }
}

// The "journaux" case shows both rules applying: "aux" becomes "al", and the trailing x is also
// dropped to give "journau". A one-letter word gains no forms, because both rules need more than
// one letter.
TEST(HelpQueryText, WordFormsAndSmallWords) {
  struct Case {
    const char* word;
    std::vector<std::u16string> forms;
  } cases[] = {
      {"raccourci", {u"raccourci", u"raccourcis", u"raccourcix"}},
      {"raccourcis", {u"raccourcis", u"raccourci"}},
      {"journaux", {u"journaux", u"journal", u"journau"}},
      {"journal", {u"journal", u"journaux", u"journals", u"journalx"}},
      {"x", {u"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(HelpWordForms(U(c.word)), c.forms);
  }
  for (const char* small : {"comment", "un", "le", "l", "qu", "pourquoi", "faire"})
    EXPECT_TRUE(IsSmallHelpWord(U(small))) << small;
  // "Comment" is refused because IsSmallHelpWord compares the folded form it is given and does no
  // folding itself.
  for (const char* word : {"texte", "verifier", "aide", "jeux", "Comment"})
    EXPECT_FALSE(IsSmallHelpWord(U(word))) << word;
}

// The suite's help, read from its folder as the document service reads a collection.
class HelpQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = LoadTopicMap([](const std::string& name, std::string* text) {
      // Refuses any name with a path separator, as well as "..", so only files lying directly in
      // TOPICS_HELP_DIR can be read.
      if (name.find_first_of("/\\") != std::string::npos || name == "..") return false;
      std::ifstream in(std::string(TOPICS_HELP_DIR) + "/" + name, std::ios::binary);
      if (!in) return false;
      std::stringstream s;
      s << in.rdbuf();
      *text = s.str();
      return true;
    });
    // An assertion failing in SetUp ends the test, so the cases below never run on a null tree.
    ASSERT_NE(root_, nullptr);
  }
  void TearDown() override { FreeTopicTree(root_); }
  TopicNode* root_ = nullptr;
};

TEST_F(HelpQuery, FindsTopicsWhateverTheCaseAccentsFormsAndSmallWords) {
  struct Case {
    const char* query;
    const char* first;  // the best topic
    const char* found;  // one of the spellings that found it
  } cases[] = {
      {"V\u00E9rifier", "verifier", "V\u00E9rifier"},
      {"verifier", "verifier", "V\u00E9rifier"},
      {"VERIFIER", "verifier", "v\u00E9rifier"},
      {"raccourci", "raccourcis", "Raccourcis"},
      {"comment v\u00E9rifier un texte", "verifier", "V\u00E9rifier un texte"},
      {"comment verifier le texte", "verifier", "V\u00E9rifier un texte"},
      {"un texte", "verifier", "un texte"},
      {"  les   jeux de lettres ", "jeux", "jeux de lettres"},
      {"anagramme", "jeux", "anagrammes"},
      {"quels synonymes ?", "dictionnaire", "synonymes"},
      {"VERIF", "verifier", "V\u00E9rif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const HelpSearch search = SearchHelp(root_, U(c.query));
    ASSERT_FALSE(search.hits.empty());
    EXPECT_EQ(std::u16string(search.hits[0].node->id), U(c.first));
    EXPECT_NE(std::find(search.found.begin(), search.found.end(), U(c.found)), search.found.end())
        << TopicNarrow(search.found.empty() ? u"" : search.found[0]);
    for (size_t i = 1; i < search.hits.size(); ++i)
      EXPECT_GE(search.hits[i - 1].score, search.hits[i].score);
  }
}

TEST_F(HelpQuery, TheTypedQueryIsAskedFirstAndKeptWhenItFinds) {
  // Found as typed: nothing else is asked, and the hits are the viewer's own.
  const HelpSearch exact = SearchHelp(root_, U("V\u00E9rifier"));
  // The typed spelling found a topic, so no later step ran and it is the only spelling asked.
  EXPECT_EQ(exact.asked, std::vector<std::u16string>{U("V\u00E9rifier")});
  const std::vector<TopicHit> viewer = SearchTopics(root_, U("V\u00E9rifier"));
  ASSERT_EQ(exact.hits.size(), viewer.size());
  for (size_t i = 0; i < viewer.size(); ++i) {
    EXPECT_EQ(exact.hits[i].node, viewer[i].node);
    EXPECT_FLOAT_EQ(exact.hits[i].score, viewer[i].score);
  }
  // The folded query adds the title's and the keyword's spellings, each scored once.
  const HelpSearch folded = SearchHelp(root_, U("verifier"));
  EXPECT_EQ(folded.asked.front(), U("verifier"));
  ASSERT_FALSE(folded.hits.empty());
  float title = 0, keyword = 0;
  for (const TopicHit& h : SearchTopics(root_, U("V\u00E9rifier")))
    if (std::u16string(h.node->id) == u"verifier") title = h.score;
  for (const TopicHit& h : SearchTopics(root_, U("v\u00E9rifier")))
    if (std::u16string(h.node->id) == u"verifier") keyword = h.score;
  // The folded query is not found as typed. A run of one word then asks both spellings the
  // collection holds, and each adds its score once to the same topic.
  EXPECT_FLOAT_EQ(folded.hits[0].score, title + keyword);
}

// A pasted paragraph is read as its short question: the words around the run that matches
// change nothing (bench/help_query_bench.cpp measures its time by length).
TEST_F(HelpQuery, APastedParagraphFindsWhatItsQuestionFinds) {
  std::u16string filler;
  // "et" is a small word, so no run starts or ends on it, and "zorglub" is not in any text, so the
  // filler adds no match. The run lengths tried are capped by the longest text.
  for (int i = 0; i < 1000; ++i) filler += u"zorglub et ";
  const HelpSearch alone = SearchHelp(root_, U("comment v\u00E9rifier un texte"));
  const HelpSearch pasted =
      SearchHelp(root_, filler + U("comment v\u00E9rifier un texte ") + filler);
  ASSERT_FALSE(alone.hits.empty());
  EXPECT_EQ(pasted.found, alone.found);
  ASSERT_EQ(pasted.hits.size(), alone.hits.size());
  for (size_t i = 0; i < alone.hits.size(); ++i) {
    EXPECT_EQ(pasted.hits[i].node, alone.hits[i].node);
    EXPECT_FLOAT_EQ(pasted.hits[i].score, alone.hits[i].score);
  }
}

TEST_F(HelpQuery, FindsNothingForWordsTheHelpLacksOrOnlySmallWords) {
  // The empty and blank queries normalise to nothing and return at once. The small-word queries
  // allow no run, since a run cannot start with a small word.
  for (const char* query : {"xyzzyq", "comment", "un le la", "", "   "}) {
    SCOPED_TRACE(query);
    EXPECT_TRUE(SearchHelp(root_, U(query)).hits.empty());
  }
  EXPECT_TRUE(SearchHelp(nullptr, u"texte").hits.empty());
}

}  // namespace
