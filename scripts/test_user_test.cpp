// The test command's way of running a suite (scripts/lib/test_user.sh): as root, every test runs
// as a user who is not root, and root then runs only those that skipped for that user. Shown on
// a small CTest project whose tests say who ran them.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "scripts/script_test_support.h"

namespace {

namespace fs = std::filesystem;
using script_testing::Bash;
using script_testing::NewFolder;

// Three tests: one that says who ran it, one that needs root (it skips for anyone else, as the
// suite's tests that act as other users do; by its status, so that no skip text shows here), and one that fails unless the user may write its
// home. `extra` adds a test.
void WriteProject(const fs::path& dir, const std::string& extra) {
  std::ofstream cmake(dir / "CMakeLists.txt");
  cmake << "cmake_minimum_required(VERSION 3.20)\nproject(p NONE)\nenable_testing()\n"
           "add_test(NAME Who.Ran COMMAND sh -c \"echo who=$(id -u)/$(umask)\")\n"
           "add_test(NAME Root.Only COMMAND sh -c \"if [ $(id -u) != 0 ]; then exit 77; fi; "
           "echo root-ran\")\n"
           "set_tests_properties(Root.Only PROPERTIES SKIP_RETURN_CODE 77)\n"
           "add_test(NAME Home.Writable COMMAND sh -c \"touch \\\"$HOME/x\\\"\")\n"
        << extra;
}

struct Case {
  const char* name;
  std::string extra;
  bool passes;
};

TEST(SuiteRun, AsRootEveryTestRunsAsAUserThenOnlyWhatSkippedRunsAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "taking another user needs root";
  const Case cases[] = {
      {"every test passes", "", true},
      {"a test that only root passes fails the run",
       "add_test(NAME Root.Writes COMMAND sh -c \"test -w /etc/passwd\")\n",
       false},
  };
  const script_testing::Ran user =
      Bash(". scripts/lib/test_user.sh && brev_desktop_user | cut -d' ' -f2", NewFolder("user"));
  ASSERT_EQ(user.status, 0) << user.err;
  const std::string uid = user.out.substr(0, user.out.find('\n'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A private folder above the build, as a clone under /root is: the user is let through.
    const std::string top = NewFolder("suite");
    ASSERT_FALSE(top.empty());
    const fs::path project = fs::path(top) / "p";
    fs::create_directories(project);
    WriteProject(project, c.extra);
    const fs::path run = fs::path(top) / "run";
    fs::create_directory(run);
    ASSERT_EQ(chmod(run.c_str(), 01777), 0);
    const std::string scratch = (fs::path(top) / "out").string();
    fs::create_directory(scratch);
    const script_testing::Ran ran = Bash(
        "cmake -S '" + project.string() + "' -B '" + project.string() + "/b' > /dev/null && " +
            ". scripts/lib/build.sh && . scripts/lib/test_user.sh && " + "brev_run_suite '" +
            run.string() + "' '" + project.string() + "/b' -V",
        scratch);
    EXPECT_EQ(ran.status == 0, c.passes) << ran.out << ran.err;
    // The user ran every test, under umask 002; root ran only the one that skipped.
    EXPECT_NE(ran.out.find("who=" + uid + "/0002"), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("who=0/"), std::string::npos) << ran.out;
    if (c.passes) {
      EXPECT_NE(ran.out.find("root-ran"), std::string::npos) << ran.out;
      EXPECT_NE(ran.out.find("the 1 tests that need root's rights"), std::string::npos) << ran.out;
    }
    // The build is its owner's again, and the way through the private folder is closed.
    struct stat st {};
    ASSERT_EQ(stat((project / "b").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_NE(Bash("getfacl -p '" + top + "' | grep -q '^user:[a-z]'", scratch).status, 0);
    fs::remove_all(top);
  }
}

}  // namespace
