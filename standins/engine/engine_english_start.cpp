// How the engine stand-in starts a language module and its siblings, as the engine does:
// the module is loaded, started with iDLL in mode 5 (a ModuleInitRecord carrying the
// engine's resolver), then in mode 0, and given its siblings with sDLL; eDLL ends it. The
// siblings come from the script's "[siblings]" section, one a line: "<kind> <dialect>
// <library>" (a library name without a folder lies beside the engine), such as
// "Orth FR Anglomorph.dll": the section names which library answers each kind in which
// dialect. Pseudo-character pairs for the mode-0 start come from "[pseudochars]" ("<code>
// <class>" lines). Test API: EngineTest_StartModule, EngineTest_StopModule,
// EngineTest_LogError. Engine thread.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "standins/engine/engine_english.h"
#include "standins/engine/module_start.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace engine_standin {
namespace {

constexpr int16_t kNotLoaded = -1000;  // the module could not be loaded or lacks iDLL
constexpr int8_t kModeRecord = 5;
constexpr int8_t kModeEngine = 0;
constexpr int16_t kRecordVersion = 2;

std::mutex g_modules_lock;
// Module handles given out (the dlopen handles) with how often each was loaded, and the
// siblings loaded for each started module, with the kind and dialect of their script line.
std::map<intptr_t, int> g_modules;
struct LoadedSibling {
  intptr_t handle;
  std::string kind, dialect;
};
std::map<intptr_t, std::vector<LoadedSibling>> g_siblings;

intptr_t Load(const std::string& library) {
  std::string path = library.find('/') == std::string::npos ? EngineFolder() + library : library;
  void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    LogCall("module-load-failed " + library);
    return 0;
  }
  std::lock_guard<std::mutex> hold(g_modules_lock);
  g_modules[reinterpret_cast<intptr_t>(h)]++;
  return reinterpret_cast<intptr_t>(h);
}

// Unloads once; a library loaded twice (as module and sibling) stays known until its last
// unload.
void Unload(intptr_t module) {
  std::lock_guard<std::mutex> hold(g_modules_lock);
  auto it = g_modules.find(module);
  if (it == g_modules.end()) return;
  if (--it->second == 0) g_modules.erase(it);
  ::dlclose(reinterpret_cast<void*>(module));
}

uint8_t ByteNumber(const std::string& text) {
  return uint8_t(std::strtol(text.c_str(), nullptr, 0));
}

}  // namespace

std::vector<uint8_t> PseudoCharPairs() {
  std::vector<uint8_t> pairs;
  for (const std::string& line : Section("pseudochars")) {
    std::istringstream words(line);
    std::string code, cls;
    if (!(words >> code >> cls) || ByteNumber(code) == 0) continue;
    pairs.push_back(ByteNumber(code));
    pairs.push_back(ByteNumber(cls));
  }
  if (!pairs.empty()) pairs.push_back(0);
  return pairs;
}

intptr_t LoadModule(const std::string& library) { return Load(library); }
void UnloadModule(intptr_t module) { Unload(module); }

intptr_t EnglishSiblingHandle(int32_t kind, int32_t language) {
  const uint32_t k = static_cast<uint32_t>(kind);
  const std::string wantKind = {char(k >> 24), char(k >> 16), char(k >> 8), char(k)};
  const std::string wantDialect = {char(language & 0xFF), char((language >> 8) & 0xFF)};
  const bool anyDialect = wantDialect == "**";
  std::lock_guard<std::mutex> hold(g_modules_lock);
  for (const auto& [module, siblings] : g_siblings)
    for (const LoadedSibling& s : siblings)
      if (s.kind == wantKind && (anyDialect || s.dialect == "**" || s.dialect == wantDialect))
        return s.handle;
  return 0;
}

void* ResolveModuleExport(intptr_t module, const char* name, bool* known) {
  std::lock_guard<std::mutex> hold(g_modules_lock);
  auto it = g_modules.find(module);
  *known = it != g_modules.end();
  if (!*known || name == nullptr) return nullptr;
  return ::dlsym(reinterpret_cast<void*>(module), name);
}

}  // namespace engine_standin

// Loads the module library (a name without a folder lies beside the engine) and starts it
// for language index `language`. Answers the module's handle (0 when it could not be
// loaded); the report says how each step went. A start that fails leaves the module loaded:
// end it with EngineTest_StopModule.
extern "C" STANDIN_API intptr_t EngineTest_StartModule(const char* library, int32_t language,
                                                       ModuleStartReport* report) {
  using namespace engine_standin;
  ModuleStartReport r{};
  r.bindAnswer = r.startAnswer = kNotLoaded;
  r.siblings = -1;
  intptr_t module = library != nullptr ? Load(library) : 0;
  bool known = false;
  auto start = reinterpret_cast<ModuleStartEntry>(
      module ? ResolveModuleExport(module, "iDLL", &known) : nullptr);
  if (start == nullptr) {
    if (report != nullptr) *report = r;
    return module;
  }
  ModuleInitRecord record{};
  record.version = kRecordVersion;
  record.context = kEngineContext;
  record.resolver = &ResolveName;
  record.resourceReference = kModuleResources;
  record.bindError = r.bindError;
  const uint8_t lang = uint8_t(language);
  r.bindAnswer = start(kEngineVersion, int32_t(uint8_t(kModeRecord)) << 8 | lang, &record, nullptr);
  LogCall("module iDLL 5 " + std::to_string(r.bindAnswer));
  if (r.bindAnswer == 0) {
    const std::vector<uint8_t> pairs = PseudoCharPairs();
    r.startAnswer = start(kEngineVersion, int32_t(uint8_t(kModeEngine)) << 8 | lang, &record,
                          pairs.empty() ? nullptr : pairs.data());
    LogCall("module iDLL 0 " + std::to_string(r.startAnswer));
  }
  r.answerWord = record.answer;
  if (r.startAnswer == 0) {
    std::vector<SiblingModuleItem> items;
    std::vector<LoadedSibling> loaded;
    for (const std::string& line : Section("siblings")) {
      std::istringstream words(line);
      std::string kind, dialect, name;
      if (!(words >> kind >> dialect >> name) || kind.size() != 4 || dialect.size() != 2) continue;
      intptr_t sibling = Load(name);
      if (sibling == 0) continue;
      loaded.push_back({sibling, kind, dialect});
      SiblingModuleItem item{};
      item.module = sibling;
      std::memcpy(item.kind, kind.data(), 4);
      item.dialect = DialectCode(dialect[0], dialect[1]);
      items.push_back(item);
    }
    {
      std::lock_guard<std::mutex> hold(g_modules_lock);
      g_siblings[module] = loaded;
    }
    auto siblings =
        reinterpret_cast<ModuleSiblingsEntry>(ResolveModuleExport(module, "sDLL", &known));
    if (siblings != nullptr) {
      siblings(int16_t(items.size()), items.data());
      r.siblings = int32_t(items.size());
      LogCall("module sDLL " + std::to_string(items.size()));
    }
  }
  if (report != nullptr) *report = r;
  return module;
}

// Ends a module that EngineTest_StartModule loaded: its eDLL, then its siblings and the
// module are unloaded. Answers eDLL's answer (-1 for an unknown handle or no eDLL).
extern "C" STANDIN_API int32_t EngineTest_StopModule(intptr_t module) {
  using namespace engine_standin;
  bool known = false;
  auto end = reinterpret_cast<ModuleEndEntry>(ResolveModuleExport(module, "eDLL", &known));
  if (!known) return -1;
  int32_t answer = end != nullptr ? end() : -1;
  LogCall("module eDLL " + std::to_string(answer));
  std::vector<LoadedSibling> siblings;
  {
    std::lock_guard<std::mutex> hold(g_modules_lock);
    siblings = g_siblings[module];
    g_siblings.erase(module);
  }
  for (const LoadedSibling& s : siblings) Unload(s.handle);
  Unload(module);
  return answer;
}
extern "C" STANDIN_API int32_t EngineTest_LogError() { return engine_standin::LogError(); }

static_assert(std::is_same_v<decltype(&EngineTest_StartModule), EngineTestStartModule>);
static_assert(std::is_same_v<decltype(&EngineTest_StopModule), EngineTestStopModule>);
static_assert(std::is_same_v<decltype(&EngineTest_LogError), EngineTestLogError>);
