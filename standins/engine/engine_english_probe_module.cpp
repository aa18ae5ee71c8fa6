// A language module for the engine stand-in's tests: starts as the English module does
// (binds every name of the English module's list through the record in mode 5, reads its
// language from list 20003 in mode 0, writes the answer word 0x107), binds what sDLL
// announces through the engine's resolver, and reports what it saw through ProbeTest_Report.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/english_module.h"
#include "standins/standin_export.h"

namespace {

constexpr uint32_t kAnswerWord = 0x107;
constexpr int16_t kStarted = 0;
constexpr int16_t kNotStarted = 1;
constexpr int16_t kBindFailed = 2;

using IndString = int32_t (*)(intptr_t, char*, int32_t, int32_t);
using TyChEntry = int32_t (*)(intptr_t, int32_t, const char*, int32_t);

NameResolver g_resolver = nullptr;
intptr_t g_resources = 0;
IndString g_indString = nullptr;
std::string g_report;

void Note(const std::string& line) { g_report += line + "\n"; }

// The names of the list's "[engine]" section, in order.
std::vector<std::string> BoundNames() {
  std::ifstream in(ENGLISH_NAMES_PATH);
  std::vector<std::string> names;
  bool engine = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      engine = line == "[engine]";
      continue;
    }
    if (!engine) continue;
    std::istringstream words(line);
    for (std::string w; words >> w;) names.push_back(w);
  }
  return names;
}

}  // namespace

extern "C" STANDIN_API int16_t iDLL(int32_t version, int32_t modeWord, ModuleInitRecord* record,
                                    const uint8_t* pairs) {
  const int8_t mode = int8_t(int16_t(modeWord & 0xFFFF) >> 8);
  Note("iDLL " + std::to_string(mode) + " version=" + std::to_string(version) +
       " language=" + std::to_string(modeWord & 0xFF) + " pairs=" + (pairs ? "yes" : "no"));
  if (record == nullptr) return kNotStarted;
  if (mode == 5) {
    g_resolver = record->resolver;
    g_resources = record->resourceReference;
    int bound = 0;
    std::vector<std::string> names = BoundNames();
    for (const std::string& n : names) {
      void* f = g_resolver(record->context, n.c_str());
      if (f != nullptr) {
        ++bound;
      } else if (record->bindError != nullptr && record->bindError[0] == 0) {
        std::memcpy(record->bindError, n.c_str(), n.size() + 1);
      }
      if (n == "myGetIndString") g_indString = reinterpret_cast<IndString>(f);
    }
    Note("bound " + std::to_string(bound) + " of " + std::to_string(names.size()));
    if (bound != int(names.size())) return kBindFailed;
  } else if (mode != 0) {
    return kNotStarted;
  }
  record->answer = kAnswerWord;
  if (mode == 0 && g_indString != nullptr) {
    char language[256] = {};
    g_indString(g_resources, language, 20003, 2);
    Note(std::string("language ") + language);
  }
  return kStarted;
}

extern "C" STANDIN_API void sDLL(int16_t count, SiblingModuleItem* items) {
  for (int16_t i = 0; i < count; ++i) {
    const SiblingModuleItem& item = items[i];
    std::string kind(item.kind, 4);
    std::string dialect{char(item.dialect & 0xFF), char(item.dialect >> 8 & 0xFF)};
    auto info = reinterpret_cast<ModuleInfoEntry>(g_resolver(item.module, "ifDL"));
    std::string line = "sibling " + kind + " " + dialect + (info ? " ifDL" : " -");
    if (kind == "Gram" && info != nullptr) line += " 83=" + std::to_string(info(83, 0, 0));
    if (kind == "Typo") {
      auto tych = reinterpret_cast<TyChEntry>(g_resolver(item.module, "TyCh"));
      if (tych != nullptr) line += " probe=" + std::to_string(int16_t(tych(0, 0, nullptr, -1)));
    }
    if (kind == "MRLG") line += g_resolver(item.module, "ExCT") ? " ExCT" : " -";
    if (kind == "Freq") line += g_resolver(item.module, "OwFaD") ? " OwFaD" : " -";
    Note(line);
  }
}

extern "C" STANDIN_API int32_t eDLL() {
  Note("eDLL");
  return 1;
}

// Test API: what the module saw, one line per event.
extern "C" STANDIN_API const char* ProbeTest_Report() { return g_report.c_str(); }
