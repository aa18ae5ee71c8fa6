// The English text check run as the engine runs it, for tests and measurements: loads the
// engine stand-in of an installation, starts its Anglomorph with the grammar, typography,
// exception and frequency sibling stand-ins (iDLL mode 5 then 0, sDLL), opens a check session
// with the module's oDLL and hands a Windows-1252 text file to TeVe paragraph by paragraph
// (paragraphs are separated by empty lines; the line feeds inside one become spaces). Prints
// one "E <paragraph>\t<error line>" line per error line and one "G <paragraph>\t<sentence>"
// line per sentence the grammar stand-in was handed, then "words <n> errors <n>"; the first
// line tells the option bits ("options 0x<hex>"). The grammar stand-in's table edits and the
// table after them are "M <paragraph>\t<log line>" lines, the typography stand-in's text edits
// "Y <paragraph>\t<log line>" lines; with --calls every line of the engine's call log is a
// "C <paragraph>\t<log line>" line. The call log is kept only for these lines.
//
//   english_check_driver <installation> <text file> [--grammar] [--typography] [--calls]
//                        [--options <hex>] [--script <line>]...
// The engine's data go under XDG_DATA_HOME, its script and call log under TMPDIR.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/engine_records.h"
#include "interfaces/engine_services.h"
#include "interfaces/english_check.h"
#include "interfaces/folder_walk.h"
#include "standins/engine/module_start.h"
#include "standins/engine/standin_script.h"

namespace {

namespace fs = std::filesystem;

constexpr intptr_t kEngineContext = 0x454E47;
constexpr int32_t kEnglishLanguage = 1;
constexpr uint32_t kOptionGrammar = 0x2;
constexpr uint32_t kOptionTypography = 0x20;              // the typography module over the spans
constexpr uint32_t kOptionsModules = 0x2 | 0x20 | 0x200;  // grammar, typography
constexpr int16_t kRecordVersion = 5;
constexpr int kUsage = 2;
constexpr int kFailure = 1;
// The engine's text buffers have room after the text for a typography module's insertions,
// and end in a zero; the room holds letters, so that a check reading past the text's end shows
// it.
constexpr size_t kInsertionRoom = 64;

using TeVeFunction = int16_t (*)(const char* checkFrom, char* text, int32_t length,
                                 CheckRecord* record, uint32_t* optionCell, int32_t flags);
using OpenSessionFunction = int32_t (*)(int16_t type, int16_t flags);

struct Options {
  fs::path installation, text;
  bool grammar = false;
  bool typography = false;
  bool calls = false;
  bool optionsGiven = false;
  uint32_t options = 0;
  std::vector<std::string> scriptLines;
};

bool ParseArguments(int argc, char** argv, Options* o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--grammar") {
      o->grammar = true;
    } else if (a == "--calls") {
      o->calls = true;
    } else if (a == "--typography") {
      o->typography = true;
    } else if (a == "--options" && i + 1 < argc) {
      o->options = uint32_t(std::strtoul(argv[++i], nullptr, 16));
      o->optionsGiven = true;
    } else if (a == "--script" && i + 1 < argc) {
      o->scriptLines.push_back(argv[++i]);
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) return false;
  o->installation = positional[0];
  o->text = positional[1];
  return true;
}

// Paragraphs of the text: runs of non-empty lines, their line feeds turned into spaces.
std::vector<std::string> Paragraphs(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) {
      if (!current.empty()) out.push_back(current);
      current.clear();
      continue;
    }
    if (!current.empty()) current += ' ';
    current += line;
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// The lexicon where the module looks for its dictionary in both start modes.
bool PlaceLexicon(const fs::path& installation, const fs::path& data) {
  const fs::path lexicon = installation / "Lexiques" / "US Lexique";
  std::error_code error;
  for (const char* mode : {"5", "0"}) {
    const fs::path folder = data / "BrevMoteur" / "Preferences" / mode / "Dictionnaires personnels";
    // Made as the engine makes its folders: the user's alone, whatever the umask.
    folder_walk::Way how;
    how.makeMissing = true;
    how.fromWorkingFolder = true;
    folder_walk::Refusal refusal;
    const int made = folder_walk::Open(folder.string(), how, &refusal);
    if (made < 0) {
      std::fprintf(stderr, "english_check_driver: %s cannot be made or reached\n",
                   refusal.path.c_str());
      return false;
    }
    close(made);
    fs::copy_file(lexicon, folder / "UK Lexique", fs::copy_options::overwrite_existing, error);
    if (error) {
      std::fprintf(stderr, "english_check_driver: %s: %s\n", lexicon.c_str(),
                   error.message().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArguments(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: english_check_driver <installation> <text file> [--grammar] "
                 "[--typography] [--calls] [--options <hex>] [--script <line>]...\n");
    return kUsage;
  }
  std::ifstream file(o.text, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "english_check_driver: cannot read %s\n", o.text.c_str());
    return kFailure;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* tmp = std::getenv("TMPDIR");
  if (data == nullptr || tmp == nullptr || !PlaceLexicon(o.installation, data)) return kFailure;
  const fs::path script = fs::path(tmp) / "english_check_script.txt";
  const fs::path log = fs::path(tmp) / "english_check_calls.log";
  {
    std::ofstream s(script);
    // The grammar stand-in opens its session (a refusal would turn grammar mode off).
    s << "[answers]\nGram.GrIS 1\n";
    for (const std::string& line : o.scriptLines) s << line << "\n";
    s << "[siblings]\nGram EN BrevGram.dll\nTypo ** BrevTypo.dll\nMRLG EN BrevMRLG.dll\n"
         "Freq EN BrevFreq.dll\n"
         "[strings 20003]\n1 Anglais\n2 EN\n3 Anglomorph\n7 UKPDic\n";
  }
  fs::remove(log);
  setenv(engine_standin::kScriptVariable, script.c_str(), 1);
  // The log is read only for the grammar and typography lines and the calls: a plain check of
  // a long text runs without it.
  const bool logged = o.grammar || o.typography || o.calls;
  if (logged)
    setenv(engine_standin::kLogVariable, log.c_str(), 1);
  else
    unsetenv(engine_standin::kLogVariable);

  void* engine = dlopen((o.installation / "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (engine == nullptr) {
    std::fprintf(stderr, "english_check_driver: %s\n", dlerror());
    return kFailure;
  }
  auto resolve = reinterpret_cast<EngineNameResolver>(dlsym(engine, "EngineResolveName"));
  auto start = reinterpret_cast<EngineTestStartModule>(dlsym(engine, "EngineTest_StartModule"));
  auto stop = reinterpret_cast<EngineTestStopModule>(dlsym(engine, "EngineTest_StopModule"));
  auto newBuffer = resolve != nullptr
                       ? reinterpret_cast<int32_t (*)(TextBuffer*)>(resolve(kEngineContext, "NwBP"))
                       : nullptr;
  auto freeBuffer =
      resolve != nullptr
          ? reinterpret_cast<int32_t (*)(TextBuffer*)>(resolve(kEngineContext, "FrBP"))
          : nullptr;
  auto clearBuffer =
      resolve != nullptr
          ? reinterpret_cast<int32_t (*)(TextBuffer*)>(resolve(kEngineContext, "ClBP"))
          : nullptr;
  if (start == nullptr || stop == nullptr || newBuffer == nullptr || freeBuffer == nullptr ||
      clearBuffer == nullptr) {
    std::fprintf(stderr, "english_check_driver: not an engine stand-in\n");
    return kFailure;
  }
  ModuleStartReport report{};
  const intptr_t module = start("Anglomorph.dll", kEnglishLanguage, &report);
  if (module == 0 || report.startAnswer != 0) {
    std::fprintf(stderr, "english_check_driver: Anglomorph did not start (%d %d %s)\n",
                 report.bindAnswer, report.startAnswer, report.bindError);
    return kFailure;
  }
  auto teve = reinterpret_cast<TeVeFunction>(dlsym(reinterpret_cast<void*>(module), "TeVe"));
  auto open = reinterpret_cast<OpenSessionFunction>(dlsym(reinterpret_cast<void*>(module), "oDLL"));
  if (teve == nullptr || open == nullptr) {
    std::fprintf(stderr, "english_check_driver: Anglomorph has no TeVe or oDLL\n");
    stop(module);
    return kFailure;
  }
  // The check type's own bits, without grammar and typography unless asked.
  uint32_t options = uint32_t(open(0, 0)) & ~kOptionsModules;
  if (o.optionsGiven) options = o.options;
  if (o.grammar) options |= kOptionGrammar;
  if (o.typography) options |= kOptionTypography;
  std::printf("options 0x%X\n", options);

  CheckRecord record{};
  record.version = kRecordVersion;
  newBuffer(&record.output);
  int64_t errors = 0;
  std::ifstream calls;
  const std::vector<std::string> paragraphs = Paragraphs(text);
  for (size_t p = 0; p < paragraphs.size(); ++p) {
    std::vector<char> span(paragraphs[p].begin(), paragraphs[p].end());
    span.resize(span.size() + kInsertionRoom, 'x');
    span.push_back('\0');
    clearBuffer(&record.output);
    record.errorCount = 0;
    uint32_t cell = options;
    const int16_t result =
        teve(span.data(), span.data(), int32_t(paragraphs[p].size()), &record, &cell, 0);
    errors += record.errorCount;
    if (record.output.data != nullptr) {
      std::istringstream lines(record.output.data);
      for (std::string line; std::getline(lines, line);)
        std::printf("E %zu\t%s\n", p, line.c_str());
    }
    // The sentences the grammar stand-in logged for this paragraph.
    if (logged && !calls.is_open()) calls.open(log);
    calls.clear();
    for (std::string line; logged && std::getline(calls, line);) {
      if (line.rfind("Gram.GrVe ", 0) == 0) std::printf("G %zu\t%s\n", p, line.c_str());
      if (line.rfind("Gram.edit", 0) == 0 || line.rfind("Gram.GrVe.table", 0) == 0)
        std::printf("M %zu\t%s\n", p, line.c_str());
      if (line.rfind("Typo.edit", 0) == 0) std::printf("Y %zu\t%s\n", p, line.c_str());
      if (o.calls) std::printf("C %zu\t%s\n", p, line.c_str());
    }
    if (result < 0) std::printf("R %zu\t%d\n", p, result);
  }
  std::printf("words %d errors %lld\n", record.wordCount, static_cast<long long>(errors));
  freeBuffer(&record.output);
  stop(module);
  // The engine stays loaded until the process ends, right after: the window system library it
  // carries keeps its classes and desktop for the life of the process.
  return 0;
}
