// games_demo: an anagram game in the terminal, played by Letterplay of the sample installation
// as the engine would run it. The engine stand-in starts the English module on the
// installation's US lexicon and Letterplay; the player sees a shuffled word, types guesses
// (each checked with the spelling module, action 4), asks hints with ?1 to ?5, and gets the
// answers with an empty line. Its working folder is made new under TMPDIR (or /tmp) through the
// folder walk (sys_output_folder.h): a TMPDIR that another user could change is refused, the
// folder and every folder in it are the user's alone (0700), everything in it is written
// relative to the folder held open, and it is removed through that descriptor at the end, also
// after a failure or a stop signal. The engine reads and writes only there: its data, the
// script, and a copy of the game lexicon it plays (the installation is never written into).
//   games_demo [--help] SAMPLE_FOLDER [LETTERS]
// Its messages begin "games-demo:", as the script's do. What it did not write itself (arguments,
// paths, the module's letters, hints and answers) is shown escaped for the terminal.
// Exit status: 0 played, 1 a failure (its cause on standard error), 2 a usage error or a
// temporary folder refused or that cannot be made, as for the other demos. Ctrl+C,
// SIGTERM or a closed terminal end the game, remove the folder, say so, and end the process by
// that signal.
#include <dlfcn.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "platform/system/sys_output_folder.h"
#include "platform/system/sys_path_native.h"
#include "platform/system/sys_signals.h"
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

enum Status { kPlayed = 0, kFailed = 1, kUsageError = 2, kNoWorkFolder = 2 };

constexpr char kName[] = "games-demo";
// The game lexicon the anagrams are drawn from, in the installation's games folder; the engine
// is given a private copy (Letterplay's data folder, mode 64, is a folder the engine writes in).
constexpr char kGameLexicon[] = "EN/Letterplay 1";
constexpr char kHintRange[] = "(hints run from ?1 to ?5)";

using BufferFn = int32_t(TextBuffer*);
using OpenFn = int16_t(const GameOpenRecord*);
using PlayFn = int32_t(int16_t, int32_t, int32_t, const char*, TextBuffer*);
using CloseFn = int16_t(int16_t);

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
  // The engine names its folders in Windows-style paths, which would split such a name and
  // lead to the folder at the split path.
  if (const std::string why = PATH_NativeRefusal(sample.string()); !why.empty()) {
    std::fprintf(stderr, "games-demo: the installation is refused: %s: %s\n", Shown(why).c_str(),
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

// The whole file at path; false with the reason in *why.
bool ReadWhole(const fs::path& path, std::string* bytes, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    *why = "cannot read " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  *bytes = text.str();
  return true;
}

// The private working folder: made new in TMPDIR (or /tmp), which no other user may change,
// and written only through the descriptor held open. False after a message.
bool MakeWorkFolder(OutputFolder* work) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string given = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  // The engine is given absolute paths into it.
  std::error_code error;
  const std::string parent = fs::absolute(given, error).string();
  std::string why;
  const OutputFolderOpen opened = work->OpenNew(error ? given : parent, "games-demo-", &why);
  if (opened == OutputFolderOpen::kOpen) return true;
  std::fprintf(stderr, "%s: %s\n", kName,
               Shown(OutputFolderMessage("the temporary folder", opened, why, given)).c_str());
  return false;
}

// Writes the file into the working folder; false after a message.
bool WriteInto(OutputFolder* work, const std::string& relative, const std::string& bytes) {
  std::string why;
  if (work->Write(relative, bytes, &why)) return true;
  std::fprintf(stderr, "%s: cannot write in %s: %s\n", kName, Shown(work->path()).c_str(),
               Shown(why).c_str());
  return false;
}

// The English module finds its lexicon among the engine's personal dictionaries; Letterplay
// finds its game lexicon in its data folder, a copy here. False after a message.
bool PrepareData(const fs::path& sample, OutputFolder* work) {
  std::string lexicon, game, why;
  if (!ReadWhole(sample / "Lexiques" / "US Lexique", &lexicon, &why) ||
      !ReadWhole(sample / "Jeux" / kGameLexicon, &game, &why)) {
    std::fprintf(stderr, "%s: %s\n", kName, Shown(why).c_str());
    return false;
  }
  for (const char* mode : {"5", "0"}) {
    const std::string folder =
        std::string("data/BrevMoteur/Preferences/") + mode + "/Dictionnaires personnels/";
    if (!WriteInto(work, folder + "UK Lexique", lexicon)) return false;
  }
  return WriteInto(work, std::string("Jeux/") + kGameLexicon, game);
}

// The standard input's lines, read as they come; a stop signal ends the wait for one.
class InputLines {
 public:
  enum Result { kLine, kEnd, kStopped };

  Result Next(std::string* line) {
    for (;;) {
      if (SYS_StopSignal() != 0) return kStopped;
      const size_t newline = pending_.find('\n');
      if (newline != std::string::npos) {
        *line = pending_.substr(0, newline);
        pending_.erase(0, newline + 1);
        return kLine;
      }
      if (ended_) {
        if (pending_.empty()) return kEnd;
        *line = pending_;
        pending_.clear();
        return kLine;
      }
      pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {SYS_StopDescriptor(), POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        ended_ = true;
        continue;
      }
      if (waits[0].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        ended_ = true;
      } else {
        pending_.append(buffer, size_t(n));
      }
    }
  }

 private:
  std::string pending_;
  bool ended_ = false;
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
  InputLines input;
  InputLines::Result read = InputLines::kEnd;
  for (std::string line;
       std::printf("> "), std::fflush(stdout), (read = input.Next(&line)) == InputLines::kLine;) {
    if (line.empty()) break;
    // The answers are in small letters; a guess typed in capitals is the same guess.
    for (char& c : line) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    if (line[0] == '?' && !(line.size() == 2 && line[1] >= '1' && line[1] <= '5')) {
      std::printf("%s\n", kHintRange);  // no word begins with it: a hint asked out of range
      continue;
    }
    TextBuffer out{};
    e.newBuffer(&out);
    if (line[0] == '?') {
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
  if (read == InputLines::kStopped) {
    std::printf("\n");  // the prompt's line ends; main says why
    return kFailed;
  }
  std::printf("Answers:");
  for (const std::string& w : answers) std::printf(" %s", Shown(w).c_str());
  std::printf("\n");
  return kPlayed;
}

// Why a module's start failed, for the message: the answers of its start (iDLL) and the first
// engine name it could not bind.
std::string StartAnswers(const ModuleStartReport& r) {
  std::string text = "its start answered " + std::to_string(r.bindAnswer);
  if (r.bindAnswer == 0) text += ", then " + std::to_string(r.startAnswer);
  if (r.bindError[0] != '\0')
    text +=
        "; missing " + Shown(std::string(r.bindError, strnlen(r.bindError, sizeof r.bindError)));
  return text;
}

// Starts the module for the language; its handle in *handle (a module loaded whose start
// failed too: it is to be stopped). False after a message when it did not start.
bool StartModule(const Engine& e, const fs::path& sample, const char* library, const char* shown,
                 int32_t language, intptr_t* handle) {
  ModuleStartReport r{};
  *handle = e.start(library, language, &r);
  if (*handle != 0 && r.startAnswer == 0) return true;
  std::fprintf(stderr, "games-demo: the engine could not start %s of %s (%s)\n", shown,
               Shown(sample).c_str(),
               *handle == 0 ? "it could not be loaded" : StartAnswers(r).c_str());
  return false;
}

// The script Letterplay starts under: the dictionary module over the store converted from
// WordNet, for hint 5, and its data folder, the private copy.
std::string GamesScript(const fs::path& folder) {
  std::error_code error;
  const std::string store = fs::exists(GAMES_DEMO_STORE, error)
                                ? "[dind]\nstore " + std::string(GAMES_DEMO_STORE) + "\n"
                                : "";
  return "[dico siblings]\nDiNd ** BrevDiNd.dll\n" + store + "[folders]\n64 " +
         (folder / "Jeux").string() + "\n";
}

// Starts the engine stand-in of the installation with the English module and Letterplay, and
// plays; the modules are stopped before the answer. The engine's folders and script are in the
// working folder, which only the user can change: the paths it is given lead there.
int StartAndPlay(const fs::path& sample, OutputFolder* work, int letters) {
  if (!PrepareData(sample, work)) return kFailed;
  const fs::path folder = work->path();
  ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  if (!WriteInto(work, "script.txt", "[strings 20003]\n1 Anglais\n2 EN\n3 Anglomorph\n7 UKPDic\n"))
    return kFailed;
  ::setenv(engine_standin::kScriptVariable, (folder / "script.txt").c_str(), 1);
  ::setenv(engine_standin::kLogVariable, (folder / "calls.log").c_str(), 1);
  if (SYS_StopSignal() != 0) return kFailed;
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
  intptr_t english = 0, games = 0;
  int status = kFailed;
  if (StartModule(e, sample, "Anglomorph.dll", "the English module", 1, &english) &&
      WriteInto(work, "script.txt", GamesScript(folder)) && SYS_StopSignal() == 0 &&
      StartModule(e, sample, "Letterplay.dll", "Letterplay", 0, &games) && SYS_StopSignal() == 0)
    status = Play(e, letters, games, english);
  if (games != 0) e.stop(games);
  if (english != 0) e.stop(english);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  SYS_IgnoreFileSizeSignal();  // a write past the file-size limit fails as any other
  Arguments args;
  const int parsed = ParseArguments(argc, argv, &args);
  if (parsed < 0) return kPlayed;  // --help
  if (parsed != kPlayed) return parsed;
  if (!InstallationComplete(args.sample)) return kFailed;
  if (!SYS_CatchStopSignals()) {
    std::fprintf(stderr, "games-demo: the stop signals cannot be caught: %s\n",
                 std::strerror(errno));
    return kFailed;
  }
  OutputFolder work;
  if (!MakeWorkFolder(&work)) return kNoWorkFolder;
  int status = StartAndPlay(args.sample, &work, args.letters);
  std::string why;
  if (!work.Remove(&why)) {
    std::fprintf(stderr, "games-demo: the temporary folder could not be removed: %s\n",
                 Shown(why).c_str());
    status = kFailed;
  }
  SYS_EndIfStopped(kName);
  return status;
}
