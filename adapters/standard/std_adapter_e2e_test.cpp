// The standard adapter end to end: the menu host on a private copy of the sample installation
// (its engine replaced by the kind-2 build), TextHost loading the installed StdAdapter.dll, and
// the user acting on TextHost's window from the test process. Each test has its own runtime,
// data and temporary folders and ends every process it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "menuhost/program_test_support.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_test.h"

namespace {

namespace fs = std::filesystem;
using namespace winsys;

auto* const gFolders = brev_testing::InstallPrivateFolders();

constexpr char kDocument[] = "Bonjour,\nJe suis al\xE9 au march\xE9.\n";

using program_testing::ReadFile;

// The adapter's steps cross three processes: a longer wait than the menu host's own tests.
bool WaitFor(const std::function<bool()>& done) { return program_testing::WaitFor(done, 30); }

std::vector<std::string> Lines(const fs::path& p) {
  std::vector<std::string> out;
  std::istringstream in(ReadFile(p));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The index of the first line at or after from that starts with prefix, or -1.
int IndexOf(const std::vector<std::string>& lines, const std::string& prefix, int from = 0) {
  for (int i = std::max(from, 0); i < int(lines.size()); ++i) {
    if (lines[size_t(i)].rfind(prefix, 0) == 0) return i;
  }
  return -1;
}

class StdAdapterEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = fs::path(gFolders->root()) / ("e2e" + std::to_string(++n));
    sample_ = sample_installation::CopyTo(root_ / "sample");
    fs::copy_file(ENGINE_KIND2_PATH, sample_ / "BrevMoteur.dll",
                  fs::copy_options::overwrite_existing);
    // The editor the menu host starts only logs what reaches it.
    fs::copy_file(EDITOR_STANDIN_PATH, sample_ / "Integrateur" / "BrevoranApp.exe",
                  fs::copy_options::overwrite_existing);
    std::ofstream(root_ / "script.txt") << "[doc table]\nal\xE9 all\xE9\n";
    setenv("BREVORAN_ENGINE_SCRIPT", (root_ / "script.txt").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (root_ / "engine.log").c_str(), 1);
    setenv("BREVORAN_EDITOR_LOG", (root_ / "editor.log").c_str(), 1);
    setenv("BREVORAN_RELOADER_LOG", (root_ / "reloader.log").c_str(), 1);
  }

  void TearDown() override {
    programs_.EndAll();
    // Also what the menu host started from the copy (its editor), should it not have ended.
    program_testing::EndProcessesOfCopy(sample_);
    unsetenv("BREVORAN_ENGINE_SCRIPT");
    unsetenv("BREVORAN_ENGINE_LOG");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  pid_t StartMenuHost() {
    const pid_t pid = programs_.Spawn({(sample_ / "Integrateur" / "BrevoranMenu.exe").string()});
    EXPECT_TRUE(WaitFor(program_testing::MenuHookReady));
    return pid;
  }

  // TextHost on one document file holding text; its log is host<n>.log.
  pid_t StartHost(int n, const std::string& text) {
    const fs::path doc = root_ / ("doc" + std::to_string(n) + ".txt");
    std::ofstream(doc, std::ios::binary) << text;
    return programs_.Spawn({TEXT_HOST_PATH, (sample_ / "Adaptateurs" / "StdAdapter.dll").string(), "820",
                  "0x400", HostLog(n).string(), doc.string()});
  }
  fs::path HostLog(int n) { return root_ / ("host" + std::to_string(n) + ".log"); }
  fs::path Document(int n) { return root_ / ("doc" + std::to_string(n) + ".txt"); }
  std::vector<std::string> EngineLog() { return Lines(root_ / "engine.log"); }
  bool EngineLogged(const std::string& prefix, int count = 1) {
    const auto lines = EngineLog();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) >= count;
  }
  bool HostLogged(int n, const std::string& prefix) {
    return IndexOf(Lines(HostLog(n)), prefix) >= 0;
  }

  // The product menu's title in the host's bar, as the user reads it.
  std::string ProductTitle(int n) {
    const auto lines = Lines(HostLog(n));
    const int at = IndexOf(lines, "menu title ");
    if (at < 0) return "";
    std::string shown;
    for (char c : lines[size_t(at)].substr(11))
      if (c != '&') shown += c;
    return shown;
  }

  // The host's main window of the process pid.
  static Window MainWindowOf(pid_t pid) {
    struct Search {
      pid_t pid;
      Window found;
    } search{pid, 0};
    EnumWindows(
        [](Window w, LParam data) -> int {
          auto* s = reinterpret_cast<Search*>(data);
          uint32_t owner = 0;
          GetWindowThreadProcessId(w, &owner);
          char name[64] = {};
          GetClassName(w, name, sizeof name);
          if (owner == uint32_t(s->pid) && std::string(name) == "TextHostMain") {
            s->found = w;
            return 0;
          }
          return 1;
        },
        reinterpret_cast<LParam>(&search));
    return search.found;
  }

  // Waits for the process to end: its exit status, or -1.
  int WaitExit(pid_t pid) { return programs_.WaitExit(pid, 20); }

  // Opens the host's document check: brought to the front, "Vérifier" chosen, two characters
  // typed at the start, "Appliquer" chosen.
  void CorrectAsTheUser(int n, Window main, int checksBefore) {
    // The host shows the product menu once the open has returned, and is ready after it.
    ASSERT_TRUE(WaitFor([&] { return HostLogged(n, "ready"); }));
    const std::string title = ProductTitle(n);
    ASSERT_NE(title, "");
    test::SetForeground(main);
    ASSERT_TRUE(test::RunMenuBarLoopByText(main, title, "V\xE9rifier"));
    ASSERT_TRUE(WaitFor([&] { return EngineLogged("check ", checksBefore + 1); }));
    test::TypeKey('X');
    test::TypeKey('Y');
    ASSERT_TRUE(WaitFor([&] {
      const auto lines = Lines(HostLog(n));
      return std::count_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("typed ", 0) == 0; }) == 2;
    }));
    ASSERT_TRUE(test::RunMenuBarLoopByText(main, title, "Appliquer"));
    ASSERT_TRUE(WaitFor([&] { return EngineLogged("apply ", checksBefore + 1); }))
        << testing::PrintToString(EngineLog()) << testing::PrintToString(Lines(HostLog(n)));
  }

  fs::path root_, sample_;
  program_testing::StartedPrograms programs_;
};

TEST_F(StdAdapterEndToEnd, CorrectionReachesHostDocument) {
  const pid_t menu = StartMenuHost();
  const pid_t host = StartHost(1, kDocument);
  ASSERT_TRUE(WaitFor([&] { return HostLogged(1, "notify 2 ") && EngineLogged("pDLL"); }));
  ASSERT_TRUE(WaitFor([&] { return MainWindowOf(host) != 0; }));
  const Window main = MainWindowOf(host);
  CorrectAsTheUser(1, main, 0);
  EXPECT_EQ(ReadFile(Document(1)), std::string("xy") + "Bonjour,\nJe suis all\xE9 au march\xE9.\n");

  // The host saw the open, the reads, the find's selection at the place the typing moved the
  // word to, and the replacement inside one correction sequence.
  const auto log = Lines(HostLog(1));
  const int start = IndexOf(log, "notify -21 ");
  const int goesOn = IndexOf(log, "notify 1 ", start);
  const int opened = IndexOf(log, "notify 2 ", goesOn);
  const int length = IndexOf(log, "request 4 ", opened);
  const int read = IndexOf(log, "request 5 ", length);
  const int select = IndexOf(log, "request 7 sub=2 ", read);
  const int begins = IndexOf(log, "notify 5 ", select);
  const int replace = IndexOf(log, "request 8 ", begins);
  const int ends = IndexOf(log, "notify 6 ", replace);
  for (int at : {start, goesOn, opened, length, read, select, begins, replace, ends})
    EXPECT_GE(at, 0) << testing::PrintToString(log);
  if (select >= 0) {
    EXPECT_NE(log[size_t(select)].find(" start=19 length=3"), std::string::npos);
  }
  if (replace >= 0) {
    EXPECT_NE(log[size_t(replace)].find(" start=19 length=3 text=all\xE9"), std::string::npos);
  }

  // Closing the window closes the adapter: the engine's session ends and the engine stops.
  const size_t before = EngineLog().size();
  EXPECT_TRUE(PostMessage(main, WM_CLOSE, 0, 0));
  EXPECT_EQ(WaitExit(host), 0);
  EXPECT_TRUE(HostLogged(1, "em close "));
  const auto engine = EngineLog();
  const std::vector<std::string> tail(engine.begin() + long(std::min(before, engine.size())),
                                      engine.end());
  const int fixr = IndexOf(tail, "fiXR 2");
  const int eepc = IndexOf(tail, "EEPC", fixr);
  EXPECT_GE(fixr, 0) << testing::PrintToString(tail);
  EXPECT_GE(eepc, 0);
  EXPECT_GE(IndexOf(tail, "FTPC", eepc), 0);

  ipc_peer::Record exit;
  exit.Text("_msgName", "exit").Int32("options", 1);
  EXPECT_EQ(ipc_peer::Call(program_testing::kMenuServer, exit, nullptr), 0);
  EXPECT_EQ(WaitExit(menu), 0);
}

// Two hosts at once, one menu host and one engine log: each document gets its own correction.
TEST_F(StdAdapterEndToEnd, TwoHostsCorrectedAtOnce) {
  const pid_t menu = StartMenuHost();
  const pid_t first = StartHost(1, kDocument);
  const pid_t second = StartHost(2, std::string("Il est al\xE9 loin.\n"));
  ASSERT_TRUE(WaitFor([&] { return HostLogged(1, "notify 2 ") && HostLogged(2, "notify 2 "); }));
  ASSERT_TRUE(WaitFor([&] { return MainWindowOf(first) != 0 && MainWindowOf(second) != 0; }));
  CorrectAsTheUser(1, MainWindowOf(first), 0);
  CorrectAsTheUser(2, MainWindowOf(second), 1);
  EXPECT_EQ(ReadFile(Document(1)), std::string("xy") + "Bonjour,\nJe suis all\xE9 au march\xE9.\n");
  EXPECT_EQ(ReadFile(Document(2)), std::string("xy") + "Il est all\xE9 loin.\n");
  for (pid_t host : {first, second}) {
    EXPECT_TRUE(PostMessage(MainWindowOf(host), WM_CLOSE, 0, 0));
    EXPECT_EQ(WaitExit(host), 0);
  }
  ipc_peer::Record exit;
  exit.Text("_msgName", "exit").Int32("options", 1);
  EXPECT_EQ(ipc_peer::Call(program_testing::kMenuServer, exit, nullptr), 0);
  EXPECT_EQ(WaitExit(menu), 0);
}

// Neither menu host nor integrator window: the host shows string 272 and the open fails.
TEST_F(StdAdapterEndToEnd, WithoutMenuHostTheHostShowsNoIntegrator) {
  const pid_t host = StartHost(1, kDocument);
  ASSERT_TRUE(WaitFor([&] { return HostLogged(1, "ready"); }));
  EXPECT_TRUE(HostLogged(1, "box This Brevoran product requires the\\nBrevoran integrator"));
  EXPECT_TRUE(HostLogged(1, "em open 0 "));
  EXPECT_FALSE(HostLogged(1, "notify 2 "));
  ASSERT_TRUE(WaitFor([&] { return MainWindowOf(host) != 0; }));
  EXPECT_TRUE(PostMessage(MainWindowOf(host), WM_CLOSE, 0, 0));
  EXPECT_EQ(WaitExit(host), 0);
}

}  // namespace
