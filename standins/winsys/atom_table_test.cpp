/*
 * Tests run the local and the per-user table through the same table of function pointers, so each
 * rule is checked on both. The fixture points XDG_RUNTIME_DIR at a fresh temporary folder, so the
 * per-user table file is new for each test, and it restores the saved variables afterward. Helper
 * processes are spawned with their output sent to files, which are read after waitpid. This lets
 * tests check sharing and concurrent counting across processes. The folder tests check that a
 * public or linked state folder is refused and that the recorded fallback folder is used.
 */
#include "standins/winsys/atom_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using winsys::Atom;

// A 300-unit buffer exceeds 255, so no name is cut. A failed lookup gives an empty string.
std::u16string NameOf(unsigned (*get)(Atom, char16_t*, int), Atom atom) {
  char16_t buffer[300];
  unsigned n = get(atom, buffer, 300);
  return std::u16string(buffer, n);
}

// Each test gets its own runtime folder, so that per-user tables never meet.
class AtomTableTest : public ::testing::Test {
 protected:
  // A fresh folder under TMPDIR, or /tmp, becomes XDG_RUNTIME_DIR. All three variables are saved
  // first because later tests change them.
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/atomtest.XXXXXX";
    // mkdtemp fills the XXXXXX of pattern in place.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    runtime_ = pattern;
    for (const char* v : {"XDG_RUNTIME_DIR", "XDG_DATA_HOME", "TMPDIR"}) {
      const char* value = std::getenv(v);
      saved_.push_back({v, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    }
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override {
    // The program's own folders again (a later call must never find the user's real ones).
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    // Removes the per-test folder together with the table, its lock and the helper outputs.
    std::filesystem::remove_all(runtime_);
  }

  // Runs the helper process on the same per-user table; returns its printed answer.
  std::string RunHelper(const std::vector<std::string>& args) {
    StartHelper(args);
    // Takes the last output, so the result belongs to this helper only when no other helper is
    // pending.
    return WaitAll().back();
  }
  pid_t StartHelper(const std::vector<std::string>& args) {
    // Each run sends its standard output to its own numbered file in the test folder.
    std::string out = runtime_ + "/helper-out-" + std::to_string(++helperRuns_);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all{ATOM_HELPER_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The helper inherits environ, including the XDG_RUNTIME_DIR set in SetUp, so it opens the
    // same table file.
    int rc = posix_spawn(&pid, ATOM_HELPER_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    pending_.push_back({pid, out});
    return pid;
  }
  // Waits for every started helper; their outputs in start order.
  std::vector<std::string> WaitAll() {
    std::vector<std::string> outputs;
    for (auto& [pid, out] : pending_) {
      int status = 0;
      // Each helper is waited for in start order, and only the first line of its output is kept.
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status));
      std::ifstream in(out);
      std::string line;
      std::getline(in, line);
      outputs.push_back(line);
    }
    pending_.clear();
    return outputs;
  }

  std::string runtime_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  int helperRuns_ = 0;
  std::vector<std::pair<pid_t, std::string>> pending_;
};

// The same rules hold for the local and the global table.
struct TableCalls {
  const char* label;
  Atom (*add)(const char16_t*);
  Atom (*find)(const char16_t*);
  Atom (*del)(Atom);
  unsigned (*name)(Atom, char16_t*, int);
};
// The local table is not reset between tests, so every test deletes the string atoms it adds.
const TableCalls kTables[] = {
    {"local", winsys::AddAtom, winsys::FindAtom, winsys::DeleteAtom, winsys::GetAtomName},
    {"global", winsys::GlobalAddAtom, winsys::GlobalFindAtom, winsys::GlobalDeleteAtom,
     winsys::GlobalGetAtomName},
};

TEST_F(AtomTableTest, NamesMatchWithoutCaseAndKeepTheFirstSpelling) {
  for (const TableCalls& t : kTables) {
    SCOPED_TRACE(t.label);
    Atom a = t.add(u"BrevActiveWndProp");
    ASSERT_GE(a, winsys::kFirstStringAtom);
    // The second add, in another case, gives the same atom and a second reference.
    EXPECT_EQ(t.add(u"BREVACTIVEWNDPROP"), a);
    EXPECT_EQ(t.find(u"brevactivewndprop"), a);
    EXPECT_EQ(NameOf(t.name, a), u"BrevActiveWndProp");
    // Beyond ASCII: accented capitals match their small letters.
    Atom e = t.add(u"\u00e9t\u00e9");
    EXPECT_EQ(t.find(u"\u00c9T\u00c9"), e);
    EXPECT_NE(e, a);
    EXPECT_EQ(t.del(e), 0);
    EXPECT_EQ(t.del(a), 0);
    // All three deletes succeed because a had two references.
    EXPECT_EQ(t.del(a), 0);
  }
}

TEST_F(AtomTableTest, ReferencesCountAndUnknownAtomsFail) {
  for (const TableCalls& t : kTables) {
    SCOPED_TRACE(t.label);
    Atom a = t.add(u"Counted");
    EXPECT_EQ(t.add(u"counted"), a);
    EXPECT_EQ(t.del(a), 0);
    EXPECT_EQ(t.find(u"Counted"), a);  // one reference left
    EXPECT_EQ(t.del(a), 0);
    EXPECT_EQ(t.find(u"Counted"), 0);
    EXPECT_EQ(t.del(a), a);  // a failed delete answers the atom
    EXPECT_EQ(NameOf(t.name, a), u"");
    EXPECT_EQ(t.find(u"NeverAdded"), 0);
    // 0xFFF0 is a string number beyond any slot used here.
    EXPECT_EQ(NameOf(t.name, 0xFFF0), u"");
    EXPECT_EQ(t.del(0xFFF0), 0xFFF0);
  }
}

TEST_F(AtomTableTest, FreedNumbersAreReused) {
  for (const TableCalls& t : kTables) {
    SCOPED_TRACE(t.label);
    Atom a = t.add(u"first");
    Atom b = t.add(u"second");
    // New names take consecutive slots while none is free.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(t.del(a), 0);
    Atom c = t.add(u"third");
    // The freed slot is reused before the table grows.
    EXPECT_EQ(c, a);
    EXPECT_EQ(NameOf(t.name, c), u"third");
    EXPECT_EQ(NameOf(t.name, b), u"second");
    t.del(b);
    t.del(c);
  }
}

TEST_F(AtomTableTest, NameArguments) {
  struct Case {
    std::u16string name;
    Atom integer;  // the answer when the name is an integer atom or invalid
    bool string;   // a string atom is made instead
  };
  const Case cases[] = {
      {u"#123", 123, false},
      {u"#49151", 0xBFFF, false},
      {u"#49152", 0, false},  // past the integer range
      {u"#0", 0, false},
      {u"#99999999999", 0, false},
      {u"#12a", 0, true},
      {u"#", 0, true},
      {u"", 0, false},
      {std::u16string(255, u'x'), 0, true},
      {std::u16string(256, u'x'), 0, false},
  };
  for (const TableCalls& t : kTables) {
    SCOPED_TRACE(t.label);
    for (const Case& c : cases) {
      SCOPED_TRACE(
          std::string(c.name.begin(), c.name.begin() + std::min<size_t>(c.name.size(), 20)));
      Atom a = t.add(c.name.c_str());
      if (c.string) {
        EXPECT_GE(a, winsys::kFirstStringAtom);
        EXPECT_EQ(NameOf(t.name, a), c.name);
        EXPECT_EQ(t.del(a), 0);
      } else {
        // Integer names answer their number and invalid ones 0, from add and find alike, with
        // nothing stored.
        EXPECT_EQ(a, c.integer);
        EXPECT_EQ(t.find(c.name.c_str()), c.integer);
      }
    }
    EXPECT_EQ(t.add(winsys::MakeIntAtom(5)), 5);
    EXPECT_EQ(t.find(winsys::MakeIntAtom(5)), 5);
    EXPECT_EQ(t.add(winsys::MakeIntAtom(0)), 0);
    // 0xC000 passed as a pointer still counts as an integer name but is past the integer range, so
    // the answer is 0.
    EXPECT_EQ(t.add(winsys::MakeIntAtom(0xC000)), 0);
    EXPECT_EQ(NameOf(t.name, 123), u"#123");
    EXPECT_EQ(t.del(123), 0);  // integer atoms are never stored, so always deletable
  }
}

TEST_F(AtomTableTest, NameIsCutToTheBuffer) {
  for (const TableCalls& t : kTables) {
    SCOPED_TRACE(t.label);
    Atom a = t.add(u"abcdef");
    char16_t buffer[8] = {u'?', u'?', u'?', u'?', u'?', u'?', u'?', u'?'};
    // Size 4 leaves room for three units and the zero.
    EXPECT_EQ(t.name(a, buffer, 4), 3u);
    EXPECT_EQ(std::u16string(buffer), u"abc");
    EXPECT_EQ(t.name(a, buffer, 0), 0u);
    EXPECT_EQ(t.name(a, nullptr, 8), 0u);
    // Size 7 fits all six units and the zero.
    EXPECT_EQ(t.name(a, buffer, 7), 6u);
    t.del(a);
  }
}

TEST_F(AtomTableTest, LocalAndGlobalTablesAreSeparate) {
  Atom local = winsys::AddAtom(u"OnlyLocal");
  EXPECT_NE(local, 0);
  EXPECT_EQ(winsys::GlobalFindAtom(u"OnlyLocal"), 0);
  Atom global = winsys::GlobalAddAtom(u"OnlyGlobal");
  EXPECT_NE(global, 0);
  EXPECT_EQ(winsys::FindAtom(u"OnlyGlobal"), 0);
  winsys::DeleteAtom(local);
  winsys::GlobalDeleteAtom(global);
}

TEST_F(AtomTableTest, GlobalTableIsSharedWithAnotherProcess) {
  Atom mine = winsys::GlobalAddAtom(u"BrevUnlockDocTableProp");
  ASSERT_NE(mine, 0);
  // The other process matches the name regardless of case.
  EXPECT_EQ(RunHelper({"find", "brevunlockdoctableprop"}), std::to_string(mine));
  EXPECT_EQ(RunHelper({"name", std::to_string(mine)}), "BrevUnlockDocTableProp");
  std::string theirs = RunHelper({"add", "FromChild"});
  Atom child = static_cast<Atom>(std::stoul(theirs));
  EXPECT_GE(child, winsys::kFirstStringAtom);
  EXPECT_NE(child, mine);
  EXPECT_EQ(winsys::GlobalFindAtom(u"FROMCHILD"), child);
  EXPECT_EQ(NameOf(winsys::GlobalGetAtomName, child), u"FromChild");
  // The child's reference ends only when someone deletes it; the process's end does not.
  EXPECT_EQ(RunHelper({"delete", std::to_string(mine)}), "0");
  EXPECT_EQ(winsys::GlobalFindAtom(u"BrevUnlockDocTableProp"), 0);
  // The atom is now unknown, so the helper's delete fails and prints the atom.
  EXPECT_EQ(RunHelper({"delete", std::to_string(mine)}), std::to_string(mine));
}

TEST_F(AtomTableTest, ConcurrentAdditionsFromTwoProcessesAllCount) {
  const int kTimes = 150;
  // Two processes add 150 times each, in different case. The lock must keep every addition, so 300
  // deletes succeed and the 301st fails.
  StartHelper({"add", "Racing", std::to_string(kTimes)});
  StartHelper({"add", "racing", std::to_string(kTimes)});
  std::vector<std::string> answers = WaitAll();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], answers[1]);
  Atom a = winsys::GlobalFindAtom(u"RACING");
  ASSERT_NE(a, 0);
  EXPECT_EQ(std::to_string(a), answers[0]);
  for (int i = 0; i < 2 * kTimes; ++i) ASSERT_EQ(winsys::GlobalDeleteAtom(a), 0) << i;
  EXPECT_EQ(winsys::GlobalDeleteAtom(a), a);
}

TEST_F(AtomTableTest, StateFolderMustBePrivateAndOurs) {
  std::string folder = runtime_ + "/brevoran-winsys";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // chmod follows mkdir because the umask may narrow mkdir's mode. 0755 is the group- and
  // world-readable folder that must be refused.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  EXPECT_EQ(winsys::UserStateFolder(), "");
  EXPECT_EQ(winsys::GlobalAddAtom(u"Exposed"), 0);
  // A link to a private folder elsewhere is not the folder either.
  ASSERT_EQ(rmdir(folder.c_str()), 0);
  std::string elsewhere = runtime_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), folder.c_str()), 0);
  EXPECT_EQ(winsys::UserStateFolder(), "");
  EXPECT_EQ(winsys::GlobalAddAtom(u"Exposed"), 0);
  ASSERT_EQ(unlink(folder.c_str()), 0);
  // Once nothing is at the path, the folder is created with mode 0700.
  EXPECT_EQ(winsys::UserStateFolder(), folder);
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Without XDG_RUNTIME_DIR no fixed name in the temporary folder is used (another user could
// make it first): the table lives in the session's private folder made there with a random
// name and recorded in the data folder, where another process of the user finds it too.
TEST_F(AtomTableTest, WithoutRuntimeFolderTheRecordedPrivateFolderIsUsed) {
  // TMPDIR and XDG_DATA_HOME move into the test folder, so the session folder and its record land
  // there and TearDown removes them.
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", runtime_.c_str(), 1);
  setenv("XDG_DATA_HOME", (runtime_ + "/data").c_str(), 1);
  const std::string folder = winsys::UserStateFolder();
  ASSERT_FALSE(folder.empty());
  const std::string session =
      std::filesystem::read_symlink(runtime_ + "/data/brevoran-runtime").string();
  EXPECT_EQ(session.rfind(runtime_ + "/brevoran-", 0), 0u) << session;
  // The session folder must not be the fixed per-user-id name.
  EXPECT_NE(session, runtime_ + "/brevoran-winsys-" + std::to_string(getuid()));
  EXPECT_EQ(folder, session + "/brevoran-winsys");
  Atom a = winsys::GlobalAddAtom(u"InTemp");
  EXPECT_NE(a, 0);
  EXPECT_TRUE(std::filesystem::exists(folder + "/global-atoms"));
  EXPECT_EQ(RunHelper({"find", "intemp"}), std::to_string(a));
  winsys::GlobalDeleteAtom(a);
}

TEST_F(AtomTableTest, DamagedTableFileCountsAsEmptyAndIsReplaced) {
  std::string folder = winsys::UserStateFolder();
  ASSERT_FALSE(folder.empty());
  {
    std::ofstream out(folder + "/global-atoms", std::ios::binary);
    // The header passes Parse's checks but the entries after it do not, so the whole image counts
    // as empty.
    out << "BWAT\x01\x00\x00\x00\x05\x00\x00\x00garbage";
  }
  EXPECT_EQ(winsys::GlobalFindAtom(u"garbage"), 0);
  Atom a = winsys::GlobalAddAtom(u"Fresh");
  // The add starts from an empty store, so it takes the first string number and rewrites the file.
  EXPECT_EQ(a, winsys::kFirstStringAtom);
  EXPECT_EQ(winsys::GlobalFindAtom(u"fresh"), a);
}

}  // namespace
