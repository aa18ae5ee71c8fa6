// run.sh on this build, beyond its command line (scripts_test.cpp): a start that fails is shown
// with its balloon, the folders it makes are the user's alone whatever the umask, and --keep
// prints what the README shows.
#include <gtest/gtest.h>
#include <pwd.h>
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
#include "standins/testenv/other_user.h"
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

// The processes whose program lies in the folder.
std::vector<pid_t> ProgramsIn(const fs::path& folder) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe.string().rfind(folder.string() + "/", 0) == 0) found.push_back(std::stoi(name));
  }
  return found;
}

// Ends every process whose program lies in the folder (what run.sh --keep left running).
void EndProgramsIn(const fs::path& folder) {
  for (pid_t pid : ProgramsIn(folder)) kill(pid, SIGKILL);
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
// reached through such a folder or another user's link, or one the user's own but for an access
// ACL entry) is refused before anything is made in it, with the reason: the private copy is made
// there by name. So is one that cannot be reached for a loop of links, or whose path holds a
// line feed.
TEST(RunScriptOnTheBuild, ATemporaryFolderAnotherUserCouldChangeIsRefused) {
  const std::string scratch = script_testing::NewFolder("run-tmp");
  const fs::path open = fs::path(scratch) / "open", inside = open / "inside";
  const fs::path acl = fs::path(scratch) / "acl", loop = fs::path(scratch) / "loop";
  fs::create_directories(inside);
  fs::create_directories(acl);
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod(acl.c_str(), 0700), 0);
  fs::create_directory_symlink("back", loop);
  fs::create_directory_symlink("loop", fs::path(scratch) / "back");
  // The first line names a folder of the user's, the whole path the one open to all.
  const fs::path own = fs::path(scratch) / "own";
  fs::create_directories(own.string() + "\n");
  const std::string feed = own.string() + "\n/../open";
  struct Case {
    fs::path tmp;
    std::string said;
  };
  std::vector<Case> cases = {
      {open, "others may write into it and it has no sticky bit: " + open.string()},
      {inside, "others may write into it and it has no sticky bit: " + open.string()},
      {loop, "too many links on its way: " + loop.string()},
      {feed, "its path holds a line feed: " + own.string() + "\\x0a/../open"},
  };
  const Ran set = script_testing::Bash(
      "setfacl -m u:" + std::to_string(brev_testing::kOtherUser) + ":rwx '" + acl.string() + "'",
      scratch);
  if (set.status == 0) {
    const passwd* other = getpwuid(brev_testing::kOtherUser);
    const std::string entry =
        "user:" +
        (other ? std::string(other->pw_name) : std::to_string(brev_testing::kOtherUser));
    cases.push_back({acl, "its access ACL lets " + entry + " write into it (setfacl -x " + entry +
                              " or setfacl -b mends that): " + acl.string()});
  } else {
    ADD_FAILURE() << "setfacl is missing or the file system takes no ACL (scripts/setup.sh "
                     "installs acl): the ACL case is left out";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmp);
    const Ran ran = RunScript("", scratch, {"TMPDIR=" + c.tmp.string()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_EQ(ran.err, "run.sh: the temporary folder is refused: " + c.said + "\n");
    EXPECT_EQ(ran.out, "");
    EXPECT_TRUE(fs::is_empty(inside));
    EXPECT_TRUE(fs::is_empty(acl));
  }
  fs::remove_all(scratch);
}

// A run that fails once the menu host is running ends every program it started from its
// private copy, whatever the temporary folder is called: a backslash or a bracket is no pattern,
// and links that lead to it (as many as the system follows in one lookup) are no other name for
// it. The build given holds the menu host without its installation: it starts, says in its
// balloon that its configuration is missing, and waits.
TEST(RunScriptOnTheBuild, WhatAFailedRunStartedIsEndedWhateverItsFolderIsCalled) {
  const std::string scratch = fs::canonical(script_testing::NewFolder("run-odd")).string();
  const fs::path odd = fs::path(scratch) / "back\\slash [x]*?", build = fs::path(scratch) / "build";
  fs::create_directories(odd);
  ASSERT_EQ(chmod(odd.c_str(), 0700), 0);
  // linked/l1 -> l2 -> ... -> l40 -> the odd folder: the 40 links the system follows at most.
  const fs::path linked = fs::path(scratch) / "linked";
  fs::create_directories(linked);
  for (int i = 1; i <= 40; ++i) {
    const fs::path next = i < 40 ? fs::path("l" + std::to_string(i + 1)) : odd;
    fs::create_directory_symlink(next, linked / ("l" + std::to_string(i)));
  }
  const fs::path real = BREV_BUILD_FOLDER;
  fs::create_directories(build / "sample" / "Integrateur");
  fs::copy_file(real / "sample" / "Integrateur" / "BrevoranMenu.exe",
                build / "sample" / "Integrateur" / "BrevoranMenu.exe");
  for (const char* tool : {"standins/menuclient/brevmenu-client", "standins/winsys/brevdesk"}) {
    fs::create_directories((build / tool).parent_path());
    fs::create_symlink(real / tool, build / tool);
  }
  for (const fs::path& tmp : {odd, linked / "l1"}) {
    SCOPED_TRACE(tmp);
    // In a session of its own, so that what it leaves is not ended with the test's process
    // group.
    const Ran ran = brev_testing::RunToEnd(
        {"/bin/bash", "-c", "exec setsid -w /bin/bash \"$0\" --no-setup --build \"$1\"",
         BREV_SOURCE_DIR "/scripts/run.sh", build.string()},
        brev_testing::RunIn(scratch, {"TMPDIR=" + tmp.string()}));
    EXPECT_EQ(ran.status, 1) << ran.err;
    EXPECT_TRUE(Has(ran.err, "run.sh: the menu host could not start: Erreur au lancement: "))
        << ran.err;
    const std::vector<pid_t> left = ProgramsIn(scratch);
    EXPECT_TRUE(left.empty()) << left.size() << " programs left running, process " << left[0];
    EndProgramsIn(scratch);
    EXPECT_TRUE(fs::is_empty(odd));
  }
  fs::remove_all(scratch);
}

// The run's folder is filled by names that must be new: a link put in it in place of the
// sample's copy (here by a mktemp that plants one, as another user could have) is never
// followed, neither to copy into nor to run what it leads to.
TEST(RunScriptOnTheBuild, ALinkPutInTheRunsFolderIsNeverFollowed) {
  const std::string scratch = script_testing::NewFolder("run-link");
  const fs::path bin = fs::path(scratch) / "bin", theirs = fs::path(scratch) / "theirs";
  const fs::path tmp = fs::path(scratch) / "tmp", ran_theirs = fs::path(scratch) / "ran";
  fs::create_directories(bin);
  fs::create_directories(theirs / "Integrateur");
  fs::create_directories(tmp);
  ASSERT_EQ(chmod(tmp.c_str(), 0700), 0);
  const std::string program = (theirs / "Integrateur" / "BrevoranMenu.exe").string();
  std::ofstream(program) << "#!/bin/sh\ntouch '" << ran_theirs.string() << "'\n";
  fs::permissions(program, fs::perms::owner_all);
  const Ran real = script_testing::Bash("command -v mktemp", scratch);
  ASSERT_EQ(real.status, 0);
  std::ofstream(bin / "mktemp") << "#!/bin/sh\nmade=$('" << real.out.substr(0, real.out.find('\n'))
                                << "' \"$@\") || exit\nln -s '" << theirs.string()
                                << "' \"$made/sample\"\necho \"$made\"\n";
  fs::permissions(bin / "mktemp", fs::perms::owner_all);
  const Ran ran = RunScript("", scratch,
                            {"TMPDIR=" + tmp.string(), "PATH=" + bin.string() + ":" + getenv("PATH")});
  EXPECT_EQ(ran.status, 1);
  EXPECT_TRUE(Has(ran.err, "run.sh: the name sample is taken in the folder made for the run: " +
                               tmp.string() + "/brevoran-run-"))
      << ran.err;
  EXPECT_FALSE(fs::exists(ran_theirs)) << "their program ran";
  std::vector<std::string> inTheirs;
  for (const auto& entry : fs::recursive_directory_iterator(theirs))
    inTheirs.push_back(entry.path().string());
  EXPECT_EQ(inTheirs, std::vector<std::string>({(theirs / "Integrateur").string(), program}));
  EXPECT_TRUE(fs::is_empty(tmp));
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
