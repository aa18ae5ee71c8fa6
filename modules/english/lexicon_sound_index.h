// The compiler's sound-key index (-G): a phrase list whose words are the sound key of each
// source line followed by '_' and the line, with a 4-byte entry built from the line's code and
// an optional second rule; lines ending in a prefix word (" de", " à") also give the key of
// the rest followed by '+', and lines starting with '+' go under the '.' branch. The text
// check finds phrases through the same key. Used by the lexicon compiler only; engine thread.
#pragma once
#include <cstdint>
#include <string>

#include "modules/english/terminations.h"
#include "modules/wordlist/word_list.h"

constexpr int kSoundEntrySize = 4;

// Entry byte 4.
enum : uint8_t {
  kSoundEntryElision = 0x80,
  kSoundEntryFlorin = 0x20,  // the line ended in 0x83
};

// What a main-lexicon line carries for the index after its rule: "+n" (prefix count), a final
// 0x83 and "\rule" (second rule), taken off the line.
struct SoundLineExtras {
  int prefixCount = 0;
  bool florin = false;
  bool hasSecondRule = false;
  std::string secondRule;
};

// Takes the extras off the end of the line (in place).
void LEXS_TakeLineExtras(char* line, SoundLineExtras* extras);

// Builds the 4-byte entry from the line's code record. With a second rule, the word is coded
// again with that rule (callback, list and rule value as for the line); false when it is
// refused: the line gets no entry.
bool LEXS_BuildEntry(SuffixRuleCallback callback, const WordList* list, const char* word,
                     const uint8_t* record, const SoundLineExtras& extras, int32_t rule,
                     bool elisionMark, uint8_t entry[kSoundEntrySize]);

// The stored word: the key of the word, '_' and the word; a word starting with '+' (which
// needs a prefix count, then used up) is stored as '.', 'a' + n - 1, its key, '_' and the
// word without '+'. False when nothing is to be added (empty key, '+' without a count).
bool LEXS_StoredWord(const char* word, int* prefixCount, std::string* stored);

// Prefix-count results.
enum LexPrefixResult : int16_t {
  kPrefixAdded = 0,
  kPrefixBadEnding = 1,  // "Erreur fin prefixe"
  kPrefixBadCount = 2,   // "suffixe inconnu"
  kPrefixNoKey = 3,
};
// The word of the prefix entry: the key of the word without its " de" (count 1) or " à"
// (count 2 or 3), then '+'.
int16_t LEXS_PrefixWord(const char* word, int prefixCount, std::string* stored);
