// Verbomage started by the engine stand-in from the sample installation with every sibling
// the installation offers ('DiNd' included) over the French fixture store placed where the
// module's data path points: the spelling module opens it, and the data module the engine
// bound answers lookups and records of the store instead of refusing for want of the engine.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/dictionary_data.h"
#include "interfaces/engine_services.h"
#include "modules/dictionary/dico_engine_test_support.h"
#include "standins/sample/sample_installation.h"

namespace {

namespace fs = std::filesystem;

using NewListFn = EngineList* (*)();
using FreeListFn = int32_t (*)(EngineList*);
using ListValueFn = int32_t (*)(EngineList*, int32_t);
using BufferFn = int32_t (*)(TextBuffer*);

constexpr int32_t kEngineVersion = 0x05306011;
constexpr intptr_t kAnyContext = 0;

class DictionaryJoined : public dicotest::EngineTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(dicotest::EngineTest::SetUp());
    // The store where the data path of the engine's dictionaries' folder points; the data
    // module is told the same file (it looks beside itself otherwise).
    store_ = root_ / "Data" / "FR" / "Verbomage 2";
    fs::create_directories(store_.parent_path());
    fs::copy_file(DICO_TESTDATA "/fixture.store", store_);
    std::ofstream(root_ / "script") << "[dico siblings]\nOrth FR BrevOrth.dll\n"
                                    << "Gram FR BrevGram.dll\nFreq FR BrevFreq.dll\n"
                                    << "DiNd ** BrevDiNd.dll\n"
                                    << "[folders]\n64 " << root_.string() << "\n"
                                    << "[dind]\nstore " << store_.string() << "\n";
  }
  template <typename Fn>
  Fn EngineName(const char* name) {
    return reinterpret_cast<Fn>(Engine<ResolveFn>("EngineResolveName")(kAnyContext, name));
  }
  fs::path store_;
};

TEST_F(DictionaryJoined, TheModuleStartsOverTheStoreAndTheBoundDataModuleReadsIt) {
  int32_t answer = -1;
  const intptr_t module =
      Engine<StartFn>("EngineTest_StartDictionary")("Verbomage.dll", kEngineVersion, 0, &answer);
  ASSERT_NE(module, 0);
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(Logged("ifXR -6 DiNd ** found"));
  EXPECT_TRUE(Logged("gLFl " + std::to_string(0x4040004D)));
  EXPECT_TRUE(Logged("Orth.DiSv 1 2"));  // the store opened where the data path points
  EXPECT_EQ(Count("alXR"), 0);
  EXPECT_EQ(Count("iMeL"), 8);  // prepared

  // The data module the engine loaded for the module, as the module reaches it.
  void* data =
      ::dlopen((sample_installation::Folder() / "BrevDiNd.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(data, nullptr) << "the engine did not load the data module from the installation";
  auto open = reinterpret_cast<DicSessionOpenFunction>(::dlsym(data, "DIC_SessionOpen"));
  auto close = reinterpret_cast<DicSessionCloseFunction>(::dlsym(data, "DIC_SessionClose"));
  auto lookup = reinterpret_cast<DicIndexLookupFunction>(::dlsym(data, "DIC_DicoIndexLookup"));
  auto read = reinterpret_cast<DicDataReadFunction>(::dlsym(data, "DIC_DicoDataRead"));
  ASSERT_TRUE(open != nullptr && close != nullptr && lookup != nullptr && read != nullptr);
  DataSession session = 0;
  ASSERT_EQ(open(&session, 0, 0), kDataDone);
  EXPECT_TRUE(Logged("DiNd.DIC_SessionOpen " + store_.string()));

  EngineList* lines = EngineName<NewListFn>("npLi")();
  ASSERT_NE(lines, nullptr);
  const IndexLookupRequest request{kIndexLookupVersion, kLookupWord, 10, "maison", nullptr, 0, 1};
  EXPECT_EQ(lookup(session, "defs-fr", &request, lines, 0), kDataDone);  // not kDataNoEngine
  EXPECT_EQ(EngineName<ListValueFn>("gLobj")(lines, kEngineListLineCount), 3);
  EngineName<FreeListFn>("frLi")(lines);

  TextBuffer record{};
  ASSERT_EQ(EngineName<BufferFn>("NwBP")(&record), 0);
  EXPECT_EQ(read(session, "defs-fr", "maison.1", &record, 0), kDataDone);
  EXPECT_GT(record.used, 1);
  EngineName<BufferFn>("FrBP")(&record);
  EXPECT_EQ(close(session), kDataDone);
  ::dlclose(data);  // the reference taken above; the engine keeps its own

  EXPECT_EQ(Engine<StopFn>("EngineTest_StopDictionary")(module), 1);
  EXPECT_EQ(Count("Orth.DiSv 1 3"), 1);
  // No window was opened: the end leaves no working folder behind either way.
  EXPECT_FALSE(fs::exists(root_ / "TMPDIR" / "Verbomage"));
}

}  // namespace
