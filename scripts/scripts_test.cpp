// The scripts a newcomer runs: run.sh's command line, and the build helper they all share
// (scripts/lib/build.sh), driven over a small ninja file of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scripts/script_test_support.h"
#include "standins/testenv/private_folders.h"

namespace {

using script_testing::Bash;
using script_testing::Ran;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(RunScript, CommandLineConventions) {
  const std::string scratch = script_testing::NewFolder("run");
  const std::string empty = script_testing::NewFolder("nobuild");
  struct Case {
    const char* label;
    std::string args;
    int status;
    bool usageOnStdout;
    std::string onStderr;  // a part of what it says there ("" : nothing)
  };
  const Case cases[] = {
      {"--help", "--help", 0, true, ""},
      {"--build without a folder", "--build", 2, false, "usage: bash scripts/run.sh"},
      {"an unknown option", "--fast", 2, false, "usage: bash scripts/run.sh"},
      {"--no-setup before any build", "--no-setup --build '" + empty + "'", 1, false,
       "the build is missing: " + empty + " holds no sample/Integrateur/BrevoranMenu.exe"},
  };
  for (const Case& c : cases) {
    const Ran ran = Bash("bash scripts/run.sh " + c.args, scratch);
    EXPECT_EQ(ran.status, c.status) << c.label;
    EXPECT_EQ(ran.out.rfind("usage: bash scripts/run.sh", 0) == 0, c.usageOnStdout)
        << c.label << ": " << ran.out;
    if (c.onStderr.empty()) {
      EXPECT_EQ(ran.err, "") << c.label;
    } else {
      EXPECT_TRUE(Has(ran.err, c.onStderr)) << c.label << ": " << ran.err;
    }
  }
  // The missing build is only reported: nothing was made in its place.
  EXPECT_TRUE(std::filesystem::is_empty(empty));
  const Ran missing = Bash("bash scripts/run.sh --no-setup --build '" + empty + "'", scratch);
  EXPECT_TRUE(Has(missing.err, "Make it with: bash scripts/run.sh --build " + empty)) << missing.err;
}

// check-demo reads all its arguments before it builds: help and usage errors come at once and
// leave the build folder alone (on a fresh clone a build takes minutes); --build may come
// anywhere, and the dialect in any case.
TEST(CheckDemoScript, ReadsItsArgumentsBeforeBuilding) {
  const std::string scratch = script_testing::NewFolder("demo");
  const std::string empty = script_testing::NewFolder("nobuild");
  struct Case {
    const char* label;
    std::string args;
    int status;
    std::string onStdout, onStderr;  // parts of what it says there
  };
  const Case cases[] = {
      {"--help", "--build '" + empty + "' --help", 0, "usage: bash scripts/check-demo", ""},
      {"--help after a file", "text.txt --help", 0, "--dialect UK|US", ""},
      {"no file", "--build '" + empty + "'", 2, "", "check-demo: no file given\nusage:"},
      {"unknown dialect", "text.txt --dialect fr --build '" + empty + "'", 2, "",
       "check-demo: unknown dialect fr (UK or US)"},
      {"unknown option", "--fast text.txt --build '" + empty + "'", 2, "",
       "check-demo: unknown option --fast"},
      {"two files", "a.txt --build '" + empty + "' b.txt", 2, "", "one file at a time"},
      {"--build without a folder", "text.txt --build", 2, "", "--build needs a value"},
      {"--build= without a folder", "text.txt --build=", 2, "", "--build needs a folder"},
  };
  for (const Case& c : cases) {
    const Ran ran = Bash("bash scripts/check-demo " + c.args, scratch);
    EXPECT_EQ(ran.status, c.status) << c.label << ": " << ran.err;
    EXPECT_TRUE(Has(ran.out, c.onStdout)) << c.label << ": " << ran.out;
    EXPECT_TRUE(Has(ran.err, c.onStderr)) << c.label << ": " << ran.err;
    if (c.onStdout.empty()) {
      EXPECT_EQ(ran.out, "") << c.label;
    }
  }
  // Nothing was configured or built for any of them.
  EXPECT_TRUE(std::filesystem::is_empty(empty));
}

// With its arguments read, check-demo builds in the folder --build names, wherever it stands,
// and runs that folder's program with the arguments put right.
TEST(CheckDemoScript, RunsTheNamedBuildsProgramWithTheArgumentsPutRight) {
  const std::string scratch = script_testing::NewFolder("demo");
  const std::string build = script_testing::NewFolder("build");
  std::filesystem::create_directories(build + "/modules/english/tools");
  std::ofstream(build + "/build.ninja") << "build check_demo: phony\n";
  const std::string program = build + "/modules/english/tools/check_demo";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\"\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const struct {
    std::string args;
    const char* passed;  // the program's arguments, one a line
  } cases[] = {
      {"text.txt --dialect us --build '" + build + "'", "--dialect\nUS\ntext.txt\n"},
      {"--build='" + build + "' --dialect=Uk --log=calls.log -", "--dialect\nUK\n--log\ncalls.log\n-\n"},
      {"--dialect US --build '" + build + "' --dialect uk text.txt",
       "--dialect\nUS\n--dialect\nUK\ntext.txt\n"},
  };
  for (const auto& c : cases) {
    const Ran ran = Bash("bash scripts/check-demo " + c.args, scratch);
    EXPECT_EQ(ran.status, 0) << c.args << ": " << ran.err;
    EXPECT_EQ(ran.out, c.passed) << c.args;
    EXPECT_EQ(ran.err, "") << c.args;
  }
}

// A build folder with a ninja file of its own: "made" is made by touching it, "broken" fails.
class BuildHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = script_testing::NewFolder("helper");
    ASSERT_FALSE(dir_.empty());
    std::ofstream(dir_ + "/build.ninja") << "rule touch\n"
                                            "  command = touch $out\n"
                                            "  description = making $out\n"
                                            "rule fail\n"
                                            "  command = echo the step broke >&2; false\n"
                                            "build made: touch\n"
                                            "build broken: fail\n";
  }
  Ran Helper(const std::string& call) {
    return Bash(". scripts/lib/build.sh && " + call, dir_);
  }
  std::string dir_;
};

TEST_F(BuildHelper, BuildsOnlyWhatIsAskedAndIsSilentOnceUpToDate) {
  const Ran first = Helper("brev_build '" + dir_ + "' made");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "") << "progress goes to standard error";
  EXPECT_TRUE(Has(first.err, "making made")) << first.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/made"));

  const Ran again = Helper("brev_build '" + dir_ + "' made");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out + again.err, "");

  // A target this build does not have is left out when it is optional.
  const Ran optional = Helper("brev_build '" + dir_ + "' made elsewhere?");
  EXPECT_EQ(optional.status, 0);
  EXPECT_EQ(optional.out + optional.err, "");
  const Ran unknown = Helper("brev_build '" + dir_ + "' elsewhere");
  EXPECT_NE(unknown.status, 0);
  EXPECT_TRUE(Has(unknown.err, "unknown target")) << unknown.err;
}

TEST_F(BuildHelper, AFailedBuildStopsTheCallerWithNinjasMessage) {
  const Ran ran = Bash("set -e; . scripts/lib/build.sh && brev_build '" + dir_ +
                           "' made broken; echo still running",
                       dir_);
  EXPECT_NE(ran.status, 0);
  EXPECT_EQ(ran.out, "");
  EXPECT_TRUE(Has(ran.err, "the step broke")) << ran.err;
  EXPECT_TRUE(Has(ran.err, "FAILED")) << ran.err;
}

TEST_F(BuildHelper, UpToDateCheckExplainsWhatIsLeft) {
  ASSERT_EQ(Helper("brev_build '" + dir_ + "' made").status, 0);
  const Ran left = Helper("brev_check_up_to_date '" + dir_ + "'");
  EXPECT_EQ(left.status, 1);
  EXPECT_TRUE(Has(left.err, "not up to date")) << left.err;
  EXPECT_TRUE(Has(left.err, "broken")) << left.err;

  // The same step without the broken one: nothing is left.
  std::ofstream(dir_ + "/build.ninja") << "rule touch\n"
                                          "  command = touch $out\n"
                                          "build made: touch\n";
  const Ran done = Helper("brev_check_up_to_date '" + dir_ + "'");
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out + done.err, "");
}

}  // namespace
