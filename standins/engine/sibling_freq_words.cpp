// The frequency stand-in's word frequencies (OwFq) over the store's "[freq]" section: lines
// "<form> TAB <frequency in hundredths>" (forms in UTF-8 in the store, Windows-1252 here).
// OwFq(text, out, mode) appends to the engine's text buffer:
//   mode 2  text: forms, one a line; out: "<form> TAB <hundredths>" for each known form.
//           Answers the number of lines written.
//   mode 7  text: one word; out: "<word> TAB <class>", class 0 when its frequency reaches
//           kCommon, 3 otherwise. Answers 1; 0 (nothing written) for an unknown word.
//   mode 0  text: words, one a line; out: the same lines, the more frequent first (unknown
//           words last, in their order). Answers the number of lines when one is known,
//           else 0 (nothing written).
// Other modes answer 0. Every call is recorded ("Freq.OwFq ..."). Any thread.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "interfaces/dictionary_module.h"
#include "interfaces/engine_services.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/sibling_store.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace {

constexpr char kSection[] = "freq";
constexpr long kCommon = 100;  // a frequency of 1.00 and more is common
constexpr int32_t kModeSort = 0;
constexpr int32_t kModeForms = 2;
constexpr int32_t kModeClass = 7;
constexpr char kClassCommon[] = "0";
constexpr char kClassRare[] = "3";

std::mutex g_lock;
std::shared_ptr<const dind_store::Store> g_store;  // the store the table was made from
std::unordered_map<std::string, long> g_table;

// The frequencies of the current store, or null without one.
const std::unordered_map<std::string, long>* Table(const void* anchor) {
  std::string error;
  auto store = dind_store::OpenSiblingStore(dind_store::SiblingStorePath(anchor), &error);
  if (!store) return nullptr;
  if (store != g_store) {
    g_table.clear();
    if (const auto lines = store->Section(kSection)) {
      for (const std::string_view line : *lines) {
        const size_t tab = line.find('\t');
        std::string form;
        if (tab == std::string_view::npos || !dind_store::Utf8ToCp1252(line.substr(0, tab), &form))
          continue;
        const std::string number(line.substr(tab + 1));
        char* end = nullptr;
        const long value = std::strtol(number.c_str(), &end, 10);
        if (end != number.c_str() && value >= 0) g_table.emplace(form, value);
      }
    }
    g_store = store;
  }
  return &g_table;
}

void Append(TextBuffer* out, const std::string& text) {
  using AppendFn = int32_t (*)(TextBuffer*, const void*, int32_t);
  // Text buffers belong to the engine beside this library: appended through its n2BP.
  static AppendFn append = [] {
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&Append), &self);
    std::string folder = self.dli_fname != nullptr ? self.dli_fname : "";
    folder = folder.substr(0, folder.rfind('/') + 1);
    void* engine = dlopen((folder + "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
    AppendFn f = engine != nullptr ? reinterpret_cast<AppendFn>(dlsym(engine, "n2BP")) : nullptr;
    if (engine != nullptr) dlclose(engine);
    return f;
  }();
  if (out != nullptr && append != nullptr) append(out, text.data(), int32_t(text.size()));
}

std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char* p = text; *p != 0; ++p) {
    if (*p == '\n' || *p == '\r') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line.push_back(*p);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" STANDIN_API int16_t OwFq(const char* text, TextBuffer* out, int32_t mode) {
  engine_standin::LogCall(std::string("Freq.OwFq ") + (text != nullptr ? text : "null") +
                          engine_standin::Args({mode}));
  if (text == nullptr || out == nullptr) return 0;
  std::lock_guard<std::mutex> hold(g_lock);
  const auto* table = Table(reinterpret_cast<const void*>(&OwFq));
  if (table == nullptr) return 0;
  auto frequency = [table](const std::string& word) {
    auto it = table->find(word);
    return it == table->end() ? -1L : it->second;
  };
  const std::vector<std::string> words = Lines(text);
  int16_t written = 0;
  switch (mode) {
    case kModeForms:
      for (const std::string& w : words) {
        const long f = frequency(w);
        if (f < 0 || written == INT16_MAX) continue;
        Append(out, w + "\t" + std::to_string(f) + "\n");
        ++written;
      }
      return written;
    case kModeClass: {
      if (words.size() != 1) return 0;
      const long f = frequency(words[0]);
      if (f < 0) return 0;
      Append(out, words[0] + "\t" + (f >= kCommon ? kClassCommon : kClassRare));
      return 1;
    }
    case kModeSort: {
      std::vector<std::pair<long, std::string>> ranked;
      bool known = false;
      for (const std::string& w : words) {
        ranked.emplace_back(frequency(w), w);
        known |= ranked.back().first >= 0;
      }
      if (!known || ranked.size() > size_t(INT16_MAX)) return 0;
      std::stable_sort(ranked.begin(), ranked.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      for (const auto& [f, w] : ranked) Append(out, w + "\n");
      return int16_t(ranked.size());
    }
    default: return 0;
  }
}

static_assert(std::is_same_v<decltype(&OwFq), FreqWordDataFn>);
