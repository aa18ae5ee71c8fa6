// The French spelling module stand-in ('Orth' "FR"): the sixteen exports the dictionary and
// games modules call (interfaces/orth_module.h), over the store the dictionary service opens:
// the "[orth]" section of the file named in DiSv's open record. Every call is recorded in
// the engine's call log ("Orth.<export> ..."). ifDL(52) answers the dialect number of the
// script's "Orth.ifDL.52" lines, else 1; other codes answer "Orth.ifDL.<code>", else 0.
//
// The functions the English module also exports (SpFd, FAWs, gSfA, gSfG, gSfC, BdFLwO, BdAL,
// SMfFL, DiSv, okFT) go to that library's exports when the script's "[orth forward]" section
// names it (its one line: the library, beside this one without a folder), converted to its
// call forms; otherwise, or when it cannot be loaded, they are served over the store. BTSwO,
// SyEE, SyFE, AlGc, WDaF, dcFI and CoCa are always the stand-in's. A dictionary the forwarded
// DiSv opens is also read as a store when its file is one, so that synonyms keep working.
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
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "interfaces/dictionary_module.h"
#include "interfaces/engine_services.h"
#include "interfaces/english_exports.h"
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
  std::vector<Entry> entries;                     // sorted by head
  std::multimap<std::string, std::string> forms;  // lower-case form, its head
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

// Reads the "[orth]" entries and the "[orth forms]" lines ("<form> TAB <head>") of a store.
bool ReadStore(const char* path, Dictionary* d) {
  if (path == nullptr || *path == 0) return false;
  const std::string native = NativePath(path);
  if (native.empty()) return false;
  std::ifstream in(native);
  if (!in) return false;
  enum { kOther, kEntries, kForms } section = kOther;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      section = line == "[orth]" ? kEntries : line == "[orth forms]" ? kForms : kOther;
      continue;
    }
    if (section == kOther || line.empty() || line[0] == '#') continue;
    std::vector<std::string> c = Split(line, '\t');
    if (section == kForms) {
      if (c.size() == 2 && !c[0].empty()) d->forms.emplace(Lower(c[0]), c[1]);
      continue;
    }
    if (c.size() < 4) continue;
    Entry e{c[0], c[1], c[2], c[3], {}};
    if (c.size() > 4 && !c[4].empty()) e.synonyms = Split(c[4], ',');
    d->entries.push_back(e);
  }
  std::stable_sort(d->entries.begin(), d->entries.end(),
                   [](const Entry& a, const Entry& b) { return Lower(a.head) < Lower(b.head); });
  return true;
}

// The entries of a word: its own, then those of the heads it is a form of.
std::vector<const Entry*> EntriesOf(const Dictionary& d, const std::string& word) {
  std::vector<const Entry*> found;
  const std::string key = Lower(word);
  for (const Entry& e : d.entries)
    if (Lower(e.head) == key) found.push_back(&e);
  auto [first, last] = d.forms.equal_range(key);
  for (auto f = first; f != last; ++f) {
    for (const Entry& e : d.entries) {
      if (Lower(e.head) == Lower(f->second) &&
          std::find(found.begin(), found.end(), &e) == found.end())
        found.push_back(&e);
    }
  }
  return found;
}

// The open dictionary of a session, or null; session 0 is the main dictionary, the first
// one open. Under g_lock.
const Dictionary* OpenDictionary(int16_t session) {
  if (session == 0) {
    for (const auto& [number, d] : g_dictionaries)
      if (d.open) return &d;
    return nullptr;
  }
  auto it = g_dictionaries.find(session);
  return it != g_dictionaries.end() && it->second.open ? &it->second : nullptr;
}

// The folder of this library, with its final '/'.
std::string OwnFolder() {
  Dl_info self{};
  dladdr(reinterpret_cast<void*>(&Split), &self);
  std::string folder = self.dli_fname != nullptr ? self.dli_fname : "";
  return folder.substr(0, folder.rfind('/') + 1);
}

// An export of the engine that loaded this library (beside it), or null.
template <typename Fn>
Fn EngineFunction(const char* name) {
  void* engine = dlopen((OwnFolder() + "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (engine == nullptr) return nullptr;
  Fn f = reinterpret_cast<Fn>(dlsym(engine, name));
  dlclose(engine);  // the engine stays loaded: it loaded us
  return f;
}

void Append(TextBuffer* out, const std::string& text) {
  if (out == nullptr) return;
  using AppendFn = int32_t (*)(TextBuffer*, const void*, int32_t);
  // Text buffers belong to the engine: appended through its n2BP.
  static AppendFn append = EngineFunction<AppendFn>("n2BP");
  if (append != nullptr) append(out, text.data(), int32_t(text.size()));
}

void CopyOut(char* out, int32_t size, const std::string& text) {
  if (out == nullptr || size <= 0) return;
  size_t n = std::min(text.size(), size_t(size) - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// The exports of the library the script names to answer the functions it shares with the
// stand-in; all null when none is named or it cannot be loaded.
struct Forward {
  english_exports::DiSvFn DiSv = nullptr;
  english_exports::BdFLwOFn BdFLwO = nullptr;
  english_exports::BdALFn BdAL = nullptr;
  english_exports::FAWsFn FAWs = nullptr;
  english_exports::SpFdFn SpFd = nullptr;
  english_exports::SMfFLFn SMfFL = nullptr;
  english_exports::gSfGFn gSfG = nullptr;
  english_exports::gSfCFn gSfC = nullptr;
  english_exports::gSfAFn gSfA = nullptr;
  english_exports::okFTFn okFT = nullptr;
};

std::mutex g_forwardLock;
std::map<std::string, Forward> g_forwards;  // by library; libraries stay loaded

template <typename Fn>
void Find(void* library, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(dlsym(library, name));
}

Forward Forwarded() {
  const std::vector<std::string> lines = engine_standin::Section("orth forward");
  if (lines.empty()) return Forward{};
  const std::string name = lines.front();
  std::lock_guard<std::mutex> hold(g_forwardLock);
  auto it = g_forwards.find(name);
  if (it != g_forwards.end()) return it->second;
  Forward f;
  const std::string path = name.find('/') == std::string::npos ? OwnFolder() + name : name;
  if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    Find(library, "DiSv", &f.DiSv);
    Find(library, "BdFLwO", &f.BdFLwO);
    Find(library, "BdAL", &f.BdAL);
    Find(library, "FAWs", &f.FAWs);
    Find(library, "SpFd", &f.SpFd);
    Find(library, "SMfFL", &f.SMfFL);
    Find(library, "gSfG", &f.gSfG);
    Find(library, "gSfC", &f.gSfC);
    Find(library, "gSfA", &f.gSfA);
    Find(library, "okFT", &f.okFT);
  }
  engine_standin::LogCall("Orth.forward " + name + (f.DiSv != nullptr ? " loaded" : " missing"));
  g_forwards.emplace(name, f);
  return f;
}

// The dictionary service of the library forwarded to; the stand-in keeps a dictionary under
// the same number, read as a store when its file is one (synonyms, labels).
int16_t ForwardedService(english_exports::DiSvFn forward, int16_t session, int16_t selector,
                         DictServiceRecord* record) {
  const int16_t answer = forward(session, selector, record);
  std::lock_guard<std::mutex> hold(g_lock);
  if (answer != kServiceDone) return answer;
  if (selector == kDicoServiceAdd && record != nullptr) {
    g_dictionaries[record->index] = Dictionary{};
  } else if (selector == kDicoServiceOpen && record != nullptr) {
    Dictionary d;
    const char* path = (record->bits & kDicoServiceUseNames) != 0 ? record->mainName : nullptr;
    if (ReadStore(path, &d)) {
      d.open = true;
      g_dictionaries[session] = std::move(d);
    }
  } else if (selector == kDicoServiceClose) {
    g_dictionaries.erase(session);
  }
  return answer;
}

// gSfA's flags and analyses (interfaces/orth_module.h).
constexpr int32_t kInfoEmptyOnly = 0x2;
constexpr int32_t kInfoEmptyOnly2 = 0x8;
constexpr int32_t kInfoAnalyse = 0x40;
constexpr int kMostAnalyses = 15;
constexpr size_t kAnalysisSize = 4;
constexpr int32_t kCopySize = 256;

// An analysis's first byte for an entry's category letter.
uint8_t KindByte(char letter) {
  switch (letter) {
    case 'n': return 0x40;
    case 'a': return 0x10;
    case 'v': return 0x80;
    case 'r': return 0x08;
    default: return 0;
  }
}

bool OfKind(const uint8_t* codes, const int16_t* kind) {
  if (codes == nullptr || kind == nullptr) return false;
  const uint8_t c = codes[0];
  switch (*kind) {
    case 1: return (c & 0xC0) == 0x40;
    case 2: return c >= 0x10 && c <= 0x1F;
    case 3: return (c & 0x80) != 0;
    case 5: return c == 1;
    case 6: return c >= 0x08 && c <= 0x0F;
    default: return false;
  }
}

// The engine's text buffers, for the forwarded exports that write into one.
struct EngineBuffer {
  using BufferFn = int32_t (*)(TextBuffer*);
  EngineBuffer() {
    if (Make() != nullptr) Make()(&buffer);
  }
  ~EngineBuffer() {
    if (Release() != nullptr) Release()(&buffer);
  }
  EngineBuffer(const EngineBuffer&) = delete;
  EngineBuffer& operator=(const EngineBuffer&) = delete;
  std::string Text() const {
    return buffer.data != nullptr && buffer.used > 1
               ? std::string(buffer.data, size_t(buffer.used - 1))
               : std::string();
  }
  static BufferFn Make() {
    static BufferFn f = EngineFunction<BufferFn>("NwBP");
    return f;
  }
  static BufferFn Release() {
    static BufferFn f = EngineFunction<BufferFn>("FrBP");
    return f;
  }
  TextBuffer buffer{};
};

// gSfG in the English module's form: its text buffer copied into the 256-byte out text.
int16_t ForwardedGrammar(english_exports::gSfGFn forward, const void* session, const char* word,
                         const char* codeText, char* out, int32_t* outKind, int16_t mode) {
  EngineBuffer text;
  int16_t kind = 0;
  const int16_t answer =
      forward(static_cast<const int16_t*>(session), word, codeText, &text.buffer, &kind, mode);
  CopyOut(out, orth::kLabelSize, text.Text());
  if (outKind != nullptr) *outKind = kind;
  return answer;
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

using orth_standin::Forwarded;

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
  if (auto forward = Forwarded().DiSv) return ForwardedService(forward, session, selector, record);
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
      Dictionary d;
      const char* path = (record->bits & kDicoServiceUseNames) != 0 ? record->mainName : nullptr;
      if (!ReadStore(path, &d)) return kServiceOpenFailed;
      d.open = true;
      it->second = std::move(d);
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

extern "C" STANDIN_API int32_t BdFLwO(int16_t session, char* word, int32_t code, TextBuffer* out,
                                      int32_t options, int32_t zero) {
  InProgress busy;
  LogCall(std::string("Orth.BdFLwO ") + (word != nullptr ? word : "null") + Args({code, options}));
  using namespace orth_standin;
  // The caller's own text: the library may cut a final hyphen off it.
  if (auto forward = Forwarded().BdFLwO) return forward(session, word, code, out, options, zero);
  std::lock_guard<std::mutex> hold(g_lock);
  const Dictionary* d = OpenDictionary(session);
  if (d == nullptr) return kNotOpen;
  if (word == nullptr) return 0;
  int32_t n = 0;
  for (const Entry* e : EntriesOf(*d, word)) {
    if (code > 0 && std::strtol(e->code.c_str(), nullptr, 16) != code) continue;
    Append(out, e->Line() + "\n");
    ++n;
  }
  return n;
}

extern "C" STANDIN_API int32_t BdAL(int16_t session, const char* word, EngineList* heads,
                                    EngineList* neighbours, int32_t options, int32_t selected,
                                    int32_t* outLine) {
  InProgress busy;
  LogCall(std::string("Orth.BdAL ") + (word != nullptr ? word : "null") + Args({options}));
  using namespace orth_standin;
  if (auto forward = Forwarded().BdAL)
    return forward(session, word, heads, neighbours, options, selected, outLine);
  using AddLineFn = int32_t (*)(EngineList*, const char*);
  static AddLineFn addLine = EngineFunction<AddLineFn>("kADiL");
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
                                    int32_t unused, int32_t options) {
  InProgress busy;
  LogCall(std::string("Orth.FAWs ") + (word != nullptr ? word : "null") + Args({options}));
  using namespace orth_standin;
  if (auto forward = Forwarded().FAWs) return forward(session, word, request, unused, options);
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_dictionaries.count(session) == 0) return -1;
  const Dictionary* d = OpenDictionary(session);
  if (d == nullptr) return -3;
  if (request == nullptr || word == nullptr) return 0;
  std::string heads = "\n";
  std::set<std::string> seen;
  for (const Entry* e : EntriesOf(*d, word)) {
    if (seen.insert(e->head).second) heads += e->head + "\n";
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

extern "C" STANDIN_API int16_t okFT(int16_t dictionary, const uint8_t* codes, const int16_t* kind,
                                    int32_t flags) {
  if (auto forward = Forwarded().okFT) return forward(dictionary, codes, kind, flags);
  return orth_standin::OfKind(codes, kind) ? 1 : 0;
}

extern "C" STANDIN_API uint8_t* gSfA(AnalysisRequest request) {
  InProgress busy;
  const bool all = request.dictionary == AnalysisRequestAllDicts();
  const int32_t session = all ? -1 : request.dictionary != nullptr ? *request.dictionary : 0;
  LogCall(std::string("Orth.gSfA ") + (request.word != nullptr ? request.word : "null") +
          Args({session, request.kind, request.flags}));
  using namespace orth_standin;
  if (auto forward = Forwarded().gSfA) return forward(request);
  int16_t result = 0;
  uint8_t* out = request.output;
  if (request.flags & (kInfoEmptyOnly | kInfoEmptyOnly2)) {
    if (out != nullptr) out[0] = 0;
  } else if (request.flags & kInfoAnalyse) {
    uint8_t list[1 + kMostAnalyses * kAnalysisSize] = {};
    if (request.word != nullptr) {
      std::lock_guard<std::mutex> hold(g_lock);
      std::vector<const Dictionary*> asked;
      if (all) {
        for (const auto& [number, d] : g_dictionaries)
          if (d.open) asked.push_back(&d);
      } else if (const Dictionary* d = OpenDictionary(int16_t(session))) {
        asked.push_back(d);
      }
      for (const Dictionary* d : asked) {
        for (const Entry* e : EntriesOf(*d, request.word)) {
          if (list[0] == kMostAnalyses) break;
          uint8_t* r = list + 1 + list[0] * kAnalysisSize;
          const uint32_t code = uint32_t(std::strtoul(e->code.c_str(), nullptr, 16));
          r[0] = KindByte(e->nature.empty() ? 0 : e->nature[0]);
          r[1] = uint8_t(code >> 16);
          r[2] = uint8_t(code >> 8);
          r[3] = uint8_t(code);
          if (request.kind == 0 || OfKind(r, &request.kind)) ++list[0];
        }
      }
    }
    result = list[0] > 0 ? 1 : 0;
    if (out != nullptr) std::memcpy(out, list, 1 + size_t(list[0]) * kAnalysisSize);
  } else if (out != nullptr) {
    CopyOut(reinterpret_cast<char*>(out), kCopySize, request.word != nullptr ? request.word : "");
  }
  if (request.result != nullptr) *request.result = result;
  return out;
}

extern "C" STANDIN_API int16_t gSfG(const void* session, const char* word, const char* codeText,
                                    char* out, int32_t* outKind, int16_t mode) {
  InProgress busy;
  LogCall(std::string("Orth.gSfG ") + (word != nullptr ? word : "null") + Args({mode}));
  using namespace orth_standin;
  if (auto forward = Forwarded().gSfG)
    return ForwardedGrammar(forward, session, word, codeText, out, outKind, mode);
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

extern "C" STANDIN_API int32_t SMfFL(const char* codeText, int32_t zero) {
  InProgress busy;
  LogCall(std::string("Orth.SMfFL ") + (codeText != nullptr ? codeText : "null"));
  if (auto forward = Forwarded().SMfFL) return forward(codeText, zero);
  if (codeText == nullptr || std::strncmp(codeText, "0x", 2) != 0 || codeText[2] == 0) return -1;
  char* end = nullptr;
  long v = std::strtol(codeText + 2, &end, 16);
  return end != nullptr && *end == 0 ? int32_t(v) : -1;
}

extern "C" STANDIN_API int32_t WDaF(const void* session, const char* word, uint8_t a, uint8_t c,
                                    uint8_t b, char* out, int32_t size, int32_t mode) {
  InProgress busy;
  LogCall(std::string("Orth.WDaF ") + (word != nullptr ? word : "null") + Args({a, c, b, mode}));
  using namespace orth_standin;
  CopyOut(out, size, "");
  if (session == nullptr || word == nullptr || out == nullptr || size <= 0) return 0;
  std::lock_guard<std::mutex> hold(g_lock);
  const Dictionary* d = OpenDictionary(*static_cast<const int16_t*>(session));
  if (d == nullptr) return 0;
  const std::vector<const Entry*> entries = EntriesOf(*d, word);
  if (entries.empty()) return 0;
  // The head's forms: itself and every form the store gives it.
  const std::string head = entries.front()->head;
  std::vector<std::string> forms{head};
  for (const auto& [form, of] : d->forms)
    if (Lower(of) == Lower(head) && std::find(forms.begin(), forms.end(), form) == forms.end())
      forms.push_back(form);
  size_t stem = head.size();
  for (const std::string& f : forms) {
    size_t same = 0;
    while (same < stem && same < f.size() && f[same] == head[same]) ++same;
    stem = same;
  }
  std::string text = head.substr(0, stem) + "+";
  for (size_t i = 0; i < forms.size(); ++i) text += (i > 0 ? "," : "") + forms[i].substr(stem);
  if (text.size() >= size_t(size)) return 0;
  CopyOut(out, size, text);
  return 1;
}

extern "C" STANDIN_API int32_t dcFI(const char* codeText, int32_t mode) {
  InProgress busy;
  LogCall(std::string("Orth.dcFI ") + (codeText != nullptr ? codeText : "null") + Args({mode}));
  return 0;
}

extern "C" STANDIN_API int32_t gSfC(const void* session, const char* word, const char* codeText,
                                    int16_t tense, int16_t flags, char* scratch, TextBuffer*) {
  InProgress busy;
  LogCall(std::string("Orth.gSfC ") + (word != nullptr ? word : "null") + Args({tense, flags}));
  auto forward = Forwarded().gSfC;
  if (forward == nullptr) return orth::kTenseUnknown;
  // The English form has no text buffer and gives no tables: its 0 means no tense here.
  const int16_t answer = forward(intptr_t(session), intptr_t(word), intptr_t(codeText), tense,
                                 flags, intptr_t(scratch));
  return answer == 0 ? orth::kTenseUnknown : int32_t(uint16_t(answer));
}

extern "C" STANDIN_API int16_t SpFd(int16_t session, char* pattern, TextBuffer* out, int32_t mode) {
  InProgress busy;
  LogCall(std::string("Orth.SpFd ") + (pattern != nullptr ? pattern : "null") + Args({mode}));
  using namespace orth_standin;
  if (auto forward = Forwarded().SpFd) return forward(session, pattern, out, mode);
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
static_assert(std::is_same_v<decltype(&okFT), orth::okFTFn>);
static_assert(std::is_same_v<decltype(&ifDL), orth::InfoFn>);
