// The engine stand-in's document service, resolved by name as the topic viewer binds it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "interfaces/engine_records.h"
#include "interfaces/topics_module.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary root holding the collection folder "aide" with its topic
// "index", and a file "secret" one level above that folder, outside the collection.
class DocService : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "docservice.XXXXXX").string();
    root_ = mkdtemp(tmpl.data());
    fs::create_directories(root_ / "aide");
    std::ofstream(root_ / "aide" / "index", std::ios::binary) << "first line\n<entry/>";
    std::ofstream(root_ / "secret", std::ios::binary) << "outside";
    engine_ = dlopen(ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << dlerror();
    auto resolve = reinterpret_cast<EngineNameResolver>(dlsym(engine_, "EngineResolveName"));
    ASSERT_NE(resolve, nullptr);
    // Context 0 asks the resolver for a function the engine offers, so HmlDsr is found through the
    // engine's name table rather than as a module export.
    docs_ = reinterpret_cast<DocServiceFunction>(resolve(0, "HmlDsr"));
    ASSERT_NE(docs_, nullptr);
  }
  void TearDown() override {
    // engine_ stays null when dlopen failed and SetUp stopped early.
    if (engine_ != nullptr) dlclose(engine_);
    fs::remove_all(root_);
  }
  // The service allocates each topic with new[], so every text read is handed back through
  // kDocFreeText; "(none)" marks a refused or missing topic.
  std::string Read(intptr_t handle, const char* name) {
    auto* text = reinterpret_cast<char*>(docs_(kDocReadTopic, handle, name, 0));
    if (text == nullptr) return "(none)";
    std::string out = text;
    EXPECT_EQ(docs_(kDocFreeText, handle, text, 0), 0);
    return out;
  }
  fs::path root_;
  void* engine_ = nullptr;
  DocServiceFunction docs_ = nullptr;
};

TEST_F(DocService, RegistersFindsReadsAndReleasesCollections) {
  const std::string folder = (root_ / "aide").string();
  DocCollectionSpec spec{0, folder.c_str()};
  const intptr_t handle = docs_(kDocRegister, 0, &spec, 257);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(docs_(kDocName, handle, "Aide Brevoran", 0), 0);
  // A find adds a registration, so it needs its own release below.
  EXPECT_EQ(docs_(kDocFind, 0, "Aide Brevoran", 0), handle);
  EXPECT_EQ(docs_(kDocFind, 0, "Autre", 0), kDocNone);
  EXPECT_EQ(Read(handle, "index"), "first line\n<entry/>");

  struct Case {
    const char* label;
    const char* name;
  };
  // "../secret" would reach the file above the folder if names were taken as paths; IsKey refuses
  // it before any file is opened.
  const Case refused[] = {
      {"missing", "absent"},       {"empty", ""},     {"parent", ".."}, {"slash", "../secret"},
      {"backslash", "..\\secret"}, {"null", nullptr},
  };
  for (const Case& c : refused) EXPECT_EQ(Read(handle, c.name), "(none)") << c.label;

  // The Windows path model of the same folder is the same collection.
  std::string windows = "Z:" + folder;
  for (char& ch : windows) {
    if (ch == '/') ch = '\\';
  }
  DocCollectionSpec same{0, windows.c_str()};
  // PosixFolder strips "Z:" and turns backslashes into slashes, giving the same folder string, so
  // Register counts up the existing handle.
  EXPECT_EQ(docs_(kDocRegister, 0, &same, 257), handle);

  // Registered twice and found once: three releases before it is gone.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(docs_(kDocRelease, handle, nullptr, 0), 0) << i;
  EXPECT_EQ(docs_(kDocRelease, handle, nullptr, 0), kDocNone);
  EXPECT_EQ(Read(handle, "index"), "(none)");
  EXPECT_EQ(docs_(kDocFind, 0, "Aide Brevoran", 0), kDocNone);

  DocCollectionSpec relative{0, "aide"};
  // "aide" does not start with '/', so PosixFolder returns empty and Register answers kDocNone.
  EXPECT_LT(docs_(kDocRegister, 0, &relative, 257), 0);
  EXPECT_LT(docs_(kDocRegister, 0, nullptr, 257), 0);
}

}  // namespace
