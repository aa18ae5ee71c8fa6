// The French spelling module stand-in ('Orth' "FR"): the sixteen exports the dictionary and
// games modules call (interfaces/orth_module.h), over the store the dictionary service opens:
// the "[orth]" section of the file named in DiSv's open record. Every call is recorded in
// the engine's call log ("Orth.<export> ..."). ifDL(52) answers the dialect number of the
// script's "Orth.ifDL.52" lines, else 1; other codes answer "Orth.ifDL.<code>", else 0.
//
// The functions the English module also exports (SpFd, FAWs, gSfA, gSfG, gSfC, BdFLwO, BdAL,
// SMfFL, DiSv) are served here over the store for now; forwarding them to Anglomorph's
// exports is the next step (OrthForwarding below names the seam).
//
// The stand-in counts calls in progress: a caller that serialises its calls never makes it
// see two at once. Test API: OrthTest_MostAtOnce(), OrthTest_Reset().
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "interfaces/dictionary_module.h"
#include "interfaces/engine_services.h"
#include "interfaces/orth_module.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace orth_standin {
namespace {

constexpr int16_t kServiceDone = 0;
constexpr int16_t kServiceBadRequest = 1;
constexpr int16_t kServiceOpenFailed = 3;
constexpr int16_t kServiceNotOpen = 6;
constexpr int32_t kDefaultDialect = 1;
constexpr int32_t kNotOpen = -1;

struct Entry {
  std::string head, nature, code, key;
  std::vector<std::string> synonyms;
  std::string Line() const { return head + "\t" + nature + "\t" + code + "\t" + key; }
};

// One dictionary of the service: added, then opened on a store.
struct Dictionary {
  bool open = false;
  std::vector<Entry> entries;  // sorted by head
};

std::mutex g_lock;
std::map<int16_t, Dictionary> g_dictionaries;
int16_t g_next = 1;
size_t g_draw = 0;

std::atomic<int> g_inProgress{0};
std::atomic<int> g_mostAtOnce{0};

// Counts one call in progress for its duration; the short pause lets calls that are not
// serialised meet.
class InProgress {
 public:
  InProgress() {
    const int now = ++g_inProgress;
    int most = g_mostAtOnce.load();
    while (now > most && !g_mostAtOnce.compare_exchange_weak(most, now)) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  ~InProgress() { --g_inProgress; }
};

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = line.find(separator, start);
    parts.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The POSIX path of a path in the system's form ("Z:\\dir\\file"; Z: is the root); other
// drives are not served. A POSIX path is taken as it is.
std::string NativePath(const char* path) {
  std::string p = path;
  if (p.size() >= 3 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':' && p[2] == '\\') {
    p = p.substr(2);
    for (char& c : p) {
      if (c == '\\') c = '/';
    }
  }
  return p.empty() || p[0] != '/' ? std::string() : p;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

bool ReadStore(const char* path, std::vector<Entry>* entries) {
  if (path == nullptr || *path == 0) return false;
  const std::string native = NativePath(path);
  if (native.empty()) return false;
  std::ifstream in(native);
  if (!in) return false;
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      inSection = line == "[orth]";
      continue;
    }
    if (!inSection || line.empty() || line[0] == '#') continue;
    std::vector<std::string> c = Split(line, '\t');
    if (c.size() < 4) continue;
    Entry e{c[0], c[1], c[2], c[3], {}};
    if (c.size() > 4 && !c[4].empty()) e.synonyms = Split(c[4], ',');
    entries->push_back(e);
  }
  std::stable_sort(entries->begin(), entries->end(),
                   [](const Entry& a, const Entry& b) { return Lower(a.head) < Lower(b.head); });
  return true;
}

// The open dictionary of a session, or null. Under g_lock.
const Dictionary* OpenDictionary(int16_t session) {
  auto it = g_dictionaries.find(session);
  return it != g_dictionaries.end() && it->second.open ? &it->second : nullptr;
}

void Append(TextBuffer* out, const std::string& text) {
  if (out == nullptr) return;
  using AppendFn = int32_t (*)(TextBuffer*, const void*, int32_t);
  // Text buffers belong to the engine: appended through its n2BP.
  static AppendFn append = [] {
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&Split), &self);
    std::string folder = self.dli_fname != nullptr ? self.dli_fname : "";
    folder = folder.substr(0, folder.rfind('/') + 1);
    void* engine = dlopen((folder + "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
    return engine != nullptr ? reinterpret_cast<AppendFn>(dlsym(engine, "n2BP")) : nullptr;
  }();
  if (append != nullptr) append(out, text.data(), int32_t(text.size()));
}

void CopyOut(char* out, int32_t size, const std::string& text) {
  if (out == nullptr || size <= 0) return;
  size_t n = std::min(text.size(), size_t(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// Column (from 1) of line `line` (from 1) of a list text.
std::string ListColumn(const char* listText, int32_t line, size_t column) {
  if (listText == nullptr || line < 1) return "";
  std::vector<std::string> lines = Split(listText, '\n');
  if (size_t(line) > lines.size()) return "";
  std::vector<std::string> c = Split(lines[size_t(line) - 1], '\t');
  return column >= 1 && column <= c.size() ? c[column - 1] : "";
}

}  // namespace
}  // namespace orth_standin

using engine_standin::Args;
using engine_standin::LogCall;
using orth_standin::g_lock;
using orth_standin::InProgress;

// The seam of the forwarding to Anglomorph's exports: the script will name which library
// answers 'Orth' in which dialect; until then every export is served over the store.
extern "C" STANDIN_API int32_t OrthForwarding() { return 0; }

extern "C" STANDIN_API intptr_t ifDL(int16_t code, int32_t kind, intptr_t buffer) {
  InProgress busy;
  engine_standin::Answer a = engine_standin::CallSelector(
      "Orth.ifDL", code, "Orth.ifDL" + Args({code, kind, buffer != 0}));
  if (!a.scripted && code == orth::kInfoDialect) return orth_standin::kDefaultDialect;
  return a.value;
}

extern "C" STANDIN_API int16_t DiSv(int16_t session, int16_t selector, DictServiceRecord* record) {
  InProgress busy;
  LogCall("Orth.DiSv" + Args({session, selector}));
  using namespace orth_standin;
  std::lock_guard<std::mutex> hold(g_lock);
  switch (selector) {
    case kDicoServiceAdd:
      if (record == nullptr || std::memcmp(record->tag, "iDLL", 4) != 0) return kServiceBadRequest;
      record->index = g_next++;
      g_dictionaries[record->index] = Dictionary{};
      return kServiceDone;
    case kDicoServiceOpen: {
      auto it = g_dictionaries.find(session);
      if (it == g_dictionaries.end() || record == nullptr) return kServiceBadRequest;
      std::vector<Entry> entries;
      const char* path = (record->bits & kDicoServiceUseNames) != 0 ? record->mainName : nullptr;
      if (!ReadStore(path, &entries)) return kServiceOpenFailed;
      it->second.entries = std::move(entries);
      it->second.open = true;
      return kServiceDone;
    }
    case kDicoServiceClose: {
      auto it = g_dictionaries.find(session);
      if (it == g_dictionaries.end()) return kServiceBadRequest;
      // A dictionary that never opened is given back whole; an open one is closed.
      if (!it->second.open) {
        g_dictionaries.erase(it);
        return kServiceNotOpen;
      }
      it->second = Dictionary{};
      return kServiceDone;
    }
    default: return kServiceBadRequest;
  }
}

extern "C" STANDIN_API int32_t BdFLwO(int16_t session, const char* word, int32_t code,
                                      TextBuffer* out, int32_t options, int32_t) {
  InProgress busy;
  LogCall(std::string("Orth.BdFLwO ") + (word != nullptr ? word : "null") + Args({code, options}));
  using namespace orth_standin;
  std::lock_guard<std::mutex> hold(g_lock);
  const Dictionary* d = OpenDictionary(session);
  if (d == nullptr) return kNotOpen;
  if (word == nullptr) return 0;
  int32_t n = 0;
  for (const Entry& e : d->entries) {
    if (Lower(e.head) != Lower(word)) continue;
    if (code > 0 && std::strtol(e.code.c_str(), nullptr, 16) != code) continue;
    Append(out, e.Line() + "\n");
    ++n;
  }
  return n;
}

extern "C" STANDIN_API int32_t BdAL(int16_t session, const char* word, EngineList*,
                                    EngineList* neighbours, int32_t options, int32_t,
                                    int32_t* outLine) {
  InProgress busy;
  LogCall(std::string("Orth.BdAL ") + (word != nullptr ? word : "null") + Args({options}));
  using namespace orth_standin;
  using AddLineFn = int32_t (*)(EngineList*, const char*);
  static AddLineFn addLine = [] {
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&Split), &self);
    std::string folder = self.dli_fname != nullptr ? self.dli_fname : "";
    folder = folder.substr(0, folder.rfind('/') + 1);
    void* engine = dlopen((folder + "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
    return engine != nullptr ? reinterpret_cast<AddLineFn>(dlsym(engine, "kADiL")) : nullptr;
  }();
  std::lock_guard<std::mutex> hold(g_lock);
  const Dictionary* d = OpenDictionary(session);
  if (d == nullptr || word == nullptr || neighbours == nullptr || addLine == nullptr) {
    return kNotOpen;
  }
  int32_t line = 0, at = 0;
  for (const Entry& e : d->entries) {
    addLine(neighbours, e.Line().c_str());
    ++line;
    if (at == 0 && Lower(e.head) >= Lower(word)) at = line;
  }
  if (outLine != nullptr) *outLine = at != 0 ? at : line;
  return 0;
}

extern "C" STANDIN_API void BTSwO(char* term, char* nature, char* scratch, const char* entryLine,
                                  uint8_t letter, int32_t mode) {
  InProgress busy;
  LogCall("Orth.BTSwO" + Args({letter, mode}));
  const std::string line = entryLine != nullptr ? entryLine : "";
  std::vector<std::string> c = orth_standin::Split(line.substr(0, line.find('\n')), '\t');
  orth_standin::CopyOut(term, orth::kLabelSize, c[0]);
  orth_standin::CopyOut(nature, orth::kLabelSize,
                        c.size() > 1 && !c[1].empty() ? c[1].substr(1) : "");
  orth_standin::CopyOut(scratch, orth::kLabelSize, "");
}

extern "C" STANDIN_API int16_t SyEE(int16_t session, intptr_t, const char* listText, int16_t line,
                                    char* outKey, char* outLetter, int16_t index) {
  InProgress busy;
  LogCall("Orth.SyEE" + Args({session, line, index}));
  using namespace orth_standin;
  const std::string key = ListColumn(listText, line, 4);
  std::lock_guard<std::mutex> hold(g_lock);
  const Dictionary* d = OpenDictionary(session);
  if (d == nullptr || index < 1) return 0;
  for (const Entry& e : d->entries) {
    if (e.key != key) continue;
    if (size_t(index) > e.synonyms.size()) return 0;
    CopyOut(outKey, orth::kKeySize, e.synonyms[size_t(index) - 1]);
    if (outLetter != nullptr) *outLetter = char('a' + index - 1);
    return 1;
  }
  return 0;
}

extern "C" STANDIN_API int16_t SyFE(const char*, int16_t line, const char*, int16_t mode,
                                    uint16_t* mask1, uint16_t* mask2, int32_t) {
  InProgress busy;
  LogCall("Orth.SyFE" + Args({line, mode}));
  if (mask1 != nullptr) *mask1 = 0xFFFF;
  if (mask2 != nullptr) *mask2 = 0xFFFF;
  return 0;
}

extern "C" STANDIN_API int16_t FAWs(int16_t session, const char* word, FormsRequest* request,
                                    int32_t, int32_t options) {
  InProgress busy;
  LogCall(std::string("Orth.FAWs ") + (word != nullptr ? word : "null") + Args({options}));
  using namespace orth_standin;
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_dictionaries.count(session) == 0) return -1;
  const Dictionary* d = OpenDictionary(session);
  if (d == nullptr) return -3;
  if (request == nullptr || word == nullptr) return 0;
  std::string heads = "\n";
  for (const Entry& e : d->entries) {
    if (Lower(e.head) == Lower(word)) heads += e.head + "\n";
  }
  for (TextBuffer* b : {request->beginning, request->forms, request->variants}) Append(b, heads);
  return 0;
}

extern "C" STANDIN_API char AlGc(const char* listText, int16_t line) {
  InProgress busy;
  LogCall("Orth.AlGc" + Args({line}));
  const std::string nature = orth_standin::ListColumn(listText, line, 2);
  return nature.empty() ? 0 : nature[0];
}

extern "C" STANDIN_API char* gSfA(intptr_t index, const char* word, int16_t kind, void*, char* out,
                                  int32_t size) {
  InProgress busy;
  LogCall(std::string("Orth.gSfA ") + (word != nullptr ? word : "null") + Args({index, kind}));
  if (out == nullptr || size <= 0) return nullptr;
  orth_standin::CopyOut(out, size, word != nullptr ? word : "");
  return out;
}

extern "C" STANDIN_API int16_t gSfG(const void*, const char* word, const char* codeText, char* out,
                                    int32_t* outKind, int16_t mode) {
  InProgress busy;
  LogCall(std::string("Orth.gSfG ") + (word != nullptr ? word : "null") + Args({mode}));
  using namespace orth_standin;
  std::lock_guard<std::mutex> hold(g_lock);
  for (const auto& [session, d] : g_dictionaries) {
    for (const Entry& e : d.entries) {
      if (word == nullptr || Lower(e.head) != Lower(word)) continue;
      if (codeText != nullptr && *codeText != 0 && e.code != codeText) continue;
      const char letter = e.nature.empty() ? 0 : e.nature[0];
      if (outKind != nullptr) {
        *outKind = letter == 'n'   ? orth::kKindNoun
                   : letter == 'a' ? orth::kKindAdjective
                   : letter == 'v' ? orth::kKindVerb
                                   : orth::kKindOther;
      }
      CopyOut(out, orth::kLabelSize, e.nature.empty() ? "" : e.nature.substr(1) + "/" + e.code);
      return 0;
    }
  }
  return 1;
}

extern "C" STANDIN_API int32_t SMfFL(const char* codeText, int32_t) {
  InProgress busy;
  LogCall(std::string("Orth.SMfFL ") + (codeText != nullptr ? codeText : "null"));
  if (codeText == nullptr || std::strncmp(codeText, "0x", 2) != 0 || codeText[2] == 0) return -1;
  char* end = nullptr;
  long v = std::strtol(codeText + 2, &end, 16);
  return end != nullptr && *end == 0 ? int32_t(v) : -1;
}

extern "C" STANDIN_API int32_t WDaF(const void*, const char* word, uint8_t a, uint8_t c, uint8_t b,
                                    char* out, int32_t size, int32_t mode) {
  InProgress busy;
  LogCall(std::string("Orth.WDaF ") + (word != nullptr ? word : "null") + Args({a, c, b, mode}));
  orth_standin::CopyOut(out, size, "");
  return 0;
}

extern "C" STANDIN_API int32_t dcFI(const char* codeText, int32_t mode) {
  InProgress busy;
  LogCall(std::string("Orth.dcFI ") + (codeText != nullptr ? codeText : "null") + Args({mode}));
  return 0;
}

extern "C" STANDIN_API int32_t gSfC(const void*, const char* word, const char*, int16_t tense,
                                    int16_t flags, char*, TextBuffer*) {
  InProgress busy;
  LogCall(std::string("Orth.gSfC ") + (word != nullptr ? word : "null") + Args({tense, flags}));
  return orth::kTenseUnknown;
}

extern "C" STANDIN_API int16_t SpFd(int16_t session, const char* pattern, TextBuffer* out,
                                    int32_t mode) {
  InProgress busy;
  LogCall(std::string("Orth.SpFd ") + (pattern != nullptr ? pattern : "null") + Args({mode}));
  using namespace orth_standin;
  std::lock_guard<std::mutex> hold(g_lock);
  const Dictionary* d = OpenDictionary(session);
  if (d == nullptr || pattern == nullptr || std::strncmp(pattern, "/:", 2) != 0 ||
      d->entries.empty()) {
    return 1;
  }
  if (std::strcmp(pattern, "/::/1") == 0) {
    Append(out, d->entries[g_draw++ % d->entries.size()].head + "\n");
    return 0;
  }
  const std::string text = Lower(pattern + (pattern[2] != 0 ? 3 : 2));
  int found = 0;
  for (const Entry& e : d->entries) {
    if (!text.empty() && Lower(e.head).find(text) == std::string::npos) continue;
    Append(out, e.head + "\n");
    ++found;
  }
  return found > 0 ? 0 : 1;
}

extern "C" STANDIN_API int32_t CoCa(int16_t, char** text, char**, int16_t mode) {
  InProgress busy;
  LogCall("Orth.CoCa" + Args({mode, text != nullptr}));
  return 0;
}

extern "C" STANDIN_API int32_t OrthTest_MostAtOnce() { return orth_standin::g_mostAtOnce.load(); }

extern "C" STANDIN_API void OrthTest_Reset() {
  orth_standin::g_mostAtOnce = 0;
  std::lock_guard<std::mutex> hold(g_lock);
  orth_standin::g_dictionaries.clear();
  orth_standin::g_next = 1;
}

// Test API: the number of dictionaries the service holds (added, open or not).
extern "C" STANDIN_API int32_t OrthTest_Dictionaries() {
  std::lock_guard<std::mutex> hold(g_lock);
  return int32_t(orth_standin::g_dictionaries.size());
}

static_assert(std::is_same_v<decltype(&BdFLwO), orth::BdFLwOFn>);
static_assert(std::is_same_v<decltype(&BdAL), orth::BdALFn>);
static_assert(std::is_same_v<decltype(&BTSwO), orth::BTSwOFn>);
static_assert(std::is_same_v<decltype(&SyEE), orth::SyEEFn>);
static_assert(std::is_same_v<decltype(&SyFE), orth::SyFEFn>);
static_assert(std::is_same_v<decltype(&FAWs), orth::FAWsFn>);
static_assert(std::is_same_v<decltype(&AlGc), orth::AlGcFn>);
static_assert(std::is_same_v<decltype(&gSfA), orth::gSfAFn>);
static_assert(std::is_same_v<decltype(&gSfG), orth::gSfGFn>);
static_assert(std::is_same_v<decltype(&DiSv), orth::DiSvFn>);
static_assert(std::is_same_v<decltype(&SMfFL), orth::SMfFLFn>);
static_assert(std::is_same_v<decltype(&WDaF), orth::WDaFFn>);
static_assert(std::is_same_v<decltype(&dcFI), orth::dcFIFn>);
static_assert(std::is_same_v<decltype(&gSfC), orth::gSfCFn>);
static_assert(std::is_same_v<decltype(&SpFd), orth::SpFdFn>);
static_assert(std::is_same_v<decltype(&CoCa), orth::CoCaFn>);
static_assert(std::is_same_v<decltype(&ifDL), orth::InfoFn>);
