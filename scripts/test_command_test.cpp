// The test command (scripts/test.sh) on a small tree of its own: the real scripts, a set-up that
// installs nothing, and a CTest project whose tests say who ran them. As root, every test runs as
// an account made for the run alone, on a copy of the tree, then root runs only those that skipped
// for it; whatever stops the run, the machine's accounts, the tree and root's records are as they
// were. As a user, the run says what it skipped and leaves the tree as git status found it. Also
// the fuzz targets, run side by side.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scripts/script_test_support.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/run_to_end.h"

namespace {

namespace fs = std::filesystem;
using script_testing::Bash;
using script_testing::NewFolder;
using script_testing::Ran;
using script_testing::ReadAll;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What the machine's account files hold, to compare before and after a run.
std::string Accounts() {
  std::string all;
  for (const char* f : {"/etc/passwd", "/etc/group", "/etc/shadow", "/etc/gshadow", "/etc/subuid",
                        "/etc/subgid"})
    all += std::string(f) + ":\n" + ReadAll(f);
  return all;
}

// The lines that one of two texts holds and the other does not, marked - and +.
std::string LinesChanged(const std::string& before, const std::string& after) {
  auto lines = [](const std::string& text) {
    std::multiset<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.insert(line);
    return all;
  };
  const std::multiset<std::string> a = lines(before), b = lines(after);
  std::string changed;
  for (const std::string& l : a)
    if (a.count(l) > b.count(l)) changed += "- " + l + "\n";
  for (const std::string& l : b)
    if (b.count(l) > a.count(l)) changed += "+ " + l + "\n";
  return changed;
}

// The account files without the lines of the accounts test runs make (other tests' runs among
// them may come and go meanwhile).
std::string WithoutRunAccounts(const std::string& accounts) {
  std::istringstream in(accounts);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("brt-", 0) != 0) kept += line + "\n";
  return kept;
}

// The accounts a run said it made ("== as brt-XXXXXX (uid N, ...").
std::vector<std::string> AccountsMadeBy(const std::string& out) {
  std::vector<std::string> names;
  for (size_t at = out.find("== as brt-"); at != std::string::npos;
       at = out.find("== as brt-", at + 1)) {
    const std::string name = out.substr(at + 6, 10);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

bool AccountExists(const std::string& name) {
  return Has("\n" + Accounts(), "\n" + name + ":");
}

// The user numbers of the machine's accounts but those test runs make, which come and go (a
// number freed by one may be given to the next).
std::set<uid_t> KnownUsers() {
  std::set<uid_t> uids;
  std::ifstream passwd("/etc/passwd");
  for (std::string line; std::getline(passwd, line);) {
    const size_t a = line.find(':'), b = line.find(':', a + 1), c = line.find(':', b + 1);
    if (c != std::string::npos && line.rfind("brt-", 0) != 0)
      uids.insert(uid_t(std::stoul(line.substr(b + 1, c - b - 1))));
  }
  return uids;
}

// A file of /proc, empty when the process has gone meanwhile (a read that fails says no more).
std::string ProcText(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fd);
  return text;
}

// A process's field from /proc/PID/status ("Uid:" gives real, effective, saved, file).
std::string StatusField(const std::string& pid, const std::string& field) {
  std::istringstream status(ProcText("/proc/" + pid + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return line.substr(field.size());
  return "";
}

std::vector<pid_t> AllProcesses() {
  std::vector<pid_t> all;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename();
    if (pid.find_first_not_of("0123456789") == std::string::npos) all.push_back(pid_t(std::stoi(pid)));
  }
  return all;
}

bool Zombie(const std::string& pid) { return Has(StatusField(pid, "State:"), "Z"); }

// The processes (but zombies) whose command line is exactly `command` ("sleep 1001.42").
std::vector<pid_t> Running(const std::string& command) {
  std::vector<pid_t> found;
  for (const pid_t p : AllProcesses()) {
    const std::string pid = std::to_string(p);
    std::string line = ProcText("/proc/" + pid + "/cmdline");
    for (char& c : line)
      if (c == '\0') c = ' ';
    if (!line.empty() && line.back() == ' ') line.pop_back();
    if (line == command && !Zombie(pid)) found.push_back(p);
  }
  return found;
}

// The processes (but zombies) of a user: real, effective or saved.
std::vector<pid_t> ProcessesOf(uid_t uid) {
  std::vector<pid_t> found;
  for (const pid_t p : AllProcesses()) {
    const std::string pid = std::to_string(p);
    std::istringstream ids(StatusField(pid, "Uid:"));
    uid_t real = 0, effective = 0, saved = 0;
    if (!(ids >> real >> effective >> saved)) continue;
    if ((real == uid || effective == uid || saved == uid) && !Zombie(pid)) found.push_back(p);
  }
  return found;
}

uid_t OwnerOf(pid_t pid) {
  struct stat st {};
  return stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// Waits (at most two minutes) until a process runs `command`; its id, or 0.
pid_t WaitFor(const std::string& command) {
  for (int i = 0; i < 1200; ++i) {
    const std::vector<pid_t> found = Running(command);
    if (!found.empty()) return found.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

// A tree with the real test command and its libraries, a set-up that installs nothing and a
// project holding `tests` (CTest commands), under git as a clone is. The shared folder `log` is
// where its tests write who ran them (any user may write there).
class TestCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = NewFolder("testcmd");
    ASSERT_FALSE(top_.empty());
    tree_ = top_ / "tree";
    log_ = top_ / "log";
    fs::create_directories(tree_ / "scripts" / "lib");
    fs::create_directory(log_);
    ASSERT_EQ(chmod(log_.c_str(), 01777), 0);
    // One file for every run's accounts: the folder's owner's, open to all.
    Write(log_ / "who", "");
    ASSERT_EQ(chmod((log_ / "who").c_str(), 0666), 0);
    fs::copy_file(BREV_SOURCE_DIR "/scripts/test.sh", tree_ / "scripts" / "test.sh");
    for (const auto& e : fs::directory_iterator(BREV_SOURCE_DIR "/scripts/lib"))
      fs::copy_file(e.path(), tree_ / "scripts" / "lib" / e.path().filename());
    Write(tree_ / "scripts" / "setup.sh", "exit 0\n");
    Write(tree_ / ".gitignore", "/build*/\n");
    // Runs of the suite at once each hold their own sleeps.
    tag_ = std::to_string(getpid());
  }
  void TearDown() override {
    // An account that a failed case left is removed from its record, as the next run would.
    if (geteuid() == 0 && fs::exists(State() / "records")) {
      const Ran swept = Bash("BREV_TEST_STATE='" + State().string() +
                                 "' && . scripts/lib/terminal.sh && . scripts/lib/folder_rule.sh && "
                                 ". scripts/lib/test_account.sh && brev_account_sweep",
                             top_.string());
      EXPECT_EQ(swept.status, 0) << swept.out << swept.err;
    }
    passage_.reset();
    std::error_code ignored;
    fs::remove_all(top_, ignored);
  }

  // The project's tests; then the tree is committed as a clone's is.
  void Project(const std::string& tests) {
    Write(tree_ / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.20)\nproject(p NONE)\n"
                                    "enable_testing()\n" + tests);
    const Ran git = Bash("cd '" + tree_.string() +
                             "' && git init -q . && git add -A && git -c user.name=t "
                             "-c user.email=t@t commit -qm tree",
                         top_.string());
    ASSERT_EQ(git.status, 0) << git.err;
  }

  // A test that appends who ran it (user number and umask) to the log.
  std::string WhoRan(const std::string& name) const {
    return "add_test(NAME " + name + " COMMAND sh -c \"echo " + name +
           "=$(id -u)/$(umask) >> '" + (log_ / "who").string() + "'\")\n";
  }
  // A test that only root passes: it skips for anyone else, as the suite's tests that act as
  // other users do.
  std::string RootOnly(const std::string& name, const std::string& then) const {
    return "add_test(NAME " + name + " COMMAND sh -c \"if [ $(id -u) != 0 ]; then exit 77; fi; " +
           then + "\")\nset_tests_properties(" + name + " PROPERTIES SKIP_RETURN_CODE 77)\n";
  }
  std::string Sleep(int n) const { return "sleep " + std::to_string(n) + "." + tag_; }

  // Runs the tree's test command, with root's records in the state folder.
  Ran Run(const std::vector<std::string>& changes = {},
          std::function<void(pid_t, const fs::path&)> meanwhile = {},
          const std::vector<std::string>& head = {}) {
    std::vector<std::string> all = {"BREV_TEST_STATE=" + State().string(), "BREV_PLAIN_BUILD=0",
                                    "BREV_FUZZ_SECONDS=0"};
    all.insert(all.end(), changes.begin(), changes.end());
    brev_testing::RunOptions options = brev_testing::RunIn(top_, all);
    options.whileWaiting = std::move(meanwhile);
    options.seconds = 240;
    std::vector<std::string> command = head;
    command.insert(command.end(), {"/bin/bash", (tree_ / "scripts" / "test.sh").string()});
    return brev_testing::RunToEnd(command, options);
  }

  fs::path State() const { return top_ / "state"; }
  std::string Who() const { return ReadAll((log_ / "who").string()); }

  // The account's folder lies below the state folder: it must be able to pass the test's own.
  void LetTheAccountPass() {
    passage_ = std::make_unique<brev_testing::PassageTo>(log_);
  }

  // Nothing of the run's account is left: no process, no account, no record or folder of it;
  // the machine's accounts are as they were.
  void ExpectNothingLeftOf(uid_t uid, const std::string& accountsBefore, const std::string& out) {
    // Unless another test's run has been given the number since.
    if (getpwuid(uid) == nullptr) {
      EXPECT_EQ(ProcessesOf(uid), std::vector<pid_t>{}) << "processes of uid " << uid;
    }
    ExpectAccountsAsBefore(accountsBefore, out);
    std::error_code ignored;
    EXPECT_TRUE(!fs::exists(State()) || fs::is_empty(State() / "records", ignored))
        << "records left in " << State();
  }

  static void ExpectAccountsAsBefore(const std::string& before, const std::string& out) {
    EXPECT_EQ(LinesChanged(WithoutRunAccounts(before), WithoutRunAccounts(Accounts())), "");
    const std::vector<std::string> made = AccountsMadeBy(out);
    EXPECT_FALSE(made.empty()) << out;
    for (const std::string& name : made) EXPECT_FALSE(AccountExists(name)) << name;
  }

  fs::path top_, tree_, log_;
  std::string tag_;
  std::unique_ptr<brev_testing::PassageTo> passage_;
};

// The user number that ran the test `name` (from the log), or -1.
long RanAs(const std::string& who, const std::string& name) {
  const size_t at = who.find(name + "=");
  return at == std::string::npos ? -1 : std::stol(who.substr(at + name.size() + 1));
}

using TestCommandAsRoot = TestCommand;

TEST_F(TestCommandAsRoot, EveryTestRunsAsANewAccountThenOnlyWhatSkippedRunsAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "making an account needs root";
  struct Case {
    const char* name;
    std::string extra;
    bool passes;
  };
  const Case cases[] = {
      {"every test passes", "", true},
      {"a test that only root passes fails the run",
       "add_test(NAME Root.Writes COMMAND sh -c \"test -w /etc/passwd\")\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    LetTheAccountPass();
    // Root's environment holds a secret: the account's run never sees it.
    Project(WhoRan("Who.Ran") + RootOnly("Root.Only", "echo Root.Only=0 >> '" +
                                                          (log_ / "who").string() + "'") +
            "add_test(NAME Clean.Environment COMMAND sh -c \"test -z \\\"$BREV_SECRET\\\"\")\n" +
            c.extra);
    // A folder above the tree whose ACL names another group, limited by its mask: no entry,
    // no mask of it may change.
    const std::string acl = "getfacl -p '" + top_.string() + "'";
    ASSERT_EQ(Bash("setfacl -m g:65534:rwx,m::r-x '" + top_.string() + "'", top_.string()).status, 0);
    const std::string aclBefore = Bash(acl, top_.string()).out;
    const std::set<uid_t> known = KnownUsers();
    const std::string accounts = Accounts();
    struct stat treeBefore {};
    ASSERT_EQ(stat(tree_.c_str(), &treeBefore), 0);
    const Ran ran = Run({"BREV_SECRET=s3cret"});
    EXPECT_EQ(ran.status == 0, c.passes) << ran.out << ran.err;
    // A new account, with the private group, no login and umask 002, ran every test.
    const std::string who = Who();
    const long uid = RanAs(who, "Who.Ran");
    EXPECT_GT(uid, 0) << who;
    EXPECT_EQ(known.count(uid_t(uid)), 0u) << "an account that existed before ran the tests";
    for (const std::string& name : AccountsMadeBy(ran.out))
      EXPECT_FALSE(Has("\n" + accounts, "\n" + name + ":")) << name << " existed before";
    EXPECT_NE(uid, long(brev_testing::kOtherUser));
    EXPECT_TRUE(Has(who, "Who.Ran=" + std::to_string(uid) + "/0002")) << who;
    EXPECT_TRUE(Has(ran.out, "an account made for this run alone")) << ran.out;
    if (c.passes) {
      // Root ran only what skipped for the account.
      EXPECT_EQ(RanAs(who, "Root.Only"), 0) << who;
      EXPECT_TRUE(Has(ran.out, "== as root: the 1 tests of build-asan that need root's rights"))
          << ran.out;
      EXPECT_TRUE(Has(ran.out, "== all tests passed")) << ran.out;
    }
    EXPECT_FALSE(Has(who, "Who.Ran=0/")) << who;
    // Root's tree is as it was: nothing built or owned by anyone else in it.
    EXPECT_FALSE(fs::exists(tree_ / "build-asan"));
    struct stat treeAfter {};
    ASSERT_EQ(stat(tree_.c_str(), &treeAfter), 0);
    EXPECT_EQ(treeAfter.st_uid, 0u);
    EXPECT_EQ(treeAfter.st_mode, treeBefore.st_mode);
    EXPECT_EQ(Bash(acl, top_.string()).out, aclBefore);
    if (uid > 0) ExpectNothingLeftOf(uid_t(uid), accounts, ran.out);
  }
}

// Ctrl+C (SIGINT to the process group, as a terminal sends it), SIGTERM or SIGHUP while the
// account's tests run, or while root's do: the run says so, ends with 128 + the signal, and leaves
// no process of the account and no account.
TEST_F(TestCommandAsRoot, AStopAtAnyMomentEndsEverythingAndRemovesTheAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "making an account needs root";
  struct Case {
    int signal;
    const char* name;
    bool asRoot;  // stopped while root's tests run, else while the account's do
  };
  const Case cases[] = {{SIGINT, "INT", false},  {SIGTERM, "TERM", false},
                        {SIGHUP, "HUP", false},  {SIGINT, "INT", true},
                        {SIGTERM, "TERM", true}, {SIGHUP, "HUP", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("SIG") + c.name + (c.asRoot ? " as root" : " as the account"));
    TearDown();
    SetUp();
    LetTheAccountPass();
    const std::string held = Sleep(c.asRoot ? 1002 : 1001);
    Project(c.asRoot ? RootOnly("Root.Holds", "exec " + held)
                     : "add_test(NAME User.Holds COMMAND sh -c \"exec " + held + "\")\n");
    const std::string accounts = Accounts();
    uid_t heldBy = uid_t(-1);
    const Ran ran = Run({}, [&](pid_t pid, const fs::path&) {
      const pid_t sleeper = WaitFor(held);
      ASSERT_NE(sleeper, 0) << "the test never began";
      heldBy = OwnerOf(sleeper);
      kill(c.signal == SIGINT ? -pid : pid, c.signal);
    });
    EXPECT_EQ(ran.status, 128 + c.signal) << ran.out << ran.err;
    EXPECT_TRUE(Has(ran.err, std::string("test.sh: stopped by SIG") + c.name)) << ran.err;
    EXPECT_EQ(Running(held), std::vector<pid_t>{});
    EXPECT_EQ(heldBy == 0, c.asRoot);
    // The account is gone, whichever user held the test.
    ExpectAccountsAsBefore(accounts, ran.out);
    if (heldBy != 0 && getpwuid(heldBy) == nullptr) {
      EXPECT_EQ(ProcessesOf(heldBy), std::vector<pid_t>{});
    }
    EXPECT_TRUE(!fs::exists(State()) || fs::is_empty(State() / "records"));
  }
}

// A SIGKILL of the run's whole session leaves the account and its processes (they run in a
// session of their own); the next run removes them, from root's record, before it runs anything.
TEST_F(TestCommandAsRoot, TheNextRunRemovesWhatAKilledRunLeft) {
  if (geteuid() != 0) GTEST_SKIP() << "making an account needs root";
  LetTheAccountPass();
  const std::string held = Sleep(1004);
  const fs::path hold = log_ / "hold";
  Write(hold, "");
  Project("add_test(NAME User.Holds COMMAND sh -c \"if [ -e '" + hold.string() + "' ]; then exec " +
          held + "; fi\")\n" + WhoRan("Who.Ran"));
  const std::string accounts = Accounts();
  uid_t left = uid_t(-1);
  const Ran killed = Run(
      {},
      [&](pid_t pid, const fs::path&) {
        const pid_t sleeper = WaitFor(held);
        ASSERT_NE(sleeper, 0) << "the test never began";
        left = OwnerOf(sleeper);
        // The session that setsid made for test.sh, led by its child: every process in it is
        // killed at once.
        pid_t sid = 0;
        for (const pid_t p : AllProcesses())
          if (std::atol(StatusField(std::to_string(p), "PPid:").c_str()) == pid) sid = getsid(p);
        ASSERT_GT(sid, 0);
        for (const pid_t p : AllProcesses())
          if (getsid(p) == sid) kill(p, SIGKILL);
      },
      {"/usr/bin/setsid", "-w"});
  ASSERT_NE(left, uid_t(-1));
  ASSERT_NE(left, 0u);
  // What the killed run left: its account, still running its test.
  ASSERT_EQ(AccountsMadeBy(killed.out).size(), 1u) << killed.out;
  EXPECT_TRUE(AccountExists(AccountsMadeBy(killed.out).front()));
  EXPECT_FALSE(Running(held).empty());
  struct stat records {};
  ASSERT_EQ(stat((State() / "records").c_str(), &records), 0);
  EXPECT_EQ(records.st_uid, 0u);
  EXPECT_EQ(records.st_mode & 07777, 0700u);

  fs::remove(hold);
  const Ran next = Run();
  EXPECT_EQ(next.status, 0) << next.out << next.err;
  EXPECT_TRUE(Has(next.out, "a run stopped before its end left the account brt-")) << next.out;
  // Put right before anything ran: the message comes before the new account's first line.
  EXPECT_LT(next.out.find("a run stopped before its end"), next.out.find("== as brt-"));
  EXPECT_EQ(Running(held), std::vector<pid_t>{});
  ExpectNothingLeftOf(left, accounts, killed.out + next.out);
}

// Root keeps its records only where no one else may write: a state folder that another user
// could change is refused before any account is made.
TEST_F(TestCommandAsRoot, RefusesRecordsWhereAnotherUserCouldWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "making an account needs root";
  struct Case {
    const char* name;
    std::string make;  // shell commands making the state folder $S
    std::string said;
  };
  const Case cases[] = {
      {"a link to a folder of root's", "mkdir -m 700 \"$S.real\" && ln -s \"$S.real\" \"$S\"",
       "is no folder"},
      {"a folder open to all", "mkdir -m 777 \"$S\"", "others may write into"},
      {"another user's folder", "mkdir -m 755 \"$S\" && chown 65534 \"$S\"", "is not root's"},
      {"an ACL entry lets another user write",
       "mkdir -m 755 \"$S\" && setfacl -m u:65534:rwx \"$S\"", "has an access ACL"},
  };
  Project(WhoRan("Who.Ran"));
  const std::string accounts = Accounts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove_all(State(), ignored);
    fs::remove_all(State().string() + ".real", ignored);
    const Ran made = Bash("S='" + State().string() + "' && " + c.make, top_.string());
    ASSERT_EQ(made.status, 0) << made.err;
    const Ran ran = Run();
    EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
    EXPECT_TRUE(Has(ran.err, "root's records cannot be kept")) << ran.err;
    EXPECT_TRUE(Has(ran.err, c.said)) << ran.err;
    EXPECT_EQ(Who(), "");
    EXPECT_EQ(AccountsMadeBy(ran.out), std::vector<std::string>{});
    EXPECT_EQ(LinesChanged(WithoutRunAccounts(accounts), WithoutRunAccounts(Accounts())), "");
  }
}

using TestCommandAsAUser = TestCommand;

// A user's run ends with a line that says what was skipped and where it runs, and fails when the
// tests leave the tree otherwise than git status found it.
TEST_F(TestCommandAsAUser, SaysWhatItSkippedAndLeavesTheTreeAsFound) {
  if (geteuid() == 0) GTEST_SKIP() << "root's run takes an account of its own (above)";
  struct Case {
    const char* name;
    std::string extra;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"the tree kept", "", 0,
       "-- skipped: 1 in build-asan (tests that act as other users or as root, which needs "
       "root's rights; they run as root in CI"},
      {"a file left in the tree",
       "add_test(NAME Leaves.A.File COMMAND touch @TREE@/left.txt)\n", 1,
       "test.sh: the run left the tree otherwise than git status found it:\n  ?? left.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::string extra = c.extra;
    if (const size_t at = extra.find("@TREE@"); at != std::string::npos)
      extra.replace(at, 6, tree_.string());
    Project(WhoRan("Who.Ran") + RootOnly("Root.Only", "true") + extra);
    const Ran ran = Run();
    EXPECT_EQ(ran.status, c.status) << ran.out << ran.err;
    EXPECT_TRUE(Has(ran.out + ran.err, c.said)) << ran.out << ran.err;
    EXPECT_TRUE(Has(Who(), "Who.Ran=" + std::to_string(geteuid()) + "/")) << Who();
  }
}

// Ctrl+C while the build runs: the build is ended, and the run says that it was stopped.
TEST_F(TestCommandAsAUser, CtrlCWhileBuildingSaysSoAndEndsTheBuild) {
  if (geteuid() == 0) GTEST_SKIP() << "root's run takes an account of its own (above)";
  const std::string held = Sleep(1003);
  Project("add_custom_target(slow ALL COMMAND " + held + ")\n" + WhoRan("Who.Ran"));
  const Ran ran = Run({}, [&](pid_t pid, const fs::path&) {
    ASSERT_NE(WaitFor(held), 0) << "the build never began";
    kill(-pid, SIGINT);
  });
  EXPECT_EQ(ran.status, 130) << ran.out << ran.err;
  EXPECT_TRUE(Has(ran.err, "test.sh: stopped by SIGINT")) << ran.err;
  EXPECT_EQ(Running(held), std::vector<pid_t>{});
  EXPECT_EQ(Who(), "");
}

// The fuzz targets run side by side: each of three waits until all three have begun, which they
// never would one after another. One that fails is named with the end of its output.
TEST(FuzzTargets, RunSideBySideAndAFailureIsShown) {
  const std::string top = NewFolder("fuzz");
  ASSERT_FALSE(top.empty());
  const fs::path dir(top);
  fs::create_directories(dir / "seeds");
  fs::create_directories(dir / "own");
  Write(dir / "seeds" / "one", "x");
  // A target: says it began, waits (at most 60 s) for the others, then ends as libFuzzer does.
  Write(dir / "target",
        "#!/bin/bash\n"
        "name=$(basename \"$0\"); touch \"" + top + "/began.$name\"\n"
        "for i in $(seq 600); do [ $(ls \"" + top + "\" | grep -c '^began\\.') -ge 3 ] && break;"
        " sleep 0.1; done\n"
        "[ $(ls \"" + top + "\" | grep -c '^began\\.') -ge 3 ] || { echo alone; exit 1; }\n"
        "case \"$name\" in bad*) echo 'crash found'; exit 1 ;; esac\n"
        "echo \"#9 DONE cov: 12 ft: 34 corp: 1\"\n");
  ASSERT_EQ(chmod((dir / "target").c_str(), 0755), 0);
  std::string list;
  for (const char* name : {"good_a", "good_b", "bad_c"}) {
    fs::create_symlink(dir / "target", dir / name);
    list += (dir / name).string() + "|" + (dir / "seeds").string() + "|\n";
  }
  Write(dir / "fuzzers.txt", list);
  const Ran ran = Bash(". scripts/lib/terminal.sh && . scripts/lib/fuzz_targets.sh && "
                       "brev_fuzz_all '" + (dir / "fuzzers.txt").string() + "' 1 3 '" +
                           (dir / "own").string() + "'",
                       top);
  EXPECT_EQ(ran.status, 1) << ran.out << ran.err;
  EXPECT_TRUE(Has(ran.out, "-- good_a cov: 12 ft: 34\n")) << ran.out;
  EXPECT_TRUE(Has(ran.out, "-- good_b cov: 12 ft: 34\n")) << ran.out;
  EXPECT_TRUE(Has(ran.out, "-- bad_c failed; the end of its output:\ncrash found\n")) << ran.out;
  EXPECT_FALSE(Has(ran.out, "alone")) << ran.out;
  EXPECT_TRUE(fs::is_empty(dir / "own"));
  fs::remove_all(dir);
}

}  // namespace
