// The engine's side of a proper-name module: started as the engine starts it (mode 5, then
// mode 2 with the script's pseudo-character pairs, then its siblings of "[siblings]": the spelling
// module that hands it its lists, the grammar module it registers with and the 'MyAn' item), then
// asked for its character block (ifDL 53) and checked with VeSi. The errors its grammar module
// reports are read from the grammar sibling and explained by the module's geDi. Each step is logged
// ("Xprs.ifDL 53 ...", "Xprs.VeSi ...", "Xprs.geDi <key> <answer>"). Engine thread.
#include "standins/engine/engine_xprs_start.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "interfaces/english_module.h"
#include "interfaces/english_records.h"
#include "interfaces/propernames_module.h"
#include "standins/engine/engine_english.h"
#include "standins/engine/sibling_gram_xprs.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace {

// Selector asked of ifDL after a successful start; any nonzero answer is reported as
// characterBlock 1.
constexpr int16_t kInfoCharacterBlock = 53;
// Left in bindAnswer and startAnswer when iDLL is never called: no library, or no iDLL export. It
// stays in startAnswer when mode 5 did not answer 0.
constexpr int16_t kNotLoaded = -1000;
// The start mode goes in bits 8 to 15 of iDLL's second argument and the language in the low byte:
// language 1 gives 5 << 8 | 1 = 0x0501.
constexpr int8_t kModeRecord = 5;
constexpr int8_t kModeEngine = 2;  // the start that takes the pairs and answers VeSi
constexpr int16_t kRecordVersion = 2;

// The siblings loaded for each module started here, unloaded with it.
std::map<intptr_t, std::vector<intptr_t>> g_siblings;

// The key of an error as geDi reads it: after the code group of its block.
constexpr size_t kKeyOffset = 5;
// The array is sized kKeyOffset + 1, so the literal must be exactly five characters; a longer one
// does not compile.
constexpr char kKeyBlockStart[kKeyOffset + 1] = "0x04 ";

// Resolves a module's export by name and casts it to the function type F, ignoring the known flag;
// callers treat a null result as an absent export.
template <typename F>
F ModuleExport(intptr_t module, const char* name) {
  bool known = false;
  return reinterpret_cast<F>(engine_standin::ResolveModuleExport(module, name, &known));
}

}  // namespace

// Runs iDLL mode 5, then mode 2, then sDLL, then ifDL and VeSi, with each later step only after
// the step before it succeeded. The handle is returned even when the start fails, so the caller
// can still stop and unload it.
extern "C" STANDIN_API intptr_t EngineTest_StartXprs(const char* library, int32_t language,
                                                     XprsStartReport* report) {
  using engine_standin::LogCall;
  XprsStartReport r{};
  r.start.bindAnswer = r.start.startAnswer = kNotLoaded;
  r.start.siblings = -1;
  const intptr_t module = library != nullptr ? engine_standin::LoadModule(library) : 0;
  auto start = ModuleExport<ModuleStartEntry>(module, "iDLL");
  if (start == nullptr) {
    if (report != nullptr) *report = r;
    return module;
  }
  ModuleInitRecord record{};
  record.version = kRecordVersion;
  record.context = engine_standin::kEngineContext;
  record.resolver = &engine_standin::ResolveName;
  record.resourceReference = engine_standin::kModuleResources;
  // The record points at r's own buffer, so a bind error the module writes there reaches the
  // caller when r is copied into *report.
  record.bindError = r.start.bindError;
  const uint8_t lang = uint8_t(language);
  r.start.bindAnswer = start(engine_standin::kEngineVersion,
                             int32_t(uint8_t(kModeRecord)) << 8 | lang, &record, nullptr);
  LogCall("Xprs iDLL 5 " + std::to_string(r.start.bindAnswer));
  // Mode 2 follows only an answer of 0 from mode 5; with no pseudo-character pairs in the script,
  // iDLL gets null instead of an empty array.
  if (r.start.bindAnswer == 0) {
    const std::vector<uint8_t> pairs = engine_standin::PseudoCharPairs();
    r.start.startAnswer =
        start(engine_standin::kEngineVersion, int32_t(uint8_t(kModeEngine)) << 8 | lang, &record,
              pairs.empty() ? nullptr : pairs.data());
    LogCall("Xprs iDLL 2 " + std::to_string(r.start.startAnswer));
  }
  r.start.answerWord = record.answer;
  if (r.start.startAnswer == 0) {
    std::vector<SiblingModuleItem> items;
    // The entry is made even if no sibling loads, and EngineTest_StopXprs erases it.
    std::vector<intptr_t>& loaded = g_siblings[module];
    for (const std::string& line : engine_standin::Section("siblings")) {
      std::istringstream words(line);
      std::string kind, dialect, name;
      if (!(words >> kind >> dialect >> name) || kind.size() != 4 || dialect.size() != 2) continue;
      const intptr_t sibling = engine_standin::LoadModule(name);
      if (sibling == 0) continue;
      loaded.push_back(sibling);
      SiblingModuleItem item{};
      item.module = sibling;
      // The kind is four bytes with no terminator.
      std::memcpy(item.kind, kind.data(), 4);
      item.dialect = DialectCode(dialect[0], dialect[1]);
      items.push_back(item);
    }
    // sDLL is called even with no items; without an sDLL export, siblings stays -1.
    if (auto siblings = ModuleExport<ModuleSiblingsEntry>(module, "sDLL")) {
      siblings(int16_t(items.size()), items.data());
      r.start.siblings = int32_t(items.size());
      LogCall("Xprs sDLL " + std::to_string(items.size()));
    }
  }
  auto info = ModuleExport<ModuleInfoEntry>(module, "ifDL");
  auto check = ModuleExport<int16_t (*)(int32_t*, int16_t*)>(module, "VeSi");
  if (r.start.startAnswer == 0 && info != nullptr) {
    r.characterBlock = info(kInfoCharacterBlock, 0, 0) != 0 ? 1 : 0;
    LogCall(std::string("Xprs.ifDL 53 ") + (r.characterBlock ? "block" : "none"));
  }
  if (r.start.startAnswer == 0 && check != nullptr) {
    int32_t value = 0;
    int16_t number = 0;
    check(&value, &number);
    // Both the value and the number must match.
    r.authenticated =
        value == kTypopressAuthentication && number == kTypopressAuthenticationNumber ? 1 : 0;
    LogCall(std::string("Xprs.VeSi ") + (r.authenticated ? "agreed" : "refused"));
  }
  if (report != nullptr) *report = r;
  return module;
}

// *out is cleared first, so a return of 0 leaves it empty. The grammar sibling is looked up by its
// kind, packed with 'G' in the top byte.
extern "C" STANDIN_API int32_t EngineTest_XprsError(intptr_t module, int32_t index,
                                                    XprsReportedError* out) {
  if (out == nullptr) return 0;
  *out = XprsReportedError{};
  const uint32_t gram = uint32_t('G') << 24 | uint32_t('r') << 16 | uint32_t('a') << 8 | 'm';
  const intptr_t sibling = engine_standin::EnglishSiblingHandle(int32_t(gram), 0x2A2A);
  auto kept = ModuleExport<GramXprsErrorFunction>(sibling, "GramXprs_Error");
  GramXprsError e{};
  // 0 when that sibling has no GramXprs_Error export, or when the export answers anything but 1
  // for this index.
  if (kept == nullptr || kept(index, &e) != 1) return 0;
  static_assert(sizeof out->key == sizeof e.key);
  std::memcpy(out->key, e.key, sizeof out->key);
  out->place = e.place;
  out->length = e.length;
  out->words = e.words;
  auto explain = ModuleExport<GeDiFunction>(module, "geDi");
  if (explain != nullptr) {
    // geDi reads the key at kKeyOffset, after this prefix; block outlives the explain call that
    // reads item.extra.
    std::string block = kKeyBlockStart;
    block += e.key;
    ErrorItem item{};
    item.extra = block.data();
    out->explained = explain(&item, 0);
    // snprintf cuts each line to the 255 characters the report holds.
    std::snprintf(out->title, sizeof out->title, "%s", item.explanation);
    std::snprintf(out->explanation, sizeof out->explanation, "%s", item.corrections);
    engine_standin::LogCall("Xprs.geDi " + std::string(e.key) + " " +
                            std::to_string(out->explained));
  }
  // Without a geDi export the key, place, length and words are still reported, and explained stays
  // 0.
  return 1;
}

extern "C" STANDIN_API int32_t EngineTest_StopXprs(intptr_t module) {
  bool known = false;
  engine_standin::ResolveModuleExport(module, "eDLL", &known);
  // A module that does not know eDLL is left loaded, and so are its siblings.
  if (!known) return -1;
  auto end = ModuleExport<ModuleEndEntry>(module, "eDLL");
  const int32_t answer = end != nullptr ? end() : -1;
  engine_standin::LogCall("Xprs eDLL " + std::to_string(answer));
  // Siblings are unloaded before their module. If the handle was never started here, operator[]
  // makes an empty entry, which the next line erases.
  for (intptr_t sibling : g_siblings[module]) engine_standin::UnloadModule(sibling);
  g_siblings.erase(module);
  engine_standin::UnloadModule(module);
  return answer;
}

static_assert(std::is_same_v<decltype(&EngineTest_StopXprs), EngineTestStopModule>);
// The exports must keep the pointer types the test API declares, so a signature change fails the
// build here.
static_assert(std::is_same_v<decltype(&EngineTest_StartXprs), EngineTestStartXprs>);
static_assert(std::is_same_v<decltype(&EngineTest_XprsError), EngineTestXprsError>);
