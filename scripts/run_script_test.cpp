// run.sh on this build, beyond its command line (scripts_test.cpp): a start that fails is shown
// with its balloon, the folders it makes are the user's alone whatever the umask, and --keep
// prints what the README shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scripts/script_test_support.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/run_to_end.h"

namespace {

namespace fs = std::filesystem;
using script_testing::Ran;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

mode_t ModeOf(const fs::path& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Ends every process whose program lies in the folder (what run.sh --keep left running).
void EndProgramsIn(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe.string().rfind(folder.string() + "/", 0) == 0) kill(std::stoi(name), SIGKILL);
  }
}

// run.sh as the user runs it, with the changes given, in a scratch folder.
Ran RunScript(const std::string& arguments, const std::string& scratch,
              const std::vector<std::string>& changes = {}, const std::string& mask = "022") {
  brev_testing::RunOptions options = brev_testing::RunIn(scratch, changes);
  options.seconds = 120;
  return brev_testing::RunToEnd(
      {"/bin/bash", "-c",
       "umask " + mask + " && bash '" BREV_SOURCE_DIR "/scripts/run.sh' --no-setup --build '" +
           std::string(BREV_BUILD_FOLDER) + "' " + arguments},
      options);
}

// A temporary folder so deep that the menu host's local sockets cannot be named below it (their
// paths have at most 107 bytes): its start fails, and run.sh names the balloon that says so.
// What it made there is removed.
TEST(RunScriptOnTheBuild, AStartThatFailsIsShownWithTheBalloonThatSaysWhy) {
  const std::string scratch = script_testing::NewFolder("run-fails");
  const fs::path deep = fs::path(scratch) / std::string(80, 'd');
  fs::create_directories(deep);
  ASSERT_EQ(chmod(deep.c_str(), 0700), 0);
  const Ran ran = RunScript("", scratch, {"TMPDIR=" + deep.string()});
  const std::string balloon =
      "Erreur au lancement: Brevoran Menu a rencontr\xC3\xA9 une erreur pendant son lancement "
      "(11).";
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, "run.sh: the menu host could not start: " + balloon + "\n");
  EXPECT_TRUE(Has(ran.out, "  screen: [BrevoranMenu] balloon: " + balloon + "\n")) << ran.out;
  EXPECT_TRUE(fs::is_empty(deep));
  fs::remove_all(scratch);
}

// A temporary folder that another user could change (open to all without the sticky bit, or
// reached through such a folder or another user's link) is refused before anything is made in
// it, with the reason: the private copy is made there by name.
TEST(RunScriptOnTheBuild, ATemporaryFolderAnotherUserCouldChangeIsRefused) {
  const std::string scratch = script_testing::NewFolder("run-tmp");
  const fs::path open = fs::path(scratch) / "open", inside = open / "inside";
  fs::create_directories(inside);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  for (const fs::path& tmp : {open, inside}) {
    SCOPED_TRACE(tmp);
    const Ran ran = RunScript("", scratch, {"TMPDIR=" + tmp.string()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "run.sh: the temporary folder is refused: others may write into it and it "
                       "has no sticky bit: " + open.string() + "\n");
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(fs::is_empty(inside));
  }
  fs::remove_all(scratch);
}

// Under umask 002 every folder run.sh makes is the user's alone, its files too; --keep then
// prints what the README shows, with the README's run folder, tree and process.
TEST(RunScriptOnTheBuild, KeepPrintsWhatTheReadmeShowsAndItsFoldersAreTheUsersAlone) {
  const std::string scratch = script_testing::NewFolder("run-keep");
  const Ran ran = RunScript("--keep", scratch, {}, "002");
  std::smatch kept;
  const bool found = std::regex_search(
      ran.out, kept,
      std::regex("\n== BrevoranMenu keeps running \\(process ([0-9]+)\\) on (.*)\n"));
  ASSERT_TRUE(found) << ran.out << ran.err;
  const fs::path work = kept[2].str();
  EndProgramsIn(work);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");

  for (const fs::path& p : {work, work / "run", work / "data", work / "tmp", work / "sample"})
    EXPECT_EQ(ModeOf(p), 0700u) << p;
  for (const auto& entry : fs::recursive_directory_iterator(work / "sample")) {
    if (entry.is_directory()) {
      EXPECT_EQ(ModeOf(entry.path()), 0700u) << entry.path();
    }
  }
  for (const fs::path& p : {work / "engine.log", work / "screen.txt"})
    EXPECT_EQ(ModeOf(p), 0600u) << p;

  // As the README shows it.
  std::string printed = ran.out.substr(ran.out.find("== BrevoranMenu keeps running"));
  auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t at = printed.find(from); at != std::string::npos;
         at = printed.find(from, at + to.size()))
      printed.replace(at, from.size(), to);
  };
  replace(std::string(BREV_BUILD_FOLDER), "/home/you/brevoran/build");
  replace(work.string(), "/tmp/brevoran-run-XXXXXX");
  replace("(process " + kept[1].str() + ")", "(process 4242)");
  std::istringstream readme(script_testing::ReadAll(BREV_SOURCE_DIR "/README.md"));
  std::string shown;
  bool in = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.rfind("    == BrevoranMenu keeps running", 0) == 0) in = true;
    if (in && line.rfind("    ", 0) != 0) break;
    if (in) shown += line.substr(4) + "\n";
  }
  EXPECT_EQ(printed, shown);
  fs::remove_all(work);
  fs::remove_all(scratch);
}

}  // namespace
