// The deliverable as the engine sees it: loaded with dlopen, driven only through its exports,
// over the in-test engine.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "modules/english/dict_service.h"
#include "modules/english/english_engine_doubles.h"
#include "platform/loader/module_loader.h"

namespace {

using endbl::E;

// Opens the module after the engine fixture is set up and closes it before that fixture is torn
// down, so every export runs over a live in-test engine.
class AnglomorphTest : public endbl::EnglishEngineTest {
 protected:
  void SetUp() override {
    EnglishEngineTest::SetUp();
    // RTLD_NOW resolves every undefined symbol at load, so a missing engine symbol fails here
    // rather than at first call; RTLD_LOCAL keeps the module's symbols out of the global scope, so
    // they are reached only through dlsym on this handle.
    module_ = dlopen(ANGLOMORPH_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
  }
  void TearDown() override {
    // Guarded because a failed ASSERT in SetUp leaves the handle null and TearDown still runs.
    if (module_ != nullptr) dlclose(module_);
    EnglishEngineTest::TearDown();
  }
  template <typename F>
  F* Export(const char* name) {
    // Looks only in this handle. A missing name is a non-fatal failure and yields a null pointer,
    // which a caller that then invokes it would crash on.
    void* f = dlsym(module_, name);
    EXPECT_NE(f, nullptr) << name;
    return reinterpret_cast<F*>(f);
  }
  void* module_ = nullptr;
};

TEST_F(AnglomorphTest, NamedByItsVersionBlock) {
  char name[64] = {};
  ASSERT_EQ(LDR_GetInternalName(ANGLOMORPH_PATH, name, sizeof name, nullptr), 1);
  EXPECT_STREQ(name, "Anglomorph");
}

TEST_F(AnglomorphTest, ExportsEveryEntry) {
  for (const char* name :
       {"iDLL", "sDLL", "ifDL", "eDLL",  "oDLL",  "NwSS", "DeSS", "gOFR",  "eDRd",
        "eDFr", "eDCr", "eDFd", "eDAd",  "DiSv",  "SA2L", "cPlV", "PCcvt", "DiCr",
        "DiFr", "WdAd", "RxFd", "InWLS", "EnWLS", "fcPr", "RdLi"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(dlsym(module_, name), nullptr);
  }
  // Its own ifDL answers, not a same-named function of the process.
  auto* info = Export<decltype(ifDL)>("ifDL");
  EXPECT_EQ(info(83, 0, 0), 0x05306011);
  // The export returns an integer, so the table pointer is cast to intptr_t to compare as an
  // address.
  EXPECT_NE(info(53, 0, 0), reinterpret_cast<intptr_t>(ENG_CharTables().classes));
}

TEST_F(AnglomorphTest, StartsServesDictionariesAndEnds) {
  endbl::WriteLexicon(Path("UK Lexique"));
  endbl::WriteLexicon(Path("second.lex"), "dog /n\n");
  auto* start = Export<decltype(iDLL)>("iDLL");
  auto* siblings = Export<decltype(sDLL)>("sDLL");
  auto* service = Export<decltype(DiSv)>("DiSv");
  auto* end = Export<decltype(eDLL)>("eDLL");
  // Started twice with different mode words; both report started, yet the engine records only one
  // ifXR call.
  ASSERT_EQ(start(0x04006003, ModuleModeWord(5, 1), &start_.record, nullptr), kModuleStarted);
  ASSERT_EQ(start(0x04006003, ModuleModeWord(0, 1), &start_.record, nullptr), kModuleStarted);
  EXPECT_EQ(start_.record.answer, kAnswerEnglishModule);
  ASSERT_EQ(E().ifXRCalls.size(), 1u);
  siblings(0, nullptr);
  DictServiceRecord r{};
  std::memcpy(r.tag, "iDLL", 4);
  r.version = 5;
  r.kindAndFlags = 2;
  // The index returned here, 1, is the first argument of every later service call.
  ASSERT_EQ(service(0, DS_ADDDICT, &r), kDSDone);
  ASSERT_EQ(r.index, 1);
  std::string second = Path("second.lex");
  r.bits = kDSUseGivenNames;
  r.mainName = second.c_str();
  ASSERT_EQ(service(1, DS_OPENDICTS, &r), kDSDone);
  r.targetList = 1;
  r.source = "cat /n\n";
  r.options = "-M";
  ASSERT_EQ(service(1, DS_COMPILE, &r), kDSDone);
  std::string saved = Path("saved.lex");
  r.mainName = saved.c_str();
  r.bits = 0;
  ASSERT_EQ(service(1, DS_SAVE, &r), kDSDone);
  r.bits = kDSUseGivenNames;
  ASSERT_EQ(service(1, DS_REOPENDICTS, &r), kDSDone);
  auto* enumerate = Export<decltype(SA2L)>("SA2L");
  // Static because the lambda has no captures, so it can convert to a plain function pointer. It
  // is reset here because a static keeps its value across repeated runs.
  static int lines;
  lines = 0;
  EXPECT_EQ(enumerate(1, 1,
                      [](char*, int16_t, WordQuery*) -> int32_t {
                        ++lines;
                        return 1;
                      }),
            2);
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(end(), 1);
  EXPECT_EQ(service(1, DS_CLOSEDICTS, &r), kDSBadRequest);  // no table any more
}

}  // namespace
