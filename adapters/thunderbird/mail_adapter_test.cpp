// MailAdapter.dll from the sample installation, loaded by the mail client stand-ins.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "menuhost/adapter_registry.h"
#include "menuhost/integration_data.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/sample/sample_installation.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kPointerName[] = "mailcheck@brevoran.invalid";

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class MailAdapterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "mailadapter.XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    for (const char* d : {"data/Thunderbird/Profiles/x1.default", "run", "tmp"}) {
      fs::create_directories(root_ / d);
    }
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(root_ / "data/Thunderbird/profiles.ini")
        << "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=default\r\n"
           "IsRelative=1\r\nPath=Profiles/x1.default\r\nDefault=1\r\n";
    pointer_ = root_ / "data/Thunderbird/Profiles/x1.default/extensions" / kPointerName;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Starts the client program on the sample's adapter, with the sample's adapters folder
  // unless another is given; answers its process id.
  pid_t Start(const char* client, const fs::path& adaptersFolder = {}) {
    const fs::path adapters = sample_installation::Folder() / "Adaptateurs";
    const std::string dll = (adapters / "MailAdapter.dll").string();
    const std::string folder = adaptersFolder.empty() ? adapters.string() : adaptersFolder.string();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "XDG_", 4) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0) {
        env.push_back(*e);
      }
    }
    env.push_back("XDG_DATA_HOME=" + (root_ / "data").string());
    env.push_back("XDG_RUNTIME_DIR=" + (root_ / "run").string());
    env.push_back("TMPDIR=" + (root_ / "tmp").string());
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {const_cast<char*>(client), const_cast<char*>(dll.c_str()),
                               const_cast<char*>(folder.c_str()), nullptr};
    // What it says goes to a file of the test's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (root_ / "client.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, client, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  int Run(const char* client) { return Wait(Start(client)); }

  // The pointer content for one of the sample's extension versions.
  static std::string Expected(const char* version) {
    const fs::path folder = sample_installation::Folder() / "Adaptateurs" / "MailAdapter";
    std::string text = "Z:";
    for (char c : folder.string()) text += c == '/' ? std::string("\\\\") : std::string(1, c);
    return text + "\\\\" + version;
  }

  fs::path root_, pointer_;
};

TEST_F(MailAdapterRun, EachClientVersionGetsItsExtension) {
  ASSERT_EQ(Run(MAIL_CLIENT_2), 0);
  EXPECT_EQ(Read(pointer_), Expected("v2"));

  // A second run with the same client leaves the file alone.
  const auto old = fs::last_write_time(pointer_) - std::chrono::hours(2);
  fs::last_write_time(pointer_, old);
  ASSERT_EQ(Run(MAIL_CLIENT_2), 0);
  EXPECT_EQ(fs::last_write_time(pointer_), old);

  // The newer client rewrites it, and the older one writes (and cuts) it back.
  ASSERT_EQ(Run(MAIL_CLIENT_3), 0);
  EXPECT_EQ(Read(pointer_), Expected("v3"));
  std::ofstream(pointer_, std::ios::binary | std::ios::app) << "-stale-tail-of-another-install";
  ASSERT_EQ(Run(MAIL_CLIENT_2), 0);
  EXPECT_EQ(Read(pointer_), Expected("v2"));
}

TEST_F(MailAdapterRun, TwoClientsAtOnceLeaveOneWholeContent) {
  for (int round = 0; round < 5; ++round) {
    const pid_t a = Start(MAIL_CLIENT_2);
    const pid_t b = Start(MAIL_CLIENT_3);
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);
    const std::string content = Read(pointer_);
    EXPECT_TRUE(content == Expected("v2") || content == Expected("v3")) << content;
  }
}

// The adapters folder is handed to the adapter as a Windows-style path, which would read a POSIX
// name holding a backslash as two names: the client's own folder "v\x" would become v/x, where
// another user's extension versions would be chosen and named in the profile's pointer file.
// Such a folder is refused and said so; the profile is left alone.
TEST_F(MailAdapterRun, AnAdaptersFolderWithABackslashInANameIsRefused) {
  const fs::path sample = sample_installation::Folder() / "Adaptateurs" / "MailAdapter";
  const struct {
    fs::path folder, split;
    std::string why;
  } cases[] = {
      {root_ / "v\\x" / "Adaptateurs", root_ / "v" / "x" / "Adaptateurs",
       "the name of " + (root_ / "v\\\\x").string() + " on its way holds a backslash"},
      {root_ / "Adapt\\x", root_ / "Adapt" / "x", "its name holds a backslash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    for (const fs::path& folder : {c.folder, c.split}) {
      fs::create_directories(folder);
      fs::copy(sample, folder / "MailAdapter", fs::copy_options::recursive);
    }
    EXPECT_EQ(Wait(Start(MAIL_CLIENT_3, c.folder)), 2);
    std::string shown;
    for (char ch : c.folder.string())
      shown += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
    EXPECT_EQ(Read(root_ / "client.err"),
              "Thunderbird.exe: the adapters folder is refused: " + c.why + ": " + shown + "\n");
    EXPECT_FALSE(fs::exists(pointer_));
  }
}

TEST(MailAdapterRegistration, TheMenuHostFindsItForTheClient) {
  SysPath* folder = PATH_FromNative((sample_installation::Folder() / "Adaptateurs").c_str());
  ASSERT_NE(folder, nullptr);
  IntegrationData* block = INTEG_NewData();
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(ADREG_ReadAdapters(folder, &block), kIntegDataOk);
  PATH_Free(folder);
  bool listed = false;
  for (int32_t i = 0; i < INTEG_AdapterCount(block); ++i) {
    AdapterEntry entry{};
    ASSERT_TRUE(INTEG_GetAdapter(block, i, &entry));
    if (std::strcmp(entry.fileName, "MailAdapter.dll") == 0) {
      listed = true;
      EXPECT_EQ(entry.adapterFlags, 8u);
    }
  }
  EXPECT_TRUE(listed);

  for (const char* client : {MAIL_CLIENT_2, MAIL_CLIENT_3}) {
    HostDescription host{};
    std::snprintf(host.path, sizeof host.path, "%s", client);
    host.version = client == std::string(MAIL_CLIENT_2) ? 0x20000 : 0x30001;
    std::snprintf(host.identity, sizeof host.identity, "Thunderbird");
    AdapterEntry found{};
    ASSERT_EQ(INTEG_FindAdapterForHost(block, &host, &found), kIntegDataOk) << client;
    EXPECT_STREQ(found.fileName, "MailAdapter.dll");
  }
  INTEG_FreeData(block);
}

}  // namespace
