// scripts/dico-demo's program as a user runs it, over the store the build converted from WordNet:
// the entry each word shows, the message for a word without one, and what
// stays behind (the copied page, nothing in the temporary folder).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/run_to_end.h"
#include "standins/testenv/stalled_run.h"
#include "standins/testenv/system_faults.h"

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
  RunResult Demo(const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {}) {
    return brev_testing::RunToEnd(brev_testing::CommandLine({DICO_DEMO_PATH}, args),
                                  Options(environment));
  }
  brev_testing::RunOptions Options(const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> changes = {"TMPDIR=" + (root_ / "tmp").string(),
                                        "XDG_CACHE_HOME=" + (root_ / "cache").string()};
    changes.insert(changes.end(), environment.begin(), environment.end());
    return brev_testing::RunIn(root_, changes);
  }
  // A folder of the test, with its owner and mode.
  fs::path Folder(const std::string& name, uid_t owner, gid_t group, mode_t mode) {
    const fs::path p = root_ / name;
    fs::create_directories(p);
    EXPECT_EQ(chown(p.c_str(), owner, group), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
    return p;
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

// The README's examples say what the demo says: its messages word for word, and the page it
// names (in the user's cache folder there, in the test's folder here).
TEST_F(DicoDemo, TheReadmeExamplesSayWhatTheDemoSays) {
  std::istringstream readme(ReadAll(README_PATH));
  const std::string command = "    $ bash scripts/dico-demo ";
  int examples = 0;
  std::string line;
  std::getline(readme, line);
  while (readme) {
    if (line.rfind(command, 0) != 0) {
      std::getline(readme, line);
      continue;
    }
    std::string word = line.substr(command.size());
    if (word.front() == '"') word = word.substr(1, word.size() - 2);
    std::string err, page;
    while (std::getline(readme, line) && line.rfind("    ", 0) == 0 &&
           line.rfind(command, 0) != 0) {
      if (line.rfind("    /", 0) == 0) {
        page = line.substr(line.rfind('/') + 1);  // the page's path, on standard output
      } else {
        err += line.substr(4) + "\n";  // a message, on standard error
      }
    }
    ++examples;
    const RunResult run = Demo({"--out", out_.string(), word});
    EXPECT_EQ(run.err, err) << word;
    EXPECT_EQ(run.out, page.empty() ? "" : (out_ / page).string() + "\n") << word;
    EXPECT_EQ(run.status, page.empty() ? 1 : 0) << word;
  }
  EXPECT_GE(examples, 1) << "the README has no dico-demo example";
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
    EXPECT_EQ(run.err.rfind(std::string("dico-demo: \"") + c.word +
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
    EXPECT_EQ(run.err, std::string("dico-demo: \"") + c.word +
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
    EXPECT_EQ(run.err, std::string("dico-demo: ") + c.message + "\n");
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
    EXPECT_EQ(run.err.rfind("dico-demo: " + quoted +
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
      {{""}, "dico-demo: the word to look up is empty\n"},
      {{"--out", "x", "  "}, "dico-demo: the word to look up is empty\n"},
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
  EXPECT_EQ(toFile.err, "dico-demo: --out names a file, not a folder: " + file.string() + "\n");
  EXPECT_EQ(ReadAll(file), "kept");
  // Without --out the page goes to the user's cache folder.
  const RunResult run = Demo({"house"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, (root_ / "cache" / "brevoran" / "dico-demo" / "house.html").string() + "\n");
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// A folder another user owns or may write into without the sticky bit, or another user's link
// to one, is refused before anything is written; so is such a default folder.
TEST_F(DicoDemo, OutputFoldersOfOtherUsersOrOpenToThemAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folders";
  using brev_testing::kOtherGroup;
  using brev_testing::kOtherUser;
  const fs::path own = Folder("own", 0, 0, 0755);
  const fs::path theirLink = root_ / "their-link";
  ASSERT_EQ(symlink(own.c_str(), theirLink.c_str()), 0);
  ASSERT_EQ(lchown(theirLink.c_str(), kOtherUser, kOtherGroup), 0);
  const fs::path theirs = Folder("theirs", kOtherUser, kOtherGroup, 01777);
  const fs::path ownLink = root_ / "own-link";
  ASSERT_EQ(symlink(theirs.c_str(), ownLink.c_str()), 0);
  const struct {
    fs::path out;
    const char* why;
  } cases[] = {
      {theirs, "it is another user's folder"},
      {Folder("open", 0, 0, 0777), "others may write into it and it has no sticky bit"},
      {Folder("group", 0, kOtherGroup, 0770),
       "others in its group may write into it (chmod g-w mends that)"},
      {theirLink, "it is another user's link"},
      {ownLink, "it is another user's folder"},
  };
  for (const auto& c : cases) {
    const RunResult run = Demo({"--out", c.out.string(), "house"});
    EXPECT_EQ(run.status, 2) << c.out;
    EXPECT_EQ(run.err, "dico-demo: --out's folder is refused: " + std::string(c.why) + ": " +
                           c.out.string() + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(c.out / "house.html")) << c.out;
  }
  const fs::path cache = Folder("cache/brevoran/dico-demo", kOtherUser, kOtherGroup, 0755);
  const RunResult run = Demo({"house"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "dico-demo: the page's folder is refused: it is another user's folder: " +
                         cache.string() + "\n");
  EXPECT_TRUE(fs::is_empty(cache));
}

// A module that does not start, options the engine cannot store, a window that does not open or
// writes no page: each is a failure, named, never a word without an entry (the faults library,
// preloaded, makes one call fail in the demo's run).
TEST_F(DicoDemo, AFailureToStartOrToLookUpIsAFailureNeverAnAnswer) {
  const struct {
    const char* fault;
    const char* message;  // how standard error ends
  } cases[] = {
      {"read:EIO:UK Lexique",
       "dico-demo: the English module did not start: its lexicon is missing or unreadable "
       "(answer 16389)\n"},
      {"rename:EIO:Preferences.bin",
       "/data/BrevMoteur\n"},  // "... could not store the dictionary's options in its data folder"
      {"fstat:EIO:Verbomage 2", "dico-demo: the dictionary window did not open\n"},
      {"read:EIO:.xsl", "dico-demo: the dictionary window looked \"house\" up but wrote no page\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const RunResult run =
        Demo({"--out", out_.string(), "house"},
             {system_faults::PreloadEntry(SYSTEM_FAULTS_LIBRARY),
              std::string("BREVORAN_FAULTS=") + c.fault});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    const std::string end = c.message;
    EXPECT_TRUE(run.err.size() >= end.size() &&
                run.err.compare(run.err.size() - end.size(), end.size(), end) == 0)
        << run.err;
    EXPECT_EQ(run.err.find("in the dictionary"), std::string::npos) << run.err;
    EXPECT_TRUE(TemporaryFolderEmpty());
  }
}

// The demo's folders are the user's alone whatever the umask: under a desktop's umask 002 the
// engine takes its data folder as under 022.
TEST_F(DicoDemo, AUmaskThatLetsTheGroupWriteChangesNothing) {
  for (const mode_t mask : {mode_t(002), mode_t(022)}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    const mode_t saved = umask(mask);
    const RunResult run = Demo({"--out", out_.string(), "house"});
    umask(saved);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, (out_ / "house.html").string() + "\n");
    EXPECT_TRUE(TemporaryFolderEmpty());
  }
}

// Ctrl+C, SIGTERM or a terminal that closes, once the run has begun or while the dictionary
// looks the word up: the demo's folder goes, the demo says it was stopped and ends as stopped by
// the signal.
TEST_F(DicoDemo, AStopSignalRemovesTheDemosFolderAndSaysSo) {
  // Whether the demo's folder is there, with the dictionary module's working folder in it when
  // lookingUp.
  auto reached = [&](bool lookingUp) {
    std::error_code error;
    for (fs::directory_iterator e(root_ / "tmp", error), end; !error && e != end;
         e.increment(error)) {
      if (!lookingUp || fs::exists(e->path() / "Verbomage", error)) return true;
    }
    return false;
  };
  for (const auto& [signal, name] :
       {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    for (const bool lookingUp : {false, true}) {
      SCOPED_TRACE(std::string(name) + (lookingUp ? " while it looks up" : " once it began"));
      // Its message about the word waits until the signal has been sent.
      const RunResult run = brev_testing::RunStalledAtFirstMessage(
          {DICO_DEMO_PATH, "--out", out_.string(), "xyzzyq"}, Options(),
          [&, signal = signal](pid_t pid) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!reached(lookingUp) && std::chrono::steady_clock::now() < deadline)
              std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_TRUE(reached(lookingUp)) << "the moment never came";
            kill(pid, signal);
          });
      EXPECT_EQ(run.signal, signal) << run.status << " " << run.err;
      const std::string stopped = std::string("dico-demo: stopped by ") + name + "\n";
      EXPECT_TRUE(run.err.size() >= stopped.size() &&
                  run.err.compare(run.err.size() - stopped.size(), stopped.size(), stopped) == 0)
          << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(TemporaryFolderEmpty());
    }
  }
}

// The English module's lexicon is copied into the demo's folder once, and the same file is
// given the names of both start modes; the copy is the user's alone and the module reads it.
TEST_F(DicoDemo, TheLexiconIsCopiedOnceForBothStartModes) {
  const RunResult run = Demo({"--out", out_.string(), "houses"}, {"DICO_DEMO_DEBUG=1"});
  ASSERT_EQ(run.status, 0) << run.err;
  const fs::path kept = Between(run.err, "call log are kept in ", "\n");
  struct stat modes[2]{};
  for (int i = 0; i < 2; ++i) {
    const fs::path lexicon = kept / "data/BrevMoteur/Preferences" / (i == 0 ? "5" : "0") /
                             "Dictionnaires personnels/UK Lexique";
    ASSERT_EQ(lstat(lexicon.c_str(), &modes[i]), 0) << lexicon;
    EXPECT_TRUE(S_ISREG(modes[i].st_mode));
    EXPECT_EQ(modes[i].st_mode & 07777, 0600u);
    EXPECT_GT(modes[i].st_size, 1000000);
  }
  EXPECT_EQ(modes[0].st_ino, modes[1].st_ino);
  EXPECT_EQ(modes[0].st_nlink, 2u);
  EXPECT_NE(run.out.find("houses.html"), std::string::npos) << run.out;
  fs::remove_all(kept);
}

// A folder that cannot be made is named with what happened, not refused; the demo's own folder
// is made only in a temporary folder no other user can change.
TEST_F(DicoDemo, FoldersThatCannotBeMadeOrThatOthersCouldChangeSaySo) {
  const fs::path file = fs::canonical(root_) / "a-file";
  std::ofstream(file) << "kept";
  const RunResult made = Demo({"--out", (file / "pages").string(), "house"});
  EXPECT_EQ(made.status, 2);
  EXPECT_EQ(made.err, "dico-demo: --out's folder cannot be reached: " + file.string() +
                          " is not a folder: " + (file / "pages").string() + "\n");
  EXPECT_EQ(made.out, "");
  EXPECT_EQ(ReadAll(file), "kept");

  const fs::path open = Folder("open", geteuid(), getegid(), 0777);
  const RunResult inOpen = Demo({"house"}, {"TMPDIR=" + open.string()});
  EXPECT_EQ(inOpen.status, 2);
  EXPECT_EQ(inOpen.err,
            "dico-demo: the temporary folder is refused: others may write into it "
            "and it has no sticky bit: " +
                open.string() + "\n");
  EXPECT_EQ(inOpen.out, "");
  EXPECT_TRUE(fs::is_empty(open));
  EXPECT_FALSE(fs::exists(root_ / "cache" / "brevoran"));
}

// A folder whose name holds a backslash, or one on its way, is refused with the folder named and
// nothing made in it or where its name would split (the engine's Windows-style paths would lead
// there, to the folders another user made): TMPDIR, --out's folder, the default page folder.
TEST_F(DicoDemo, AFolderWithABackslashInItsNameIsRefused) {
  const fs::path backslash = Folder("v\\x", geteuid(), getegid(), 0700);
  const fs::path split = Folder("v/x/pages", geteuid(), getegid(), 0700);
  std::string shown = backslash.string();  // as the terminal is shown it: doubled
  shown.replace(shown.find('\\'), 1, "\\\\");
  const struct {
    const char* what;
    std::vector<std::string> args, environment;
    std::string err;
  } cases[] = {
      {"TMPDIR",
       {"house"},
       {"TMPDIR=" + backslash.string()},
       "dico-demo: the temporary folder is refused: its name holds a backslash: " + shown + "\n"},
      {"--out",
       {"--out", (backslash / "pages").string(), "house"},
       {},
       "dico-demo: --out's folder is refused: the name of " + shown +
           " on its way holds a backslash: " + shown + "/pages\n"},
      {"the cache folder",
       {"house"},
       {"XDG_CACHE_HOME=" + backslash.string()},
       "dico-demo: the page's folder is refused: the name of " + shown +
           " on its way holds a backslash: " + shown + "/brevoran/dico-demo\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = Demo(c.args, c.environment);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::is_empty(backslash));
    EXPECT_TRUE(fs::is_empty(split));
    EXPECT_TRUE(TemporaryFolderEmpty());
  }
}

// In a folder others may write into (with the sticky bit), another user's links where the page
// and its style sheet go are replaced, never written through.
TEST_F(DicoDemo, LinksAnotherUserPutsInTheFolderAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path shared = Folder("shared", 0, brev_testing::kOtherGroup, 01770);
  const fs::path victim = root_ / "victim", victimCss = root_ / "victim.css";
  for (const fs::path& file : {victim, victimCss}) {
    std::ofstream(file) << "mine";
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  }
  {
    brev_testing::PassageTo passage(shared);
    ASSERT_EQ(brev_testing::AsOtherUser([&] {
                return symlink(victim.c_str(), (shared / "house.html").c_str()) == 0 &&
                       symlink(victimCss.c_str(), (shared / "verbomage.css").c_str()) == 0;
              }),
              brev_testing::kStepTrue);
  }
  const RunResult run = Demo({"--out", shared.string(), "house"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, (shared / "house.html").string() + "\n");
  for (const fs::path& file : {victim, victimCss}) {
    EXPECT_EQ(ReadAll(file), "mine") << file;
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << file;
  }
  for (const char* name : {"house.html", "verbomage.css"}) {
    struct stat st;
    ASSERT_EQ(lstat((shared / name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_uid, geteuid()) << name;
  }
  EXPECT_EQ(Between(ReadAll(shared / "house.html"), "<title>", "</title>"), "house");
}

// Without a home or a cache folder the page goes to the session's private folder, never to a
// shared path.
TEST_F(DicoDemo, WithoutAHomeThePageGoesToThePrivateSessionFolder) {
  const fs::path run = root_ / "run";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  const RunResult shown =
      Demo({"house"}, {"HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR=" + run.string()});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, (run / "dico-demo" / "house.html").string() + "\n");
  EXPECT_TRUE(fs::is_regular_file(run / "dico-demo" / "verbomage.css"));
  EXPECT_EQ(fs::status(run / "dico-demo").permissions() & fs::perms::all, fs::perms::owner_all);
}

// Control characters in a word or a folder are shown escaped, never sent to the terminal.
TEST_F(DicoDemo, ControlCharactersAreShownEscaped) {
  const fs::path file = root_ / "a\x1b[2Jfile";
  std::ofstream(file) << "kept";
  const struct {
    std::vector<std::string> args;
    int status;           // -1: shown or not, as the window looks the letters up
    std::string message;  // the start of what is written to standard error
  } cases[] = {
      {{"--out", out_.string(), "\x1b]0;owned\x07xyzzyq"},
       -1,
       "dico-demo: \"\\x1b]0;owned\\x07xyzzyq\" "},
      {{"--out", out_.string(), "x\x7fy\x01z"}, -1, "dico-demo: \"x\\x7fy\\x01z\" "},
      {{"--out", out_.string(),
        "x\xC2\x9B"
        "2J"},
       2,
       "dico-demo: \"x\\u{9b}2J\" has characters the dictionary cannot hold"},
      // A stray byte (an 8-bit CSI), a name reversed by U+202E: shown as what they are.
      {{"--out", out_.string(),
        "x\x9b"
        "2J"},
       2,
       "dico-demo: \"x\\x9b2J\" has characters the dictionary cannot hold"},
      {{"--out", out_.string(), "exe.\xE2\x80\xAEtxt"},
       2,
       "dico-demo: \"exe.\\u{202e}txt\" has characters the dictionary cannot hold"},
      // A soft hyphen is a letter of Windows-1252: looked up, and shown escaped.
      {{"--out", out_.string(), "ho\xC2\xADuse"}, -1, "dico-demo: \"ho\\u{ad}use\" "},
      {{"--out", file.string(), "house"},
       2,
       "dico-demo: --out names a file, not a folder: " + (root_ / "a\\x1b[2Jfile").string()},
  };
  for (const auto& c : cases) {
    const RunResult run = Demo(c.args);
    if (c.status >= 0) {
      EXPECT_EQ(run.status, c.status) << c.message;
    }
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    for (const char* raw : {"\x1b", "\x07", "\x7f", "\x01", "\x9B", "\xE2\x80\xAE", "\xC2\xAD"})
      EXPECT_EQ(run.err.find(raw), std::string::npos) << c.message;
  }
}

}  // namespace
