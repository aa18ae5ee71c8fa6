// Typopress.dll loaded as the engine loads it: its exports found by name, its start through a
// resolver, its character block, and the check exports idle while no list was announced.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "interfaces/propernames_module.h"
#include "modsupport/module_records.h"
#include "modules/propernames/propernames_test_support.h"
#include "modules/wordlist/word_list_test_support.h"
#include "modules/wordlist/word_query.h"

namespace {

// The context handed over in the start record; Resolve answers null for any other context value.
constexpr intptr_t kContext = 9;
// Every name the test does not recognise resolves to this no-op, so a lookup in kContext never
// yields null.
void Unused() {}
// Stands for myGetIndString: it writes "FR" only for item 2 of list 20003, writes nothing
// otherwise, and answers 2 either way; it assumes the caller's buffer holds at least 256 bytes.
int32_t Dialect(intptr_t, char* buffer, int32_t list, int32_t item) {
  std::snprintf(buffer, 256, "%s", list == 20003 && item == 2 ? "FR" : "");
  return 2;
}
void* Resolve(intptr_t context, const char* name) {
  if (context != kContext) return nullptr;
  if (std::strcmp(name, "myGetIndString") == 0) return reinterpret_cast<void*>(&Dialect);
  return reinterpret_cast<void*>(&Unused);
}

TEST(TypopressModule, LoadsAndStartsAsTheEngineDoes) {
  void* dll = dlopen(TYPOPRESS_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(dll, nullptr) << dlerror();
  for (const char* name : {"iDLL", "eDLL", "sDLL", "ifDL", "VeSi", "TeVe", "fEiC", "CsmTC", "CsmIS",
                           "CsmES", "CsmPV", "CsmGCI", "CsmCELD", "geDi", "CsmAAL"})
    EXPECT_NE(dlsym(dll, name), nullptr) << name;
  // Holds only if the library hides its non-exported symbols: dlsym finds the exports but not the
  // PN_ implementations behind them.
  EXPECT_EQ(dlsym(dll, "PN_CsmPV"), nullptr) << "only the exports are visible";
  auto start = reinterpret_cast<ModuleStartEntry>(dlsym(dll, "iDLL"));
  auto info = reinterpret_cast<ModuleInfoEntry>(dlsym(dll, "ifDL"));
  auto open = reinterpret_cast<CsmISFunction>(dlsym(dll, "CsmIS"));
  auto sizes = reinterpret_cast<CsmTCFunction>(dlsym(dll, "CsmTC"));
  ModuleInitRecord record{};
  // A version-2 record carrying the context and resolver, which the mode word below tells the
  // module to bind through.
  record.version = 2;
  record.context = kContext;
  record.resolver = Resolve;
  // A zeroed buffer of the declared size for the module to write binding errors into.
  char errors[kBindErrorRecordSize] = {};
  record.bindError = errors;
  // One pseudo-character pair, '#' with 1, ended by the 0; the block check below expects '#' to
  // then read 1, like a letter.
  const uint8_t pairs[] = {'#', 1, 0};
  EXPECT_EQ(start(0x04928000, int32_t(ModuleModeWord(kModeBindThroughRecord, 1)), &record, pairs),
            kModuleStarted);
  EXPECT_EQ(record.answer, kAnswerProperNameModule);
  // Code 53 answers a character block: 256 signed classes (1 for a letter, -1 for a space), then
  // from offset 256 a lowercase table, so block[256 + 'A'] reads 'a'.
  const auto* block = reinterpret_cast<const int8_t*>(info(53, 0, 0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[int('a')], 1);
  EXPECT_EQ(block[int('#')], 1);
  EXPECT_EQ(block[int(' ')], -1);
  EXPECT_EQ(uint8_t(block[256 + 'A']), 'a');
  // CsmIS answers 0 until the spelling module has announced a list, which this test never does.
  EXPECT_EQ(open(), 0) << "not enabled before the spelling module announces its lists";
  // Sizes of the records passed by the grammar module, including GrammarWordRecord and
  // GrammarErrorRecord; the test expects CsmTC to answer 1 for them.
  InterfaceSizeRecord s = {
      2, {{1, 20}, {2, sizeof(GrammarWordRecord)}, {5, sizeof(GrammarErrorRecord)}, {1, 4}}};
  EXPECT_EQ(sizes(&s), 1);
  dlclose(dll);
}

// Typopress and the grammar stand-in loaded side by side: the spelling module's handshake
// hands over a press list, the grammar module registers Typopress and reports the groups of
// the sentences its GrVe receives.
namespace gram {

// The context value that stands for the spelling module; Resolve's second branch answers for it.
constexpr intptr_t kOrth = 100;
// Shared by the callbacks below and the test, which sets them before starting Typopress.
void* g_typopress = nullptr;
void* g_gram = nullptr;
WordList* g_list = nullptr;

// Stands for ifXR: answers Typopress's own dlopen handle whatever the arguments.
intptr_t OwnHandle(int32_t, int32_t, int32_t) { return reinterpret_cast<intptr_t>(g_typopress); }
// Only code -1002 does anything: it calls Typopress's ifDL with kXprsDictionaryNotice, announcing
// g_list as dictionary 1, and answers 1. Any other code answers 0.
intptr_t OrthInfo(int16_t code, int32_t, intptr_t) {
  if (code != -1002) return 0;
  XprsDictParams params{};
  params.one = 1;
  params.index = 1;
  params.list0x4 = g_list;
  reinterpret_cast<ModuleInfoEntry>(dlsym(g_typopress, "ifDL"))(
      kXprsDictionaryNotice, 1, reinterpret_cast<intptr_t>(&params));
  return 1;
}
// The forms search and the error line both answer 0 and produce nothing.
int16_t NoForms(int16_t, const char*, FormsRequest*, int32_t, int32_t) { return 0; }
int32_t NoErrorLine(char*, const char*, const uint8_t*, const char*, int32_t, intptr_t) {
  return 0;
}
// Adapts the word-list appendText service to pntest::AppendBytes, measuring the text with strlen;
// the buffer must be a TextBuffer.
void AppendToBuffer(void* buffer, const char* text) {
  pntest::AppendBytes(static_cast<TextBuffer*>(buffer), text, int32_t(std::strlen(text)));
}

// Has three branches: engine services for kContext, spelling functions for kOrth (unknown names
// give null there), and for any other context a dlsym on that value taken as a library handle,
// which is how the grammar sibling's exports are found.
void* Resolve(intptr_t context, const char* name) {
  const std::string n = name;
  if (context == kContext) {
    if (n == "myGetIndString") return reinterpret_cast<void*>(&Dialect);
    if (n == "ifXR") return reinterpret_cast<void*>(&OwnHandle);
    if (n == "NwBP") return reinterpret_cast<void*>(&pntest::NewBuffer);
    if (n == "ClBP") return reinterpret_cast<void*>(&pntest::ClearBuffer);
    if (n == "FrBP") return reinterpret_cast<void*>(&pntest::FreeBuffer);
    if (n == "n2BP") return reinterpret_cast<void*>(&pntest::AppendBytes);
    if (n == "A2BP") return reinterpret_cast<void*>(&pntest::AppendFormat);
    if (n == "mEL") return reinterpret_cast<void*>(&NoErrorLine);
    return reinterpret_cast<void*>(&Unused);
  }
  if (context == kOrth) {
    if (n == "ifDL") return reinterpret_cast<void*>(&OrthInfo);
    if (n == "FAWs") return reinterpret_cast<void*>(&NoForms);
    // The real word-list queries, so Typopress's reads of the announced list go to g_list.
    if (n == "InWLS") return reinterpret_cast<void*>(&InWLS);
    if (n == "RdLi") return reinterpret_cast<void*>(&RdLi);
    if (n == "EnWLS") return reinterpret_cast<void*>(&EnWLS);
    if (n == "PSCs" || n == "ANPCs") return reinterpret_cast<void*>(&Unused);
    return nullptr;
  }
  return dlsym(reinterpret_cast<void*>(context), name);
}

// Reads the whole log; a missing file gives an empty string.
std::string ReadLog(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TypopressWithGrammar, GroupsReportedWithKeyPlaceAndLength) {
  // The process id keeps concurrent runs apart; removing the file first leaves only this run's
  // lines.
  const std::string log = ::testing::TempDir() + "typopress_gram_" + std::to_string(getpid());
  std::remove(log.c_str());
  ASSERT_EQ(setenv("BREVORAN_ENGINE_LOG", log.c_str(), 1), 0);
  WordListServices services{};
  services.appendText = AppendToBuffer;
  // Installed before any list is built; reset to nullptr at the end.
  WL_SetServices(&services);
  wltest::Alphabet& a = wltest::TestAlphabet();
  // Gives '_' a code in the test alphabet, since the entries below contain it.
  a.Set('_', 34);
  g_list = wltest::NewList(0, 2);
  // Each entry is surname, '_', first names; the expected keys reverse this, as in "Isaac_Asimov".
  // WdAd answering above 0 means the entry was added.
  for (auto [word, kind] : {std::pair{"asimov_isaac", 0x42}, {"mozart_wolfgang amadeus", 0x43}}) {
    const uint8_t entry[2] = {0x04, uint8_t(kind)};
    ASSERT_GT(WdAd(g_list, word, entry, nullptr, 0), 0) << word;
  }
  g_typopress = dlopen(TYPOPRESS_PATH, RTLD_NOW | RTLD_LOCAL);
  g_gram = dlopen(BREVGRAM_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(g_typopress, nullptr) << dlerror();
  ASSERT_NE(g_gram, nullptr) << dlerror();

  ModuleInitRecord record{};
  record.version = 2;
  record.context = kContext;
  record.resolver = Resolve;
  auto start = reinterpret_cast<ModuleStartEntry>(dlsym(g_typopress, "iDLL"));
  // Started without pseudo-character pairs, unlike the first test.
  ASSERT_EQ(start(0x04928000, int32_t(ModuleModeWord(kModeBindThroughRecord, 1)), &record, nullptr),
            kModuleStarted);
  // Orth and Gram with dialect FR and MyAn with any dialect; sDLL is where the log should show
  // Typopress registered with Gram.
  SiblingModuleItem items[3] = {};
  const std::pair<intptr_t, const char*> siblings[] = {
      {kOrth, "Orth"}, {reinterpret_cast<intptr_t>(g_gram), "Gram"}, {400, "MyAn"}};
  for (int i = 0; i < 3; ++i) {
    items[i].module = siblings[i].first;
    std::memcpy(items[i].kind, siblings[i].second, 4);
    items[i].dialect = i == 2 ? kAnyDialect : DialectCode('F', 'R');
  }
  reinterpret_cast<ModuleSiblingsEntry>(dlsym(g_typopress, "sDLL"))(3, items);

  // Only "Isaac Asimov" and "Wolfgang Amadeus Mozart" match list entries; the pair "Paul Asimov"
  // does not.
  pntest::Phrase phrase({pntest::Small("hier"), pntest::First("Isaac"), pntest::Surname("Asimov"),
                         pntest::Small("et"), pntest::First("Wolfgang"), pntest::First("Amadeus"),
                         pntest::Surname("Mozart"), pntest::Small("et"), pntest::First("Paul"),
                         pntest::Surname("Asimov")});
  uint8_t analyses[] = {1, 0x20, 0, 0, 0, 0};
  reinterpret_cast<GrammarCheckFunction>(dlsym(g_gram, "GrVe"))(
      0, analyses, phrase.records(), phrase.count(), nullptr, nullptr, 0, nullptr);
  reinterpret_cast<GrammarEndFunction>(dlsym(g_gram, "GrES"))();
  // The text check and the error location go on to the grammar module.
  CheckRecord check{};
  // TeVe with no text and length 12 is expected to pass on to the grammar module, which logs
  // "Gram.TeVe 12 0 1".
  uint32_t cell = 7;
  EXPECT_EQ(reinterpret_cast<GrammarTeVeFunction>(dlsym(g_typopress, "TeVe"))(nullptr, nullptr, 12,
                                                                              &check, &cell, 0),
            0);
  ErrorItem located{};
  EXPECT_EQ(reinterpret_cast<FEiCFunction>(dlsym(g_typopress, "fEiC"))(&located), 0);

  const std::string lines = ReadLog(log);
  EXPECT_NE(lines.find("Gram.Xprs.registered 0\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Gram.Xprs.CsmTC 1\n"), std::string::npos) << lines;
  // With single spaces, "hier " puts Isaac at 5 and "Isaac Asimov" is 12 long; 5 + 12 + 1 + 3 puts
  // Wolfgang at 21, and 8 + 1 + 7 + 1 + 6 gives 23.
  EXPECT_NE(lines.find("Gram.Xprs.error key=Isaac_Asimov place=5 length=12 words=2\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("Gram.Xprs.error key=Wolfgang Amadeus_Mozart place=21 length=23 words=3\n"),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("key=Paul"), std::string::npos) << "an unknown pair gives nothing";
  // The three calls must show up as consecutive lines in this order.
  EXPECT_NE(lines.find("Gram.oDLL 0 0\nGram.TeVe 12 0 1\nGram.fEiC 1\n"), std::string::npos)
      << lines;
  // Cleanup closes the libraries in reverse order, then frees the list, clears the services and
  // unsets the variable.
  dlclose(g_gram);
  dlclose(g_typopress);
  DiFr(g_list);
  WL_SetServices(nullptr);
  unsetenv("BREVORAN_ENGINE_LOG");
  std::remove(log.c_str());
}

}  // namespace gram
}  // namespace
