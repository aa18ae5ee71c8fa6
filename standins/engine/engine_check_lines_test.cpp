// The engine stand-in's error lines over a run of checks, driven as the English text check
// drives them: names resolved through the engine's resolver, then called.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "interfaces/engine_records.h"
#include "interfaces/engine_services.h"
#include "interfaces/english_check.h"
#include "standins/engine/standin_script.h"
#include "standins/testenv/private_folders.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

constexpr intptr_t kContext = 0x454E47;
constexpr int32_t kEnglish = 1;

class CheckLines : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = std::filesystem::temp_directory_path() / "brevlines.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    script_ = dir_ + "/script.txt";
    log_ = dir_ + "/calls.log";
    std::ofstream(script_) << "ifXR.42 7\n";
    setenv(engine_standin::kScriptVariable, script_.c_str(), 1);
    setenv(engine_standin::kLogVariable, log_.c_str(), 1);
    engine_ = dlopen(ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << dlerror();
    auto resolve = reinterpret_cast<EngineNameResolver>(dlsym(engine_, "EngineResolveName"));
    ASSERT_NE(resolve, nullptr);
    mel_ = reinterpret_cast<ErrorLineFunction>(resolve(kContext, "mEL"));
    rc2h_ = reinterpret_cast<ErrorPositionFunction>(resolve(kContext, "RC2H"));
    rnc2h_ = reinterpret_cast<ErrorPositionFlagsFunction>(resolve(kContext, "RNC2H"));
    ifxr_ = reinterpret_cast<intptr_t (*)(int32_t, int32_t, int32_t)>(resolve(kContext, "ifXR"));
    ASSERT_TRUE(mel_ != nullptr && rc2h_ != nullptr && rnc2h_ != nullptr && ifxr_ != nullptr);
  }
  void TearDown() override {
    if (engine_ != nullptr) dlclose(engine_);
    unsetenv(engine_standin::kScriptVariable);
    unsetenv(engine_standin::kLogVariable);
    std::filesystem::remove_all(dir_);
  }

  // The check's start as the text check makes it, with or without mEL mode 4.
  void StartCheck(bool modeFour) {
    if (modeFour) mel_(nullptr, nullptr, nullptr, nullptr, 0, 4);
    EXPECT_EQ(ifxr_(42, kEnglish, 0), 7);
  }
  void Bracket() { mel_(nullptr, nullptr, nullptr, nullptr, 0, 1); }
  // Writes one error line and answers its position.
  int32_t Line(const char* word) {
    static const uint8_t kSignature[5] = {0x81, 0x82, 0x83, 0x80 + 10, 0x80};
    char line[kErrorLineSize] = {};
    EXPECT_EQ(mel_(line, word, kSignature, word, int32_t(std::strlen(word)), 0), 1);
    const char* field = std::strchr(line, '\t');
    EXPECT_NE(field, nullptr) << line;
    int32_t kind = 0;
    return field != nullptr ? rc2h_(field + 1, 0, &kind, 0, 0) : -1;
  }
  bool OpensBracket(int32_t position) {
    int32_t value = 1;
    EXPECT_EQ(rnc2h_(position, 0, 0, 0, 0, &value), 1);
    return (value & kErrorPositionOpensBracket) != 0;
  }
  bool Logged(const std::string& wanted) {
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
      if (line == wanted) return true;
    return false;
  }

  std::string dir_, script_, log_;
  void* engine_ = nullptr;
  ErrorLineFunction mel_ = nullptr;
  ErrorPositionFunction rc2h_ = nullptr;
  ErrorPositionFlagsFunction rnc2h_ = nullptr;
  intptr_t (*ifxr_)(int32_t, int32_t, int32_t) = nullptr;
};

// A check's lines are numbered from 1 and what an earlier check left is gone, whether or not
// its caller asked for mEL mode 4: a run of paragraphs keeps no more than the one in progress.
TEST_F(CheckLines, EachCheckStartsWhereTheFirstDid) {
  for (const bool modeFour : {false, true}) {
    SCOPED_TRACE(modeFour ? "with mode 4" : "without mode 4");
    for (int paragraph = 0; paragraph < 3; ++paragraph) {
      StartCheck(modeFour);
      Bracket();
      EXPECT_EQ(Line("colur"), 1);
      EXPECT_EQ(Line("neighbur"), 2);
      EXPECT_TRUE(OpensBracket(1));
      EXPECT_FALSE(OpensBracket(2));
    }
    // A check without a bracket (its caller asked for none): the last check's opener is not
    // taken for its first line.
    StartCheck(modeFour);
    EXPECT_EQ(Line("colur"), 1);
    EXPECT_FALSE(OpensBracket(1));
  }
  // The check's query is still recorded and answered by the script.
  EXPECT_TRUE(Logged("ifXR 42 1 0"));
}

// Within a check each sentence's bracket is opened by its own first line; the check withdraws
// lines only within the sentence it is in, so an earlier sentence's opener is let go.
TEST_F(CheckLines, ANewBracketIsOpenedByItsOwnFirstLine) {
  StartCheck(false);
  Bracket();
  const int32_t first = Line("colur");
  Bracket();
  const int32_t second = Line("neighbur");
  const int32_t third = Line("harbur");
  EXPECT_EQ(second, first + 1);
  EXPECT_TRUE(OpensBracket(second));
  EXPECT_FALSE(OpensBracket(third));
  EXPECT_FALSE(OpensBracket(first));
  // A bracket opened again after its first line was withdrawn waits for the next line.
  Bracket();
  EXPECT_FALSE(OpensBracket(second));
  EXPECT_TRUE(OpensBracket(Line("favur")));
}

}  // namespace
