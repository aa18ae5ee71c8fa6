// A benchmark run by a user who is not root, in a temporary folder shared with another user
// whose run left files there: english_check_bench, briefly (one text, spelling only). It
// measures its own text, not the files of the other run, and leaves nothing behind; in a
// temporary folder another user could change it cannot measure, says so and fails. As root the
// run is user 65534's, beside root's files; a test run by a user has no other user's files to
// meet (skipped).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/run_to_end.h"

namespace {

namespace fs = std::filesystem;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

class BenchFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "putting another user's files in its way needs root";
    ASSERT_EQ(access("/usr/bin/setpriv", X_OK), 0) << "setpriv (util-linux) is needed";
    std::string pattern = (fs::temp_directory_path() / "benchfiles-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    passage_ = std::make_unique<brev_testing::PassageTo>(dir_);
  }
  void TearDown() override {
    passage_.reset();
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  // A temporary folder as /tmp is (everyone's, sticky) or, when `sticky` is false, one that
  // anyone could change, holding root's files at the names the benchmark once used.
  fs::path SharedTemporaryFolder(bool sticky) {
    const fs::path tmp = dir_ / (sticky ? "tmp" : "open");
    fs::create_directory(tmp);
    EXPECT_EQ(chmod(tmp.c_str(), sticky ? 01777 : 0777), 0);
    for (const char* text : {"kjv", "pride", "sense"}) {
      for (const char* layout : {"lines", "paragraphs"})
        std::ofstream(tmp / ("english_check_bench_" + std::string(text) + "." + layout + ".txt"))
            << "Zzqx root's text\n";
    }
    std::ofstream(tmp / "english_check_bench_empty.txt") << "Zzqx\n";
    return tmp;
  }
  brev_testing::RunResult Bench(const fs::path& tmp) {
    const fs::path home = dir_ / "home";
    fs::create_directory(home);
    EXPECT_EQ(chown(home.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    brev_testing::RunOptions options = brev_testing::RunIn(
        dir_, {"TMPDIR=" + tmp.string(), "HOME=" + home.string(),
               "XDG_RUNTIME_DIR=" + home.string(), "XDG_DATA_HOME=" + home.string()});
    options.seconds = 300;
    return brev_testing::RunToEnd(
        {"/usr/bin/setpriv", "--reuid=" + std::to_string(brev_testing::kOtherUser),
         "--regid=" + std::to_string(brev_testing::kOtherGroup), "--clear-groups", "--",
         ENGLISH_CHECK_BENCH, "--benchmark_filter=BM_CheckProse/1/"},
        options);
  }
  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }
  fs::path dir_;
  std::unique_ptr<brev_testing::PassageTo> passage_;
};

TEST_F(BenchFiles, AUsersRunMeasuresItsOwnTextBesideAnotherUsersFilesAndLeavesNothing) {
  const fs::path tmp = SharedTemporaryFolder(true);
  const std::set<std::string> before = Names(tmp);
  const brev_testing::RunResult ran = Bench(tmp);
  if (ran.err.find("needs") != std::string::npos) GTEST_SKIP() << ran.err;
  EXPECT_EQ(ran.status, 0) << ran.err;
  // Hunspell read the novel: hundreds of distinct words, not root's one.
  std::smatch found;
  ASSERT_TRUE(std::regex_search(
      ran.out, found, std::regex("distinct reported words: ours [0-9]+, hunspell ([0-9]+)")))
      << ran.out;
  EXPECT_GT(std::stoi(found[1]), 50) << ran.out;
  EXPECT_EQ(Names(tmp), before) << "the run's files are removed, root's are left";
}

TEST_F(BenchFiles, InATemporaryFolderAnotherUserCouldChangeItCannotMeasureAndFails) {
  const fs::path tmp = SharedTemporaryFolder(false);
  const std::set<std::string> before = Names(tmp);
  const brev_testing::RunResult ran = Bench(tmp);
  if (ran.err.find("needs") != std::string::npos) GTEST_SKIP() << ran.err;
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_NE(ran.err.find("could not measure BM_CheckProse/1"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("the temporary folder is refused"), std::string::npos) << ran.err;
  EXPECT_EQ(Names(tmp), before);
}

}  // namespace
