#include "modules/english/tools/lexicon_builder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/access_acl.h"
#include "modules/english/code_forms.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/english_test_support.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/source_coder.h"
#include "modules/english/tools/alternative_list.h"
#include "modules/english/word_analysis.h"
#include "modules/wordlist/word_query.h"
#include "platform/system/sys_path.h"
#include "standins/testenv/access_acls.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/system_faults.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A lexicon read back from its file.
struct ReadLexicon {
  DictDescriptor* d = DICT_New();
  int16_t result = -1;
  explicit ReadLexicon(const fs::path& file) {
    SysPath* p = PATH_FromUtf8(file.c_str());
    result = LEX_ReadFile(d, p, nullptr);
    PATH_Free(p);
  }
  ~ReadLexicon() { DICT_Free(d); }
  // Every entry of a list as "-GE-X0-T" lists it: the word with its termination, a TAB, a
  // slash and the entry's code bytes.
  std::string List(const WordList* list) const {
    entest::Buffer out;
    WordQuery* q = InWLS("-GE-X0-T", d->terminations, d->prefixText, d->table0x40, &out.tb);
    if (q == nullptr) return "";
    WL_SetPrefixTextLength(q, d->prefixTextLength);  // every sub-table of the code text
    char word[kWQWordBufferSize] = {};
    int32_t hits = 0;
    WL_EnumerateEntries(q, list, nullptr, word, list->data, list->data + list->dataSize, &hits,
                        nullptr);
    EnWLS(q);
    return out.Text();
  }
};

// "word\t/cc" (word and first code byte) of every listed line.
std::set<std::string> WordsAndCodes(const std::string& listing) {
  std::set<std::string> out;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    size_t at = line.find("\t/");
    if (at != std::string::npos) out.insert(line.substr(0, at + 4));
  }
  return out;
}

// The lemma lines of a source that the listing lacks, as "line -> expected" texts; the code
// byte expected is the coder's answer for the line.
std::vector<std::string> MissingLemmaLines(const fs::path& source, const WordList* list,
                                           const std::set<std::string>& listed) {
  std::vector<std::string> missing;
  std::istringstream in(Slurp(source));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("BUILD:", 0) == 0 || line.empty()) continue;
    std::vector<char> work(line.begin(), line.end());
    work.resize(line.size() + 16, 0);
    char derived[kDerivedLineSize];
    const uint8_t* record = MORPH_CodeSourceLine(list, work.data(), derived, 0x8000);
    if (record == nullptr) {
      missing.push_back(line + " -> refused by the coder");
      continue;
    }
    char code[8];
    std::snprintf(code, sizeof code, "\t/%02x", record[0]);
    std::string expected = line.substr(0, line.find(' ')) + code;
    if (!listed.count(expected)) missing.push_back(line + " -> " + expected);
  }
  return missing;
}

class LexiconBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LEXB_InstallEngineCalls();
    std::string pattern = (fs::temp_directory_path() / "lexbuild-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  static fs::path Fixture(const char* dialect) {
    return fs::path(entest::DataPath("generator/expected")) / dialect;
  }
  fs::path dir_;
};

TEST_F(LexiconBuilderTest, EveryLemmaLineOfTheSourceIsListedBack) {
  for (const char* dialect : {"uk", "us"}) {
    SCOPED_TRACE(dialect);
    LexiconBuildStats stats;
    ASSERT_EQ(LEXB_Build(Fixture(dialect), dir_ / "lexicon", &stats), kLexBuildDone)
        << stats.report;
    EXPECT_EQ(stats.report, "");
    ReadLexicon lex(dir_ / "lexicon");
    ASSERT_EQ(lex.result, 0);
    std::set<std::string> listed = WordsAndCodes(lex.List(lex.d->mainList));
    EXPECT_EQ(MissingLemmaLines(Fixture(dialect) / "main.lex", lex.d->mainList, listed),
              std::vector<std::string>{});
  }
}

TEST_F(LexiconBuilderTest, StemsAreStoredWithoutTheirTerminationAndFormsReachTheirLists) {
  ASSERT_EQ(LEXB_Build(Fixture("us"), dir_ / "lexicon", nullptr), kLexBuildDone);
  ReadLexicon lex(dir_ / "lexicon");
  ASSERT_EQ(lex.result, 0);
  const struct {
    const WordList* list;
    const char* word;
    bool found;
  } cases[] = {
      {lex.d->mainList, "mak", true},      // make /r01: the stem without its "e"
      {lex.d->mainList, "make", true},     // and the noun, whole
      {lex.d->mainList, "carr", true},     // carry /r01: the stem without its "y"
      {lex.d->mainList, "went", true},     // a form that shares no letter with its lemma
      {lex.d->list0x4, "went", true},      // and its reference entry
      {lex.d->list0x4, "ababwent", true},  // its key line (code 1, sub-code 1)
      {lex.d->mainList, "m", true},        // the stem of mouse's irregular paradigm (mice)
      {lex.d->mainList, "quickly", true},  // the adverb derived from quick /a00 /r01
      {lex.d->mainList, "color", true},
      {lex.d->list0x200, "colour", true},  // the British spelling, a variant
      {lex.d->mainList, "colour", false},
      {lex.d->list0x2, "gni", true},  // endings are stored backwards
      {lex.d->list0x800, "icafing", true},
      {lex.d->list0x800, "cbafing", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RxFd(c.list, c.word, nullptr, nullptr, nullptr, 0) == kWLWordFound, c.found)
        << c.word;
  std::string listing = lex.List(lex.d->mainList);
  // The stripped letter comes back by class code from the code's sub-table.
  EXPECT_NE(listing.find("make\t/21 94 00"), std::string::npos) << listing;
  EXPECT_NE(listing.find("carry\t/21 95 00"), std::string::npos) << listing;
  EXPECT_NE(listing.find("happy\t/21 11 00"), std::string::npos) << listing;
  EXPECT_NE(listing.find("went\t/01 00"), std::string::npos) << listing;  // code 1, shown alone
  EXPECT_NE(listing.find("mouse\t/31 08 00"), std::string::npos) << listing;  // m + ouse
  EXPECT_NE(listing.find("Paris\t/5f 00"), std::string::npos) << listing;
  EXPECT_EQ(lex.d->mainList->ext.buildNumber, 1);
  // The case list for capitalised words, and the marked code of proper names.
  ASSERT_NE(lex.d->mainList->tailText, nullptr);
  EXPECT_STREQ(lex.d->mainList->tailText, "\nCapt.\nParis\nPh.D.\nSub-Lt.\nU.S.\n");
  EXPECT_EQ(lex.d->codeFlags[0x5F], kCodeMarked);
  // Went's reference entry: the inflected-form selector and its sub-code, whose text in code
  // 1's sub-table is its lemma.
  EXPECT_NE(lex.List(lex.d->list0x4).find("went\t/10 01"), std::string::npos);
  // The ending list's lines of a stripped stem end with its class code (the "/=" lines).
  const std::string endings = lex.List(lex.d->list0x800);
  EXPECT_NE(endings.find("cbafing\t/08 94"), std::string::npos) << endings;
  EXPECT_NE(endings.find("cbafying\t/08 95"), std::string::npos) << endings;
  char lemma[kMorphFormSize];
  EXPECT_EQ(MORPH_CodeSubText(lex.d, 1, 1, lemma), 1);
  EXPECT_STREQ(lemma, "go");
}

// The alternative list, read back from the file: every word of the main list in lower case,
// walked without regard to case (its own tables and its chained endings), its form byte telling
// the capitals the word needs.
TEST_F(LexiconBuilderTest, TheAlternativeListKnowsEveryWordWhateverItsCapitals) {
  ASSERT_EQ(LEXB_Build(Fixture("us"), dir_ / "lexicon", nullptr), kLexBuildDone);
  ReadLexicon lex(dir_ / "lexicon");
  ASSERT_EQ(lex.result, 0);
  ASSERT_NE(lex.d->list0x400, nullptr);
  ASSERT_NE(lex.d->list0x400->chainedList, nullptr);
  // The main list's words and the two loanwords of accented.lex (na\xEFve, na\xEFvely), whose
  // letter \xEF only the alternative list's tables have.
  EXPECT_EQ(lex.d->list0x400->wordCount, lex.d->mainList->wordCount + 2);
  EXPECT_EQ(lex.d->charToCode[0xEF], 0);
  const struct {
    const char* word;
    int32_t result;
    uint8_t capitals;  // the first form byte's top bits
  } cases[] = {
      {"walked", kAnalysisKnown, kAltCapitalsNone},
      {"WALKED", kAnalysisKnown, kAltCapitalsNone},  // an ending in capitals too
      {"Making", kAnalysisKnown, kAltCapitalsNone},  // a stem without its "e"
      {"paris", kAnalysisKnown, kAltCapitalsFirst},
      {"PARIS", kAnalysisKnown, kAltCapitalsFirst},
      {"walkd", kAnalysisListEnded, 0},
      {"na\xEFve", kAnalysisKnown, kAltCapitalsNone},
      {"NA\xCFVELY", kAnalysisKnown, kAltCapitalsNone},  // its capital takes its code
      {"naive", kAnalysisBefore, 0},
  };
  for (const auto& c : cases) {
    char word[32];
    std::snprintf(word, sizeof word, "%s", c.word);
    uint8_t analyses[kAnalysisListSize] = {}, forms[kFormBytesSize] = {};
    const int32_t r = MORPH_AnalyseInDict(
        lex.d, word, analyses, forms, nullptr,
        kAnalysisAlternativeList | kAnalysisCollect | kAnalysisNoCallback | kAnalysisNoVariants);
    EXPECT_EQ(r & kAnalysisCodeMask, c.result) << c.word;
    if (c.result == kAnalysisKnown) {
      EXPECT_EQ(forms[0] & 0xC0, c.capitals) << c.word;
    }
  }
  EXPECT_EQ(LEXB_CapitalsOf("NASA"), kAltCapitalsAll);
  EXPECT_EQ(LEXB_CapitalsOf("McDonald"), kAltCapitalsListed);
  EXPECT_EQ(LEXB_CapitalsOf("O'Brien"), kAltCapitalsListed);
  EXPECT_EQ(LEXB_CapitalsOf("I"), kAltCapitalsFirst);
}

// The neighbour index, read back with the file: the main list's words as listed, in the order
// of their letters, one entry each, without the words with capitals.
TEST_F(LexiconBuilderTest, TheNeighbourIndexHoldsTheListedWordsInOrder) {
  ASSERT_EQ(LEXB_Build(Fixture("us"), dir_ / "lexicon", nullptr), kLexBuildDone);
  ReadLexicon lex(dir_ / "lexicon");
  ASSERT_EQ(lex.result, 0);
  const uint8_t* block = lex.d->taggedChain;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0] * 256 + block[1], 2);  // version
  const uint32_t size = (uint32_t(block[2]) << 24) | (block[3] << 16) | (block[4] << 8) | block[5];
  std::vector<std::string> words;
  std::string word;
  for (uint32_t i = 0; i < size; ++i) {
    const uint8_t b = block[6 + i];
    if (b == 0) continue;
    if (b & 0x40) {
      EXPECT_TRUE(word.empty()) << "an entry starts inside a word";
    }
    word += static_cast<char>(lex.d->codeToChar[b & 0x3F]);
    if (b & 0x80) {
      words.push_back(word);
      word.clear();
    }
  }
  // Abbreviations with their full stops sort by their letters (a.m. before caf\xE9); elided
  // words and contractions with their apostrophe ('em, o', there'd).
  EXPECT_EQ(words, (std::vector<std::string>{
                       "'bout", "'cause", "'cept", "'cos", "'course", "'em", "'fraid",
                       "'gainst", "'n'", "'neath", "'nuff", "'round", "'til", "'tis", "'twas",
                       "'tween", "'twere", "'twill", "'twixt", "'twould", "a.m.", "caf\xE9",
                       "carry", "city", "color", "cr\xE8me", "dog", "e.g.", "fox", "go", "happy",
                       "make", "might", "mightn't've", "mouse", "o'", "q.t.", "quick", "quickly",
                       "r\xE9sum\xE9", "r\xE9sum\xE9s", "sang", "there", "there'd", "there'll",
                       "walk", "went"}));
}

// The builder's "/=" lines give their bytes as the entry; a line whose bytes cannot be read is
// refused like any line with a bad code.
TEST_F(LexiconBuilderTest, RawByteLinesGiveTheirBytes) {
  fs::copy(Fixture("us"), dir_ / "src");
  std::ofstream(dir_ / "src/ending.lex", std::ios::app)
      << "zzone /=08AB\nzztwo /=zz\nzzthree /=\nzzfour /=0811x\nzzfive /=00\n";
  LexiconBuildStats stats;
  ASSERT_EQ(LEXB_Build(dir_ / "src", dir_ / "lexicon", &stats), kLexBuildDone) << stats.report;
  ReadLexicon lex(dir_ / "lexicon");
  ASSERT_EQ(lex.result, 0);
  const std::string endings = lex.List(lex.d->list0x800);
  EXPECT_NE(endings.find("zzone\t/08 ab"), std::string::npos) << endings;
  for (const char* word : {"zztwo", "zzthree", "zzfour", "zzfive"})
    EXPECT_EQ(endings.find(word), std::string::npos) << word;
}

TEST_F(LexiconBuilderTest, TwoBuildsGiveIdenticalBytes) {
  ASSERT_EQ(LEXB_Build(Fixture("uk"), dir_ / "first", nullptr), kLexBuildDone);
  ASSERT_EQ(LEXB_Build(Fixture("uk"), dir_ / "second", nullptr), kLexBuildDone);
  std::string first = Slurp(dir_ / "first");
  EXPECT_GT(first.size(), 1000u);
  EXPECT_TRUE(first == Slurp(dir_ / "second"));
}

// An output path relative to the current folder, as a command line gives it, lands there.
TEST_F(LexiconBuilderTest, RelativeOutputPathsAreTakenFromTheCurrentFolder) {
  const fs::path sources = fs::absolute(Fixture("uk"));
  ASSERT_EQ(LEXB_Build(sources, dir_ / "reference", nullptr), kLexBuildDone);
  const std::string reference = Slurp(dir_ / "reference");
  fs::create_directories(dir_ / "sub");
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  const char* const outputs[] = {"out.lex", "sub/out.lex", "./sub/../dot.lex", "sub/../sub/up.lex"};
  for (const char* output : outputs) {
    SCOPED_TRACE(output);
    LexiconBuildStats stats;
    EXPECT_EQ(LEXB_Build(sources, output, &stats), kLexBuildDone) << stats.report;
    EXPECT_TRUE(Slurp(dir_ / output) == reference);
    EXPECT_FALSE(fs::exists(dir_ / (std::string(output) + ".writing")));
  }
  fs::current_path(before);
}

// A POSIX name may hold a backslash: the folder "v\x" in a folder open to all (1777) is the
// user's, "v/x" beside it another user's. A path through the user's folder, given for the
// lexicon or its sources, from the root or the current folder, is refused and says why; the
// split path is never read or written.
TEST_F(LexiconBuilderTest, APathWithABackslashInANameIsRefusedNeverSplit) {
  const fs::path sources = fs::absolute(Fixture("uk"));
  const fs::path shared = dir_ / "R";
  fs::create_directories(shared / "v" / "x");
  fs::create_directories(shared / "out");
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const fs::path own = shared / "v\\x";
  fs::create_directories(own);
  ASSERT_EQ(chmod(own.c_str(), 0700), 0);
  // Sources of the other user's at the split path, which would be read in place of the user's.
  fs::copy(sources, own / "src");
  fs::copy(sources, shared / "v" / "x" / "src");
  std::ofstream(shared / "v" / "x" / "src" / "main.lex") << "decoy\n";
  for (const fs::path& decoy : {shared / "v", shared / "v" / "x", shared / "out"}) {
    if (geteuid() == 0) {
      ASSERT_EQ(chown(decoy.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    }
    ASSERT_EQ(chmod(decoy.c_str(), 0777), 0);
  }
  const auto Listing = [](const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      names.insert(entry.path().lexically_relative(folder).string());
    return names;
  };
  const std::set<std::string> decoys = Listing(shared / "v");
  const fs::path before = fs::current_path();
  const struct {
    const char* label;
    fs::path workIn, sources, lexicon;
    int32_t result;
    std::string report;
  } cases[] = {
      {"a lexicon in the folder", dir_, sources, own / "out.lex", kLexBuildWrite,
       "the lexicon file is refused: the name of " + own.string() +
           " on its way holds a backslash: " + (own / "out.lex").string()},
      {"a lexicon named so", dir_, sources, shared / "out\\x.lex", kLexBuildWrite,
       "the lexicon file is refused: its name holds a backslash: " +
           (shared / "out\\x.lex").string()},
      {"a lexicon from the current folder", shared, sources, "v\\x/out.lex", kLexBuildWrite,
       "the lexicon file is refused: the name of v\\x on its way holds a backslash: v\\x/out.lex"},
      {"a lexicon in the current folder", own, sources, "out.lex", kLexBuildWrite,
       "the current folder is refused: its name holds a backslash: " + own.string()},
      {"sources in the folder", dir_, own / "src", dir_ / "out.lex", kLexBuildBadSources,
       "the source folder is refused: the name of " + own.string() +
           " on its way holds a backslash: " + (own / "src").string()},
      {"sources from the current folder", shared, "v\\x/src", dir_ / "out.lex", kLexBuildBadSources,
       "the source folder is refused: the name of v\\x on its way holds a backslash: v\\x/src"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::current_path(c.workIn);
    LexiconBuildStats stats;
    EXPECT_EQ(LEXB_Build(c.sources, c.lexicon, &stats), c.result);
    fs::current_path(before);
    EXPECT_EQ(stats.report, c.report + "\n");
    EXPECT_TRUE(fs::is_empty(shared / "out"));
    EXPECT_EQ(Slurp(shared / "v" / "x" / "src" / "main.lex"), "decoy\n");
    EXPECT_EQ(Listing(shared / "v"), decoys);
    EXPECT_FALSE(fs::exists(dir_ / "out.lex"));
  }
  // The user's own folder serves once it is named by a path with no such name.
  const fs::path renamed = shared / "vx";
  fs::rename(own, renamed);
  LexiconBuildStats stats;
  EXPECT_EQ(LEXB_Build(renamed / "src", renamed / "out.lex", &stats), kLexBuildDone)
      << stats.report;
  EXPECT_TRUE(fs::exists(renamed / "out.lex"));
}

TEST_F(LexiconBuilderTest, MissingOrMalformedSourcesFailTheBuild) {
  fs::copy(Fixture("uk"), dir_ / "src");
  fs::remove(dir_ / "src/main.lex");
  LexiconBuildStats stats;
  EXPECT_EQ(LEXB_Build(dir_ / "src", dir_ / "lexicon", &stats), kLexBuildCompile);
  EXPECT_NE(stats.report.find("main.lex"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "lexicon"));

  fs::copy(Fixture("uk") / "main.lex", dir_ / "src/main.lex");
  std::ofstream(dir_ / "src/alphabet.txt") << "aa\n";  // a character twice
  EXPECT_EQ(LEXB_Build(dir_ / "src", dir_ / "lexicon", nullptr), kLexBuildBadSources);
  fs::remove(dir_ / "src/alphabet.txt");
  EXPECT_EQ(LEXB_Build(dir_ / "src", dir_ / "lexicon", nullptr), kLexBuildBadSources);

  fs::copy(Fixture("uk") / "alphabet.txt", dir_ / "src/alphabet.txt");
  for (const char* line : {"went\tgo\n", "went\tgo\t0\n", "went\tg/o\t16\n", "\tgo\t16\n"}) {
    std::ofstream(dir_ / "src/reference_forms.txt") << line;
    stats.report.clear();
    EXPECT_EQ(LEXB_Build(dir_ / "src", dir_ / "lexicon", &stats), kLexBuildBadSources) << line;
    EXPECT_NE(stats.report.find("reference_forms.txt: bad line"), std::string::npos) << line;
  }
  EXPECT_FALSE(fs::exists(dir_ / "lexicon"));
}

// A lexicon its owner may only read is rebuilt in place, keeping its permissions; a build
// whose lexicon cannot be saved says why, in the system's words, or names the temporary folder
// that another user could change.
TEST_F(LexiconBuilderTest, ASaveThatFailsSaysWhy) {
  LexiconBuildStats stats;
  const fs::path missing = dir_ / "missing" / "lexicon";
  EXPECT_EQ(LEXB_Build(Fixture("uk"), missing, &stats), kLexBuildWrite);
  EXPECT_EQ(stats.report,
            "write answered 100 (" + missing.string() + ": No such file or directory)\n");
  const fs::path open = dir_ / "open-tmp";
  fs::create_directories(open);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  const char* tmp = std::getenv("TMPDIR");
  const std::string saved = tmp != nullptr ? tmp : "";
  setenv("TMPDIR", open.c_str(), 1);
  stats.report.clear();
  EXPECT_EQ(LEXB_Build(Fixture("uk"), dir_ / "lexicon", &stats), kLexBuildWrite);
  tmp != nullptr ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
  EXPECT_EQ(stats.report,
            "write answered 2500 (the temporary folder is refused: others may write into it and "
            "it has no sticky bit: " +
                open.string() + ")\n");
  EXPECT_TRUE(fs::is_empty(open));
  EXPECT_FALSE(fs::exists(dir_ / "lexicon"));
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const brev_testing::PassageTo passage(dir_);
  fs::create_directories(dir_ / "shared");
  fs::create_directories(dir_ / "closed");
  // The other user's own temporary folder, as every user has one.
  const fs::path otherTemp = dir_ / "other-temp";
  fs::create_directories(otherTemp);
  ASSERT_EQ(chown(otherTemp.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
  ASSERT_EQ(chmod(otherTemp.c_str(), 0700), 0);
  ASSERT_EQ(chmod((dir_ / "shared").c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir_ / "closed").c_str(), 0755), 0);
  const fs::path lexicon = dir_ / "shared" / "lexicon";
  ASSERT_EQ(LEXB_Build(Fixture("uk"), lexicon, nullptr), kLexBuildDone);
  const std::string built = Slurp(lexicon);
  ASSERT_EQ(chown(lexicon.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
  for (mode_t mode : {0444, 0400}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    ASSERT_EQ(chmod(lexicon.c_str(), mode), 0);
    fs::last_write_time(lexicon, fs::file_time_type());
    EXPECT_EQ(brev_testing::AsOtherUser([&] {
                setenv("TMPDIR", otherTemp.c_str(), 1);
                LexiconBuildStats s;
                return LEXB_Build(Fixture("uk"), lexicon, &s) == kLexBuildDone && s.report.empty();
              }),
              brev_testing::kStepTrue);
    EXPECT_NE(fs::last_write_time(lexicon), fs::file_time_type());
    EXPECT_TRUE(Slurp(lexicon) == built);
    struct stat st;
    ASSERT_EQ(stat(lexicon.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  const fs::path closed = dir_ / "closed" / "lexicon";
  EXPECT_EQ(brev_testing::AsOtherUser([&] {
              setenv("TMPDIR", otherTemp.c_str(), 1);
              LexiconBuildStats s;
              return LEXB_Build(Fixture("uk"), closed, &s) == kLexBuildWrite &&
                     s.report ==
                         "write answered 100 (" + closed.string() + ": Permission denied)\n";
            }),
            brev_testing::kStepTrue);
}

// Where /proc is not mounted (a chroot, some sandboxes), a build writes the same lexicon. The
// build runs in a child with a mount namespace of its own, /proc taken out of it.
TEST_F(LexiconBuilderTest, BuildsTheSameLexiconWithoutProc) {
  ASSERT_EQ(LEXB_Build(Fixture("uk"), dir_ / "reference", nullptr), kLexBuildDone);
  constexpr int kNoNamespace = 78;
  const int end = brev_testing::InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        umount2("/proc", MNT_DETACH) != 0 || access("/proc/self/fd", F_OK) == 0)
      _exit(kNoNamespace);
    LexiconBuildStats s;
    const int32_t r = LEXB_Build(Fixture("uk"), dir_ / "lexicon", &s);
    if (r != kLexBuildDone) std::fprintf(stderr, "build answered %d: %s", r, s.report.c_str());
    return r == kLexBuildDone && s.report.empty();
  });
  if (end == kNoNamespace) GTEST_SKIP() << "no mount namespace to take /proc out of (needs root)";
  EXPECT_EQ(end, brev_testing::kStepTrue);
  EXPECT_TRUE(Slurp(dir_ / "lexicon") == Slurp(dir_ / "reference"));
  EXPECT_FALSE(fs::exists(dir_ / "lexicon.writing"));
}

// A lexicon under an access ACL keeps it when it is built again, also where /proc is not
// mounted: in a setgid team folder, the team member that the ACL keeps out (the mode's group
// bits being its mask) stays out. Where the new file cannot take the ACL, the build says so,
// and the lexicon's permissions grant nobody more than the ACL did.
TEST_F(LexiconBuilderTest, ARebuildKeepsTheLexiconsAccessAclOrSaysItCouldNot) {
  if (!brev_testing::KeepsAcls(dir_)) GTEST_SKIP() << "the file system keeps no ACLs";
  const bool root = geteuid() == 0;
  constexpr gid_t kTeam = 4545;
  const brev_testing::PassageTo passage(dir_);
  const fs::path team = dir_ / "team", lexicon = team / "lexicon";
  fs::create_directories(team);
  if (root) {
    ASSERT_EQ(chown(team.c_str(), 0, kTeam), 0);
  }
  ASSERT_EQ(chmod(team.c_str(), root ? 02770 : 0770), 0);
  ASSERT_EQ(LEXB_Build(Fixture("uk"), lexicon, nullptr), kLexBuildDone);
  ASSERT_EQ(chmod(lexicon.c_str(), 0600), 0);
  ASSERT_EQ(brev_testing::SetAcl(lexicon, "u::rw,u:4242:r,g::---,m::r,o::---"), 0);
  const std::string acl = brev_testing::AclOf(lexicon);
  auto teamReads = [&] {
    return brev_testing::AsOtherUser(
               [&] {
                 const int fd = open(lexicon.c_str(), O_RDONLY | O_CLOEXEC);
                 if (fd >= 0) close(fd);
                 return fd >= 0;
               },
               {kTeam}) == brev_testing::kStepTrue;
  };
  if (root) {
    ASSERT_FALSE(teamReads());
  }
  struct Case {
    const char* name;
    bool withoutProc;  // built in a child whose mount namespace lacks /proc (root only)
    bool refused;      // the file system refuses the new file's ACL
  } cases[] = {{"built again", false, false},
               {"built again without /proc", true, false},
               {"an ACL the new file cannot take", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.withoutProc && !root) continue;
    LexiconBuildStats stats;
    if (c.refused) system_faults::Arm("fsetxattr", "lexicon.writing", ENOTSUP);
    if (c.withoutProc) {
      EXPECT_EQ(brev_testing::InChild([&] {
                  if (unshare(CLONE_NEWNS) != 0 ||
                      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                      umount2("/proc", MNT_DETACH) != 0 || access("/proc/self/fd", F_OK) == 0)
                    return false;
                  LexiconBuildStats s;
                  return LEXB_Build(Fixture("uk"), lexicon, &s) == kLexBuildDone && s.report.empty();
                }),
                brev_testing::kStepTrue);
    } else {
      EXPECT_EQ(LEXB_Build(Fixture("uk"), lexicon, &stats), kLexBuildDone) << stats.report;
    }
    EXPECT_TRUE(system_faults::AllStruck());
    system_faults::Disarm();
    EXPECT_EQ(stats.report, c.refused ? lexicon.string() + ": " + kLexAclNotKept + "\n" : "");
    EXPECT_EQ(brev_testing::AclOf(lexicon), c.refused ? "none" : acl);
    struct stat st;
    ASSERT_EQ(stat(lexicon.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.refused ? 0600u : 0640u);
    if (root) {
      EXPECT_FALSE(teamReads());
    }
  }
}

// ---- The lexicons of the sample installation, built from the installed Debian data.
#if BREV_ENGLISH_LEXICONS
const fs::path kLexicons = BREV_SAMPLE_LEXICON_DIR;
const fs::path kSources = BREV_LEXICON_SOURCES;

TEST_F(LexiconBuilderTest, RealLexiconsListEveryLemmaLineOfTheirSource) {
  for (const auto& [dialect, name] : {std::pair{"uk", "UK Lexique"}, {"us", "US Lexique"}}) {
    SCOPED_TRACE(name);
    ReadLexicon lex(kLexicons / name);
    ASSERT_EQ(lex.result, 0);
    std::set<std::string> listed = WordsAndCodes(lex.List(lex.d->mainList));
    std::vector<std::string> missing =
        MissingLemmaLines(kSources / dialect / "main.lex", lex.d->mainList, listed);
    EXPECT_EQ(missing.size(), 0u) << (missing.empty() ? "" : missing.front());
  }
}

TEST_F(LexiconBuilderTest, RealLexiconsKnowIrregularFormsAndTheirDialect) {
  ReadLexicon uk(kLexicons / "UK Lexique"), us(kLexicons / "US Lexique");
  ASSERT_EQ(uk.result, 0);
  ASSERT_EQ(us.result, 0);
  auto has = [](const WordList* list, const char* word) {
    return RxFd(list, word, nullptr, nullptr, nullptr, 0) == kWLWordFound;
  };
  const std::string ukMain = "\n" + uk.List(uk.d->mainList);
  const std::string usMain = "\n" + us.List(us.d->mainList);
  // Irregular forms: through the paradigm of their lemma (listed as the lemma, its stem with
  // its ending), or with code 1 when they share no letter with it; proper names with the marked
  // code.
  for (const std::string* listing : {&ukMain, &usMain})
    for (const char* line : {"went\t/01", "child\t/31", "mouse\t/31", "better\t/01", "take\t/30",
                             "walk\t/", "London\t/5f"})
      EXPECT_NE(listing->find(std::string("\n") + line), std::string::npos) << line;
  // Each dialect's spelling in its main list (stems listed with their termination), the
  // other's in its variant list.
  const struct {
    const char* british;
    const char* american;
  } pairs[] = {{"colour", "color"}, {"centre", "center"}, {"realise", "realize"}};
  for (const auto& p : pairs) {
    EXPECT_NE(ukMain.find(std::string("\n") + p.british + "\t/"), std::string::npos) << p.british;
    EXPECT_EQ(ukMain.find(std::string("\n") + p.american + "\t/"), std::string::npos) << p.american;
    EXPECT_TRUE(has(us.d->list0x200, p.british)) << p.british;
    EXPECT_NE(usMain.find(std::string("\n") + p.american + "\t/"), std::string::npos) << p.american;
    EXPECT_TRUE(has(uk.d->list0x200, p.american)) << p.american;
  }
}

TEST_F(LexiconBuilderTest, RebuildingARealLexiconGivesTheSameBytes) {
  LexiconBuildStats stats;
  ASSERT_EQ(LEXB_Build(kSources / "us", dir_ / "US Lexique", &stats), kLexBuildDone)
      << stats.report;
  EXPECT_TRUE(Slurp(dir_ / "US Lexique") == Slurp(kLexicons / "US Lexique"));
}
#endif

}  // namespace
