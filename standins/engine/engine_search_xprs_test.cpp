// The proper-name stand-in's "CsmAAL": scripted alternatives, one per state, then 0.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "interfaces/english_search.h"
#include "standins/engine/standin_script.h"

namespace {

class XprsAlternatives : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, giving a new folder for each test.
    std::string tmpl = std::filesystem::temp_directory_path() / "brevxprs.XXXXXX";
    dir_ = mkdtemp(tmpl.data());
    script_ = dir_ + "/script.txt";
    log_ = dir_ + "/calls.log";
    // Set before the module is opened; they name the script it reads and the log it writes each
    // call to.
    setenv(engine_standin::kScriptVariable, script_.c_str(), 1);
    setenv(engine_standin::kLogVariable, log_.c_str(), 1);
    module_ = dlopen(XPRS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    csm_ = reinterpret_cast<CsmAALFunction>(dlsym(module_, kCsmAALName));
    ASSERT_NE(csm_, nullptr);
  }
  void TearDown() override {
    if (module_ != nullptr) dlclose(module_);
    unsetenv(engine_standin::kScriptVariable);
    unsetenv(engine_standin::kLogVariable);
    std::filesystem::remove_all(dir_);
  }
  // The script is written whole under another name and renamed over the old one, so a reader never
  // sees it half written.
  void Script(const std::string& text) {
    std::ofstream(script_ + ".new") << text;
    std::filesystem::rename(script_ + ".new", script_);
  }
  std::string dir_, script_, log_;
  void* module_ = nullptr;
  CsmAALFunction csm_ = nullptr;
};

TEST_F(XprsAlternatives, ScriptedLinesComeOnePerStateThenZero) {
  Script("[CsmAAL]\nDupont\nDupond\n");
  char word[kCsmAALLineSize] = "dupont", info[kCsmAALLineSize] = "02 ",
       code[kCsmAALLineSize] = "0x41 01 00", line[kCsmAALLineSize] = {};
  // State 1 writes the first line and answers 2 since a second remains; state 2 writes the last
  // and answers 0; state 3 lies past the lines.
  EXPECT_EQ(csm_(1, word, info, code, line, 1), 2);
  EXPECT_STREQ(line, "Dupont");
  EXPECT_EQ(csm_(2, word, info, code, line, 1), 0);
  EXPECT_STREQ(line, "Dupond");
  EXPECT_EQ(csm_(3, word, info, code, line, 1), 0);
  std::ifstream in(log_);
  std::string first;
  std::getline(in, first);
  // Only the state, word and code text are logged; info and flags are not.
  EXPECT_EQ(first, "Xprs.CsmAAL 1 dupont 0x41 01 00");
}

TEST_F(XprsAlternatives, WithoutLinesNothingIsWritten) {
  Script("");
  char word[kCsmAALLineSize] = "x", line[kCsmAALLineSize] = "kept";
  // With no lines, state 1 is past the end, so the call returns before writing.
  EXPECT_EQ(csm_(1, word, word, word, line, 0), 0);
  EXPECT_STREQ(line, "kept");
}

}  // namespace
