// check_demo: checks an English text as a user meets the check. The engine stand-in of the
// sample installation starts Anglomorph with its sibling stand-ins, hands the text to TeVe
// paragraph by paragraph (a paragraph is a run of non-empty lines; its line breaks count as
// spaces) and asks geDi for the explanation and the corrections of every report. One line per
// report goes to standard output:
//   LINE:COLUMN <TAB> WORD <TAB> EXPLANATION <TAB> FIRST SUGGESTIONS (", " between them)
// Lines and columns count from 1, columns in characters; LF, CR LF and a CR alone each end a
// line. The text is UTF-8 (its byte-order mark skipped) or UTF-16 after its byte-order mark;
// a file that is not valid UTF-8 is read as Windows-1252, the module's own text, and standard
// error says so and where the first invalid sequence is. The explanations are the
// installation's host string lists 302 and 301, printed as UTF-8.
// The text is read a paragraph at a time (check_demo_text.h), so that memory follows the
// longest paragraph, not the file; a text with a line or a paragraph longer than kLongest
// characters is refused before anything is checked.
// The engine's data, runtime and temporary folders are a private folder under TMPDIR (one that
// no other user can change, else the run is refused), made through the folder walk
// (platform/system/sys_output_folder.h), filled relative to its descriptor and removed through
// it at the end; the engine's call log is written only when --log names a file, and a log the
// engine cannot write fails the run.
// Exit status as grep's: 0 nothing reported, 1 something reported, 2 usage error or failure.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "interfaces/engine_records.h"
#include "interfaces/engine_services.h"
#include "interfaces/english_check.h"
#include "interfaces/english_records.h"
#include "modules/english/tools/check_demo_text.h"
#include "platform/system/sys_output_folder.h"
#include "platform/system/sys_signals.h"
#include "platform/text/text_escape.h"
#include "standins/engine/call_log_file.h"
#include "standins/engine/module_start.h"

namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "check-demo";
constexpr int kNothingReported = 0;
constexpr int kReported = 1;
constexpr int kTrouble = 2;

constexpr intptr_t kEngineContext = 0x434B44;
constexpr int32_t kEnglishLanguage = 1;
// Grammar and typography bits of a session's options: the demo checks spelling only.
constexpr uint32_t kOptionsModules = 0x2 | 0x20 | 0x200;
constexpr int kSuggestions = 5;
// geDi's flag: fill the corrections and the label.
constexpr int16_t kExplainCorrections = 0x1;
// The module's preference record and the dialect settings it keeps (Windows-1252 module).
constexpr uint32_t kPrefKeyOptions = 0x554B5046;  // 'UKPF'
constexpr int32_t kPrefRecordSize = 72;
constexpr int16_t kDialectSettingUk = 0;
constexpr int16_t kDialectSettingUs = 1;
// The module's start modes whose preference folders hold the lexicons.
constexpr int kModes[] = {5, 0};

using TeVeFunction = int16_t (*)(const char* checkFrom, char* text, int32_t length,
                                 CheckRecord* record, uint32_t* optionCell, int32_t flags);
using OpenSessionFunction = int32_t (*)(int16_t type, int16_t flags);
using ExplainFunction = int16_t (*)(ErrorItem* item, int16_t flags);
using BufferFunction = int32_t (*)(TextBuffer*);
using PlantFunction = int32_t (*)(uint32_t key, int32_t index, int32_t mode, const void* bytes,
                                  int32_t length);

const char kUsage[] =
    "usage: check-demo [--dialect UK|US] [--log FILE] [--] FILE\n"
    "Checks English text with the English module of the sample installation and prints one\n"
    "line per report: LINE:COLUMN, the word, the module's explanation and its first\n"
    "suggestions, separated by TABs. FILE is UTF-8 text, or UTF-16 with its byte-order\n"
    "mark; - reads standard input. A file that is not UTF-8 is read as Windows-1252, and\n"
    "standard error says where its first invalid sequence is. A line, or a paragraph (a run\n"
    "of non-empty lines), of more than 1000000 characters is refused, with the line where it\n"
    "begins; in a file, before anything is checked. Standard input, or a pipe, is read once\n"
    "and checked a paragraph at a time as it comes, none of it kept: there, what is too long\n"
    "is refused when it comes, and the text is read as Windows-1252 from the paragraph where\n"
    "it is first not UTF-8 on.\n"
    "  --dialect UK|US  the lexicon and spelling rules (default: UK, as the preferences)\n"
    "  --log FILE       append the engine's call log to FILE (made 0600); a link that\n"
    "                   another user owns or could replace, or a file of another user, is\n"
    "                   refused\n"
    "  --help           this text\n"
    "Options may come in any order, as \"--dialect us\" or \"--dialect=us\"; after --, the\n"
    "next argument is FILE even when it begins with a dash.\n"
    "Exit status: 0 nothing reported, 1 something reported, 2 usage error or failure.\n";
static_assert(check_demo::kLongest == 1000000, "the usage text states the longest paragraph");

struct Options {
  std::string file;
  std::string dialect = "UK";
  std::string log;
};

// The signal that asked the run to stop (0: none); see "Stopping" below.
std::atomic<int> g_stop{0};

// Messages name what came from outside (arguments, file names, the environment, the
// installation): each is shown escaped as a whole, so that no part of it acts on a terminal.
int UsageError(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n%s", kName, TXT_EscapeForTerminal(why).c_str(), kUsage);
  return kTrouble;
}

// Says why the run fails; false. Once a stop came, what fails is only the stop's doing, and the
// run says nothing but that it was stopped.
bool Fail(const std::string& why) {
  if (g_stop == 0) std::fprintf(stderr, "%s: %s\n", kName, TXT_EscapeForTerminal(why).c_str());
  return false;
}

// 0 to go on, or the exit status. After "--" every argument is the file ("-": standard input).
int ParseArguments(int argc, char** argv, Options* o, bool* done) {
  *done = false;
  bool haveFile = false, options = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (options && a == "--") {
      options = false;
      continue;
    }
    if (!options) {
      if (haveFile) return UsageError("one file at a time");
      o->file = a;
      haveFile = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      *done = true;
      return kNothingReported;
    }
    // "--dialect us" as well as "--dialect=US".
    std::string value;
    bool joined = false;
    if (const size_t equals = a.find('='); a.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = a.substr(equals + 1);
      a.resize(equals);
      joined = true;
    }
    if (a == "--dialect" || a == "--log") {
      if (!joined) {
        if (i + 1 >= argc) return UsageError(a + " needs a value");
        value = argv[++i];
      }
      std::string upper = value;
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (a == "--log") {
        if (value.empty()) return UsageError("--log needs a file");
        o->log = value;
      } else if (upper == "UK" || upper == "US") {
        o->dialect = upper;
      } else {
        return UsageError("unknown dialect " + value + " (UK or US)");
      }
    } else if (joined) {
      return UsageError("unknown option " + a);
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError("unknown option " + a);
    } else if (haveFile) {
      return UsageError("one file at a time");
    } else {
      o->file = a;
      haveFile = true;
    }
  }
  if (!haveFile) return UsageError("no file given");
  return 0;
}

// ---- Stopping ----

// Ctrl+C (SIGINT), SIGTERM and a terminal that closed (SIGHUP) end the run without writing
// more: whatever the run waits in gives up (an input that does not come, a FIFO that no one
// opens, an output or a call log whose reader does not read, in check-demo or in the engine),
// the run goes through its normal end, so that its private folder goes, and the signal is then
// raised again, so that whoever started the run sees how it ended. A reader that has gone (of
// standard output, or of a log that is a pipe) fails the write that meets it (EPIPE), which
// ends the run the same way, with a message.
//
// The stop signals are blocked in every thread (the engine's threads inherit the mask) and
// taken at once by a thread of their own, so that none is ever held, whatever the run is doing.
// That thread records the stop and then interrupts the main thread, which checks and calls the
// engine, with kWake (whose handler does nothing) every kWakeEvery until the run ends: a wait
// entered just after the stop came gives up too. Until a stop came, the handler restarts the
// calls it interrupts, so that a kWake sent from outside (kill -USR1) cuts no read, write or
// open short; once one came, it no longer restarts them, so that they give up.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kWake = SIGUSR1;
constexpr timespec kWakeEvery = {0, 20 * 1000 * 1000};

pthread_t g_main;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kStopSignals) sigaddset(&set, signal);
  return set;
}

void Woken(int) {}

// Sets kWake's handler: restarting the calls it interrupts, or not.
void HandleWake(bool restart) {
  struct sigaction wake {};
  wake.sa_handler = Woken;
  wake.sa_flags = restart ? SA_RESTART : 0;
  sigemptyset(&wake.sa_mask);
  ::sigaction(kWake, &wake, nullptr);
}

void* TakeStops(void*) {
  const sigset_t stops = StopSignals();
  int signal = 0;
  while (::sigwait(&stops, &signal) != 0) {
  }
  g_stop = signal;
  HandleWake(/*restart=*/false);  // from here a read, write or open that waits gives up
  for (;;) {
    ::pthread_kill(g_main, kWake);
    ::nanosleep(&kWakeEvery, nullptr);
  }
  return nullptr;
}

// Blocks the stop signals in this thread and every thread started after, and starts the thread
// that takes them; false, having said why, when it cannot be started.
bool CatchStops() {
  ::signal(SIGPIPE, SIG_IGN);
  HandleWake(/*restart=*/true);  // none came yet: an outside kWake cuts no read or write short
  const sigset_t stops = StopSignals();
  ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  g_main = ::pthread_self();
  pthread_t taker;
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  const int error = ::pthread_create(&taker, &attributes, TakeStops, nullptr);
  ::pthread_attr_destroy(&attributes);
  if (error == 0) return true;
  return Fail(std::string("the stop signals cannot be watched: ") + std::strerror(error));
}

// ---- The private folder ----

// Sets the umask for the life of the object: what is made then gets the mode asked for, whatever
// the user's own umask would take away (000 or 002 as well as 077).
class UmaskFor {
 public:
  explicit UmaskFor(mode_t mask) : was_(::umask(mask)) {}
  ~UmaskFor() { ::umask(was_); }
  UmaskFor(const UmaskFor&) = delete;
  UmaskFor& operator=(const UmaskFor&) = delete;

 private:
  mode_t was_;
};

// The run's private folder, with the engine's data, runtime and temporary folders, its script
// and the lexicons where the module's naming looks for them. It is made in TMPDIR as the folder
// walk makes a new folder (OutputFolder::OpenNew): TMPDIR, and every folder on its way, is one
// that no other user can change, so the folder is the user's and stays so, also for the engine,
// which finds its folders by name. What it holds is made relative to its descriptor, each
// folder 0700 and the script 0600, and it is removed through its descriptor.
class WorkFolder {
 public:
  // Makes it all and points the engine at it; false, having said why.
  bool Make();
  // Removes the folder with all it holds (nothing to do when it was never made); false, having
  // said why.
  bool Remove();

 private:
  // The folder at relative in it, made 0700 where missing: its descriptor (O_PATH), the
  // caller's to close, or -1 having said why.
  int OpenFolder(const std::string& relative);
  bool Failed(const std::string& relative, int error) {
    return Failed(relative + ": " + std::strerror(error));
  }
  bool Failed(const std::string& why) {
    return Fail("the temporary folder " + folder_.path() + ": " + why);
  }

  OutputFolder folder_;
};

int WorkFolder::OpenFolder(const std::string& relative) {
  std::string why;
  const int folder = folder_.OpenFolder(relative, &why);
  if (folder < 0) Failed(why);
  return folder;
}

bool WorkFolder::Make() {
  // The engine's script: the sibling modules it loads, and the English module's names.
  static constexpr char kScript[] =
      "[answers]\nGram.GrIS 1\n"
      "[siblings]\nGram EN BrevGram.dll\nTypo ** BrevTypo.dll\nMRLG EN BrevMRLG.dll\n"
      "Freq EN BrevFreq.dll\n"
      "[strings 20003]\n1 Anglais\n2 EN\n3 Anglomorph\n7 UKPDic\n";
  const char* tmp = std::getenv("TMPDIR");
  std::error_code ignored;
  // Absolute, as the engine takes its folders from the environment only so.
  const std::string parent =
      fs::absolute(tmp != nullptr && *tmp != 0 ? tmp : "/tmp", ignored).lexically_normal();
  const UmaskFor mask(077);  // the files made in it (the script) are the user's alone too
  std::string why;
  const OutputFolderOpen opened = folder_.OpenNew(parent, "check-demo-", &why);
  if (opened != OutputFolderOpen::kOpen)
    return Fail(OutputFolderMessage("the temporary folder", opened, why, parent));
  const std::string& root = folder_.path();
  for (const char* sub : {"data", "run", "tmp"}) {
    const int made = OpenFolder(sub);
    if (made < 0) return false;
    ::close(made);
  }
  if (!folder_.Write("script", kScript, &why)) return Failed(why);
  const fs::path lexicons = fs::path(CHECK_DEMO_SAMPLE) / "Lexiques";
  for (int mode : kModes) {
    const std::string relative =
        "data/BrevMoteur/Preferences/" + std::to_string(mode) + "/Dictionnaires personnels";
    const int made = OpenFolder(relative);
    if (made < 0) return false;
    for (const char* name : {"UK Lexique", "US Lexique"}) {
      std::error_code error;
      if (!fs::exists(lexicons / name, error)) {
        ::close(made);
        return Fail((lexicons / name).string() + ": no lexicon (build brev_english_lexicons)");
      }
      if (::symlinkat((lexicons / name).c_str(), made, name) != 0) {
        const int number = errno;
        ::close(made);
        return Failed(relative + "/" + name, number);
      }
    }
    ::close(made);
  }
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  ::setenv("BREVORAN_ENGINE_SCRIPT", (root + "/script").c_str(), 1);
  return true;
}

bool WorkFolder::Remove() {
  if (!folder_.IsOpen()) return true;
  std::string why;
  if (folder_.Remove(&why)) return true;
  // Said even after a stop: the folder stays behind.
  std::fprintf(stderr, "%s: the temporary folder could not be removed: %s\n", kName,
               TXT_EscapeForTerminal(why).c_str());
  return false;
}

// The engine's call log: appended to the file --log names, else none.
void PointTheLog(const Options& o) {
  if (o.log.empty()) {
    ::unsetenv("BREVORAN_ENGINE_LOG");
  } else {
    std::error_code ignored;
    ::setenv("BREVORAN_ENGINE_LOG", fs::absolute(o.log, ignored).c_str(), 1);
  }
}

// ---- The engine ----

struct Engine {
  void* library = nullptr;
  EngineTestStopModule stop = nullptr;
  BufferFunction newBuffer = nullptr, freeBuffer = nullptr, clearBuffer = nullptr;
  intptr_t module = 0;
  TeVeFunction check = nullptr;
  ExplainFunction explain = nullptr;
  EngineTestLogError logError = nullptr;
  uint32_t options = 0;
};

// The stored form of the preference record with the given dialect setting and the module's
// default options: big-endian numbers, the option words' bits reversed in each byte.
std::vector<uint8_t> StoredPreferences(int16_t dialect) {
  std::vector<uint8_t> r(kPrefRecordSize, 0);
  r[1] = 3;  // version
  r[3] = uint8_t(dialect);
  r[4] = 0xB3;  // option word 1, 0x00CD
  r[6] = 0xDC;  // option word 2, 0x003B
  return r;
}

template <typename F>
F Find(void* library, const char* name) {
  return reinterpret_cast<F>(::dlsym(library, name));
}

bool Start(const Options& o, Engine* e) {
  const fs::path path = fs::path(CHECK_DEMO_SAMPLE) / "BrevMoteur.dll";
  e->library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (e->library == nullptr) return Fail(::dlerror());
  auto resolve = Find<EngineNameResolver>(e->library, "EngineResolveName");
  auto start = Find<EngineTestStartModule>(e->library, "EngineTest_StartModule");
  auto plant = Find<PlantFunction>(e->library, "EngineTest_PlantPreference");
  e->stop = Find<EngineTestStopModule>(e->library, "EngineTest_StopModule");
  e->logError = Find<EngineTestLogError>(e->library, "EngineTest_LogError");
  if (resolve == nullptr || start == nullptr || plant == nullptr || e->stop == nullptr)
    return Fail(path.string() + ": not the engine stand-in");
  e->newBuffer = reinterpret_cast<BufferFunction>(resolve(kEngineContext, "NwBP"));
  e->freeBuffer = reinterpret_cast<BufferFunction>(resolve(kEngineContext, "FrBP"));
  e->clearBuffer = reinterpret_cast<BufferFunction>(resolve(kEngineContext, "ClBP"));
  if (e->newBuffer == nullptr || e->freeBuffer == nullptr || e->clearBuffer == nullptr)
    return Fail(path.string() + ": the engine has no text buffers");
  const std::vector<uint8_t> prefs =
      StoredPreferences(o.dialect == "US" ? kDialectSettingUs : kDialectSettingUk);
  for (int mode : kModes)
    if (plant(kPrefKeyOptions, 0, mode, prefs.data(), int32_t(prefs.size())) != 1)
      return Fail("the engine could not store the preferences in its data folder " +
                  std::string(std::getenv("XDG_DATA_HOME")) + "/BrevMoteur");
  if (g_stop != 0) return false;
  ModuleStartReport report{};
  e->module = start("Anglomorph.dll", kEnglishLanguage, &report);
  if (e->module == 0 || report.startAnswer != 0)
    return Fail("the English module did not start (iDLL answered " +
                std::to_string(report.bindAnswer) + ", " + std::to_string(report.startAnswer) +
                (report.bindError[0] != 0 ? std::string(", missing ") + report.bindError : "") +
                ")");
  void* module = reinterpret_cast<void*>(e->module);
  e->check = Find<TeVeFunction>(module, "TeVe");
  e->explain = Find<ExplainFunction>(module, "geDi");
  auto open = Find<OpenSessionFunction>(module, "oDLL");
  if (e->check == nullptr || e->explain == nullptr || open == nullptr)
    return Fail("the English module lacks TeVe, geDi or oDLL");
  // The options of an ordinary check (type 0) from the user's preferences.
  e->options = uint32_t(open(0, 0)) & ~kOptionsModules;
  return true;
}

// ---- Reports ----

struct Report {
  size_t paragraphOffset = 0, length = 0;
  int16_t code = 0;
  std::string word;   // as the check gave it (Windows-1252)
  std::string extra;  // the alternatives that follow some lines
};

// A number at the start of text (0 without one).
template <typename T>
T NumberAt(std::string_view text) {
  T value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// An error line: word, position:code, offset, length, then possibly the alternatives.
bool ParseErrorLine(std::string_view line, Report* r) {
  std::string_view fields[5];
  size_t n = 0;
  for (size_t from = 0; n < 5;) {
    const size_t tab = line.find('\t', from);
    fields[n++] = line.substr(from, tab == std::string_view::npos ? tab : tab - from);
    if (tab == std::string_view::npos) break;
    from = tab + 1;
  }
  if (n < 4) return false;
  const size_t colon = fields[1].find(':');
  if (colon == std::string_view::npos) return false;
  r->word.assign(fields[0]);
  r->code = NumberAt<int16_t>(fields[1].substr(colon + 1));
  r->paragraphOffset = NumberAt<size_t>(fields[2]);
  r->length = NumberAt<size_t>(fields[3]);
  r->extra.assign(n > 4 ? fields[4] : std::string_view());
  return true;
}

// What geDi answers for a report, as UTF-8 and as printed: the explanation, a TAB and the
// first suggestions. One string, since thousands are kept.
struct Explanation {
  std::string text;
};

// The apostrophes that join an elided word to the next.
constexpr char kApostrophes[] = "'\x92\xB4";

// Where the context geDi reads ends, for the words of one paragraph. geDi reads the text from
// the word on, to the end of its token (an elided word's other part lies there), and of that
// only the part up to and with the first apostrophe; beyond it the corrections do not look.
// So the context of a word ends after the first apostrophe of its token, or, without one, with
// the word itself. What a scan found is kept, so that the reports of one unbroken run, which
// come in order, cost the run's length once, not once each.
class ContextEnds {
 public:
  explicit ContextEnds(const std::string& text) : text_(text) {}

  // The end of the context of the word of `length` characters at `at`.
  size_t End(size_t at, size_t length) {
    const size_t token = Next(at, " ", &space_);
    const size_t apostrophe = Next(at, kApostrophes, &apostrophe_);
    if (apostrophe < token) return apostrophe + 1;
    return std::min(at + std::max<size_t>(length, 1), token);
  }

 private:
  // A scan from `from` that found `found` (or the text's end): nothing it looked for lies in
  // between.
  struct Scan {
    size_t from = std::string::npos, found = 0;
  };
  size_t Next(size_t at, const char* any, Scan* s) {
    if (s->from == std::string::npos || at < s->from || at > s->found) {
      const size_t found = text_.find_first_of(any, at);
      s->from = at;
      s->found = found == std::string::npos ? text_.size() : found;
    }
    return s->found;
  }

  const std::string& text_;
  Scan space_, apostrophe_;
};

// What the corrections read of the context: for a word elided from the next, the context up
// to and with the apostrophe that joins them (none when the context begins with it); the
// punctuation after a word is not read.
std::string_view ElidedPart(std::string_view context) {
  const size_t apostrophe = context.find_first_of(kApostrophes);
  return apostrophe == std::string_view::npos || apostrophe == 0
             ? std::string_view()
             : context.substr(0, apostrophe + 1);
}

// geDi's answers by what decides them (the code, the word, its alternatives and an elided
// word's part before the apostrophe), so that a word reported again, whatever follows it,
// costs nothing more. Emptied when it holds kCachedExplanations answers or kCachedBytes bytes,
// so that a text of ever new misspellings, or of long ones, does not grow it without end. The
// bound keeps the run's peak within hunspell's; twice as many answers save about a tenth of the
// time on varied text, for a tenth more memory.
struct ExplanationCache {
  std::map<std::string, Explanation, std::less<>> answers;
  size_t bytes = 0;
  std::string key;  // the key looked up, kept for its room
};
constexpr size_t kCachedExplanations = 8192;
constexpr size_t kCachedBytes = size_t(2) << 20;

const Explanation& Explain(const Engine& e, const Report& r, std::string_view context,
                           ExplanationCache* cache) {
  std::string& key = cache->key;
  char code[8];
  key.assign(code, size_t(std::to_chars(code, code + sizeof code, r.code).ptr - code));
  key.append(1, '\0').append(r.word).append(1, '\0').append(r.extra).append(1, '\0');
  key += ElidedPart(context);
  auto found = cache->answers.find(key);
  if (found != cache->answers.end()) return found->second;
  if (cache->answers.size() >= kCachedExplanations || cache->bytes >= kCachedBytes) {
    cache->answers.clear();
    cache->bytes = 0;
  }
  std::vector<char> word(r.word.begin(), r.word.end());
  word.push_back(0);
  std::vector<char> text(context.begin(), context.end());
  text.push_back(0);
  std::vector<char> extra(r.extra.begin(), r.extra.end());
  extra.push_back(0);
  ErrorItem item{};
  item.errorCode = r.code;
  item.word = word.data();
  item.context = text.data();
  item.extra = r.extra.empty() ? nullptr : extra.data();
  e.explain(&item, kExplainCorrections);
  item.explanation[kErrorItemTextSize - 1] = 0;
  item.corrections[kErrorItemTextSize - 1] = 0;
  Explanation x;
  x.text = check_demo::Cp1252ToUtf8(item.explanation) + "\t";
  std::istringstream lines(item.corrections);
  int n = 0;
  for (std::string line; n < kSuggestions && std::getline(lines, line);) {
    if (line.empty()) continue;
    if (n++ > 0) x.text += ", ";
    x.text += check_demo::Cp1252ToUtf8(line.c_str());
  }
  x.text.shrink_to_fit();
  cache->bytes += key.size() + x.text.size();
  return cache->answers.emplace(key, std::move(x)).first->second;
}

// Why the call log cannot be written, as the user is told.
std::string LogProblem(const std::string& log, int error) {
  const char* why = error == engine_standin::kLogLink
                        ? "it is reached through a link that another user owns or could replace"
                    : error == engine_standin::kLogWay
                        ? "it is reached through a folder that another user owns or could change"
                    : error == engine_standin::kLogOtherUsers ? "it belongs to another user"
                    : error == engine_standin::kLogOtherNames
                        ? "it is a file with other names (hard links), perhaps one of yours"
                        : std::strerror(error);
  return "the call log " + log + " cannot be written: " + why;
}

// Says so when the engine could not write its call log: a run whose log is not whole fails.
bool LogWritten(const Engine& e, const Options& o) {
  const int error = e.logError != nullptr ? e.logError() : 0;
  if (error == 0) return true;
  return Fail(LogProblem(o.log, error));
}

// The state of a check over the paragraphs of a text.
struct Checking {
  CheckRecord record{};
  ExplanationCache cache;
  std::string out;  // report lines not yet written
  long reports = 0;
  bool failed = false;
};

// Writes the report lines kept; false, having said why, when standard output refuses them (its
// reader has gone: the run stops).
bool WriteOut(Checking* c) {
  const bool written = std::fwrite(c->out.data(), 1, c->out.size(), stdout) == c->out.size() &&
                       std::fflush(stdout) == 0;
  const int error = errno;
  c->out.clear();
  if (written || g_stop != 0) return written;
  c->failed = true;
  return Fail(std::string("standard output cannot be written: ") + std::strerror(error));
}

// Checks one paragraph and adds its report lines; false when the run is to stop.
bool CheckParagraph(const Engine& e, const Options& o, check_demo::Paragraph& p, Checking* c) {
  // The check reads the paragraph's line breaks as spaces, so that every character keeps its
  // place; it writes into the text only for a while, restoring it.
  std::string& text = p.text;
  for (size_t k = 1; k < p.lineStarts.size(); ++k) text[p.lineStarts[k] - 1] = ' ';
  text.push_back(0);
  e.clearBuffer(&c->record.output);
  c->record.errorCount = 0;
  uint32_t cell = e.options;
  e.check(text.data(), text.data(), int32_t(text.size() - 1), &c->record, &cell, 0);
  text.pop_back();
  const char* output = c->record.output.data;
  ContextEnds ends(text);
  Report r;
  for (const char* line = output; line != nullptr && *line != 0;) {
    const char* lf = std::strchr(line, '\n');
    const std::string_view view(line, lf != nullptr ? size_t(lf - line) : std::strlen(line));
    line = lf != nullptr ? lf + 1 : nullptr;
    if (!ParseErrorLine(view, &r) || r.paragraphOffset >= text.size()) continue;
    const size_t first = r.paragraphOffset;
    const size_t end = std::min(first + std::max<size_t>(r.length, 1), text.size());
    const Explanation& x = Explain(
        e, r, std::string_view(text).substr(first, ends.End(first, r.length) - first), &c->cache);
    uint64_t lineNumber = 0;
    size_t column = 0;
    p.Place(first, &lineNumber, &column);
    // The word is the text's: escaped as messages are, so that a report is one line and never
    // acts on a terminal.
    c->out += std::to_string(lineNumber) + ":" + std::to_string(column) + "\t" +
              TXT_EscapeForTerminal(p.Shown(first, end)) + "\t" + x.text + "\n";
    ++c->reports;
  }
  if (c->out.size() > (1u << 16) && !WriteOut(c)) return false;
  if (!LogWritten(e, o)) c->failed = true;
  return !c->failed && g_stop == 0;
}

// Checks every paragraph and prints its reports; the number of reports, or -1 having said why.
long CheckAll(const Engine& e, const Options& o, check_demo::Input* input) {
  Checking c;
  c.record.version = kCheckVersionTypo;
  if (e.newBuffer(&c.record.output) < 0) {
    Fail("the engine could not make a text buffer");
    return -1;
  }
  std::string why;
  const bool read =
      input->ForEachParagraph([&](check_demo::Paragraph& p) { return CheckParagraph(e, o, p, &c); },
                              [](const std::string& notice) { Fail(notice); }, &why);
  // After a stop nothing more is written: standard output's reader may be the one not reading.
  if (!c.failed && g_stop == 0) WriteOut(&c);
  e.freeBuffer(&c.record.output);
  if (g_stop != 0) return -1;
  if (!read) Fail(why);
  return read && !c.failed ? c.reports : -1;
}

// The call log as check-demo holds it open for the whole run, so that a FIFO's reader does not
// see its end before the engine writes (-1: none).
int g_log = -1;

// The engine appends each call to the log and says nothing when it cannot: whether it can is
// found out here, before the check, the file opened as the engine opens it (call_log_file.h),
// and from the engine after each paragraph (a device that refuses writes, a disk that fills).
// Here, before the run begins, a FIFO of the user's that no one reads yet is waited for, until
// its reader comes or a stop; once the run has begun, the engine never waits for a reader, and
// a log whose reader has gone fails the run.
bool LogWritable(const std::string& log) {
  if (log.empty()) return true;
  g_log = engine_standin::OpenCallLog(log.c_str(), true, /*waitForReader=*/true);
  if (g_log < 0 && g_stop == 0) return Fail(LogProblem(log, errno));
  return g_log >= 0;
}

// Ends the process with status, or, when a signal asked the run to stop, by that signal, without
// writing more to standard output (what is kept for it is dropped).
[[noreturn]] void End(int status) {
  const int stop = g_stop;
  if (stop == 0) {
    std::fflush(stdout);
    std::_Exit(status);
  }
  std::fprintf(stderr, "%s: stopped by %s\n", kName, SYS_StopSignalName(stop));
  ::signal(stop, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, stop);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(stop);
  std::_Exit(128 + stop);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool done = false;
  if (const int status = ParseArguments(argc, argv, &o, &done); status != 0 || done) return status;
  if (!CatchStops()) return kTrouble;
  check_demo::Input input;
  input.StopWhen(&g_stop);
  std::string notice, why;
  if (!input.Open(o.file, &why)) {
    Fail(why);
    End(kTrouble);
  }
  const bool surveyed = input.Survey(&notice, &why);
  if (!notice.empty()) Fail(notice);
  if (!surveyed) Fail(why);
  if (!surveyed || g_stop != 0 || !LogWritable(o.log)) End(kTrouble);

  WorkFolder work;
  int status = kTrouble;
  if (work.Make()) {
    PointTheLog(o);
    Engine e;
    if (g_stop == 0 && Start(o, &e)) {
      if (g_stop == 0 && LogWritten(e, o)) {
        const long reports = CheckAll(e, o, &input);
        if (reports >= 0) status = reports > 0 ? kReported : kNothingReported;
      }
      e.stop(e.module);
    }
    if (g_stop == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout)) && status != kTrouble) {
      Fail(std::string("standard output cannot be written: ") + std::strerror(errno));
      status = kTrouble;
    }
  }
  if (!work.Remove()) status = kTrouble;
  // The engine stays loaded until the process ends: the window system library it carries keeps
  // its classes and desktop for the life of the process.
  End(status);
}
