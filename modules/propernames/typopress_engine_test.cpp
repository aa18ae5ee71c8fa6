// End to end in one process, as the engine runs modules: the engine stand-in of a copy of the
// sample installation starts the English module (answering 'Orth' in Typopress's dialect) and
// Typopress beside the grammar stand-in and a 'MyAn' item: the start modes, the dialect the
// module tells the engine, its registration with the grammar module, its character block and
// the authentication the engine checks; the proper-name lexicon opened in the English module
// is announced to Typopress, whose CsmAAL the English search asks for a surname's first names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "interfaces/engine_records.h"
#include "interfaces/english_check.h"
#include "interfaces/english_module.h"
#include "interfaces/english_search.h"
#include "interfaces/propernames_module.h"
#include "modules/english/dict_service.h"
#include "standins/engine/engine_xprs_start.h"
#include "standins/engine/module_start.h"
#include "standins/engine/standin_script.h"
#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"

namespace {

namespace fs = std::filesystem;

const auto* const kFolders = brev_testing::InstallPrivateFolders();

constexpr intptr_t kEngineContext = 0x454E47;
constexpr int32_t kLanguage = 1;
// Both modules read list 20003: item 2 is Typopress's dialect.
constexpr char kScript[] =
    "[answers]\n"
    "Gram.GrIS 1\n"
    "[siblings]\n"
    "Orth FR Anglomorph.dll\n"
    "Xprs FR Typopress.dll\n"
    "Gram FR BrevGram.dll\n"
    "MyAn ** BrevGram.dll\n"
    "[Gram.spelling]\n"
    "Anglomorph.dll\n"
    "[pseudochars]\n"
    "0x23 1\n"
    "[strings 20003]\n"
    "1 Anglais\n2 FR\n3 Anglomorph\n7 UKPDic\n";

using CheckFunction = int16_t (*)(const char* checkFrom, char* text, int32_t length,
                                  CheckRecord* record, uint32_t* optionCell, int32_t flags);
using DictServiceFunction = int16_t (*)(int16_t index, int16_t selector, DictServiceRecord* r);
using FindSimilarFunction = int16_t (*)(int16_t index, char* word, ResultGroups* groups);
using BufferFunction = int32_t (*)(TextBuffer*);

class TypopressEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path tmp = std::getenv("TMPDIR");
    // One copy per process: the engine it loads stays loaded, so its files are never rewritten.
    static const fs::path installation = sample_installation::CopyTo(tmp / "installation");
    installation_ = installation;
    const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "BrevMoteur";
    fs::remove_all(data);
    for (const char* mode : {"5", "0"}) {
      const fs::path folder = data / "Preferences" / mode / "Dictionnaires personnels";
      fs::create_directories(folder);
      fs::copy_file(installation_ / "Lexiques" / "US Lexique", folder / "UK Lexique");
    }
    log_ = tmp / "typopress_engine_calls.log";
    fs::remove(log_);
    std::ofstream(tmp / "typopress_engine_script.txt") << kScript;
    setenv(engine_standin::kScriptVariable, (tmp / "typopress_engine_script.txt").c_str(), 1);
    setenv(engine_standin::kLogVariable, log_.c_str(), 1);
    engine_ = dlopen((installation_ / "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << dlerror();
    auto resolve = reinterpret_cast<EngineNameResolver>(dlsym(engine_, "EngineResolveName"));
    ASSERT_NE(resolve, nullptr);
    newBuffer_ = reinterpret_cast<BufferFunction>(resolve(kEngineContext, "NwBP"));
    freeBuffer_ = reinterpret_cast<BufferFunction>(resolve(kEngineContext, "FrBP"));
    ASSERT_TRUE(newBuffer_ != nullptr && freeBuffer_ != nullptr);
    auto startModule =
        reinterpret_cast<EngineTestStartModule>(dlsym(engine_, "EngineTest_StartModule"));
    auto startXprs = reinterpret_cast<EngineTestStartXprs>(dlsym(engine_, "EngineTest_StartXprs"));
    stopModule_ = reinterpret_cast<EngineTestStopModule>(dlsym(engine_, "EngineTest_StopModule"));
    stopXprs_ = reinterpret_cast<EngineTestStopXprs>(dlsym(engine_, "EngineTest_StopXprs"));
    error_ = reinterpret_cast<EngineTestXprsError>(dlsym(engine_, "EngineTest_XprsError"));
    ASSERT_TRUE(startModule && startXprs && stopModule_ && stopXprs_ && error_);

    ModuleStartReport english{};
    anglomorph_ = startModule("Anglomorph.dll", kLanguage, &english);
    ASSERT_NE(anglomorph_, 0);
    ASSERT_EQ(english.startAnswer, 0) << english.bindError;
    typopress_ = startXprs("Typopress.dll", kLanguage, &xprs_);
    ASSERT_NE(typopress_, 0);
  }
  void TearDown() override {
    for (TextBuffer& b : buffers_) freeBuffer_(&b);
    if (typopress_ != 0) stopXprs_(typopress_);
    if (anglomorph_ != 0) stopModule_(anglomorph_);
    // The engine stays loaded: the window system it carries lives as long as the process.
    unsetenv(engine_standin::kScriptVariable);
    unsetenv(engine_standin::kLogVariable);
  }
  template <typename F>
  F English(const char* name) {
    return reinterpret_cast<F>(dlsym(reinterpret_cast<void*>(anglomorph_), name));
  }
  TextBuffer* Buffer() {
    buffers_.emplace_back();
    newBuffer_(&buffers_.back());
    return &buffers_.back();
  }
  // Opens the proper-name lexicon of the installation copy in the spelling module, as a
  // dictionary of kind 1 (a lexicon with its own lists); answers its index, -1 when refused.
  int16_t OpenNames() {
    auto service = English<DictServiceFunction>("DiSv");
    if (service == nullptr) return -1;
    DictServiceRecord d{};
    std::memcpy(d.tag, "iDLL", 4);
    d.version = 5;
    d.kindAndFlags = 1;
    if (service(0, DS_ADDDICT, &d) != kDSDone) return -1;
    const int16_t index = d.index;
    const std::string names = (installation_ / "Lexiques" / "FR Noms propres").string();
    d.bits = kDSUseGivenNames;
    d.mainName = names.c_str();
    if (service(index, DS_OPENDICTS, &d) != kDSDone) return -1;
    // Enabled for checking: its names are analysed as proper names.
    if (service(index, DS_SETUSER, &d) != kDSDone) return -1;
    return index;
  }
  std::string Log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path installation_, log_;
  void* engine_ = nullptr;
  BufferFunction newBuffer_ = nullptr, freeBuffer_ = nullptr;
  EngineTestStopModule stopModule_ = nullptr;
  EngineTestStopXprs stopXprs_ = nullptr;
  EngineTestXprsError error_ = nullptr;
  intptr_t anglomorph_ = 0, typopress_ = 0;
  // A deque: the buffers handed out stay where they are as more are added.
  std::deque<TextBuffer> buffers_;
  XprsStartReport xprs_{};
};

TEST_F(TypopressEngine, StartsBesideItsSiblings) {
  EXPECT_EQ(xprs_.start.bindAnswer, 0) << xprs_.start.bindError;
  EXPECT_EQ(xprs_.start.startAnswer, 0);
  EXPECT_EQ(xprs_.start.siblings, 4);
  EXPECT_EQ(xprs_.characterBlock, 1);
  EXPECT_EQ(xprs_.authenticated, 1);
  const std::string started = Log();
  for (const char* line :
       {"ifXR -1016 1 8\n", "Xprs iDLL 2 0\n", "Gram.ifDL -1002 0 1\n", "Gram.Xprs.registered 0\n",
        "Xprs.ifDL 53 block\n", "Xprs.VeSi agreed\n"})
    EXPECT_NE(started.find(line), std::string::npos) << line << started;
  // No kept error before a check.
  XprsReportedError none{};
  EXPECT_EQ(error_(typopress_, 0, &none), 0);
}

TEST_F(TypopressEngine, ListsAnnouncedAndSearchedThroughCsmAAL) {
  const int16_t names = OpenNames();
  ASSERT_GT(names, 0) << Log();
  // The spelling module's search on a surname of the lexicon: its first names through
  // Typopress's CsmAAL, which reads the lists the open announced.
  auto fsws = English<FindSimilarFunction>("FSWs");
  ASSERT_NE(fsws, nullptr);
  const struct {
    const char* word;
    const char* expected;  // null: no first names
  } cases[] = {
      {"Asimov", "asimov (Isaac)"},
      {"mozart", "mozart (Wolfgang Amadeus)"},
      {"bonjour", nullptr},
  };
  for (const auto& c : cases) {
    ResultGroups groups{};
    groups.class1 = Buffer();
    groups.class2 = Buffer();
    groups.class3 = Buffer();
    groups.class4 = Buffer();
    char word[32];
    std::snprintf(word, sizeof word, "%s", c.word);
    fsws(names, word, &groups);
    std::string found;
    for (const TextBuffer* b : {groups.class1, groups.class2, groups.class3, groups.class4})
      if (b->data != nullptr) found += b->data;
    if (c.expected != nullptr) {
      EXPECT_NE(found.find(c.expected), std::string::npos) << c.word << ": " << found;
    } else {
      EXPECT_EQ(found.find('('), std::string::npos) << c.word << ": " << found;
    }
  }

  // A first name's associations, as the press check's second way asks for them (FAWs with
  // options 13 on a version-4 request): the lexicon's phrase list, code 1.
  using FindFormsFunction = int16_t (*)(int16_t, const char*, FormsRequest*, int32_t, int32_t);
  auto faws = English<FindFormsFunction>("FAWs");
  ASSERT_NE(faws, nullptr);
  const struct {
    const char* word;
    const char* expected;  // null: no associations
  } firstNames[] = {
      {"Isaac", "isaac|asimov_isaac\n"},
      {"wolfgang", "wolfgang|mozart_wolfgang amadeus\n"},
      {"Bonjour", nullptr},
  };
  for (const auto& c : firstNames) {
    FormsRequest request{};
    request.version = 4;
    request.forms = Buffer();
    request.association0 = Buffer();
    request.association1 = Buffer();
    EXPECT_EQ(faws(names, c.word, &request, 0, 13), 0) << c.word;
    const std::string found = request.association1->data ? request.association1->data : "";
    if (c.expected != nullptr) {
      EXPECT_NE(found.find(c.expected), std::string::npos) << c.word << ": " << found;
    } else {
      EXPECT_EQ(found, "") << c.word;
    }
  }

  // Typopress's text check runs the English module's check in grammar mode through the
  // grammar module, which hands each sentence to Typopress.
  auto check = reinterpret_cast<CheckFunction>(dlsym(reinterpret_cast<void*>(typopress_), "TeVe"));
  ASSERT_NE(check, nullptr);
  std::string text = "Hier, Isaac Asimov et Wolfgang Amadeus Mozart ont dit bonjour a Paul Asimov.";
  std::vector<char> span(text.begin(), text.end());
  CheckRecord record{};
  record.version = 5;
  newBuffer_(&record.output);
  uint32_t cell = 0;
  check(span.data(), span.data(), int32_t(span.size()), &record, &cell, 0);
  freeBuffer_(&record.output);
  const std::string log = Log();
  EXPECT_NE(log.find("Gram.Xprs.CsmTC 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("words=Hier|Isaac|Asimov|et|Wolfgang|Amadeus|Mozart|ont|dit|bonjour|a|Paul|Asimov "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Gram.TeVe " + std::to_string(text.size()) + " 0 1 spelling="),
            std::string::npos)
      << log;
  // The surnames are analysed as proper names from the lexicon: one group each, with its key
  // and place; the pair the lexicon does not know ("Paul Asimov") gives nothing.
  std::vector<XprsReportedError> errors;
  for (XprsReportedError e{}; error_(typopress_, int32_t(errors.size()), &e) == 1;)
    errors.push_back(e);
  ASSERT_EQ(errors.size(), 2u) << log;
  EXPECT_STREQ(errors[0].key, "Isaac_Asimov");
  EXPECT_EQ(errors[0].place, int32_t(text.find("Isaac")));
  EXPECT_EQ(errors[0].length, int32_t(std::strlen("Isaac Asimov")));
  EXPECT_EQ(errors[0].words, 2);
  EXPECT_STREQ(errors[1].key, "Wolfgang Amadeus_Mozart");
  EXPECT_EQ(errors[1].place, int32_t(text.find("Wolfgang")));
  EXPECT_EQ(errors[1].length, int32_t(std::strlen("Wolfgang Amadeus Mozart")));
  EXPECT_EQ(errors[1].words, 3);
  for (const XprsReportedError& e : errors) EXPECT_EQ(e.explained, 1) << e.key;
}

// A sentence as the English check hands it to the grammar module, with the analyses the press
// check reads (a surname: code 5 with the proper-name bit): the grammar keeps each group
// Typopress finds, and the engine asks Typopress's geDi to explain it from the lexicon.
TEST_F(TypopressEngine, KeptErrorsExplainedByGeDi) {
  ASSERT_GT(OpenNames(), 0) << Log();
  struct Word {
    const char* text;
    uint8_t code, bits;
    uint16_t flags;
  };
  const Word words[] = {{"Hier", 0x20, 0, 0},
                        {"Isaac", 0, 0, kWordCapitalFirst},
                        {"Asimov", 5, 0x40, kWordCapitalFirst},
                        {"et", 0x20, 0, 0},
                        {"Wolfgang", 0, 0, kWordCapitalFirst},
                        {"Amadeus", 0, 0, kWordCapitalFirst},
                        {"Mozart", 5, 0x40, kWordCapitalFirst},
                        {"et", 0x20, 0, 0},
                        {"Paul", 0, 0, kWordCapitalFirst},
                        {"Asimov", 5, 0x40, kWordCapitalFirst}};
  constexpr int kCount = int(sizeof words / sizeof words[0]);
  std::string text;
  std::vector<uint8_t> analyses;
  std::vector<size_t> starts, blocks;
  for (const Word& w : words) {
    if (!text.empty()) text += ' ';
    starts.push_back(text.size());
    text += w.text;
    blocks.push_back(analyses.size());
    for (uint8_t b : {uint8_t(1), w.code, uint8_t(0), w.bits, uint8_t(0), uint8_t(0)})
      analyses.push_back(b);
  }
  std::vector<GrammarWordRecord> records(kCount);
  for (int i = 0; i < kCount; ++i) {
    records[size_t(i)].word.analysis = analyses.data() + blocks[size_t(i)];
    records[size_t(i)].word.start = text.data() + starts[size_t(i)];
    records[size_t(i)].word.end = records[size_t(i)].word.start + std::strlen(words[i].text);
    records[size_t(i)].word.flags = words[i].flags;
  }
  void* gram = dlopen((installation_ / "BrevGram.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(gram, nullptr) << "the engine loaded the grammar sibling";
  auto check = reinterpret_cast<GrammarCheckFunction>(dlsym(gram, "GrVe"));
  auto end = reinterpret_cast<GrammarEndFunction>(dlsym(gram, "GrES"));
  ASSERT_TRUE(check != nullptr && end != nullptr);
  check(0, analyses.data(), records.data(), int16_t(kCount), nullptr, nullptr, 0, nullptr);
  end();
  dlclose(gram);

  std::vector<XprsReportedError> errors;
  for (XprsReportedError e{}; error_(typopress_, int32_t(errors.size()), &e) == 1;)
    errors.push_back(e);
  ASSERT_EQ(errors.size(), 2u) << "an unknown pair gives nothing\n" << Log();
  EXPECT_STREQ(errors[0].key, "Isaac_Asimov");
  EXPECT_EQ(errors[0].place, int32_t(text.find("Isaac")));
  EXPECT_EQ(errors[0].length, int32_t(std::strlen("Isaac Asimov")));
  EXPECT_EQ(errors[0].words, 2);
  EXPECT_STREQ(errors[1].key, "Wolfgang Amadeus_Mozart");
  EXPECT_EQ(errors[1].place, int32_t(text.find("Wolfgang")));
  EXPECT_EQ(errors[1].words, 3);
  for (const XprsReportedError& e : errors) EXPECT_EQ(e.explained, 1) << e.key;
  EXPECT_EQ(std::string(errors[0].explanation), "Isaac Asimov\n");
  EXPECT_EQ(std::string(errors[1].explanation), "Wolfgang Amadeus Mozart\n");
  EXPECT_NE(Log().find("Xprs.geDi Isaac_Asimov 1\n"), std::string::npos);
}

}  // namespace
