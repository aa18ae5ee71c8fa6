// The program BrevoranMenu on private copies of the sample installation: each test has its
// own runtime, data and temporary folders (set before the first call of a stand-in), and
// ends every process it caused.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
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

#include "menuhost/hot_keys.h"
#include "menuhost/integrator.h"
#include "menuhost/program_test_support.h"
#include "platform/ipc/ipc_shared_memory.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/kernel/os_version.h"
#include "standins/rpc/rpc_test.h"
#include "standins/rpc/rpc_test_env.h"
#include "standins/sample/sample_installation.h"
#include "standins/winsys/winsys.h"
#include "standins/winsys/winsys_desk.h"
#include "standins/winsys/winsys_test.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ipc_peer::Record;
using program_testing::Count;
using program_testing::EndProcessesOfCopy;
using program_testing::ReadFile;
using program_testing::StopAndWait;
using program_testing::WaitExit;
using program_testing::WaitFor;

[[maybe_unused]] auto* const gRuntime = rpc::test::InstallPrivateRuntime();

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
  // A copy of the sample whose editor only logs what reaches it (BREVORAN_EDITOR_LOG).
  static fs::path CopyOfSample(const fs::path& where) {
    fs::path copy = sample_installation::CopyTo(where);
    fs::copy_file(EDITOR_STANDIN_PATH, copy / "Integrateur" / "BrevoranApp.exe",
                  fs::copy_options::overwrite_existing);
    return copy;
  }

  void SetUp() override {
    static int n = 0;
    root_ = fs::path(gRuntime->root()) / ("case" + std::to_string(++n));
    sample_ = CopyOfSample(root_ / "sample");
    fs::create_directories(root_ / "data");
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("BREVORAN_EDITOR_LOG", (root_ / "editor.log").c_str(), 1);
    setenv("BREVORAN_RELOADER_LOG", (root_ / "reloader.log").c_str(), 1);
    setenv("BREVORAN_ENGINE_LOG", (root_ / "engine.log").c_str(), 1);
    unsetenv("BREVORAN_ENGINE_SCRIPT");
  }

  void TearDown() override {
    // Every process started from the private copy ends with the test.
    for (pid_t p : helpers_) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    copies_.push_back(sample_);
    for (const fs::path& c : copies_) EndProcessesOfCopy(c);
    for (pid_t p : started_) waitpid(p, nullptr, WNOHANG);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // ownGroup: in a process group of its own, for one the test stops: a stopped process in a group
  // that becomes orphaned (the test run's parent gone) is sent SIGHUP by the kernel.
  pid_t Start(const std::vector<std::string>& args = {}, bool ownGroup = false) {
    pid_t pid = Spawn((sample_ / "Integrateur" / "BrevoranMenu.exe").string(), args, {}, ownGroup);
    started_.push_back(pid);
    return pid;
  }

  // The program with this process's environment, changed by "NAME=value" entries.
  static pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& changes = {}, bool ownGroup = false) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      bool changed = false;
      for (const auto& c : changes)
        changed = changed || entry.compare(0, c.find('=') + 1, c, 0, c.find('=') + 1) == 0;
      if (!changed) env.push_back(entry);
    }
    env.insert(env.end(), changes.begin(), changes.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), envp.data()),
              0);
    posix_spawnattr_destroy(&attributes);
    return pid;
  }

  bool ServerAnswers() {
    Record reply;
    return Ask("_BrevMenuServer_", Named("getVersion"), &reply) == 0 &&
           reply.Find("version") != nullptr;
  }

  std::string EditorLog() { return ReadFile(root_ / "editor.log"); }
  std::string EngineLog() { return ReadFile(root_ / "engine.log"); }

  // The process of the editor once it has started, 0 before.
  pid_t EditorPid() {
    const std::string log = EditorLog(), started = "started pid=";
    const size_t at = log.find(started);
    return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + started.size());
  }

  // What the balloon says of a process that does not answer: the editor's (lead "editor") or the
  // application's in front, and what became of the user's action.
  static std::string NotAnswering(const std::string& lead, pid_t pid, const std::string& then) {
    const bool editor = lead == "editor";
    const std::string who = editor ? "L'\xC3\xA9"
                                     "diteur Brevoran"
                                   : "L'application au premier plan";
    const std::string says =
        editor ? " est lanc\xC3\xA9 mais ne r\xC3\xA9pond pas : " : " ne r\xC3\xA9pond pas : ";
    return "balloon: Alerte de Brevoran Menu: " + who + " (processus " + std::to_string(pid) + ")" +
           says + then;
  }

  // The notification-area icon of the process: the menu host shows it once its start is over.
  static bool IconOf(pid_t pid, winsys::desk::DesktopIcon* out) {
    for (const auto& i : winsys::desk::Icons()) {
      if (i.processId != static_cast<uint32_t>(pid)) continue;
      *out = i;
      return true;
    }
    return false;
  }

  // Starts the menu host with what it shows written to `screen`.
  pid_t StartShowing(const fs::path& screen) {
    const pid_t menu = Spawn((sample_ / "Integrateur" / "BrevoranMenu.exe").string(), {},
                             {"BREVORAN_SCREEN=" + screen.string()});
    started_.push_back(menu);
    return menu;
  }
  // Waits for the start error balloon that names a file and ends with `defect` (what is wrong,
  // with the balloon's closing words) and gives back the path it names, "" when none shows.
  static std::string NamedInStartBalloon(const fs::path& screen, const std::string& defect) {
    const std::string lead = "balloon: Erreur au lancement: Le fichier \xC2\xAB ";
    std::string shown;
    EXPECT_TRUE(WaitFor([&] {
      shown = ReadFile(screen);
      return shown.find(defect) != std::string::npos;
    })) << shown;
    const size_t from = shown.find(lead), to = shown.find(defect);
    const bool named = from != std::string::npos && to != std::string::npos && to > from;
    EXPECT_TRUE(named) << shown;
    return named ? shown.substr(from + lead.size(), to - from - lead.size()) : "";
  }

  fs::path root_, sample_;
  std::vector<pid_t> started_;
  std::vector<pid_t> helpers_;    // ended with SIGKILL at the end of the test
  std::vector<fs::path> copies_;  // further sample copies whose processes are ended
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
  // The editor was started, and registered before the start ended with the icon.
  ASSERT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }));
  winsys::desk::DesktopIcon icon;
  ASSERT_TRUE(WaitFor([&] { return IconOf(menu, &icon); }));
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

// The balloon names the configured folder that is missing.
TEST_F(ProgramRun, WithoutInstallationKeepsAReducedServer) {
  fs::path config = root_ / "empty.ini";
  std::ofstream(config) << "[folders]\nmain=" << (root_ / "nothing").string() << "\n";
  const fs::path screen = root_ / "screen.txt";
  pid_t menu = Spawn((sample_ / "Integrateur" / "BrevoranMenu.exe").string(),
                     {"-if", config.string()}, {"BREVORAN_SCREEN=" + screen.string()});
  started_.push_back(menu);
  const std::string balloon = "balloon: Erreur au lancement: Le dossier \xC2\xAB " +
                              (root_ / "nothing").string() +
                              " \xC2\xBB est introuvable : Brevoran Menu ne peut pas s'en servir "
                              "pour son lancement.";
  EXPECT_TRUE(WaitFor([&] { return ReadFile(screen).find(balloon) != std::string::npos; }))
      << ReadFile(screen);
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("registerHost").Int64("fromProcess", getpid())), 0x1000A);
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit")), 0);
  EXPECT_EQ(WaitExit(menu), 0);
  EXPECT_EQ(EditorLog(), "");
}

// A running instance that does not answer (stopped) holds a start up for the probe's bound only:
// the start ends with a balloon that names it, and so does a start that waited for the first
// one's lock meanwhile (never blaming BM.lock). Neither takes the instance's server: once it
// answers again, it is the one found.
TEST_F(ProgramRun, AnInstanceThatDoesNotAnswerIsNamedAndHoldsNoStartForEver) {
  const pid_t first = Start({}, true);
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  winsys::desk::DesktopIcon icon;
  ASSERT_TRUE(WaitFor([&] { return IconOf(first, &icon); }));  // its start is over
  ASSERT_EQ(kill(first, SIGSTOP), 0);
  siginfo_t stopped{};  // once every thread of it has stopped
  ASSERT_EQ(waitid(P_PID, id_t(first), &stopped, WSTOPPED), 0);
  const fs::path second = root_ / "second.txt", third = root_ / "third.txt";
  helpers_.push_back(StartShowing(second));  // each waits for the user's "Quitter"
  helpers_.push_back(StartShowing(third));
  const std::string balloon =
      "balloon: Erreur au lancement: Une autre instance de Brevoran Menu (processus " +
      std::to_string(first) +
      ") est lanc\xC3\xA9"
      "e mais ne r\xC3\xA9pond pas : Brevoran Menu ne peut pas se lancer "
      "tant qu'elle tourne.";
  for (const fs::path& screen : {second, third}) {
    EXPECT_TRUE(WaitFor([&] { return ReadFile(screen).find(balloon) != std::string::npos; }, 60))
        << screen << ": " << ReadFile(screen);
  }
  EXPECT_EQ(Count(EditorLog(), "started"), 1u);
  ASSERT_EQ(kill(first, SIGCONT), 0);
  Record path;
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("getBMPath"), &path), 0);
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_EQ(WaitExit(first), 0);
}

// A start that failed before it knew that no other instance runs (here: BM.lock is a pipe)
// shows its error but takes no server; the next start, with the fault mended, runs.
TEST_F(ProgramRun, AStartThatFailsBeforeItKnowsItIsAloneLeavesTheNextOneToRun) {
  const fs::path lock = root_ / "data" / "Brevoran" / "BM.lock";
  fs::create_directories(lock.parent_path());
  chmod(lock.parent_path().c_str(), 0700);
  ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
  const fs::path screen = root_ / "screen.txt";
  const pid_t failed = StartShowing(screen);
  helpers_.push_back(failed);  // it waits for the user's "Quitter"
  EXPECT_TRUE(WaitFor([&] {
    return ReadFile(screen).find("BM.lock \xC2\xBB est un tube nomm\xC3\xA9") != std::string::npos;
  })) << ReadFile(screen);
  fs::remove(lock);
  const pid_t next = Start();
  EXPECT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }));
  Record path;
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("getBMPath"), &path), 0);
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_EQ(WaitExit(next), 0);
}

// A start that failed once it knew it was alone keeps a reduced server and its error until it is
// ended; a later start is not taken in by it: it ends it and runs in its place.
TEST_F(ProgramRun, ALaterStartEndsAFailedOneAndRunsInItsPlace) {
  const fs::path config = root_ / "empty.ini";
  std::ofstream(config) << "[folders]\nmain=" << (root_ / "nothing").string() << "\n";
  const pid_t failed = Start({"-if", config.string()});
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("getBMPath")), 0x1000A);
  const pid_t next = Start();
  EXPECT_EQ(WaitExit(failed), 0);
  EXPECT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }));
  Record path;
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("getBMPath"), &path), 0);
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_EQ(WaitExit(next), 0);
}

// The server's name stays with a process until it ends, also once its server has stopped: a start
// that finds it held by an instance on its way out (a failed start it asks to end, or one asked
// before) runs in its place once that process has ended, however slow its end, and not before
// (its own server could not start). The instance here lives on until it is killed.
class ProgramRunEnding : public ProgramRun {
 protected:
  void StartsOnceTheEndingInstanceHasEnded(bool askedBefore) {
    const pid_t ending = Spawn(ENDING_INSTANCE_PATH, {});
    helpers_.push_back(ending);
    ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
    EXPECT_EQ(Ask("_BrevMenuServer_", Named("getBMPath")), 0x1000A);
    if (askedBefore) {
      ASSERT_EQ(Ask("_BrevMenuServer_", Named("exit")), 0);
      ASSERT_FALSE(ServerAnswers());
    }
    const fs::path trace = root_ / "trace.txt", screen = root_ / "screen.txt";
    const pid_t next = Spawn((sample_ / "Integrateur" / "BrevoranMenu.exe").string(), {},
                             {"BREVORAN_DEBUG_OUTPUT=" + trace.string(),
                              "BREVORAN_SCREEN=" + screen.string()});
    started_.push_back(next);
    const std::string waits = "[BM] Waiting for the end of process " + std::to_string(ending) +
                              ", which holds the server's name";
    // Whichever comes first: the start waits for the instance, or it goes on without.
    ASSERT_TRUE(WaitFor([&] {
      return ReadFile(trace).find(waits) != std::string::npos || !ReadFile(screen).empty() ||
             !EditorLog().empty();
    }));
    ASSERT_NE(ReadFile(trace).find(waits), std::string::npos)
        << ReadFile(trace) << "\n" << ReadFile(screen);
    EXPECT_EQ(EditorLog(), "");
    ASSERT_EQ(kill(ending, SIGKILL), 0);
    const int end = WaitExit(ending);
    if (end >= 0) helpers_.pop_back();  // its number may go to another process
    EXPECT_EQ(end, 128 + SIGKILL);
    EXPECT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }))
        << ReadFile(trace) << "\n" << ReadFile(screen);
    Record path;
    EXPECT_EQ(Ask("_BrevMenuServer_", Named("getBMPath"), &path), 0);
    EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
    EXPECT_EQ(WaitExit(next), 0);
  }
};

TEST_F(ProgramRunEnding, AFailedStartAskedToEndIsWaitedForUntilItsProcessEnds) {
  StartsOnceTheEndingInstanceHasEnded(false);
}

TEST_F(ProgramRunEnding, AnInstanceThatNoLongerServesIsWaitedForUntilItsProcessEnds) {
  StartsOnceTheEndingInstanceHasEnded(true);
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

// The administration module asks for its staged update, which is larger than the file-size
// limit the program runs under: the copy fails and is reported (start code 25 with the
// loader's code 1), the program keeps its reduced server, and the old module stays.
TEST_F(ProgramRun, StagedUpdatePastTheFileSizeLimitIsReported) {
  fs::copy_file(ADMIN_PATH, sample_ / "Admin.dll");
  const auto installed = fs::file_size(sample_ / "Admin.dll");
  fs::create_directories(sample_ / "rmv_dir.adm");
  std::ofstream(sample_ / "rmv_dir.adm" / "Admin.dll", std::ios::binary)
      << std::string(2 << 20, 'u');
  std::ofstream(root_ / "script.txt") << "nlad 1239 Admin.dll\n";
  setenv("BREVORAN_ENGINE_SCRIPT", (root_ / "script.txt").c_str(), 1);
  setenv("BREVORAN_SCREEN", (root_ / "screen.txt").c_str(), 1);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 1 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const pid_t menu = Start();  // the limit is inherited
  setrlimit(RLIMIT_FSIZE, &saved);
  unsetenv("BREVORAN_SCREEN");
  int status = 0;
  const bool answers =
      WaitFor([&] { return ServerAnswers() || waitpid(menu, &status, WNOHANG) == menu; });
  ASSERT_TRUE(answers && ServerAnswers())
      << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_TRUE(WaitFor([&] {
    return ReadFile(root_ / "screen.txt")
               .find(
                   "balloon: Erreur au lancement: Erreur de l'administrateur de "
                   "r\xC3\xA9seaux (1).") != std::string::npos;
  })) << ReadFile(root_ / "screen.txt");
  EXPECT_EQ(fs::file_size(sample_ / "Admin.dll"), installed);
  EXPECT_FALSE(fs::exists(sample_ / "rmv_dir.adm")) << "the forced clean-up drops the update";
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit")), 0);
  EXPECT_EQ(WaitExit(menu), 0);
}

TEST_F(ProgramRun, ArgumentWithoutAWindowsFormStopsAtOnce) {
  pid_t menu = Start({"-if", "\xE2\x82\xAC\xF0\x9F\x98\x80.ini"});  // an emoji has none
  EXPECT_EQ(WaitExit(menu), 255);
  EXPECT_FALSE(ServerAnswers());
}

// A folder every user may write into, as /tmp, in which another user (where this machine
// lets the test act as one) made the folders the suite's stand-ins would name predictably.
fs::path SharedFolderWithSquatters(const fs::path& root, const fs::path& where) {
  fs::create_directories(where);
  chmod(where.c_str(), 01777);
  if (geteuid() != 0) return where;
  chmod(root.c_str(), 0755);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
    const std::string uid = "0";  // the test's own user
    for (const std::string& name : std::vector<std::string>{
             "brevoran-rpc", "brevoran-shm", "brevoran-winsys", "brevoran-rpc-" + uid,
             "brevoran-winsys-" + uid, "brevoran-kernel-" + uid, "[Brevoran_Hook_Tmp]"})
      mkdir((where / name).c_str(), 0777);
    _exit(0);
  }
  waitpid(child, nullptr, 0);
  chmod(root.c_str(), 0700);
  return where;
}

// A runtime folder that is not the user's alone (another user could make the suite's names in
// it first) stops the start with a balloon naming it, never silently.
TEST_F(ProgramRun, ASessionFolderOthersCouldUseIsNamedOnScreen) {
  const fs::path shared = SharedFolderWithSquatters(gRuntime->root(), root_ / "shared-run");
  const fs::path screen = root_ / "screen.txt";
  pid_t menu = Spawn((sample_ / "Integrateur" / "BrevoranMenu.exe").string(), {},
                     {"XDG_RUNTIME_DIR=" + shared.string(), "BREVORAN_SCREEN=" + screen.string()});
  helpers_.push_back(menu);  // it waits for the user's "Quitter"
  const std::string balloon = "balloon: Erreur au lancement: Le dossier \xC2\xAB " +
                              shared.string() +
                              " \xC2\xBB n'est pas r\xC3\xA9serv\xC3\xA9 \xC3\xA0 cet utilisateur";
  EXPECT_TRUE(WaitFor([&] { return ReadFile(screen).find(balloon) != std::string::npos; }))
      << ReadFile(screen);
  EXPECT_EQ(EditorLog(), "");
  EXPECT_EQ(EngineLog().find("InitTB_Adapt"), std::string::npos);  // stopped before the engine
}

// Without XDG_RUNTIME_DIR, in a temporary folder every user shares, the folders another user
// made first under the names the stand-ins once used do not stop the start: the session's
// folder is one of the user's own, with a random name, that the test finds through the record.
TEST_F(ProgramRun, WithoutARuntimeFolderNoOtherUsersFolderStopsTheStart) {
  const fs::path shared = SharedFolderWithSquatters(gRuntime->root(), root_ / "shared-tmp");
  const std::vector<std::string> session = {"XDG_RUNTIME_DIR=", "TMPDIR=" + shared.string()};
  pid_t menu = Spawn((sample_ / "Integrateur" / "BrevoranMenu.exe").string(), {}, session);
  started_.push_back(menu);
  const std::string runtime = std::getenv("XDG_RUNTIME_DIR"), tmp = std::getenv("TMPDIR");
  setenv("XDG_RUNTIME_DIR", "", 1);
  setenv("TMPDIR", shared.c_str(), 1);
  EXPECT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  EXPECT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }));
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("TMPDIR", tmp.c_str(), 1);
  EXPECT_EQ(WaitExit(menu), 0);
  const fs::path folder = fs::read_symlink(root_ / "data" / "brevoran-runtime");
  EXPECT_EQ(folder.parent_path(), shared);
  EXPECT_EQ(folder.filename().string().rfind("brevoran-", 0), 0u);
}

// A process of the user stuck (stopped) halfway through starting a server of the session holds
// the start up for a few seconds only, which then ends with a balloon naming the session's
// folder and why; calls to servers already running in the process are answered meanwhile.
TEST_F(ProgramRun, AStartHeldUpByAProcessStuckInItsServerStartSaysSo) {
  const pid_t holder = rpc::test::StopAProcessInItsTurn();
  ASSERT_GT(holder, 0);
  helpers_.push_back(holder);
  const fs::path screen = root_ / "screen.txt";
  pid_t menu = Spawn((sample_ / "Integrateur" / "BrevoranMenu.exe").string(), {},
                     {"BREVORAN_SCREEN=" + screen.string(), "BREVORAN_RPC_TURN_MS=300"});
  helpers_.push_back(menu);  // it waits for the user's "Quitter"
  char folder[1024] = "";
  ASSERT_EQ(IPC_SessionFolder(folder, sizeof folder), 0);
  const std::string balloon =
      "balloon: Erreur au lancement: Le dossier \xC2\xAB " + std::string(folder) +
      " \xC2\xBB est retenu par un autre processus de cet utilisateur, qui n'ach\xC3\xA8ve pas le "
      "d\xC3\xA9marrage de son serveur : Brevoran Menu ne peut pas y d\xC3\xA9marrer son serveur.";
  EXPECT_TRUE(WaitFor([&] { return ReadFile(screen).find(balloon) != std::string::npos; }))
      << ReadFile(screen);
  EXPECT_EQ(EditorLog(), "");
}

// The POSIX form of a path the menu host gives in its Windows form ("Z:\\a\\b").
std::string NativeOf(const std::string& windows) {
  std::string out = windows.substr(2);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool SharedObjectExists(const char* name) {
  char object[1024];
  if (IPC_SharedMemoryObjectName(name, object, sizeof object) != 0) return false;
  int fd = open(object, O_RDONLY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

TEST_F(ProgramRun, HookCopyAnswersTheIntegratorAndShutdownLeavesNothing) {
  pid_t menu = Start();
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  // The server answers from before the hook is installed (then with result 1).
  Record reply;
  ASSERT_TRUE(WaitFor([&] { return Ask("_BrevMenuServer_", Named("getHookPath"), &reply) == 0; }));
  ASSERT_NE(reply.Find("path"), nullptr);
  EXPECT_EQ(reply.Find("getHookPath")->bytes, reply.Find("path")->bytes);
  fs::path copy = NativeOf(reply.Find("path")->bytes);
  fs::path folder = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "[Brevoran_Hook_Tmp]";
  EXPECT_EQ(copy.parent_path(), folder);
  EXPECT_EQ(copy.filename().string().rfind("_BM_Hook_", 0), 0u);
  EXPECT_TRUE(SharedObjectExists("BM_HHookSharedObject"));
  EXPECT_TRUE(SharedObjectExists("BrevIntegData"));

  // What an adapter does with it: the copy's integrator entry names the standard adapter
  // from the published data.
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto request = reinterpret_cast<IntegratorRequestFn>(dlsym(library, "GetIntegratorData"));
  ASSERT_NE(request, nullptr);
  StandardAdapterRequest standard{0, "*", 0, nullptr};
  EXPECT_EQ(request(0, kGetStandardAdapter, &standard, sizeof standard), 0);
  EXPECT_STREQ(standard.name, "StdAdapter.dll");
  // An adapter asking with its own file name: accepted when listed, refused otherwise.
  StandardAdapterRequest own{kAdapterModuleRequestVersion, "stdadapter.dll", 0, nullptr};
  EXPECT_EQ(request(0, kGetStandardAdapter, &own, sizeof own), 0);
  EXPECT_EQ(own.adapterFlags & kAdapterRefused, 0u);
  StandardAdapterRequest unknown{kAdapterModuleRequestVersion, "Autre", 0, nullptr};
  EXPECT_EQ(request(0, kGetStandardAdapter, &unknown, sizeof unknown), 0);
  EXPECT_EQ(unknown.adapterFlags, kAdapterRefused);
  dlclose(library);

  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_EQ(WaitExit(menu), 0);
  std::vector<std::string> copies;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) copies.push_back(e.path().filename());
  EXPECT_TRUE(copies.empty());
  EXPECT_FALSE(SharedObjectExists("BM_HHookSharedObject"));
  EXPECT_FALSE(SharedObjectExists("BrevIntegData"));
}

// A hook library that cannot be copied or installed stops the start with a balloon naming the
// folder or file and what is wrong with it, never quietly; the reduced server still lets the
// user end the program.
TEST_F(ProgramRun, AHookThatCannotBeCopiedOrInstalledIsNamedOnScreen) {
  const fs::path blocked = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "[Brevoran_Hook_Tmp]";
  const std::string copyFolder =
      fs::canonical(std::getenv("XDG_RUNTIME_DIR")).string() + "/[Brevoran_Hook_Tmp]";
  const std::string end = " : Brevoran Menu ne peut pas s'en servir pour son lancement.";
  struct Case {
    const char* label;
    std::function<void()> make;
    std::string balloon;
  } cases[] = {
      {"a file in the copy folder's place",
       [&] { std::ofstream(blocked) << "in the copy folder's place"; },
       "balloon: Erreur au lancement: Le dossier \xC2\xAB " + copyFolder +
           " \xC2\xBB est un fichier ordinaire" + end},
      {"a hook library without the hook procedure",
       [&] {
         fs::copy_file(NO_HOOK_LIBRARY_PATH, sample_ / "Integrateur" / "brevhook.dll",
                       fs::copy_options::overwrite_existing);
       },
       "balloon: Erreur au lancement: Le fichier \xC2\xAB " + copyFolder + "/_BM_Hook_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::error_code ignored;
    fs::remove_all(blocked, ignored);  // an earlier test's folder
    c.make();
    const fs::path screen = root_ / "screen.txt";
    fs::remove(screen, ignored);
    pid_t menu = Spawn((sample_ / "Integrateur" / "BrevoranMenu.exe").string(), {},
                       {"BREVORAN_SCREEN=" + screen.string()});
    started_.push_back(menu);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(screen).find(c.balloon) != std::string::npos; }))
        << ReadFile(screen);
    EXPECT_TRUE(ServerAnswers());
    EXPECT_EQ(EditorLog(), "");
    EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit")), 0);
    EXPECT_EQ(WaitExit(menu), 0);
    fs::remove_all(blocked, ignored);
  }
  EXPECT_NE(ReadFile(root_ / "screen.txt")
                .find(" \xC2\xBB n'est pas une biblioth\xC3\xA8que d'accroche utilisable" + end),
            std::string::npos);
}

// An engine library that its version block names but that does not load (here an object file,
// not a shared library) stops the start with a balloon naming the file and what is wrong with
// it, never quietly; the reduced server still lets the user end the program.
TEST_F(ProgramRun, AnEngineLibraryThatDoesNotLoadIsNamedOnScreen) {
  const fs::path engine = sample_ / "BrevMoteur.dll";
  {
    std::fstream file(engine, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(16);  // e_type: ET_REL, which the dynamic loader refuses
    file.put('\x01').put('\x00');
    ASSERT_TRUE(file.good());
  }
  const pid_t menu = StartShowing(root_ / "screen.txt");
  const std::string named = NamedInStartBalloon(
      root_ / "screen.txt",
      " \xC2\xBB ne peut pas \xC3\xAAtre charg\xC3\xA9 comme biblioth\xC3\xA8que : "
      "Brevoran Menu ne peut pas s'en servir pour son lancement.");
  ASSERT_FALSE(named.empty());
  std::error_code ignored;
  EXPECT_TRUE(fs::equivalent(named, engine, ignored)) << named;
  EXPECT_TRUE(ServerAnswers());
  EXPECT_EQ(EditorLog(), "");
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit")), 0);
  EXPECT_EQ(WaitExit(menu), 0);
}

// An editor that cannot be started stops the start with a balloon naming it and what is wrong
// with it; the reduced server still lets the user end the program.
TEST_F(ProgramRun, AnEditorThatCannotBeStartedIsNamedOnScreen) {
  const fs::path editor = sample_ / "Integrateur" / "BrevoranApp.exe";
  struct Case {
    const char* label;
    std::function<bool()> make;
    std::string defect;
  } cases[] = {
      {"no editor", [&] { return fs::remove(editor); }, "est introuvable"},
      {"an editor that may not be run",
       [&] {
         fs::copy_file(EDITOR_STANDIN_PATH, editor);
         return chmod(editor.c_str(), 0644) == 0;
       },
       "ne peut pas \xC3\xAAtre lanc\xC3\xA9"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(c.make());
    const fs::path screen = root_ / ("screen" + std::to_string(++n) + ".txt");
    const pid_t menu = StartShowing(screen);
    const fs::path named = NamedInStartBalloon(
        screen,
        " \xC2\xBB " + c.defect + " : Brevoran Menu ne peut pas s'en servir pour son lancement.");
    ASSERT_FALSE(named.empty());
    std::error_code ignored;
    EXPECT_EQ(named.filename(), "BrevoranApp.exe") << named;
    EXPECT_TRUE(fs::equivalent(named.parent_path(), editor.parent_path(), ignored)) << named;
    EXPECT_TRUE(ServerAnswers());
    EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit")), 0);
    EXPECT_EQ(WaitExit(menu), 0);
  }
}

TEST_F(ProgramRun, TrayIconOpensADocumentAndQuits) {
  pid_t menu = Start();
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  ASSERT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }));
  winsys::desk::DesktopIcon icon;
  ASSERT_TRUE(WaitFor([&] { return IconOf(menu, &icon); }));
  EXPECT_EQ(icon.id, 20011u);
  EXPECT_EQ(icon.tip, "Brevoran Menu");
  using winsys::desk::AnswerKind;
  ASSERT_TRUE(winsys::desk::QueueAnswer(menu, AnswerKind::kPopup, "Nouveau document"));
  ASSERT_TRUE(winsys::desk::ClickIcon(icon, 1));
  EXPECT_TRUE(
      WaitFor([&] { return EditorLog().find("newDocument options=0") != std::string::npos; }));
  ASSERT_TRUE(winsys::desk::QueueAnswer(menu, AnswerKind::kPopup, "Quitter"));
  ASSERT_TRUE(winsys::desk::ClickIcon(icon, 1));
  EXPECT_EQ(WaitExit(menu), 0);
  EXPECT_NE(EditorLog().find("exit options=0"), std::string::npos);
  EXPECT_FALSE(IconOf(menu, &icon));
}

// The menu host's editor stopped (as by a debugger) while it holds its server: each tray choice
// for it holds the menu host up for the bound only, starts no other editor and names it in a
// balloon. Let go on, the editor gets the next choice.
TEST_F(ProgramRun, AStoppedEditorIsNamedByEachTrayChoiceForIt) {
  const fs::path screen = root_ / "screen.txt";
  const pid_t menu = StartShowing(screen);
  winsys::desk::DesktopIcon icon;
  ASSERT_TRUE(WaitFor([&] { return IconOf(menu, &icon); }));
  pid_t editor = 0;
  ASSERT_TRUE(WaitFor([&] { return (editor = EditorPid()) != 0; }));
  ASSERT_TRUE(StopAndWait(editor));
  const std::string balloon =
      NotAnswering("editor", editor, "votre demande ne lui a pas \xC3\xA9t\xC3\xA9 transmise.");
  size_t shown = 0;
  for (const char* choice :
       {"Nouveau document", "Ouvrir un document...", "Analyse du presse-papiers"}) {
    SCOPED_TRACE(choice);
    ASSERT_TRUE(winsys::desk::QueueAnswer(menu, winsys::desk::AnswerKind::kPopup, choice));
    ASSERT_TRUE(winsys::desk::ClickIcon(icon, 1));
    ++shown;
    ASSERT_TRUE(WaitFor([&] { return Count(ReadFile(screen), balloon) == shown; }, 60))
        << ReadFile(screen);
  }
  ASSERT_EQ(kill(editor, SIGCONT), 0);
  ASSERT_TRUE(
      winsys::desk::QueueAnswer(menu, winsys::desk::AnswerKind::kPopup, "Nouveau document"));
  ASSERT_TRUE(winsys::desk::ClickIcon(icon, 1));
  EXPECT_TRUE(
      WaitFor([&] { return EditorLog().find("newDocument options=0") != std::string::npos; }));
  EXPECT_EQ(Count(EditorLog(), "newDocument"), 1u) << EditorLog();
  EXPECT_EQ(Count(EditorLog(), "clipboard"), 0u);
  EXPECT_EQ(Count(EditorLog(), "started"), 1u);
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_EQ(WaitExit(menu), 0);
}

// An editor stopped before the menu host starts: the start goes on within the bound, starts no
// other editor and names it; "Quitter" then ends the menu host without waiting for it, and says
// so.
TEST_F(ProgramRun, AStoppedEditorHoldsNeitherTheStartNorQuitterForEver) {
  const pid_t editor = Spawn((sample_ / "Integrateur" / "BrevoranApp.exe").string(), {});
  started_.push_back(editor);
  ASSERT_TRUE(WaitFor([&] { return EditorPid() == editor; }));
  ASSERT_TRUE(StopAndWait(editor));
  const fs::path screen = root_ / "screen.txt";
  const pid_t menu = StartShowing(screen);
  const std::string started =
      NotAnswering("editor", editor, "Brevoran Menu n'en lance pas d'autre.");
  EXPECT_TRUE(WaitFor([&] { return ReadFile(screen).find(started) != std::string::npos; }, 60))
      << ReadFile(screen);
  winsys::desk::DesktopIcon icon;
  ASSERT_TRUE(WaitFor([&] { return IconOf(menu, &icon); }));
  ASSERT_TRUE(winsys::desk::QueueAnswer(menu, winsys::desk::AnswerKind::kPopup, "Quitter"));
  ASSERT_TRUE(winsys::desk::ClickIcon(icon, 1));
  EXPECT_EQ(WaitExit(menu, 60), 0);
  EXPECT_NE(ReadFile(screen).find(NotAnswering(
                "editor", editor, "Brevoran Menu se ferme sans attendre qu'il se ferme.")),
            std::string::npos)
      << ReadFile(screen);
  EXPECT_EQ(Count(EditorLog(), "started"), 1u);
  kill(editor, SIGCONT);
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

namespace {

// A hot key pressed on the desktop reaches the application in front: a registered host at its
// own endpoint, any other application through the editor's engine, and nobody when the menu
// host's own window is in front. The keys come from the engine's menu (Ctrl+Shift+V, command
// 0x10000) and its hot-key list (Ctrl+Shift+D, owner 0x40000).
class ProgramHotKeys : public ProgramRun {
 protected:
  struct Host {
    pid_t pid = 0;
    fs::path log;
    winsys::Window window = 0;
  };

  // A test host in its own process, once its window is up (and, when registering, it is known
  // to the menu server).
  Host StartHost(const std::string& title, bool registering) {
    Host h;
    h.log = root_ / (title + ".log");
    std::vector<std::string> args = {"--log", h.log.string(), "--title", title};
    if (!registering) args.push_back("--no-register");
    h.pid = Spawn(TEST_HOST_PATH, args);
    helpers_.push_back(h.pid);
    EXPECT_TRUE(WaitFor([&] { return ReadFile(h.log).find("started") != std::string::npos; }));
    if (registering) {
      EXPECT_NE(ReadFile(h.log).find("registered=0"), std::string::npos);
    }
    h.window = winsys::FindWindow("BrevoranTestHost", title.c_str());
    EXPECT_NE(h.window, 0u);
    return h;
  }

  static bool Press(char key) {
    return winsys::test::PressHotKey(winsys::MOD_CONTROL | winsys::MOD_SHIFT,
                                     static_cast<uint32_t>(key));
  }

  static bool HasHotKeys(pid_t menu) {
    int mine = 0;
    for (const auto& k : winsys::test::HotKeys()) {
      if (k.processId == static_cast<uint32_t>(menu) &&
          k.modifiers == (winsys::MOD_CONTROL | winsys::MOD_SHIFT) && (k.vk == 'V' || k.vk == 'D'))
        ++mine;
    }
    return mine == 2;
  }
};

TEST_F(ProgramHotKeys, ReachTheApplicationInFront) {
  pid_t menu = Start();
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  ASSERT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }));
  ASSERT_TRUE(WaitFor([&] { return HasHotKeys(menu); }));

  // An application that never registered: the editor's engine gets the command.
  Host other = StartHost("Autre application", false);
  winsys::test::SetForeground(other.window);
  ASSERT_TRUE(Press('V'));
  EXPECT_TRUE(WaitFor(
      [&] { return EditorLog().find("HotKeysCommand parameter=65536") != std::string::npos; }));
  ASSERT_TRUE(Press('D'));
  EXPECT_TRUE(WaitFor(
      [&] { return EditorLog().find("HotKeysCommand parameter=262144") != std::string::npos; }));

  // A registered host: its own endpoint.
  Host host = StartHost("Hote inscrit", true);
  winsys::test::SetForeground(host.window);
  ASSERT_TRUE(Press('D'));
  EXPECT_TRUE(WaitFor([&] {
    return ReadFile(host.log).find("HotKeysCommand parameter=262144") != std::string::npos;
  }));

  // The menu host's own window: nobody. The tray menu's "Nouveau document", handled on the
  // same thread after the key, shows the key has been dealt with.
  winsys::Window own = winsys::FindWindow(kHotKeyWindowClass, kHotKeyWindowTitle);
  ASSERT_NE(own, 0u);
  winsys::test::SetForeground(own);
  ASSERT_TRUE(Press('V'));
  // The icon follows the hot keys at the end of the start.
  winsys::desk::DesktopIcon icon;
  ASSERT_TRUE(WaitFor([&] { return IconOf(menu, &icon); }));
  ASSERT_TRUE(
      winsys::desk::QueueAnswer(menu, winsys::desk::AnswerKind::kPopup, "Nouveau document"));
  ASSERT_TRUE(winsys::desk::ClickIcon(icon, 1));
  ASSERT_TRUE(WaitFor([&] { return EditorLog().find("newDocument") != std::string::npos; }));

  EXPECT_EQ(Count(EditorLog(), "HotKeysCommand"), 2u) << EditorLog();
  EXPECT_EQ(Count(ReadFile(host.log), "HotKeysCommand"), 1u);
  EXPECT_EQ(Count(ReadFile(other.log), "HotKeysCommand"), 0u);
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_EQ(WaitExit(menu), 0);
}

// A hot key for an application that is stopped (as by a debugger) holds the menu host up for the
// bound only and names it: the editor, whose engine takes the keys of an application that never
// registered, and a registered host, which takes its own. Let go on, each gets the next press.
TEST_F(ProgramHotKeys, AStoppedApplicationIsNamedAndHoldsNoHotKeyForEver) {
  const fs::path screen = root_ / "screen.txt";
  const pid_t menu = StartShowing(screen);
  ASSERT_TRUE(WaitFor([&] { return HasHotKeys(menu); }));
  pid_t editor = 0;
  ASSERT_TRUE(WaitFor([&] { return (editor = EditorPid()) != 0; }));
  const std::string notSent = "le raccourci clavier ne lui a pas \xC3\xA9t\xC3\xA9 transmis.";

  Host other = StartHost("Autre application", false);
  winsys::test::SetForeground(other.window);
  ASSERT_TRUE(StopAndWait(editor));
  ASSERT_TRUE(Press('V'));
  ASSERT_TRUE(WaitFor(
      [&] {
        return ReadFile(screen).find(NotAnswering("editor", editor, notSent)) != std::string::npos;
      },
      60))
      << ReadFile(screen);
  ASSERT_EQ(kill(editor, SIGCONT), 0);
  ASSERT_TRUE(Press('V'));
  EXPECT_TRUE(WaitFor(
      [&] { return EditorLog().find("HotKeysCommand parameter=65536") != std::string::npos; }));

  Host host = StartHost("Hote inscrit", true);
  winsys::test::SetForeground(host.window);
  ASSERT_TRUE(StopAndWait(host.pid));
  ASSERT_TRUE(Press('D'));
  ASSERT_TRUE(WaitFor(
      [&] {
        return ReadFile(screen).find(NotAnswering("host", host.pid, notSent)) != std::string::npos;
      },
      60))
      << ReadFile(screen);
  ASSERT_EQ(kill(host.pid, SIGCONT), 0);
  ASSERT_TRUE(Press('D'));
  EXPECT_TRUE(WaitFor([&] {
    return ReadFile(host.log).find("HotKeysCommand parameter=262144") != std::string::npos;
  }));
  EXPECT_EQ(Count(EditorLog(), "HotKeysCommand"), 1u) << EditorLog();
  EXPECT_EQ(Count(ReadFile(host.log), "HotKeysCommand"), 1u);
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 1)), 0);
  EXPECT_EQ(WaitExit(menu), 0);
}

}  // namespace

namespace {

// Runs the calls with XDG_RUNTIME_DIR naming another session, then back.
class InRuntime {
 public:
  explicit InRuntime(const fs::path& runtime) : saved_(std::getenv("XDG_RUNTIME_DIR")) {
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  ~InRuntime() { setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

std::string ObjectName(const char* name) {
  char object[1024] = "";
  IPC_SharedMemoryObjectName(name, object, sizeof object);
  return object;
}

// Two sessions at once, each with its own runtime, data and temporary folders and its own
// copy of the installation: both programs start and serve, each sees only its own session's
// endpoints and shared objects, and each quits on its own.
TEST_F(ProgramRun, TwoSessionsAtOnceStayApart) {
  const fs::path runtimeB = root_ / "runB", dataB = root_ / "dataB", tmpB = root_ / "tmpB";
  for (const auto& d : {runtimeB, dataB, tmpB}) {
    fs::create_directories(d);
    fs::permissions(d, fs::perms::owner_all, fs::perm_options::replace);
  }
  const fs::path sampleB = CopyOfSample(root_ / "sampleB");
  copies_.push_back(sampleB);
  const fs::path editorB = root_ / "editorB.log";

  pid_t a = Start();
  pid_t b = Spawn((sampleB / "Integrateur" / "BrevoranMenu.exe").string(), {},
                  {"XDG_RUNTIME_DIR=" + runtimeB.string(), "XDG_DATA_HOME=" + dataB.string(),
                   "TMPDIR=" + tmpB.string(), "BREVORAN_EDITOR_LOG=" + editorB.string(),
                   "BREVORAN_ENGINE_LOG=" + (root_ / "engineB.log").string(),
                   "BREVORAN_RELOADER_LOG=" + (root_ / "reloaderB.log").string()});
  started_.push_back(b);

  auto programPath = [&] {
    Record reply;
    if (Ask("_BrevMenuServer_", Named("getBMPath"), &reply) != 0 || !reply.Find("path"))
      return std::string();
    return reply.Find("path")->bytes;
  };
  ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
  ASSERT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }));
  {
    InRuntime session(runtimeB);
    ASSERT_TRUE(WaitFor([&] { return ServerAnswers(); }));
    ASSERT_TRUE(WaitFor([&] { return ReadFile(editorB).find("started") != std::string::npos; }));
    EXPECT_EQ(fs::path(NativeOf(programPath())),
              fs::canonical(sampleB / "Integrateur/BrevoranMenu.exe"));
    EXPECT_TRUE(WaitFor([&] { return SharedObjectExists("BrevIntegData"); }));
  }
  EXPECT_EQ(fs::path(NativeOf(programPath())),
            fs::canonical(sample_ / "Integrateur/BrevoranMenu.exe"));
  EXPECT_TRUE(WaitFor([&] { return SharedObjectExists("BrevIntegData"); }));
  std::string objectA = ObjectName("BrevIntegData");
  std::string objectB;
  {
    InRuntime session(runtimeB);
    objectB = ObjectName("BrevIntegData");
  }
  EXPECT_NE(objectA, objectB);
  // Neither program was stopped by the other as a second start (code 5).
  int status = 0;
  EXPECT_EQ(waitpid(a, &status, WNOHANG), 0);
  EXPECT_EQ(waitpid(b, &status, WNOHANG), 0);

  // The first quits: the second still serves and keeps its shared objects.
  EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 0)), 0);
  EXPECT_EQ(WaitExit(a), 0);
  EXPECT_FALSE(SharedObjectExists("BrevIntegData"));
  EXPECT_EQ(ReadFile(editorB).find("exit"), std::string::npos);
  {
    InRuntime session(runtimeB);
    EXPECT_TRUE(ServerAnswers());
    EXPECT_TRUE(SharedObjectExists("BrevIntegData"));
    EXPECT_EQ(Ask("_BrevMenuServer_", Named("exit").Int32("options", 0)), 0);
    EXPECT_EQ(WaitExit(b), 0);
    EXPECT_FALSE(ServerAnswers());
    EXPECT_FALSE(SharedObjectExists("BrevIntegData"));
  }
  EXPECT_NE(EditorLog().find("exit options=0"), std::string::npos);
  EXPECT_NE(ReadFile(editorB).find("exit options=0"), std::string::npos);
}

}  // namespace
