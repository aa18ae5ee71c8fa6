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
// The engine's data, runtime and temporary folders are a private folder under TMPDIR, removed
// at the end; the engine's call log is written only when --log names a file.
// Exit status as grep's: 0 nothing reported, 1 something reported, 2 usage error or failure.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/engine_records.h"
#include "interfaces/engine_services.h"
#include "interfaces/english_check.h"
#include "interfaces/english_records.h"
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
    "usage: check-demo [--dialect UK|US] [--log FILE] FILE\n"
    "Checks English text with the English module of the sample installation and prints one\n"
    "line per report: LINE:COLUMN, the word, the module's explanation and its first\n"
    "suggestions, separated by TABs. FILE is UTF-8 text, or UTF-16 with its byte-order\n"
    "mark; - reads standard input. A file that is not UTF-8 is read as Windows-1252, and\n"
    "standard error says where its first invalid sequence is.\n"
    "  --dialect UK|US  the lexicon and spelling rules (default: UK, as the preferences)\n"
    "  --log FILE       write the engine's call log to FILE\n"
    "  --help           this text\n"
    "Options may come in any order, as \"--dialect us\" or \"--dialect=us\".\n"
    "Exit status: 0 nothing reported, 1 something reported, 2 usage error or failure.\n";

struct Options {
  std::string file;
  std::string dialect = "UK";
  std::string log;
};

int UsageError(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n%s", kName, why.c_str(), kUsage);
  return kTrouble;
}

bool Fail(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", kName, why.c_str());
  return false;
}

// 0 to go on, or the exit status.
int ParseArguments(int argc, char** argv, Options* o, bool* done) {
  *done = false;
  bool haveFile = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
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

// ---- Text: the file's encoding in, Windows-1252 for the module, UTF-8 out ----

// Unicode of Windows-1252 0x80-0x9F (0 where the code page has no character).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
// A character the code page lacks: no letter, so the word around it is cut there.
constexpr char kNotInCodePage = 0x1A;
constexpr uint32_t kReplacement = 0xFFFD;

// Byte-order marks: a UTF-8 one is skipped, a UTF-16 one says how the rest is read.
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr char kUtf16LeBom[] = "\xFF\xFE";
constexpr char kUtf16BeBom[] = "\xFE\xFF";

char ToCp1252(uint32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u < 0x100)) return char(u);
  for (int k = 0; k < 32; ++k)
    if (kCp1252High[k] == u && u != 0) return char(0x80 + k);
  return kNotInCodePage;
}

uint32_t FromCp1252(uint8_t c) {
  const uint32_t u = c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
  return u != 0 ? u : kReplacement;
}

void AppendUtf8(uint32_t u, std::string* out) {
  if (u < 0x80) {
    out->push_back(char(u));
  } else if (u < 0x800) {
    out->push_back(char(0xC0 | u >> 6));
    out->push_back(char(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out->push_back(char(0xE0 | u >> 12));
    out->push_back(char(0x80 | (u >> 6 & 0x3F)));
    out->push_back(char(0x80 | (u & 0x3F)));
  } else {
    out->push_back(char(0xF0 | u >> 18));
    out->push_back(char(0x80 | (u >> 12 & 0x3F)));
    out->push_back(char(0x80 | (u >> 6 & 0x3F)));
    out->push_back(char(0x80 | (u & 0x3F)));
  }
}

std::string Cp1252ToUtf8(const char* text) {
  std::string out;
  for (const char* p = text; *p != 0; ++p) AppendUtf8(FromCp1252(uint8_t(*p)), &out);
  return out;
}

// The text as the module reads it: one Windows-1252 byte per character, every line end (LF,
// CR LF or CR alone) one '\n'; the same characters as UTF-8 for the report lines; where each
// line begins.
struct Decoded {
  std::string text;
  std::string shown;
  std::vector<uint32_t> shownAt;     // where each character begins in shown
  std::vector<uint32_t> lineStarts;  // the index of each line's first character
  bool afterCr = false;              // the last character was a CR (an LF after it is no line)

  Decoded() { lineStarts.push_back(0); }
  void Add(uint32_t u) {
    if (u == '\n' && afterCr) {
      afterCr = false;
      return;
    }
    afterCr = u == '\r';
    if (afterCr) u = '\n';
    shownAt.push_back(uint32_t(shown.size()));
    text.push_back(ToCp1252(u));
    AppendUtf8(u, &shown);
    if (u == '\n') lineStarts.push_back(uint32_t(text.size()));
  }
  // The characters [first, end) as UTF-8.
  std::string Shown(size_t first, size_t end) const {
    const size_t from = shownAt[first], to = end < shownAt.size() ? shownAt[end] : shown.size();
    return shown.substr(from, to - from);
  }
  // Line and column (from 1, in characters) of character i.
  int32_t Line(size_t i) const {
    return int32_t(std::upper_bound(lineStarts.begin(), lineStarts.end(), uint32_t(i)) -
                   lineStarts.begin());
  }
  int32_t Column(size_t i) const { return int32_t(i - lineStarts[size_t(Line(i) - 1)] + 1); }
  // Where the next character would stand, for a message about the bytes read there.
  std::string Here() const {
    return "line " + std::to_string(lineStarts.size()) + ", column " +
           std::to_string(text.size() - lineStarts.back() + 1);
  }
};

// The length of the UTF-8 sequence at p (and its character), 0 when it is not valid.
size_t Utf8Sequence(const std::string& in, size_t p, uint32_t* u) {
  const uint8_t c = uint8_t(in[p]);
  size_t n = 0;
  if (c < 0x80) {
    *u = c;
    return 1;
  }
  if ((c & 0xE0) == 0xC0) {
    *u = c & 0x1F, n = 2;
  } else if ((c & 0xF0) == 0xE0) {
    *u = c & 0x0F, n = 3;
  } else if ((c & 0xF8) == 0xF0) {
    *u = c & 0x07, n = 4;
  } else {
    return 0;
  }
  if (p + n > in.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const uint8_t b = uint8_t(in[p + k]);
    if ((b & 0xC0) != 0x80) return 0;
    *u = *u << 6 | (b & 0x3F);
  }
  static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (*u < kLeast[n] || *u > 0x10FFFF || (*u >= 0xD800 && *u <= 0xDFFF)) return 0;
  return n;
}

std::string Hex(uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

// Decodes the input: UTF-8 (after its byte-order mark, if any), UTF-16 after its byte-order
// mark, or, when it is not valid UTF-8, Windows-1252 (the module's own text), said on standard
// error with where the first invalid sequence is. False, having said why, for UTF-16 that
// breaks off.
bool Decode(const std::string& in, const std::string& name, Decoded* d) {
  const bool bigEndian = in.rfind(kUtf16BeBom, 0) == 0;
  if (bigEndian || in.rfind(kUtf16LeBom, 0) == 0) {
    const char* encoding = bigEndian ? "UTF-16BE" : "UTF-16LE";
    auto unit = [&](size_t p) {
      const uint8_t a = uint8_t(in[p]), b = uint8_t(in[p + 1]);
      return uint32_t(bigEndian ? a << 8 | b : b << 8 | a);
    };
    for (size_t p = 2; p < in.size();) {
      std::string wrong;
      uint32_t u = 0;
      if (p + 1 == in.size()) {
        wrong = "an odd last byte";
      } else if ((u = unit(p)) >= 0xDC00 && u <= 0xDFFF) {
        wrong = "a low surrogate without its high one";
      } else if (u >= 0xD800 && u <= 0xDBFF) {
        const uint32_t low = p + 3 < in.size() ? unit(p + 2) : 0;
        if (low < 0xDC00 || low > 0xDFFF) {
          wrong = "a high surrogate without its low one";
        } else {
          u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
          p += 2;
        }
      }
      if (!wrong.empty())
        return Fail(name + ": not valid " + encoding + " (it begins with its byte-order mark): " +
                    wrong + " at " + d->Here() + " (byte offset " + std::to_string(p) + ")");
      d->Add(u);
      p += 2;
    }
    return true;
  }
  const size_t from = in.rfind(kUtf8Bom, 0) == 0 ? sizeof kUtf8Bom - 1 : 0;
  for (size_t p = from; p < in.size();) {
    uint32_t u = 0;
    const size_t n = Utf8Sequence(in, p, &u);
    if (n == 0) {
      std::fprintf(stderr,
                   "%s: %s is not UTF-8: the first invalid sequence is at %s (byte offset %zu, "
                   "%s); read as Windows-1252\n",
                   kName, name.c_str(), d->Here().c_str(), p, Hex(uint8_t(in[p])).c_str());
      *d = Decoded();
      for (size_t q = from; q < in.size(); ++q) d->Add(FromCp1252(uint8_t(in[q])));
      return true;
    }
    d->Add(u);
    p += n;
  }
  return true;
}

// A paragraph: a run of non-empty lines, [start, end) of the decoded text.
struct Paragraph {
  size_t start, end;
};

std::vector<Paragraph> Paragraphs(const std::string& text) {
  std::vector<Paragraph> out;
  bool open = false;
  size_t first = 0, last = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const size_t content = text.find_first_not_of(" \t\r", start);
    if (content >= end) {
      if (open) out.push_back({first, last});
      open = false;
    } else {
      if (!open) first = start;
      open = true;
      last = end;
    }
    start = end + 1;
  }
  if (open) out.push_back({first, last});
  return out;
}

// The paragraph as the check reads it: its line breaks (and carriage returns) count as spaces,
// so that every character keeps its place.
std::string ParagraphText(const std::string& text, const Paragraph& p) {
  std::string out = text.substr(p.start, p.end - p.start);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

// ---- The engine ----

struct Engine {
  void* library = nullptr;
  EngineTestStopModule stop = nullptr;
  BufferFunction newBuffer = nullptr, freeBuffer = nullptr, clearBuffer = nullptr;
  intptr_t module = 0;
  TeVeFunction check = nullptr;
  ExplainFunction explain = nullptr;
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

// The private folders, the script, the lexicons where the module's naming looks for them and
// the preference record of the dialect.
bool Prepare(const fs::path& root, const Options& o) {
  std::error_code error;
  for (const char* sub : {"data", "run", "tmp"}) {
    fs::create_directories(root / sub, error);
    if (error) return Fail((root / sub).string() + ": " + error.message());
  }
  ::chmod((root / "run").c_str(), 0700);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
  const fs::path script = root / "script";
  {
    std::ofstream s(script);
    s << "[answers]\nGram.GrIS 1\n"
         "[siblings]\nGram EN BrevGram.dll\nTypo ** BrevTypo.dll\nMRLG EN BrevMRLG.dll\n"
         "Freq EN BrevFreq.dll\n"
         "[strings 20003]\n1 Anglais\n2 EN\n3 Anglomorph\n7 UKPDic\n";
    if (!s) return Fail(script.string() + ": cannot be written");
  }
  ::setenv("BREVORAN_ENGINE_SCRIPT", script.c_str(), 1);
  if (o.log.empty()) {
    ::unsetenv("BREVORAN_ENGINE_LOG");
  } else {
    ::setenv("BREVORAN_ENGINE_LOG", fs::absolute(o.log).c_str(), 1);
  }
  const fs::path lexicons = fs::path(CHECK_DEMO_SAMPLE) / "Lexiques";
  for (int mode : kModes) {
    const fs::path folder = root / "data" / "BrevMoteur" / "Preferences" / std::to_string(mode) /
                            "Dictionnaires personnels";
    fs::create_directories(folder, error);
    for (const char* name : {"UK Lexique", "US Lexique"}) {
      if (!fs::exists(lexicons / name))
        return Fail((lexicons / name).string() + ": no lexicon (build brev_english_lexicons)");
      fs::create_symlink(lexicons / name, folder / name, error);
      if (error) return Fail((folder / name).string() + ": " + error.message());
    }
  }
  return true;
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
      return Fail("the preferences could not be stored");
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

// An error line: word, position:code, offset, length, then possibly the alternatives.
bool ParseErrorLine(const std::string& line, Report* r) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
  if (fields.size() < 4) return false;
  const size_t colon = fields[1].find(':');
  if (colon == std::string::npos) return false;
  r->word = fields[0];
  r->code = int16_t(std::strtol(fields[1].c_str() + colon + 1, nullptr, 10));
  r->paragraphOffset = size_t(std::strtoul(fields[2].c_str(), nullptr, 10));
  r->length = size_t(std::strtoul(fields[3].c_str(), nullptr, 10));
  if (fields.size() > 4) r->extra = fields[4];
  return true;
}

// What geDi answers for a report: the explanation and the first suggestions, as UTF-8.
struct Explanation {
  std::string why, suggestions;
};

// geDi's answers by what it was given, so that a word reported again costs nothing more.
using ExplanationCache = std::map<std::string, Explanation>;

// The context geDi reads: the text from the word on, to the end of its token (an elided
// word's other part lies there); beyond it the corrections do not look.
std::string TokenFrom(const std::string& paragraph, size_t at) {
  const size_t end = paragraph.find(' ', at);
  return paragraph.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

const Explanation& Explain(const Engine& e, const Report& r, const std::string& context,
                           ExplanationCache* cache) {
  std::string key = std::to_string(r.code) + '\0' + r.word + '\0' + r.extra + '\0' + context;
  auto found = cache->find(key);
  if (found != cache->end()) return found->second;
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
  x.why = Cp1252ToUtf8(item.explanation);
  std::istringstream lines(item.corrections);
  int n = 0;
  for (std::string line; n < kSuggestions && std::getline(lines, line);) {
    if (line.empty()) continue;
    if (n++ > 0) x.suggestions += ", ";
    x.suggestions += Cp1252ToUtf8(line.c_str());
  }
  return cache->emplace(std::move(key), std::move(x)).first->second;
}

// Checks every paragraph and prints its reports; the number of reports, or -1.
long CheckAll(const Engine& e, const Decoded& d) {
  CheckRecord record{};
  record.version = kCheckVersionTypo;
  if (e.newBuffer(&record.output) < 0) return -1;
  long reports = 0;
  ExplanationCache cache;
  std::string out;
  for (const Paragraph& p : Paragraphs(d.text)) {
    const std::string text = ParagraphText(d.text, p);
    std::vector<char> span(text.begin(), text.end());
    span.push_back(0);
    e.clearBuffer(&record.output);
    record.errorCount = 0;
    uint32_t cell = e.options;
    e.check(span.data(), span.data(), int32_t(text.size()), &record, &cell, 0);
    if (record.output.data == nullptr) continue;
    std::istringstream lines(std::string(record.output.data));
    for (std::string line; std::getline(lines, line);) {
      Report r;
      if (!ParseErrorLine(line, &r) || r.paragraphOffset >= text.size()) continue;
      const size_t first = p.start + r.paragraphOffset;
      const size_t end =
          p.start + std::min(r.paragraphOffset + std::max<size_t>(r.length, 1), text.size());
      const Explanation& x = Explain(e, r, TokenFrom(text, r.paragraphOffset), &cache);
      out += std::to_string(d.Line(first)) + ":" + std::to_string(d.Column(first)) + "\t" +
             d.Shown(first, end) + "\t" + x.why + "\t" + x.suggestions + "\n";
      ++reports;
    }
    if (out.size() > (1u << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  e.freeBuffer(&record.output);
  return reports;
}

bool ReadInput(const std::string& file, std::string* text) {
  std::FILE* in = stdin;
  if (file != "-") {
    std::error_code error;
    if (fs::is_directory(file, error)) return Fail(file + ": " + std::strerror(EISDIR));
    in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return Fail(file + ": " + std::strerror(errno));
  }
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text->append(buffer, n);
  const bool failed = std::ferror(in) != 0;
  if (in != stdin) std::fclose(in);
  if (failed) return Fail((file == "-" ? "standard input" : file) + ": read error");
  return true;
}

// The engine appends each call to the log and says nothing when it cannot: whether it can is
// found out here, before the check, the file made as the engine makes it.
bool LogWritable(const std::string& log) {
  if (log.empty()) return true;
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return Fail("the call log " + log + " cannot be written: " + std::strerror(errno));
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool done = false;
  if (const int status = ParseArguments(argc, argv, &o, &done); status != 0 || done) return status;
  std::string input;
  if (!ReadInput(o.file, &input)) return kTrouble;
  Decoded text;
  if (!Decode(input, o.file == "-" ? "standard input" : o.file, &text)) return kTrouble;
  input = std::string();
  if (!LogWritable(o.log)) return kTrouble;

  const char* tmp = std::getenv("TMPDIR");
  std::string folder =
      std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/check-demo-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    const int why = errno;
    Fail(folder + ": " + std::strerror(why));
    return kTrouble;
  }
  const fs::path root = folder;
  int status = kTrouble;
  Engine e;
  if (Prepare(root, o) && Start(o, &e)) {
    const long reports = CheckAll(e, text);
    if (reports < 0) {
      Fail("the engine could not make a text buffer");
    } else {
      status = reports > 0 ? kReported : kNothingReported;
    }
    e.stop(e.module);
  }
  std::fflush(stdout);
  if (std::ferror(stdout)) {
    Fail("standard output: write error");
    status = kTrouble;
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  // The engine stays loaded until the process ends: the window system library it carries keeps
  // its classes and desktop for the life of the process.
  std::_Exit(status);
}
