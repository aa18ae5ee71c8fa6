// How the engine stand-in starts the dictionary module and answers its start-up queries:
// the module gets its resource reference (LibMainBis) and its bound names (the three binding
// exports and InitAdrsExternal) before iDLL; ifXR -6 and -13 answer sibling modules by kind
// and dialect from the script's "[dico siblings]" section ("<kind> <dialect> <library>"), loaded on
// first request and bound as modules are (InitAdrs*; without one, the script's "ifXR.-6"
// lines answer); ifXR 89 answers folders as atoms ("[folders]": "<kind> <folder>"; kind 64,
// the dictionaries' folder, and 4, the games' folder, default to the engine's folder);
// ifXR -1013 records the module's wish for idle events; glXR 8 points at the handle of the
// module being started, glXR 26 answers the script's "glXR.26" value (the documents' folder
// reference). The host adapter's eReg and eUpd are recorded in the call log.
//
// Test API (exports of the engine library; module_start.h style):
//   intptr_t EngineTest_StartDictionary(const char* library, int32_t version, int32_t modeWord,
//                                       int32_t* answer)
//       loads the module and starts it; *answer is iDLL's (-1000 when not called); the handle,
//       0 when it could not be loaded
//   void*    EngineTest_ModuleExport(intptr_t module, const char* name)
//   int32_t  EngineTest_StopDictionary(intptr_t module)   seDLL, eDLL (its answer), unload
//   int32_t  EngineTest_IdleWanted()  1 while the last ifXR -1013 asked for idle events
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>

#include "interfaces/english_module.h"
#include "standins/engine/engine_dico_resources.h"
#include "standins/engine/engine_english.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"
#include "standins/resources/resource_reader.h"
#include "standins/winsys/atom_table.h"

namespace engine_standin {
namespace {

constexpr int32_t kSiblingQuery = -6;
constexpr int32_t kSiblingQueryAgain = -13;
constexpr int32_t kFolderQuery = 89;
constexpr int32_t kIdleQuery = -1013;
constexpr int32_t kIdleWantedBit = 1;
constexpr int32_t kDictionariesFolder = 64;
constexpr int32_t kGamesFolder = 4;
constexpr int32_t kModulesGlobal = 8;
constexpr int32_t kDocumentsFolderGlobal = 26;
constexpr int32_t kNotStarted = -1000;
constexpr int32_t kNoFolder = -1;

std::mutex g_lock;
// Siblings loaded on request, by (kind, dialect, library).
std::map<std::tuple<std::string, std::string, std::string>, intptr_t> g_siblings;
// The handle of the module being started, that glXR 8 points at.
intptr_t g_starting = 0;
int32_t g_idleWanted = 0;

std::string KindText(int32_t kind) {
  std::string text;
  for (int s = 24; s >= 0; s -= 8) text.push_back(char(uint32_t(kind) >> s));
  return text;
}

std::string DialectText(int32_t dialect) {
  return {char(dialect & 0xFF), char((dialect >> 8) & 0xFF)};
}

using SiblingBindFn = void (*)(intptr_t context, NameResolver resolver);

// A sibling is bound as a module is (its engine and window-library names), so that it can
// use the engine's buffers and lists; before that its calls that need them fail.
void BindSibling(intptr_t module) {
  for (const char* name : {"InitAdrsBrevMoteur", "InitAdrsToolbox", "InitAdrsKabo"}) {
    bool known = false;
    auto bind = reinterpret_cast<SiblingBindFn>(ResolveModuleExport(module, name, &known));
    if (bind != nullptr) bind(kEngineContext, &ResolveName);
  }
}

intptr_t Sibling(int32_t kind, int32_t dialect) {
  const std::string k = KindText(kind), d = DialectText(dialect);
  for (const std::string& line : Section("dico siblings")) {
    std::istringstream words(line);
    std::string lk, ld, library;
    if (!(words >> lk >> ld >> library) || lk != k) continue;
    if (ld != d && ld != "**" && d != "**") continue;
    std::lock_guard<std::mutex> hold(g_lock);
    intptr_t& handle = g_siblings[{lk, ld, library}];
    if (handle == 0) {
      handle = LoadModule(library);
      if (handle != 0) BindSibling(handle);
    }
    return handle;
  }
  return 0;
}

// The folder of a kind as an atom named as the system names folders ("Z:\dir\").
uint16_t FolderAtomOf(int32_t kind) {
  std::string folder;
  for (const std::string& line : Section("folders")) {
    std::istringstream words(line);
    int32_t k = 0;
    std::string path;
    if (words >> k && k == kind && std::getline(words >> std::ws, path)) folder = path;
  }
  if (folder.empty() && (kind == kDictionariesFolder || kind == kGamesFolder)) {
    folder = EngineFolder();
  }
  // A name with a backslash would be read as two and lead elsewhere: no folder then.
  if (folder.empty() || folder[0] != '/' || folder.find('\\') != std::string::npos) return 0;
  std::u16string name = u"Z:";
  for (unsigned char c : folder) name.push_back(c == '/' ? u'\\' : char16_t(c));
  if (name.back() != u'\\') name.push_back(u'\\');
  return winsys::AddAtom(name.c_str());
}

intptr_t ServeQuery(int32_t selector, int32_t kind, intptr_t argument) {
  switch (selector) {
    case kSiblingQuery:
    case kSiblingQueryAgain: {
      const intptr_t module = Sibling(kind, int32_t(argument));
      if (module == 0) {
        // No sibling of that kind: answered by the script, as any query.
        return CallSelector("ifXR", selector,
                            "ifXR " + std::to_string(selector) + " " + std::to_string(kind) + " " +
                                std::to_string(int32_t(argument)))
            .value;
      }
      LogCall("ifXR " + std::to_string(selector) + " " + KindText(kind) + " " +
              DialectText(int32_t(argument)) + " found");
      return module;
    }
    case kFolderQuery: {
      auto* atom = reinterpret_cast<uint16_t*>(argument);
      const uint16_t value = FolderAtomOf(kind);
      if (atom != nullptr) *atom = value;
      LogCall("ifXR 89 " + std::to_string(kind) + (value != 0 ? " atom" : " none"));
      return value != 0 ? 0 : kNoFolder;
    }
    case kIdleQuery: {
      std::lock_guard<std::mutex> hold(g_lock);
      g_idleWanted = (kind & kIdleWantedBit) != 0 ? 1 : 0;
      LogCall("ifXR -1013 " + std::to_string(kind));
      return 0;
    }
    default: return 0;
  }
}

intptr_t ServeGlobal(int32_t index, int32_t, intptr_t) {
  if (index == kModulesGlobal) {
    if (g_starting != 0) {
      LogCall("glXR 8");
      return reinterpret_cast<intptr_t>(&g_starting);
    }
    // Outside a module start the global holds what the script says (adapters read it).
    static intptr_t outside = 0;
    outside = CallSelector("glXR", index, "glXR " + std::to_string(index)).value;
    return reinterpret_cast<intptr_t>(&outside);
  }
  return CallSelector("glXR", index, "glXR " + std::to_string(index)).value;
}

const OfferSelectors kDicoQueries{
    "ifXR", {kSiblingQuery, kSiblingQueryAgain, kFolderQuery, kIdleQuery}, &ServeQuery};
const OfferSelectors kDicoGlobals{"glXR", {kModulesGlobal, kDocumentsFolderGlobal}, &ServeGlobal};

// The host adapter's functions a module binds through InitAdrsExternal.
int32_t RecordedEReg(uint32_t window, int32_t code, int32_t flag) {
  return Call("eReg", "eReg" + Args({window, code, flag})).value;
}
int32_t RecordedEUpd(int32_t code) { return Call("eUpd", "eUpd" + Args({code})).value; }

void* ResolveExternal(intptr_t, const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(name, "eReg") == 0) return reinterpret_cast<void*>(&RecordedEReg);
  if (std::strcmp(name, "eUpd") == 0) return reinterpret_cast<void*>(&RecordedEUpd);
  return nullptr;
}

using ReferenceFn = intptr_t (*)(intptr_t reference);
using BindFn = int32_t (*)(intptr_t context, NameResolver resolver);
using DictionaryStartFn = int16_t (*)(int32_t version, int32_t modeWord, ModuleInitRecord* record);
using VoidFn = void (*)();
using EndFn = int32_t (*)();

template <typename Fn>
Fn Export(intptr_t module, const char* name) {
  bool known = false;
  return reinterpret_cast<Fn>(ResolveModuleExport(module, name, &known));
}

}  // namespace
}  // namespace engine_standin

extern "C" STANDIN_API intptr_t EngineTest_StartDictionary(const char* library, int32_t version,
                                                           int32_t modeWord, int32_t* answer) {
  using namespace engine_standin;
  if (answer != nullptr) *answer = kNotStarted;
  const intptr_t module = library != nullptr ? LoadModule(library) : 0;
  if (module == 0) return 0;
  if (auto main = Export<ReferenceFn>(module, "LibMainBis")) {
    // The module's resources are those of its own file.
    SetDictionaryModuleFile(resources::ModuleFileOf(reinterpret_cast<const void*>(main)));
    main(kModuleResources);
  }
  for (const char* name : {"InitAdrsBrevMoteur", "InitAdrsToolbox", "InitAdrsKabo"}) {
    if (auto bind = Export<BindFn>(module, name)) bind(kEngineContext, &ResolveName);
  }
  if (auto bind = Export<BindFn>(module, "InitAdrsExternal")) bind(0, &ResolveExternal);
  auto start = Export<DictionaryStartFn>(module, "iDLL");
  if (start == nullptr) return module;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_starting = module;
  }
  ModuleInitRecord record{};
  const int16_t a = start(version, modeWord, &record);
  LogCall("module iDLL " + std::to_string(a) + " answer=" + std::to_string(record.answer));
  if (answer != nullptr) *answer = a;
  return module;
}

extern "C" STANDIN_API void* EngineTest_ModuleExport(intptr_t module, const char* name) {
  bool known = false;
  return engine_standin::ResolveModuleExport(module, name, &known);
}

extern "C" STANDIN_API int32_t EngineTest_StopDictionary(intptr_t module) {
  using namespace engine_standin;
  bool known = false;
  ResolveModuleExport(module, "eDLL", &known);
  if (!known) return -1;
  if (auto end = Export<VoidFn>(module, "seDLL")) end();
  auto unload = Export<EndFn>(module, "eDLL");
  const int32_t answer = unload != nullptr ? unload() : -1;
  LogCall("module eDLL " + std::to_string(answer));
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (auto& [key, handle] : g_siblings) UnloadModule(handle);
    g_siblings.clear();
    g_starting = 0;
  }
  UnloadModule(module);
  SetDictionaryModuleFile("");
  return answer;
}

extern "C" STANDIN_API int32_t EngineTest_IdleWanted() {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  return engine_standin::g_idleWanted;
}
