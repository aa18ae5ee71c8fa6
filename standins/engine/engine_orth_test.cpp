// The French spelling stand-in ('Orth'): its own analyses (gSfA, okFT) over a store, and the
// forwarding of the functions it shares with the English module to the library the script
// names, in that library's call forms.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "interfaces/dictionary_module.h"
#include "interfaces/engine_services.h"
#include "interfaces/orth_module.h"

namespace {

using ResetFn = void (*)();
using LastFn = const char* (*)();
using BufferFn = int32_t (*)(TextBuffer*);

class OrthStandin : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/orth-standin-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    Script("");
    ::unsetenv("BREVORAN_ENGINE_LOG");
    engine_ = ::dlopen(ENGINE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << ::dlerror();
    orth_ = ::dlopen(ORTH_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(orth_, nullptr) << ::dlerror();
    Fn<ResetFn>("OrthTest_Reset")();
    store_ = folder_ + "/store";
    std::ofstream(store_) << "[orth]\nmaison\tnf\t0x12\tm1\nporte\tnf\t0x12\tp1\n"
                             "porte\tvt\t0x10231\tp2\nvite\tr\t0x05\tv1\nbeau\taj\t0x20\tb1\n"
                             "[orth forms]\nportes\tporte\nportait\tporte\nbad line\n";
  }
  void TearDown() override {
    Fn<ResetFn>("OrthTest_Reset")();
    std::remove(store_.c_str());
    std::remove((folder_ + "/script").c_str());
    ::rmdir(folder_.c_str());
    ::unsetenv("BREVORAN_ENGINE_SCRIPT");
  }
  // A new script file renamed over the old one, so that the change is always seen.
  void Script(const std::string& text) {
    const std::string path = folder_ + "/script";
    std::ofstream(path + ".new") << text;
    std::rename((path + ".new").c_str(), path.c_str());
    ::setenv("BREVORAN_ENGINE_SCRIPT", path.c_str(), 1);
  }
  template <typename F>
  F Fn(const char* name) {
    return reinterpret_cast<F>(::dlsym(orth_, name));
  }
  // Adds and opens a dictionary on the store; its session.
  int16_t Open() {
    DictServiceRecord add{};
    std::memcpy(add.tag, "iDLL", 4);
    EXPECT_EQ(Fn<orth::DiSvFn>("DiSv")(0, kDicoServiceAdd, &add), 0);
    DictServiceRecord open{};
    std::memcpy(open.tag, "iDLL", 4);
    open.bits = kDicoServiceUseNames;
    open.mainName = store_.c_str();
    EXPECT_EQ(Fn<orth::DiSvFn>("DiSv")(add.index, kDicoServiceOpen, &open), 0);
    return add.index;
  }
  std::string folder_, store_;
  void* engine_ = nullptr;
  void* orth_ = nullptr;
};

TEST_F(OrthStandin, AnalysesOfTheStoreByKind) {
  const int16_t session = Open();
  auto analyse = Fn<orth::gSfAFn>("gSfA");
  struct Case {
    const char* label;
    const char* word;
    bool all;
    int16_t kind;
    int32_t flags;
    int16_t result;
    std::string output;  // the list's bytes, or the copied word
  } cases[] = {
      {"two homographs", "porte", false, 0, 0x40, 1,
       std::string("\x02\x40\x00\x00\x12\x80\x01\x02\x31", 9)},
      {"all dictionaries, nouns", "PORTE", true, 1, 0x40, 1,
       std::string("\x01\x40\x00\x00\x12", 5)},
      {"verbs only", "porte", false, 3, 0x40, 1, std::string("\x01\x80\x01\x02\x31", 5)},
      {"no adjective reading", "porte", false, 2, 0x40, 0, std::string("\x00", 1)},
      {"adverb", "vite", false, 6, 0x40, 1, std::string("\x01\x08\x00\x00\x05", 5)},
      {"unknown word", "chien", true, 0, 0x40, 0, std::string("\x00", 1)},
      {"copy of the word", "Porte", false, 0, 0x400, 0, "Porte"},
      {"empty only wins over analyse", "porte", false, 0, 0x42, 0, ""},
  };
  for (const Case& c : cases) {
    int16_t dictionary = session, result = -1;
    uint8_t out[64];
    std::memset(out, 0xEE, sizeof out);
    char word[32];
    std::snprintf(word, sizeof word, "%s", c.word);
    const uint8_t* answer = analyse(
        {c.all ? AnalysisRequestAllDicts() : &dictionary, word, c.kind, &result, out, c.flags});
    EXPECT_EQ(answer, out) << c.label;
    EXPECT_EQ(result, c.result) << c.label;
    const std::string got = (c.flags & 0x40) && !(c.flags & 0x2)
                                ? std::string(reinterpret_cast<char*>(out), 1 + out[0] * 4)
                                : std::string(reinterpret_cast<char*>(out));
    EXPECT_EQ(got, c.output) << c.label;
  }
  // Another session's dictionary, closed or never added, knows nothing.
  int16_t other = int16_t(session + 7), result = -1;
  uint8_t out[64] = {};
  analyse({&other, const_cast<char*>("porte"), 0, &result, out, 0x40});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out[0], 0);
}

TEST_F(OrthStandin, FormsAnswerWithTheirHeads) {
  const int16_t session = Open();
  auto newBuffer = reinterpret_cast<BufferFn>(::dlsym(engine_, "NwBP"));
  auto freeBuffer = reinterpret_cast<BufferFn>(::dlsym(engine_, "FrBP"));
  auto lines = [&](const char* word, int32_t code) {
    TextBuffer b{};
    newBuffer(&b);
    char text[64];
    std::snprintf(text, sizeof text, "%s", word);
    const int32_t n = Fn<orth::BdFLwOFn>("BdFLwO")(session, text, code, &b, 0, 0);
    std::string text = std::to_string(n) + ":" + b.data;
    freeBuffer(&b);
    return text;
  };
  EXPECT_EQ(lines("Portes", 0), "2:porte\tnf\t0x12\tp1\nporte\tvt\t0x10231\tp2\n");
  EXPECT_EQ(lines("portait", 0x12), "1:porte\tnf\t0x12\tp1\n");
  EXPECT_EQ(lines("porter", 0), "0:");

  FormsRequest request{};
  TextBuffer forms{};
  newBuffer(&forms);
  request.forms = &forms;
  EXPECT_EQ(Fn<orth::FAWsFn>("FAWs")(session, "portes", &request, 0, 0x111), 0);
  EXPECT_STREQ(forms.data, "\nporte\n");  // one head, though two entries
  freeBuffer(&forms);

  int16_t dictionary = session, result = 0;
  const int16_t verb = 3;
  uint8_t out[64] = {};
  Fn<orth::gSfAFn>("gSfA")({&dictionary, const_cast<char*>("portait"), verb, &result, out, 0x40});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), std::string("\x01\x80\x01\x02\x31", 5));

  struct Case {
    const char* word;
    int32_t size, answer;
    std::string out;
  } cases[] = {
      {"portes", 256, 1, "port+e,ait,es"},  // the head first, then its forms
      {"porte", 256, 1, "port+e,ait,es"},
      {"maison", 256, 1, "maison+"},
      {"chien", 256, 0, ""},
      {"porte", 13, 0, ""},  // does not fit with its zero
      {"porte", 14, 1, "port+e,ait,es"},
  };
  for (const Case& c : cases) {
    char text[256] = "untouched";
    EXPECT_EQ(Fn<orth::WDaFFn>("WDaF")(&session, c.word, 0, 0, 0, text, c.size, 2), c.answer)
        << c.word << " " << c.size;
    EXPECT_EQ(std::string(text), c.out) << c.word << " " << c.size;
  }
}

TEST_F(OrthStandin, KindTestOfAnAnalysis) {
  auto ok = Fn<orth::okFTFn>("okFT");
  ASSERT_NE(ok, nullptr);
  struct Case {
    uint8_t code;
    int16_t kind;
    int16_t answer;
  } cases[] = {{0x40, 1, 1}, {0x7F, 1, 1}, {0x80, 1, 0}, {0x10, 2, 1}, {0x20, 2, 0},
               {0x80, 3, 1}, {0x7F, 3, 0}, {0x01, 5, 1}, {0x02, 5, 0}, {0x08, 6, 1},
               {0x0F, 6, 1}, {0x10, 6, 0}, {0x40, 4, 0}, {0x40, 9, 0}};
  for (const Case& c : cases) {
    const uint8_t record[4] = {c.code, 0, 0, 0};
    EXPECT_EQ(ok(0, record, &c.kind, 0), c.answer) << int(c.code) << " kind " << c.kind;
  }
  const int16_t noun = 1;
  EXPECT_EQ(ok(0, nullptr, &noun, 0), 0);
}

TEST_F(OrthStandin, SharedFunctionsGoToTheNamedLibrary) {
  Script(std::string("[orth forward]\n") + FORMS_PATH + "\n");
  auto last = [] {
    void* forms = ::dlopen(FORMS_PATH, RTLD_NOW | RTLD_NOLOAD);
    std::string text = reinterpret_cast<LastFn>(::dlsym(forms, "EnglishForms_Last"))();
    ::dlclose(forms);
    return text;
  };
  DictServiceRecord add{};
  std::memcpy(add.tag, "iDLL", 4);
  EXPECT_EQ(Fn<orth::DiSvFn>("DiSv")(0, kDicoServiceAdd, &add), 0);
  EXPECT_EQ(add.index, 40);
  EXPECT_EQ(last(), "DiSv 0 1");
  EXPECT_EQ(Fn<int32_t (*)()>("OrthTest_Dictionaries")(), 1);  // kept for its own functions
  DictServiceRecord open{};
  open.bits = kDicoServiceUseNames;
  open.mainName = store_.c_str();
  EXPECT_EQ(Fn<orth::DiSvFn>("DiSv")(40, kDicoServiceOpen, &open), 0);
  EXPECT_EQ(last(), "DiSv 40 2");

  char word[] = "house-";
  EXPECT_EQ(Fn<orth::BdFLwOFn>("BdFLwO")(40, word, 0x12, nullptr, 4, 0), 7);
  EXPECT_EQ(last(), "BdFLwO 40 house- 18 4");
  EXPECT_STREQ(word, "house");  // the library cut the hyphen off the caller's text

  int32_t line = 0;
  EXPECT_EQ(Fn<orth::BdALFn>("BdAL")(40, "house", nullptr, nullptr, 448, 2, &line), 9);
  EXPECT_EQ(last(), "BdAL 40 house 448 2");
  EXPECT_EQ(line, 3);

  auto newBuffer = reinterpret_cast<BufferFn>(::dlsym(engine_, "NwBP"));
  auto freeBuffer = reinterpret_cast<BufferFn>(::dlsym(engine_, "FrBP"));
  TextBuffer found{};
  newBuffer(&found);
  char pattern[] = "/:1hou";
  EXPECT_EQ(Fn<orth::SpFdFn>("SpFd")(40, pattern, &found, 3), 5);
  EXPECT_EQ(last(), "SpFd 40 /:1hou 3");
  EXPECT_STREQ(pattern, "#:1hou");  // the caller's buffer, which the search may rewrite
  EXPECT_STREQ(found.data, "house\n");
  freeBuffer(&found);

  FormsRequest forms{};
  TextBuffer formsText{};
  newBuffer(&formsText);
  forms.forms = &formsText;
  EXPECT_EQ(Fn<orth::FAWsFn>("FAWs")(40, "house", &forms, 0, 0x111), 11);
  EXPECT_STREQ(formsText.data, "\nhouses\n");
  freeBuffer(&formsText);

  EXPECT_EQ(Fn<orth::SMfFLFn>("SMfFL")("0x12", 0), 1234);

  char grammar[orth::kLabelSize];
  int32_t kind = -1;
  const int16_t session = 40;
  EXPECT_EQ(Fn<orth::gSfGFn>("gSfG")(&session, "houses", "0x12", grammar, &kind, 2), 0);
  EXPECT_EQ(last(), "gSfG 40 houses 0x12 2");
  EXPECT_STREQ(grammar, "noun/plural");
  EXPECT_EQ(kind, orth::kKindNoun);

  char scratch[orth::kLabelSize] = {};
  EXPECT_EQ(Fn<orth::gSfCFn>("gSfC")(&session, "go", "0x80", 2, 0, scratch, nullptr),
            orth::kTenseUnknown);
  EXPECT_EQ(last(), "gSfC go 2");

  int16_t result = 0;
  uint8_t out[64] = {};
  EXPECT_EQ(Fn<orth::gSfAFn>("gSfA")(
                {AnalysisRequestAllDicts(), const_cast<char*>("house"), 1, &result, out, 0x40}),
            out);
  EXPECT_EQ(last(), "gSfA house 1 64");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out[1], 0x41);
  const int16_t noun = 1;
  EXPECT_EQ(Fn<orth::okFTFn>("okFT")(3, out + 1, &noun, 8), 2);
  EXPECT_EQ(last(), "okFT 3 65 1 8");

  // The stand-in's own functions still read the store the forwarded service opened.
  char term[orth::kLabelSize], nature[orth::kLabelSize];
  Fn<orth::BTSwOFn>("BTSwO")(term, nature, scratch, "porte\tnf\t0x12\tp1", 'u', 2);
  EXPECT_STREQ(nature, "f");
  EXPECT_EQ(Fn<orth::AlGcFn>("AlGc")("porte\tvt\t0x10231\tp2\n", 1), 'v');

  EXPECT_EQ(Fn<orth::DiSvFn>("DiSv")(40, kDicoServiceClose, &open), 0);
  EXPECT_EQ(Fn<int32_t (*)()>("OrthTest_Dictionaries")(), 0);
}

TEST_F(OrthStandin, WithoutItsLibraryTheStoreAnswers) {
  Script("[orth forward]\n" + folder_ + "/Absent.dll\n");
  const int16_t session = Open();
  auto newBuffer = reinterpret_cast<BufferFn>(::dlsym(engine_, "NwBP"));
  auto freeBuffer = reinterpret_cast<BufferFn>(::dlsym(engine_, "FrBP"));
  TextBuffer lines{};
  newBuffer(&lines);
  char porte[] = "porte";
  EXPECT_EQ(Fn<orth::BdFLwOFn>("BdFLwO")(session, porte, 0, &lines, 0, 0), 2);
  EXPECT_STREQ(lines.data, "porte\tnf\t0x12\tp1\nporte\tvt\t0x10231\tp2\n");
  freeBuffer(&lines);
  EXPECT_EQ(Fn<orth::SMfFLFn>("SMfFL")("0x12", 0), 0x12);
  const int16_t verb = 3;
  const uint8_t record[4] = {0x80, 0, 0, 0};
  EXPECT_EQ(Fn<orth::okFTFn>("okFT")(0, record, &verb, 0), 1);
}

}  // namespace
