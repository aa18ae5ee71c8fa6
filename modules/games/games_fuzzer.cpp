// Outside bytes through the games: a lexicon file as WL_ReadFile accepts it through the draw,
// the letter search and a puzzle; arbitrary result text through the sort, the filter and the
// grouping; an arbitrary dictionary entry through DefinitionHint. The first byte chooses.
#include <cstdint>
#include <cstring>
#include <string>

#include "modules/games/game_sessions.h"
#include "modules/games/games_test_support.h"
#include "modules/games/letter_games.h"
#include "modules/games/solver.h"
#include "modules/wordlist/word_list_file.h"

namespace {

// Analysis sibling for the fuzzer: the result is the word's length modulo 3, so 0, 1 or 2.
uint8_t* Analyses(AnalysisRequest r) {
  *r.result = int16_t(std::strlen(r.word) % 3);
  std::memset(r.output, 0xFF, kAnalysisBufferSize);  // a count byte past the 15 held
  return r.output;
}
// Matches when the first code modulo 8 equals the asked kind; with every code 0xFF that is kind 7,
// since 255 % 8 = 7.
int16_t KindTest(int16_t, const uint8_t* codes, const int16_t* kind, int32_t) {
  return codes[0] % 8 == *kind;
}
// Writes the word itself as its base form and answers one form.
int32_t BaseForms(int16_t, char* word, int32_t, TextBuffer* out, int32_t, int32_t) {
  gamestest::A2BP(out, nullptr, reinterpret_cast<intptr_t>(word));
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gamestest::InstallBufferSlots();
  // A choice byte and at least one data byte are needed.
  if (size < 2) return 0;
  const uint8_t choice = data[0];
  const uint8_t* rest = data + 1;
  const size_t n = size - 1;
  switch (choice % 3) {
    case 0: {
      WordListMemoryStream stream(rest, n);
      int16_t error = 0;
      WordList* list = WL_ReadFile({&stream, nullptr, 0, 10, nullptr, &error});
      if (list == nullptr) return 0;
      // Letters run from 2 to 9; for choice 0x33 that is 5, with the two-word search and mode 6
      // set, but not 0x100.
      const int32_t letters = 2 + choice % 8;
      gamestest::Buffer drawn, found, puzzle;
      DrawRandomWord(list, GameLengthMark(letters), drawn.get());
      SearchLetterWords(list, "chienne", 7, found.get(), choice & 0x10 ? kSearchTwoWords : 0);
      PlayPuzzle(list, choice & 0x20 ? 6 : 1, kPlayNewPuzzle, letters | (choice & 0x40 ? 0x100 : 0),
                 nullptr, puzzle.get(), nullptr);
      DiFr(list);
      break;
    }
    case 1: {
      GameSiblings siblings{};
      siblings.gSfA = &Analyses;
      siblings.okFT = &KindTest;
      siblings.BdFLwO = &BaseForms;
      const std::string text(reinterpret_cast<const char*>(rest), n);
      gamestest::Buffer out;
      gamestest::A2BP(out.get(), nullptr, reinterpret_cast<intptr_t>(text.c_str()));
      // The choice byte is repeated in bits 8 to 15 and 24 to 31 over a low byte of 0x7F: choice 1
      // gives 0x0100017F.
      const int32_t flags = int32_t(choice) << 8 | int32_t(choice) << 24 | 0x7F;
      SortSolutions(out.get(), int32_t(n), flags);
      FilterSolutionsByCategory(siblings, out.get(), int32_t(n), flags);
      GroupSolutionsByLemma(siblings, out.get(), int32_t(n), flags);
      // The second argument runs from 1 to 9.
      DedupeWordList(out.get(), 1 + choice % 9);
      break;
    }
    default: {
      gamestest::Buffer entry, out;
      // The entry holds the raw n bytes, with no zero added after them.
      gamestest::n2BP(entry.get(), rest, int32_t(n));
      DefinitionHint(entry.get(), out.get());
      break;
    }
  }
  return 0;
}
