// letterplay_lexicons: writes the game lexicons "Letterplay 1" and "Letterplay 6" of one
// language from a word file, one word a line.
//   letterplay_lexicons WORDS utf8|ascii OUT_FOLDER
// "ascii" keeps the words of 2 to 15 lower-case letters a to z; "utf8" converts each word to
// Windows-1252 and keeps those of 2 to 15 lower-case letters (accented ones, œ and æ
// included) and hyphens. Its messages begin "letterplay_lexicons:"; paths are shown escaped for
// the terminal.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/games/game_lexicon.h"
#include "modules/games/game_tables.h"
#include "modules/wordlist/word_list.h"
#include "modules/wordlist/word_list_file.h"
#include "platform/system/sys_signals.h"
#include "platform/text/text_convert.h"
#include "platform/text/text_escape.h"

namespace {

constexpr size_t kMinLetters = 2, kMaxLetters = 15;

std::string Shown(const std::string& path) { return TXT_EscapeForTerminal(path); }

bool LowerLetter(uint8_t c) {
  if (c >= 'a' && c <= 'z') return true;
  // An accented small letter: its own lower case, folding to a letter.
  const uint8_t f = GameFold(char(c));
  return c >= 0x80 && GameLower(char(c)) == c && ((f >= 'a' && f <= 'z') || f == 0x9C || f == 0xE6);
}

bool Keep(const std::string& w, bool accented) {
  if (w.size() < kMinLetters || w.size() > kMaxLetters) return false;
  for (char c : w) {
    const uint8_t u = uint8_t(c);
    if (accented ? !(LowerLetter(u) || (c == '-' && &c != &w.front())) : !(c >= 'a' && c <= 'z'))
      return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  SYS_IgnoreFileSizeSignal();  // a write past the file-size limit is reported as failed
  if (argc != 4) {
    std::fprintf(stderr, "usage: letterplay_lexicons WORDS utf8|ascii OUT_FOLDER\n");
    return 2;
  }
  const bool utf8 = std::string(argv[2]) == "utf8";
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "letterplay_lexicons: cannot read %s\n", Shown(argv[1]).c_str());
    return 1;
  }
  std::vector<std::string> words;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string word = line;
    if (utf8) {
      word.assign(line.size() + 1, '\0');
      if (TXT_Utf8ToCp1252Z(line.c_str(), word.data(), int32_t(word.size())) != 0) continue;
      word.resize(std::char_traits<char>::length(word.c_str()));
      // A character Windows-1252 lacks comes back as a byte below the space.
      bool whole = true;
      for (char c : word) whole &= uint8_t(c) >= ' ';
      if (!whole) continue;
    }
    if (Keep(word, utf8)) words.push_back(word);
  }
  int kept = 0;
  WordList* list = BuildGameLexicon(words, &kept);
  if (list == nullptr) {
    std::fprintf(stderr, "letterplay_lexicons: cannot build the lexicon of %s\n",
                 Shown(argv[1]).c_str());
    return 1;
  }
  std::filesystem::create_directories(argv[3]);
  int status = 0;
  for (int mode : {1, 6}) {
    const std::string path = std::string(argv[3]) + "/Letterplay " + std::to_string(mode);
    const std::string temporary = path + ".tmp";
    std::filesystem::remove(temporary);
    if (WL_WriteFile({nullptr, list, temporary.c_str(), 0}) != kWLWriteOk) {
      std::fprintf(stderr, "letterplay_lexicons: cannot write %s\n", Shown(path).c_str());
      status = 1;
      continue;
    }
    std::filesystem::rename(temporary, path);
  }
  DiFr(list);
  std::printf("%s: %d words\n", Shown(argv[3]).c_str(), kept);
  return status;
}
