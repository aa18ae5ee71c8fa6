// games_demo: an anagram game in the terminal, played by Letterplay of the sample installation
// as the engine would run it. The engine stand-in starts the English module on the
// installation's US lexicon and Letterplay; the player sees a shuffled word, types guesses
// (each checked with the spelling module, action 4), asks hints with ?1 to ?5, and gets the
// answers with an empty line. Its working folders are private and removed at the end.
//   games_demo SAMPLE_FOLDER [LETTERS]
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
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

namespace fs = std::filesystem;

namespace {

constexpr intptr_t kEngineContext = 0x454E47;

using BufferFn = int32_t(TextBuffer*);
using OpenFn = int16_t(const GameOpenRecord*);
using PlayFn = int32_t(int16_t, int32_t, int32_t, const char*, TextBuffer*);
using CloseFn = int16_t(int16_t);

struct Engine {
  void* library = nullptr;
  EngineTestStartModule start = nullptr;
  EngineTestStopModule stop = nullptr;
  BufferFn* newBuffer = nullptr;
  BufferFn* freeBuffer = nullptr;
};

std::vector<std::string> Lines(const TextBuffer& b) {
  std::vector<std::string> out;
  if (b.data == nullptr || b.used <= 1) return out;
  std::istringstream in(std::string(b.data, size_t(b.used - 1)));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

void WriteScript(const fs::path& path, const std::string& text) {
  std::ofstream(path.string() + ".next") << text;
  fs::rename(path.string() + ".next", path);
}

int Play(const Engine& e, const fs::path& sample, int letters, intptr_t games, intptr_t english) {
  auto* open = reinterpret_cast<OpenFn*>(dlsym(reinterpret_cast<void*>(games), "GSOp"));
  auto* play = reinterpret_cast<PlayFn*>(dlsym(reinterpret_cast<void*>(games), "GPly"));
  auto* close = reinterpret_cast<CloseFn*>(dlsym(reinterpret_cast<void*>(games), "GSCl"));
  if (open == nullptr || play == nullptr || close == nullptr) return 1;
  GameOpenRecord record{};
  record.folder[0] = 'E';
  record.folder[1] = 'N';
  record.mode = kGameAnagram;
  record.spellingModule = english;
  const int16_t slot = open(&record);
  if (slot < 0) {
    std::fprintf(stderr, "no game session (%d): is %s/Jeux/EN there?\n", slot, sample.c_str());
    return 1;
  }
  TextBuffer puzzle{};
  e.newBuffer(&puzzle);
  const int32_t count = play(slot, kPlayNewPuzzle, letters, nullptr, &puzzle);
  const std::vector<std::string> words = Lines(puzzle);
  e.freeBuffer(&puzzle);
  if (count <= 0 || words.empty()) {
    std::printf("no puzzle of %d letters\n", letters);
    close(slot);
    return 1;
  }
  std::string shuffled = words[0];
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(std::random_device{}()));
  const std::set<std::string> answers(words.begin(), words.end());
  std::printf("Letters: %s  (%zu words to find; ?1 to ?5 for a hint, an empty line ends)\n",
              shuffled.c_str(), answers.size());
  std::set<std::string> found;
  for (std::string line; std::printf("> "), std::fflush(stdout), std::getline(std::cin, line);) {
    if (line.empty()) break;
    TextBuffer out{};
    e.newBuffer(&out);
    if (line.size() == 2 && line[0] == '?' && line[1] >= '1' && line[1] <= '5') {
      const int32_t hint = line[1] - '0';
      const bool given = play(slot, kActionHint, hint, words[0].c_str(), &out) != 0;
      const std::vector<std::string> text = Lines(out);
      std::printf("%s\n", given && !text.empty() ? text[0].c_str() : "(no hint)");
    } else if (answers.count(line) != 0) {
      found.insert(line);
      std::printf("yes (%zu of %zu)\n", found.size(), answers.size());
    } else {
      const bool word = play(slot, kActionCheckWord, 0, line.c_str(), &out) == 1;
      std::printf("%s\n", word ? "a word, but not of these letters" : "not a word here");
    }
    e.freeBuffer(&out);
  }
  std::printf("Answers:");
  for (const std::string& w : answers) std::printf(" %s", w.c_str());
  std::printf("\n");
  close(slot);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: games_demo SAMPLE_FOLDER [LETTERS]\n");
    return 2;
  }
  const fs::path sample = argv[1];
  const int letters = argc == 3 ? std::atoi(argv[2]) : 7;
  std::string work = (fs::temp_directory_path() / "games-demo-XXXXXX").string();
  if (::mkdtemp(work.data()) == nullptr) return 1;
  const fs::path data = fs::path(work) / "data";
  // The English module finds its lexicon among the engine's personal dictionaries.
  for (const char* mode : {"5", "0"}) {
    const fs::path folder = data / "BrevMoteur" / "Preferences" / mode / "Dictionnaires personnels";
    fs::create_directories(folder);
    fs::copy_file(sample / "Lexiques" / "US Lexique", folder / "UK Lexique");
  }
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  const fs::path script = fs::path(work) / "script.txt";
  WriteScript(script, "[strings 20003]\n1 Anglais\n2 EN\n3 Anglomorph\n7 UKPDic\n");
  ::setenv(engine_standin::kScriptVariable, script.c_str(), 1);
  ::setenv(engine_standin::kLogVariable, (fs::path(work) / "calls.log").c_str(), 1);
  int status = 1;
  Engine e;
  e.library = dlopen((sample / "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (e.library != nullptr) {
    auto resolve = reinterpret_cast<EngineNameResolver>(dlsym(e.library, "EngineResolveName"));
    e.start = reinterpret_cast<EngineTestStartModule>(dlsym(e.library, "EngineTest_StartModule"));
    e.stop = reinterpret_cast<EngineTestStopModule>(dlsym(e.library, "EngineTest_StopModule"));
    if (resolve != nullptr && e.start != nullptr && e.stop != nullptr) {
      e.newBuffer = reinterpret_cast<BufferFn*>(resolve(kEngineContext, "NwBP"));
      e.freeBuffer = reinterpret_cast<BufferFn*>(resolve(kEngineContext, "FrBP"));
      ModuleStartReport r{};
      const intptr_t english = e.start("Anglomorph.dll", 1, &r);
      // The dictionary module over the store converted from WordNet, for hint 5.
      const std::string store = fs::exists(GAMES_DEMO_STORE)
                                    ? "[dind]\nstore " + std::string(GAMES_DEMO_STORE) + "\n"
                                    : "";
      WriteScript(script, "[dico siblings]\nDiNd ** BrevDiNd.dll\n" + store + "[folders]\n64 " +
                              (sample / "Jeux").string() + "\n");
      const intptr_t games = english != 0 ? e.start("Letterplay.dll", 0, &r) : 0;
      if (games != 0 && e.newBuffer != nullptr && e.freeBuffer != nullptr) {
        status = Play(e, sample, letters, games, english);
      } else {
        std::fprintf(stderr, "the engine could not start the modules of %s\n", sample.c_str());
      }
      if (games != 0) e.stop(games);
      if (english != 0) e.stop(english);
    }
  } else {
    std::fprintf(stderr, "no engine in %s: %s\n", sample.c_str(), dlerror());
  }
  std::error_code error;
  fs::remove_all(work, error);
  return status;
}
