// The main job (scripts/run.sh) and the README's example of every demo, run as a user who is not
// root would run them on a desktop: the account that root's test run made for the tests alone
// (BREV_TEST_ACCOUNT; its primary group is its private group, with no other member), under umask
// 002 (as such systems give) and under 022, with a fresh home of its own (0700) in which
// ~/.cache and ~/.local are 0775, as tools make them under umask 002, and its own runtime, data
// and temporary folders. The build is root's, made before; the user only reads it, and the
// demos' "build only what it runs" step must find nothing to do and write nothing there. No
// account that anything else runs as is ever taken: without BREV_TEST_ACCOUNT the cases skip.
//
// Where the user cannot reach the tree or the build (a checkout under /root), the user's
// processes keep one power of root: CAP_DAC_READ_SEARCH, as an ambient capability (setpriv),
// which lets them read and search any folder but write nowhere they could not. A copy would not
// do: the build's ninja files name the tree's sources by their absolute paths. Needs root to take
// the user (skipped otherwise).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "interfaces/folder_walk.h"
#include "scripts/script_test_support.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/run_to_end.h"

namespace {

namespace fs = std::filesystem;
using script_testing::Ran;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

constexpr char kSetpriv[] = "/usr/bin/setpriv";
constexpr char kReadmeHome[] = "/home/you";  // the home the README's examples show
const char* const kDemos[] = {"check-demo", "dico-demo", "games-demo", "help-demo"};

// The targets the scripts below build before they run: all must be up to date.
const std::vector<std::string> kRunTargets = {"brev_sample",  "brevmenu-client", "brevdesk",
                                              "brevipc-send", "check_demo",      "dico_demo",
                                              "games_demo",   "topics_help"};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One example of the README: the command as shown, what the user types at its prompts, and
// what it prints on standard output and standard error (the demo's own messages, which begin
// with its name), with the README's home.
struct Example {
  std::string demo;
  std::string command;
  std::string input;
  std::vector<std::string> out, err;
  bool drawnAtRandom = false;  // a game: only its end is known
};

// The README's examples of the demos: each "    $ " line that runs one, with the indented lines
// under it (blank ones within) up to the next command or text.
std::vector<Example> ReadmeExamples() {
  std::istringstream readme(script_testing::ReadAll(BREV_SOURCE_DIR "/README.md"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(readme, line);) lines.push_back(line);
  std::vector<Example> examples;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("    $ ", 0) != 0) continue;
    Example e;
    e.command = lines[i].substr(6);
    for (const char* demo : kDemos) {
      if (Has(e.command, std::string("bash scripts/") + demo)) e.demo = demo;
    }
    if (e.demo.empty()) continue;  // a step of run.sh's output, or another tool
    e.drawnAtRandom = e.demo == "games-demo";
    std::vector<std::string> shown;
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const std::string& l = lines[j];
      if (l.rfind("    $ ", 0) == 0 || (!l.empty() && l.rfind("    ", 0) != 0)) break;
      shown.push_back(l.empty() ? "" : l.substr(4));
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    for (const std::string& l : shown) {
      if (l.rfind("> ", 0) == 0 || l == ">") {
        e.input += (l.size() > 2 ? l.substr(2) : "") + "\n";
      } else if (l.rfind(e.demo + ": ", 0) == 0) {
        e.err.push_back(l);
      } else {
        e.out.push_back(l);
      }
    }
    examples.push_back(e);
  }
  return examples;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& home) {
  std::string out;
  for (std::string l : lines) {
    for (size_t at = l.find(kReadmeHome); at != std::string::npos;
         at = l.find(kReadmeHome, at + home.size()))
      l.replace(at, std::string(kReadmeHome).size(), home);
    out += l + "\n";
  }
  return out;
}

struct FileState {
  bool exists = false;
  off_t size = 0;
  timespec modified{};
};
FileState StateOf(const fs::path& p) {
  struct stat st;
  FileState s;
  if (stat(p.c_str(), &st) != 0) return s;
  s.exists = true;
  s.size = st.st_size;
  s.modified = st.st_mtim;
  return s;
}
bool operator==(const FileState& a, const FileState& b) {
  return a.exists == b.exists && a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
         a.modified.tv_nsec == b.modified.tv_nsec;
}

// The user the cases run as: the account named by BREV_TEST_ACCOUNT, which must not be root nor
// user 65534 (which tests take for another user) and whose primary group has no other member,
// as a desktop user's private group has none.
struct DesktopUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
  std::string fault;  // why there is none
};
DesktopUser FindTestAccount() {
  DesktopUser found;
  const char* name = std::getenv("BREV_TEST_ACCOUNT");
  if (name == nullptr || *name == '\0') {
    found.fault = "no account made for the tests (BREV_TEST_ACCOUNT): test.sh run by root makes one";
    return found;
  }
  const passwd* pw = getpwnam(name);
  if (pw == nullptr) {
    found.fault = std::string("BREV_TEST_ACCOUNT names no account: ") + name;
  } else if (pw->pw_uid == 0 || pw->pw_uid == brev_testing::kOtherUser) {
    found.fault = std::string("BREV_TEST_ACCOUNT names root or the tests' other user: ") + name;
  } else if (!folder_walk::GroupIsOwnersAlone(pw->pw_gid, pw->pw_uid)) {
    found.fault = std::string("the primary group of BREV_TEST_ACCOUNT is not its alone: ") + name;
  } else {
    found = {pw->pw_uid, pw->pw_gid, pw->pw_name, ""};
  }
  return found;
}
const DesktopUser& TheUser() {
  static const DesktopUser user = FindTestAccount();
  return user;
}

// The user's session: a fresh home and folders of its own, and the command line that runs a
// shell command there as the user. Short names: the local sockets of the programs lie below.
class UserSession {
 public:
  explicit UserSession(const fs::path& base) : base_(base), home_(base / "h") {
    for (const fs::path& p : {home_, base / "r", base / "t"}) Make(p, 0700);
    // As tools make them under umask 002 (mkdir -p, pip, fontconfig ...).
    for (const fs::path& p : {home_ / ".cache", home_ / ".local", home_ / ".local" / "share"})
      Make(p, 0775);
  }
  const fs::path& home() const { return home_; }

  // The shell command run by the user under the umask, in the source tree, with the session's
  // environment less the names in `unset`.
  std::vector<std::string> As(const std::string& command, const std::string& mask,
                              bool readAnywhere, const std::vector<std::string>& unset = {}) const {
    std::vector<std::string> args = {kSetpriv, "--reuid=" + std::to_string(TheUser().uid),
                                     "--regid=" + std::to_string(TheUser().gid), "--clear-groups"};
    if (readAnywhere) {
      args.push_back("--inh-caps=-all,+dac_read_search");
      args.push_back("--ambient-caps=-all,+dac_read_search");
    }
    args.insert(args.end(), {"--", "/usr/bin/env", "-i"});
    std::vector<std::string> env = {"HOME=" + home_.string(),
                                    "USER=" + TheUser().name,
                                    "LOGNAME=" + TheUser().name,
                                    "PATH=/usr/local/bin:/usr/bin:/bin",
                                    "LANG=C.UTF-8",
                                    "XDG_RUNTIME_DIR=" + (base_ / "r").string(),
                                    "XDG_DATA_HOME=" + (home_ / ".local" / "share").string(),
                                    "TMPDIR=" + (base_ / "t").string()};
    // The sanitizer build's settings reach the user's programs too.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    for (const std::string& e : env) {
      bool dropped = false;
      for (const std::string& name : unset) dropped = dropped || e.rfind(name + "=", 0) == 0;
      if (!dropped) args.push_back(e);
    }
    args.insert(args.end(),
                {"/bin/bash", "-c",
                 "umask " + mask + " && cd " + Quoted(BREV_SOURCE_DIR) + " && " + command});
    return args;
  }

 private:
  static void Make(const fs::path& p, mode_t mode) {
    fs::create_directories(p);
    ASSERT_EQ(chown(p.c_str(), TheUser().uid, TheUser().gid), 0) << p;
    ASSERT_EQ(chmod(p.c_str(), mode), 0) << p;
  }
  fs::path base_, home_;
};

// One case: the main job, or one of the README's examples.
struct Case {
  std::string name;  // for the test's name
  std::string command;
  Example example;  // demo empty: the main job
};

// How the test's parameter is shown: the command.
void PrintTo(const Case& c, std::ostream* out) { *out << c.command; }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"run_sh", "bash scripts/run.sh --no-setup", {}});
  for (const Example& e : ReadmeExamples()) {
    std::string name = std::to_string(cases.size()) + "_";
    for (char c : e.command.substr(e.command.find("scripts/") + 8)) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (plain)
        name += c;
      else if (name.back() != '_')
        name += '_';
    }
    while (name.back() == '_') name.pop_back();
    cases.push_back({name, e.command, e});
  }
  return cases;
}

class AsAUser : public ::testing::TestWithParam<std::tuple<std::string, Case>> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "taking another user needs root";
    ASSERT_EQ(access(kSetpriv, X_OK), 0) << kSetpriv << " (util-linux) is needed to take the user";
    if (std::getenv("BREV_TEST_ACCOUNT") == nullptr) GTEST_SKIP() << TheUser().fault;
    ASSERT_NE(TheUser().uid, 0u) << TheUser().fault;
    RecordProperty("user", TheUser().name);
    // run.sh's runtime folder lies five names below the base (u.XXXXXX/s/t/brevoran-run-XXXXXX/
    // run) and its local sockets two more below that, in a path of at most 107 bytes: a deep
    // TMPDIR (a stress run's) gives way to /tmp, where the base is still a new folder of its own.
    constexpr size_t kBelowBase = sizeof "/u.XXXXXX/s/t/brevoran-run-XXXXXX/run/brevoran-rpc/np-" + 16;
    const std::string tmp = fs::temp_directory_path().string();
    std::string pattern = (tmp.size() + kBelowBase <= sizeof(sockaddr_un{}.sun_path) ? tmp : "/tmp") +
                          std::string("/u.XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
    base_ = pattern;
    passage_ = std::make_unique<brev_testing::PassageTo>(base_);
  }
  void TearDown() override {
    passage_.reset();
    std::error_code ignored;
    if (!base_.empty()) fs::remove_all(base_, ignored);
  }

  // Whether the user must be given the power to read and search the tree and the build.
  static bool NeedsReadAnywhere(const UserSession& session) {
    const Ran probe = brev_testing::RunToEnd(
        session.As("test -r scripts/run.sh && test -r " + Quoted(BREV_BUILD_FOLDER "/build.ninja"),
                   "022", false),
        brev_testing::RunIn(session.home().parent_path()));
    return probe.status != 0;
  }

  fs::path NewSessionFolder(const std::string& name) {
    const fs::path folder = fs::path(base_) / name;
    fs::create_directories(folder);
    chmod(folder.c_str(), 0755);
    return folder;
  }

  std::string base_;
  std::unique_ptr<brev_testing::PassageTo> passage_;
};

TEST_P(AsAUser, RunsAsShown) {
  const auto& [mask, c] = GetParam();
  const Example& e = c.example;
  const std::string build = BREV_BUILD_FOLDER;
  // Up to date first: the user could not build what is missing, and must not have to.
  std::string targets;
  for (const std::string& t : kRunTargets) targets += t + " ";
  const Ran plan =
      script_testing::Bash("cd " + Quoted(build) + " && targets='" + targets +
                               "' && { ! ninja -t query brev_wordnet_data > /dev/null 2>&1 ||"
                               " targets+=' brev_wordnet_data'; } && ninja -n $targets",
                           base_);
  ASSERT_EQ(plan.status, 0) << plan.err;
  ASSERT_TRUE(Has(plan.out, "ninja: no work to do.")) << "build these first: " << plan.out;
  const fs::path log = fs::path(build) / ".ninja_log", deps = fs::path(build) / ".ninja_deps";
  const FileState logBefore = StateOf(log), depsBefore = StateOf(deps);

  const bool readAnywhere = NeedsReadAnywhere(UserSession(NewSessionFolder("p")));
  RecordProperty("read_anywhere", readAnywhere ? "CAP_DAC_READ_SEARCH" : "no");
  const fs::path folder = NewSessionFolder("s");
  const UserSession user(folder);
  std::string command = c.command;
  std::vector<std::string> unset;
  if (e.demo.empty()) {
    command += " --build " + Quoted(build);
  } else {
    const std::string script = "scripts/" + e.demo;
    command.insert(command.find(script) + script.size(), " --build " + Quoted(build));
    // The README shows help-demo's pages as it writes them without XDG_DATA_HOME.
    if (e.demo == "help-demo") unset.push_back("XDG_DATA_HOME");
  }
  brev_testing::RunOptions options = brev_testing::RunIn(folder);
  options.input = e.input;
  options.seconds = 300;
  const Ran ran = brev_testing::RunToEnd(user.As(command, mask, readAnywhere, unset), options);

  if (e.demo.empty()) {
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_TRUE(Has(ran.out, "\nno icon or hot key left\n")) << ran.out;
    EXPECT_EQ(ran.err, "");
  } else if (e.drawnAtRandom) {
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_TRUE(ran.out.rfind("Letters: ", 0) == 0) << ran.out;
    EXPECT_TRUE(Has(ran.out, "Answers: ")) << ran.out;
    EXPECT_EQ(ran.err, "");
  } else {
    // 0, or 1 for an answer that is no success (a word without an entry, reports of a check).
    EXPECT_TRUE(ran.status == 0 || ran.status == 1) << ran.status << ": " << ran.err;
    EXPECT_EQ(ran.out, Joined(e.out, user.home().string()));
    EXPECT_EQ(ran.err, Joined(e.err, user.home().string()));
  }
  // Nothing was written into the build.
  EXPECT_TRUE(StateOf(log) == logBefore) << log;
  EXPECT_TRUE(StateOf(deps) == depsBefore) << deps;
}

TEST(AsAUserCases, EveryDemoHasAnExampleInTheReadme) {
  const std::vector<Example> examples = ReadmeExamples();
  for (const char* demo : kDemos) {
    bool shown = false;
    for (const Example& e : examples) shown = shown || e.demo == demo;
    EXPECT_TRUE(shown) << "the README has no example of " << demo;
  }
}

INSTANTIATE_TEST_SUITE_P(Umasks, AsAUser,
                         ::testing::Combine(::testing::Values(std::string("002"),
                                                              std::string("022")),
                                            ::testing::ValuesIn(Cases())),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, Case>>& info) {
                           return std::string("Umask") + std::get<0>(info.param) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
