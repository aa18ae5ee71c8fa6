// The French spelling module stand-in ('Orth' "FR"): the exports the dictionary and games
// modules call (interfaces/orth_module.h), over the spelling lines of the store the dictionary
// service opens (sibling_orth_store.h, read through the process's one mapping of the store).
// Every call is recorded in the engine's call log ("Orth.<export> ..."). ifDL(52) answers the
// dialect number of the script's "Orth.ifDL.52" lines, else 1; other codes answer
// "Orth.ifDL.<code>", else 0.
//
// With a library named in the script's "[orth forward]" section, the functions the English
// module also exports (DiSv, BdFLwO, BdAL, FAWs, SpFd, SMfFL, gSfG, gSfC, gSfA, okFT) are the
// library's, in its call forms, on every session the stand-in does not hold itself: the
// stand-in holds the dictionaries opened on a store, and answers for them from the store, the
// library analysing the words the store does not know (BdFLwO). BTSwO, SyEE, SyFE, AlGc,
// WDaF, dcFI and CoCa are always the stand-in's.
//
// The stand-in counts calls in progress: a caller that serialises its calls never makes it
// see two at once. Test API: OrthTest_MostAtOnce(), OrthTest_Reset(), OrthTest_Dictionaries().
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "interfaces/dictionary_module.h"
#include "interfaces/engine_services.h"
#include "interfaces/english_exports.h"
#include "interfaces/orth_module.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/sibling_orth_store.h"
#include "standins/engine/sibling_store.h"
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
constexpr int16_t kMainDictionary = 0;  // a library's first dictionary

// BdFLwO's options and BdAL's, as the stand-in reads them.
constexpr int32_t kLinesLetterColumn = 0x20;
constexpr int32_t kNeighboursFromItem = 0x100;
constexpr int32_t kNeighboursWide = 0x1;
constexpr int32_t kNeighbourWindow = 40;
constexpr int32_t kNeighbourWideWindow = 50;
constexpr int32_t kAnswerLookahead = 10;  // the found line and the nine after it
// BdAL's failures.
constexpr int32_t kBrowseNotOpen = -2;
constexpr int32_t kBrowseNoSource = -5;
constexpr int32_t kBrowseNoDestination = -6;
constexpr int32_t kBrowseSourceEmpty = -7;
constexpr int32_t kBrowseNoWord = -8;
constexpr int32_t kBrowseBadItem = -9;

// One dictionary of the service: added (by the stand-in, or by the library it forwards to),
// then opened on a store.
struct Dictionary {
  bool open = false;
  std::shared_ptr<const Spelling> spelling;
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

// The spelling lines of the store at path; null when the file is not a store that has them.
std::shared_ptr<const Spelling> ReadStore(const char* path) {
  if (path == nullptr || *path == 0) return nullptr;
  const std::string native = NativePath(path);
  if (native.empty()) return nullptr;
  std::string error;
  return Spelling::Of(dind_store::OpenSiblingStore(native, &error));
}

// The spelling lines of a session's dictionary, or null; session 0 is the main dictionary,
// the first one open. Under g_lock.
std::shared_ptr<const Spelling> OpenDictionary(int16_t session) {
  if (session == 0) {
    for (const auto& [number, d] : g_dictionaries)
      if (d.open) return d.spelling;
    return nullptr;
  }
  auto it = g_dictionaries.find(session);
  return it != g_dictionaries.end() && it->second.open ? it->second.spelling : nullptr;
}

std::shared_ptr<const Spelling> Held(int16_t session) {
  std::lock_guard<std::mutex> hold(g_lock);
  return OpenDictionary(session);
}

// The main dictionary, for the calls that name none.
std::shared_ptr<const Spelling> AnyHeld() { return Held(0); }

// The folder of this library, with its final '/'.
std::string OwnFolder() {
  Dl_info self{};
  dladdr(reinterpret_cast<void*>(&NativePath), &self);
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

// The dictionary service with a library to forward to: a dictionary is added by the library
// (the stand-in keeps one under the same number); one opened on a store is the stand-in's and
// the library is not asked; any other open, and the close of a dictionary the stand-in does
// not hold, are the library's.
int16_t ForwardedService(english_exports::DiSvFn forward, int16_t session, int16_t selector,
                         DictServiceRecord* record) {
  if (selector == kDicoServiceOpen && record != nullptr) {
    const char* path = (record->bits & kDicoServiceUseNames) != 0 ? record->mainName : nullptr;
    if (std::shared_ptr<const Spelling> spelling = ReadStore(path)) {
      std::lock_guard<std::mutex> hold(g_lock);
      auto it = g_dictionaries.find(session);
      if (it == g_dictionaries.end()) return kServiceBadRequest;
      it->second = Dictionary{true, spelling};
      return kServiceDone;
    }
  } else if (selector == kDicoServiceClose) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_dictionaries.find(session);
    if (it != g_dictionaries.end() && it->second.open) {
      g_dictionaries.erase(it);
      return kServiceDone;
    }
  }
  const int16_t answer = forward(session, selector, record);
  std::lock_guard<std::mutex> hold(g_lock);
  if (answer != kServiceDone) return answer;
  if (selector == kDicoServiceAdd && record != nullptr) {
    g_dictionaries[record->index] = Dictionary{};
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

// The grammatical kind answered by gSfG for a category letter.
int32_t WordKind(char letter) {
  switch (letter) {
    case 'n': return orth::kKindNoun;
    case 'a': return orth::kKindAdjective;
    case 'v': return orth::kKindVerb;
    default: return orth::kKindOther;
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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Line `line` (from 1) of a list text, without its line break.
std::string ListLine(const char* listText, int32_t line) {
  if (listText == nullptr || line < 1) return "";
  const std::vector<std::string> lines = Lines(listText);
  return size_t(line) <= lines.size() ? lines[size_t(line) - 1] : "";
}

// The category letter of an analysis's code text, by the kinds of its code byte (0 for none).
char CategoryOfCode(const std::string& codeText) {
  const long code = std::strtol(codeText.c_str(), nullptr, 0);
  if (code >= 0x80 && code <= 0xFF) return 'v';
  if (code >= 0x40 && code <= 0x7F) return 'n';
  if (code >= 0x10 && code <= 0x1F) return 'a';
  if (code >= 0x08 && code <= 0x0F) return 'r';
  return 0;
}

// The entries of a word the store does not know, through the library's analysis: for each
// analysis, the store's entries of its base form (column 2 of its line) of the analysis's
// category, or all of them when the store has none of that category.
std::vector<const Entry*> EntriesOfBaseForms(const Spelling& s, english_exports::BdFLwOFn analyse,
                                             const char* word) {
  std::vector<const Entry*> found;
  EngineBuffer lines;
  std::vector<char> copy(word, word + std::strlen(word) + 1);
  if (analyse(kMainDictionary, copy.data(), 0, &lines.buffer, 0, 0) <= 0) return found;
  for (const std::string& line : Lines(lines.Text())) {
    const std::vector<const Entry*> heads = s.Heads(Column(line, 2));
    const char letter = CategoryOfCode(Column(line, 3));
    bool ofCategory = false;
    for (const Entry* e : heads) ofCategory |= e->Letter() == letter;
    for (const Entry* e : heads) {
      if (ofCategory && e->Letter() != letter) continue;
      if (std::find(found.begin(), found.end(), e) == found.end()) found.push_back(e);
    }
  }
  return found;
}

// The grammatical fields of an entry, "/"-separated (interfaces/orth_module.h): the nature,
// and for a noun its singular and plurals.
std::string GrammarFields(const Spelling& s, const Entry& e) {
  const std::string nature = ForCaller(e.Nature());
  if (WordKind(e.Letter()) != orth::kKindNoun) return nature + "////";
  std::string plurals;
  const std::vector<std::string> forms = s.FormsOf(e);
  for (size_t i = 1; i < forms.size(); ++i) plurals += (plurals.empty() ? "" : ", ") + forms[i];
  return nature + "//" + ForCaller(e.head) + "//" + ForCaller(plurals);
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
  switch (selector) {
    case kDicoServiceAdd: {
      if (record == nullptr || std::memcmp(record->tag, "iDLL", 4) != 0) return kServiceBadRequest;
      std::lock_guard<std::mutex> hold(g_lock);
      record->index = g_next++;
      g_dictionaries[record->index] = Dictionary{};
      return kServiceDone;
    }
    case kDicoServiceOpen: {
      if (record == nullptr) return kServiceBadRequest;
      {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_dictionaries.count(session) == 0) return kServiceBadRequest;
      }
      const char* path = (record->bits & kDicoServiceUseNames) != 0 ? record->mainName : nullptr;
      std::shared_ptr<const Spelling> spelling = ReadStore(path);
      if (!spelling) return kServiceOpenFailed;
      std::lock_guard<std::mutex> hold(g_lock);
      auto it = g_dictionaries.find(session);
      if (it == g_dictionaries.end()) return kServiceBadRequest;
      it->second = Dictionary{true, spelling};
      return kServiceDone;
    }
    case kDicoServiceClose: {
      std::lock_guard<std::mutex> hold(g_lock);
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
  const std::shared_ptr<const Spelling> s = Held(session);
  const auto forward = Forwarded().BdFLwO;
  // The caller's own text: the library may cut a final hyphen off it.
  if (!s && forward != nullptr) return forward(session, word, code, out, options, zero);
  if (!s) return kNotOpen;
  if (word == nullptr) return 0;
  std::vector<const Entry*> entries = s->EntriesOf(word);
  if (entries.empty() && forward != nullptr) entries = EntriesOfBaseForms(*s, forward, word);
  std::string lines;
  for (const Entry* e : entries) {
    if (code > 0 && std::strtol(std::string(e->code).c_str(), nullptr, 16) != code) continue;
    lines += (lines.empty() ? "" : "\n") + AnalysisLine(*e, (options & kLinesLetterColumn) != 0);
  }
  if (lines.empty()) return 0;
  Append(out, lines + "\n");
  return 1;  // the first line: the stand-in knows no main analysis among them
}

extern "C" STANDIN_API int32_t BdAL(int16_t session, const char* context, EngineList* heads,
                                    EngineList* neighbours, int32_t options, int32_t selected,
                                    int32_t* outLine) {
  InProgress busy;
  LogCall(std::string("Orth.BdAL ") + (context != nullptr ? context : "null") +
          Args({options, selected}));
  using namespace orth_standin;
  const std::shared_ptr<const Spelling> s = Held(session);
  if (!s) {
    if (auto forward = Forwarded().BdAL)
      return forward(session, context, heads, neighbours, options, selected, outLine);
    return kBrowseNotOpen;
  }
  using CountFn = int32_t (*)(EngineList*, int32_t);
  using ColumnFn = int32_t (*)(EngineList*, int32_t, int32_t, char*, int32_t);
  using PutFn = int32_t (*)(EngineList*, const char*, int32_t);
  static CountFn count = EngineFunction<CountFn>("kGLOb");
  static ColumnFn column = EngineFunction<ColumnFn>("kGCfL");
  static PutFn put = EngineFunction<PutFn>("kPDiL");
  if (heads == nullptr || count == nullptr || column == nullptr) return kBrowseNoSource;
  if (neighbours == nullptr || put == nullptr) return kBrowseNoDestination;
  const int32_t items = count(heads, kEngineListLineCount);
  const bool fromItem = (options & kNeighboursFromItem) != 0;
  if (fromItem && (outLine == nullptr || selected < 1 || selected > items)) return kBrowseBadItem;
  if (items <= 0) return kBrowseSourceEmpty;
  // The word: column 2 of the chosen line of the caller's list (the base form of an
  // analysis), and that line's code text.
  const int32_t chosen = fromItem ? selected : 1;
  char field[orth::kLabelSize] = {}, chosenCode[orth::kLabelSize] = {};
  column(heads, chosen, 2, field, sizeof field);
  column(heads, chosen, 3, chosenCode, sizeof chosenCode);
  const std::string word = field;
  if (word.empty()) return kBrowseNoWord;

  // The window of neighbours: so many before the word's place, twice as many in all.
  const size_t window = size_t((options & kNeighboursWide) ? kNeighbourWideWindow
                                                           : kNeighbourWindow);
  const std::vector<Entry>& all = s->Entries();
  const size_t at = s->Position(word);
  const size_t first = at > window ? at - window : 0;
  const size_t last = std::min(all.size(), first + 2 * window);
  std::string text;
  std::vector<std::string> lines;
  for (size_t i = first; i < last; ++i) {
    lines.push_back(EntryLine(all[i]));
    text += lines.back() + "\n";
  }
  put(neighbours, text.c_str(), int32_t(text.size()));

  // The answer: the word's first line (1 when it has none), or among it and the nine after it
  // the first of the same word whose code fits the chosen line's.
  int32_t answer = 0;
  for (size_t i = 0; i < lines.size() && answer == 0; ++i)
    if (Lower(Column(lines[i], 1)) == Lower(word)) answer = int32_t(i) + 1;
  if (answer == 0) {
    answer = 1;
  } else {
    for (int32_t i = answer; i < answer + kAnswerLookahead && i <= int32_t(lines.size()); ++i) {
      const std::string& l = lines[size_t(i) - 1];
      if (Lower(Column(l, 1)) != Lower(word)) continue;
      if (CodeFits(chosenCode, Column(l, 3))) {
        answer = i;
        break;
      }
    }
  }
  if (fromItem) *outLine = answer;
  return int32_t(lines.size());
}

extern "C" STANDIN_API void BTSwO(char* term, char* nature, char* scratch, const char* entryLine,
                                  uint8_t letter, int32_t mode) {
  InProgress busy;
  LogCall("Orth.BTSwO" + Args({letter, mode}));
  using namespace orth_standin;
  std::string line = entryLine != nullptr ? entryLine : "";
  line = line.substr(0, line.find('\n'));
  const std::string head = Column(line, 1);
  // The nature of the head's entry of that category, when the store has one; else the line's.
  std::string text = Column(line, 2);
  if (const std::shared_ptr<const Spelling> s = AnyHeld()) {
    if (const Entry* e = s->EntryOfLetter(head, char(letter))) text = ForCaller(e->Nature());
  }
  CopyOut(term, orth::kLabelSize, head);
  CopyOut(nature, orth::kLabelSize, text);
  CopyOut(scratch, orth::kLabelSize, "");
}

extern "C" STANDIN_API int16_t SyEE(int16_t session, intptr_t, const char* listText, int16_t line,
                                    char* outKey, char* outLetter, int16_t index) {
  InProgress busy;
  LogCall("Orth.SyEE" + Args({session, line, index}));
  using namespace orth_standin;
  const std::shared_ptr<const Spelling> s = Held(session);
  if (!s || index < 1) return 0;
  const Entry* e = s->EntryOfLine(ListLine(listText, line));
  if (e == nullptr || e->synonyms.empty()) return 0;
  size_t start = 0;
  for (int16_t k = 1;; ++k) {
    const size_t comma = e->synonyms.find(',', start);
    if (k == index) {
      const std::string_view key = e->synonyms.substr(
          start, comma == std::string_view::npos ? comma : comma - start);
      CopyOut(outKey, orth::kKeySize, ForCaller(key));
      if (outLetter != nullptr) *outLetter = char('a' + index - 1);
      return 1;
    }
    if (comma == std::string_view::npos) return 0;
    start = comma + 1;
  }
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
  const std::shared_ptr<const Spelling> s = Held(session);
  if (!s) {
    if (auto forward = Forwarded().FAWs) return forward(session, word, request, unused, options);
    std::lock_guard<std::mutex> hold(g_lock);
    return g_dictionaries.count(session) == 0 ? -1 : -3;
  }
  if (request == nullptr || word == nullptr) return 0;
  std::string heads = "\n";
  std::set<std::string> seen;
  for (const Entry* e : s->EntriesOf(word)) {
    const std::string head = ForCaller(e->head);
    if (seen.insert(head).second) heads += head + "\n";
  }
  for (TextBuffer* b : {request->beginning, request->forms, request->variants}) Append(b, heads);
  return 0;
}

extern "C" STANDIN_API char AlGc(const char* listText, int16_t line) {
  InProgress busy;
  LogCall("Orth.AlGc" + Args({line}));
  using namespace orth_standin;
  const std::string text = ListLine(listText, line);
  if (const std::shared_ptr<const Spelling> s = AnyHeld()) {
    if (const Entry* e = s->EntryOfLine(text)) return e->Letter();
  }
  const std::string nature = Column(text, 2);
  return nature.empty() ? 0 : nature[0];
}

extern "C" STANDIN_API int16_t okFT(int16_t dictionary, const uint8_t* codes, const int16_t* kind,
                                    int32_t flags) {
  if (!orth_standin::AnyHeld()) {
    if (auto forward = Forwarded().okFT) return forward(dictionary, codes, kind, flags);
  }
  return orth_standin::OfKind(codes, kind) ? 1 : 0;
}

extern "C" STANDIN_API uint8_t* gSfA(AnalysisRequest request) {
  InProgress busy;
  const bool all = request.dictionary == AnalysisRequestAllDicts();
  const int32_t session = all ? -1 : request.dictionary != nullptr ? *request.dictionary : 0;
  LogCall(std::string("Orth.gSfA ") + (request.word != nullptr ? request.word : "null") +
          Args({session, request.kind, request.flags}));
  using namespace orth_standin;
  std::vector<std::shared_ptr<const Spelling>> asked;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (all) {
      for (const auto& [number, d] : g_dictionaries)
        if (d.open) asked.push_back(d.spelling);
    } else if (auto s = OpenDictionary(int16_t(session))) {
      asked.push_back(s);
    }
  }
  if (asked.empty()) {
    if (auto forward = Forwarded().gSfA) return forward(request);
  }
  int16_t result = 0;
  uint8_t* out = request.output;
  if (request.flags & (kInfoEmptyOnly | kInfoEmptyOnly2)) {
    if (out != nullptr) out[0] = 0;
  } else if (request.flags & kInfoAnalyse) {
    uint8_t list[1 + kMostAnalyses * kAnalysisSize] = {};
    if (request.word != nullptr) {
      for (const auto& s : asked) {
        for (const Entry* e : s->EntriesOf(request.word)) {
          if (list[0] == kMostAnalyses) break;
          uint8_t* r = list + 1 + list[0] * kAnalysisSize;
          const uint32_t code = uint32_t(std::strtoul(std::string(e->code).c_str(), nullptr, 16));
          r[0] = KindByte(e->Letter());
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
  const int16_t number = session != nullptr ? *static_cast<const int16_t*>(session) : 0;
  const std::shared_ptr<const Spelling> s = Held(number);
  if (!s) {
    if (auto forward = Forwarded().gSfG)
      return ForwardedGrammar(forward, session, word, codeText, out, outKind, mode);
    return 1;
  }
  if (word == nullptr) return 1;
  for (const Entry* e : s->Heads(word)) {
    if (codeText != nullptr && *codeText != 0 && ForCaller(e->code) != codeText) continue;
    if (outKind != nullptr) *outKind = WordKind(e->Letter());
    CopyOut(out, orth::kLabelSize, GrammarFields(*s, *e));
    return 0;
  }
  return 1;
}

extern "C" STANDIN_API int32_t SMfFL(const char* codeText, int32_t zero) {
  InProgress busy;
  LogCall(std::string("Orth.SMfFL ") + (codeText != nullptr ? codeText : "null"));
  if (!orth_standin::AnyHeld()) {
    if (auto forward = Forwarded().SMfFL) return forward(codeText, zero);
  }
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
  const std::shared_ptr<const Spelling> s = Held(*static_cast<const int16_t*>(session));
  if (!s) return 0;
  const std::vector<const Entry*> entries = s->EntriesOf(word);
  if (entries.empty()) return 0;
  // The head's forms: itself and every form the store gives it, of any category.
  const std::string head = ForCaller(entries.front()->head);
  std::vector<std::string> forms{head};
  for (const Entry* e : s->Heads(head)) {
    for (const std::string& f : s->FormsOf(*e)) {
      const std::string form = ForCaller(f);
      if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
    }
  }
  std::sort(forms.begin() + 1, forms.end());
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
  const int16_t number = session != nullptr ? *static_cast<const int16_t*>(session) : 0;
  auto forward = Forwarded().gSfC;
  if (forward == nullptr || orth_standin::Held(number)) return orth::kTenseUnknown;
  // The English form has no text buffer and gives no tables: its 0 means no tense here.
  const int16_t answer = forward(intptr_t(session), intptr_t(word), intptr_t(codeText), tense,
                                 flags, intptr_t(scratch));
  return answer == 0 ? orth::kTenseUnknown : int32_t(uint16_t(answer));
}

extern "C" STANDIN_API int16_t SpFd(int16_t session, char* pattern, TextBuffer* out, int32_t mode) {
  InProgress busy;
  LogCall(std::string("Orth.SpFd ") + (pattern != nullptr ? pattern : "null") + Args({mode}));
  using namespace orth_standin;
  const std::shared_ptr<const Spelling> s = Held(session);
  if (!s) {
    if (auto forward = Forwarded().SpFd) return forward(session, pattern, out, mode);
    return 1;
  }
  const std::vector<Entry>& entries = s->Entries();
  if (pattern == nullptr || std::strncmp(pattern, "/:", 2) != 0 || entries.empty()) return 1;
  if (std::strcmp(pattern, "/::/1") == 0) {
    size_t draw = 0;
    {
      std::lock_guard<std::mutex> hold(g_lock);
      draw = g_draw++;
    }
    Append(out, ForCaller(entries[draw % entries.size()].head) + "\n");
    return 0;
  }
  const std::string text = Lower(ForStore(pattern + (pattern[2] != 0 ? 3 : 2)));
  std::string found;
  for (const Entry& e : entries) {
    if (!text.empty() && Lower(e.head).find(text) == std::string::npos) continue;
    found += ForCaller(e.head) + "\n";
  }
  if (found.empty()) return 1;
  Append(out, found);
  return 0;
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
// What the stand-in forwards, it forwards through the library's own call form.
static_assert(std::is_same_v<orth::BdFLwOFn, english_exports::BdFLwOFn>);
