// The module's start, its bindings and registrations, the module information, and the text
// check forwarded to the grammar module, over an in-test engine and in-test siblings.
#include "modules/propernames/typopress_protocol.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "modsupport/module_records.h"
#include "modules/propernames/name_check.h"
#include "modules/propernames/propernames_test_support.h"

namespace {

// Context the fake resolver treats as the engine; the record hands it to PN_iDLL.
constexpr intptr_t kContext = 7;
// Sibling handles; the fake resolver looks them up in Engine::exports.
constexpr intptr_t kOrth = 100;
constexpr intptr_t kGram = 200;
// What IfXR returns to the sibling query, so it shows up as the module of OwnItem in the
// registration log.
constexpr intptr_t kOwnHandle = 300;
// One above kPnLastRefusedVersion, the lowest version the gate accepts.
constexpr int32_t kVersion = 0x04928000;

// Fake engine state that every free fake function reaches through E(); SetUp replaces it for each
// test.
struct Engine {
  std::map<std::pair<intptr_t, std::string>, void*> exports;  // context 7: the engine
  std::vector<std::string> missing;                           // engine names answered null
  // Calls in the order they happened, which the tests compare whole.
  std::vector<std::string> log;
  // Returned by GetString as the dialect string.
  std::string dialect = "FR";
  // What OrthInfo announces to PN_ifDL during the spelling registration.
  XprsDictParams params{};
  // What GramInfo answers to registration; a non-negative value lets fEiC be bound.
  intptr_t grammarAnswer = 4;
};
Engine& E() {
  static Engine e;
  return e;
}

// Export handed out for any other engine name, so that binding succeeds unless a name is listed in
// missing.
void Unused() {}
intptr_t IfXR(int32_t selector, int32_t kind, int32_t language) {
  E().log.push_back("ifXR " + std::to_string(selector) + " " + std::to_string(kind) + " " +
                    std::to_string(language));
  // Only the sibling query returns a handle; the dialect announcement gets 0.
  return selector == kPnEngineSibling ? kOwnHandle : 0;
}
int32_t AlXR(intptr_t, int32_t kind, int32_t list, int32_t item, const char* text) {
  E().log.push_back("alXR " + std::to_string(kind) + " " + std::to_string(list) + " " +
                    std::to_string(item) + (text == nullptr ? " null" : " text"));
  return 0;
}
// Fills the buffer only for kPnDialectList item kPnDialectItem, and with an empty string
// otherwise.
int32_t GetString(intptr_t, char* buffer, int32_t list, int32_t item) {
  std::snprintf(buffer, 256, "%s", list == 20003 && item == 2 ? E().dialect.c_str() : "");
  return 0;
}
// Logs the start pointer as an integer together with the mode, so the test can see values passed
// through the pointer argument.
int32_t ErrorLine(char*, const char*, const uint8_t*, const char* start, int32_t, intptr_t mode) {
  E().log.push_back("mEL " + std::to_string(reinterpret_cast<intptr_t>(start)) + " " +
                    std::to_string(mode));
  return 0;
}
// The engine context answers null for missing names, the named fakes, and Unused for all else;
// other contexts answer from exports, or null when absent.
void* Resolve(intptr_t context, const char* name) {
  if (context == kContext) {
    for (const std::string& m : E().missing)
      if (m == name) return nullptr;
    if (std::string(name) == "ifXR") return reinterpret_cast<void*>(&IfXR);
    if (std::string(name) == "alXR") return reinterpret_cast<void*>(&AlXR);
    if (std::string(name) == "myGetIndString") return reinterpret_cast<void*>(&GetString);
    if (std::string(name) == "mEL") return reinterpret_cast<void*>(&ErrorLine);
    if (std::string(name) == "NwBP") return reinterpret_cast<void*>(&pntest::NewBuffer);
    if (std::string(name) == "FrBP") return reinterpret_cast<void*>(&pntest::FreeBuffer);
    if (std::string(name) == "ClBP") return reinterpret_cast<void*>(&pntest::ClearBuffer);
    if (std::string(name) == "A2BP") return reinterpret_cast<void*>(&pntest::AppendFormat);
    if (std::string(name) == "n2BP") return reinterpret_cast<void*>(&pntest::AppendBytes);
    return reinterpret_cast<void*>(&Unused);
  }
  auto it = E().exports.find({context, name});
  return it != E().exports.end() ? it->second : nullptr;
}

// The spelling module: registering makes it announce its word lists, as the English module
// does from inside its ifDL.
intptr_t OrthInfo(int16_t code, int32_t argument, intptr_t third) {
  // Dereferences the item without checking it, as the registration always passes OwnItem.
  const auto* item = reinterpret_cast<const SiblingModuleItem*>(third);
  E().log.push_back("Orth.ifDL " + std::to_string(code) + " " + std::to_string(argument) + " " +
                    std::to_string(item->module) + " " + std::string(item->kind, 4));
  // Announces the lists while the registration is still in progress, then answers 1 so the
  // registration counts as successful.
  PN_ifDL(kXprsDictionaryNotice, 1, reinterpret_cast<intptr_t>(&E().params));
  return 1;
}
intptr_t GramInfo(int16_t code, int32_t argument, intptr_t third) {
  const auto* item = reinterpret_cast<const SiblingModuleItem*>(third);
  E().log.push_back("Gram.ifDL " + std::to_string(code) + " " + std::to_string(argument) + " " +
                    std::to_string(item->module) + " " + std::string(item->kind, 4));
  return E().grammarAnswer;
}
int16_t GramFEiC(ErrorItem*) { return 33; }
// 0x55, which is 85 in the log, shows that the grammar check gets oDLL's word as its option.
int32_t GramOpen(int16_t, int16_t) { return 0x55; }
// flags arrives as the module's dialectIndex, which is 3 in these tests.
int16_t GramTeVe(const char*, char*, int32_t length, CheckRecord*, uint32_t* option,
                 int32_t flags) {
  E().log.push_back("Gram.TeVe " + std::to_string(length) + " " + std::to_string(*option) + " " +
                    std::to_string(flags));
  return 1;
}

template <typename F>
void Put(intptr_t module, const char* name, F f) {
  E().exports[{module, name}] = reinterpret_cast<void*>(f);
}

class Protocol : public ::testing::Test {
 protected:
  // Gives each test a fresh module state, null engine slots, a fresh fake engine and the exports
  // of both siblings; params.one is 1 so an announcement copies its lists.
  void SetUp() override {
    pntest::SetUpModule();
    PN_ResetState();
    // PN_ResetState leaves the bound engine functions alone, so they are cleared here.
    for (const auto& slot : bound::kOrderedSlots) *slot.slot = nullptr;
    E() = Engine{};
    E().params.one = 1;
    E().params.index = 5;
    E().params.list0x4 = &pntest::NameList();
    Put(kOrth, "ifDL", &OrthInfo);
    Put(kOrth, "FAWs", &pntest::FakeFAWs);
    Put(kOrth, "InWLS", &pntest::FakeInWLS);
    Put(kOrth, "RdLi", &pntest::FakeRdLi);
    Put(kOrth, "EnWLS", &pntest::FakeEnWLS);
    Put(kOrth, "PSCs", &Unused);
    Put(kOrth, "ANPCs", &Unused);
    Put(kGram, "ifDL", &GramInfo);
    Put(kGram, "fEiC", &GramFEiC);
    Put(kGram, "oDLL", &GramOpen);
    Put(kGram, "TeVe", &GramTeVe);
    // Version 2 is the only one for which binding writes the error record.
    record_.version = 2;
    record_.context = kContext;
    record_.resolver = Resolve;
    record_.resourceReference = 11;
    record_.bindError = errors_;
  }
  void TearDown() override {
    // Clears the slots again so later tests never reach this fixture's fakes.
    for (const auto& slot : bound::kOrderedSlots) *slot.slot = nullptr;
    pntest::InstallBuffers();
  }
  int16_t Start(int8_t mode = kModeBindThroughRecord, const uint8_t* pairs = nullptr) {
    // Language 3 in the mode word becomes dialectIndex 3.
    return PN_iDLL(kVersion, int32_t(ModuleModeWord(mode, 3)), &record_, pairs);
  }
  static SiblingModuleItem Item(intptr_t module, const char* kind, const char* dialect) {
    SiblingModuleItem item{};
    item.module = module;
    std::memcpy(item.kind, kind, 4);
    item.dialect = DialectCode(dialect[0], dialect[1]);
    return item;
  }
  ModuleInitRecord record_{};
  char errors_[kBindErrorRecordSize] = {};
};

TEST_F(Protocol, VersionGateAndModes) {
  // The last refused version and version 1 both give -1.
  EXPECT_EQ(PN_iDLL(0x04927FFF, int32_t(ModuleModeWord(5, 3)), &record_, nullptr), -1);
  EXPECT_EQ(PN_iDLL(1, int32_t(ModuleModeWord(5, 3)), &record_, nullptr), -1);
  // Version 0 gives 1, and the gate returns before the answer field is set.
  EXPECT_EQ(PN_iDLL(0, int32_t(ModuleModeWord(5, 3)), &record_, nullptr), 1);
  EXPECT_EQ(record_.answer, 0u);
  const uint8_t pairs[] = {'#', 2, '_', 0x40, 0};
  // Mode 1 is none of 0, 2 and 5, so it returns 1 without taking pairs.
  EXPECT_EQ(Start(kModeModuleStart, pairs), 1);
  EXPECT_EQ(PN_Class('#'), 0) << "mode 1 leaves the tables unchanged";
  // Mode 5 without a record returns 1 before any binding.
  EXPECT_EQ(PN_iDLL(kVersion, int32_t(ModuleModeWord(5, 3)), nullptr, pairs), 1);

  ASSERT_EQ(Start(kModeBindThroughRecord, pairs), 0);
  EXPECT_EQ(record_.answer, kAnswerProperNameModule);
  EXPECT_EQ(PN_State().dialectCode, DialectCode('F', 'R'));
  EXPECT_EQ(PN_State().dialectIndex, 3);
  EXPECT_EQ(PN_State().grammarRegistration, -1);
  EXPECT_EQ(PN_Class('#'), 2);
  EXPECT_EQ(PN_Class('_'), -2) << "the class byte 0x40 is stored as -2";
  // The binding flag was set, so mode 5 sends no ifXR announcement.
  EXPECT_TRUE(E().log.empty()) << "no dialect announcement after a mode-5 binding";
  EXPECT_EQ(PN_ifDL(kPnInfoCharBlock, 0, 0), reinterpret_cast<intptr_t>(&PN_State().chars));
}

TEST_F(Protocol, ModesZeroAndTwoWithoutBinding) {
  ASSERT_EQ(Start(kModeBindThroughRecord), 0);
  const uint8_t pairs[] = {'#', 2, 0};
  record_.answer = 0;
  E().dialect = "BE";
  // Mode 0 reads "BE" and sets the answer, but returns 1 before the pairs.
  EXPECT_EQ(Start(kModeEngineStart, pairs), 1);
  EXPECT_EQ(PN_State().dialectCode, DialectCode('B', 'E')) << "mode 0 reads the dialect";
  EXPECT_EQ(record_.answer, kAnswerProperNameModule);
  EXPECT_EQ(PN_Class('#'), 0) << "mode 0 takes no pairs";
  EXPECT_EQ(Start(kModeEngineStart2, pairs), 0);
  EXPECT_EQ(PN_Class('#'), 2);
  // The only engine call is mode 2's dialect announcement: selector, dialect index 3, value 8.
  EXPECT_EQ(E().log, std::vector<std::string>{"ifXR -1016 3 8"});
  int32_t value = 0;
  int16_t number = 0;
  EXPECT_EQ(PN_VeSi(&value, &number), 1);
  EXPECT_EQ(value, kTypopressAuthentication);
  EXPECT_EQ(number, kTypopressAuthenticationNumber);
  // Going back to mode 5 makes PN_VeSi leave its outputs alone.
  Start(kModeBindThroughRecord);
  value = 0;
  EXPECT_EQ(PN_VeSi(&value, &number), 1);
  EXPECT_EQ(value, 0) << "only in mode 2";
}

TEST_F(Protocol, BindsTheEnglishNamesLessTheFileHeaderOnes) {
  EXPECT_EQ(bound::kOrderedSlotCount, 63);
  for (const auto& slot : bound::kOrderedSlots) {
    EXPECT_NE(std::string(slot.name).substr(0, 2), "Hd") << slot.name;
  }
  // With two names missing, binding fails with 2, and the error record names the one that comes
  // first in kOrderedSlots.
  E().missing = {"mEL", "NwBP"};
  EXPECT_EQ(Start(), 2);
  EXPECT_STREQ(errors_, "NwBP") << "the first missing name in the list's order";
  // The error record is taken only at version 2 exactly.
  errors_[0] = 0;
  // At version 3 the error record is left unwritten.
  record_.version = 3;
  EXPECT_EQ(Start(), 2);
  EXPECT_STREQ(errors_, "");
}

TEST_F(Protocol, SiblingsBindAndRegister) {
  ASSERT_EQ(Start(), 0);
  // The 'Orth' item in "EN" is skipped because its dialect differs from the "FR" read at start.
  SiblingModuleItem items[] = {Item(kOrth, "Orth", "FR"), Item(kGram, "Gram", "FR"),
                               Item(400, "MyAn", "**"), Item(500, "Orth", "EN")};
  PN_sDLL(4, items);
  // Each registration follows its own ifXR call from OwnItem; the spelling one passes argument 1
  // and the grammar one argument 0, both with handle 300 and kind Xprs.
  EXPECT_EQ(E().log,
            (std::vector<std::string>{"ifXR -13 1483764339 21062", "Orth.ifDL -1002 1 300 Xprs",
                                      "ifXR -13 1483764339 21062", "Gram.ifDL -1002 0 300 Xprs"}));
  const TypopressState& s = PN_State();
  EXPECT_EQ(s.spelling.module, kOrth);
  EXPECT_EQ(s.spelling.RdLi, &pntest::FakeRdLi);
  // Set by OrthInfo's callback during the spelling registration.
  EXPECT_EQ(s.enabled, 1) << "enabled by the spelling module's announcement";
  EXPECT_EQ(s.lists.index, 5);
  EXPECT_EQ(s.lists.list0x4, &pntest::NameList());
  // GramInfo's answer 4 is kept, so fEiC was bound and answers 33.
  EXPECT_EQ(s.grammarRegistration, 4);
  EXPECT_EQ(PN_fEiC(nullptr), 33);
}

TEST_F(Protocol, AlertsWhenTheGrammarOrMyAnIsMissing) {
  ASSERT_EQ(Start(), 0);
  SiblingModuleItem noGrammar[] = {Item(400, "MyAn", "**")};
  // Only a 'MyAn' is present, so alert 1 (no grammar) is shown.
  PN_sDLL(1, noGrammar);
  EXPECT_EQ(E().log, std::vector<std::string>{"alXR 1 20004 1 null"});
  E().log.clear();
  SiblingModuleItem noMyAn[] = {Item(kGram, "Gram", "FR")};
  // myAnSeen lasts across calls, so the state is reset before checking the case without 'MyAn'.
  PN_ResetState();
  Start();
  PN_sDLL(1, noMyAn);
  EXPECT_EQ(E().log, std::vector<std::string>{"alXR 1 20004 2 null"});
  EXPECT_EQ(PN_State().grammarRegistration, -1) << "no registration without MyAn";
  E().log.clear();
  // Checking is enabled, so the refusal below comes from the missing registration and shows alert
  // 3.
  PN_ifDL(kXprsDictionaryNotice, 1, reinterpret_cast<intptr_t>(&E().params));
  EXPECT_EQ(PN_TeVe(nullptr, nullptr, 0, nullptr, nullptr, 0), kPnTeVeRefused);
  EXPECT_EQ(E().log, std::vector<std::string>{"alXR 1 20004 3 null"});
  EXPECT_EQ(PN_fEiC(nullptr), 0);
}

TEST_F(Protocol, ModuleInformation) {
  struct Case {
    int16_t code;
    int32_t argument;
    intptr_t answer;
  } cases[] = {{2, 0, 0x10043}, {4, 0, 0x10043}, {3, 0, 0x1C043}, {8, 0, 2}, {8, 1, 0},
               {9, 0, 1},       {10, 0, 1},      {1, 0, 0},       {-1, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(PN_ifDL(c.code, c.argument, 0), c.answer) << c.code;
  ASSERT_EQ(Start(), 0);
  SiblingModuleItem orth = Item(kOrth, "Orth", "FR");
  SiblingModuleItem gram = Item(kGram, "Gram", "FR");
  SiblingModuleItem other = Item(kOrth, "Typo", "FR");
  SiblingModuleItem wrongDialect = Item(kOrth, "Orth", "EN");
  EXPECT_EQ(PN_ifDL(kPnInfoBindSibling, 0, reinterpret_cast<intptr_t>(&orth)), 1);
  EXPECT_EQ(PN_ifDL(kPnInfoBindSibling, 0, reinterpret_cast<intptr_t>(&gram)), 1);
  // A kind other than 'Orth' or 'Gram' answers 0.
  EXPECT_EQ(PN_ifDL(kPnInfoBindSibling, 0, reinterpret_cast<intptr_t>(&other)), 0);
  // The right kind in the wrong dialect is refused with -1.
  EXPECT_EQ(PN_ifDL(kPnInfoBindSibling, 0, reinterpret_cast<intptr_t>(&wrongDialect)), -1);
  E().exports.erase({kOrth, "EnWLS"});
  EXPECT_EQ(PN_ifDL(kPnInfoBindSibling, 0, reinterpret_cast<intptr_t>(&orth)), -1)
      << "a spelling module without one of its six exports";
  EXPECT_EQ(PN_ifDL(kPnInfoBindSibling, 0, 0), 0);
}

TEST_F(Protocol, WordListsOfTheAnnouncement) {
  PN_ifDL(kXprsDictionaryNotice, 1, reinterpret_cast<intptr_t>(&E().params));
  EXPECT_EQ(PN_State().enabled, 1);
  EXPECT_EQ(PN_NameList(), &pntest::NameList());
  // Disabling drops the copied lists, even with a record given.
  PN_ifDL(kXprsDictionaryNotice, 0, reinterpret_cast<intptr_t>(&E().params));
  EXPECT_EQ(PN_State().enabled, 0);
  EXPECT_EQ(PN_NameList(), nullptr) << "the copy is cleared";
  // Enabled without a record leaves no lists.
  PN_ifDL(kXprsDictionaryNotice, 1, 0);
  EXPECT_EQ(PN_State().enabled, 1);
  EXPECT_EQ(PN_NameList(), nullptr) << "no record: no lists";
  XprsDictParams none = E().params;
  none.one = 0;
  // A record whose one field is 0 is not copied.
  PN_ifDL(kXprsDictionaryNotice, 1, reinterpret_cast<intptr_t>(&none));
  EXPECT_EQ(PN_NameList(), nullptr);
}

TEST_F(Protocol, TextCheckForwardedToTheGrammarModule) {
  ASSERT_EQ(Start(), 0);
  SiblingModuleItem items[] = {Item(kOrth, "Orth", "FR"), Item(kGram, "Gram", "FR"),
                               Item(400, "MyAn", "**")};
  PN_sDLL(3, items);
  E().log.clear();
  CheckRecord record{};
  record.startValue = 77;
  uint32_t cell = 9;
  // The answer 1 comes straight from GramTeVe.
  EXPECT_EQ(PN_TeVe(nullptr, nullptr, 12, &record, &cell, kPnTeVeStart), 1);
  // Start notice with startValue 77 in mode 4, dialect index 3 in mode 5, the forwarded check with
  // length 12, option 85 and flags 3, then a null clear in mode 5.
  EXPECT_EQ(E().log,
            (std::vector<std::string>{"mEL 77 4", "mEL 3 5", "Gram.TeVe 12 85 3", "mEL 0 5"}));
  EXPECT_EQ(cell, 9u) << "the grammar module receives the option word instead";
  // Disabling makes the next check show alert 4 and return kPnTeVeRefused.
  PN_ifDL(kXprsDictionaryNotice, 0, 0);
  E().log.clear();
  EXPECT_EQ(PN_TeVe(nullptr, nullptr, 12, &record, &cell, 0), kPnTeVeRefused);
  EXPECT_EQ(E().log, std::vector<std::string>{"alXR 1 20004 4 null"});
  PN_ifDL(kXprsDictionaryNotice, 1, reinterpret_cast<intptr_t>(&E().params));
  // Enabled again but without TeVe, the check returns kPnTeVeNoGrammar.
  E().exports.erase({kGram, "TeVe"});
  EXPECT_EQ(PN_TeVe(nullptr, nullptr, 12, &record, &cell, 0), kPnTeVeNoGrammar);
}

TEST_F(Protocol, InterfaceSizes) {
  const int16_t word = int16_t(sizeof(GrammarWordRecord));
  const int16_t error = int16_t(sizeof(GrammarErrorRecord));
  struct Case {
    const char* label;
    InterfaceSizeRecord sizes;
    int16_t answer;
  } cases[] = {
      {"count 1", {1, {{1, 20}, {2, word}, {5, error}, {0, 0}}}, 1},
      {"count 2 with (1, 4)", {2, {{1, 20}, {2, word}, {5, error}, {1, 4}}}, 1},
      {"count 2 without (1, 4)", {2, {{1, 20}, {2, word}, {5, error}, {0, 0}}}, 0},
      {"count 0", {0, {{1, 20}, {2, word}, {5, error}, {1, 4}}}, 0},
      {"another item size", {1, {{1, 24}, {2, word}, {5, error}, {0, 0}}}, 0},
      {"the 32-bit word size", {1, {{1, 20}, {2, 180}, {5, error}, {0, 0}}}, 0},
      {"another kind", {1, {{1, 20}, {3, word}, {5, error}, {0, 0}}}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PN_CsmTC(&c.sizes), c.answer) << c.label;
  EXPECT_EQ(PN_CsmTC(nullptr), 0);
}

}  // namespace
