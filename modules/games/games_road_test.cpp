// Letterplay played end to end in the sample installation: the engine stand-in starts the
// English module on the US lexicon and Letterplay, whose sessions take the English module as
// their spelling module and the installation's data module as their dictionary module, and
// the games run through Letterplay's exports with the engine's own text buffers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/engine_records.h"
#include "interfaces/engine_services.h"
#include "interfaces/games_module.h"
#include "modules/games/game_sessions.h"
#include "modules/games/letter_games.h"
#include "standins/engine/module_start.h"
#include "standins/engine/standin_script.h"
#include "standins/sample/sample_installation.h"
#include "standins/testenv/engine_buffers.h"
#include "standins/testenv/private_folders.h"

namespace {

namespace fs = std::filesystem;

const auto* const kFolders = brev_testing::InstallPrivateFolders();
constexpr intptr_t kEngineContext = 0x454E47;
constexpr char kWordFile[] = "/usr/share/dict/american-english";

using StartFn = intptr_t(const char*, int32_t, ModuleStartReport*);
using StopFn = int32_t(intptr_t);
using OpenFn = int16_t(const GameOpenRecord*);
using ChangeFn = int16_t(int16_t, int16_t);
using PlayFn = int32_t(int16_t, int32_t, int32_t, const char*, TextBuffer*);
using SolveFn = int32_t(int16_t, const int16_t*, int32_t, const char*, TextBuffer*);
using CloseFn = int16_t(int16_t);

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

std::string Sorted(std::string w) {
  std::sort(w.begin(), w.end());
  return w;
}

class LetterplayRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(sample_installation::Folder() / "Jeux" / "EN" / "Letterplay 1") ||
        !fs::exists(sample_installation::Folder() / "Lexiques" / "US Lexique")) {
      GTEST_SKIP() << "no English word list or lexicon in this installation";
    }
    installation_ = sample_installation::Listing();
    dir_ = std::string(std::getenv("TMPDIR")) + "/games-road";
    fs::create_directories(dir_);
    // Letterplay's data folder is one the engine writes in: a copy of the installation's.
    fs::create_directories(dir_ + "/Jeux");
    fs::copy(sample_installation::Folder() / "Jeux" / "EN", dir_ + "/Jeux/EN");
    const std::string data = std::string(std::getenv("XDG_DATA_HOME")) + "/BrevMoteur";
    fs::remove_all(data);
    const auto lexicon = sample_installation::Folder() / "Lexiques" / "US Lexique";
    for (const char* mode : {"5", "0"}) {
      const fs::path folder = fs::path(data) / "Preferences" / mode / "Dictionnaires personnels";
      fs::create_directories(folder);
      fs::copy_file(lexicon, folder / "UK Lexique");
    }
    // The English module starts without siblings; Letterplay gets the data module.
    WriteScript("[strings 20003]\n1 Anglais\n2 EN\n3 Anglomorph\n7 UKPDic\n");
    setenv(engine_standin::kScriptVariable, (dir_ + "/script.txt").c_str(), 1);
    setenv(engine_standin::kLogVariable, (dir_ + "/calls.log").c_str(), 1);
    engine_ =
        dlopen((sample_installation::Folder() / "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine_, nullptr) << dlerror();
    auto resolve = reinterpret_cast<EngineNameResolver>(dlsym(engine_, "EngineResolveName"));
    start_ = reinterpret_cast<StartFn*>(dlsym(engine_, "EngineTest_StartModule"));
    stop_ = reinterpret_cast<StopFn*>(dlsym(engine_, "EngineTest_StopModule"));
    ASSERT_TRUE(resolve != nullptr && start_ != nullptr && stop_ != nullptr);
    ASSERT_TRUE(buffers_.Bind(resolve, kEngineContext));
    ModuleStartReport r{};
    english_ = start_("Anglomorph.dll", 1, &r);
    ASSERT_NE(english_, 0);
    ASSERT_EQ(r.startAnswer, 0) << r.bindError;
    WriteScript(GamesScript(""));
    games_ = start_("Letterplay.dll", 0, &r);
    ASSERT_NE(games_, 0);
    ASSERT_EQ(r.startAnswer, 0) << r.bindError;
    open_ = Export<OpenFn>("GSOp");
    change_ = Export<ChangeFn>("GCgG");
    play_ = Export<PlayFn>("GPly");
    solve_ = Export<SolveFn>("GSlv");
    close_ = Export<CloseFn>("GSCl");
    std::ifstream words(kWordFile);
    for (std::string w; std::getline(words, w);) english_words_.insert(w);
  }
  void TearDown() override {
    buffers_.FreeAll();
    if (games_ != 0) stop_(games_);
    if (english_ != 0) stop_(english_);
    if (engine_ != nullptr) dlclose(engine_);
    unsetenv(engine_standin::kScriptVariable);
    unsetenv(engine_standin::kLogVariable);
    fs::remove_all(dir_);
    if (!installation_.empty()) {
      EXPECT_EQ(sample_installation::Listing(), installation_) << "the installation was written";
    }
  }
  // The script Letterplay runs under: its dictionary module, its data folder and more.
  std::string GamesScript(const std::string& more) const {
    return "[dico siblings]\nDiNd ** BrevDiNd.dll\n" + more + "[folders]\n64 " + dir_ + "/Jeux\n";
  }
  std::string Log() {
    std::ifstream in(dir_ + "/calls.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteScript(const std::string& text) {
    std::ofstream(dir_ + "/script.next") << text;
    fs::rename(dir_ + "/script.next", dir_ + "/script.txt");
  }
  template <typename F>
  F* Export(const char* name) {
    return brev_testing::ModuleExport<F>(games_, name);
  }
  TextBuffer* Buffer() { return buffers_.New(); }
  static std::string Text(const TextBuffer* b) { return brev_testing::BufferText(b); }
  // A session on the English lexicon; the spelling module is the English module, or the one
  // the engine answers for 'Orth' "FR" when askEngine is set.
  int16_t Open(int16_t mode, bool askEngine = false) {
    GameOpenRecord record{};
    record.folder[0] = 'E';
    record.folder[1] = 'N';
    record.mode = mode;
    record.spellingModule = askEngine ? 0 : english_;
    return open_(&record);
  }
  // What a game session answers of the English words, whichever way it reaches the module:
  // word checks and hint 4.
  void ExpectEnglishAnswers(int16_t slot) {
    const struct {
      const char* word;
      int32_t known;
      const char* base;
    } words[] = {
        // "children" is stored whole (the lexicon keeps no lemma for it); the noun "making"
        // comes before the verb ("make"): the hint takes the first line.
        {"houses", 1, "house"}, {"HOUSES", 1, "house"},      {"walked", 1, "walk"},
        {"walks", 1, "walk"},   {"housez", 0, nullptr},      {"qzxvjw", 0, nullptr},
        {"house", 1, "house"},  {"happier", 1, "happy"},     {"rawness", 1, "rawness"},
        {"babies", 1, "baby"},  {"children", 1, "children"}, {"making", 1, "making"},
    };
    for (const auto& w : words) {
      EXPECT_EQ(play_(slot, kActionCheckWord, 0, w.word, Buffer()), w.known) << w.word;
      TextBuffer* base = Buffer();
      EXPECT_EQ(play_(slot, kActionHint, 4, w.word, base), w.base != nullptr ? 1 : 0) << w.word;
      if (w.base != nullptr) {
        EXPECT_EQ(Text(base), w.base) << w.word;
      }
    }
  }

  std::string dir_;
  std::vector<std::string> installation_;  // the installation as the test found it
  void* engine_ = nullptr;
  StartFn* start_ = nullptr;
  StopFn* stop_ = nullptr;
  intptr_t english_ = 0, games_ = 0;
  OpenFn* open_ = nullptr;
  ChangeFn* change_ = nullptr;
  PlayFn* play_ = nullptr;
  SolveFn* solve_ = nullptr;
  CloseFn* close_ = nullptr;
  std::set<std::string> english_words_;
  brev_testing::EngineBuffers buffers_;
};

TEST_F(LetterplayRoad, AnagramPuzzlesOfTheEnglishLexicon) {
  const int16_t slot = Open(kGameAnagram);
  ASSERT_GE(slot, 0);
  TextBuffer* puzzle = Buffer();
  ASSERT_GT(play_(slot, kPlayNewPuzzle, 7, nullptr, puzzle), 1);
  const std::vector<std::string> words = Lines(Text(puzzle));
  ASSERT_GE(words.size(), 2u);
  // The first line is the puzzle word; every answer is a word of the list with its letters.
  for (size_t i = 1; i < words.size(); ++i) {
    EXPECT_EQ(Sorted(words[i]), Sorted(words[0])) << words[i];
    EXPECT_TRUE(english_words_.count(words[i]) == 1) << words[i];
  }
  // Guesses are checked against the forms the spelling module finds for them.
  EXPECT_EQ(play_(slot, kActionCheckWord, 0, "house", Buffer()), 1);
  EXPECT_EQ(play_(slot, kActionCheckWord, 0, "hous", Buffer()), 0);
  // Letter hints on a word.
  const struct {
    int32_t hint;
    const char* word;
    const char* expected;
  } hints[] = {
      {1, "house", "1re lettre : H"},
      {2, "house", "5e lettre : E"},
      {3, "house", "2e lettre : O"},
  };
  for (const auto& h : hints) {
    TextBuffer* out = Buffer();
    EXPECT_EQ(play_(slot, kActionHint, h.hint, h.word, out), 1) << h.hint;
    EXPECT_EQ(Text(out), h.expected) << h.hint;
  }

  // Two words: no pair in both orders.
  ASSERT_EQ(change_(slot, kGameTwoWordAnagram), 0);
  TextBuffer* pairs = Buffer();
  if (play_(slot, kPlayNewPuzzle, 8, nullptr, pairs) > 0) {
    const std::vector<std::string> found = Lines(Text(pairs));
    std::set<std::string> seen(found.begin() + 1, found.end());
    for (size_t i = 1; i < found.size(); ++i) {
      const std::string swapped = found[i].substr(4) + found[i].substr(0, 4);
      if (swapped != found[i]) {
        EXPECT_EQ(seen.count(swapped), 0u) << found[i];
      }
    }
  }
  EXPECT_EQ(close_(slot), 0);
}

TEST_F(LetterplayRoad, InflectedWordsAreCheckedAndGiveTheirBaseForm) {
  const int16_t slot = Open(kGameAnagram);
  ASSERT_GE(slot, 0);
  ExpectEnglishAnswers(slot);
  EXPECT_EQ(close_(slot), 0);
}

// Without a spelling module in the record, the session asks the engine for 'Orth' "FR": in the
// installation that is the French module's stand-in, which hands the functions the English
// module also exports to it.
TEST_F(LetterplayRoad, TheGamesPlayThroughTheSpellingModuleTheEngineNames) {
  WriteScript(GamesScript("Orth FR BrevOrth.dll\n[orth forward]\nAnglomorph.dll\n"));
  const int16_t slot = Open(kGameAnagram, true);
  ASSERT_GE(slot, 0);
  TextBuffer* puzzle = Buffer();
  ASSERT_GT(play_(slot, kPlayNewPuzzle, 7, nullptr, puzzle), 1);
  // Hint 4 too: the stand-in takes BdFLwO's word writable, as the spelling modules do.
  ExpectEnglishAnswers(slot);
  ASSERT_EQ(change_(slot, kGamePatternSolver), 0);
  TextBuffer* found = Buffer();
  solve_(slot, nullptr, 0, "h?use", found);
  EXPECT_NE(Text(found).find("house"), std::string::npos) << Text(found);
  EXPECT_EQ(close_(slot), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("ifXR -13 Orth FR found"), std::string::npos);
  EXPECT_NE(log.find("Orth.forward Anglomorph.dll loaded"), std::string::npos);
  for (const char* call : {"Orth.FAWs", "Orth.SpFd", "Orth.BdFLwO"}) {
    EXPECT_NE(log.find(call), std::string::npos) << call;
  }
}

// Hint 5 over the dictionary store the build converts from WordNet.
TEST_F(LetterplayRoad, TheDefinitionHintIsWordNetsFirstGloss) {
  const std::string store = WORDNET_STORE;
  if (store.empty() || !fs::exists(store)) GTEST_SKIP() << "no WordNet store in this build";
  // The first sense of the noun, as WordNet's files give it: the gloss up to its first ';'.
  const auto firstGloss = [](const std::string& word) {
    std::ifstream index(std::string(WORDNET_DIR) + "/index.noun");
    std::string offset;
    for (std::string line; offset.empty() && std::getline(index, line);) {
      if (line.rfind(word + " ", 0) != 0) continue;
      std::istringstream fields(line);
      std::vector<std::string> f;
      for (std::string x; fields >> x;) f.push_back(x);
      // lemma pos synset_cnt p_cnt [ptr_symbol...] sense_cnt tagsense_cnt synset_offset...
      const size_t pointers = size_t(std::stoi(f[3]));
      offset = f[4 + pointers + 2];
    }
    std::ifstream data(std::string(WORDNET_DIR) + "/data.noun");
    for (std::string line; std::getline(data, line);) {
      if (line.rfind(offset + " ", 0) != 0) continue;
      std::string gloss = line.substr(line.find(" | ") + 3);
      gloss = gloss.substr(0, gloss.find(';'));
      while (!gloss.empty() && gloss.back() == ' ') gloss.pop_back();
      return gloss;
    }
    return std::string();
  };
  const std::string expected = firstGloss("house");
  ASSERT_FALSE(expected.empty());
  WriteScript(GamesScript("[dind]\nstore " + store + "\n"));
  const int16_t slot = Open(kGameAnagram);
  ASSERT_GE(slot, 0);
  TextBuffer* hint = Buffer();
  EXPECT_EQ(play_(slot, kActionHint, 5, "house", hint), 1);
  EXPECT_EQ(Text(hint), expected);
  EXPECT_EQ(play_(slot, kActionHint, 5, "qzxvjw", Buffer()), 0);
  EXPECT_EQ(close_(slot), 0);
}

TEST_F(LetterplayRoad, ThePatternSolverListsTheEnglishWords) {
  const int16_t slot = Open(kGamePatternSolver);
  ASSERT_GE(slot, 0);
  TextBuffer* found = Buffer();
  solve_(slot, nullptr, 0, "h?use", found);
  EXPECT_NE(Text(found).find("house"), std::string::npos) << Text(found);
  EXPECT_EQ(close_(slot), 0);
}

}  // namespace
