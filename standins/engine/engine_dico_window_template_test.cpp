// Windows built from the templates in a started module's resources: their items as listed
// (ids, kinds, texts, rectangles, visibility) and no others, radio groups beside independent
// check boxes, and malformed templates refused.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interfaces/engine_services.h"
#include "interfaces/window_library.h"

namespace {

using ResolveFn = void* (*)(intptr_t, const char*);
using StartFn = intptr_t (*)(const char*, int32_t, int32_t, int32_t*);
using StopFn = int32_t (*)(intptr_t);
using ItemTextFn = int32_t (*)(intptr_t, int32_t, char*, int32_t);

constexpr intptr_t kModuleResources = 0x52534331;  // the reference the engine hands modules

class WindowTemplates : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("BREVORAN_ENGINE_SCRIPT");
    ::unsetenv("BREVORAN_ENGINE_LOG");
    engine_ = ::dlopen(ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << ::dlerror();
    auto start = Test<StartFn>("EngineTest_StartDictionary");
    module_ = start(LISTS_MODULE_PATH, 0x05306011, 0, nullptr);
    ASSERT_NE(module_, 0);
  }
  // The windows go before the module, freeing their items' lists.
  void TearDown() override {
    for (uint32_t w : opened_) Name<int32_t(uint32_t)>("closeKABO")(w);
    if (module_ != 0) Test<StopFn>("EngineTest_StopDictionary")(module_);
  }
  template <typename F>
  F* Name(const char* name) {
    auto resolve = reinterpret_cast<ResolveFn>(::dlsym(engine_, "EngineResolveName"));
    return reinterpret_cast<F*>(resolve(0, name));
  }
  template <typename F>
  F Test(const char* name) {
    return reinterpret_cast<F>(::dlsym(engine_, name));
  }
  intptr_t OpenLibrary(intptr_t reference, int32_t id) {
    const uint32_t w =
        Name<WlOpenWindowFn>("ozWL")(reference, id, 0, 0, -10000, -10000, -10000, -1);
    if (w != 0) opened_.push_back(w);
    return w != 0 ? Name<WlLibraryWindowFn>("fiWL")(w) : 0;
  }
  std::string Text(intptr_t library, int32_t id) {
    char text[256] = {};
    Test<ItemTextFn>("EngineTest_ItemText")(library, id, text, sizeof text);
    return text;
  }
  std::string Kind(intptr_t library, int32_t id) {
    char kind[32] = {};
    Test<ItemTextFn>("EngineTest_ItemKind")(library, id, kind, sizeof kind);
    return kind;
  }
  int32_t Value(intptr_t library, int32_t id) {
    return int32_t(Name<WlGetObjFn>("gObj")(library, id, kObjItem, kObjValue));
  }
  void* engine_ = nullptr;
  intptr_t module_ = 0;
  std::vector<uint32_t> opened_;
};

TEST_F(WindowTemplates, ItemsAreTheTemplatesInItsOrder) {
  const intptr_t library = OpenLibrary(kModuleResources, 500);
  ASSERT_NE(library, 0);
  struct Expected {
    int32_t id;
    const char* kind;
    const char* text;
    int32_t shown;
  } expected[] = {
      {5, "label", "Nom :", 1},    {6, "field", "", 1},        {7, "list", "un\ndeux", 0},
      {16, "radio", "Premier", 1}, {17, "radio", "Second", 1}, {2, "check", "Option A", 1},
      {3, "check", "Option B", 1}, {40, "data", "", 0},
  };
  auto idOf = Name<WlIdOfIndexFn>("fTwI");
  auto shown = Test<int32_t (*)(intptr_t, int32_t)>("EngineTest_ItemShown");
  for (size_t n = 0; n < std::size(expected); ++n) {
    const Expected& e = expected[n];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(idOf(library, int32_t(n + 1)), e.id);
    EXPECT_EQ(Name<int32_t(intptr_t, int32_t)>("fIwT")(library, e.id), int32_t(n + 1));
    EXPECT_EQ(Kind(library, e.id), e.kind);
    EXPECT_EQ(Text(library, e.id).rfind(e.text, 0), 0u) << Text(library, e.id);
    EXPECT_EQ(shown(library, e.id), e.shown);
  }
  EXPECT_EQ(idOf(library, int32_t(std::size(expected) + 1)), kNoItemIndex);
  // The rectangle as listed: top, left, bottom, right.
  auto get = Name<WlGetObjFn>("gObj");
  EXPECT_EQ(get(library, 7, kObjRect, 0), 30);
  EXPECT_EQ(get(library, 7, kObjRect, 1), 4);
  EXPECT_EQ(get(library, 7, kObjRect, 2), 200);
  EXPECT_EQ(get(library, 7, kObjRect, 3), 300);
  // The list's rows are its template's.
  char cell[kItemTextSize] = {};
  Name<WlGetItemFn>("gCwT")(library, 7, 2, 1, cell);
  EXPECT_STREQ(cell, "deux");

  // An item the template does not list is none, and is not made by using it.
  EXPECT_EQ(Name<int32_t(intptr_t, int32_t)>("fIwT")(library, 8), kNoItemIndex);
  EXPECT_EQ(Name<WlPutTextFn>("pDwT")(library, 8, "x", 0), -1);
  EXPECT_EQ(Name<WlShowItemFn>("ShwT")(library, 8, 1, 4), -1);
  EXPECT_EQ(Test<ItemTextFn>("EngineTest_ItemText")(library, 8, nullptr, 0), -1);
  // Listed items take what the module puts.
  EXPECT_GE(Name<WlPutTextFn>("pDwT")(library, 6, "maison", 3), 0);
  EXPECT_EQ(Text(library, 6), "maison\n");
}

TEST_F(WindowTemplates, RadioButtonsFormGroupsCheckBoxesStandAlone) {
  const intptr_t library = OpenLibrary(kModuleResources, 500);
  ASSERT_NE(library, 0);
  auto set = Name<WlSetSwitchFn>("sSwT");
  EXPECT_EQ(set(library, 2, 1, 4), 0);
  EXPECT_EQ(set(library, 3, 1, 4), 0);
  EXPECT_EQ(set(library, 16, 1, 0), 0);
  EXPECT_EQ(set(library, 17, 1, 0), 0);
  EXPECT_EQ(Value(library, 2), 1);  // both boxes stay ticked
  EXPECT_EQ(Value(library, 3), 1);
  EXPECT_EQ(Value(library, 16), 0);  // one radio button on at a time
  EXPECT_EQ(Value(library, 17), 1);
  const int32_t index = Name<WlSelectedSwitchFn>("fSelCwT")(library, 16, 0);
  EXPECT_EQ(Name<WlIdOfIndexFn>("fTwI")(library, index), 17);
  EXPECT_EQ(set(library, 5, 1, 0), -1);  // a label is no switch
}

TEST_F(WindowTemplates, MalformedTemplatesOpenNoWindow) {
  struct Case {
    const char* label;
    int32_t id;
  } cases[] = {
      {"unknown kind", 510},
      {"an id twice", 511},
      {"id 0", 512},
      {"a bad number", 513},
      {"fields missing", 514},
      {"shown neither 0 nor 1", 515},
      {"two blanks between fields", 516},
  };
  auto count = Test<int32_t (*)()>("EngineTest_WindowCount");
  const int32_t before = count();
  for (const Case& c : cases) {
    EXPECT_EQ(OpenLibrary(kModuleResources, c.id), 0) << c.label;
    EXPECT_EQ(Name<WlOpenChildFn>("opCW")(kModuleResources, c.id, 0, 1), 0) << c.label;
  }
  EXPECT_EQ(count(), before);
}

TEST_F(WindowTemplates, WithoutATemplateItemsAreMadeOnFirstUse) {
  struct Case {
    const char* label;
    intptr_t reference;
    int32_t id;
  } cases[] = {
      {"the module has no such template", kModuleResources, 600},
      {"another module's reference", 7, 500},
  };
  for (const Case& c : cases) {
    const intptr_t library = OpenLibrary(c.reference, c.id);
    ASSERT_NE(library, 0) << c.label;
    EXPECT_EQ(Name<WlPutTextFn>("pDwT")(library, 8, "x", 0) >= 0, true) << c.label;
    EXPECT_EQ(Text(library, 8), "x\n") << c.label;
    EXPECT_EQ(Kind(library, 8), "") << c.label;
  }
}

}  // namespace
