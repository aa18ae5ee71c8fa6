// The proper-name lexicon: its source lines coded, a lexicon built under the kind tag 'Xprs'
// and read back with the spelling module's reader, and its lists handed to Typopress.dll as the
// spelling module announces them: the module finds the press list's values in it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/propernames_module.h"
#include "modsupport/module_records.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/lexicon_format.h"
#include "modules/english/proper_names.h"
#include "modules/english/source_coder.h"
#include "modules/propernames/tools/xprs_lexicon.h"
#include "modules/wordlist/word_query.h"
#include "platform/system/sys_path.h"

namespace {

namespace fs = std::filesystem;

// The coder ends the word at its tab and writes the code bytes over the code text. Digits are read
// in pairs, spaces optional and either case accepted, so "/4a4F" gives 0x4A, 0x4F; nine bytes
// exceed the limit of 8.
TEST(XprsLexiconCoder, CodeBytesReplaceTheCodeText) {
  const struct {
    const char* line;
    std::vector<uint8_t> bytes;  // empty: refused
    const char* word;
  } cases[] = {
      {"asimov_isaac\t/04 42 42", {0x04, 0x42, 0x42}, "asimov_isaac"},
      {"mozart_wolfgang amadeus\t/04 43", {0x04, 0x43}, "mozart_wolfgang amadeus"},
      {"asimov\t/04 40", {0x04, 0x40}, "asimov"},
      {"durand_marie (anne)\t/4a4F", {0x4A, 0x4F}, "durand_marie (anne)"},
      {"no code", {}, nullptr},
      {"no slash\t04 40", {}, nullptr},
      {"empty\t/", {}, nullptr},
      {"odd digit\t/04 4", {}, nullptr},
      {"not hex\t/0g", {}, nullptr},
      {"too many\t/01 02 03 04 05 06 07 08 09", {}, nullptr},
  };
  for (const auto& c : cases) {
    char line[128];
    // A writable copy, because the coder writes a 0 at the tab and its bytes over the code text.
    std::snprintf(line, sizeof line, "%s", c.line);
    // Filled so that the check below shows the coder clears it on every path, refusals included.
    char derived[kDerivedLineSize] = "left over";
    const uint8_t* record = XPRS_CodeSourceLine(nullptr, line, derived, 0);
    EXPECT_EQ(derived[0], 0) << c.line;
    if (c.bytes.empty()) {
      EXPECT_EQ(record, nullptr) << c.line;
      continue;
    }
    ASSERT_NE(record, nullptr) << c.line;
    EXPECT_STREQ(line, c.word);
    EXPECT_EQ(std::vector<uint8_t>(record, record + c.bytes.size()), c.bytes) << c.line;
    // "/04 40" is six characters: the two bytes take the first two and the remaining four are 0.
    EXPECT_EQ(record[c.bytes.size()], 0) << "nothing of the code text is left: " << c.line;
  }
  EXPECT_EQ(XPRS_CodeSourceLine(nullptr, nullptr, nullptr, 0), nullptr);
}

// ---- Typopress.dll over a lexicon read back: the spelling module's side is this test's.

constexpr intptr_t kEngine = 9;
// Resolve tells the two callers apart by these contexts: the start record carries kEngine, the
// announced spelling module kOrth.
constexpr intptr_t kOrth = 100;
// The loaded module: Export looks its entries up in it and OwnHandle hands it back, so it is set
// before either is used.
void* g_typopress = nullptr;
// Filled by StartTypopress before loading; OrthInfo hands its address to the module, so it lives
// beyond that call.
XprsDictParams g_params{};

// Casts the named export of the loaded module to F; dlsym gives null for a name the module lacks.
template <typename F>
F Export(const char* name) {
  return reinterpret_cast<F>(dlsym(g_typopress, name));
}

// A buffer holds its text and a terminating 0, and used counts both, so an empty buffer has used
// 1.
int32_t NewBuffer(TextBuffer* b) {
  b->data = static_cast<char*>(std::calloc(1, 1));
  b->used = 1;
  b->engineWord = 1;
  return b->data != nullptr ? 0 : -2;
}
// Appends over the old terminator: with used 1, appending "ab" grows the block to 3 bytes, copies
// to offset 0, ends at offset 2 and leaves used 3. A buffer without data is created first.
int32_t AppendBytes(TextBuffer* b, const void* bytes, int32_t count) {
  if (b->data == nullptr && NewBuffer(b) != 0) return -2;
  char* grown = static_cast<char*>(std::realloc(b->data, size_t(b->used + count)));
  if (grown == nullptr) return -2;
  std::memcpy(grown + b->used - 1, bytes, size_t(count));
  grown[b->used - 1 + count] = 0;
  b->data = grown;
  b->used += count;
  return 0;
}
int32_t FreeBuffer(TextBuffer* b) {
  std::free(b->data);
  *b = TextBuffer{};
  return 0;
}
int32_t ClearBuffer(TextBuffer* b) {
  FreeBuffer(b);
  return NewBuffer(b);
}
// Only list 20003, item 2 answers "FR", the dialect the lexicon is built for and the sibling
// announces; any other request gets empty text.
int32_t Dialect(intptr_t, char* buffer, int32_t list, int32_t item) {
  std::snprintf(buffer, 256, "%s", list == 20003 && item == 2 ? "FR" : "");
  return 2;
}
intptr_t OwnHandle(int32_t, int32_t, int32_t) { return reinterpret_cast<intptr_t>(g_typopress); }
// The spelling module registers the proper-name module and announces its dictionary.
intptr_t OrthInfo(int16_t code, int32_t, intptr_t) {
  // Only code -1002 is served, answered by calling the module's own ifDL with the dictionary
  // notice and the address of g_params.
  if (code != -1002) return 0;
  Export<ModuleInfoEntry>("ifDL")(kXprsDictionaryNotice, 1, reinterpret_cast<intptr_t>(&g_params));
  return 1;
}
// Capitals as the spelling module gives them: each word's first letter.
void Capitalise(char* word, const char*, int16_t) {
  // "marie (anne)" becomes "Marie (Anne)". toupper in the default C locale changes only a to z, so
  // the byte 0xE9 stays, as the lexicon test expects.
  for (char* p = word; *p != 0; ++p)
    if (p == word || p[-1] == ' ' || p[-1] == '(' || p[-1] == '-')
      *p = char(std::toupper(static_cast<unsigned char>(*p)));
}
void AppendToBuffer(void* buffer, const char* text) {
  AppendBytes(static_cast<TextBuffer*>(buffer), text, int32_t(std::strlen(text)));
}

// The alerts of a start without a grammar module.
int32_t Alert(intptr_t, int32_t, int32_t, int32_t, const char*) { return 0; }
void NeverCalled() { ADD_FAILURE() << "an engine function this test does not serve was called"; }

// Engine names resolve under kEngine and the spelling module's exports under kOrth; an unknown
// spelling name or any other context gets null.
void* Resolve(intptr_t context, const char* name) {
  const std::string n = name;
  if (context == kEngine) {
    if (n == "myGetIndString") return reinterpret_cast<void*>(&Dialect);
    if (n == "ifXR") return reinterpret_cast<void*>(&OwnHandle);
    if (n == "NwBP") return reinterpret_cast<void*>(&NewBuffer);
    if (n == "ClBP") return reinterpret_cast<void*>(&ClearBuffer);
    if (n == "FrBP") return reinterpret_cast<void*>(&FreeBuffer);
    if (n == "n2BP") return reinterpret_cast<void*>(&AppendBytes);
    if (n == "alXR") return reinterpret_cast<void*>(&Alert);
    return reinterpret_cast<void*>(&NeverCalled);  // every engine name binds
  }
  if (context == kOrth) {
    if (n == "ifDL") return reinterpret_cast<void*>(&OrthInfo);
    if (n == "InWLS") return reinterpret_cast<void*>(&InWLS);
    if (n == "RdLi") return reinterpret_cast<void*>(&RdLi);
    if (n == "EnWLS") return reinterpret_cast<void*>(&EnWLS);
    if (n == "ANPCs") return reinterpret_cast<void*>(&Capitalise);
    return nullptr;
  }
  return nullptr;
}

class XprsLexicon : public ::testing::Test {
 protected:
  void SetUp() override {
    LEXB_InstallEngineCalls();
    dir_ = fs::path(::testing::TempDir()) / ("xprs_lexicon_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (g_typopress != nullptr) dlclose(g_typopress);
    g_typopress = nullptr;
    DICT_FreeTable();
    WL_SetServices(nullptr);
    fs::remove_all(dir_);
  }
  // Writes a source folder: the alphabet, main.lex after a "BUILD:1" line, reference.lex, and the
  // other source files empty. BrokenSourcesAreReported shows that without alphabet.txt the build
  // fails.
  void WriteSources(const std::string& main, const std::string& reference) {
    const fs::path s = dir_ / "sources";
    fs::create_directories(s);
    std::ofstream(s / "alphabet.txt") << " '-._()abcdefghijklmnopqrstuvwxyz\xE9\n";
    std::ofstream(s / "main.lex") << "BUILD:1\n" << main;
    std::ofstream(s / "reference.lex") << reference;
    for (const char* f : {"codeflags.txt", "endings.term", "termination.lex", "ending.lex",
                          "variant.lex", "case.txt", "phrases.lex"})
      std::ofstream(s / f) << "";
  }
  // Frees the descriptor table first, so the file read becomes its only dictionary.
  DictDescriptor* Read(const fs::path& file) {
    DICT_FreeTable();
    DictDescriptor* d = DICT_Get(DICT_Add());
    SysPath* p = PATH_FromUtf8(file.c_str());
    EXPECT_EQ(LEX_ReadFile(d, p, nullptr), 0) << file;
    PATH_Free(p);
    d->openCount = 1;
    return d;
  }
  // Typopress loaded and started as the engine starts it, beside a spelling module that
  // announces the dictionary's lists.
  void StartTypopress(DictDescriptor* d) {
    WordListServices services{};
    services.appendText = AppendToBuffer;
    WL_SetServices(&services);
    g_params = XprsDictParams{};
    g_params.one = 1;
    g_params.mainList = d->mainList;
    g_params.list0x4 = d->list0x4;
    g_typopress = dlopen(TYPOPRESS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(g_typopress, nullptr) << dlerror();
    // The module starts through a version-2 record, binding each engine name through Resolve with
    // context kEngine.
    ModuleInitRecord record{};
    record.version = 2;
    record.context = kEngine;
    record.resolver = Resolve;
    ASSERT_EQ(Export<ModuleStartEntry>("iDLL")(
                  0x04928000, int32_t(ModuleModeWord(kModeBindThroughRecord, 1)), &record, nullptr),
              kModuleStarted);
    // Announces one sibling, tagged 'Orth' with context kOrth and dialect FR, whose names resolve
    // to the spelling side above.
    SiblingModuleItem orth{kOrth, {'O', 'r', 't', 'h'}, DialectCode('F', 'R')};
    Export<ModuleSiblingsEntry>("sDLL")(1, &orth);
  }
  // The names CsmAAL hands out for a found surname with the proper-name code text.
  std::vector<std::string> Alternatives(const char* surname) {
    auto csm = Export<CsmAALFunction>("CsmAAL");
    std::vector<std::string> out;
    int32_t state = 1;
    for (int calls = 0; calls < 8 && state != 0; ++calls) {
      char word[kCsmAALLineSize], info[kCsmAALLineSize] = "", codes[kCsmAALLineSize] = "0x04 40",
                                  line[kCsmAALLineSize] = "";
      std::snprintf(word, sizeof word, "%s", surname);
      state = csm(state, word, info, codes, line, 1);
      // The last value comes with the answer 0.
      if (std::strcmp(word, surname) != 0) out.push_back(std::string(word) + "|" + info);
    }
    return out;
  }
  fs::path dir_;
};

TEST_F(XprsLexicon, BuiltUnderTheKindTagAndReadByTypopress) {
  WriteSources("durand\t/04 40\nasimov\t/04 40\n",
               "asimov_isaac\t/04 42 42\ndurand_jean\t/04 42 42\ndurand_marie (anne)\t/04 43 43\n"
               "durand_\xE9ric\t/04 42 2a\nde vernet_paul\t/04 42 42\n");
  LexiconBuildStats stats;
  ASSERT_EQ(
      XPRS_BuildLexicon((dir_ / "sources").string(), (dir_ / "names.lex").string(), "FR", &stats),
      kLexBuildDone)
      << stats.report;
  // Two surnames in main.lex and five lines in reference.lex; words[0] and words[3] are the counts
  // the build tool reports as names and name forms.
  EXPECT_EQ(stats.words[0], 2);
  EXPECT_EQ(stats.words[3], 5);

  DictDescriptor* d = Read(dir_ / "names.lex");
  EXPECT_EQ(DICT_KindTag(d), uint32_t('X') << 24 | uint32_t('p') << 16 | uint32_t('r') << 8 | 's');
  EXPECT_EQ(std::memcmp(d->header + kLexBlockLanguage, "FR", 2), 0);
  ASSERT_NE(d->list0x4, nullptr);
  EXPECT_EQ(d->list0x4->ext.extraEntryLength, kXprsReferenceExtraLength);

  StartTypopress(d);
  const std::vector<std::string> durand = Alternatives("durand");
  ASSERT_EQ(durand.size(), 3u);
  // In the lexicon's alphabet order; the extra byte is the code handed out.
  EXPECT_EQ(durand[0], "durand (Jean)|42");
  EXPECT_EQ(durand[1], "durand (Marie (Anne))|43");
  // The code handed out is the line's last byte: "/04 42 2a" gives "2a", while the other lines
  // repeat 42 or 43.
  EXPECT_EQ(durand[2], "durand (\xE9ric)|2a");
  EXPECT_EQ(Alternatives("asimov"), std::vector<std::string>{"asimov (Isaac)|42"});
  EXPECT_TRUE(Alternatives("durandal").empty()) << "a longer surname is another one";
  // "vernet" finds nothing, since the key is the whole text before '_', here "de vernet".
  EXPECT_TRUE(Alternatives("vernet").empty());
}

TEST_F(XprsLexicon, BrokenSourcesAreReported) {
  WriteSources("durand\t/04 40\n", "asimov_isaac\t/04 42 42\n");
  fs::remove(dir_ / "sources" / "alphabet.txt");
  LexiconBuildStats stats;
  EXPECT_EQ(XPRS_BuildLexicon((dir_ / "sources").string(), (dir_ / "a.lex").string(), "FR", &stats),
            kLexBuildBadSources);
  // A failed build leaves no lexicon file behind.
  EXPECT_FALSE(fs::exists(dir_ / "a.lex"));
}

#ifdef BREV_PROPERNAMES_LEXICON
// The lexicon of the sample installation, built from the calendar's persons.
TEST_F(XprsLexicon, SampleLexiconNamesTheCalendarPersons) {
  // BREV_PROPERNAMES_LEXICON names the built sample lexicon, whose reference list must hold over
  // 300 words.
  DictDescriptor* d = Read(BREV_PROPERNAMES_LEXICON);
  EXPECT_EQ(DICT_KindTag(d), uint32_t('X') << 24 | uint32_t('p') << 16 | uint32_t('r') << 8 | 's');
  EXPECT_GT(d->list0x4->wordCount, 300);
  StartTypopress(d);
  EXPECT_EQ(Alternatives("asimov"), std::vector<std::string>{"asimov (Isaac)|42"});
  EXPECT_EQ(Alternatives("mozart"), std::vector<std::string>{"mozart (Wolfgang Amadeus)|42"});
  EXPECT_TRUE(Alternatives("zzzz").empty());
}
#endif

}  // namespace
