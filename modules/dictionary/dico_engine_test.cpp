// Verbomage started by the engine stand-in from the sample installation: bound before iDLL,
// siblings found by kind, the session opened on the spelling module stand-in over a store
// where the data path points, menu entries registered, deferred calls, and the end.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/engine_services.h"
#include "modules/dictionary/dico_engine_test_support.h"
#include "standins/sample/sample_installation.h"

namespace {

namespace fs = std::filesystem;

using IdleWantedFn = int32_t (*)();
using IfdlFn = intptr_t (*)(int32_t, int32_t, TextBuffer*);
using IdleFn = int32_t (*)(int32_t, void (*)(void*), void*);
using CountFn = int32_t (*)();

constexpr int32_t kEngineVersion = 0x05306011;

class DictionaryEngine : public dicotest::EngineTest {
 protected:
  // The script: siblings from the installation (the data module from the test's folder),
  // the dictionaries' folder in the test's folder, the dictionary's name.
  void WriteScript(const std::string& extra = "") {
    std::ofstream(root_ / "script")
        << "[dico siblings]\nOrth FR BrevOrth.dll\nGram FR BrevGram.dll\n"
        << "Freq FR BrevFreq.dll\nDiNd ** " DATA_PROBE_PATH "\n"
        << "[folders]\n64 " << root_.string() << "\n"
        << "[files]\n1077936205 Dico\n"
        << extra;
  }
  void WriteStore() {
    fs::create_directories(root_ / "Data" / "FR");
    std::ofstream(root_ / "Data" / "FR" / "Dico 2") << "[orth]\nmaison\tnf\t0x12\tmaison\n";
  }
};

TEST_F(DictionaryEngine, StartsPreparesAndEnds) {
  WriteScript();
  WriteStore();
  int32_t answer = 0;
  const intptr_t module =
      Engine<StartFn>("EngineTest_StartDictionary")("Verbomage.dll", kEngineVersion, 0, &answer);
  ASSERT_NE(module, 0);
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(Logged("module iDLL 0 answer=52"));
  EXPECT_TRUE(Logged("ifXR -6 DiNd ** found"));
  EXPECT_TRUE(Logged("ifXR -6 Orth FR found"));
  EXPECT_TRUE(Logged("ifXR 89 64 atom"));
  EXPECT_TRUE(Logged("Orth.DiSv 0 1"));
  EXPECT_TRUE(Logged("Orth.DiSv 1 2"));
  EXPECT_EQ(Count("alXR"), 0);
  EXPECT_EQ(Count("iMeL"), 8);  // four groups, the dictionary, two games, the separator
  EXPECT_TRUE(Logged("iMeL 2 \"-\" 256 0"));

  auto exported = Engine<ExportFn>("EngineTest_ModuleExport");
  auto ifdl = reinterpret_cast<IfdlFn>(exported(module, "ifDL"));
  ASSERT_NE(ifdl, nullptr);
  EXPECT_EQ(ifdl(8, 0, nullptr), 2);
  EXPECT_EQ(ifdl(44, -2, nullptr), 240 * 65536);

  auto idle = reinterpret_cast<IdleFn>(exported(module, "idle"));
  auto wanted = Engine<IdleWantedFn>("EngineTest_IdleWanted");
  idle(-1, nullptr, nullptr);
  EXPECT_EQ(wanted(), 1);
  idle(0, nullptr, nullptr);
  EXPECT_EQ(wanted(), 0);

  auto semaphores = Engine<CountFn>("EngineTest_Semaphores");
  EXPECT_EQ(semaphores(), 2);
  EXPECT_EQ(Engine<StopFn>("EngineTest_StopDictionary")(module), 1);
  EXPECT_TRUE(Logged("Orth.DiSv 1 3"));
  EXPECT_EQ(Count("Orth.DiSv 1 3"), 1);  // seDLL closed it; eDLL does not again
  EXPECT_EQ(semaphores(), 0);
}

TEST_F(DictionaryEngine, AMissingStoreShowsTheServiceAlertAndGivesTheDictionaryBack) {
  WriteScript();  // no store where the data path points
  int32_t answer = 0;
  const intptr_t module =
      Engine<StartFn>("EngineTest_StartDictionary")("Verbomage.dll", kEngineVersion, 0, &answer);
  ASSERT_NE(module, 0);
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(Logged("Orth.DiSv 1 2"));
  EXPECT_TRUE(Logged("Orth.DiSv 1 3"));  // the added dictionary given back
  EXPECT_EQ(Count("alXR"), 1);
  EXPECT_EQ(Count("alXR " + std::to_string(0x52534331) + " 1 300 10"), 1);
  EXPECT_EQ(Count("iMeL"), 0);
  EXPECT_EQ(Engine<StopFn>("EngineTest_StopDictionary")(module), 1);
  EXPECT_EQ(Count("Orth.DiSv 1 3"), 1);
}

TEST_F(DictionaryEngine, AnOldEngineIsRefused) {
  WriteScript();
  int32_t answer = 0;
  const intptr_t module =
      Engine<StartFn>("EngineTest_StartDictionary")("Verbomage.dll", 0x0498FFFF, 0, &answer);
  ASSERT_NE(module, 0);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(Count("Orth."), 0);
  EXPECT_EQ(Engine<StopFn>("EngineTest_StopDictionary")(module), 1);
}

}  // namespace
