// check_demo's private folder, end to end: it is made only in a TMPDIR that no other user can
// change, and everything it holds is the user's alone whatever the umask, so that the engine
// finds its folders as its own. check_demo runs as its own process, in folders of each test's
// own, as the user and, where root can take another user, as a user who is not root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"
#include "standins/testenv/run_to_end.h"

namespace {

namespace fs = std::filesystem;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

class CheckDemoFolder : public brev_testing::RunFoldersTest {
 protected:
  // A folder under the test's own, with the owner and mode given.
  fs::path Folder(const std::string& relative, uid_t owner, mode_t mode) {
    const fs::path path = root_ / relative;
    fs::create_directories(path);
    EXPECT_EQ(chown(path.c_str(), owner, getegid()), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }
};

// The run's folder is made only in a TMPDIR that no other user can change: one open to all
// without the sticky bit, one in a folder open to all, or another user's link, is refused with
// the reason before anything is made there, and nothing is checked; a TMPDIR that is not there
// is named, and so is one reached through more links than the system follows in one lookup.
// One open to all with the sticky bit, as /tmp, takes it, and so does one reached through as
// many links as the system follows: what the engine then opens in the run's folder (through a
// link of its own too) is within the system's bound.
TEST_F(CheckDemoFolder, ItIsMadeOnlyWhereNoOtherUserCanChangeIt) {
  const bool root = geteuid() == 0;
  const fs::path open = Folder("work/open", geteuid(), 0777);
  const fs::path above = Folder("work/above", geteuid(), 0777);
  const fs::path inOpen = Folder("work/above/tmp", geteuid(), 0700);
  const fs::path sticky = Folder("work/sticky", geteuid(), 01777);
  const fs::path theirLink = root_ / "work" / "their-link";
  ASSERT_EQ(symlink(sticky.c_str(), theirLink.c_str()), 0);
  if (root) {
    ASSERT_EQ(lchown(theirLink.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
  }
  // A name with a backslash, and the folders another user made where it would split.
  const fs::path backslash = Folder("work/tmp\\x", geteuid(), 0700);
  const fs::path split = Folder("work/tmp/x/sub", geteuid(), 0700);
  std::string shown = backslash.string();  // as the terminal is shown it: doubled
  shown.replace(shown.find('\\'), 1, "\\\\");
  std::ofstream(root_ / "work" / "t.txt") << "teh\n";
  // links/l0 -> l1 -> ... -> l40 -> real: from l1, the 40 links the system follows at most.
  Folder("work/links/real", geteuid(), 0700);
  const fs::path links = fs::canonical(root_ / "work" / "links");
  for (int i = 0; i <= 40; ++i) {
    const std::string next = i < 40 ? "l" + std::to_string(i + 1) : "real";
    ASSERT_EQ(symlink(next.c_str(), (links / ("l" + std::to_string(i))).c_str()), 0);
  }
  const struct {
    const char* what;
    fs::path tmp;
    std::string err;  // "" when the text is checked
  } cases[] = {
      {"sticky", sticky, ""},
      {"open to all", open,
       "check-demo: the temporary folder is refused: others may write into it and it has no "
       "sticky bit: " +
           open.string() + "\n"},
      {"in a folder open to all", inOpen,
       "check-demo: the temporary folder is refused: others may write into " +
           fs::canonical(above).string() +
           " on its way and it has no sticky bit: " + inOpen.string() + "\n"},
      {"another user's link", theirLink,
       root ? "check-demo: the temporary folder is refused: it is another user's link: " +
                  theirLink.string() + "\n"
            : ""},
      {"a backslash in its name", backslash,
       "check-demo: the temporary folder is refused: its name holds a backslash: " + shown + "\n"},
      {"a backslash on its way", backslash / "sub",
       "check-demo: the temporary folder is refused: the name of " + shown +
           " on its way holds a backslash: " + shown + "/sub\n"},
      {"missing", root_ / "work" / "none",
       "check-demo: the temporary folder does not exist: " + (root_ / "work" / "none").string() +
           "\n"},
      {"through 40 links", links / "l1", ""},
      {"through 41 links", links / "l0",
       "check-demo: the temporary folder cannot be reached: too many links on its way, up to " +
           (links / "l40").string() + ": " + (links / "l0").string() + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const brev_testing::RunResult r =
        brev_testing::RunToEnd({CHECK_DEMO, "t.txt"}, InFolders({"TMPDIR=" + c.tmp.string()}));
    if (c.err.empty()) {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.out.rfind("1:1\tteh\tMot inconnu.", 0), 0u) << r.out;
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.out, "");
    }
    std::error_code unreachable;
    if (fs::exists(c.tmp, unreachable)) {
      EXPECT_TRUE(fs::is_empty(c.tmp));
    }
  }
  EXPECT_EQ(Entries(root_ / "work" / "above"), std::vector<std::string>{"tmp"});
  EXPECT_TRUE(fs::is_empty(backslash));
  EXPECT_TRUE(fs::is_empty(split));
  EXPECT_TRUE(fs::is_empty(links / "real"));
}

// Runs check_demo under the umask over standard input, its TMPDIR and call log in folder, and
// looks at its private folder while it runs, once the engine has logged its check of the first
// paragraph: the folder and every folder in it are the user's alone (0700), the engine's script
// 0600. What is wrong, or "" when all is well and the text was checked.
std::string PrivateWhateverTheUmask(const fs::path& folder, mode_t mask) {
  const fs::path tmp = folder / "tmp", log = folder / "calls.log";
  std::error_code ignored;
  fs::create_directories(tmp, ignored);
  std::ostringstream wrong;
  brev_testing::RunOptions options = brev_testing::RunIn(folder, {"TMPDIR=" + tmp.string()});
  options.input = "teh\n\n";
  options.whileWaiting = [&](pid_t, const fs::path&) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadFile(log).find("mEL teh ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::vector<std::string> made = Entries(tmp);
    if (made.size() != 1) {
      wrong << made.size() << " folders in TMPDIR while it runs; ";
      return;
    }
    const fs::path run = tmp / made.front();
    auto mode = [](const fs::path& p) {
      struct stat st {};
      return lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
    };
    if (mode(run) != 0700) wrong << run << " is " << std::oct << mode(run) << std::dec << "; ";
    if (mode(run / "script") != 0600)
      wrong << "the script is " << std::oct << mode(run / "script") << std::dec << "; ";
    for (const auto& entry : fs::recursive_directory_iterator(run, ignored)) {
      if (entry.symlink_status().type() == fs::file_type::directory && mode(entry.path()) != 0700)
        wrong << entry.path() << " is " << std::oct << mode(entry.path()) << std::dec << "; ";
    }
  };
  const mode_t was = umask(mask);
  const brev_testing::RunResult r =
      brev_testing::RunToEnd({CHECK_DEMO, "--log", log.string(), "-"}, options);
  umask(was);
  if (r.status != 1 || r.out.rfind("1:1\tteh\tMot inconnu.", 0) != 0)
    wrong << "status " << r.status << ": " << r.out << r.err;
  if (!fs::is_empty(tmp, ignored)) wrong << "left in TMPDIR";
  return wrong.str();
}

// Every folder the run makes is the user's alone and its script too, whatever the umask: under
// 002 (the umask of a user with a private group, who is not root), 000 or 077 as under 022, the
// engine finds its folders as its own, and the text is checked.
TEST_F(CheckDemoFolder, WhatItHoldsIsTheUsersAloneWhateverTheUmask) {
  for (const mode_t mask : {0022, 0002, 0000, 0077}) {
    const fs::path folder = root_ / "work" / ("umask-" + std::to_string(mask));
    fs::create_directories(folder);
    EXPECT_EQ(PrivateWhateverTheUmask(folder, mask), "") << "umask " << std::oct << mask;
  }
  if (geteuid() != 0) return;
  // As a user who is not root.
  for (const mode_t mask : {0022, 0002}) {
    const fs::path folder = root_ / "work" / ("other-" + std::to_string(mask));
    fs::create_directories(folder);
    ASSERT_EQ(chown(folder.c_str(), brev_testing::kOtherUser, brev_testing::kOtherGroup), 0);
    const brev_testing::PassageTo passage(folder);
    const int step = brev_testing::AsOtherUser([&] {
      const std::string wrong = PrivateWhateverTheUmask(folder, mask);
      std::ofstream(folder / "wrong") << wrong;
      return wrong.empty();
    });
    EXPECT_EQ(step, brev_testing::kStepTrue)
        << "umask " << std::oct << mask << ": " << ReadFile(folder / "wrong");
  }
}

}  // namespace
