// scripts/help-demo as a user runs it, over the suite's help: queries typed as they come find
// their topic, a query without topic fails with status 1, usage errors and failures answer 2,
// and the pages
// go to the viewer's folder, to --out, or to a temporary folder that does not outlive the run.
// Each run has its own runtime, data, temporary and home folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "standins/testenv/lock_holder.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/run_to_end.h"
#include "standins/testenv/stalled_run.h"
#include "standins/testenv/system_faults.h"

namespace {

namespace fs = std::filesystem;
using brev_testing::CommandLine;
using brev_testing::RunResult;
using brev_testing::RunToEnd;

constexpr char kScriptUsage[] =
    "usage: bash scripts/help-demo [--help] [--build DIR] [--out FOLDER] QUERY...";
constexpr char kProgramUsage[] =
    "usage: topics_help [--help] [--out FOLDER] HELP_FOLDER SUPPORT_FOLDER QUERY...";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HelpDemo : public brev_testing::RunFoldersTest {
 protected:
  // The script with the test's folders; withData false leaves XDG_DATA_HOME unset.
  RunResult Script(const std::vector<std::string>& args, bool withData = true) const {
    return RunToEnd(
        CommandLine({"/bin/bash", HELP_DEMO_SCRIPT, "--build", BREV_BUILD_FOLDER}, args),
        withData ? InFolders() : InFolders({"XDG_DATA_HOME"}));
  }
  RunResult Program(const std::vector<std::string>& args) const {
    return RunToEnd(CommandLine({TOPICS_HELP_PATH}, args), InFolders());
  }
  // A folder of the test, with its owner and mode.
  fs::path Folder(const std::string& name, uid_t owner, gid_t group, mode_t mode) const {
    const fs::path p = root_ / name;
    fs::create_directories(p);
    EXPECT_EQ(chown(p.c_str(), owner, group), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
    return p;
  }
  std::vector<std::string> Entries(const char* sub) const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root_ / sub))
      out.push_back(fs::relative(e.path(), root_ / sub).string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The entries a user lists (those whose names begin with a dot left out).
  std::vector<std::string> Shown(const char* sub) const {
    std::vector<std::string> out;
    for (const std::string& e : Entries(sub))
      if (fs::path(e).filename().string()[0] != '.') out.push_back(e);
    return out;
  }
  // Holds the lock of the folder as a run that puts its pages there holds it: its descriptor
  // (closing it lets go), or -1.
  static int HoldTheLockOf(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  static std::string Waits(const fs::path& folder) {
    return "help-demo: another run is putting its pages in " + folder.string() +
           "; waiting for it (10 s at most)\n";
  }
  // Waits (a minute at most) until the run in runFolder has said that it waits for the folder.
  static bool SaidItWaits(const fs::path& runFolder, const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadAll(runFolder / ".run-err").find(Waits(folder)) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  // The pages a run puts in its folder.
  static inline const std::vector<std::string> kPages = {"currentTopic.html", "topic.css",
                                                         "topic.xsl",         "topicIndex.css",
                                                         "topicIndex.html",   "topicIndex.js"};
};

TEST_F(HelpDemo, QueriesAsTheyAreTypedFindTheirTopic) {
  struct Case {
    std::vector<std::string> query;
    const char* topic;  // the best topic's name, as listed first
    const char* title;  // its title, shown with its text
  } cases[] = {
      {{"V\u00E9rifier"}, "verifier", "V\u00E9rifier un texte"},
      {{"v\u00E9rifier"}, "verifier", "V\u00E9rifier un texte"},
      {{"verifier"}, "verifier", "V\u00E9rifier un texte"},
      {{"raccourci"}, "raccourcis", "Raccourcis clavier"},
      {{"comment v\u00E9rifier un texte"}, "verifier", "V\u00E9rifier un texte"},
      {{"comment", "verifier", "un", "texte"}, "verifier", "V\u00E9rifier un texte"},
      {{"un texte"}, "verifier", "V\u00E9rifier un texte"},
      {{"DICTIONNAIRE"}, "dictionnaire", "Le dictionnaire"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query[0]);
    const RunResult r = Script(c.query);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const size_t first = r.out.find('\n') + 1;
    EXPECT_EQ(r.out.substr(first + 8, std::string(c.topic).size()), c.topic) << r.out;
    EXPECT_NE(r.out.find(std::string("\n\n") + c.title + "\n  "), std::string::npos) << r.out;
  }
}

TEST_F(HelpDemo, AQueryWithoutTopicFailsAndNamesTheTopics) {
  const RunResult r = Script({"xyzzyq"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(
      r.err.rfind("help-demo: no topic for this query: xyzzyq\nhelp-demo: the help's topics: ", 0),
      0u)
      << r.err;
  EXPECT_NE(r.err.find("Raccourcis clavier"), std::string::npos) << r.err;
  // Small words alone are no query for a topic either.
  EXPECT_EQ(Script({"comment", "un"}).status, 1);
}

// The README shows the demo's example whole, as it prints it without XDG_DATA_HOME.
TEST_F(HelpDemo, TheReadmeShowsTheExampleAsItPrints) {
  std::stringstream readme;
  readme << std::ifstream(README_PATH).rdbuf();
  const std::string command = "    $ bash scripts/help-demo comment verifier un texte\n";
  const size_t at = readme.str().find(command);
  ASSERT_NE(at, std::string::npos) << "the README has no help-demo example";
  // The example: the indented lines after the command, blank ones among them.
  std::string shown;
  std::istringstream lines(readme.str().substr(at + command.size()));
  for (std::string line; std::getline(lines, line) && (line.empty() || line.rfind("    ", 0) == 0);)
    shown += (line.empty() ? "" : line.substr(4)) + "\n";
  while (shown.size() > 1 && shown.substr(shown.size() - 2) == "\n\n") shown.pop_back();
  const RunResult r = Script({"comment", "verifier", "un", "texte"}, false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, shown);
}

TEST_F(HelpDemo, UsageErrorsAndFailuresAnswerTwoAndHelpAnswersZero) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"no query", {}, "help-demo: the query is missing\n"},
      {"blank query", {"  "}, "help-demo: the query is empty\n"},
      {"unknown option", {"--quick", "texte"}, "help-demo: unknown option --quick\n"},
      {"out without folder", {"--out"}, "help-demo: --out needs a folder\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    brev_testing::ExpectUsageError(Script(c.args), c.message, kScriptUsage);
  }
  brev_testing::ExpectHelp(Script({"--help"}), kScriptUsage);

  // The program behind it keeps the same conventions.
  const RunResult none = Program({HELP_FOLDER, RES_FOLDER});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err.rfind("help-demo: the query is empty\n", 0), 0u) << none.err;
  EXPECT_NE(none.err.find(kProgramUsage), std::string::npos);
  const RunResult programHelp = Program({"--help"});
  EXPECT_EQ(programHelp.status, 0);
  EXPECT_EQ(programHelp.out.rfind(kProgramUsage, 0), 0u);
  // Failures are not "no topic".
  const RunResult noMap = Program({(root_ / "work").string(), RES_FOLDER, "texte"});
  EXPECT_EQ(noMap.status, 2);
  EXPECT_NE(noMap.err.find("cannot read the help's map"), std::string::npos) << noMap.err;
  const fs::path file = root_ / "work" / "a-file";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "kept";
  const RunResult toFile = Script({"--out", file.string(), "texte"});
  EXPECT_EQ(toFile.status, 2);
  EXPECT_EQ(toFile.err, "help-demo: --out names a file, not a folder: " + file.string() + "\n");
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(fs::file_size(file), 4u);
}

TEST_F(HelpDemo, PagesGoWhereTheUserKeepsThemOrNowhere) {
  // Without XDG_DATA_HOME: a temporary folder, removed, and said so; nothing in the home.
  const RunResult temporary = Script({"raccourcis"}, false);
  EXPECT_EQ(temporary.status, 0) << temporary.err;
  EXPECT_NE(temporary.out.find("written to a temporary folder, removed now"), std::string::npos)
      << temporary.out;
  EXPECT_TRUE(Entries("tmp").empty());
  EXPECT_TRUE(Entries("home").empty());

  // With XDG_DATA_HOME: the viewer's folder, its paths printed.
  const RunResult kept = Script({"raccourcis"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  const fs::path viewer = root_ / "data" / "Brevoran" / "temp";
  EXPECT_NE(kept.out.find("\n  " + (viewer / "currentTopic.html").string() + "\n"),
            std::string::npos)
      << kept.out;
  std::vector<std::string> expected = {"Brevoran", "Brevoran/temp"};
  for (const std::string& p : kPages) expected.push_back("Brevoran/temp/" + p);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries("data"), expected);

  // --out: that folder.
  const RunResult chosen = Script({"--out", (root_ / "work" / "pages").string(), "aide"});
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  std::vector<std::string> inPages;
  for (const std::string& e : Entries("work"))
    if (e.rfind("pages/", 0) == 0) inPages.push_back(e.substr(6));
  EXPECT_EQ(inPages, kPages);
  EXPECT_TRUE(Entries("tmp").empty());
  EXPECT_TRUE(Entries("home").empty());
}

// Runs that keep their pages in one folder (the viewer's, with the same XDG_DATA_HOME): a run's
// pages are its own until it has named them. While another run holds the folder's lock (the test
// does, as that run would), this one has made its pages but put none in place and says it waits;
// once the folder is free, the pages it names are its own, and nothing else of it is left.
TEST_F(HelpDemo, EachRunsPagesAreItsOwnUntilItHasNamedThem) {
  const fs::path viewer = Folder("data/Brevoran/temp", geteuid(), getegid(), 0700);
  std::ofstream(viewer / "currentTopic.html") << "another run's topic";
  const int lock = HoldTheLockOf(viewer);
  ASSERT_GE(lock, 0);
  std::vector<std::string> whileHeld;
  std::string topicWhileHeld;
  brev_testing::RunOptions o = InFolders();
  o.whileWaiting = [&](pid_t, const fs::path&) {
    EXPECT_TRUE(SaidItWaits(o.folder, viewer));
    whileHeld = Shown("data");
    topicWhileHeld = ReadAll(viewer / "currentTopic.html");
    close(lock);
  };
  const RunResult r =
      RunToEnd(CommandLine({TOPICS_HELP_PATH}, {HELP_FOLDER, RES_FOLDER, "raccourcis"}), o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, Waits(viewer));
  EXPECT_EQ(whileHeld, (std::vector<std::string>{"Brevoran", "Brevoran/temp",
                                                 "Brevoran/temp/currentTopic.html"}));
  EXPECT_EQ(topicWhileHeld, "another run's topic");
  EXPECT_NE(r.out.find("Pages:\n  " + (viewer / "topicIndex.html").string() + "\n  " +
                       (viewer / "currentTopic.html").string() + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(ReadAll(viewer / "currentTopic.html").find("Raccourcis clavier"), std::string::npos);
  EXPECT_EQ(Entries("data/Brevoran/temp"), kPages);
}

// Ctrl+C, SIGTERM or a terminal that closes while the run waits for another to put its pages
// in: the wait ends at once, and the run puts none of its pages there and leaves nothing.
TEST_F(HelpDemo, AStopEndsTheWaitForTheFolderAndPutsNoPage) {
  const fs::path viewer = Folder("data/Brevoran/temp", geteuid(), getegid(), 0700);
  std::ofstream(viewer / "currentTopic.html") << "another run's topic";
  const int lock = HoldTheLockOf(viewer);
  ASSERT_GE(lock, 0);
  for (const auto& [signal, name] :
       {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(name);
    brev_testing::RunOptions o = InFolders();
    o.whileWaiting = [&, signal = signal](pid_t pid, const fs::path&) {
      EXPECT_TRUE(SaidItWaits(o.folder, viewer));
      kill(pid, signal);
    };
    const RunResult r =
        RunToEnd(CommandLine({TOPICS_HELP_PATH}, {HELP_FOLDER, RES_FOLDER, "raccourcis"}), o);
    EXPECT_EQ(r.signal, signal) << r.status << " " << r.err;
    EXPECT_EQ(r.err, Waits(viewer) + "help-demo: stopped by " + name + "\n");
    EXPECT_EQ(Entries("data/Brevoran/temp"), std::vector<std::string>{"currentTopic.html"});
    EXPECT_EQ(ReadAll(viewer / "currentTopic.html"), "another run's topic");
  }
  close(lock);
}

// A stop that comes while the pages go in (just before the fifth of six is put in place) waits
// until all are in: the folder never holds some pages of one run and some of another.
TEST_F(HelpDemo, AStopAsThePagesGoInLeavesThemAllOfOneRun) {
  const fs::path viewer = Folder("data/Brevoran/temp", geteuid(), getegid(), 0700);
  for (const std::string& page : kPages) std::ofstream(viewer / page) << "another run's page";
  const RunResult r =
      RunToEnd(CommandLine({TOPICS_HELP_PATH}, {HELP_FOLDER, RES_FOLDER, "raccourcis"}),
               InFolders({system_faults::PreloadEntry(SYSTEM_FAULTS_LIBRARY),
                          "BREVORAN_FAULTS=rename:SIGINT:topicIndex.html"}));
  EXPECT_EQ(r.signal, SIGINT) << r.status << " " << r.err;
  EXPECT_EQ(r.err, "help-demo: stopped by SIGINT\n");
  EXPECT_EQ(Entries("data/Brevoran/temp"), kPages);
  for (const std::string& page : kPages) {
    EXPECT_NE(ReadAll(viewer / page), "another run's page") << page;
  }
  EXPECT_NE(ReadAll(viewer / "currentTopic.html").find("Raccourcis clavier"), std::string::npos);
}

// Sixteen runs at once that keep their pages in one folder each wait their turn: every one puts
// its pages there and names them, and nothing but the pages is left.
TEST_F(HelpDemo, RunsAtOnceInOneFolderEachTakeTheirTurn) {
  constexpr int kRuns = 16;
  const fs::path viewer = root_ / "data" / "Brevoran" / "temp";
  std::vector<RunResult> runs(kRuns);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRuns; ++i) {
    const fs::path folder = root_ / "work" / ("run" + std::to_string(i));
    fs::create_directories(folder);
    brev_testing::RunOptions o = InFolders();
    o.folder = folder;
    threads.emplace_back([&runs, i, o] {
      runs[size_t(i)] = RunToEnd(
          CommandLine({TOPICS_HELP_PATH}, {HELP_FOLDER, RES_FOLDER, i % 2 ? "aide" : "raccourcis"}),
          o);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const RunResult& r : runs) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("could not be locked"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Pages:\n  " + (viewer / "topicIndex.html").string()), std::string::npos)
        << r.out;
  }
  EXPECT_EQ(Entries("data/Brevoran/temp"), kPages);
}

// Another user may make names in a drop folder of the user's (sticky, open to all): a file, a
// FIFO, a link or a folder of theirs where a lock file would be stands in no run's way.
TEST_F(HelpDemo, NamesAnotherUserMakesInTheFolderStandInNoRunsWay) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path drop = Folder("work/drop", 0, 0, 01777);
  brev_testing::PassageTo passage(drop);
  const struct {
    const char* what;
    std::function<bool(const std::string&)> make;
    const char* query;  // each run shows another topic
    const char* title;
  } kinds[] = {
      {"a file",
       [](const std::string& at) { return close(open(at.c_str(), O_CREAT | O_WRONLY, 0644)) == 0; },
       "raccourcis", "Raccourcis clavier"},
      {"a FIFO", [](const std::string& at) { return mkfifo(at.c_str(), 0666) == 0; },
       "dictionnaire", "Le dictionnaire"},
      {"a link", [](const std::string& at) { return symlink("/nowhere", at.c_str()) == 0; }, "jeux",
       "Les jeux de lettres"},
      {"a folder", [](const std::string& at) { return mkdir(at.c_str(), 0777) == 0; },
       "corrections", "Accepter ou ignorer une correction"},
  };
  const std::string at = (drop / ".help-demo.lock").string();
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    ASSERT_EQ(brev_testing::AsOtherUser([&] { return k.make(at); }), brev_testing::kStepTrue);
    const RunResult r = Program({"--out", drop.string(), HELP_FOLDER, RES_FOLDER, k.query});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(ReadAll(drop / "currentTopic.html").find(k.title), std::string::npos);
    fs::remove(at);
  }
}

// A process of another user that may read the folder may hold its lock: the run waits for it
// 10 s at most, then fails, naming the process and its user.
TEST_F(HelpDemo, AnotherUsersProcessThatHoldsTheFolderIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path drop = Folder("work/drop", 0, 0, 01777);
  brev_testing::PassageTo passage(drop);
  brev_testing::LockHolder theirs(drop.string(), LOCK_EX, brev_testing::LockHolder::As::kOtherUser);
  ASSERT_TRUE(theirs.holding());
  const RunResult r = Program({"--out", drop.string(), HELP_FOLDER, RES_FOLDER, "raccourcis"});
  EXPECT_EQ(r.status, 2);
  const passwd* account = getpwuid(brev_testing::kOtherUser);
  const std::string user = account != nullptr
                               ? std::string("another user, ") + account->pw_name + " (uid 65534)"
                               : std::string("another user (uid 65534)");
  const std::string says = "help-demo: the pages' folder could not be locked (process ";
  const std::string why = " of " + user +
                          " still held it after 10 s; chmod go-r keeps other users from locking "
                          "it): " +
                          drop.string() + "\n";
  ASSERT_EQ(r.err.rfind(Waits(drop) + says, 0), 0u) << r.err;
  EXPECT_EQ(r.err.substr(r.err.find(" of ")), why);
  EXPECT_EQ(Entries("work/drop"), std::vector<std::string>{});
}

// A folder another user owns or may write into without the sticky bit, or another user's link
// to one, is refused before anything is written; so is such a default folder.
TEST_F(HelpDemo, PageFoldersOfOtherUsersOrOpenToThemAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folders";
  using brev_testing::kOtherGroup;
  using brev_testing::kOtherUser;
  const fs::path own = Folder("work/own", 0, 0, 0755);
  const fs::path theirLink = root_ / "work" / "their-link";
  ASSERT_EQ(symlink(own.c_str(), theirLink.c_str()), 0);
  ASSERT_EQ(lchown(theirLink.c_str(), kOtherUser, kOtherGroup), 0);
  const struct {
    fs::path out;
    const char* why;
  } cases[] = {
      {Folder("work/theirs", kOtherUser, kOtherGroup, 01777), "it is another user's folder"},
      {Folder("work/open", 0, 0, 0777), "others may write into it and it has no sticky bit"},
      {Folder("work/group", 0, kOtherGroup, 0770),
       "others in its group may write into it (chmod g-w mends that)"},
      {theirLink, "it is another user's link"},
  };
  for (const auto& c : cases) {
    const RunResult r = Script({"--out", c.out.string(), "raccourcis"});
    EXPECT_EQ(r.status, 2) << c.out;
    EXPECT_EQ(r.err, "help-demo: the pages' folder is refused: " + std::string(c.why) + ": " +
                         c.out.string() + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(c.out / "topic.xsl")) << c.out;
  }
  const fs::path viewer = Folder("data/Brevoran/temp", kOtherUser, kOtherGroup, 0755);
  const RunResult r = Script({"raccourcis"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "help-demo: the pages' folder is refused: it is another user's folder: " +
                       viewer.string() + "\n");
  EXPECT_TRUE(fs::is_empty(viewer));
}

// A folder that cannot be made or reached is named with what happened, not refused.
TEST_F(HelpDemo, APagesFolderThatCannotBeMadeSaysWhy) {
  const fs::path file = root_ / "work" / "a-file";
  std::ofstream(file) << "kept";
  const RunResult r = Script({"--out", (file / "pages").string(), "raccourcis"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "help-demo: the pages' folder cannot be reached: " + fs::canonical(file).string() +
                " is not a folder: " + (file / "pages").string() + "\n");
  EXPECT_EQ(r.out, "");
}

// Without XDG_DATA_HOME the pages go to a new folder in TMPDIR, which no other user may change:
// one open to all without the sticky bit, on the way or at the end, or another user's link,
// is refused before anything is made, and TMPDIR is left as it was. A TMPDIR that does not
// exist is said so, as the other demos say it: the pages never go elsewhere.
TEST_F(HelpDemo, TheTemporaryFolderIsMadeOnlyWhereNoOtherUserCanChangeIt) {
  const bool root = geteuid() == 0;
  const fs::path open = Folder("work/open", geteuid(), getegid(), 0777);
  const fs::path above = Folder("work/above", geteuid(), getegid(), 0777);
  const fs::path inOpen = Folder("work/above/tmp", geteuid(), getegid(), 0700);
  const fs::path sticky = Folder("work/sticky", geteuid(), getegid(), 01777);
  const fs::path theirLink = root_ / "work" / "their-link";
  ASSERT_EQ(symlink(sticky.c_str(), theirLink.c_str()), 0);
  const struct {
    const char* what;
    fs::path tmp;
    std::string why;  // "" when the pages go there
  } cases[] = {
      {"sticky", sticky, ""},
      {"open to all", open, "others may write into it and it has no sticky bit"},
      {"in a folder open to all", inOpen,
       "others may write into " + fs::canonical(above).string() +
           " on its way and it has no sticky bit"},
      {"another user's link", theirLink, root ? "it is another user's link" : ""},
  };
  if (root) {
    ASSERT_EQ(lchown(theirLink.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = RunToEnd(
        CommandLine({"/bin/bash", HELP_DEMO_SCRIPT, "--build", BREV_BUILD_FOLDER}, {"raccourcis"}),
        InFolders({"XDG_DATA_HOME", "TMPDIR=" + c.tmp.string()}));
    if (c.why.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("written to a temporary folder, removed now"), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "help-demo: the temporary folder is refused: " + c.why + ": " +
                           c.tmp.string() + "\n");
      EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(fs::is_empty(c.tmp));
  }
  EXPECT_EQ(Entries("work/above"), std::vector<std::string>{"tmp"});
  const fs::path missing = root_ / "work" / "missing";
  const RunResult r = RunToEnd(CommandLine({TOPICS_HELP_PATH}, {HELP_FOLDER, RES_FOLDER, "aide"}),
                               InFolders({"XDG_DATA_HOME", "TMPDIR=" + missing.string()}));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "help-demo: the temporary folder does not exist: " + missing.string() + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(missing));
}

// Ctrl+C, SIGTERM or a terminal that closes, once the pages' temporary folder is made: it goes,
// the demo says it was stopped and ends as stopped by the signal.
TEST_F(HelpDemo, AStopSignalRemovesTheTemporaryFolderAndSaysSo) {
  const fs::path tmp = root_ / "tmp";
  for (const auto& [signal, name] :
       {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
    SCOPED_TRACE(name);
    // Its message that no topic answers waits until the signal has been sent.
    const RunResult r = brev_testing::RunStalledAtFirstMessage(
        CommandLine({TOPICS_HELP_PATH}, {HELP_FOLDER, RES_FOLDER, "xyzzyq"}),
        InFolders({"XDG_DATA_HOME"}), [&, signal = signal](pid_t pid) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (fs::is_empty(tmp) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          EXPECT_FALSE(fs::is_empty(tmp)) << "the run never began";
          kill(pid, signal);
        });
    EXPECT_EQ(r.signal, signal) << r.status << " " << r.err;
    const std::string stopped = std::string("help-demo: stopped by ") + name + "\n";
    EXPECT_TRUE(r.err.size() >= stopped.size() &&
                r.err.compare(r.err.size() - stopped.size(), stopped.size(), stopped) == 0)
        << r.err;
    EXPECT_TRUE(fs::is_empty(tmp));
  }
}

// Another user who may write into the pages' folder (sticky) puts a topic.xsl of theirs there
// and keeps rewriting it while the demo runs: the page is made with the installation's
// stylesheet, and their file is not written through.
TEST_F(HelpDemo, AStylesheetAnotherUserPutsBesideThePagesIsNeverApplied) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const fs::path shared = Folder("work/shared", 0, brev_testing::kOtherGroup, 01770);
  const std::string target = (shared / "topic.xsl").string();
  brev_testing::PassageTo passage(shared);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t attacker = fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(brev_testing::kOtherGroup) != 0 ||
        setuid(brev_testing::kOtherUser) != 0)
      _exit(brev_testing::kNoOtherUser);
    umask(0);
    const std::string theirs =
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><html>THEIRS</html></xsl:template></xsl:stylesheet>";
    bool told = false;
    for (;;) {  // until the test ends it
      const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
      if (fd >= 0) {
        if (write(fd, theirs.data(), theirs.size()) < 0) _exit(1);
        close(fd);
      }
      if (!told) {
        told = write(ready[1], "r", 1) == 1;
      }
    }
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);  // their file is there
  close(ready[0]);
  std::vector<RunResult> runs;
  for (int i = 0; i < 5; ++i) runs.push_back(Script({"--out", shared.string(), "raccourcis"}));
  kill(attacker, SIGKILL);
  waitpid(attacker, nullptr, 0);
  for (const RunResult& r : runs) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  std::ifstream page(shared / "currentTopic.html");
  std::stringstream html;
  html << page.rdbuf();
  EXPECT_EQ(html.str().find("THEIRS"), std::string::npos);
  EXPECT_NE(html.str().find("Raccourcis clavier"), std::string::npos) << html.str();
  struct stat st;
  ASSERT_EQ(lstat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
}

// What a terminal would act on, and characters that would make a text read as another (stray
// bytes, bidirectional and zero-width characters), are shown escaped, in the query, an option,
// a folder, and the titles and text of the help itself.
TEST_F(HelpDemo, ControlCharactersAreShownEscaped) {
  // A help whose topic "verifier" has such characters in its title and text.
  const fs::path help = root_ / "work" / "odd help";
  fs::create_directories(help);
  for (const auto& e : fs::directory_iterator(HELP_FOLDER))
    fs::copy_file(e.path(), help / e.path().filename());
  std::stringstream topic;
  topic << std::ifstream(help / "verifier").rdbuf();
  std::string text = topic.str();
  for (const auto& [from, to] : {std::pair<std::string, std::string>{
                                     "<title>V\xE9rifier", "<title>V\xE9rifier&#x202E;&#x9B;"},
                                 {"<p>Brevoran relit", "<p>Brevoran&#x200B; relit"}}) {
    ASSERT_NE(text.find(from), std::string::npos) << from;
    text.replace(text.find(from), from.size(), to);
  }
  std::ofstream(help / "verifier", std::ios::trunc) << text;
  const RunResult titles = Program({help.string(), RES_FOLDER, "verifier"});
  EXPECT_EQ(titles.status, 0) << titles.err;
  EXPECT_NE(titles.out.find("V\xC3\xA9rifier\\u{202e}\\u{9b} un texte\n"), std::string::npos)
      << titles.out;
  EXPECT_NE(titles.out.find("  Brevoran\\u{200b} relit"), std::string::npos) << titles.out;

  const RunResult query = Script({"\x1b]0;owned\x07xyzzyq"});
  EXPECT_EQ(query.status, 1);
  EXPECT_EQ(query.err.rfind("help-demo: no topic for this query: \\x1b]0;owned\\x07xyzzyq\n", 0),
            0u)
      << query.err;
  const RunResult reversed = Script({"xyzzyq\xE2\x80\xAEtxt.exe\xE2\x80\x8B"});
  EXPECT_EQ(reversed.status, 1);
  EXPECT_EQ(reversed.err.rfind(
                "help-demo: no topic for this query: xyzzyq\\u{202e}txt.exe\\u{200b}\n", 0),
            0u)
      << reversed.err;
  const fs::path file = root_ / "work" /
                        "a\x9b"
                        "2Jfile";
  std::ofstream(file) << "kept";
  const struct {
    RunResult run;
    std::string message;
  } cases[] = {
      {Script({"--\x1b[2J", "texte"}), "help-demo: unknown option --\\x1b[2J\n"},
      {Script({"-\xC2\x9B"
               "2J\x7f",
               "texte"}),
       "help-demo: unknown option -\\u{9b}2J\\x7f\n"},
      {Script({"-\x9B"
               "2J\xE2\x81\xA6",
               "texte"}),
       "help-demo: unknown option -\\x9b2J\\u{2066}\n"},
      {Program({"-\x1b[2J", HELP_FOLDER, RES_FOLDER, "texte"}),
       "help-demo: unknown option -\\x1b[2J\n"},
      {Script({"--out", file.string(), "texte"}),
       "help-demo: --out names a file, not a folder: " + (root_ / "work").string() +
           "/a\\x9b2Jfile\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.run.status, 2) << c.message;
    EXPECT_EQ(c.run.err.rfind(c.message, 0), 0u) << c.run.err;
  }
  std::vector<std::string> shown = {titles.out, titles.err, query.err, reversed.err};
  for (const auto& c : cases) shown.push_back(c.run.err);
  for (const std::string& err : shown) {
    for (const char* raw : {"\x1b", "\x07", "\x7f", "\x9B", "\xE2\x80\xAE", "\xE2\x80\x8B"})
      EXPECT_EQ(err.find(raw), std::string::npos) << err;
  }
}

}  // namespace
