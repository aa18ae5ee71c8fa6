// Whether a group is one user's alone: said from the user database only where it can be listed
// in full, and kept while the database stays as it was.
#include "interfaces/private_group.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "standins/testenv/private_folders.h"
#include "standins/testenv/run_to_end.h"

namespace {

namespace fs = std::filesystem;

const auto* const g_folders = brev_testing::InstallPrivateFolders();

constexpr char kPasswd[] =
    "root:x:0:0::/root:/bin/sh\n"
    "me:x:1000:1000::/home/me:/bin/sh\n"
    "other:x:1001:1001::/home/other:/bin/sh\n";
constexpr char kGroup[] = "root:x:0:\nme:x:1000:\nother:x:1001:\n";

class PrivateGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = fs::path(g_folders->root()) / ("group" + std::to_string(++n));
    fs::create_directories(root_);
    db_.passwd = (root_ / "passwd").string();
    db_.group = (root_ / "group").string();
    db_.nsswitch = (root_ / "nsswitch.conf").string();
    db_.system = false;
    Write(db_.passwd, kPasswd);
    Write(db_.group, kGroup);
    Write(db_.nsswitch, "passwd: files\ngroup: files\n");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Replaces the file in one step, as the tools that edit the user database do.
  static void Write(const std::string& path, const std::string& text) {
    const std::string fresh = path + ".new";
    std::ofstream(fresh) << text;
    ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
  }
  fs::path root_;
  private_group::Database db_;
};

// Where a source need not list all its users (a directory service), a group whose known
// members are the user alone may have others: it is never found to be the user's alone.
TEST_F(PrivateGroup, NeverTheOwnersAloneWhereTheDatabaseCannotBeListedInFull) {
  struct Case {
    const char* label;
    const char* nsswitch;  // nullptr: no nsswitch.conf
    const char* passwd;    // nullptr: kPasswd
    bool alone;
  };
  const Case cases[] = {
      {"the files", "passwd: files\ngroup: files\n", nullptr, true},
      {"no nsswitch.conf", nullptr, nullptr, true},
      {"no line for the databases", "hosts: files dns\n", nullptr, true},
      {"the files and systemd", "passwd: files systemd\ngroup: files systemd\n", nullptr, true},
      {"compat", "passwd: compat\ngroup: compat\n", nullptr, true},
      {"a comment naming a directory", "passwd: files # ldap\ngroup:files\n", nullptr, true},
      {"users from a directory", "passwd: files ldap\ngroup: files\n", nullptr, false},
      {"groups from a directory", "passwd: files\ngroup: sss files\n", nullptr, false},
      {"supplementary groups from a directory", "passwd: files\ngroup: files\ninitgroups: ldap\n",
       nullptr, false},
      {"a directory after an action", "passwd: files [NOTFOUND=return] winbind\ngroup: files\n",
       nullptr, false},
      {"compat pulling users from a directory", "passwd: compat\ngroup: compat\n",
       "root:x:0:0::/root:/bin/sh\nme:x:1000:1000::/home/me:/bin/sh\n+@staff::::::\n", false},
  };
  for (const Case& c : cases) {
    if (c.nsswitch != nullptr) {
      Write(db_.nsswitch, c.nsswitch);
    } else {
      fs::remove(db_.nsswitch);
    }
    Write(db_.passwd, c.passwd != nullptr ? c.passwd : kPasswd);
    EXPECT_EQ(private_group::Uncached(db_, 1000, 1000), c.alone) << c.label;
  }
}

// The answer is kept while the database stays as it was, and looked for again once it changes.
TEST_F(PrivateGroup, AnAnswerIsKeptUntilTheDatabaseChanges) {
  private_group::Rule rule(db_);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(rule.IsOwnersAlone(1000, 1000));
  EXPECT_FALSE(rule.IsOwnersAlone(1000, 1001));
  EXPECT_EQ(rule.Looks(), 2u);  // one per group and owner

  // Another user listed in the group: it is no longer the user's alone.
  Write(db_.group, "root:x:0:\nme:x:1000:other\nother:x:1001:\n");
  EXPECT_FALSE(rule.IsOwnersAlone(1000, 1000));
  // Another user given the group as primary group.
  Write(db_.group, kGroup);
  EXPECT_TRUE(rule.IsOwnersAlone(1000, 1000));
  Write(db_.passwd, std::string(kPasswd) + "late:x:1002:1000::/home/late:/bin/sh\n");
  EXPECT_FALSE(rule.IsOwnersAlone(1000, 1000));
  Write(db_.passwd, kPasswd);
  EXPECT_TRUE(rule.IsOwnersAlone(1000, 1000));
  // A second line of the group's number, listing another user.
  Write(db_.group, std::string(kGroup) + "me-too:x:1000:other\n");
  EXPECT_FALSE(rule.IsOwnersAlone(1000, 1000));
  Write(db_.group, kGroup);
  // A directory named as a source.
  Write(db_.nsswitch, "passwd: files ldap\ngroup: files\n");
  EXPECT_FALSE(rule.IsOwnersAlone(1000, 1000));
  EXPECT_EQ(rule.Looks(), 8u);
}

// The kept answers serve every thread to the very end: a detached thread that looks a folder up
// while the process exits, after its static objects are destroyed, is answered as before (the
// sanitizers would see it reach what was freed). And a module unloaded takes what it kept along
// (the leak check would see it left behind).
TEST_F(PrivateGroup, TheKeptAnswersServeEveryThreadToTheEndAndGoWithTheirModule) {
  const fs::path folder = root_ / "shared";
  fs::create_directory(folder);
  ASSERT_EQ(chmod(folder.c_str(), 0770), 0);  // open to its group: the rule is asked
  struct Case {
    const char* label;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"a thread that looks while the process exits", {"at-exit", folder.string()}},
      {"a module unloaded", {"unload", PRIVATE_GROUP_MODULE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const brev_testing::RunResult ran = brev_testing::RunToEnd(
        brev_testing::CommandLine({PRIVATE_GROUP_HELPER}, c.args), brev_testing::RunIn(root_));
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    if (c.args[0] == "unload") {
      EXPECT_EQ(ran.out, "unloaded\n");
    } else {
      const size_t late = ran.out.find("late: ");
      ASSERT_NE(late, std::string::npos) << ran.out;
      EXPECT_EQ(ran.out.substr(0, late), "first: " + ran.out.substr(late + 6));
    }
  }
}

}  // namespace
