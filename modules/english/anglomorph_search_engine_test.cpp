// The word-search exports of Anglomorph in the sample installation, started by the engine
// stand-in as the engine starts it on the US lexicon, called by name with the engine's own text
// buffers and lists.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/engine_records.h"
#include "interfaces/english_module.h"
#include "interfaces/english_records.h"
#include "interfaces/english_search.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/dict_service.h"
#include "modules/english/engine_list_test_support.h"
#include "modules/english/english_test_support.h"
#include "modules/wordlist/word_list_file.h"
#include "platform/system/sys_path.h"
#include "standins/engine/module_start.h"
#include "standins/engine/standin_script.h"
#include "standins/sample/sample_installation.h"
#include "standins/testenv/engine_buffers.h"
#include "standins/testenv/private_folders.h"

namespace {

// Kept at namespace scope, so the private folders are installed when the test binary loads, before
// any SetUp runs.
const auto* const kFolders = brev_testing::InstallPrivateFolders();

// The same context value goes with every engine call made by name here: the resolver, the
// user-list writer and the buffer binding.
constexpr intptr_t kEngineContext = 0x454E47;
constexpr char kScript[] =
    "[siblings]\n"
    "Xprs EN BrevXprs.dll\n"
    "[strings 20003]\n"
    "1 Anglais\n2 EN\n3 Anglomorph\n7 UKPDic\n";
using StartFn = intptr_t(const char*, int32_t, ModuleStartReport*);
using StopFn = int32_t(intptr_t);

class AnglomorphSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(std::getenv("TMPDIR")) + "/anglosearch";
    std::filesystem::create_directories(dir_);
    const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/BrevMoteur";
    // Cleared so that the copy_file calls below, which throw when the target already exists, find
    // nothing left by an earlier test.
    std::filesystem::remove_all(data);
    script_ = dir_ + "/script.txt";
    // The temporary stream closes at the end of this statement, so the script is whole on disk
    // before the engine is opened.
    std::ofstream(script_) << kScript;
    // Both variables are in place before the engine is opened and the module is started.
    setenv(engine_standin::kScriptVariable, script_.c_str(), 1);
    setenv(engine_standin::kLogVariable, (dir_ + "/calls.log").c_str(), 1);
    // RTLD_NOW binds every symbol at open, so a missing one fails here; RTLD_LOCAL keeps the
    // engine's symbols out of the global scope.
    engine_ =
        dlopen((sample_installation::Folder() / "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs, which is why it
    // checks module_ and engine_ before using them.
    ASSERT_NE(engine_, nullptr) << dlerror();
    resolve_ = reinterpret_cast<EngineNameResolver>(dlsym(engine_, "EngineResolveName"));
    start_ = reinterpret_cast<StartFn*>(dlsym(engine_, "EngineTest_StartModule"));
    stop_ = reinterpret_cast<StopFn*>(dlsym(engine_, "EngineTest_StopModule"));
    ASSERT_TRUE(resolve_ != nullptr && start_ != nullptr && stop_ != nullptr);
    const auto lexicon = sample_installation::Folder() / "Lexiques" / "US Lexique";
    // The US lexicon is copied under the UK name into both preference folders, 5 and 0.
    for (const char* mode : {"5", "0"}) {
      const auto folder =
          std::filesystem::path(data) / "Preferences" / mode / "Dictionnaires personnels";
      std::filesystem::create_directories(folder);
      std::filesystem::copy_file(lexicon, folder / "UK Lexique");
    }
    // The user list is written through engine functions found by resolve_ with kEngineContext, so
    // it needs the engine opened above.
    entest::WriteEngineUserList(
        resolve_, kEngineContext,
        data + "/Preferences/0/Dictionnaires personnels/UK Listes utilisateur");
    // The buffers are bound before the module starts, and a failed binding stops the fixture.
    ASSERT_TRUE(buffers_.Bind(resolve_, kEngineContext));
    ModuleStartReport r{};
    module_ = start_("Anglomorph.dll", 1, &r);
    ASSERT_NE(module_, 0);
    // A non-zero start answer fails with the bind error that the report carries.
    ASSERT_EQ(r.startAnswer, 0) << r.bindError;
  }
  void TearDown() override {
    // Buffers are freed first; the module is stopped while the engine is still open, because stop_
    // points into it; dlclose comes last.
    buffers_.FreeAll();
    if (module_ != 0) stop_(module_);
    if (engine_ != nullptr) dlclose(engine_);
    unsetenv(engine_standin::kScriptVariable);
    unsetenv(engine_standin::kLogVariable);
    std::filesystem::remove_all(dir_);
  }
  template <typename F>
  F* Export(const char* name) {
    return brev_testing::ModuleExport<F>(module_, name);
  }
  // An engine text buffer, freed with the test.
  TextBuffer* Buffer() { return buffers_.New(); }
  static std::string Text(const TextBuffer* b) { return brev_testing::BufferText(b); }
  // Keeps the first TAB-separated field of each line: "walked\tx" gives "walked", and a line
  // without a TAB is kept whole.
  static std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(0, line.find('\t')));
    return out;
  }
  std::string dir_, script_;
  void* engine_ = nullptr;
  EngineNameResolver resolve_ = nullptr;
  StartFn* start_ = nullptr;
  StopFn* stop_ = nullptr;
  intptr_t module_ = 0;
  brev_testing::EngineBuffers buffers_;
};

TEST_F(AnglomorphSearchTest, SearchExportsAnswerByNameOnTheUsLexicon) {
  auto spfd = Export<int16_t(int16_t, char*, TextBuffer*, int32_t)>("SpFd");
  ASSERT_NE(spfd, nullptr);
  const struct {
    const char* pattern;
    const char* expected;  // a form the lines must hold
  } cases[] = {
      {"/c?t", "cat"},      {"/*1walk", "walked"}, {"/*2alke", "walked"},   {"/*3ing", "walking"},
      {"/*4wkd", "walked"}, {"/*5tac", "cat"},     {"/*6wlaked", "walked"}, {"/*7c?t", "cat"},
      {"/*8tac", "cat"},    {"/*9tac/<1", "cat"},  {"/*;tac", "cat"},
  };
  // Each pattern is copied into a writable array because SpFd takes a char*; the answer must be 0,
  // and the expected form must be the first field of some line.
  for (const auto& c : cases) {
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s", c.pattern);
    TextBuffer* out = Buffer();
    EXPECT_EQ(spfd(0, pattern, out, 1), 0) << c.pattern;
    const std::vector<std::string> words = Words(Text(out));
    EXPECT_NE(std::find(words.begin(), words.end(), c.expected), words.end()) << c.pattern;
  }
  // With 0 as the last argument, the answer must hold more than one character.
  char random[] = "*>";
  TextBuffer* word = Buffer();
  EXPECT_EQ(spfd(0, random, word, 0), 0);
  EXPECT_GT(Text(word).size(), 1u);
  for (const char* p : {"*:", "*<etaoinshrdlucmf/:b", "/:=cat"}) {
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s", p);
    // These patterns write into an array of three buffers, made and freed directly here because
    // Buffer() hands out one buffer at a time; only the answer is checked.
    TextBuffer groups[3] = {};
    for (TextBuffer& g : groups) buffers_.Make(&g);
    EXPECT_EQ(spfd(0, pattern, groups, 1), 0) << p;
    for (TextBuffer& g : groups) buffers_.Free(&g);
  }
}

TEST_F(AnglomorphSearchTest, LookUpsLinesAndDescriptionsAnswerByName) {
  auto faws = Export<int16_t(int16_t, const char*, FormsRequest*, int32_t, int32_t)>("FAWs");
  auto fsws = Export<int16_t(int16_t, char*, ResultGroups*)>("FSWs");
  auto fpws = Export<int16_t(int16_t, const char*, PositionGroups*)>("FPWs");
  auto bdfl = Export<int32_t(int16_t, char*, int32_t, TextBuffer*)>("BdFL");
  auto bdal =
      Export<int32_t(int16_t, const void*, EngineList*, EngineList*, int32_t, int32_t, int32_t*)>(
          "BdAL");
  auto gsfg =
      Export<int16_t(const int16_t*, const char*, const char*, TextBuffer*, int16_t*, int32_t)>(
          "gSfG");
  auto disv = Export<int16_t(int16_t, int16_t, DictServiceRecord*)>("DiSv");
  ASSERT_TRUE(faws && fsws && fpws && bdfl && bdal && gsfg && disv);

  // Version 4 of the request carries both buffers; "walkk" must list walk as the first field of a
  // line in beginning.
  FormsRequest request{};
  request.version = 4;
  request.beginning = Buffer();
  request.forms = Buffer();
  EXPECT_EQ(faws(0, "walkk", &request, 0, 1), 0);
  const std::vector<std::string> beginning = Words(Text(request.beginning));
  EXPECT_NE(std::find(beginning.begin(), beginning.end(), "walk"), beginning.end());

  ResultGroups groups{};
  groups.class1 = Buffer();
  // The trailing space is part of the input: the call must answer 0 or less and give the word back
  // without it.
  char word[] = "walking ";
  EXPECT_LE(fsws(0, word, &groups), 0);
  EXPECT_STREQ(word, "walking");

  PositionGroups positions{};
  positions.starting = Buffer();
  positions.ending = Buffer();
  EXPECT_EQ(fpws(0, "walk", &positions), 0);
  EXPECT_NE(Text(positions.starting).find("\nwalk"), std::string::npos);

  TextBuffer* lines = Buffer();
  char walked[] = "walked";
  EXPECT_GE(bdfl(0, walked, 0, lines), 1);
  EXPECT_NE(Text(lines).find("walk"), std::string::npos);

  // The engine's list functions are reached through the same resolver and context that the module
  // was given.
  auto newList = reinterpret_cast<EngineList* (*)()>(resolve_(kEngineContext, "kNL"));
  auto freeList = reinterpret_cast<int32_t (*)(EngineList*)>(resolve_(kEngineContext, "kFL"));
  auto addLine =
      reinterpret_cast<int32_t (*)(EngineList*, const char*)>(resolve_(kEngineContext, "kADiL"));
  auto count =
      reinterpret_cast<int32_t (*)(EngineList*, int32_t)>(resolve_(kEngineContext, "kGLOb"));
  ASSERT_TRUE(newList && freeList && addLine && count);
  EngineList* source = newList();
  EngineList* destination = newList();
  // The source line is made of three TAB-separated fields: a marker, the word and its code.
  addLine(source, "x\twalk\t0x81 00 00");
  int32_t answer = 0;
  const int context = 1;
  // The context goes in by address as an opaque pointer; the count is checked against the
  // destination list's own report, and answer must be at least 1.
  const int32_t n = bdal(0, &context, source, destination, 0x100, 1, &answer);
  EXPECT_EQ(count(destination, 1019), n);
  EXPECT_GE(answer, 1);
  freeList(source);
  freeList(destination);

  TextBuffer* fields = Buffer();
  int16_t kind = -1;
  // With no first argument, kind must come back as 3 and the fields must open with the text that
  // the message names.
  EXPECT_EQ(gsfg(nullptr, "walk", "0x81 10 00", fields, &kind, 2), 0);
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(Text(fields).substr(0, 7), "verbe r") << "list 2000 of the installation";

  TextBuffer* listing = Buffer();
  // Version 2 of the block asks for a look-up of walk, described, into the caller's buffer; the
  // record then carries the block with version 5 and bits 3.
  DictListingBlock block{};
  block.version = 2;
  block.bufferChoice = kListingCaller;
  block.operation = kListingLookUp;
  block.describe = 1;
  block.word = "walk";
  block.query = "-Bwalk\t@-GE-X0";
  block.callerBuffer = listing;
  DictServiceRecord r{};
  // memcpy writes the four tag bytes with no terminator.
  std::memcpy(r.tag, "iDLL", 4);
  r.version = 5;
  r.bits = 3;
  r.infoBlock = &block;
  EXPECT_EQ(disv(0, DS_INFO, &r), kDSDone);
  // The listing must hold a line with walk followed by a TAB, and a field that begins with 0x.
  EXPECT_NE(Text(listing).find("walk\t"), std::string::npos) << Text(listing);
  EXPECT_NE(Text(listing).find("\t0x"), std::string::npos) << Text(listing);
}

}  // namespace
