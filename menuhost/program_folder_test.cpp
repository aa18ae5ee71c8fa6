// The program BrevoranMenu where a folder it derives a path from has a backslash in its name
// (its own installation, the data folder, the runtime folder): its Windows-style paths would
// read the name as two and lead to the folder another user made at the split path (v\x read
// as v, x). The start is refused with the folder named, and nothing at the split path is used.
// Each test has its own runtime, data and temporary folders and ends every process it caused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "menuhost/program_test_support.h"
#include "standins/ipcpeer/ipc_peer.h"
#include "standins/rpc/rpc_test_env.h"
#include "standins/sample/sample_installation.h"

namespace {

namespace fs = std::filesystem;
using program_testing::EndProcessesOfCopy;
using program_testing::ProcessesOfCopy;
using program_testing::ReadFile;
using program_testing::WaitFor;

[[maybe_unused]] auto* const gRuntime = rpc::test::InstallPrivateRuntime();

// What the balloon says of a folder whose name holds a backslash.
std::string RefusedFolderBalloon(const fs::path& folder) {
  return "balloon: Erreur au lancement: Le dossier \xC2\xAB " + folder.string() +
         " \xC2\xBB a un nom qui contient une barre oblique inverse (\\) : Brevoran Menu ne peut "
         "pas s'en servir pour son lancement.";
}

class ProgramFolder : public ::testing::Test {
 protected:
  // A copy of the sample whose editor only logs what reaches it (BREVORAN_EDITOR_LOG).
  static fs::path CopyOfSample(const fs::path& where) {
    const fs::path copy = sample_installation::CopyTo(where);
    fs::copy_file(EDITOR_STANDIN_PATH, copy / "Integrateur" / "BrevoranApp.exe",
                  fs::copy_options::overwrite_existing);
    return copy;
  }

  void SetUp() override {
    static int n = 0;
    root_ = fs::path(gRuntime->root()) / ("folder-case" + std::to_string(++n));
    fs::create_directories(root_ / "data");
    env_ = {"XDG_DATA_HOME=" + (root_ / "data").string(),
            "BREVORAN_EDITOR_LOG=" + (root_ / "editor.log").string(),
            "BREVORAN_ENGINE_LOG=" + (root_ / "engine.log").string(),
            "BREVORAN_RELOADER_LOG=" + (root_ / "reloader.log").string(),
            "BREVORAN_SCREEN=" + (root_ / "screen.txt").string()};
  }

  void TearDown() override {
    programs_.EndAll();
    for (const fs::path& c : copies_) EndProcessesOfCopy(c);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path Copy(const fs::path& where) {
    copies_.push_back(CopyOfSample(where));
    return copies_.back();
  }

  // The menu host of the copy, with the test's environment changed by "NAME=value" entries.
  pid_t Start(const fs::path& copy, const std::vector<std::string>& changes = {},
              const std::vector<std::string>& args = {}) {
    std::vector<std::string> env = env_;
    env.insert(env.end(), changes.begin(), changes.end());
    std::vector<std::string> saved;
    for (const std::string& e : env) {
      const std::string name = e.substr(0, e.find('='));
      const char* old = std::getenv(name.c_str());
      saved.push_back(old != nullptr ? name + "=" + old : name);
      setenv(name.c_str(), e.substr(name.size() + 1).c_str(), 1);
    }
    std::vector<std::string> command = {(copy / "Integrateur" / "BrevoranMenu.exe").string()};
    command.insert(command.end(), args.begin(), args.end());
    const pid_t pid = programs_.Spawn(command);
    for (const std::string& s : saved) {
      const size_t eq = s.find('=');
      eq == std::string::npos ? unsetenv(s.c_str())
                              : setenv(s.substr(0, eq).c_str(), s.substr(eq + 1).c_str(), 1);
    }
    return pid;
  }

  std::string Shown() { return ReadFile(root_ / "screen.txt"); }
  std::string EditorLog() { return ReadFile(root_ / "editor.log"); }
  std::string EngineLog() { return ReadFile(root_ / "engine.log"); }

  // Ends the failed start: through its reduced server when it runs one, else by a signal.
  void End(pid_t menu, bool served) {
    if (served) {
      // It answers its version, as a failed start does, and is asked to exit.
      ASSERT_TRUE(WaitFor([] { return program_testing::MenuServerAnswers(); }));
      ipc_peer::Record exit, reply;
      exit.Text("_msgName", "exit");
      EXPECT_EQ(ipc_peer::Call(program_testing::kMenuServer, exit, &reply), 0);
      EXPECT_EQ(programs_.WaitExit(menu), 0);
    } else {
      kill(menu, SIGTERM);
      EXPECT_GE(programs_.WaitExit(menu), 0);
    }
  }

  fs::path root_;
  std::vector<std::string> env_;
  program_testing::StartedPrograms programs_;
  std::vector<fs::path> copies_;
};

// The user's installation copied into their own folder "v\x", and another copy (another user's,
// with its own configuration, engine, hook library and editor) at v/x: the start names the
// folder and why, and nothing of v/x runs or is loaded.
TEST_F(ProgramFolder, AnInstallationUnderABackslashFolderIsRefusedAndTheDecoyNeverUsed) {
  const fs::path folder = root_ / "v\\x";
  const fs::path own = Copy(folder / "sample");
  const fs::path decoy = Copy(root_ / "v" / "x" / "sample");
  const pid_t menu = Start(own);
  EXPECT_TRUE(WaitFor([&] {
    return Shown().find(RefusedFolderBalloon(folder)) != std::string::npos;
  })) << Shown();
  EXPECT_EQ(EditorLog(), "");
  EXPECT_EQ(EngineLog(), "");
  EXPECT_TRUE(ProcessesOfCopy(fs::canonical(decoy)).empty());
  // The installation copied again where its name is kept whole: that start ends the refused one
  // and runs in its place.
  const pid_t next = Start(Copy(root_ / "vx" / "sample"));
  EXPECT_EQ(programs_.WaitExit(menu), 0);
  EXPECT_TRUE(WaitFor([&] { return EditorLog().find("started") != std::string::npos; }));
  End(next, true);
}

// A configuration file given by -if in a folder whose name holds a backslash: the file at the
// split path (another user's, naming their installation) is never read in its place.
TEST_F(ProgramFolder, AConfigurationUnderABackslashFolderIsRefused) {
  const fs::path own = Copy(root_ / "sample");
  const fs::path decoy = Copy(root_ / "theirs");
  const fs::path folder = root_ / "c\\x";
  fs::create_directories(folder);
  fs::create_directories(root_ / "c" / "x");
  std::ofstream(folder / "BrevoranConfig.ini") << "[folders]\nmain=" << own.string() << "\n";
  std::ofstream(root_ / "c" / "x" / "BrevoranConfig.ini")
      << "[folders]\nmain=" << decoy.string() << "\n";
  const pid_t menu = Start(own, {}, {"-if", (folder / "BrevoranConfig.ini").string()});
  EXPECT_TRUE(WaitFor([&] {
    return Shown().find(RefusedFolderBalloon(folder)) != std::string::npos;
  })) << Shown();
  End(menu, true);
  EXPECT_EQ(EditorLog(), "");
  EXPECT_EQ(EngineLog(), "");
  EXPECT_TRUE(ProcessesOfCopy(fs::canonical(decoy)).empty());
}

// A configuration file naming the user's installation in their folder "v\x" by its POSIX path,
// with another user's whole installation at the split path v/x: the start names the folder and
// why, and nothing of v/x runs or is loaded.
TEST_F(ProgramFolder, AConfiguredInstallationUnderABackslashFolderIsRefused) {
  const fs::path program = Copy(root_ / "program");
  const fs::path folder = root_ / "v\\x";
  const fs::path own = Copy(folder / "sample");
  const fs::path decoy = Copy(root_ / "v" / "x" / "sample");
  const fs::path config = root_ / "BrevoranConfig.ini";
  std::ofstream(config) << "[folders]\nmain=" << own.string() << "\n";
  const pid_t menu = Start(program, {}, {"-if", config.string()});
  EXPECT_TRUE(WaitFor([&] {
    return Shown().find(RefusedFolderBalloon(folder)) != std::string::npos;
  })) << Shown();
  End(menu, true);
  EXPECT_EQ(EditorLog(), "");
  EXPECT_EQ(EngineLog(), "");
  EXPECT_TRUE(ProcessesOfCopy(fs::canonical(decoy)).empty());
}

// The folders the menu host takes from the environment: the data folder stops the start at
// once (no other instance is known to be absent: no server is kept), the runtime folder where
// the hook library's copy would go and be loaded from by its Windows-style path.
TEST_F(ProgramFolder, FoldersFromTheEnvironmentWithABackslashAreRefused) {
  const fs::path own = Copy(root_ / "sample");
  const struct {
    const char* variable;
    fs::path folder;  // the one whose name holds a backslash
    fs::path given;   // what the variable says
    bool served;      // the failed start keeps a reduced server
  } cases[] = {
      {"XDG_DATA_HOME", root_ / "d\\x", root_ / "d\\x" / "data", false},
      {"XDG_RUNTIME_DIR", root_ / "r\\x", root_ / "r\\x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    fs::create_directories(c.given);
    ASSERT_EQ(chmod(c.given.c_str(), 0700), 0);
    // Another user's folders at the split path.
    const fs::path split = c.folder.parent_path() / c.folder.filename().string().substr(0, 1) /
                           c.folder.filename().string().substr(2) / fs::relative(c.given, c.folder);
    fs::create_directories(split);
    fs::remove(root_ / "screen.txt");
    const pid_t menu = Start(own, {std::string(c.variable) + "=" + c.given.string()});
    EXPECT_TRUE(WaitFor([&] {
      return Shown().find(RefusedFolderBalloon(c.folder)) != std::string::npos;
    })) << Shown();
    {
      // The reduced server is reached in the runtime folder the menu host was given.
      const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
      if (std::string(c.variable) == "XDG_RUNTIME_DIR") setenv(c.variable, c.given.c_str(), 1);
      End(menu, c.served);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    EXPECT_EQ(EditorLog(), "");
    EXPECT_TRUE(fs::is_empty(split)) << split;
  }
}

}  // namespace
