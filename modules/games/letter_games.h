// The letter games over a game lexicon: random words, the words made of a word's letters (one
// word, or two words of half its length) and the anagram puzzles built from them. A game
// lexicon is a word list whose words are stored behind a length mark: the character 96 + the
// number of letters ('+' in a stored word stands for a hyphen). Results go to the engine's
// text buffers. Engine thread; no state but the random generator, seeded once per process.
#pragma once
#include <cstdint>

struct TextBuffer;
struct WordList;

// The mark a word of that many letters is stored behind.
inline constexpr uint8_t GameLengthMark(int32_t letters) { return uint8_t(96 + letters); }

// Flags of SearchLetterWords and of the puzzles.
enum : int32_t {
  kSearchTwoWords = 1,       // two words of half the length, written one after the other
  kPuzzleLetterMask = 0xFF,  // the puzzle's letter count
  kPuzzleDedupe = 0x100,     // mode 1: drop answers equal to another under the fold
};

// The play action the puzzles serve.
inline constexpr int32_t kPlayNewPuzzle = 1;
// Attempts of a puzzle before it gives up.
inline constexpr int kPuzzleAttempts = 200;

// Appends one random word of the mark's length and its zero (nothing when the lexicon holds
// no word of that length).
void DrawRandomWord(const WordList* lexicon, uint8_t lengthMark, TextBuffer* output);
// Appends, as a line feed and a word each (the zero kept out of the length), every word made of
// exactly the letters of word that the output's text does not hold yet.
void SearchLetterWords(const WordList* lexicon, const char* word, int32_t length,
                       TextBuffer* output, int32_t flags);
// Keeps the first of the output's fixed-width entries (length + 1 bytes each) that are equal
// under the fold; answers how many are kept.
int32_t DedupeWordList(TextBuffer* output, int32_t length);
// A puzzle of the mode (1 or 6): the puzzle word, then a line feed and each answer. Answers
// the number of words of the puzzle (mode 1: with the puzzle word; mode 6: the pairs), 0 when
// none could be built. *letters receives the letter count asked.
int32_t PlayPuzzle(const WordList* lexicon, int16_t mode, int32_t action, int32_t flags,
                   const char* text, TextBuffer* output, int16_t* letters);
// True when the lexicon holds words of that many letters.
bool GameLexiconHasLength(const WordList* lexicon, int32_t letters);
