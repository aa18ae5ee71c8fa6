// games_demo: an anagram game in the terminal, played by Letterplay of the sample installation
// as the engine would run it. The engine stand-in starts the English module on the
// installation's US lexicon and Letterplay; the player sees a shuffled word, types guesses
// (each checked with the spelling module, action 4), asks hints with ?1 to ?5, and gets the
// answers with an empty line. Its working folder is private (under TMPDIR) and removed at the
// end, also after a failure or an interruption.
//   games_demo [--help] SAMPLE_FOLDER [LETTERS]
// Its messages begin "games-demo:", as the script's do. What it did not write itself (arguments,
// paths, the module's letters, hints and answers) is shown escaped for the terminal.
// Exit status: 0 played, 1 a failure (its cause on standard error), 2 a usage error, 130
// interrupted.
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "platform/text/text_escape.h"
#include "standins/engine/module_start.h"
#include "standins/engine/standin_script.h"

namespace fs = std::filesystem;

namespace {

constexpr intptr_t kEngineContext = 0x454E47;
constexpr int kDefaultLetters = 7;
// Words of one letter make no puzzle. The game lexicon keeps words of up to 15 letters, and
// none of 15 has an anagram there.
constexpr int kFewestLetters = 2;
constexpr int kMostLetters = 14;
// Puzzles drawn before a length is given up.
constexpr int kDraws = 50;

constexpr char kUsage[] =
    "usage: games_demo [--help] SAMPLE_FOLDER [LETTERS]\n"
    "  Plays an anagram game with Letterplay of the sample installation in SAMPLE_FOLDER\n"
    "  (the build's \"sample\" folder). LETTERS: the puzzle's word length, 2 to 14\n"
    "  (default 7): the game's English words have at most 15 letters, and none of 15 has\n"
    "  an anagram. Answers may be typed in capitals.\n";

enum Status { kPlayed = 0, kFailed = 1, kUsageError = 2, kInterrupted = 130 };

using BufferFn = int32_t(TextBuffer*);
using OpenFn = int16_t(const GameOpenRecord*);
using PlayFn = int32_t(int16_t, int32_t, int32_t, const char*, TextBuffer*);
using CloseFn = int16_t(int16_t);

volatile sig_atomic_t g_interrupted = 0;

void Interrupt(int) { g_interrupted = 1; }

// Ctrl+C and a closed terminal end the game through its normal end, so the working folder
// goes: without SA_RESTART the pending read fails and the loop stops.
void CatchInterruptions() {
  struct sigaction action {};
  action.sa_handler = Interrupt;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

// Outside text (an argument, a path, the module's words) as the terminal shows it.
std::string Shown(const std::string& text) { return TXT_EscapeForTerminal(text); }
std::string Shown(const fs::path& path) { return TXT_EscapeForTerminal(path.string()); }

int UsageError(const std::string& message) {
  std::fprintf(stderr, "games-demo: %s\n%s", message.c_str(), kUsage);
  return kUsageError;
}

struct Arguments {
  fs::path sample;
  int letters = kDefaultLetters;
};

// kPlayed when the arguments are usable; otherwise the status to end with.
int ParseArguments(int argc, char** argv, Arguments* out) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    }
    if (arg.size() > 1 && arg[0] == '-') return UsageError("unknown option " + Shown(arg));
    words.push_back(arg);
  }
  if (words.empty()) return UsageError("the sample folder is missing");
  if (words.size() > 2) return UsageError("too many arguments");
  if (words[0].empty()) return UsageError("the sample folder is empty");
  std::error_code error;
  out->sample = fs::absolute(words[0], error).lexically_normal();
  if (error) return UsageError("cannot read the path " + Shown(words[0]));
  if (words.size() == 2) {
    const std::string& n = words[1];
    const bool digits = !n.empty() && n.size() <= 3 && std::all_of(n.begin(), n.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
    const int value = digits ? std::atoi(n.c_str()) : 0;
    if (value < kFewestLetters || value > kMostLetters) {
      return UsageError("LETTERS must be a whole number from " + std::to_string(kFewestLetters) +
                        " to " + std::to_string(kMostLetters) + ", not \"" + Shown(n) + "\"");
    }
    out->letters = value;
  }
  return kPlayed;
}

// What the game needs of the installation, named for the message when one is missing.
bool InstallationComplete(const fs::path& sample) {
  std::error_code error;
  if (!fs::is_directory(sample, error)) {
    std::fprintf(stderr, "games-demo: %s is not a folder (give the build's sample folder)\n",
                 Shown(sample).c_str());
    return false;
  }
  for (const char* part : {"BrevMoteur.dll", "Anglomorph.dll", "Letterplay.dll",
                           "Lexiques/US Lexique", "Jeux/EN/Letterplay 1"}) {
    if (!fs::is_regular_file(sample / part, error)) {
      std::fprintf(stderr,
                   "games-demo: %s holds no sample installation with the games: %s is missing "
                   "(build the targets games_demo and brev_sample)\n",
                   Shown(sample).c_str(), part);
      return false;
    }
  }
  return true;
}

// The private working folder, removed with everything in it when the demo ends.
class WorkFolder {
 public:
  bool Create() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
      std::fprintf(stderr, "games-demo: no temporary folder: %s\n", Shown(error.message()).c_str());
      return false;
    }
    std::string pattern = (base / "games-demo-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "games-demo: cannot create a folder in %s: %s\n", Shown(base).c_str(),
                   std::strerror(errno));
      return false;
    }
    path_ = pattern;
    return true;
  }
  ~WorkFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool WriteScript(const fs::path& path, const std::string& text) {
  const fs::path next = path.string() + ".next";
  std::ofstream(next) << text;
  std::error_code error;
  fs::rename(next, path, error);
  return !error;
}

// The English module finds its lexicon among the engine's personal dictionaries.
bool PrepareData(const fs::path& sample, const fs::path& data) {
  for (const char* mode : {"5", "0"}) {
    const fs::path folder = data / "BrevMoteur" / "Preferences" / mode / "Dictionnaires personnels";
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error) fs::copy_file(sample / "Lexiques" / "US Lexique", folder / "UK Lexique", error);
    if (error) {
      std::fprintf(stderr, "games-demo: cannot prepare the engine's data in %s: %s\n",
                   Shown(data).c_str(), Shown(error.message()).c_str());
      return false;
    }
  }
  return true;
}

std::vector<std::string> Lines(const TextBuffer& b) {
  std::vector<std::string> out;
  if (b.data == nullptr || b.used <= 1) return out;
  std::istringstream in(std::string(b.data, size_t(b.used - 1)));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

struct Engine {
  void* library = nullptr;
  EngineTestStartModule start = nullptr;
  EngineTestStopModule stop = nullptr;
  BufferFn* newBuffer = nullptr;
  BufferFn* freeBuffer = nullptr;
};

// The puzzle's letters in an order that spells none of the answers, where one exists (a
// word of one repeated letter has none).
std::string ShuffledLetters(const std::string& word, const std::set<std::string>& answers) {
  std::mt19937 random(std::random_device{}());
  std::string letters = word;
  for (int tries = 0; tries < 100; ++tries) {
    std::shuffle(letters.begin(), letters.end(), random);
    if (answers.count(letters) == 0) return letters;
  }
  // Few orders left: the first in sorted order that is not an answer.
  std::sort(letters.begin(), letters.end());
  do {
    if (answers.count(letters) == 0) return letters;
  } while (std::next_permutation(letters.begin(), letters.end()));
  return letters;
}

int Play(const Engine& e, int letters, intptr_t games, intptr_t english) {
  auto* open = reinterpret_cast<OpenFn*>(dlsym(reinterpret_cast<void*>(games), "GSOp"));
  auto* play = reinterpret_cast<PlayFn*>(dlsym(reinterpret_cast<void*>(games), "GPly"));
  auto* close = reinterpret_cast<CloseFn*>(dlsym(reinterpret_cast<void*>(games), "GSCl"));
  if (open == nullptr || play == nullptr || close == nullptr) {
    std::fprintf(stderr, "games-demo: Letterplay lacks its game exports\n");
    return kFailed;
  }
  GameOpenRecord record{};
  record.folder[0] = 'E';
  record.folder[1] = 'N';
  record.mode = kGameAnagram;
  record.spellingModule = english;
  const int16_t slot = open(&record);
  if (slot < 0) {
    std::fprintf(stderr, "games-demo: Letterplay opened no game session (answer %d)\n", slot);
    return kFailed;
  }
  // The module seeds the C generator with the time at its first draw, once per process: games
  // started in the same second would get the same word. A first draw made here, then a seed
  // of our own, makes each game its own.
  TextBuffer puzzle{};
  e.newBuffer(&puzzle);
  play(slot, kPlayNewPuzzle, letters, nullptr, &puzzle);
  e.freeBuffer(&puzzle);
  std::srand(std::random_device{}());
  // A draw fails when the word drawn has no anagram, as most long words have none: a few
  // more draws find one where the length has any.
  int32_t count = 0;
  std::vector<std::string> words;
  for (int draw = 0; draw < kDraws && (count <= 0 || words.empty()); ++draw) {
    puzzle = TextBuffer{};
    e.newBuffer(&puzzle);
    count = play(slot, kPlayNewPuzzle, letters, nullptr, &puzzle);
    words = Lines(puzzle);
    e.freeBuffer(&puzzle);
  }
  if (count <= 0 || words.empty()) {
    std::fprintf(stderr,
                 "games-demo: no anagram puzzle of %d letters: none of the words of that length "
                 "drawn from the English game lexicon has another word of the same letters\n",
                 letters);
    close(slot);
    return kFailed;
  }
  const std::set<std::string> answers(words.begin(), words.end());
  std::string shuffled = ShuffledLetters(words[0], answers);
  std::printf("Letters: %s  (%zu words to find; ?1 to ?5 for a hint, an empty line ends)\n",
              Shown(shuffled).c_str(), answers.size());
  std::set<std::string> found;
  for (std::string line;
       !g_interrupted && (std::printf("> "), std::fflush(stdout), std::getline(std::cin, line));) {
    if (line.empty()) break;
    // The answers are in small letters; a guess typed in capitals is the same guess.
    for (char& c : line) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    TextBuffer out{};
    e.newBuffer(&out);
    if (line.size() == 2 && line[0] == '?' && line[1] >= '1' && line[1] <= '5') {
      const int32_t hint = line[1] - '0';
      const bool given = play(slot, kActionHint, hint, words[0].c_str(), &out) != 0;
      const std::vector<std::string> text = Lines(out);
      std::printf("%s\n", given && !text.empty() ? Shown(text[0]).c_str() : "(no hint)");
    } else if (answers.count(line) != 0) {
      found.insert(line);
      std::printf("yes (%zu of %zu)\n", found.size(), answers.size());
    } else {
      const bool word = play(slot, kActionCheckWord, 0, line.c_str(), &out) == 1;
      std::printf("%s\n", word ? "a word, but not of these letters" : "not a word here");
    }
    e.freeBuffer(&out);
  }
  close(slot);
  if (g_interrupted) {
    std::printf("\n");
    return kInterrupted;
  }
  std::printf("Answers:");
  for (const std::string& w : answers) std::printf(" %s", Shown(w).c_str());
  std::printf("\n");
  return kPlayed;
}

// Starts the engine stand-in of the installation with the English module and Letterplay, and
// plays; the modules are stopped before the answer.
int StartAndPlay(const fs::path& sample, const fs::path& work, int letters) {
  const fs::path data = work / "data";
  if (!PrepareData(sample, data)) return kFailed;
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  const fs::path script = work / "script.txt";
  if (!WriteScript(script, "[strings 20003]\n1 Anglais\n2 EN\n3 Anglomorph\n7 UKPDic\n")) {
    std::fprintf(stderr, "games-demo: cannot write in %s\n", Shown(work).c_str());
    return kFailed;
  }
  ::setenv(engine_standin::kScriptVariable, script.c_str(), 1);
  ::setenv(engine_standin::kLogVariable, (work / "calls.log").c_str(), 1);
  Engine e;
  e.library = dlopen((sample / "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (e.library == nullptr) {
    std::fprintf(stderr, "games-demo: cannot load the engine of %s: %s\n", Shown(sample).c_str(),
                 Shown(std::string(dlerror())).c_str());
    return kFailed;
  }
  auto resolve = reinterpret_cast<EngineNameResolver>(dlsym(e.library, "EngineResolveName"));
  e.start = reinterpret_cast<EngineTestStartModule>(dlsym(e.library, "EngineTest_StartModule"));
  e.stop = reinterpret_cast<EngineTestStopModule>(dlsym(e.library, "EngineTest_StopModule"));
  if (resolve != nullptr) {
    e.newBuffer = reinterpret_cast<BufferFn*>(resolve(kEngineContext, "NwBP"));
    e.freeBuffer = reinterpret_cast<BufferFn*>(resolve(kEngineContext, "FrBP"));
  }
  if (e.start == nullptr || e.stop == nullptr || e.newBuffer == nullptr ||
      e.freeBuffer == nullptr) {
    std::fprintf(stderr, "games-demo: the engine of %s is not the engine stand-in\n",
                 Shown(sample).c_str());
    return kFailed;
  }
  ModuleStartReport r{};
  const intptr_t english = e.start("Anglomorph.dll", 1, &r);
  // The dictionary module over the store converted from WordNet, for hint 5.
  std::error_code error;
  const std::string store = fs::exists(GAMES_DEMO_STORE, error)
                                ? "[dind]\nstore " + std::string(GAMES_DEMO_STORE) + "\n"
                                : "";
  WriteScript(script, "[dico siblings]\nDiNd ** BrevDiNd.dll\n" + store + "[folders]\n64 " +
                          (sample / "Jeux").string() + "\n");
  const intptr_t games = english != 0 ? e.start("Letterplay.dll", 0, &r) : 0;
  int status = kFailed;
  if (games != 0) {
    status = Play(e, letters, games, english);
  } else {
    std::fprintf(stderr, "games-demo: the engine could not start %s of %s\n",
                 english == 0 ? "the English module" : "Letterplay", Shown(sample).c_str());
  }
  if (games != 0) e.stop(games);
  if (english != 0) e.stop(english);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  const int parsed = ParseArguments(argc, argv, &args);
  if (parsed < 0) return kPlayed;  // --help
  if (parsed != kPlayed) return parsed;
  if (!InstallationComplete(args.sample)) return kFailed;
  CatchInterruptions();
  WorkFolder work;
  if (!work.Create()) return kFailed;
  return StartAndPlay(args.sample, work.path(), args.letters);
}
