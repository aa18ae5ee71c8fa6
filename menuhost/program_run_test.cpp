// The program BrevoranMenu on private copies of the sample installation: each test has its
// own runtime, data and temporary folders (set before the first call of a stand-in), and
// ends every process it caused.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "standins/ipcpeer/ipc_peer.h"
#include "standins/kernel/os_version.h"
#include "standins/rpc/rpc_test_env.h"
#include "standins/sample/sample_installation.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_desk.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ipc_peer::Record;

[[maybe_unused]] auto* const gRuntime = rpc::test::InstallPrivateRuntime();

bool WaitFor(const std::function<bool()>& done, int seconds = 20) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

Record Named(const std::string& name) {
  Record r;
  r.Text("_msgName", name);
  return r;
}

int32_t Ask(const std::string& endpoint, const Record& request, Record* reply = nullptr) {
  return ipc_peer::Call(endpoint, request, reply);
}

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    root_ = fs::path(gRuntime->root()) / ("case" + std::to_string(++n));
    sample_ = sample_installation::CopyTo(root_ / "sample");
    fs::create_directories(root_ / "data");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("BREVORAN_EDITOR_LOG", (root_ / "editor.log").c_str(), 1);
    setenv("BREVORAN_RELOADER_LOG", (root_ / "reloader.log").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (root_ / "engine.log").c_str(), 1);
    unsetenv("BREVORAN_ENGINE_SCRIPT");
  }

  void TearDown() override {
    // Every process started from the private copy ends with the test.
    fs::path copy = fs::canonical(sample_);
    for (int round = 0; round < 50; ++round) {
      std::vector<pid_t> found = ProcessesOfCopy(copy);
      if (found.empty()) break;
      for (pid_t p : found) kill(p, SIGKILL);
      for (pid_t p : found) waitpid(p, nullptr, WNOHANG);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (pid_t p : started_) waitpid(p, nullptr, WNOHANG);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static std::vector<pid_t> ProcessesOfCopy(const fs::path& copy) {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    if (d == nullptr) return out;
    while (dirent* e = readdir(d)) {
      pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      if (pid <= 0) continue;
      std::error_code ec;
      fs::path exe = fs::read_symlink(fs::path("/proc") / e->d_name / "exe", ec);
      if (ec) continue;
      if (exe.string().rfind(copy.string() + "/", 0) == 0) out.push_back(pid);
    }
    closedir(d);
    return out;
  }

  pid_t Start(const std::vector<std::string>& args = {}) {
    std::string program = (sample_ / "Integrateur" / "BrevoranMenu.exe").string();
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    started_.push_back(pid);
    return pid;
  }

  // The exit status, or -1 when the process has not ended in time.
  int WaitExit(pid_t pid, int seconds = 30) {
    int status = 0;
    bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  bool ServerAnswers() {
    Record reply;
    return Ask("_BrevMenuServer_", Named("getVersion"), &reply) == 0 &&
           reply.Find("version") != nullptr;
  }

  std::string EditorLog() { return ReadFile(root_ / "editor.log"); }
  std::string EngineLog() { return ReadFile(root_ / "engine.log"); }

  fs::path root_, sample_;
  std::vector<pid_t> started_;
};

TEST_F(ProgramRun, StartsServesAndQuitsWithTheEditor) {
  pid_t menu = Start();
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  Record version;
  ASSERT_EQ(Ask("_BrevMenuServer_", Named("getVersion"), &version), 0);
  EXPECT_EQ(version.Find("version")->number, 0x00030002);
  Record path;
  ASSERT_EQ(Ask("_BrevMenuServer_", Named("getBMPath"), &path), 0);
  EXPECT_NE(path.Find("path")->bytes.find("\\Integrateur\\BrevoranMenu.exe"), std::string::npos);
  // The editor was started and registered.
  ASSERT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }));
  Record hosts;
  ASSERT_EQ(Ask("_BrevMenuServer_", Named("getRegisteredHosts"), &hosts), 0);
  EXPECT_EQ(hosts.Find("size")->number, 2);
  EXPECT_EQ(hosts.Find("hostList")->bytes.substr(0, 8),
            std::string("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8));
  EXPECT_EQ(EngineLog().find("InitTB_Adapt"), 0u);
  // Quit: the editor is asked to exit and the menu host ends after it.
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 0)), 0);
  EXPECT_EQ(WaitExit(menu), 0);
  EXPECT_NE(EditorLog().find("exit options=0"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return EditorLog().find("ended") != std::string::npos; }));
  EXPECT_NE(EngineLog().find("fiXR"), std::string::npos);
  EXPECT_FALSE(ServerAnswers());
}

TEST_F(ProgramRun, SecondStartEndsQuietly) {
  pid_t first = Start();
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  ASSERT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }));
  pid_t second = Start();
  EXPECT_EQ(WaitExit(second), 255);  // code 5: -1
  EXPECT_TRUE(ServerAnswers());
  EXPECT_EQ(EditorLog().find("exit"), std::string::npos);  // the first one's editor stays
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_EQ(WaitExit(first), 0);
}

TEST_F(ProgramRun, WithoutInstallationKeepsAReducedServer) {
  fs::path config = root_ / "empty.ini";
  std::ofstream(config) << "[folders]\nmain=" << (root_ / "nothing").string() << "\n";
  pid_t menu = Start({"-if", config.string()});
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("registerHost").Int64("fromProcess", getpid())), 0x1000A);
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit")), 0);
  EXPECT_EQ(WaitExit(menu), 0);
  EXPECT_EQ(EditorLog(), "");
}

TEST_F(ProgramRun, RestartGoesThroughTheReloader) {
  pid_t menu = Start();
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  ASSERT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }));
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("loadBA").Int32("options", 0).Int64("parameter", -1)), 0);
  EXPECT_EQ(WaitExit(menu), 0);
  EXPECT_NE(EditorLog().find("exit options=2"), std::string::npos);
  ASSERT_TRUE(WaitFor([&] { return !ReadFile(root_ / "reloader.log").empty(); }));
  std::string line = ReadFile(root_ / "reloader.log");
  EXPECT_NE(line.find("\\Integrateur\\BrevoranMenu.exe -pid:" + std::to_string(menu) + " -opt:-q"),
            std::string::npos)
      << line;
  // The reloader started the program again.
  EXPECT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_TRUE(WaitFor([&] { return !ServerAnswers(); }));
}

TEST_F(ProgramRun, StartAfterAKilledInstance) {
  pid_t menu = Start();
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  kill(menu, SIGKILL);
  EXPECT_EQ(WaitExit(menu), 128 + SIGKILL);
  pid_t again = Start();
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_EQ(WaitExit(again), 0);
}

TEST_F(ProgramRun, TwoStartsAtOnceLeaveOne) {
  pid_t a = Start();
  pid_t b = Start();
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  // One waited on "BM.lock", found the other's server and ended with code 5.
  int status = 0;
  pid_t quiet = 0;
  ASSERT_TRUE(WaitFor([&] {
    for (pid_t p : {a, b}) {
      if (waitpid(p, &status, WNOHANG) == p) quiet = p;
    }
    return quiet != 0;
  }));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255);
  pid_t running = quiet == a ? b : a;
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_EQ(WaitExit(running), 0);
}

TEST_F(ProgramRun, OlderIntegratorStopsTheStart) {
  winsys::WndClass wc{};
  wc.proc = winsys::DefWindowProc;
  wc.className = "ScribaneIntegrator32";
  winsys::RegisterClass(wc);
  winsys::Window older =
      winsys::CreateWindow(0, "ScribaneIntegrator32", "", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  ASSERT_NE(older, 0u);
  pid_t menu = Start();
  EXPECT_EQ(WaitExit(menu), 255);  // code 17 is quiet
  EXPECT_FALSE(ServerAnswers());
  EXPECT_EQ(EditorLog(), "");
  winsys::DestroyWindow(older);
}

TEST_F(ProgramRun, ArgumentWithoutAWindowsFormStopsAtOnce) {
  pid_t menu = Start({"-if", "\xE2\x82\xAC\xF0\x9F\x98\x80.ini"});  // an emoji has none
  EXPECT_EQ(WaitExit(menu), 255);
  EXPECT_FALSE(ServerAnswers());
}

}  // namespace

namespace {

// "copyWithElevation" on the running program: the consent box takes its default answer (OK)
// from the desktop nobody answers, the shell stand-in's prompt grants.
class ProgramElevation : public ProgramRun {
 protected:
  int32_t Copy(Record request) {
    Record reply;
    EXPECT_EQ(Ask("_BrevMenuServer_", request.Text("_msgName", "copyWithElevation"), &reply), 0);
    const auto* e = reply.Find("ipError");
    return e == nullptr ? -100 : e->number;
  }
};

TEST_F(ProgramElevation, BothModesDeclinedRefusedNamesAndAnOlderSystem) {
  fs::create_directories(root_ / "from/Pack");
  fs::create_directories(root_ / "to");
  std::ofstream(root_ / "from/Std.dll") << "module";
  std::ofstream(root_ / "from/Std.rsm") << "resources";
  std::ofstream(root_ / "from/Pack/inside.txt") << "inside";
  std::ofstream(root_ / "to/Old.dll") << "old";
  pid_t menu = Start();
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  const std::string from = (root_ / "from").string(), to = (root_ / "to").string();
  EXPECT_EQ(Copy(Record()
                     .Text("dstPath", to)
                     .Text("srcPath", from + "/Std.dll")
                     .Bytes("parameter", std::string("Old.dll\0", 8))
                     .Int32("size", 1)),
            0);
  EXPECT_EQ(ReadFile(root_ / "to/Std.dll"), "module");
  EXPECT_EQ(ReadFile(root_ / "to/Std.rsm"), "resources");
  EXPECT_FALSE(fs::exists(root_ / "to/Old.dll"));
  EXPECT_EQ(
      Copy(Record().Text("dstPath", to).Text("srcPath", from + "/Pack").Int32("directoryCopy", 1)),
      0);
  EXPECT_EQ(ReadFile(root_ / "to/Pack/inside.txt"), "inside");
  // A listed name leaving the destination: refused, nothing done.
  std::ofstream(root_ / "victim.txt") << "victim";
  EXPECT_EQ(Copy(Record()
                     .Text("dstPath", to)
                     .Text("srcPath", from + "/Std.dll")
                     .Bytes("parameter", std::string("..\\victim.txt\0", 14))
                     .Int32("size", 1)),
            20);
  EXPECT_TRUE(fs::exists(root_ / "victim.txt"));
  // The user at the desktop declines the consent box.
  fs::remove(root_ / "to/Std.dll");
  ASSERT_TRUE(winsys::desk::QueueAnswer(static_cast<uint32_t>(menu), winsys::desk::AnswerKind::kBox,
                                        std::to_string(winsys::IDCANCEL)));
  EXPECT_EQ(Copy(Record().Text("dstPath", to).Text("srcPath", from + "/Std.dll")), 19);
  EXPECT_FALSE(fs::exists(root_ / "to/Std.dll"));
  EXPECT_TRUE(winsys::desk::PendingAnswers().empty());
  ASSERT_TRUE(kernel::test::SetOsVersion(5, 1, 2600));
  EXPECT_EQ(Copy(Record().Text("dstPath", to).Text("srcPath", from + "/Std.dll")), 18);
  EXPECT_FALSE(fs::exists(root_ / "to/Std.dll"));
  kernel::test::ResetOsVersion();
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_EQ(WaitExit(menu), 0);
}

}  // namespace
