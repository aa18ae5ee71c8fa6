// The French spelling stand-in ('Orth'): its own analyses (gSfA, okFT) over a store, and the
// forwarding of the functions it shares with the English module to the library the script
// names, in that library's call forms.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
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
    folder_ = (std::filesystem::temp_directory_path() / "orth-standin-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder_.data()), nullptr);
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
                             "[orth forms]\nportes\tporte\tnv\nportait\tporte\tv\nbad line\n";
  }
  void TearDown() override {
    Fn<ResetFn>("OrthTest_Reset")();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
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
    char asked[64];
    std::snprintf(asked, sizeof asked, "%s", word);
    const int32_t n = Fn<orth::BdFLwOFn>("BdFLwO")(session, asked, code, &b, 0, 0);
    std::string text = std::to_string(n) + ":" + b.data;
    freeBuffer(&b);
    return text;
  };
  // One line per entry: the head, the head as a base form, the code; the answer is line 1.
  EXPECT_EQ(lines("Portes", 0), "1:porte\tporte\t0x12\nporte\tporte\t0x10231\n");
  EXPECT_EQ(lines("portes", 0x12), "1:porte\tporte\t0x12\n");
  // A form belongs to the entries of the categories it names: "portait" only to the verb.
  EXPECT_EQ(lines("portait", 0), "1:porte\tporte\t0x10231\n");
  EXPECT_EQ(lines("portait", 0x12), "0:");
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

// The alphabetical neighbours: around the base form of the line the caller chose, the answer
// being that word's entry whose code fits the chosen line's.
TEST_F(OrthStandin, NeighboursAroundTheBaseFormOfTheChosenLine) {
  const int16_t session = Open();
  using ListFn = EngineList* (*)();
  using PutFn = int32_t (*)(EngineList*, const char*, int32_t);
  using TextFn = const char* (*)(EngineList*);
  auto newList = reinterpret_cast<ListFn>(::dlsym(engine_, "kNL"));
  auto freeList = reinterpret_cast<int32_t (*)(EngineList*)>(::dlsym(engine_, "kFL"));
  auto put = reinterpret_cast<PutFn>(::dlsym(engine_, "kPDiL"));
  auto text = reinterpret_cast<TextFn>(::dlsym(engine_, "kGLDP"));
  auto neighbours = Fn<orth::BdALFn>("BdAL");
  struct Case {
    const char* label;
    const char* chosen;  // the caller's list
    int32_t item;
    int32_t answer, line;
  } cases[] = {
      {"the verb's code", "x\tmaison\t0x12\nx\tporte\t0x10231\n", 2, 5, 4},
      {"the noun's code", "x\tporte\t0x12\n", 1, 5, 3},
      {"another code: the word's first entry", "x\tporte\t0x99\n", 1, 5, 3},
      {"a word without entry: line 1", "x\tpomme\t0x12\n", 1, 5, 1},
      {"the line chosen, not the first", "x\tbeau\t0x20\nx\tvite\t0x05\n", 2, 5, 5},
  };
  for (const Case& c : cases) {
    EngineList* chosen = newList();
    EngineList* out = newList();
    put(chosen, c.chosen, int32_t(std::strlen(c.chosen)));
    int32_t line = -1;
    EXPECT_EQ(neighbours(session, "context", chosen, out, 0x100, c.item, &line), c.answer)
        << c.label;
    EXPECT_EQ(line, c.line) << c.label;
    // Entry lines, the nature without its category letter, in alphabetical order.
    EXPECT_STREQ(text(out),
                 "beau\tj\t0x20\tb1\nmaison\tf\t0x12\tm1\nporte\tf\t0x12\tp1\n"
                 "porte\tt\t0x10231\tp2\nvite\t\t0x05\tv1\n")
        << c.label;
    freeList(chosen);
    freeList(out);
  }
  EngineList* empty = newList();
  EngineList* out = newList();
  int32_t line = 0;
  EXPECT_EQ(neighbours(session, "context", empty, out, 0x100, 1, &line), -9);
  EXPECT_EQ(neighbours(session, "context", empty, out, 0, 1, nullptr), -7);
  EXPECT_EQ(neighbours(session, "context", nullptr, out, 0, 1, nullptr), -5);
  EXPECT_EQ(neighbours(int16_t(session + 5), "context", empty, out, 0, 1, nullptr), -2);
  freeList(empty);
  freeList(out);
}

TEST_F(OrthStandin, NeighboursAreAWindowAroundTheWord) {
  std::string many = "[orth]\n";
  for (int i = 0; i < 100; ++i) {
    char head[8];
    std::snprintf(head, sizeof head, "w%03d", i);
    many += std::string(head) + "\tnnoun\t0x40\t" + head + "\n";
  }
  std::ofstream(store_) << many;
  const int16_t session = Open();
  auto newList = reinterpret_cast<EngineList* (*)()>(::dlsym(engine_, "kNL"));
  auto put = reinterpret_cast<int32_t (*)(EngineList*, const char*, int32_t)>(
      ::dlsym(engine_, "kPDiL"));
  auto text = reinterpret_cast<const char* (*)(EngineList*)>(::dlsym(engine_, "kGLDP"));
  auto freeList = reinterpret_cast<int32_t (*)(EngineList*)>(::dlsym(engine_, "kFL"));
  struct Case {
    const char* word;
    int32_t options;
    const char *first, *last;
    int32_t line;
  } cases[] = {
      {"w050", 0x100, "w010", "w089", 41},  // 40 before it, 80 in all
      {"w050", 0x101, "w000", "w099", 51},  // 50 before it, 100 in all
      {"w005", 0x100, "w000", "w079", 6},
      {"w0555", 0x100, "w016", "w095", 1},  // not there: around where it would stand
  };
  for (const Case& c : cases) {
    EngineList* chosen = newList();
    EngineList* out = newList();
    const std::string line = std::string("x\t") + c.word + "\t0x40\n";
    put(chosen, line.c_str(), int32_t(line.size()));
    int32_t answer = 0;
    const int32_t written =
        Fn<orth::BdALFn>("BdAL")(session, "context", chosen, out, c.options, 1, &answer);
    const std::string lines = text(out);
    EXPECT_EQ(written, std::count(lines.begin(), lines.end(), '\n')) << c.word;
    EXPECT_EQ(lines.substr(0, 4), c.first) << c.word;
    EXPECT_EQ(lines.substr(lines.rfind('\n', lines.size() - 2) + 1, 4), c.last) << c.word;
    EXPECT_EQ(answer, c.line) << c.word;
    freeList(chosen);
    freeList(out);
  }
}

// A record's label names the entry of the record's category; AlGc and gSfG answer from the
// entry a line names.
TEST_F(OrthStandin, LabelsCategoriesAndGrammarOfTheStoresEntries) {
  const int16_t session = Open();
  struct Label {
    const char* line;
    uint8_t letter;
    const char *term, *nature;
  } labels[] = {
      {"porte\tf\t0x12\tp1\n", 'v', "porte", "t"},  // the verb's label on the noun's page
      {"porte\tf\t0x12\tp1\n", 'n', "porte", "f"},
      {"porte\tf\t0x12\tp1\n", 'u', "porte", "f"},  // no such category: the line's nature
      {"pomme\tf\t0x12\tx\n", 'n', "pomme", "f"},
  };
  for (const Label& l : labels) {
    char term[orth::kLabelSize], nature[orth::kLabelSize], scratch[orth::kLabelSize];
    Fn<orth::BTSwOFn>("BTSwO")(term, nature, scratch, l.line, l.letter, 6);
    EXPECT_STREQ(term, l.term) << l.line << l.letter;
    EXPECT_STREQ(nature, l.nature) << l.line << l.letter;
    EXPECT_STREQ(scratch, "");
  }
  auto category = Fn<orth::AlGcFn>("AlGc");
  EXPECT_EQ(category("porte\tf\t0x12\tp1\nporte\tt\t0x10231\tp2\n", 2), 'v');
  EXPECT_EQ(category("porte\tf\t0x12\tp1\n", 1), 'n');
  EXPECT_EQ(category("pomme\tzz\t0x12\tx\n", 1), 'z');  // not in the store
  EXPECT_EQ(category("porte\tf\t0x12\tp1\n", 2), 0);

  struct Grammar {
    const char *word, *code;
    int16_t answer;
    const char* fields;
    int32_t kind;
  } grammar[] = {
      {"porte", "0x12", 0, "f//porte//portes", orth::kKindNoun},
      {"porte", "0x10231", 0, "t////", orth::kKindVerb},
      {"maison", "", 0, "f//maison//", orth::kKindNoun},
      {"beau", "0x20", 0, "j////", orth::kKindAdjective},
      {"pomme", "", 1, "", -1},
  };
  for (const Grammar& g : grammar) {
    char out[orth::kLabelSize] = {};
    int32_t kind = -1;
    EXPECT_EQ(Fn<orth::gSfGFn>("gSfG")(&session, g.word, g.code, out, &kind, 2), g.answer)
        << g.word;
    EXPECT_STREQ(out, g.fields) << g.word;
    EXPECT_EQ(kind, g.kind) << g.word;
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

// What the library the script names to forward to was last asked.
std::string LastForwarded() {
  void* forms = ::dlopen(FORMS_PATH, RTLD_NOW | RTLD_NOLOAD);
  std::string text = reinterpret_cast<LastFn>(::dlsym(forms, "EnglishForms_Last"))();
  ::dlclose(forms);
  return text;
}

TEST_F(OrthStandin, SharedFunctionsGoToTheNamedLibrary) {
  Script(std::string("[orth forward]\n") + FORMS_PATH + "\n");
  auto last = &LastForwarded;
  // A dictionary the library opens itself: a file that is not a store.
  const std::string lexicon = folder_ + "/lexicon";
  std::ofstream(lexicon) << "a lexicon of the library\n";
  DictServiceRecord add{};
  std::memcpy(add.tag, "iDLL", 4);
  EXPECT_EQ(Fn<orth::DiSvFn>("DiSv")(0, kDicoServiceAdd, &add), 0);
  EXPECT_EQ(add.index, 40);
  EXPECT_EQ(last(), "DiSv 0 1");
  EXPECT_EQ(Fn<int32_t (*)()>("OrthTest_Dictionaries")(), 1);  // kept for its own functions
  DictServiceRecord open{};
  open.bits = kDicoServiceUseNames;
  open.mainName = lexicon.c_str();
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

  // The stand-in's own functions, without a store, read the lines they are given.
  char term[orth::kLabelSize], nature[orth::kLabelSize];
  Fn<orth::BTSwOFn>("BTSwO")(term, nature, scratch, "porte\tf\t0x12\tp1", 'u', 2);
  EXPECT_STREQ(term, "porte");
  EXPECT_STREQ(nature, "f");
  EXPECT_EQ(Fn<orth::AlGcFn>("AlGc")("porte\tvt\t0x10231\tp2\n", 1), 'v');

  EXPECT_EQ(Fn<orth::DiSvFn>("DiSv")(40, kDicoServiceClose, &open), 0);
  EXPECT_EQ(last(), "DiSv 40 3");
  EXPECT_EQ(Fn<int32_t (*)()>("OrthTest_Dictionaries")(), 0);
}

// A dictionary opened on a store stays the stand-in's while a library is named: the store
// answers, and the library only analyses the words the store does not know, in its main
// dictionary; the store's entries of the base forms it gives answer for them.
TEST_F(OrthStandin, AStoreDictionaryStaysTheStandInsAndTheLibraryAnalysesWhatItLacks) {
  Script(std::string("[orth forward]\n") + FORMS_PATH + "\n");
  DictServiceRecord add{};
  std::memcpy(add.tag, "iDLL", 4);
  ASSERT_EQ(Fn<orth::DiSvFn>("DiSv")(0, kDicoServiceAdd, &add), 0);
  ASSERT_EQ(add.index, 40);  // the library's number
  DictServiceRecord open{};
  open.bits = kDicoServiceUseNames;
  open.mainName = store_.c_str();
  EXPECT_EQ(Fn<orth::DiSvFn>("DiSv")(40, kDicoServiceOpen, &open), 0);
  EXPECT_EQ(LastForwarded(), "DiSv 0 1");  // the open was not the library's

  auto newBuffer = reinterpret_cast<BufferFn>(::dlsym(engine_, "NwBP"));
  auto freeBuffer = reinterpret_cast<BufferFn>(::dlsym(engine_, "FrBP"));
  auto lines = [&](const char* word) {
    TextBuffer b{};
    newBuffer(&b);
    char asked[64];
    std::snprintf(asked, sizeof asked, "%s", word);
    const int32_t n = Fn<orth::BdFLwOFn>("BdFLwO")(40, asked, 0, &b, 0x20, 0);
    std::string text = std::to_string(n) + ":" + b.data;
    freeBuffer(&b);
    return text;
  };
  EXPECT_EQ(lines("portes"), "1:porte\tporte\t0x12\tn\nporte\tporte\t0x10231\tv\n");
  EXPECT_EQ(LastForwarded(), "DiSv 0 1");
  // "beaus" is neither a head nor a form of the store: the library's base form "beau" is; the
  // library's noun finds none of that category, so the entries of every category answer.
  EXPECT_EQ(lines("beaus"), "1:beau\tbeau\t0x20\ta\n");
  EXPECT_EQ(LastForwarded(), "BdFLwO 0 beaus 0 0");
  // The entries of the category of the library's analysis: the verb "porte" only.
  EXPECT_EQ(lines("porte_v"), "1:porte\tporte\t0x10231\tv\n");
  EXPECT_EQ(lines("porte_n"), "1:porte\tporte\t0x12\tn\n");
  // Neither the store nor the library's base form ("chien") knows "chiens".
  EXPECT_EQ(lines("chiens"), "0:");
  // The functions that name no session are the stand-in's while it holds a dictionary.
  EXPECT_EQ(Fn<orth::SMfFLFn>("SMfFL")("0x12", 0), 0x12);

  EXPECT_EQ(Fn<orth::DiSvFn>("DiSv")(40, kDicoServiceClose, &open), 0);
  EXPECT_EQ(LastForwarded(), "BdFLwO 0 chiens 0 0");  // nor was the close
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
  EXPECT_EQ(Fn<orth::BdFLwOFn>("BdFLwO")(session, porte, 0, &lines, 0, 0), 1);
  EXPECT_STREQ(lines.data, "porte\tporte\t0x12\nporte\tporte\t0x10231\n");
  freeBuffer(&lines);
  EXPECT_EQ(Fn<orth::SMfFLFn>("SMfFL")("0x12", 0), 0x12);
  const int16_t verb = 3;
  const uint8_t record[4] = {0x80, 0, 0, 0};
  EXPECT_EQ(Fn<orth::okFTFn>("okFT")(0, record, &verb, 0), 1);
}

}  // namespace
