// scripts/dico-demo's program as a user runs it, over the store the build converted from WordNet
// (plain builds only): the entry each word shows, the message for a word without one, and what
// stays behind (the copied page, nothing in the temporary folder).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standins/testenv/private_folders.h"
#include "standins/testenv/run_to_end.h"

namespace {

namespace fs = std::filesystem;
using brev_testing::RunResult;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DicoDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(WORDNET_STORE).empty() || !fs::exists(WORDNET_STORE))
      GTEST_SKIP() << "no store converted from WordNet in this build";
    root_ = fs::path(kFolders->root()) /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(root_ / "tmp");
    fs::create_directories(root_ / "cache");
    out_ = root_ / "pages";
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  // The demo run on the word, with its own temporary folder; it ends or is killed.
  RunResult Demo(const std::vector<std::string>& args) {
    return brev_testing::RunToEnd(
        brev_testing::CommandLine({DICO_DEMO_PATH}, args),
        brev_testing::RunIn(root_, {"TMPDIR=" + (root_ / "tmp").string(),
                                    "XDG_CACHE_HOME=" + (root_ / "cache").string()}));
  }
  // Nothing the demo or its modules made is left in its temporary folder.
  bool TemporaryFolderEmpty() { return fs::is_empty(root_ / "tmp"); }
  static std::string Between(const std::string& text, const std::string& open,
                             const std::string& close) {
    const size_t at = text.find(open);
    if (at == std::string::npos) return "<none>";
    const size_t from = at + open.size();
    return text.substr(from, text.find(close, from) - from);
  }

  fs::path root_, out_;
};

TEST_F(DicoDemo, InflectedAndMultiWordWordsShowTheirEntry) {
  const struct {
    const char* word;
    const char* head;
    const char* nature;
    const char* file;
  } cases[] = {
      {"house", "house", "noun", "house.html"},
      {"houses", "house", "noun", "houses.html"},
      {"Houses", "house", "noun", "Houses.html"},
      {"mice", "mouse", "noun", "mice.html"},
      {"ran", "run", "verb", "ran.html"},
      {"ice cream", "ice cream", "noun", "ice_cream.html"},
      // A form the store does not list: the English module gives its base form.
      {"greener", "green", "adjective", "greener.html"},
      // Blanks around a word or doubled inside it are not part of it.
      {"  house  ", "house", "noun", "house.html"},
      {"ice \t cream\n", "ice cream", "noun", "ice_cream.html"},
  };
  for (const auto& c : cases) {
    const RunResult run = Demo({"--out", out_.string(), c.word});
    EXPECT_EQ(run.status, 0) << c.word << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.word;  // the word's own entry, or its base form's
    const fs::path page = out_ / c.file;
    EXPECT_EQ(run.out, page.string() + "\n") << c.word;
    const std::string html = ReadAll(page);
    EXPECT_EQ(Between(html, "<title>", "</title>"), c.head) << c.word;
    EXPECT_EQ(Between(html, "<p class=\"nature\">", "</p>"), c.nature) << c.word;
    EXPECT_TRUE(fs::is_regular_file(out_ / "verbomage.css")) << c.word;  // what it links to
    EXPECT_TRUE(TemporaryFolderEmpty()) << c.word;
  }
}

TEST_F(DicoDemo, AWordWithoutAnEntryIsNamedWithTheNearestEntries) {
  const struct {
    const char* word;
    const char* nearest;  // one of the entries named
  } cases[] = {{"xyzzyq", "Y chromosome"}, {"h\xC3\xB4telx", "hotel"}};
  for (const auto& c : cases) {
    const RunResult run = Demo({"--out", out_.string(), c.word});
    EXPECT_EQ(run.status, 1) << c.word;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind(std::string("dico_demo: \"") + c.word +
                                "\" is not in the dictionary; the nearest entries: ",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find(c.nearest), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out_)) << c.word;
    EXPECT_TRUE(TemporaryFolderEmpty()) << c.word;
  }
}

// A word as a user types it, with accents or a hyphen the entry lacks, shows the entry it
// means and says which.
TEST_F(DicoDemo, AWordWithoutAnEntryIsTriedWithoutAccentsAndWithHyphensExchanged) {
  const struct {
    const char* word;
    const char* shown;
    const char* head;
    const char* file;
  } cases[] = {
      {"caf\xC3\xA9", "cafe", "cafe", "cafe.html"},
      {"Caf\xC3\xA9", "Cafe", "cafe", "Cafe.html"},
      {"na\xC3\xAFve", "naive", "naive", "naive.html"},
      {"r\xC3\xA9sum\xC3\xA9", "resume", "resume", "resume.html"},
      {"ice-cream", "ice cream", "ice cream", "ice_cream.html"},
  };
  for (const auto& c : cases) {
    const RunResult run = Demo({"--out", out_.string(), c.word});
    EXPECT_EQ(run.status, 0) << c.word << ": " << run.err;
    EXPECT_EQ(run.err, std::string("dico_demo: \"") + c.word +
                           "\" has no entry of its own; shown: \"" + c.shown + "\"\n");
    const fs::path page = out_ / c.file;
    EXPECT_EQ(run.out, page.string() + "\n") << c.word;
    EXPECT_EQ(Between(ReadAll(page), "<title>", "</title>"), c.head) << c.word;
    EXPECT_TRUE(TemporaryFolderEmpty()) << c.word;
  }
}

// Typed text is looked up by its words of letters: when that shows another entry than the word
// asked, the demo says which, and why when the word has an entry of its own.
TEST_F(DicoDemo, TextShownAsAnotherEntrySaysWhich) {
  const struct {
    const char* word;
    const char* message;
    const char* head;
    const char* file;
  } cases[] = {
      {"houses of", "\"houses of\" has no entry of its own; shown: \"house\"", "house",
       "houses_of.html"},
      {"A/C", "\"A/C\" has no entry of its own; shown: \"A\"", "A", "A_C.html"},
      {"24th",
       "\"24th\" is in the dictionary, but the window looks typed text up by its words of "
       "letters, leaving digits and signs out; shown: \"Th\"",
       "Th", "24th.html"},
  };
  for (const auto& c : cases) {
    const RunResult run = Demo({"--out", out_.string(), c.word});
    EXPECT_EQ(run.status, 0) << c.word << ": " << run.err;
    EXPECT_EQ(run.err, std::string("dico_demo: ") + c.message + "\n");
    const fs::path page = out_ / c.file;
    EXPECT_EQ(run.out, page.string() + "\n") << c.word;
    EXPECT_EQ(Between(ReadAll(page), "<title>", "</title>"), c.head) << c.word;
  }
}

// Entries without a letter are listed by the spelling module but never found by a typed
// look-up: the message says so instead of denying the entry it names.
TEST_F(DicoDemo, EntriesWithoutLettersAreNamedAsUnreachableByTyping) {
  for (const char* word : {"24", "24/7", ".22"}) {
    const RunResult run = Demo({"--out", out_.string(), word});
    EXPECT_EQ(run.status, 1) << word;
    EXPECT_EQ(run.out, "");
    const std::string quoted = std::string("\"") + word + "\"";
    EXPECT_EQ(run.err.rfind("dico_demo: " + quoted +
                                " is in the dictionary, but the window cannot look it up as typed: "
                                "the window looks typed text up by its words of letters, leaving "
                                "digits and signs out; the nearest entries: ",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find(std::string(", ") + word + ", "), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out_)) << word;
    EXPECT_TRUE(TemporaryFolderEmpty()) << word;
  }
}

// A phrase is hyphenated word by word, each keeping the patterns' shortest first and last parts
// (English: 2 and 3 letters).
TEST_F(DicoDemo, APhraseIsHyphenatedWordByWord) {
  const struct {
    const char* word;
    const char* file;
    const char* hyphenation;
  } cases[] = {
      {"Beverly Hills", "Beverly_Hills.html", "bev-erly hills"},
      {"New York", "New_York.html", "<none>"},  // never y-ork
  };
  for (const auto& c : cases) {
    const RunResult run = Demo({"--out", out_.string(), c.word});
    ASSERT_EQ(run.status, 0) << c.word << ": " << run.err;
    std::string text = Between(ReadAll(out_ / c.file), "<p class=\"hyphenation\">", "</p>");
    for (size_t at; (at = text.find("<span class=\"spot\">-</span>")) != std::string::npos;)
      text.replace(at, std::strlen("<span class=\"spot\">-</span>"), "-");
    EXPECT_EQ(text, c.hyphenation) << c.word;
  }
}

TEST_F(DicoDemo, UsageErrorsAndAnEmptyWord) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{""}, "dico_demo: the word to look up is empty\n"},
      {{"--out", "x", "  "}, "dico_demo: the word to look up is empty\n"},
      {{}, "usage: dico_demo [--out DIR] WORD\n"},
      {{"house", "garden"}, "usage: dico_demo [--out DIR] WORD\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = Demo(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  // An --out that names a file is a failure to write, not a word without an entry.
  const fs::path file = root_ / "a-file";
  std::ofstream(file) << "kept";
  const RunResult toFile = Demo({"--out", file.string(), "house"});
  EXPECT_EQ(toFile.status, 2);
  EXPECT_EQ(toFile.err, "dico_demo: --out names a file, not a folder: " + file.string() + "\n");
  EXPECT_EQ(ReadAll(file), "kept");
  // Without --out the page goes to the user's cache folder.
  const RunResult run = Demo({"house"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, (root_ / "cache" / "brevoran" / "dico-demo" / "house.html").string() + "\n");
  EXPECT_TRUE(TemporaryFolderEmpty());
}

}  // namespace
