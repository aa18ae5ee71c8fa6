#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "interfaces/admin_module.h"
#include "interfaces/engine_records.h"
#include "standins/engine/call_log_file.h"
#include "standins/engine/standin_script.h"
#include "standins/testenv/other_user.h"
#include "standins/testenv/private_folders.h"

namespace {

// The program's own runtime, data and temporary folders: the window system's state and the
// shared memory never land in the user's real ones.
const auto* const g_privateFolders = brev_testing::InstallPrivateFolders();

// Each test gets its own script and log files.
class EngineStandin : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path() / "brevengine.XXXXXX";
    dir_ = mkdtemp(tmpl.data());
    script_ = dir_ + "/script.txt";
    log_ = dir_ + "/calls.log";
    setenv(engine_standin::kScriptVariable, script_.c_str(), 1);
    setenv(engine_standin::kLogVariable, log_.c_str(), 1);
  }
  void TearDown() override {
    for (void* h : handles_) dlclose(h);
    unsetenv(engine_standin::kScriptVariable);
    unsetenv(engine_standin::kLogVariable);
    std::filesystem::remove_all(dir_);
  }
  void Script(const std::string& text) { std::ofstream(script_) << text; }
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void* Load(const char* path) {
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(h, nullptr) << dlerror();
    if (h) handles_.push_back(h);
    return h;
  }
  template <typename F>
  F Entry(void* h, const char* name) {
    return reinterpret_cast<F>(dlsym(h, name));
  }

  std::string dir_, script_, log_;
  std::vector<void*> handles_;
};

TEST_F(EngineStandin, StartAndStopAreRecordedInOrder) {
  void* h = Load(ENGINE_PATH);
  ASSERT_NE(h, nullptr);
  auto init = Entry<InitTB_AdaptEntry>(h, kEntryInitTB_Adapt);
  auto iepc = Entry<IEPCEntry>(h, kEntryIEPC);
  auto inxr = Entry<inXREntry>(h, kEntryinXR);
  auto eepc = Entry<EEPCEntry>(h, kEntryEEPC);
  auto ftpc = Entry<FTPCEntry>(h, kEntryFTPC);
  auto fixr = Entry<fiXREntry>(h, kEntryfiXR);
  ASSERT_TRUE(init && iepc && inxr && eepc && ftpc && fixr);

  int engineRecord = 0;
  EngineInitBlock block{};
  block.version = kEngineInitBlockVersion;
  block.flags = 8;
  block.windowClass = "brevoranMenu_kabo_class";
  block.engineRecord = &engineRecord;
  EngineInitRecord rec{kEngineInitRecordVersion, {0, 0, 0}, &block};
  EXPECT_EQ(init(&rec), 0);
  EXPECT_NE(block.instance, nullptr);

  IepcRecord iepcRec{kIepcRecordVersion, 0, h, block.instance, nullptr};
  EXPECT_EQ(iepc(&iepcRec), 0);
  InxrRecord inxrRec{kInxrRecordVersion, kInxrRecordFlags, &engineRecord};
  EXPECT_EQ(inxr(kInxrFirstArgument, 0, &inxrRec), 0);
  EXPECT_EQ(eepc(), 0);
  EXPECT_EQ(ftpc(), 0);
  EXPECT_EQ(fixr(0), 0);

  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "InitTB_Adapt flags=8 class=brevoranMenu_kabo_class proc=no record=yes",
                       "IEPC module=yes instance=engine admin=no",
                       "inXR 0x80010000 0 1 0x300 record",
                       "EEPC",
                       "FTPC",
                       "fiXR 0",
                   }));
}

TEST_F(EngineStandin, ScriptedAnswersAreTakenCallByCall) {
  Script(
      "# first open fails, then succeeds\n"
      "InitTB_Adapt -3\n"
      "InitTB_Adapt 0\n"
      "inXR 0x10005   # a failure in the low 16 bits\n"
      "fiXR 7\n");
  void* h = Load(ENGINE_PATH);
  ASSERT_NE(h, nullptr);
  auto init = Entry<InitTB_AdaptEntry>(h, kEntryInitTB_Adapt);
  EngineInitBlock block{};
  block.version = kEngineInitBlockVersion;
  EngineInitRecord rec{kEngineInitRecordVersion, {0, 0, 0}, &block};
  EXPECT_EQ(init(&rec), -3);
  EXPECT_EQ(block.instance, nullptr);  // a failed open hands back no instance
  EXPECT_EQ(init(&rec), 0);
  EXPECT_NE(block.instance, nullptr);
  EXPECT_EQ(init(&rec), 0);  // the last line holds for later calls
  EXPECT_EQ(Entry<inXREntry>(h, kEntryinXR)(kInxrFirstArgument, 0, nullptr), 0x10005);
  EXPECT_EQ(Entry<fiXREntry>(h, kEntryfiXR)(2), 7);
  EXPECT_EQ(Entry<EEPCEntry>(h, kEntryEEPC)(), 0);
  EXPECT_EQ(Log().back(), "EEPC");
}

TEST_F(EngineStandin, BadRecordsAreRefused) {
  void* h = Load(ENGINE_PATH);
  ASSERT_NE(h, nullptr);
  auto init = Entry<InitTB_AdaptEntry>(h, kEntryInitTB_Adapt);
  EngineInitBlock block{};
  block.version = 8;
  EngineInitRecord rec{kEngineInitRecordVersion, {0, 0, 0}, &block};
  EXPECT_EQ(init(&rec), -1);
  EXPECT_EQ(init(nullptr), -1);
  EXPECT_EQ(block.instance, nullptr);
  EXPECT_EQ(Entry<IEPCEntry>(h, kEntryIEPC)(nullptr), -1);
  EXPECT_EQ(Log(), (std::vector<std::string>{"InitTB_Adapt bad-record", "InitTB_Adapt bad-record",
                                             "IEPC bad-record"}));
}

TEST_F(EngineStandin, NameResolverKnowsItsTableOnly) {
  void* h = Load(ENGINE_PATH);
  ASSERT_NE(h, nullptr);
  auto resolve = Entry<EngineNameResolver>(h, "EngineResolveName");
  ASSERT_NE(resolve, nullptr);
  EXPECT_EQ(resolve(0, "inXR"), dlsym(h, "inXR"));
  EXPECT_EQ(resolve(0, "fiXR"), dlsym(h, "fiXR"));
  EXPECT_EQ(resolve(0, "glXR-unknown"), nullptr);
  EXPECT_EQ(resolve(0, "inxr"), nullptr);
  EXPECT_EQ(resolve(0, nullptr), nullptr);
}

TEST_F(EngineStandin, FaultyEnginesLackTheirEntry) {
  void* noInit = Load(ENGINE_WITHOUT_INIT_PATH);
  void* noSession = Load(ENGINE_WITHOUT_INXR_PATH);
  ASSERT_TRUE(noInit && noSession);
  EXPECT_EQ(dlsym(noInit, kEntryInitTB_Adapt), nullptr);
  EXPECT_NE(dlsym(noInit, kEntryinXR), nullptr);
  EXPECT_NE(dlsym(noSession, kEntryInitTB_Adapt), nullptr);
  EXPECT_EQ(dlsym(noSession, kEntryinXR), nullptr);
  EXPECT_NE(dlsym(noSession, kEntryEEPC), nullptr);
  auto resolve = Entry<EngineNameResolver>(noSession, "EngineResolveName");
  EXPECT_EQ(resolve(0, "inXR"), nullptr);
}

TEST_F(EngineStandin, AdministrationModuleAnswers) {
  Script("nlad 5\nnlad 1203\nnlad 1239 BrevMoteur2.dll\nnlad 1239 " + std::string(300, 'n') + "\n");
  void* h = Load(ADMIN_PATH);
  ASSERT_NE(h, nullptr);
  auto nlad = Entry<NladEntry>(h, "nlad");
  ASSERT_NE(nlad, nullptr);
  char engineName[100] = "BrevMoteur.dll";
  LoaderRecord rec{};
  rec.size = sizeof rec;
  rec.kind = 15;
  rec.engineName = engineName;
  EXPECT_EQ(nlad(&rec), 5);
  EXPECT_EQ(nlad(&rec), 1203);
  EXPECT_EQ(rec.stagedName[0], '\0');
  EXPECT_EQ(nlad(&rec), 1239);
  EXPECT_STREQ(rec.stagedName, "BrevMoteur2.dll");
  EXPECT_EQ(nlad(&rec), 1239);  // a name too long for the record is cut, never overflows
  EXPECT_EQ(std::strlen(rec.stagedName), sizeof rec.stagedName - 1);

  LoaderRecord wrongSize{};
  wrongSize.size = 284;
  EXPECT_EQ(nlad(&wrongSize), 0);
  EXPECT_EQ(Log().front(), "nlad kind=15 engine=BrevMoteur.dll host=no");
  EXPECT_EQ(Log().back(), "nlad bad-record");
}

TEST_F(EngineStandin, CallsAreCountedAcrossReloads) {
  Script("nlad 1239 first.dll\nnlad 0\n");
  LoaderRecord rec{};
  rec.size = sizeof rec;
  void* h = dlopen(ADMIN_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Entry<NladEntry>(h, "nlad")(&rec), 1239);
  dlclose(h);
  h = Load(ADMIN_PATH);
  EXPECT_EQ(Entry<NladEntry>(h, "nlad")(&rec), 0);
  EXPECT_EQ(Log().size(), 2u);
}

TEST(EngineScript, Parsing) {
  const std::string script =
      "nlad 0x4D7 a.dll # staged\n"
      "nlad nope\n"
      "nladx 3\n"
      "  nlad   -1  \n"
      "# nlad 9\n";
  auto answers = engine_standin::AnswersFor(script, "nlad");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].value, 1239);
  EXPECT_EQ(answers[0].name, "a.dll");
  EXPECT_EQ(answers[1].value, -1);
}

TEST(EngineScript, SectionsAndSelectorLines) {
  const std::string script =
      "inXR 5\n"
      "ifXR.44 7\n"
      "[menu]\n"
      "# a comment\n"
      "V\xE9rifier\tF7\n"
      "\n"
      "-\n"
      "[strings 20003]\n"
      "FR\n"
      "[answers]\n"
      "EEPC 3\n";
  EXPECT_EQ(engine_standin::SectionOf(script, "menu"),
            (std::vector<std::string>{"V\xE9rifier\tF7", "-"}));
  EXPECT_EQ(engine_standin::SectionOf(script, "strings 20003"), std::vector<std::string>{"FR"});
  EXPECT_TRUE(engine_standin::SectionOf(script, "table").empty());
  EXPECT_EQ(engine_standin::AnswersFor(script, "inXR").size(), 1u);
  EXPECT_EQ(engine_standin::AnswersFor(script, "EEPC").at(0).value, 3);
  EXPECT_EQ(engine_standin::AnswersFor(script, "ifXR.44").at(0).value, 7);
  EXPECT_TRUE(engine_standin::AnswersFor(script, "ifXR").empty());
}

using engine_standin::Answer;

TEST_F(EngineStandin, CountsFollowTheLogAndTheScriptWhenTheyChange) {
  Script("fiXR 1\nfiXR 2\nifXR.44 9\nifXR.44 10\n");
  EXPECT_EQ(engine_standin::Call("fiXR", "fiXR 0").value, 1);
  // Another process's call, appended to the log, counts as well.
  std::ofstream(log_, std::ios::app) << "fiXR 0\n";
  EXPECT_EQ(engine_standin::Call("fiXR", "fiXR 0").value, 2);
  Answer a = engine_standin::CallSelector("ifXR", 44, "ifXR 44");
  EXPECT_TRUE(a.scripted);
  EXPECT_EQ(a.value, 9);
  EXPECT_EQ(engine_standin::CallSelector("ifXR", 44, "ifXR 44").value, 10);
  EXPECT_FALSE(engine_standin::CallSelector("ifXR", 45, "ifXR 45").scripted);
  // A new script (written beside and renamed over) is read at the next call.
  std::ofstream(dir_ + "/next.txt") << "fiXR 7\n";
  std::filesystem::rename(dir_ + "/next.txt", script_);
  EXPECT_EQ(engine_standin::Call("fiXR", "fiXR 0").value, 7);
  // A log cut to nothing counts again from the start.
  std::ofstream(log_, std::ios::trunc).close();
  Script("fiXR 4\nfiXR 5\n");
  EXPECT_EQ(engine_standin::Call("fiXR", "fiXR 0").value, 4);
  EXPECT_EQ(Log(), std::vector<std::string>{"fiXR 0"});
}

TEST_F(EngineStandin, TheScriptIsParsedOncePerChange) {
  Script("fiXR 1\n[menu]\nV\n");
  const size_t before = engine_standin::ScriptParses();
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(engine_standin::Call("fiXR", "fiXR 0").value, 1);
    EXPECT_EQ(engine_standin::Section("menu"), std::vector<std::string>{"V"});
  }
  EXPECT_EQ(engine_standin::ScriptParses(), before + 1);
  std::ofstream(dir_ + "/next.txt") << "fiXR 2\n";
  std::filesystem::rename(dir_ + "/next.txt", script_);
  EXPECT_EQ(engine_standin::Call("fiXR", "fiXR 0").value, 2);
  EXPECT_EQ(engine_standin::Call("fiXR", "fiXR 0").value, 2);
  EXPECT_EQ(engine_standin::ScriptParses(), before + 2);
}

TEST_F(EngineStandin, FrequentEntriesTakeTheScriptAsLastRead) {
  Script("A2BP 5\n");
  EXPECT_EQ(engine_standin::Call("fiXR", "fiXR 0").value, 0);  // reads the script
  std::ofstream(dir_ + "/next.txt") << "A2BP 7\n";
  std::filesystem::rename(dir_ + "/next.txt", script_);
  // The new script is taken at the next call that looks at the file.
  EXPECT_EQ(engine_standin::CallAsRead("A2BP", "A2BP 1").value, 5);
  EXPECT_EQ(engine_standin::Call("fiXR", "fiXR 0").value, 0);
  EXPECT_EQ(engine_standin::CallAsRead("A2BP", "A2BP 2").value, 7);
  // Calls are logged and counted all the same.
  EXPECT_EQ(Log(), (std::vector<std::string>{"fiXR 0", "A2BP 1", "fiXR 0", "A2BP 2"}));
}

TEST_F(EngineStandin, NothingIsLoggedWithoutALog) {
  EXPECT_TRUE(engine_standin::Logging());
  unsetenv(engine_standin::kLogVariable);
  EXPECT_FALSE(engine_standin::Logging());
  Script("TeLo 3\nTeLo 4\n");
  EXPECT_EQ(engine_standin::Call("TeLo", "TeLo").value, 3);
  EXPECT_EQ(engine_standin::Call("TeLo", "TeLo").value, 4) << "counted in this process";
  engine_standin::LogCall("NwBP");
  EXPECT_FALSE(std::filesystem::exists(log_));
}

// A log that is no file (a device) cannot be read back: calls are counted in the process, and
// a write it refuses is kept for whoever keeps the log to ask. Each case runs in a child
// process, whose first log error is its own; a child that never ends its calls is ended by its
// alarm and fails the case.
TEST_F(EngineStandin, ALogThatIsNoFileIsWrittenButNotReadBack) {
  const struct {
    const char* log;
    int error;
  } cases[] = {{"/dev/null", 0}, {"/dev/zero", 0}, {"/dev/full", ENOSPC}};
  Script("TeDv 3\nTeDv 4\n");
  for (const auto& c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(60);
      setenv(engine_standin::kLogVariable, c.log, 1);
      const bool counted = engine_standin::Call("TeDv", "TeDv").value == 3 &&
                           engine_standin::CallAsRead("TeDv", "TeDv").value == 4;
      engine_standin::LogCall("NwBP");
      const bool error = engine_standin::LogError() == c.error;
      _exit((counted ? 0 : 1) | (error ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.log << ": the calls did not end";
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << c.log << ": calls not counted in the process";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << c.log << ": the log error is not " << c.error;
  }
  EXPECT_EQ(engine_standin::LogError(), 0);
}

// The log is named in a folder another user may write into: their link there (to a file of
// the user's) or their own file is neither written nor read (its lines would steer the call
// counts), and nor is a log in the user's folder there, which they could swap for theirs.
// Each case runs in a child process, whose first log error is its own.
TEST_F(EngineStandin, AnotherUsersLogIsNeitherWrittenNorRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string team = dir_ + "/team", victim = dir_ + "/profile";
  ASSERT_EQ(mkdir(team.c_str(), 0777), 0);
  ASSERT_EQ(chmod(team.c_str(), 0777), 0);
  std::ofstream(victim) << "kept\n";
  ASSERT_EQ(mkdir((team + "/mine").c_str(), 0700), 0);  // theirs to rename and replace
  const brev_testing::PassageTo passage(team);
  ASSERT_EQ(brev_testing::AsOtherUser([&] {
              umask(0);
              std::ofstream(team + "/theirs.log") << "TeOw\nTeOw\n";
              return symlink(victim.c_str(), (team + "/link.log").c_str()) == 0 &&
                     chmod((team + "/theirs.log").c_str(), 0666) == 0;
            }),
            brev_testing::kStepTrue);
  Script("TeOw 3\nTeOw 4\nTeOw 5\n");
  const struct {
    std::string log;
    int error;
  } cases[] = {{team + "/link.log", engine_standin::kLogLink},
               {team + "/theirs.log", engine_standin::kLogOtherUsers},
               {team + "/mine/calls.log", engine_standin::kLogWay}};
  for (const auto& c : cases) {
    const int status = brev_testing::InChild([&] {
      setenv(engine_standin::kLogVariable, c.log.c_str(), 1);
      const bool counted = engine_standin::Call("TeOw", "TeOw").value == 3;
      engine_standin::LogCall("NwBP");
      return counted && engine_standin::LogError() == c.error;
    });
    EXPECT_EQ(status, brev_testing::kStepTrue) << c.log;
  }
  std::stringstream kept, theirs;
  kept << std::ifstream(victim).rdbuf();
  theirs << std::ifstream(team + "/theirs.log").rdbuf();
  EXPECT_EQ(kept.str(), "kept\n");
  EXPECT_EQ(theirs.str(), "TeOw\nTeOw\n");
}

// The script names the libraries the engine loads: it is read only from a folder that no other
// user can change, and only when it is a file of the user's that not everyone may write. The
// user's own script in a folder open to all, or in a folder of theirs there (either could be
// swapped), one that anyone may write, another user's script or link in a sticky folder: none
// is read, and the stand-in answers as without a script. The user's own in a sticky folder is.
TEST_F(EngineStandin, TheScriptIsReadOnlyWhereNoOtherUserCouldHavePutOrChangedIt) {
  const std::string team = dir_ + "/team", shared = dir_ + "/shared";
  ASSERT_EQ(mkdir(team.c_str(), 0700), 0);
  ASSERT_EQ(chmod(team.c_str(), 0777), 0);
  ASSERT_EQ(mkdir((team + "/mine").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string text = "TeSc 5\n";
  auto write = [&](const std::string& path, mode_t mode) {
    std::ofstream(path) << text;
    return chmod(path.c_str(), mode) == 0;
  };
  Script(text);
  ASSERT_TRUE(write(team + "/script.txt", 0644));
  ASSERT_TRUE(write(team + "/mine/script.txt", 0644));
  ASSERT_TRUE(write(shared + "/mine.txt", 0644));
  ASSERT_TRUE(write(dir_ + "/open.txt", 0666));
  struct Case {
    std::string label, path;
    bool read;
  };
  std::vector<Case> cases = {
      {"the user's own, in a private folder", script_, true},
      {"the user's own, in a sticky folder", shared + "/mine.txt", true},
      {"in a folder open to all", team + "/script.txt", false},
      {"in the user's folder within one open to all", team + "/mine/script.txt", false},
      {"one that anyone may write", dir_ + "/open.txt", false},
  };
  if (geteuid() == 0) {
    const brev_testing::PassageTo passage(shared);
    ASSERT_EQ(brev_testing::AsOtherUser([&] {
                return write(shared + "/theirs.txt", 0644) &&
                       symlink(script_.c_str(), (shared + "/link.txt").c_str()) == 0;
              }),
              brev_testing::kStepTrue);
    cases.push_back({"another user's, in a sticky folder", shared + "/theirs.txt", false});
    cases.push_back({"another user's link to the user's own", shared + "/link.txt", false});
  }
  for (const Case& c : cases) {
    setenv(engine_standin::kScriptVariable, c.path.c_str(), 1);
    const Answer a = engine_standin::Call("TeSc", "TeSc");
    EXPECT_EQ(a.scripted, c.read) << c.label;
    EXPECT_EQ(a.value, c.read ? 5 : 0) << c.label;
  }
}

// The number of descriptors this process has open.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

// The places of the log and the script are held open while the library is loaded, and let go
// when it is unloaded: loading, calling and unloading the engine again and again keeps no
// descriptor.
TEST_F(EngineStandin, UnloadingTheEngineKeepsNoDescriptor) {
  Script("nlad 0\n");
  auto loadCallUnload = [&] {
    void* h = dlopen(ADMIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) return false;
    LoaderRecord rec{};
    rec.size = sizeof rec;
    Entry<NladEntry>(h, "nlad")(&rec);
    dlclose(h);
    return dlopen(ADMIN_PATH, RTLD_NOW | RTLD_NOLOAD) == nullptr;
  };
  // The first load also loads what stays for the process.
  ASSERT_TRUE(loadCallUnload()) << "the library stays loaded";
  const size_t before = OpenDescriptors();
  for (int k = 0; k < 8; ++k) ASSERT_TRUE(loadCallUnload());
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(Log().size(), 9u);
}

TEST(EngineScript, OtherFilesOfTheScriptFormatAreReadOncePerChange) {
  const std::string dir =
      mkdtemp((std::filesystem::temp_directory_path() / "brevstr.XXXXXX").string().data());
  const std::string file = dir + "/strings.str";
  std::ofstream(file) << "# lists\n[strings 302]\n1 Mot inconnu.\n[strings 301]\n0 Faute.\n";
  const size_t before = engine_standin::ScriptParses();
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(engine_standin::FileSection(file, "strings 302"),
              std::vector<std::string>{"1 Mot inconnu."});
  EXPECT_EQ(engine_standin::FileSection(file, "strings 301"), std::vector<std::string>{"0 Faute."});
  EXPECT_EQ(engine_standin::ScriptParses(), before + 1);
  std::ofstream(file) << "[strings 302]\n1 Mot inconnu du dictionnaire.\n";
  EXPECT_EQ(engine_standin::FileSection(file, "strings 302"),
            std::vector<std::string>{"1 Mot inconnu du dictionnaire."});
  EXPECT_TRUE(engine_standin::FileSection(dir + "/none.str", "strings 302").empty());
  std::filesystem::remove_all(dir);
}

}  // namespace

TEST_F(EngineStandin, ScopeMenusRebuildIsOfferedRecordedAndScripted) {
  Script("RebuildScopeMenus 3\n");
  void* h = Load(ENGINE_PATH);
  ASSERT_NE(h, nullptr);
  using RebuildFn = int32_t (*)(int32_t);
  auto rebuild = Entry<RebuildFn>(h, "RebuildScopeMenus");
  ASSERT_NE(rebuild, nullptr);
  auto resolve = Entry<EngineNameResolver>(h, "EngineResolveName");
  EXPECT_EQ(resolve(0, "RebuildScopeMenus"), reinterpret_cast<void*>(rebuild));
  EXPECT_EQ(rebuild(0), 3);
  EXPECT_EQ(Log(), std::vector<std::string>{"RebuildScopeMenus 0"});
}
