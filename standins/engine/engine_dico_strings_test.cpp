// myGetIndString for a started module: its own string lists first when the reference names
// its resources, the host's lists otherwise and for what the module lacks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using StartFn = intptr_t (*)(const char*, int32_t, int32_t, int32_t*);
using StopFn = int32_t (*)(intptr_t);
using ResolveFn = void* (*)(intptr_t, const char*);
using IndStringFn = int32_t (*)(intptr_t, char*, int32_t, int32_t);

// Calls made with any other reference, such as 0, are answered from the host's lists, as the cases
// below check.
constexpr intptr_t kModuleResources = 0x52534331;  // the reference the engine hands modules

// Each test loads the engine library and resolves myGetIndString through EngineResolveName. Start
// loads the lists module. TearDown stops the module only while module_ is nonzero, so a test that
// stops it itself must reset module_ to 0.
class ModuleStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("BREVORAN_ENGINE_SCRIPT");
    ::unsetenv("BREVORAN_ENGINE_LOG");
    engine_ = ::dlopen(ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << ::dlerror();
    auto resolve = reinterpret_cast<ResolveFn>(::dlsym(engine_, "EngineResolveName"));
    get_ = reinterpret_cast<IndStringFn>(resolve(0, "myGetIndString"));
    ASSERT_NE(get_, nullptr);
  }
  void TearDown() override {
    if (module_ != 0)
      reinterpret_cast<StopFn>(::dlsym(engine_, "EngineTest_StopDictionary"))(module_);
  }
  void Start() {
    auto start = reinterpret_cast<StartFn>(::dlsym(engine_, "EngineTest_StartDictionary"));
    // Only the handle is checked; iDLL's answer is not requested, so a null pointer is passed.
    module_ = start(LISTS_MODULE_PATH, 0x05306011, 0, nullptr);
    ASSERT_NE(module_, 0);
  }
  // The buffer starts as "untouched", so a case expecting "" proves the engine wrote an empty text
  // even for a missing item. exists reflects whether the call returned nonzero.
  std::string Get(intptr_t reference, int32_t list, int32_t item, bool* exists = nullptr) {
    char buffer[256] = "untouched";
    const int32_t n = get_(reference, buffer, list, item);
    if (exists != nullptr) *exists = n != 0;
    return buffer;
  }
  void* engine_ = nullptr;
  IndStringFn get_ = nullptr;
  intptr_t module_ = 0;
};

TEST_F(ModuleStrings, TheStartedModulesListsComeFirst) {
  const std::string host300 = Get(kModuleResources, 300, 1);
  // Read before any module starts, so host300 is the host's own text, which the "another
  // reference" case expects later.
  ASSERT_FALSE(host300.empty());  // the installation's list before any module starts
  Start();
  struct Case {
    const char* label;
    intptr_t reference;
    int32_t list, item;
    std::string text;
    bool exists;  // a list is walked until an item is missing, empty ones included
  } cases[] = {
      {"module's item", kModuleResources, 300, 1, "Alerte du module", true},
      {"module's empty item", kModuleResources, 300, 2, "", true},
      {"Windows-1252 kept", kModuleResources, 300, 3, "Troisi\xE8me", true},
      {"module's other list", kModuleResources, 401, 1, "Seul", true},
      {"beyond the module's items: the host's", kModuleResources, 300, 5,
       "Le module d'orthographe est absent : le dictionnaire ne peut pas fonctionner.", true},
      {"list the module lacks: the host's", kModuleResources, 20003, 2, "FR", true},
      {"item 0 is never the module's", kModuleResources, 401, 0, "", false},
      {"another reference: the host's", 0, 300, 1, host300, true},
      {"unknown everywhere", kModuleResources, 401, 2, "", false},
  };
  for (const Case& c : cases) {
    bool exists = !c.exists;
    EXPECT_EQ(Get(c.reference, c.list, c.item, &exists), c.text) << c.label;
    EXPECT_EQ(exists, c.exists) << c.label;
  }
}

// Stopping clears the module file. List 401 exists only in the module, so it then gives "". List
// 300 falls back to the host's text.
TEST_F(ModuleStrings, StoppedModuleNoLongerAnswers) {
  Start();
  EXPECT_EQ(Get(kModuleResources, 401, 1), "Seul");
  reinterpret_cast<StopFn>(::dlsym(engine_, "EngineTest_StopDictionary"))(module_);
  module_ = 0;
  EXPECT_EQ(Get(kModuleResources, 401, 1), "");
  EXPECT_NE(Get(kModuleResources, 300, 1), "Alerte du module");
}

}  // namespace
