/*
 * Exercises the exported English module protocol against the engine doubles of EnglishEngineTest.
 * E() keeps a map from (handle, name) to sibling functions and records alerts, ifXR calls and
 * preference writes. The start tests drive iDLL directly. The sibling, info, session and word-list
 * tests first start the module through the fixture's Start(). Each test then checks the results
 * through DICT_Get(0), DICT_Table(), ENG_State() and UP_Prefs(). Order of calls matters: mode 0
 * with a record succeeds only after a mode-5 start has bound the engine functions, and sDLL binds
 * only what the sibling map held beforehand.
 */
#include "modules/english/module_protocol.h"

#include <gtest/gtest.h>

#include "modules/english/check_exceptions.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/dict_service.h"
#include "modules/english/english_engine_doubles.h"
#include "modules/english/module_state.h"
#include "modules/english/user_prefs.h"
#include "modules/wordlist/word_list_file.h"

namespace {

using endbl::E;
using endbl::EnglishEngineTest;

// One above kEnglishLastRefusedVersion, so it is the lowest version these tests expect iDLL to
// accept.
constexpr int32_t kVersion = 0x04006003;

class ModuleStartTest : public EnglishEngineTest {};

TEST_F(ModuleStartTest, VersionsAndModesThatStartNothing) {
  // The lexicon exists, so every failure in the table comes from the version or the mode alone.
  endbl::WriteLexicon(Path("UK Lexique"));
  struct Case {
    const char* label;
    int32_t version;
    int8_t mode;
    bool withRecord;
    int32_t answer;
  } cases[] = {
      {"last refused version", 0x04006002, 5, true, kModuleEngineRefused},
      {"first refused version", 1, 5, true, kModuleEngineRefused},
      {"version 0", 0, 5, true, kModuleNotStarted},
      {"negative version", -3, 5, true, kModuleNotStarted},
      {"mode 5 without record", kVersion, 5, false, kModuleNotStarted},
      {"mode 1", kVersion, 1, true, kModuleNotStarted},
      {"mode 3", kVersion, 3, true, kModuleNotStarted},
      {"mode 4", kVersion, 4, true, kModuleNotStarted},
      {"mode 0 without record", kVersion, 0, false, kModuleNotStarted},
      {"mode 2 without record", kVersion, 2, false, kModuleNotStarted},
      {"mode 0 before any binding", kVersion, 0, true, kModuleBindFailed},
  };
  // Every case must leave no descriptor and write nothing into the record's answer. A refused or
  // unstarted call has no side effect even when a record is passed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    endbl::StartRecord start;
    EXPECT_EQ(
        iDLL(c.version, ModuleModeWord(c.mode, 1), c.withRecord ? &start.record : nullptr, nullptr),
        c.answer);
    EXPECT_EQ(DICT_Get(0), nullptr);
    EXPECT_EQ(start.record.answer, 0u);
  }
}

// A mode-5 start with a record binds the module to that record. It opens one descriptor with the
// main lexicon, and the lookup of "walk" shows the lexicon is readable.
TEST_F(ModuleStartTest, RecordBoundStartOpensTheFixedLexicon) {
  E().names.erase(23);  // the record-bound flavour never asks for the name
  ASSERT_EQ(Start(), kModuleStarted);
  EXPECT_EQ(start_.record.answer, kAnswerEnglishModule);
  DictDescriptor* d0 = DICT_Get(0);
  ASSERT_NE(d0, nullptr);
  EXPECT_EQ(DICT_Table().count, 1);
  ASSERT_NE(d0->mainList, nullptr);
  EXPECT_EQ(RxFd(d0->mainList, "walk", nullptr, nullptr, nullptr, 0), kWLWordFound);
  EXPECT_EQ(d0->openCount, 1);
  // kDictRecordBound marks this start flavour only; the engine-hosted start in the next test
  // leaves it out of the same bit set.
  EXPECT_EQ(d0->stateBits, kDictUserFlag | kDictKind0To3 | kDictRecordBound);
  EXPECT_EQ(d0->dialect, 2);
  EXPECT_TRUE(ENG_State().recordBound);
  EXPECT_EQ(ENG_State().languageCode, EnglishTwoCC("EN"));
  const uint8_t tags[5] = {0x81, 0x82, 0x83, 0x80, 0x80};
  EXPECT_EQ(std::memcmp(ENG_State().errorTags, tags, 5), 0);
  EXPECT_EQ(ENG_State().namingCodes[1], 0);
  EXPECT_TRUE(E().ifXRCalls.empty());  // no dialect announcement when record-bound
  // After start, '&' and '/' share one character class.
  EXPECT_EQ(ENG_Class('&'), kClassAmpersandSlash);
  EXPECT_EQ(ENG_Class('/'), kClassAmpersandSlash);
}

// Start(true) runs the mode-5 start and then mode 0. The table still holds one descriptor opened
// once, so the second start does not add a second table.
TEST_F(ModuleStartTest, ModeFiveThenZeroIsEngineHostedAndLeavesOneTable) {
  ASSERT_EQ(Start(true), kModuleStarted);
  DictDescriptor* d0 = DICT_Get(0);
  ASSERT_NE(d0, nullptr);
  EXPECT_EQ(DICT_Table().count, 1);
  EXPECT_EQ(d0->openCount, 1);
  EXPECT_FALSE(ENG_State().recordBound);
  EXPECT_EQ(d0->stateBits, kDictUserFlag | kDictKind0To3);
  // The only ifXR call carries the -1016 dialect code with the descriptor's dialect 2, the same
  // code ifDL accepts for setting the dialect.
  ASSERT_EQ(E().ifXRCalls.size(), 1u);
  EXPECT_EQ(E().ifXRCalls[0], (std::vector<intptr_t>{-1016, 1, 2}));
  EXPECT_EQ(ENG_State().namingCodes[1], 24);
  EXPECT_EQ(ENG_State().resourceReference, 0x55);  // kept from the mode-5 record
}

// No lexicon is written here. Both starts fail with kEnglishLexiconMissing, but only the mode-0
// start raises an alert, and neither leaves a descriptor.
TEST_F(ModuleStartTest, MissingLexiconAlertsAndLeavesNoTable) {
  ASSERT_EQ(iDLL(kVersion, ModuleModeWord(5, 1), &start_.record, nullptr), kEnglishLexiconMissing);
  EXPECT_EQ(DICT_Get(0), nullptr);
  EXPECT_TRUE(E().alerts.empty());  // the record-bound start shows no alert
  ASSERT_EQ(iDLL(kVersion, ModuleModeWord(0, 1), &start_.record, nullptr), kEnglishLexiconMissing);
  ASSERT_EQ(E().alerts.size(), 1u);
  EXPECT_EQ(E().alerts[0].text, "Manque: lexique");
  EXPECT_EQ(DICT_Get(0), nullptr);
}

// The resolver fails for the single name "HdRd". The start then answers kModuleBindFailed and
// copies that name into the record's bind error buffer.
TEST_F(ModuleStartTest, BindFailureNamesTheMissingFunction) {
  start_.record.resolver = [](intptr_t context, const char* name) -> void* {
    return std::strcmp(name, "HdRd") == 0 ? nullptr : endbl::Resolve(context, name);
  };
  EXPECT_EQ(iDLL(kVersion, ModuleModeWord(5, 1), &start_.record, nullptr), kModuleBindFailed);
  EXPECT_STREQ(start_.bindError, "HdRd");
  EXPECT_EQ(DICT_Get(0), nullptr);
}

// The pseudo-character list is read two bytes at a time: a character, then its class. Class 64
// becomes kClassTab and gives the character the same code as '-', while 61 is stored as given.
TEST_F(ModuleStartTest, PseudoCharacterPairs) {
  const uint8_t pairs[] = {0x01, 64, 0x02, 61, 0x03, 0, 0x04, 62, 0};
  ASSERT_EQ(Start(false, pairs), kModuleStarted);
  DictDescriptor* d0 = DICT_Get(0);
  EXPECT_EQ(ENG_Class(0x01), kClassTab);
  EXPECT_EQ(d0->charToCode[0x01], d0->charToCode[static_cast<uint8_t>('-')]);
  EXPECT_EQ(ENG_Class(0x02), 61);
  EXPECT_EQ(ENG_Class(0x04), 0);  // after the zero class byte nothing is read
}

TEST_F(ModuleStartTest, SecondStartReleasesTheFirst) {
  ASSERT_EQ(Start(), kModuleStarted);
  // With a null record, DS_OPENDICTS is refused as a bad request.
  ASSERT_EQ(DiSv(0, DS_OPENDICTS, nullptr), kDSBadRequest);
  // Opened twice: the end frees it all the same (the leak checker watches).
  DictServiceRecord r{};
  std::memcpy(r.tag, "iDLL", 4);
  r.version = 5;
  r.bits = kDSUseGivenNames;
  std::string name = Path("UK Lexique");
  r.mainName = name.c_str();
  // A dictionary added with kDSUseGivenNames opens once; a second open of the same slot reports
  // kDSAlreadyOpen rather than opening it again.
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &r), kDSDone);
  ASSERT_EQ(DiSv(1, DS_OPENDICTS, &r), kDSDone);
  ASSERT_EQ(DiSv(1, DS_OPENDICTS, &r), kDSAlreadyOpen);
  // Restarting while a table exists replaces it: the count stays 1 rather than growing.
  ASSERT_EQ(iDLL(kVersion, ModuleModeWord(5, 1), &start_.record, nullptr), kModuleStarted);
  EXPECT_EQ(DICT_Table().count, 1);
  ASSERT_EQ(DiSv(0, DS_ADDDICT, &r), kDSDone);
  ASSERT_EQ(DiSv(1, DS_OPENDICTS, &r), kDSDone);
  ASSERT_EQ(DiSv(1, DS_OPENDICTS, &r), kDSAlreadyOpen);
  // eDLL answers 1 and empties the table even though the added dictionary was opened twice.
  EXPECT_EQ(eDLL(), 1);
  EXPECT_EQ(DICT_Get(0), nullptr);
  EXPECT_EQ(DICT_Table().count, 0);
}

// Every export that reads the main lexicon answers neutrally without one.
TEST_F(ModuleStartTest, NoTableGuards) {
  // Mode 1 starts nothing, so every call below runs with no descriptor and must not touch one.
  ASSERT_EQ(iDLL(kVersion, ModuleModeWord(1, 1), &start_.record, nullptr), kModuleNotStarted);
  SiblingModuleItem items[1] = {{0, {'M', 'R', 'L', 'G'}, 0}};
  sDLL(1, items);
  EXPECT_EQ(gOFR(2), 0);
  EXPECT_EQ(gOFR(11), 0);
  char name[256] = "x";
  // The loop only proves these codes return without a descriptor. Code 52 gets a real name buffer
  // because it writes a dialect name, while the others get 0.
  for (int32_t code : {4, 9, 10, 52, -1016, -1002, -500}) {
    SCOPED_TRACE(code);
    ifDL(code, 0, code == 52 ? reinterpret_cast<intptr_t>(name) : 0);
  }
  EXPECT_EQ(ifDL(52, 0, reinterpret_cast<intptr_t>(name)), 0);
  SiblingModuleItem xprs{9, {'X', 'p', 'r', 's'}, 0};
  EXPECT_EQ(ifDL(-1002, 1, reinterpret_cast<intptr_t>(&xprs)), 0);
  entest::Buffer b;
  // Without a descriptor, eDRd answers 1 and eDCr creates no list.
  EXPECT_EQ(eDRd(&b, 0), 1);
  EXPECT_EQ(eDCr(2), nullptr);
  EXPECT_EQ(DiSv(0, DS_ADDDICT, nullptr), kDSBadRequest);
  EXPECT_EQ(eDLL(), 1);
}

// Sibling modules of the tests, by handle.
constexpr intptr_t kGram = 100, kTypo = 200, kMrlg = 300, kFreq = 400;
// Counters and answers read by the sibling functions below; SiblingTest::SetUp resets them before
// every test.
int g_grInCalls = 0;
intptr_t g_tyChProbe = -2;
int32_t g_tyChCount = 3;
// Answers code 83 with the same value as kGrammarReadyAnswer. The failure cases show a grammar
// module giving any other answer is refused with an alert.
intptr_t GramInfo(int16_t code, int32_t, intptr_t) { return code == 83 ? 0x7FFFFFFF : 0; }
intptr_t OldGramInfo(int16_t, int32_t, intptr_t) { return 1; }
// Returns 48 only when handed the module's own character tables. The expected word record size of
// 48 therefore proves iDLL's tables were passed.
int32_t GramInit(intptr_t, const void* tables, int16_t*) {
  ++g_grInCalls;
  return tables == &ENG_CharTables() ? 48 : 0;
}
// A count of -1 is the probe call and returns g_tyChProbe. Any other call returns g_tyChCount,
// which the module stores as tyChCount.
int32_t TypoCheck(intptr_t, int32_t, const char*, int32_t count) {
  return count == -1 ? static_cast<int32_t>(g_tyChProbe) : g_tyChCount;
}
// Returns its first argument, so the test can compare the bound exception test's address with this
// function.
const char* Exceptions(const char* position, const char*) { return position; }
// Empty body for names whose mere presence lets a sibling bind.
void Present() {}

class SiblingTest : public EnglishEngineTest {
 protected:
  void SetUp() override {
    EnglishEngineTest::SetUp();
    g_grInCalls = 0;
    g_tyChProbe = -2;
    g_tyChCount = 3;
    // Registers a function under a sibling handle and export name in the double's resolver map;
    // sDLL can only bind names placed here.
    auto put = [](intptr_t m, const char* name, void* f) { E().siblings[{m, name}] = f; };
    put(kGram, "ifDL", reinterpret_cast<void*>(&GramInfo));
    put(kGram, "GrIn", reinterpret_cast<void*>(&GramInit));
    for (const char* n : {"GrIS", "GrES", "oDLL", "GrVe"})
      put(kGram, n, reinterpret_cast<void*>(&Present));
    for (const char* n : {"TyIn", "TyEn", "oDLL", "TyVe", "VaEr"})
      put(kTypo, n, reinterpret_cast<void*>(&Present));
    put(kTypo, "TyCh", reinterpret_cast<void*>(&TypoCheck));
    put(kMrlg, "ExIN", reinterpret_cast<void*>(&Exceptions));
    put(kMrlg, "ExCT", reinterpret_cast<void*>(&Present));
    put(kFreq, "OwFaD", reinterpret_cast<void*>(&Present));
    // The start comes after the registrations, but binding happens only when a test calls sDLL.
    ASSERT_EQ(Start(), kModuleStarted);
  }
};

// Handle 55 has no registered functions and is skipped without an alert. The typography item's
// language "**" sets anyDialect.
TEST_F(SiblingTest, BindsEveryKindItKnows) {
  SiblingModuleItem items[] = {{kTypo, {'T', 'y', 'p', 'o'}, EnglishTwoCC("**")},
                               {kGram, {'G', 'r', 'a', 'm'}, EnglishTwoCC("EN")},
                               {55, {'O', 'r', 't', 'h'}, EnglishTwoCC("EN")},
                               {kMrlg, {'M', 'R', 'L', 'G'}, EnglishTwoCC("EN")},
                               {kFreq, {'F', 'r', 'e', 'q'}, EnglishTwoCC("EN")}};
  sDLL(5, items);
  const EnglishModuleState& s = ENG_State();
  EXPECT_TRUE(s.grammar.active);
  EXPECT_EQ(s.grammar.module, kGram);
  EXPECT_EQ(s.grammar.wordRecordSize, 48);
  EXPECT_TRUE(s.typo.active);
  EXPECT_TRUE(s.typo.anyDialect);
  EXPECT_NE(s.typo.TyCh, nullptr);
  EXPECT_EQ(s.typo.tyChCount, 3);
  EXPECT_EQ(s.exceptionTest, &Exceptions);
  EXPECT_EQ(s.frequencies.OwFaD, reinterpret_cast<void*>(&Present));
  EXPECT_TRUE(E().alerts.empty());
}

// Each case expects exactly the listed (string list, item) alerts. Grammar must stay inactive and
// the exception test must fall back to CHK_DefaultExceptionTest.
TEST_F(SiblingTest, FailurePathsAlertAndFallBack) {
  struct Case {
    const char* label;
    std::function<void()> arrange;
    SiblingModuleItem item;
    std::vector<std::pair<int32_t, int32_t>> alerts;
  } cases[] = {
      {"grammar without the expected version answer",
       [] {
         E().siblings[{kGram, "ifDL"}] = reinterpret_cast<void*>(&OldGramInfo);
       },
       {kGram, {'G', 'r', 'a', 'm'}, EnglishTwoCC("EN")},
       {{20004, 5}}},
      {"grammar of another language", [] {}, {kGram, {'G', 'r', 'a', 'm'}, EnglishTwoCC("FR")}, {}},
      {"typography probe refused",
       [] { g_tyChProbe = -1; },
       {kTypo, {'T', 'y', 'p', 'o'}, EnglishTwoCC("**")},
       {{300, 11}}},
      {"typography without a count",
       [] { g_tyChCount = 0; },
       {kTypo, {'T', 'y', 'p', 'o'}, EnglishTwoCC("**")},
       {{300, 12}}},
      {"exception module without ExCT",
       [] {
         E().siblings.erase({kMrlg, "ExCT"});
       },
       {kMrlg, {'M', 'R', 'L', 'G'}, EnglishTwoCC("EN")},
       {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    // TearDown and SetUp rebuild the module and the sibling map, so one case's binding cannot leak
    // into the next. arrange runs after SetUp because SetUp resets the globals and map it edits.
    TearDown();
    SetUp();
    c.arrange();
    sDLL(1, &c.item);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const endbl::Alert& a : E().alerts) got.push_back({a.list, a.item});
    EXPECT_EQ(got, c.alerts);
    EXPECT_FALSE(ENG_State().grammar.active);
    EXPECT_EQ(ENG_State().exceptionTest, &CHK_DefaultExceptionTest);
  }
}

// Code -1017 binds one sibling late. It answers 1 for the grammar and MRLG items, -1 for a handle
// with no functions, and 0 for the typography item.
TEST_F(SiblingTest, LateBindingThroughInfoCode) {
  SiblingModuleItem gram{kGram, {'G', 'r', 'a', 'm'}, EnglishTwoCC("EN")};
  EXPECT_EQ(ifDL(-1017, 0, reinterpret_cast<intptr_t>(&gram)), 1);
  // The grammar module is recorded but not marked active, so its bits stay out of ENG_OptionBits.
  EXPECT_FALSE(ENG_State().grammar.active);  // not active for the option bits
  EXPECT_EQ(ENG_State().grammar.module, kGram);
  SiblingModuleItem mrlg{kMrlg, {'M', 'R', 'L', 'G'}, 0};
  EXPECT_EQ(ifDL(-1017, 0, reinterpret_cast<intptr_t>(&mrlg)), 1);
  SiblingModuleItem none{999, {'M', 'R', 'L', 'G'}, 0};
  EXPECT_EQ(ifDL(-1017, 0, reinterpret_cast<intptr_t>(&none)), -1);
  SiblingModuleItem typo{kTypo, {'T', 'y', 'p', 'o'}, 0};
  EXPECT_EQ(ifDL(-1017, 0, reinterpret_cast<intptr_t>(&typo)), 0);
}

// Collects each forwarded call as "module code argument", so the order of forwarding can be
// checked.
std::vector<std::string> g_siblingCalls;
// Answers 83 with the ready value, so sDLL accepts it. It answers 8 with 0x2 and 3 with 0x40, the
// grammar part of the option query below, and any other code with 5.
intptr_t GramInfoRecording(int16_t code, int32_t argument, intptr_t) {
  g_siblingCalls.push_back("gram " + std::to_string(code) + " " + std::to_string(argument));
  if (code == 83) return 0x7FFFFFFF;
  if (code == 8) return 0x2;
  if (code == 3) return 0x40;
  return 5;
}
intptr_t TypoInfoRecording(int16_t code, int32_t argument, intptr_t) {
  g_siblingCalls.push_back("typo " + std::to_string(code) + " " + std::to_string(argument));
  return 9;
}

TEST_F(SiblingTest, InfoCodesForwardToBoundSiblings) {
  g_siblingCalls.clear();
  E().siblings[{kGram, "ifDL"}] = reinterpret_cast<void*>(&GramInfoRecording);
  E().siblings[{kTypo, "ifDL"}] = reinterpret_cast<void*>(&TypoInfoRecording);
  SiblingModuleItem items[] = {{kGram, {'G', 'r', 'a', 'm'}, EnglishTwoCC("EN")},
                               {kTypo, {'T', 'y', 'p', 'o'}, EnglishTwoCC("**")}};
  sDLL(2, items);
  g_siblingCalls.clear();
  // These options2 bits switch on forwarding of codes 1 and 33 to the typography module. The same
  // bits add 0x200, 0x2 and 0x20 to ENG_OptionBits, and clearing them at the end removes both.
  UP_Prefs().options2 = 0x10 | 0x20 | 0x8;
  // 10: the grammar module answers when asked by bit 0x2, then the typography one by 0x4.
  EXPECT_EQ(ifDL(10, 0, 0x2), 1);
  // The recorded list shows that each forwarding of code 10 to grammar is preceded by a code-8
  // query. The argument is passed on unchanged, so 0x2|0x4 arrives as 6, and the typography module
  // answers last with its 9.
  EXPECT_EQ(ifDL(10, 0x2, 0), 5);
  EXPECT_EQ(ifDL(10, 0x2 | 0x4, 0), 9);
  EXPECT_EQ(g_siblingCalls, (std::vector<std::string>{"gram 8 0", "gram 10 2", "gram 8 0",
                                                      "gram 10 6", "typo 10 6"}));
  g_siblingCalls.clear();
  EXPECT_EQ(ifDL(1, 0, 0), 9);
  // Code 1 with argument 1 is not forwarded and answers 0.
  EXPECT_EQ(ifDL(1, 1, 0), 0);
  EXPECT_EQ(ifDL(33, 4, 0), 9);
  // Code 32 returns the TyCh count stored at binding.
  EXPECT_EQ(ifDL(32, 0, 0), 3);  // TyCh's count
  EXPECT_EQ(ifDL(3, 4 << 16, 0), 9);
  // The option query: dialect, grammar (0xC002 and its 0x40), typography.
  EXPECT_EQ(ifDL(3, 0, 0), (2 << 16) + (1 | 0xC002 | 0x40 | 0x4));
  const int32_t bits = ENG_OptionBits(0, 0);
  EXPECT_EQ(bits & (0x200 | 0x2 | 0x20), 0x200 | 0x2 | 0x20);
  UP_Prefs().options2 = 0;
  EXPECT_EQ(ifDL(1, 0, 0), 0);
  EXPECT_EQ(ifDL(33, 4, 0), 0);
  EXPECT_EQ(ENG_OptionBits(0, 0) & (0x200 | 0x2 | 0x20), 0);
}

// A mode-2 start after mode 5 records mode 2 and adds 0x202 to the option bits.
TEST_F(ModuleStartTest, ModeTwoOptionBits) {
  endbl::WriteLexicon(Path("UK Lexique"));
  ASSERT_EQ(iDLL(kVersion, ModuleModeWord(5, 1), &start_.record, nullptr), kModuleStarted);
  ASSERT_EQ(iDLL(kVersion, ModuleModeWord(2, 1), &start_.record, nullptr), kModuleStarted);
  EXPECT_EQ(ENG_State().mode, 2);
  EXPECT_EQ(ENG_OptionBits(0, 0) & 0x202, 0x202);
  // Type 5 contributes no bits of its own. Flag 0x4 moves up by 20 places, 0x4 << 20 = 0x400000,
  // which matches 0x8 giving 0x800000 in the session test.
  EXPECT_EQ(ENG_OptionBits(5, 0x4), 0x400000);
}

class InfoTest : public EnglishEngineTest {
 protected:
  void SetUp() override {
    EnglishEngineTest::SetUp();
    ASSERT_EQ(Start(), kModuleStarted);
  }
};

// Codes 2, 8 and 83 return the header's kInfoCapabilities, kInfoLanguageAnswer and
// kInfoModuleVersion. Code 4 returns the dialect code in the high half plus 1, so dialect 2 gives
// (2 << 16) + 1. Unknown codes give 0.
TEST_F(InfoTest, FixedAnswers) {
  EXPECT_EQ(ifDL(2, 0, 0), 0x20047);
  EXPECT_EQ(ifDL(8, 0, 0), 0x307);
  EXPECT_EQ(ifDL(8, 1, 0), 0);
  EXPECT_EQ(ifDL(83, 0, 0), 0x05306011);
  EXPECT_EQ(ifDL(4, 0, 0), (2 << 16) + 1);
  EXPECT_EQ(ifDL(-501, 0, 0), 0);
  EXPECT_EQ(ifDL(1234, 0, 0), 0);
  // The class table's address survives the pointer-sized answer.
  auto* classes = reinterpret_cast<const int8_t*>(ifDL(53, 0, 0));
  // Code 53 returns the class table's address, and that table classes 'a' as kClassLower.
  EXPECT_EQ(classes, ENG_CharTables().classes);
  EXPECT_EQ(classes[uint8_t('a')], kClassLower);
}

// The command sits in the high half of code 3's argument. Command 2 sets 0x20 in options2 and
// writes the preference record once; command 3 clears it and writes again with different bytes.
// Command 1 answers without writing.
TEST_F(InfoTest, OptionCommandsSaveThePreferences) {
  UP_Prefs().options2 &= static_cast<uint16_t>(~0x20);
  EXPECT_EQ(ifDL(3, 2 << 16, 0), (2 << 16) + 1);
  EXPECT_TRUE(UP_Prefs().options2 & 0x20);
  ASSERT_EQ(E().prefWrites, 1);
  const std::vector<uint8_t> stored = E().prefs[kPrefKeyOptions];
  ASSERT_EQ(stored.size(), sizeof(UserPrefsRecord));
  ifDL(3, 3 << 16, 0);
  EXPECT_FALSE(UP_Prefs().options2 & 0x20);
  EXPECT_EQ(E().prefWrites, 2);
  EXPECT_NE(E().prefs[kPrefKeyOptions], stored);
  EXPECT_EQ(ifDL(3, 1 << 16, 0), (2 << 16) + 1);
  EXPECT_EQ(E().prefWrites, 2);
}

TEST_F(InfoTest, DialectCodes) {
  char name[256] = "old";
  // With third argument 1, code -1016 sets the descriptor's dialect to 1, and code 52 then fills
  // the buffer with "British" and answers 2.
  EXPECT_EQ(ifDL(-1016, 0, 1), 0);
  EXPECT_EQ(DICT_Get(0)->dialect, 1);
  EXPECT_EQ(ifDL(52, 0, reinterpret_cast<intptr_t>(name)), 2);
  EXPECT_STREQ(name, "British");
  // Code 3 stores preference setting 1, so code 4 and gOFR(11) report dialect code 3.
  EXPECT_EQ(ifDL(-1016, 0, 3), 0);
  EXPECT_EQ(UP_Prefs().dialectSetting, 1);
  EXPECT_EQ(ifDL(4, 0, 0), (3 << 16) + 1);
  EXPECT_EQ(gOFR(11), 3);
  // gOFR(12), gOFR(13) and gOFR(14) answer the fixed 1, 20 and 0 here.
  EXPECT_EQ(gOFR(2), 3);  // without an external list: the dialect code
  EXPECT_EQ(gOFR(12), 1);
  EXPECT_EQ(gOFR(13), 20);
  EXPECT_EQ(gOFR(14), 0);
}

TEST_F(InfoTest, SessionSlots) {
  // NwSS opens slot 1 as new and keeps the check type 5 in field 2.
  EXPECT_EQ(NwSS(5, 0), 1);
  EXPECT_EQ(MOD_GetSessionField(1, 1), kSlotNew);
  EXPECT_EQ(MOD_GetSessionField(1, 2), 5);
  // DeSS returns an unknown slot number unchanged but ends slot 1. Reading slot 2 gives -1.
  EXPECT_EQ(DeSS(7), 7);
  EXPECT_EQ(DeSS(1), kSlotEnded);
  EXPECT_EQ(MOD_GetSessionField(1, 1), kSlotEnded);
  EXPECT_EQ(MOD_GetSessionField(2, 1), -1);
  // A follow-up check with slot 0 never opened opens it first.
  const int32_t bits = ENG_OptionBits(0, 0);
  // Opening the never-used slot 0 with type 3 adds 0x1000000 to the option bits and stores the
  // plain bits in field 5.
  EXPECT_EQ(oDLL(3, 0), bits + 0x1000000);
  EXPECT_EQ(MOD_GetSessionField(0, 1), kSlotNew);
  EXPECT_EQ(MOD_GetSessionField(0, 5), bits);
  MOD_MarkSessionChecked(0);
  EXPECT_EQ(MOD_GetSessionField(0, 1), kSlotChecked);
  // Once slot 0 is marked checked, oDLL reuses it, stores the new flags in field 3 and returns the
  // bits with each flag moved up 20 places.
  EXPECT_EQ(oDLL(0, 0x4 | 0x8), bits | 0x400000 | 0x800000);
  EXPECT_EQ(MOD_GetSessionField(0, 3), 0x4 | 0x8);  // re-opened: it was not new
  // Type 5 with no flags answers 0.
  EXPECT_EQ(oDLL(5, 0), 0);
}

TEST_F(InfoTest, OptionBitsFromTheFirstWord) {
  UP_Prefs().options1 = 0x1FF;
  UP_Prefs().options2 = 0;
  // Nine set bits give nine result bits: seven stay in place and two land on 0x800 and 0x1000.
  // With options2 at 0, 0x2, 0x20 and 0x200 never appear.
  EXPECT_EQ(ENG_OptionBits(0, 0), 0x1 | 0x4 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100 | 0x800 | 0x1000);
  UP_Prefs().options1 = 0;
  EXPECT_EQ(ENG_OptionBits(0, 0), 0);
}

TEST_F(InfoTest, ExternalWordList) {
  // eDCr builds an empty list sharing the descriptor's character codes with base entries of 2
  // bytes. eDFd then answers 1 for an added word and 0 otherwise.
  WordList* list = eDCr(2);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->charToCode, DICT_Get(0)->charToCode);
  EXPECT_EQ(list->baseEntryLength, 2);
  const uint8_t entry[2] = {0x11, 0x22};
  EXPECT_GE(eDAd(list, "walk", entry, 0), 0);
  EXPECT_EQ(eDFd(list, "walk", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(eDFd(list, "run", nullptr, nullptr, nullptr), 0);
  // Saved as an engine file and read back as the process's external list.
  std::string path = Path("external.lst");
  // WriteHeader answers -1 for a null path and kEngineHeader for a real one. WL_WriteFile writes
  // the list after it.
  ASSERT_EQ(endbl::WriteHeader(nullptr, 0, 0, 0, nullptr), -1);
  {
    SysPath* p = PATH_FromUtf8(path.c_str());
    ASSERT_EQ(endbl::WriteHeader(p, 0, 0, 0, nullptr), endbl::kEngineHeader);
    PATH_Free(p);
  }
  ASSERT_EQ(WL_WriteFile({nullptr, list, path.c_str(), -1}), kWLWriteOk);
  // Mode 256 frees the list built by eDCr, so the file is the only copy left to read back.
  EXPECT_EQ(eDFr(256, list), 0);
  entest::Buffer name;
  entest::AppendBytes(&name.tb, path.c_str(), static_cast<int32_t>(path.size()));
  // Mode 1 loads the named file as the descriptor's external list. After that, gOFR(2) reports the
  // list's version instead of the dialect code.
  EXPECT_EQ(eDRd(&name, 1), 0);
  ASSERT_NE(DICT_Get(0)->externalList, nullptr);
  EXPECT_EQ(gOFR(2), DICT_Get(0)->externalList->version);
  EXPECT_EQ(eDFd(DICT_Get(0)->externalList, "walk", nullptr, nullptr, nullptr), 1);
  // Loading again with mode 1 answers 0 without change, mode 2 answers -1, eDFr mode 1 drops the
  // external list, and mode 3 answers -1.
  EXPECT_EQ(eDRd(&name, 1), 0);  // already loaded
  EXPECT_EQ(eDRd(&name, 2), -1);
  EXPECT_EQ(eDFr(1, nullptr), 0);
  EXPECT_EQ(DICT_Get(0)->externalList, nullptr);
  EXPECT_EQ(eDFr(3, nullptr), -1);
  E().names[39] = "Perso";
  // Mode 0 copies host name 39 into the buffer and answers 0. Without that name it answers 1.
  EXPECT_EQ(eDRd(&name, 0), 0);
  EXPECT_EQ(name.Text(), "Perso");
  E().names.erase(39);
  EXPECT_EQ(eDRd(&name, 0), 1);
}

// The four tables against their definition, every byte.
TEST(CharTableSetTest, EveryByteAsDefined) {
  // Builds the expected tables from their definition and compares every byte. Classes default to 0
  // and are then set by ranges and single codes. The case tables start as identity, map letters 32
  // codes apart in both directions, and add single pairs.
  CharTableSet t;
  ENG_BuildCharTables(&t);
  int8_t classes[256] = {};
  auto range = [&](int a, int b, int8_t v) {
    for (int c = a; c <= b; ++c) classes[c] = v;
  };
  range('a', 'z', 1);
  for (int c : {0x9A, 0x9C}) classes[c] = 1;
  range(0xE0, 0xEF, 1);
  range(0xF1, 0xF6, 1);
  range(0xF9, 0xFD, 1);
  range('A', 'Z', 2);
  for (int c : {0x8A, 0x8C}) classes[c] = 2;
  range(0xC0, 0xCF, 2);
  range(0xD1, 0xD6, 2);
  range(0xD9, 0xDD, 2);
  for (int c : {0x27, 0x92, 0xB4}) classes[c] = 3;
  for (int c : {0x2D, 0xAD}) classes[c] = 4;
  for (int c : {0x5E, 0x60, 0x7E, 0xA8}) classes[c] = 5;
  range('0', '9', 6);
  for (int c : {0x20, 0xA0, 0x81, 0x8F, 0x90}) classes[c] = -1;
  classes[0x09] = -2;
  for (int c : {0x2E, 0xB7}) classes[c] = -3;
  for (int c : {0x21, 0x3F, 0x85}) classes[c] = -4;
  for (int c : {0x0D, 0x0A}) classes[c] = -5;
  uint8_t lower[256], upper[256], fold[256];
  for (int c = 0; c < 256; ++c) lower[c] = upper[c] = static_cast<uint8_t>(c);
  for (int c = 'A'; c <= 'Z'; ++c)
    lower[c] = static_cast<uint8_t>(c + 32), upper[c + 32] = static_cast<uint8_t>(c);
  // The high range is mapped 32 apart like ASCII, skipping one code, which keeps its identity
  // entry.
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) lower[c] = static_cast<uint8_t>(c + 32), upper[c + 32] = static_cast<uint8_t>(c);
  lower[0x8A] = 0x9A, upper[0x9A] = 0x8A;
  lower[0x8C] = 0x9C, upper[0x9C] = 0x8C;
  lower[0x9F] = 0xFF, upper[0xFF] = 0x9F;
  // One-way entry: only the lowercase table maps this byte, and the uppercase table keeps 0x27
  // unchanged.
  lower[0x92] = 0x27;
  // Folding starts as a copy of the lowercase table, and then each byte of every group is sent to
  // that group's target.
  std::memcpy(fold, lower, 256);
  const struct {
    const char* from;
    uint8_t to;
  } folds[] = {{"\xC0\xC1\xC2\xC3\xC4\xC5\xE0\xE1\xE2\xE3\xE4\xE5", 'a'},
               {"\xC7\xE7", 'c'},
               {"\xC8\xC9\xCA\xCB\xE8\xE9\xEA\xEB", 'e'},
               {"\xCC\xCD\xCE\xCF\xEC\xED\xEE\xEF", 'i'},
               {"\xD0\xF0", 'd'},
               {"\xD1\xF1", 'n'},
               {"\xD2\xD3\xD4\xD5\xD6\xD8\xF2\xF3\xF4\xF5\xF6\xF8", 'o'},
               {"\xD9\xDA\xDB\xDC\xF9\xFA\xFB\xFC", 'u'},
               {"\xDD\xFD\xFF\x9F", 'y'},
               {"\x8A\x9A", 's'},
               {"\x8C", 0x9C},
               {"\x92", 0x27},
               {"\xC6\xE6", 0xE6},
               {"\xDE\xFE", 0xFE}};
  for (const auto& f : folds)
    for (const char* p = f.from; *p; ++p) fold[static_cast<uint8_t>(*p)] = f.to;
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(t.classes[c], classes[c]);
    EXPECT_EQ(t.lowerCase[c], lower[c]);
    EXPECT_EQ(t.upperCase[c], upper[c]);
    EXPECT_EQ(t.folding[c], fold[c]);
  }
}

}  // namespace
