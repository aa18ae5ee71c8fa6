// Letterplay in the sample installation, started by the engine stand-in as the engine starts
// a module (mode 5 binding every engine name, then mode 0), and its lexicons in the sample.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "modsupport/module_records.h"
#include "modules/games/game_lexicon.h"
#include "modules/games/games_test_support.h"
#include "modules/games/letter_games.h"
#include "modules/wordlist/word_list_file.h"
#include "standins/engine/module_start.h"
#include "standins/sample/sample_installation.h"

namespace {

namespace fs = std::filesystem;
using StartFn = intptr_t(const char*, int32_t, ModuleStartReport*);
using StopFn = int32_t(intptr_t);

// The engine library from the sample installation exports test entry points that start and stop a
// module as the engine does; the report then carries the bind answer, the start answer and the
// module's answer word.
TEST(LetterplayInTheSample, TheEngineStartsItWithEveryNameBound) {
  void* engine =
      dlopen((sample_installation::Folder() / "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(engine, nullptr) << dlerror();
  auto* start = reinterpret_cast<StartFn*>(dlsym(engine, "EngineTest_StartModule"));
  auto* stop = reinterpret_cast<StopFn*>(dlsym(engine, "EngineTest_StopModule"));
  ASSERT_TRUE(start != nullptr && stop != nullptr);
  ModuleStartReport report{};
  const std::string library = (sample_installation::Folder() / "Letterplay.dll").string();
  // The returned handle is nonzero on success and is passed to dlsym below as the module's library
  // handle, so the exported names are looked up in Letterplay itself.
  const intptr_t module = start(library.c_str(), 0, &report);
  ASSERT_NE(module, 0);
  EXPECT_EQ(report.bindAnswer, 0) << report.bindError;
  EXPECT_EQ(report.startAnswer, 0);
  EXPECT_EQ(report.answerWord, kAnswerGamesModule);
  // The word-list functions and the game functions are exported.
  for (const char* name : {"DiCr", "DiFr", "WdAd", "RxFd", "InWLS", "EnWLS", "RdLi", "ANPCs",
                           "GSOp", "GCgG", "GPly", "GSlv", "GSCl", "VeSi", "pDLL"}) {
    EXPECT_NE(dlsym(reinterpret_cast<void*>(module), name), nullptr) << name;
  }
  // Stopping the started module answers 1; the engine library is closed only after that.
  EXPECT_EQ(stop(module), 1);
  dlclose(engine);
}

TEST(LetterplayInTheSample, TheEnglishLexiconsHoldOnlyWordsOfTheirLength) {
  const fs::path path = sample_installation::Folder() / "Jeux" / "EN" / "Letterplay 1";
  if (!fs::exists(path)) GTEST_SKIP() << "no English word list on this machine";
  int16_t error = 0;
  // No stream is given, only the path; on failure the list is null and error holds the code shown.
  WordList* lexicon = WL_ReadFile({nullptr, path.c_str(), 0, 10, nullptr, &error});
  ASSERT_NE(lexicon, nullptr) << error;
  // Installed before the draw, the letter search and the puzzle, which all write into gamestest
  // buffers.
  gamestest::InstallBufferSlots();
  for (int letters = 2; letters <= 15; ++letters) {
    gamestest::Buffer out;
    // GameLengthMark(letters) selects the words of that length, so each draw must be exactly
    // letters bytes long, from 2 up to 15 in the last round.
    DrawRandomWord(lexicon, GameLengthMark(letters), out.get());
    EXPECT_EQ(out.text().size(), size_t(letters)) << out.text();
  }
  // A 7-letter puzzle: every answer uses the puzzle word's letters.
  gamestest::Buffer puzzle;
  // Mode 1 asks for a new 7-letter puzzle; an answer above 1 is required, and words[0] is then the
  // puzzle word.
  ASSERT_GT(PlayPuzzle(lexicon, 1, kPlayNewPuzzle, 7, nullptr, puzzle.get(), nullptr), 1);
  const std::vector<std::string> words = gamestest::Lines(puzzle.text());
  // The sorted puzzle word is the key every line must match; words[0] is in the loop too and
  // matches itself.
  std::string letters = words[0];
  std::sort(letters.begin(), letters.end());
  for (const std::string& w : words) {
    std::string sorted = w;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, letters) << w;
  }
  // Mode 6: no pair is listed in both orders.
  gamestest::Buffer pairs;
  // Mode 6 with 8 letters may find nothing, so the pairs are checked only on a positive answer.
  if (PlayPuzzle(lexicon, 6, kPlayNewPuzzle, 8, nullptr, pairs.get(), nullptr) > 0) {
    const std::vector<std::string> found = gamestest::Lines(pairs.text());
    for (size_t i = 1; i < found.size(); ++i) {
      // Each line is split after its fourth byte: "abcdefgh" gives "efghabcd", the same pair in
      // the other order.
      const std::string swapped = found[i].substr(4) + found[i].substr(0, 4);
      for (size_t j = 0; j < found.size(); ++j) {
        // Skipping i itself keeps a line whose halves are equal, such as "abababab", from failing
        // against itself.
        if (j != i) {
          EXPECT_NE(found[j], swapped);
        }
      }
    }
  }
  // Frees the lexicon WL_ReadFile made.
  DiFr(lexicon);
}

TEST(LetterplayInTheSample, TheFrenchLexiconKeepsAccentedWordsInWindows1252) {
  const fs::path path = sample_installation::Folder() / "Jeux" / "FR" / "Letterplay 1";
  if (!fs::exists(path)) GTEST_SKIP() << "no French word list on this machine";
  int16_t error = 0;
  WordList* lexicon = WL_ReadFile({nullptr, path.c_str(), 0, 10, nullptr, &error});
  ASSERT_NE(lexicon, nullptr) << error;
  gamestest::InstallBufferSlots();
  // Words are stored behind their length mark, accented letters as single bytes.
  const std::string summer = std::string(1, char(GameLengthMark(3))) + "\xE9t\xE9";
  // The stored word is found with the answer 6.
  EXPECT_EQ(RxFd(lexicon, summer.c_str(), nullptr, nullptr, nullptr, 0), 6);
  const std::string utf8 = std::string(1, char(GameLengthMark(5))) + "\xC3\xA9t\xC3\xA9";
  // The UTF-8 spelling takes five bytes and so the mark for 5; it must not be found.
  EXPECT_NE(RxFd(lexicon, utf8.c_str(), nullptr, nullptr, nullptr, 0), 6);
  // The letter search finds the French anagrams.
  gamestest::Buffer out;
  // Five letters with flags 0: single words only, unlike kSearchTwoWords.
  SearchLetterWords(lexicon, "niche", 5, out.get(), 0);
  const std::vector<std::string> words = gamestest::Lines(out.text());
  for (const char* w : {"chien", "chine", "niche"}) {
    EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w;
  }
  // Frees the French lexicon.
  DiFr(lexicon);
}

}  // namespace
