// Anglomorph in the sample installation, started by the engine stand-in as the engine starts
// it (mode 5, then 0, then its siblings), its lexicon found through the engine's names.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/engine_records.h"
#include "interfaces/english_module.h"
#include "interfaces/english_records.h"
#include "modules/english/all_dicts_analysis.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/dict_service.h"
#include "modules/english/engine_list_test_support.h"
#include "modules/english/english_test_support.h"
#include "modules/english/lexicon_compiler.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/module_protocol.h"
#include "modules/english/source_coder.h"
#include "modules/english/user_lists.h"
#include "modules/english/user_prefs.h"
#include "modules/english/word_analysis.h"
#include "modules/wordlist/word_list_file.h"
#include "standins/engine/module_start.h"
#include "standins/engine/standin_script.h"
#include "standins/sample/sample_installation.h"
#include "standins/testenv/private_folders.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

constexpr intptr_t kEngineContext = 0x454E47;
// The engine script's siblings of the English module and its names (list 20003).
constexpr char kSiblingsSection[] =
    "[siblings]\n"
    "Gram EN BrevGram.dll\n"
    "Typo ** BrevTypo.dll\n"
    "MRLG EN BrevMRLG.dll\n"
    "Freq EN BrevFreq.dll\n"
    "Xprs EN BrevXprs.dll\n";
constexpr char kStringsSection[] =
    "[strings 20003]\n"
    "1 Anglais\n2 EN\n3 Anglomorph\n7 UKPDic\n";
// The personal dictionary's block type: the first four characters of item 7 of list 20003.
constexpr uint32_t kPersonalBlockType = 0x554B5044;  // 'UKPD'
using StartFn = intptr_t(const char*, int32_t, ModuleStartReport*);
using StopFn = int32_t(intptr_t);

class AnglomorphEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::string(std::getenv("TMPDIR")) + "/anglo_" + std::to_string(counter_++);
    std::filesystem::create_directories(dir_);
    data_ = std::string(std::getenv("XDG_DATA_HOME")) + "/BrevMoteur";
    std::filesystem::remove_all(data_);
    script_ = dir_ + "/script.txt";
    log_ = dir_ + "/calls.log";
    std::ofstream(script_) << kSiblingsSection << kStringsSection;
    setenv(engine_standin::kScriptVariable, script_.c_str(), 1);
    setenv(engine_standin::kLogVariable, log_.c_str(), 1);
    engine_ =
        dlopen((sample_installation::Folder() / "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << dlerror();
    resolve_ = reinterpret_cast<EngineNameResolver>(dlsym(engine_, "EngineResolveName"));
    start_ = reinterpret_cast<StartFn*>(dlsym(engine_, "EngineTest_StartModule"));
    stop_ = reinterpret_cast<StopFn*>(dlsym(engine_, "EngineTest_StopModule"));
    ASSERT_TRUE(resolve_ != nullptr && start_ != nullptr && stop_ != nullptr);
    entest::InstallTextBuffers();
    LEXC_SetSuffixRuleCallback(MORPH_CodeSourceLine, nullptr);
    // The lexicon where the engine's names put it, for the record-bound and the engine start.
    for (const char* mode : {"5", "0"})
      WriteLexicon(data_ + "/Preferences/" + mode + "/Dictionnaires personnels/UK Lexique",
                   "walk /v\ncat /n\nhappy /a01\n");
    // The engine start reads the engine's second file as well: a word list after the header.
    entest::WriteEngineUserList(
        resolve_, kEngineContext,
        data_ + "/Preferences/0/Dictionnaires personnels/UK Listes utilisateur");
  }
  void TearDown() override {
    if (engine_ != nullptr) dlclose(engine_);
    unsetenv(engine_standin::kScriptVariable);
    unsetenv(engine_standin::kLogVariable);
    std::filesystem::remove_all(dir_);
  }
  // A lexicon written by the module's writer with the engine's own file header.
  void WriteLexicon(const std::string& path, const char* source) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    DictDescriptor* d = DICT_New();
    entest::Alphabet& a = entest::TheAlphabet();
    std::memcpy(d->charToCode, a.charToCode, 256);
    std::memcpy(d->codeToChar, a.codeToChar, 64);
    d->mainList = DiCr(d->codeToChar, d->charToCode, 0, 2, 0, 0, 31, nullptr);
    ASSERT_EQ(LEXC_Compile(source, nullptr, d->mainList, "-M", 0, nullptr), 0);
    DICT_SetSectionBits(d, kSecMainList | kSecCharToCode | kSecCodeToChar);
    bound::HdWr = reinterpret_cast<bound_sig::HdWr*>(resolve_(kEngineContext, "HdWr"));
    SysPath* p = PATH_FromUtf8(path.c_str());
    EXPECT_EQ(LEX_WriteFile(d, p, 0), 0) << path;
    bound::HdWr = nullptr;
    PATH_Free(p);
    DICT_Free(d);
  }
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool Logged(const std::string& line) {
    for (const std::string& l : Log())
      if (l == line) return true;
    return false;
  }
  template <typename F>
  F* Export(intptr_t module, const char* name) {
    void* f = dlsym(reinterpret_cast<void*>(module), name);
    EXPECT_NE(f, nullptr) << name;
    return reinterpret_cast<F*>(f);
  }
  // A personal dictionary "Mots" (zebra, quokka) in the engine's shared personal folder,
  // named in the user's 'UKUD' record; answers its folder.
  std::string PlantPersonalDictionary() {
    const std::string folder = data_ + "/Preferences/0/Commun/Dictionnaires personnels";
    std::filesystem::create_directories(folder);
    std::string bytes = "BRBF";
    auto be32 = [&bytes](uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) bytes.push_back(char(v >> s));
    };
    const std::string text = "zebra\tx\tn\nquokka\tx\tn\n";
    be32(1);
    be32(1);
    be32(kPersonalBlockType);
    be32(1);
    be32(uint32_t(text.size()));
    bytes += text;
    std::ofstream(folder + "/Mots", std::ios::binary) << bytes;
    auto plant = reinterpret_cast<int32_t (*)(uint32_t, int32_t, int32_t, const void*, int32_t)>(
        dlsym(engine_, "EngineTest_PlantPreference"));
    if (plant == nullptr) {
      ADD_FAILURE() << "no EngineTest_PlantPreference";
      return folder;
    }
    const std::string blob = "Mots\tA\n";
    EXPECT_EQ(plant(0x554B5544, 0, 0, blob.data(), int32_t(blob.size())), 1);
    return folder;
  }
  // The engine's start (mode 5, then 0, then the siblings) run on the module's own library
  // in this process, so that its lists can be read.
  void StartInThisProcess() {
    // The record and its bind-error text stay alive as long as the test: the module may keep them.
    initRecord_ = ModuleInitRecord{};
    initRecord_.version = 2;
    initRecord_.context = kEngineContext;
    initRecord_.resolver = resolve_;
    initRecord_.resourceReference = 0x52534331;
    initRecord_.bindError = bindError_;
    constexpr int32_t kEngineVersion = 0x05306011;
    ASSERT_EQ(iDLL(kEngineVersion, 5 << 8 | 1, &initRecord_, nullptr), 0) << bindError_;
    ASSERT_EQ(iDLL(kEngineVersion, 0 << 8 | 1, &initRecord_, nullptr), 0);
    sDLL(0, nullptr);
  }
  // The engine's block-file entries, as another process that saves a personal dictionary
  // calls them.
  struct BlocFunctions {
    int32_t (*lock)(const SysPath*, BlocCallback, int32_t, int32_t, BlocFile**, int32_t*);
    void* (*add)(BlocFile*, uint32_t, int32_t, int32_t);
    int32_t (*write)(BlocFile*);
    int32_t (*release)(BlocFile*);
    void* (*address)(BlocFile*, uint32_t, int32_t, int32_t*);
    bool Resolved() const { return lock && add && write && release && address; }
  };
  BlocFunctions Blocs() {
    BlocFunctions f{};
    f.lock = reinterpret_cast<decltype(f.lock)>(resolve_(kEngineContext, "BF_LockBlocFile"));
    f.add = reinterpret_cast<decltype(f.add)>(resolve_(kEngineContext, "BF_AddBloc"));
    f.write = reinterpret_cast<decltype(f.write)>(resolve_(kEngineContext, "BF_WriteFile"));
    f.release = reinterpret_cast<decltype(f.release)>(resolve_(kEngineContext, "BF_FreeBlocFile"));
    f.address =
        reinterpret_cast<decltype(f.address)>(resolve_(kEngineContext, "BF_GetBlocAddress"));
    return f;
  }
  // Saves the text as the personal dictionary's block 1, as the engine does; true when saved.
  static bool SavePersonalDictionary(const BlocFunctions& bf, const SysPath* path,
                                     const std::string& text) {
    BlocFile* f = nullptr;
    int32_t second = 0;
    if (bf.lock(path, nullptr, 0, kBlocLockWrite, &f, &second) == 0) return false;
    void* block = bf.add(f, kPersonalBlockType, 1, int32_t(text.size()));
    if (block != nullptr) std::memcpy(block, text.data(), text.size());
    const bool saved = block != nullptr && bf.write(f) != 0;
    bf.release(f);
    return saved;
  }
  ModuleInitRecord initRecord_{};
  char bindError_[kBindErrorRecordSize] = {};
  static inline int counter_ = 0;
  std::string dir_, data_, script_, log_;
  void* engine_ = nullptr;
  EngineNameResolver resolve_ = nullptr;
  StartFn* start_ = nullptr;
  StopFn* stop_ = nullptr;
};

TEST_F(AnglomorphEngineTest, StartsBindsSiblingsServesDictionariesAndEnds) {
  ModuleStartReport r{};
  intptr_t module = start_("Anglomorph.dll", 1, &r);
  ASSERT_NE(module, 0);
  ASSERT_EQ(r.bindAnswer, 0) << r.bindError;
  ASSERT_EQ(r.startAnswer, 0) << ::testing::PrintToString(Log());
  EXPECT_EQ(r.answerWord, 0x107u);
  EXPECT_EQ(r.siblings, 5);
  EXPECT_TRUE(Logged("Gram.ifDL 83 0 0"));
  EXPECT_TRUE(Logged("gLFl 23"));
  auto info = Export<intptr_t(int16_t, int32_t, intptr_t)>(module, "ifDL");
  EXPECT_EQ(info(8, 0, 0), 0x307);
  // The grammar and typography siblings are active: the option query says so.
  EXPECT_EQ(info(3, 0, 0) & 0xC002, 0xC002);

  auto service = Export<int16_t(int16_t, int16_t, DictServiceRecord*)>(module, "DiSv");
  const std::string second = dir_ + "/second.lex";
  WriteLexicon(second, "dog /n\nrun /v\n");
  DictServiceRecord d{};
  std::memcpy(d.tag, "iDLL", 4);
  d.version = 5;
  d.kindAndFlags = 2;
  ASSERT_EQ(service(0, DS_ADDDICT, &d), kDSDone);
  ASSERT_EQ(d.index, 1);
  d.bits = kDSUseGivenNames;
  d.mainName = second.c_str();
  ASSERT_EQ(service(1, DS_OPENDICTS, &d), kDSDone);
  d.targetList = 1;
  d.source = "fish /n\n";
  d.options = "-M";
  ASSERT_EQ(service(1, DS_COMPILE, &d), kDSDone);
  const std::string saved = dir_ + "/saved.lex";
  d.mainName = saved.c_str();
  d.bits = 0;
  ASSERT_EQ(service(1, DS_SAVE, &d), kDSDone);
  EXPECT_TRUE(Logged("HdWr " + saved) || std::filesystem::exists(saved));
  d.bits = kDSUseGivenNames;
  ASSERT_EQ(service(1, DS_REOPENDICTS, &d), kDSDone);
  auto enumerate = Export<int32_t(int16_t, int16_t, WordQueryCallback)>(module, "SA2L");
  static std::vector<std::string> words;
  words.clear();
  EXPECT_EQ(enumerate(1, 1,
                      [](char* line, int16_t, WordQuery*) -> int32_t {
                        words.push_back(std::string(line).substr(0, std::string(line).find('\t')));
                        return 1;
                      }),
            3);
  EXPECT_EQ(words, (std::vector<std::string>{"dog", "fish", "run"}));

  // An option command stores the preferences, which a second process then starts with.
  info(3, 3 << 16, 0);
  auto options = Export<int32_t(int16_t, int16_t)>(module, "oDLL");
  EXPECT_EQ(options(0, 0) & 0x20, 0);
  EXPECT_EQ(stop_(module), 1);
  EXPECT_TRUE(Logged("WrPs UKPF 0 72 0"));

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ModuleStartReport again{};
    intptr_t m = start_("Anglomorph.dll", 1, &again);
    int code = 10;
    if (m != 0 && again.startAnswer == 0) {
      auto o = reinterpret_cast<int32_t (*)(int16_t, int16_t)>(
          dlsym(reinterpret_cast<void*>(m), "oDLL"));
      auto i = reinterpret_cast<intptr_t (*)(int16_t, int32_t, intptr_t)>(
          dlsym(reinterpret_cast<void*>(m), "ifDL"));
      code = (o(0, 0) & 0x20) == 0 ? 0 : 11;
      i(3, 2 << 16, 0);  // switched on again: the first process sees it below
      code += (o(0, 0) & 0x20) == 0x20 ? 0 : 20;
      stop_(m);
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  module = start_("Anglomorph.dll", 1, &r);
  ASSERT_EQ(r.startAnswer, 0);
  options = Export<int32_t(int16_t, int16_t)>(module, "oDLL");
  EXPECT_EQ(options(0, 0) & 0x20, 0x20);
  EXPECT_EQ(stop_(module), 1);
}

// A personal dictionary named in the user's 'UKUD' record is compiled into the user lists at
// the siblings' announcement, read through the engine's block files.
TEST_F(AnglomorphEngineTest, PersonalDictionaryIsCompiledAtStart) {
  const std::string folder = PlantPersonalDictionary();
  ModuleStartReport r{};
  intptr_t module = start_("Anglomorph.dll", 1, &r);
  ASSERT_NE(module, 0);
  ASSERT_EQ(r.startAnswer, 0);
  EXPECT_TRUE(Logged("BF_LockBlocFile 256 " + folder + "/Mots")) << ::testing::PrintToString(Log());
  for (const std::string& l : Log()) EXPECT_EQ(l.rfind("alXR", 0), std::string::npos) << l;
  EXPECT_EQ(stop_(module), 1);
}

// While a running module keeps the personal dictionary it read cached, another process saves
// it (as the engine does when the user adds a word there): the save goes through at once, and
// the next start of the module reads the saved words.
TEST_F(AnglomorphEngineTest, PersonalDictionaryCachedByAModuleStaysSavableElsewhere) {
  const std::string folder = PlantPersonalDictionary();
  ModuleStartReport r{};
  intptr_t module = start_("Anglomorph.dll", 1, &r);
  ASSERT_NE(module, 0);
  ASSERT_EQ(r.startAnswer, 0);
  ASSERT_TRUE(Logged("BF_LockBlocFile 256 " + folder + "/Mots"));
  const BlocFunctions bf = Blocs();
  ASSERT_TRUE(bf.Resolved());
  const std::string saved = "zebra\tx\tn\nquokka\tx\tn\nwombat\tx\tn\n";
  SysPath* path = PATH_FromUtf8((folder + "/Mots").c_str());
  ASSERT_NE(path, nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);  // a save held up by the other process's copy fails the test instead of hanging
    _exit(SavePersonalDictionary(bf, path, saved) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the save was held up";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(stop_(module), 1);

  module = start_("Anglomorph.dll", 1, &r);
  ASSERT_NE(module, 0);
  ASSERT_EQ(r.startAnswer, 0);
  EXPECT_EQ(stop_(module), 1);
  BlocFile* f = nullptr;
  int32_t second = 0;
  ASSERT_NE(bf.lock(path, nullptr, 0, kBlocLockRead, &f, &second), 0);
  int32_t size = 0;
  const char* text = static_cast<const char*>(bf.address(f, kPersonalBlockType, 1, &size));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text, size_t(size)), saved);
  bf.release(f);
  PATH_Free(path);
}

// The same start, run on the module's own library in this process so that its lists can be
// read: the personal dictionary's words land in userList1 with code byte 2 (its list
// number), beside nothing else.
TEST_F(AnglomorphEngineTest, PersonalDictionaryLandsInTheUserListWithItsCode) {
  PlantPersonalDictionary();
  ASSERT_NO_FATAL_FAILURE(StartInThisProcess());
  const DictDescriptor* d0 = DICT_Get(0);
  ASSERT_NE(d0, nullptr);
  ASSERT_NE(d0->userList1, nullptr);
  // The third entry byte is the list's code: 2, the first personal dictionary.
  EXPECT_EQ(entest::ListEntries(d0->userList1),
            "quokka\t/4e 00 02 \n"
            "zebra\t/4e 00 02 \n");
  // The line's own code byte ('A', stored with its mark bit) is kept for list 2.
  EXPECT_EQ(UD_State().codes[2], 'A');
  EXPECT_EQ(eDLL(), 1);
}

// A word of the personal dictionary is known through the alternative list (descriptor 0's
// user list), alone and in the analysis over every dictionary; a word it lacks is not.
TEST_F(AnglomorphEngineTest, PersonalDictionaryWordIsKnownThroughTheAlternativeList) {
  PlantPersonalDictionary();
  ASSERT_NO_FATAL_FAILURE(StartInThisProcess());
  struct Case {
    const char* word;
    bool known;
  } cases[] = {{"quokka", true}, {"zebra", true}, {"wombat", false}};
  for (const Case& c : cases) {
    char word[32];
    std::strcpy(word, c.word);
    uint8_t list[kAnalysisListSize] = {};
    uint8_t forms[kFormBytesSize] = {};
    const int32_t inDict = MORPH_AnalyseInDict(DICT_Get(0), word, list, forms, nullptr,
                                               kAnalysisCollect | kAnalysisAlternativeList);
    EXPECT_EQ((inDict & kAnalysisCodeMask) == kAnalysisKnown, c.known) << c.word << " " << inDict;
    const int32_t all =
        MORPH_AnalyseWord(word, nullptr, list, forms, nullptr, kAnalysisAlternativeList);
    EXPECT_EQ((all & kAnalysisCodeMask) == kAnalysisKnown, c.known) << c.word << " " << all;
    EXPECT_STREQ(word, c.word);
  }
  EXPECT_EQ(eDLL(), 1);
}

// Two processes at once: one saves the personal dictionary and the preferences round after
// round while the other, told each time that the personal dictionary changed (ifDL 9, as
// the engine tells it), rebuilds its user lists and reloads its preferences. Every rebuild
// sees one whole saved state, never a torn file, and the last one sees the last save.
TEST_F(AnglomorphEngineTest, UserListsRebuildWhileAnotherProcessSaves) {
  const std::string folder = PlantPersonalDictionary();
  ASSERT_NO_FATAL_FAILURE(StartInThisProcess());
  const DictDescriptor* d0 = DICT_Get(0);
  ASSERT_TRUE(d0 != nullptr && d0->userList1 != nullptr);

  const BlocFunctions bf = Blocs();
  ASSERT_TRUE(bf.Resolved());
  // Round k saves zebra and quokka and the first k % 5 extras, so a whole state is a prefix.
  const std::vector<std::string> extras = {"aardvark", "bison", "camel", "dingo"};
  auto wordsOf = [&](int k) {
    std::vector<std::string> words = {"quokka", "zebra"};
    for (int i = 0; i < k % 5; ++i) words.push_back(extras[size_t(i)]);
    std::sort(words.begin(), words.end());
    return words;
  };
  constexpr int kRounds = 41;  // odd: the last save leaves the option flipped
  const UserPrefsRecord before = UP_Prefs();
  UserPrefsRecord flipped = before;
  flipped.options1 ^= 0x20;
  SysPath* path = PATH_FromUtf8((folder + "/Mots").c_str());
  ASSERT_NE(path, nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(120);  // a save held up by the other process fails the test instead of hanging
    int failures = 0;
    for (int k = 1; k <= kRounds; ++k) {
      std::string text;
      for (const std::string& w : wordsOf(k)) text += w + "\tx\tn\n";
      failures += !SavePersonalDictionary(bf, path, text);
      UP_Prefs().options1 ^= 0x20;
      failures += !UP_SavePreferences(0);
    }
    _exit(failures > 100 ? 100 : failures);
  }
  auto listed = [&] {
    std::vector<std::string> words;
    std::istringstream lines(entest::ListEntries(d0->userList1));
    for (std::string line; std::getline(lines, line);)
      words.push_back(line.substr(0, line.find('\t')));
    std::sort(words.begin(), words.end());
    return words;
  };
  auto samePrefs = [](const UserPrefsRecord& a, const UserPrefsRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  int torn = 0, status = 0;
  bool done = false;
  while (!done) {
    done = waitpid(child, &status, WNOHANG) == child;
    if (done) break;
    UD_State().dictInUse = true;  // as the text check marks it
    ifDL(9, 0, 0);
    std::vector<std::string> words = listed();
    bool whole = false;
    for (int k = 0; k < 5; ++k) whole = whole || words == wordsOf(k);
    torn += !whole;
    UP_LoadPreferences(0);
    torn += !samePrefs(UP_Prefs(), before) && !samePrefs(UP_Prefs(), flipped);
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the saving process was held up";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(torn, 0);
  UP_LoadPreferences(0);
  EXPECT_TRUE(samePrefs(UP_Prefs(), flipped));
  // The last rebuild, after the last save, sees it.
  UD_State().dictInUse = true;
  ifDL(9, 0, 0);
  EXPECT_EQ(listed(), wordsOf(kRounds));
  PATH_Free(path);
  EXPECT_EQ(eDLL(), 1);
}

TEST_F(AnglomorphEngineTest, MissingLexiconStopsTheEngineStart) {
  std::filesystem::remove(data_ + "/Preferences/0/Dictionnaires personnels/UK Lexique");
  ModuleStartReport r{};
  intptr_t module = start_("Anglomorph.dll", 1, &r);
  ASSERT_NE(module, 0);
  EXPECT_EQ(r.bindAnswer, 0);
  EXPECT_EQ(r.startAnswer, 16389);
  EXPECT_EQ(r.siblings, -1);
  bool alerted = false;
  for (const std::string& l : Log())
    if (l.rfind("alXR", 0) == 0) alerted = true;
  EXPECT_TRUE(alerted);
  EXPECT_EQ(stop_(module), 1);
}

// The sample installation as built, with its real lexicons: a private copy of it (the engine,
// its modules and "Lexiques"), whose engine script puts the module's folders at the copy's
// top, where the personal dictionaries' folder is "Lexiques".
class SampleLexiconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const fs::path sample = sample_installation::Folder();
    if (!fs::exists(sample / "Lexiques" / "UK Lexique"))
      GTEST_SKIP() << "the sample's English lexicons are not built (their Debian packages are "
                      "missing: run scripts/setup.sh)";
    copy_ = fs::path(std::getenv("TMPDIR")) / "sample_copy";
    fs::remove_all(copy_);
    fs::create_directories(copy_);
    for (const fs::directory_entry& e : fs::directory_iterator(sample))
      if (e.is_regular_file()) fs::copy_file(e.path(), copy_ / e.path().filename());
    fs::copy(sample / "Lexiques", copy_ / "Lexiques");
    script_ = copy_.string() + "/script.txt";
    log_ = copy_.string() + "/calls.log";
    std::ofstream(script_) << kSiblingsSection
                           << "[folders]\n5 .\n0 .\n"
                              "[files]\n39 Lexiques\n"
                           << kStringsSection;
    setenv(engine_standin::kScriptVariable, script_.c_str(), 1);
    setenv(engine_standin::kLogVariable, log_.c_str(), 1);
    engine_ = dlopen((copy_ / "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << dlerror();
    start_ = reinterpret_cast<StartFn*>(dlsym(engine_, "EngineTest_StartModule"));
    stop_ = reinterpret_cast<StopFn*>(dlsym(engine_, "EngineTest_StopModule"));
    ASSERT_TRUE(start_ != nullptr && stop_ != nullptr);
  }
  void TearDown() override {
    if (engine_ != nullptr) dlclose(engine_);
    unsetenv(engine_standin::kScriptVariable);
    unsetenv(engine_standin::kLogVariable);
    if (!copy_.empty()) std::filesystem::remove_all(copy_);
  }
  std::vector<std::string> Log() {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // An error item of `code` on a word the module may rewrite in place, within "before word
  // after" as its context.
  struct ErrorOn {
    ErrorOn(int16_t code, const char* misspelt, const char* before, const char* after)
        : context(std::string(before) + misspelt + after) {
      std::strcpy(word, misspelt);
      item.errorCode = code;
      item.word = word;
      item.context = context.data();
    }
    ErrorOn(const ErrorOn&) = delete;
    ErrorOn& operator=(const ErrorOn&) = delete;
    char word[256] = {};
    std::string context;
    ErrorItem item{};
  };
  std::filesystem::path copy_;
  std::string script_, log_;
  void* engine_ = nullptr;
  StartFn* start_ = nullptr;
  StopFn* stop_ = nullptr;
};

TEST_F(SampleLexiconTest, EngineStartsTheModuleWithTheRealLexiconAndFindsWords) {
  ModuleStartReport r{};
  intptr_t module = start_("Anglomorph.dll", 1, &r);
  ASSERT_NE(module, 0);
  ASSERT_EQ(r.bindAnswer, 0) << r.bindError;
  ASSERT_EQ(r.startAnswer, 0) << ::testing::PrintToString(Log());
  // The name came from the engine and the file from the copy's "Lexiques".
  const std::vector<std::string> log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "gLFl 23"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "HdRd " + (copy_ / "Lexiques/UK Lexique").string()),
            log.end())
      << ::testing::PrintToString(log);

  auto service = reinterpret_cast<int16_t (*)(int16_t, int16_t, DictServiceRecord*)>(
      dlsym(reinterpret_cast<void*>(module), "DiSv"));
  ASSERT_NE(service, nullptr);
  struct Case {
    const char* word;
    bool found;
  } cases[] = {{"colour", true}, {"walk", true}, {"house", true}, {"qzxvbk", false}};
  for (const Case& c : cases) {
    DictListingBlock b{};
    b.version = 2;
    b.bufferChoice = kListingShared;
    b.operation = kListingRaw;
    b.word = c.word;
    DictServiceRecord d{};
    std::memcpy(d.tag, "iDLL", 4);
    d.version = 5;
    d.bits = kDSInfoListing;
    d.infoBlock = &b;
    ASSERT_EQ(service(0, DS_INFO, &d), kDSDone) << c.word;
    EXPECT_EQ(b.lineCount > 0, c.found) << c.word;
  }
  DictListingBlock release{};
  release.bufferChoice = kListingRelease;
  DictServiceRecord d{};
  std::memcpy(d.tag, "iDLL", 4);
  d.version = 5;
  d.bits = kDSInfoListing;
  d.infoBlock = &release;
  EXPECT_EQ(service(0, DS_INFO, &d), kDSDone);
  EXPECT_EQ(stop_(module), 1);
}

TEST_F(SampleLexiconTest, ErrorsOfTheRealLexiconAreExplainedCorrectedAndApplied) {
  ModuleStartReport r{};
  intptr_t module = start_("Anglomorph.dll", 1, &r);
  ASSERT_NE(module, 0);
  ASSERT_EQ(r.startAnswer, 0) << ::testing::PrintToString(Log());
  void* m = reinterpret_cast<void*>(module);
  auto explain = reinterpret_cast<int16_t (*)(ErrorItem*, int16_t)>(dlsym(m, "geDi"));
  auto locate = reinterpret_cast<int16_t (*)(ErrorItem*)>(dlsym(m, "fEiC"));
  auto apply = reinterpret_cast<char* (*)(ErrorItem*)>(dlsym(m, "csEL"));
  ASSERT_TRUE(explain != nullptr && locate != nullptr && apply != nullptr);
  struct Case {
    const char* misspelt;
    const char* word;
  } cases[] = {{"recieve", "receive"}, {"teh", "the"}, {"seperate", "separate"}};
  for (const Case& c : cases) {
    ErrorOn on(7, c.misspelt, "we ", " it");
    ErrorItem& item = on.item;
    char* word = on.word;
    EXPECT_EQ(explain(&item, 0x1), 1);
    std::vector<std::string> lines;
    std::istringstream in(item.corrections);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.word), lines.end())
        << c.misspelt << ": " << ::testing::PrintToString(lines);
    EXPECT_NE(item.flags & kErrorCorrections, 0) << c.misspelt;
    // Located, then replaced by the label, which is located in turn once in the text.
    ASSERT_EQ(locate(&item), 1) << c.misspelt;
    EXPECT_EQ(item.wordStart, 3);
    EXPECT_EQ(item.wordLength, static_cast<int16_t>(std::strlen(c.misspelt)));
    apply(&item);
    EXPECT_EQ(word[0], 1);
    EXPECT_STREQ(word + 1, item.label);
  }
  EXPECT_EQ(stop_(module), 1);
}

// Code 97 (a spelling of the other dialect) on the British lexicon: the American ending is
// rewritten, or one of the changes that part the dialects made (ax, donut, thruway), and the
// British word proposed, with flags 9 (corrections, sure); a word whose rewrite the lexicon
// lacks is left to the ordinary corrections, here none (flags 2: forms).
TEST_F(SampleLexiconTest, OtherDialectsSpellingGetsThisDialectsWord) {
  ModuleStartReport r{};
  intptr_t module = start_("Anglomorph.dll", 1, &r);
  ASSERT_NE(module, 0);
  ASSERT_EQ(r.startAnswer, 0) << ::testing::PrintToString(Log());
  void* m = reinterpret_cast<void*>(module);
  auto explain = reinterpret_cast<int16_t (*)(ErrorItem*, int16_t)>(dlsym(m, "geDi"));
  auto newSession = reinterpret_cast<int16_t (*)(int16_t, int16_t)>(dlsym(m, "NwSS"));
  ASSERT_TRUE(explain != nullptr && newSession != nullptr);
  // A check session takes the preferences' dialect: British, as the lexicon opened.
  ASSERT_EQ(newSession(0, 0), 0);
  struct Case {
    const char* word;
    const char* correction;  // "" for none
    int16_t flags;
  } cases[] = {{"colors", "colours", 9}, {"color", "colour", 9},       {"ax", "axe", 9},
               {"donut", "doughnut", 9}, {"thruway", "throughway", 9}, {"qzxvor", "", 2}};
  for (const Case& c : cases) {
    ErrorOn on(97, c.word, "the ", " here");
    ErrorItem& item = on.item;
    explain(&item, 0x1);
    EXPECT_EQ(item.flags, c.flags) << c.word;
    EXPECT_STREQ(item.corrections, c.correction) << c.word;
    if (c.correction[0] != 0) {
      EXPECT_STREQ(item.label, c.correction) << c.word;
    }
  }
  EXPECT_EQ(stop_(module), 1);
}

// Every code the text check can give (its own codes, the analysis codes of unknown words, the
// prefix analysis's, the English spelling codes) is explained from the installation's lists
// 302 and 301, as the check command shows it: geDi through the engine, without corrections.
TEST_F(SampleLexiconTest, EveryCodeOfTheCheckHasItsExplanation) {
  ModuleStartReport r{};
  intptr_t module = start_("Anglomorph.dll", 1, &r);
  ASSERT_NE(module, 0);
  ASSERT_EQ(r.startAnswer, 0) << ::testing::PrintToString(Log());
  auto explain = reinterpret_cast<int16_t (*)(ErrorItem*, int16_t)>(
      dlsym(reinterpret_cast<void*>(module), "geDi"));
  ASSERT_NE(explain, nullptr);
  // Windows-1252 texts, as the lists hold them.
  const char* const kUnknown = "Mot inconnu.";
  const char* const kPrefixOther = "Pr\xE9" "fixe : ce mot s'\xE9" "crit aussi d'une autre fa\xE7on.";
  const struct {
    int16_t code;
    const char* explanation;  // the whole text, or its start for code 53
  } cases[] = {
      {7, kUnknown},
      {8, kUnknown},
      {9, kUnknown},
      {10, "Apostrophe mal plac\xE9" "e."},
      {11, "Apostrophe mal plac\xE9" "e."},
      {12, "Apostrophe mal plac\xE9" "e."},
      {13, "Trait d'union mal plac\xE9."},
      {14, "Trait d'union mal plac\xE9."},
      {15, "Trait d'union mal plac\xE9."},
      {16, "Ce mot et le suivant forment une expression : v\xE9rifiez ce qui les s\xE9pare."},
      {19, "Mot inconnu sous cette forme."},
      {23, "Mot inconnu sous cette forme."},
      {24, "Lettre isol\xE9" "e."},
      {25, "Ordinal mal abr\xE9g\xE9."},
      {26, "Nombre \xE9" "crit avec des lettres qui ressemblent \xE0 des chiffres."},
      {27, "Espace manquante apr\xE8s le point."},
      {30, "Majuscule mal plac\xE9" "e dans le mot."},
      {31, "Minuscule mal plac\xE9" "e dans un mot en capitales."},
      {32, "Majuscules mal plac\xE9" "es dans le mot."},
      {33, "Minuscules mal plac\xE9" "es dans un mot en capitales."},
      {34, "Ce mot prend une majuscule."},
      {35, "Ce mot s'\xE9" "crit en capitales."},
      {36, "Majuscule attendue en d\xE9" "but de phrase."},
      {37, "Majuscule attendue apr\xE8s la ponctuation qui pr\xE9" "c\xE8" "de."},
      {38, "Ce mot prend une majuscule."},
      {39, "Ce mot prend une majuscule."},
      {41, "Mot r\xE9p\xE9t\xE9."},
      {45, "Cette expression s'\xE9" "crit autrement."},
      {46, "Cette expression prend d'autres majuscules."},
      {50, "Pr\xE9" "fixe : un trait d'union est attendu apr\xE8s le pr\xE9" "fixe."},
      {51, "Pr\xE9" "fixe : ce pr\xE9" "fixe s'\xE9" "crit sans trait d'union."},
      {52, kUnknown},
      {53, kPrefixOther},
      {54, "Pr\xE9" "fixe : une espace est attendue apr\xE8s le pr\xE9" "fixe."},
      {55, "Pr\xE9" "fixe : ce pr\xE9" "fixe s'\xE9" "crit sans espace."},
      {56, kUnknown},
      {96, "Faute d'orthographe anglaise."},
      {98, "Faute d'orthographe anglaise."},
      {111, "Faute d'orthographe anglaise."},
      {127, "Mot signal\xE9 par une liste de l'utilisateur."},
  };
  for (const auto& c : cases) {
    ErrorOn on(c.code, "qzxvbk", "the ", " here");
    ASSERT_EQ(explain(&on.item, 0), 1) << c.code;
    const std::string text = on.item.explanation;
    if (c.code == 53) {
      EXPECT_EQ(text.compare(0, std::strlen(c.explanation), c.explanation), 0) << text;
    } else {
      EXPECT_EQ(text, c.explanation) << c.code;
    }
  }
  // With corrections: a first correction in lower case gives a case text of its own (a word
  // in other capitals, or one that takes a capital but whose candidates come first in lower
  // case).
  ErrorOn cased(38, "Ipad", "the ", " here");
  explain(&cased.item, 0x1);
  EXPECT_EQ(std::string(cased.item.corrections).substr(0, 5), "iPad\n");
  EXPECT_STREQ(cased.item.explanation, "Les majuscules de ce mot sont \xE0 v\xE9rifier.");
  // Code 97 in the British lexicon (a check session takes its dialect): the American spelling.
  auto newSession = reinterpret_cast<int16_t (*)(int16_t, int16_t)>(
      dlsym(reinterpret_cast<void*>(module), "NwSS"));
  ASSERT_NE(newSession, nullptr);
  ASSERT_EQ(newSession(0, 0), 0);
  ErrorOn american(97, "color", "the ", " here");
  explain(&american.item, 0);
  EXPECT_STREQ(american.item.explanation,
               "Orthographe am\xE9ricaine : l'orthographe britannique est attendue.");
  EXPECT_EQ(stop_(module), 1);
}

}  // namespace
