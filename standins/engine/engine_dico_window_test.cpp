// The engine stand-in's headless window library and host document, through the names it
// offers: items made on first use, list selection kept through inserts and deletes, switch
// groups, closing through the handler, and the document's span checks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "interfaces/engine_services.h"
#include "interfaces/window_library.h"

namespace {

using ResolveFn = void* (*)(intptr_t, const char*);

class WindowLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("BREVORAN_ENGINE_SCRIPT");
    ::unsetenv("BREVORAN_ENGINE_LOG");
    engine_ = ::dlopen(ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << ::dlerror();
  }
  template <typename F>
  F* Name(const char* name) {
    auto resolve = reinterpret_cast<ResolveFn>(::dlsym(engine_, "EngineResolveName"));
    return reinterpret_cast<F*>(resolve(0, name));
  }
  template <typename F>
  F* Test(const char* name) {
    return reinterpret_cast<F*>(::dlsym(engine_, name));
  }
  void* engine_ = nullptr;
};

int g_closed = 0;
int16_t CountClose(uint32_t, intptr_t, int32_t item, int32_t, int32_t event) {
  g_closed += item == -1 && event == -1;
  return 0;
}

TEST_F(WindowLibrary, ItemsListsAndSelection) {
  const uint32_t window = Name<WlOpenWindowFn>("ozWL")(7, 3306, 0, 0, 30, 40, 5, -1);
  ASSERT_NE(window, 0u);
  const intptr_t library = Name<WlLibraryWindowFn>("fiWL")(window);
  EXPECT_EQ(Name<WlWindowOfFn>("GetWHandle")(library), window);
  EXPECT_EQ(Name<int32_t(uint32_t)>("findWID")(window), 3306);
  EXPECT_EQ(Name<uint32_t(intptr_t, int32_t)>("ftWW")(7, 3306), window);
  EXPECT_EQ(Name<uint32_t(intptr_t, int32_t)>("ftWW")(8, 3306), 0u);  // another module's
  EXPECT_EQ(Name<WlGetObjFn>("gObj")(library, 0, kObjRect, 0), 30);   // the saved corner
  EXPECT_EQ(Name<WlGetObjFn>("gObj")(library, 0, kObjWindow, 1), 5);

  Name<WlPutTextFn>("pDwT")(library, 4, "a\tA\nb\tB\nc\tC\n", 0);
  Name<WlSelectFn>("SelCwT")(library, 4, 2, 1, 1);
  auto list =
      reinterpret_cast<EngineList*>(Name<WlGetObjFn>("gObj")(library, 4, kObjItem, kObjList));
  ASSERT_NE(list, nullptr);
  auto selected = [&] { return Name<WlListValueFn>("gLobj")(list, kEngineListSelectedLine); };
  EXPECT_EQ(selected(), 2);
  Name<WlInsertLineFn>("iDiL")(list, " ", 1);
  EXPECT_EQ(selected(), 3);  // follows its line
  Name<WlDeleteLinesFn>("dDiL")(list, 1, 1);
  EXPECT_EQ(selected(), 2);
  char cell[kItemTextSize] = {};
  EXPECT_EQ(Name<WlGetItemFn>("gCwT")(library, 4, 2, 2, cell), 1);
  EXPECT_STREQ(cell, "B");
  Name<WlSetItemFn>("SetCwT")(library, 4, 2, 3, "x", 0);
  Name<WlGetItemFn>("gCwT")(library, 4, 2, 3, cell);
  EXPECT_STREQ(cell, "x");
  EXPECT_EQ(selected(), 2);  // a cell changed, the selection kept
  Name<WlDeleteLinesFn>("dDiL")(list, 2, 1);
  EXPECT_EQ(selected(), 0);  // its line went

  // A datum, and a switch group: one switch on at a time.
  int datum = 0;
  Name<WlSetItemFn>("SetCwT")(library, 252, 1, 0, reinterpret_cast<const char*>(&datum), 0);
  EXPECT_EQ(Name<WlGetItemFn>("gCwT")(library, 252, 1, 0, nullptr),
            reinterpret_cast<intptr_t>(&datum));
  Name<WlSetSwitchFn>("sSwT")(library, 17, 1, 0);
  Name<WlSetSwitchFn>("sSwT")(library, 20, 1, 0);
  const int32_t index = Name<WlSelectedSwitchFn>("fSelCwT")(library, 16, 0);
  EXPECT_EQ(Name<WlIdOfIndexFn>("fTwI")(library, index), 20);
  EXPECT_EQ(Name<WlGetObjFn>("gObj")(library, 17, kObjItem, kObjValue), 0);

  Test<void(WlEventFn*)>("EngineTest_SetWindowHandler")(&CountClose);
  Name<int32_t(uint32_t)>("closeKABO")(window);
  EXPECT_EQ(g_closed, 1);
  EXPECT_EQ(Name<WlLibraryWindowFn>("fiWL")(window), 0);
}

TEST_F(WindowLibrary, DocumentSpansMustHoldTheExpectedText) {
  Test<void(const char*, int32_t, int32_t, int32_t)>("EngineTest_SetDocument")("xx une maison", 17,
                                                                               23, 10);
  intptr_t document = 0, handle = 0;
  ASSERT_EQ(Name<DocSelectionInfoFn>("ipGSI")(0, &document, &handle, 0), 1);
  int32_t paragraph = 0, start = 0, end = 0;
  ASSERT_EQ(Name<DocSelectionPlaceFn>("ipGSP")(document, &handle, &paragraph, &start, &end), 1);
  EXPECT_EQ(start, 17);
  auto span = Name<DocSelectSpanFn>("ipSSP");
  EXPECT_EQ(span(document, handle, paragraph, 17, 23, 0, "maison"), 1);
  EXPECT_EQ(span(document, handle, paragraph, 17, 23, 0, "maisom"), 0);
  EXPECT_EQ(span(document, handle, paragraph, 5, 9, 0, ""), 0);    // before the paragraph
  EXPECT_EQ(span(document, handle, paragraph, 20, 40, 0, ""), 0);  // past its end
  EXPECT_EQ(Name<DocChangeTextFn>("ipChT")(document, handle, paragraph, 17, 23, "demeure", 7, 7),
            1);
  char text[64] = {};
  Test<int32_t(char*, int32_t)>("EngineTest_DocumentText")(text, sizeof text);
  EXPECT_STREQ(text, "xx une demeure");
  Test<void(const char*, int32_t, int32_t, int32_t)>("EngineTest_SetDocument")(nullptr, 0, 0, 0);
  EXPECT_EQ(Name<DocSelectionCountFn>("ipNOS")(0, 0, 0), 0);
}

}  // namespace
