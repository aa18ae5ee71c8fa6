#include "standins/engine/sibling_gram_xprs.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "interfaces/propernames_module.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace {

struct Registered {
  intptr_t module = 0;
  intptr_t registration = 0;
  bool sizesSent = false;
  bool open = false;
};
Registered g_xprs;
// The option bit of the spelling module's check that hands each sentence to the grammar module.
constexpr uint32_t kSpellingGrammarMode = 0x2;
std::vector<GramXprsError> g_errors;

template <typename F>
F Export(const char* name) {
  return g_xprs.module != 0
             ? reinterpret_cast<F>(dlsym(reinterpret_cast<void*>(g_xprs.module), name))
             : nullptr;
}

}  // namespace

void GramXprs_Register(const SiblingModuleItem* item, intptr_t registration) {
  if (item == nullptr || std::string(item->kind, 4) != "Xprs" || registration < 0) return;
  g_xprs = Registered{};
  g_errors.clear();
  g_xprs.module = item->module;
  g_xprs.registration = registration;
  engine_standin::LogCall("Gram.Xprs.registered " + std::to_string(registration));
}

void GramXprs_Sentence(void* records, int16_t count) {
  if (g_xprs.module == 0 || records == nullptr || count <= 0) return;
  auto sizes = Export<CsmTCFunction>("CsmTC");
  auto open = Export<CsmISFunction>("CsmIS");
  auto check = Export<CsmPVFunction>("CsmPV");
  auto text = Export<CsmCELDFunction>("CsmCELD");
  auto item = Export<CsmGCIFunction>("CsmGCI");
  if (sizes == nullptr || open == nullptr || check == nullptr || text == nullptr || item == nullptr)
    return;
  if (!g_xprs.sizesSent) {
    g_xprs.sizesSent = true;
    const InterfaceSizeRecord ours = {2,
                                      {{kSizeKindItem, int16_t(sizeof(CorrectionItem))},
                                       {kSizeKindWord, int16_t(sizeof(GrammarWordRecord))},
                                       {kSizeKindError, int16_t(sizeof(GrammarErrorRecord))},
                                       {kSizeKindItemNumber, kSizeItemNumber}}};
    engine_standin::LogCall("Gram.Xprs.CsmTC " + std::to_string(sizes(&ours)));
  }
  if (!g_xprs.open) {
    g_errors.clear();
    g_xprs.open = open() == 1;
  }
  auto* words = static_cast<GrammarWordRecord*>(records);
  check(0, words, count);
  for (int n = 1; n <= count; ++n) {
    const GrammarWordRecord& w = words[n - 1];
    if (w.ownerMark != uint8_t(g_xprs.registration + 1)) continue;
    GrammarErrorRecord error{};
    error.words = words;
    error.wordNumber = uint8_t(n);
    char shown[kCsmAALLineSize] = {}, key[kCsmAALLineSize] = {};
    const char* start = nullptr;
    int32_t length = 0;
    if (text(&error, shown, key, &start, &length) != 1) continue;
    CorrectionItem* found = nullptr;
    const int groupWords = item(w.itemNumber, &found) == 1 ? found->wordCount : 0;
    GramXprsError kept{};
    std::snprintf(kept.key, sizeof kept.key, "%s", key);
    kept.place = int32_t(start - words[0].word.start);
    kept.length = length;
    kept.words = groupWords;
    g_errors.push_back(kept);
    engine_standin::LogCall("Gram.Xprs.error key=" + std::string(key) +
                            " place=" + std::to_string(start - words[0].word.start) + " length=" +
                            std::to_string(length) + " words=" + std::to_string(groupWords));
  }
}

void GramXprs_End() {
  auto end = Export<CsmESFunction>("CsmES");
  if (g_xprs.open && end != nullptr) end();
  g_xprs.open = false;
}

// The spelling module whose check the grammar's TeVe runs, named by the script's
// "[Gram.spelling]" section (a library beside the grammar stand-in): its handle when the engine
// already loaded it, else null. The caller closes it.
static void* SpellingModule() {
  const std::vector<std::string> lines = engine_standin::Section("Gram.spelling");
  Dl_info self{};
  if (lines.empty() || dladdr(reinterpret_cast<void*>(&SpellingModule), &self) == 0 ||
      self.dli_fname == nullptr)
    return nullptr;
  std::string path = self.dli_fname;
  path = path.substr(0, path.rfind('/') + 1) + lines[0];
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

// The text check the proper-name module forwards to the grammar module: with a spelling module
// named by the script, its check runs in grammar mode, so that the sentences come back to this
// stand-in's GrVe ("Gram.TeVe <length> <option word> <flags> spelling=<its answer>"); without one
// it is recorded ("Gram.TeVe <length> <option word> <flags>") and answered by the script's lines.
// The error location is recorded ("Gram.fEiC <item given>") and answered by the script.
extern "C" STANDIN_API int16_t TeVe(const char* checkFrom, char* text, int32_t length,
                                    CheckRecord* record, uint32_t* optionCell, int32_t flags) {
  const intptr_t option = optionCell != nullptr ? intptr_t(*optionCell) : -1;
  if (void* spelling = SpellingModule()) {
    auto check = reinterpret_cast<GrammarTeVeFunction>(dlsym(spelling, "TeVe"));
    int16_t answer = -1;
    if (check != nullptr) {
      uint32_t cell = (optionCell != nullptr ? *optionCell : 0) | kSpellingGrammarMode;
      answer = check(checkFrom, text, length, record, &cell, flags);
    }
    dlclose(spelling);
    engine_standin::LogCall("Gram.TeVe" + engine_standin::Args({length, option, flags}) +
                            " spelling=" + std::to_string(answer));
    return answer;
  }
  return int16_t(
      engine_standin::Call("Gram.TeVe", "Gram.TeVe" + engine_standin::Args({length, option, flags}))
          .value);
}

extern "C" STANDIN_API int16_t fEiC(ErrorItem* item) {
  return int16_t(
      engine_standin::Call("Gram.fEiC", "Gram.fEiC" + engine_standin::Args({item != nullptr}))
          .value);
}

static_assert(std::is_same_v<decltype(&TeVe), GrammarTeVeFunction>);
static_assert(std::is_same_v<decltype(&fEiC), FEiCFunction>);

extern "C" STANDIN_API int32_t GramXprs_Error(int32_t index, GramXprsError* out) {
  if (index < 0 || size_t(index) >= g_errors.size() || out == nullptr) return 0;
  *out = g_errors[size_t(index)];
  return 1;
}
static_assert(std::is_same_v<decltype(&GramXprs_Error), GramXprsErrorFunction>);
