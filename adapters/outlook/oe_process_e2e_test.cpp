// NetAdapter.dll across real processes in the simulated Outlook Express: the menu host on a
// private copy of the sample installation publishes the integration data and owns its
// invisible window; msimn.exe integrates itself from that data, plays a scenario (compose an
// HTML message, drop the product button's menu, choose the check, close the window, quit)
// and writes a transcript, which the test reads with the engine's log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "menuhost/program_test_support.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/kernel/kernel_test.h"
#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"

namespace {

namespace fs = std::filesystem;

[[maybe_unused]] auto* const gFolders = brev_testing::InstallPrivateFolders();

std::vector<std::string> Lines(const fs::path& p) {
  std::vector<std::string> out;
  std::istringstream in(program_testing::ReadFile(p));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The index of the first line at or after `from` that starts with prefix, or -1.
int IndexOf(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  for (int i = std::max(from, 0); i < int(lines.size()); ++i)
    if (lines[size_t(i)].rfind(prefix, 0) == 0) return i;
  return -1;
}

// The lines after the step's own line up to the next step.
std::vector<std::string> StepLines(const std::vector<std::string>& lines, int step) {
  const int at = IndexOf(lines, "step " + std::to_string(step) + " ");
  std::vector<std::string> out;
  if (at < 0) return out;
  for (size_t i = size_t(at) + 1; i < lines.size() && lines[i].rfind("step ", 0) != 0; ++i)
    out.push_back(lines[i]);
  return out;
}

std::vector<std::string> WithPrefix(const std::vector<std::string>& lines,
                                    const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// A band line: "band F.I LEFT..RIGHT KIND ...".
struct Band {
  int left = -1, right = -1;
  std::string kind, rest;
};
Band ParseBand(const std::string& line) {
  Band b;
  std::istringstream in(line);
  std::string word, id, span;
  in >> word >> id >> span >> b.kind;
  std::getline(in, b.rest);
  const size_t dots = span.find("..");
  if (dots != std::string::npos) {
    b.left = std::stoi(span.substr(0, dots));
    b.right = std::stoi(span.substr(dots + 2));
  }
  return b;
}

class OutlookExpressProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = fs::path(gFolders->root()) / ("oe" + std::to_string(++n));
    runtime_ = std::getenv("XDG_RUNTIME_DIR");
    sample_ = MakeSession(root_);
    // The HTML engine of the system folder, for the client's editor and the adapter's view.
    setenv("BREVORAN_SYSTEM_DIR", HTMLDOC_DIR, 1);
    InstallBrowser();
  }

  // The browser version the adapter asks for, in the registry of the current runtime folder.
  static void InstallBrowser() {
    kernel::test::SetRegistryString(
        kernel::kHKeyLocalMachine, "Software\\Microsoft\\Internet Explorer", "Version", "6.0.2900");
  }

  void TearDown() override {
    programs_.EndAll();
    for (const fs::path& copy : copies_) program_testing::EndProcessesOfCopy(copy);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    unsetenv("BREVORAN_ENGINE_SCRIPT");
    unsetenv("BREVORAN_ENGINE_LOG");
    unsetenv("BREVORAN_SYSTEM_DIR");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A session in the folder: a copy of the sample installation (with the engine that has the
  // title bitmaps the product's button shows), the engine's script and log; entered.
  fs::path MakeSession(const fs::path& folder) {
    const fs::path sample = sample_installation::CopyTo(folder / "sample");
    fs::copy_file(ENGINE_TITLES_PATH, sample / "BrevMoteur.dll",
                  fs::copy_options::overwrite_existing);
    std::ofstream(folder / "script.txt") << "glXR.8 0x454E47\n[doc table]\nHelo Hello\n";
    copies_.push_back(sample);
    Enter(folder, false);
    return sample;
  }

  // Makes the session's the environment of what starts next (and of the test's own calls);
  // with ownRuntime, its own runtime folder too (with its own registry).
  void Enter(const fs::path& folder, bool ownRuntime) {
    setenv("BREVORAN_ENGINE_SCRIPT", (folder / "script.txt").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (folder / "engine.log").c_str(), 1);
    if (!ownRuntime) return;
    fs::create_directories(folder / "run");
    fs::permissions(folder / "run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);
    InstallBrowser();
  }

  int WaitExit(pid_t pid) { return programs_.WaitExit(pid, 30); }

  pid_t StartMenuHost() { return StartMenuHost(sample_); }
  pid_t StartMenuHost(const fs::path& sample) {
    const pid_t pid = programs_.Spawn({(sample / "Integrateur" / "BrevoranMenu.exe").string()});
    EXPECT_TRUE(program_testing::WaitFor(program_testing::MenuHookReady, 30));
    return pid;
  }

  void StopMenuHost(pid_t menu) {
    ipc_peer::Record exit;
    exit.Text("_msgName", "exit").Int32("options", 1);
    EXPECT_EQ(ipc_peer::Call(program_testing::kMenuServer, exit, nullptr), 0);
    EXPECT_EQ(WaitExit(menu), 0);
  }

  // Starts msimn.exe on the scenario, its transcript in the folder.
  pid_t StartClient(const fs::path& folder, const std::string& scenario) {
    std::ofstream(folder / "scenario.txt", std::ios::binary) << scenario;
    return programs_.Spawn(
        {MSIMN_PATH, (folder / "scenario.txt").string(), (folder / "transcript.txt").string()});
  }

  // Runs msimn.exe on the scenario: its exit status; the transcript in transcript_.
  int RunClient(const std::string& scenario) {
    const int status = WaitExit(StartClient(root_, scenario));
    transcript_ = Lines(root_ / "transcript.txt");
    return status;
  }

  fs::path root_, sample_;
  std::string runtime_;
  std::vector<fs::path> copies_;
  program_testing::StartedPrograms programs_;
  std::vector<std::string> transcript_;
};

TEST_F(OutlookExpressProcesses, ButtonBesideTheMenuBarChecksTheHtmlMessageAndGoesWithItsWindow) {
  const pid_t menu = StartMenuHost();
  const int status = RunClient(
      "integrate\n"
      "compose <p>Helo Jean :-)</p><p>Ecris a jean@ex.fr<img src=\"s.png\">merci</p>\n"
      "choose V\\xE9rifier\n"
      "drop\n"
      "wait-log mail check \n"
      "close\n"
      "quit\n");
  const std::string shown = testing::PrintToString(transcript_);
  EXPECT_EQ(status, 0) << shown;

  // IA answered 0; the main window got the product's band right of its menu band, before
  // the plain one.
  const auto integrated = StepLines(transcript_, 1);
  ASSERT_FALSE(integrated.empty()) << shown;
  EXPECT_EQ(integrated[0], "ia 0");
  const auto mainBands = WithPrefix(integrated, "band 1.");
  ASSERT_EQ(mainBands.size(), 3u) << shown;
  const Band menuBand = ParseBand(mainBands[0]);
  const Band product = ParseBand(mainBands[1]);
  EXPECT_EQ(menuBand.kind, "menu");
  EXPECT_EQ(menuBand.rest, " \"Fichier\" drop-down \"Edition\" drop-down");
  EXPECT_EQ(product.kind, "other");
  EXPECT_EQ(product.rest.rfind(" \"", 0), 0u) << "one button: the product's name";
  EXPECT_NE(product.rest.find("Scribane"), std::string::npos) << mainBands[1];
  EXPECT_NE(product.rest.find("\" drop-down image 0"), std::string::npos) << mainBands[1];
  const Band plain = ParseBand(mainBands[2]);
  EXPECT_EQ(plain.kind, "plain");
  EXPECT_GE(product.left, menuBand.right) << "the band lands right of the menu band";
  EXPECT_LE(product.right, plain.left) << "and left of the plain one";

  // The compose window made later got its own band, in the same place.
  const auto composed = StepLines(transcript_, 2);
  const auto noteBands = WithPrefix(composed, "band 2.");
  ASSERT_EQ(noteBands.size(), 3u) << shown;
  EXPECT_EQ(ParseBand(noteBands[1]).kind, "other");
  EXPECT_EQ(ParseBand(noteBands[1]).left, product.left);

  // The button dropped the product menu, the check was chosen in it.
  const auto dropped = WithPrefix(StepLines(transcript_, 4), "popup ");
  ASSERT_EQ(dropped.size(), 1u) << shown;
  EXPECT_NE(dropped[0].find("\"V\\xE9rifier\""), std::string::npos) << dropped[0];
  EXPECT_EQ(dropped[0].find(" -> 0"), std::string::npos) << "an item was chosen";

  // The message is corrected, its image kept.
  const auto checked = StepLines(transcript_, 5);
  EXPECT_NE(std::find(checked.begin(), checked.end(),
                      "text 2 \"Hello Jean :-)\\x0D\\x0AEcris a jean@ex.frmerci\""),
            checked.end())
      << shown;
  const auto html = WithPrefix(checked, "html 2 ");
  ASSERT_EQ(html.size(), 1u);
  EXPECT_NE(html[0].find("<img src=\"s.png\">"), std::string::npos) << html[0];
  EXPECT_TRUE(WithPrefix(checked, "question ").empty()) << shown;
  const auto engine = Lines(root_ / "engine.log");
  EXPECT_EQ(WithPrefix(engine, "mail check "), std::vector<std::string>{"mail check document 0"});
  EXPECT_TRUE(WithPrefix(engine, "alXR").empty()) << testing::PrintToString(engine);

  // Closing the compose window: its band count, asked for while it closes, no longer counts
  // the product's band; the main window keeps its own.
  const auto closed = StepLines(transcript_, 6);
  ASSERT_FALSE(closed.empty()) << shown;
  EXPECT_EQ(closed[0], "closing 2 bands 2");
  const auto leftBands = WithPrefix(closed, "band 2.");
  ASSERT_EQ(leftBands.size(), 2u) << shown;
  EXPECT_EQ(ParseBand(leftBands[0]).kind, "menu");
  EXPECT_EQ(ParseBand(leftBands[1]).kind, "plain");
  EXPECT_TRUE(WithPrefix(closed, "frame 2 ").empty()) << "the window is gone";
  EXPECT_EQ(WithPrefix(closed, "band 1.").size(), 3u) << shown;

  StopMenuHost(menu);
}

// Two clients at once, each beside its own menu host in its own runtime folder: each
// integrates from its own session's block (its own installation copy) and is checked by its
// own engine, with nothing crossing over.
TEST_F(OutlookExpressProcesses, TwoClientsInTheirOwnRuntimeFoldersAtOnce) {
  const fs::path folders[2] = {root_ / "first", root_ / "second"};
  const std::string names[2] = {"Jean", "Marie"};
  pid_t menus[2] = {}, clients[2] = {};
  for (int i = 0; i < 2; ++i) {
    const fs::path sample = MakeSession(folders[i]);
    Enter(folders[i], true);
    menus[i] = StartMenuHost(sample);
  }
  for (int i = 0; i < 2; ++i) {
    Enter(folders[i], true);
    clients[i] = StartClient(folders[i], "integrate\ncompose <p>Helo " + names[i] +
                                             "</p>\nchoose V\\xE9rifier\ndrop\n"
                                             "wait-log mail check \nquit\n");
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(WaitExit(clients[i]), 0);
    const auto transcript = Lines(folders[i] / "transcript.txt");
    EXPECT_EQ(IndexOf(transcript, "ia 0"), 1) << testing::PrintToString(transcript);
    EXPECT_GE(
        IndexOf(transcript, "text 2 \"Hello " + names[i] + "\"", IndexOf(transcript, "step 5 ")), 0)
        << testing::PrintToString(transcript);
    const auto engine = Lines(folders[i] / "engine.log");
    EXPECT_EQ(WithPrefix(engine, "mail check "), std::vector<std::string>{"mail check document 0"});
    Enter(folders[i], true);
    StopMenuHost(menus[i]);
  }
}

}  // namespace
