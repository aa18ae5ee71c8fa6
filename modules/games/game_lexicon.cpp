/*
 * Turns a list of words into a new word list. Each word gets its GameLengthMark prefix and has '-'
 * replaced by '+'. It is kept only if every character is above space and has a Mac OS Roman byte.
 * A set sorts the kept forms and drops duplicates, and each distinct character gets a code from 1
 * upward in byte order. The tables built from those codes go to DiCr before WdAd adds each form.
 */
#include "modules/games/game_lexicon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "modules/games/letter_games.h"
#include "modules/wordlist/word_list.h"
#include "modules/wordlist/word_list_format.h"
#include "platform/text/text_macroman.h"

namespace {

constexpr uint8_t kEntry[] = {1};

// The file keeps its tables in Mac OS Roman; 0 when the character has none.
uint8_t MacOf(uint8_t c) {
  char in = char(c), out = 0;
  if (TXT_TranslateBytes(&in, 1, &out, kTxtWinToMac) != kTxtTranslated) return 0;
  return uint8_t(out);
}

std::string Stored(const std::string& word) {
  // The mark counts the characters of the given word, so "abc-d" is stored as the mark for 5
  // followed by "abc+d".
  std::string s(1, char(GameLengthMark(int32_t(word.size()))));
  for (char c : word) s += c == '-' ? '+' : c;
  return s;
}

}  // namespace

WordList* BuildGameLexicon(const std::vector<std::string>& words, int* kept) {
  if (kept != nullptr) *kept = 0;
  std::set<std::string> stored;
  std::set<uint8_t> characters;
  for (const std::string& w : words) {
    if (w.empty() || w.size() > size_t(kGameLexiconMaxLetters)) continue;
    const std::string s = Stored(w);
    bool codable = true;
    for (char c : s) codable &= uint8_t(c) > ' ' && MacOf(uint8_t(c)) != 0;
    if (!codable) continue;
    stored.insert(s);
    for (char c : s) characters.insert(uint8_t(c));
  }
  // Codes start at 1, so the distinct characters must number fewer than kNodeCodeCount for every
  // code to fit.
  if (characters.size() >= size_t(kNodeCodeCount)) return nullptr;
  // The zeroed block maps every character that appears in no word to code 0.
  auto* block = static_cast<uint8_t*>(std::calloc(kWLTableBlockSize, 1));
  if (block == nullptr) return nullptr;
  uint8_t* charToCode = block;
  uint8_t* codeToChar = block + kCharToCodeSize;
  uint8_t* macCharToCode = block + kWLFileTablesSize;
  uint8_t* macCodeToChar = macCharToCode + kCharToCodeSize;
  uint8_t code = 1;
  for (uint8_t c : characters) {
    charToCode[c] = code;
    codeToChar[code] = c;
    macCharToCode[MacOf(c)] = code;
    macCodeToChar[code] = MacOf(c);
    ++code;
  }
  int16_t error = 0;
  WordList* list = DiCr(codeToChar, charToCode, 0, 1, 0, kWLOwnTables, 31, &error);
  // The block is freed here only when DiCr fails; on success it is left allocated for the list
  // made with kWLOwnTables.
  if (list == nullptr) {
    std::free(block);
    return nullptr;
  }
  list->flags |= kWLTablesRead;
  int count = 0;
  for (const std::string& s : stored) {
    // kept counts only adds that WdAd answers with a positive value.
    if (WdAd(list, s.c_str(), kEntry, nullptr, 0) > 0) ++count;
  }
  if (kept != nullptr) *kept = count;
  return list;
}
