// The anagram game of scripts/games-demo as a user runs it: the program games_demo and the
// script over the sample installation, each run with its own runtime, data, temporary and
// home folders; every run ends with a clear message and status and leaves nothing in its
// temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "standins/sample/sample_installation.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/run_to_end.h"

namespace {

namespace fs = std::filesystem;
using brev_testing::CommandLine;
using brev_testing::ExpectHelp;
using brev_testing::ExpectUsageError;
using brev_testing::RunOptions;
using brev_testing::RunResult;
using brev_testing::RunToEnd;

constexpr char kUsageLine[] = "usage: games_demo [--help] SAMPLE_FOLDER [LETTERS]";
constexpr char kScriptUsageLine[] = "usage: bash scripts/games-demo [--help] [--build DIR] [LETTERS]";

class GamesDemo : public brev_testing::RunFoldersTest {
 protected:
  RunOptions Options(const std::string& input = "") const {
    RunOptions o = InFolders({"BREVORAN_ENGINE_SCRIPT", "BREVORAN_ENGINE_LOG"});
    o.input = input;
    return o;
  }
  RunResult Program(const std::vector<std::string>& args, const std::string& input = "") const {
    return RunToEnd(CommandLine({GAMES_DEMO_PATH}, args), Options(input));
  }
  RunResult Script(const std::vector<std::string>& args, const std::string& input = "") const {
    return RunToEnd(
        CommandLine({"/bin/bash", GAMES_DEMO_SCRIPT, "--build", BREV_BUILD_FOLDER}, args),
        Options(input));
  }
  // What a run left in its temporary and home folders.
  std::vector<std::string> LeftBehind() const {
    std::vector<std::string> out;
    for (const char* sub : {"tmp", "home"})
      for (const auto& e : fs::directory_iterator(root_ / sub)) out.push_back(e.path().string());
    return out;
  }
  static std::string Sample() { return sample_installation::Folder().string(); }
};

TEST_F(GamesDemo, UsageErrorsShowTheUsageOnStandardErrorAndAnswerTwo) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"no folder", {}, "games-demo: the sample folder is missing\n"},
      {"letters not a number", {Sample(), "abc"},
       "games-demo: LETTERS must be a whole number from 2 to 14, not \"abc\"\n"},
      {"too few letters", {Sample(), "1"},
       "games-demo: LETTERS must be a whole number from 2 to 14, not \"1\"\n"},
      {"too many letters", {Sample(), "15"},
       "games-demo: LETTERS must be a whole number from 2 to 14, not \"15\"\n"},
      {"a sign", {Sample(), "-7"}, "games-demo: unknown option -7\n"},
      {"three arguments", {Sample(), "7", "8"}, "games-demo: too many arguments\n"},
      {"unknown option", {"--letters", "7"}, "games-demo: unknown option --letters\n"},
      // What the user typed is shown, never acted on by the terminal or read as another text.
      {"letters with controls", {Sample(), "7\x1b[2J\x9bm\xE2\x80\xAE"},
       "games-demo: LETTERS must be a whole number from 2 to 14, not "
       "\"7\\x1b[2J\\x9bm\\u{202e}\"\n"},
      {"an option with controls", {"-\x07\xC2\x9B\xE2\x80\x8B"},
       "games-demo: unknown option -\\x07\\u{9b}\\u{200b}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectUsageError(Program(c.args), c.message, kUsageLine);
    EXPECT_TRUE(LeftBehind().empty());
  }
  ExpectHelp(Program({"--help"}), kUsageLine);
}

TEST_F(GamesDemo, AFolderWithoutTheInstallationFailsWithItsCauseAndLeavesNothing) {
  fs::create_directories(root_ / "work" / "empty");
  fs::create_directories(root_ / "work" / "s\\x");
  std::ofstream(root_ / "work" / "a-file") << "not a folder";
  struct Case {
    const char* label;
    std::string folder;
    std::string message;
  } cases[] = {
      {"missing", "/nonexistent", "games-demo: /nonexistent is not a folder"},
      {"a file", "a-file", "games-demo: " + (root_ / "work" / "a-file").string() + " is not a folder"},
      {"a name with controls", "no\x1b]0;x\x07\xE2\x80\xAEwhere",
       "games-demo: " + (root_ / "work").string() +
           "/no\\x1b]0;x\\x07\\u{202e}where is not a folder"},
      // The engine's Windows-style paths would read it as s, x: another folder.
      {"a name with a backslash", "s\\x",
       "games-demo: the installation is refused: its name holds a backslash: " +
           (root_ / "work").string() + "/s\\\\x\n"},
      {"empty, relative", "empty",
       "games-demo: " + (root_ / "work" / "empty").string() +
           " holds no sample installation with the games: BrevMoteur.dll is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunResult r = Program({c.folder});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("usage"), std::string::npos) << r.err;
    EXPECT_TRUE(LeftBehind().empty());
  }
}

TEST_F(GamesDemo, ARelativeSampleFolderPlaysAndTheFolderGoes) {
  // Two hints, then an empty line ends the game with the answers.
  const std::string relative = fs::relative(Sample(), root_ / "work").string();
  ASSERT_EQ(relative.rfind("..", 0), 0u);
  const RunResult r = Program({relative, "5"}, "?1\n?3\n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Letters: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("1re lettre : "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2e lettre : "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Answers: "), std::string::npos) << r.out;
  EXPECT_TRUE(LeftBehind().empty());
}

// The puzzle's line "Letters: xxx  (N words ..." and its answers, from a game's output.
struct Game {
  std::string letters;
  std::vector<std::string> answers;
};
Game GameOf(const std::string& out) {
  Game g;
  const size_t at = out.find("Letters: ");
  if (at != std::string::npos) g.letters = out.substr(at + 9, out.find(' ', at + 9) - at - 9);
  const size_t answers = out.find("Answers:");
  if (answers != std::string::npos) {
    std::istringstream words(out.substr(answers + 8, out.find('\n', answers) - answers - 8));
    for (std::string w; words >> w;) g.answers.push_back(w);
  }
  return g;
}

// Long words seldom have an anagram: the game still finds a puzzle at every length it offers.
TEST_F(GamesDemo, EveryLengthOfferedHasAPuzzle) {
  for (const char* letters : {"2", "13", "14"}) {
    const RunResult r = Program({Sample(), letters}, "\n");
    EXPECT_EQ(r.status, 0) << letters << ": " << r.err;
    const Game g = GameOf(r.out);
    EXPECT_EQ(g.letters.size(), size_t(std::stoi(letters))) << r.out;
    EXPECT_GE(g.answers.size(), 2u) << r.out;
    EXPECT_TRUE(LeftBehind().empty());
  }
}

// A player sees letters that spell no answer yet, may type answers in capitals, and two
// games started together are different games.
TEST_F(GamesDemo, ShuffledLettersSpellNoAnswerAndCapitalsAreTheSameGuess) {
  std::set<std::string> puzzles;
  for (int game = 0; game < 4; ++game) {
    const RunResult first = Program({Sample(), "3"}, "\n");
    ASSERT_EQ(first.status, 0) << first.err;
    const Game g = GameOf(first.out);
    ASSERT_GE(g.answers.size(), 2u) << first.out;
    EXPECT_EQ(std::count(g.answers.begin(), g.answers.end(), g.letters), 0) << first.out;
    puzzles.insert(g.answers.front());
  }
  EXPECT_GE(puzzles.size(), 2u) << "four games in a row drew the same word";

  // Every pair of capitals, as guesses in a game of two letters: its answers are among them.
  std::string guesses;
  for (char a = 'A'; a <= 'Z'; ++a)
    for (char b = 'A'; b <= 'Z'; ++b) guesses += std::string{a, b, '\n'};
  const RunResult r = Program({Sample(), "2"}, guesses + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t count = GameOf(r.out).answers.size();
  ASSERT_GE(count, 2u) << r.out;
  const std::string all = "yes (" + std::to_string(count) + " of " + std::to_string(count) + ")";
  EXPECT_NE(r.out.find(all), std::string::npos) << r.out.substr(0, 400);
}

// Waits (a minute at most) until the file holds text, or the folder holds an entry.
bool WaitFor(const std::function<bool()>& seen) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!seen()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
bool Holds(const fs::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {}).find(text) != std::string::npos;
}
bool HasEntries(const fs::path& folder) {
  std::error_code error;
  return fs::directory_iterator(folder, error) != fs::directory_iterator();
}

// Ctrl+C, SIGTERM or a closed terminal, while the engine starts or while the game waits for a
// guess: the game ends, its folder goes, it says so and ends as stopped by the signal.
TEST_F(GamesDemo, AStopSignalEndsTheGameRemovesItsFolderAndSaysSo) {
  for (const auto& [signal, name] :
       {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    for (const bool atPrompt : {false, true}) {
      SCOPED_TRACE(std::string(name) + (atPrompt ? " at the prompt" : " while it starts"));
      RunOptions o = Options();
      // Its input stays open until the signal is sent: the game can only wait for a guess.
      o.whileWaiting = [&, signal = signal](pid_t pid, const fs::path& out) {
        EXPECT_TRUE(atPrompt ? WaitFor([&] { return Holds(out, "\n> "); })
                             : WaitFor([&] { return HasEntries(root_ / "tmp"); }));
        kill(pid, signal);
      };
      const RunResult r = RunToEnd({GAMES_DEMO_PATH, Sample()}, o);
      EXPECT_EQ(r.signal, signal) << r.status << r.err;
      EXPECT_EQ(r.err, std::string("games-demo: stopped by ") + name + "\n");
      if (atPrompt) {
        EXPECT_EQ(r.out.rfind("Letters: ", 0), 0u) << r.out;
      }
      EXPECT_TRUE(LeftBehind().empty());
    }
  }
}

// A hint asked outside ?1 to ?5 says the range, never that it is not a word.
TEST_F(GamesDemo, HintsOutsideTheirRangeSayTheRange) {
  const RunResult r = Program({Sample(), "4"}, "?6\n?0\n?\n?12\n?1\n\n");
  ASSERT_EQ(r.status, 0) << r.err;
  size_t said = 0;
  for (size_t at = 0; (at = r.out.find("> (hints run from ?1 to ?5)\n", at)) != std::string::npos;
       ++at)
    ++said;
  EXPECT_EQ(said, 4u) << r.out;
  EXPECT_EQ(r.out.find("not a word here"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("> 1re lettre : "), std::string::npos) << r.out;
}

// A TMPDIR that another user could change (by renaming the new folder away and putting theirs
// in its place) is refused before anything is made in it, with the reason.
TEST_F(GamesDemo, ATemporaryFolderOthersCouldChangeIsRefused) {
  const fs::path open = root_ / "open", inOpen = root_ / "open2" / "inner";
  fs::create_directories(inOpen);
  fs::create_directories(open);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(inOpen.parent_path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(inOpen.c_str(), 0700), 0);
  struct Case {
    std::string label;
    fs::path tmp;
    std::string why;
  };
  // A name with a backslash, the folder itself or one on its way, with the folder another user
  // made where the name would split: the engine's Windows-style paths would lead there.
  const fs::path backslash = root_ / "tmp\\x", split = root_ / "tmp" / "x" / "sub";
  fs::create_directories(backslash);
  fs::create_directories(split);
  std::vector<Case> cases = {
      {"open to all", open, "others may write into it and it has no sticky bit"},
      {"below a folder open to all", inOpen,
       "others may write into " + inOpen.parent_path().string() +
           " on its way and it has no sticky bit"},
      {"a backslash in its name", backslash, "its name holds a backslash"},
      {"a backslash on its way", backslash / "sub",
       "the name of " + backslash.string() + " on its way holds a backslash"},
  };
  if (geteuid() == 0) {
    const fs::path theirs = root_ / "theirs";
    fs::create_directories(theirs);
    ASSERT_EQ(chown(theirs.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 01777), 0);
    cases.push_back({"another user's, with the sticky bit", theirs, "it is another user's folder"});
    // Another user's link to a folder of the user's: its owner may point it elsewhere.
    const fs::path own = root_ / "own", theirLink = root_ / "their-link";
    fs::create_directories(own);
    ASSERT_EQ(symlink(own.c_str(), theirLink.c_str()), 0);
    ASSERT_EQ(lchown(theirLink.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    cases.push_back({"another user's link", theirLink, "it is another user's link"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions o = Options();
    o.changes.push_back("TMPDIR=" + c.tmp.string());
    const RunResult r = RunToEnd({GAMES_DEMO_PATH, Sample()}, o);
    EXPECT_EQ(r.status, 2);  // as every demo refuses a folder
    EXPECT_EQ(r.out, "");
    std::string said = c.why + ": " + c.tmp.string();  // a backslash is shown doubled
    for (size_t at = said.find('\\'); at != std::string::npos; at = said.find('\\', at + 2))
      said.insert(at, 1, '\\');
    EXPECT_EQ(r.err, "games-demo: the temporary folder is refused: " + said + "\n");
    EXPECT_FALSE(HasEntries(c.tmp));
  }
  EXPECT_FALSE(HasEntries(split));
  // One that does not exist is said so, with the same status.
  RunOptions o = Options();
  o.changes.push_back("TMPDIR=" + (root_ / "missing").string());
  const RunResult r = RunToEnd({GAMES_DEMO_PATH, Sample()}, o);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "games-demo: the temporary folder does not exist: " +
                       (root_ / "missing").string() + "\n");
}

// What the game makes is the user's alone whatever the umask (0700 folders, files no one else
// may write), in a folder of TMPDIR that another user, even one of the user's group, can
// neither rename away nor write into.
TEST_F(GamesDemo, TheGamesFolderIsTheUsersAloneWhateverTheUmask) {
  // A TMPDIR shared as /tmp is: open to all, with the sticky bit.
  const fs::path shared = root_ / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  brev_testing::PassageTo passage(shared);
  for (const mode_t mask : {mode_t(002), mode_t(022)}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    RunOptions o = Options();
    o.changes.push_back("TMPDIR=" + shared.string());
    std::vector<std::string> notPrivate;
    int attacks = -1;
    o.whileWaiting = [&](pid_t, const fs::path& out) {
      ASSERT_TRUE(WaitFor([&] { return Holds(out, "\n> "); }));
      std::vector<fs::path> folders;
      for (const auto& e : fs::directory_iterator(shared)) folders.push_back(e.path());
      ASSERT_EQ(folders.size(), 1u);
      const fs::path work = folders[0];
      for (const auto& e : fs::recursive_directory_iterator(work)) {
        struct stat st;
        ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
        if (S_ISDIR(st.st_mode)) folders.push_back(e.path());
        const bool private_ =
            S_ISDIR(st.st_mode) ? (st.st_mode & 07777) == 0700 : (st.st_mode & 022) == 0;
        if (st.st_uid != geteuid() || !private_) notPrivate.push_back(e.path().string());
      }
      struct stat st;
      ASSERT_EQ(stat(work.c_str(), &st), 0);
      if ((st.st_mode & 07777) != 0700) notPrivate.push_back(work.string());
      if (geteuid() != 0) return;
      // Another user of the user's group tries to take the folder's place or to put a file
      // into any of its folders.
      attacks = brev_testing::AsOtherUser(
          [&] {
            bool refused = rename(work.c_str(), (shared / "taken").c_str()) != 0;
            for (const fs::path& f : folders)
              refused = refused && mkdir((f / "planted").c_str(), 0777) != 0;
            return refused;
          },
          {getegid()});
    };
    const mode_t saved = umask(mask);
    const RunResult r = RunToEnd({GAMES_DEMO_PATH, Sample(), "4"}, o);
    umask(saved);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Answers: "), std::string::npos) << r.out;
    EXPECT_EQ(notPrivate, std::vector<std::string>{});
    if (geteuid() == 0) {
      EXPECT_EQ(attacks, brev_testing::kStepTrue);
    }
    EXPECT_FALSE(HasEntries(shared));
  }
}

// The installation is only read: a game, with hints and guesses, changes nothing in it.
TEST_F(GamesDemo, AGameLeavesTheInstallationAsItWas) {
  const std::vector<std::string> before = sample_installation::Listing();
  const RunResult r = Program({Sample(), "5"}, "?1\n?2\n?3\n?4\n?5\nzzzz\n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(sample_installation::Listing(), before);
}

TEST_F(GamesDemo, TheScriptChecksItsArgumentsAndPlays) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"letters not a number", {"abc"},
       "games-demo: LETTERS must be a whole number from 2 to 14, not \"abc\"\n"},
      {"too many letters", {"99"},
       "games-demo: LETTERS must be a whole number from 2 to 14, not \"99\"\n"},
      {"two numbers", {"5", "6"}, "games-demo: too many arguments\n"},
      {"unknown option", {"--fast"}, "games-demo: unknown option --fast\n"},
      {"letters with controls", {"7\x1b[2J\x9bm\xE2\x80\xAE"},
       "games-demo: LETTERS must be a whole number from 2 to 14, not "
       "\"7\\x1b[2J\\x9bm\\u{202e}\"\n"},
      {"an option with controls", {"-\x07\xC2\x9B\xE2\x80\x8B"},
       "games-demo: unknown option -\\x07\\u{9b}\\u{200b}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectUsageError(Script(c.args), c.message, kScriptUsageLine);
  }
  ExpectHelp(Script({"--help"}), kScriptUsageLine);

  const RunResult played = Script({"4"}, "\n");
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_NE(played.out.find("Answers: "), std::string::npos) << played.out;
  EXPECT_TRUE(LeftBehind().empty());
}

}  // namespace
