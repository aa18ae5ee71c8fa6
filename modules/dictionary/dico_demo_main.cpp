// dico_demo WORD: shows a word of the English (WordNet) store as the dictionary window does.
// The engine stand-in of the sample installation starts Verbomage over the store the build
// converted, the window opens on the word, and the path of the page written for it is
// printed. The page stays in the module's working folder (under TMPDIR) for a browser.
// Exit status: 0 shown, 1 failed, 2 usage. With DICO_DEMO_DEBUG set, the engine script and
// call log are kept in their folder under TMPDIR.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "interfaces/window_library.h"

namespace {

namespace fs = std::filesystem;

using StartFn = intptr_t (*)(const char*, int32_t, int32_t, int32_t*);
using ExportFn = void* (*)(intptr_t, const char*);
using SetHandlerFn = void (*)(WlEventFn*);
using ShowFn = int16_t (*)(int32_t, int32_t, const char*, int32_t, int32_t);

constexpr int32_t kEngineVersion = 0x05306011;
constexpr char kPageLine[] = "SetCwT 8 1 1 4 ";  // the view pointed at a page

// UTF-8 to Windows-1252, the engine's text; false for a character outside it.
bool ToCp1252(const std::string& utf8, std::string* out) {
  static const uint16_t kHigh[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t u = 0;
    size_t n = 0;
    if (c < 0x80)
      u = c, n = 1;
    else if ((c & 0xE0) == 0xC0)
      u = c & 0x1F, n = 2;
    else if ((c & 0xF0) == 0xE0)
      u = c & 0x0F, n = 3;
    else
      return false;
    if (i + n > utf8.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      u = u << 6 | (b & 0x3F);
    }
    i += n;
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      out->push_back(char(u));
      continue;
    }
    int found = -1;
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] == u && u > 0xFF) found = k;
    if (found < 0) return false;
    out->push_back(char(0x80 + found));
  }
  return true;
}

// The page of the log's last view address, as a path of this system.
std::string LastPage(const fs::path& log) {
  std::ifstream in(log);
  std::string page;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kPageLine, 0) == 0) page = line.substr(sizeof kPageLine - 1);
  }
  page = page.substr(0, page.find('#'));
  if (page.rfind("Z:", 0) == 0) page = page.substr(2);
  for (char& c : page) {
    if (c == '\\') c = '/';
  }
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WORD\n", argv[0]);
    return 2;
  }
  std::string word;
  if (!ToCp1252(argv[1], &word) || word.empty()) {
    std::fprintf(stderr, "%s: the word must be Latin text\n", argv[0]);
    return 2;
  }
  const fs::path store = fs::path(DICO_DEMO_DATA) / "Data" / "FR" / "Verbomage 2";
  if (!fs::exists(store)) {
    std::fprintf(stderr, "%s: no WordNet store at %s (install wordnet-base and build)\n", argv[0],
                 store.c_str());
    return 1;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string folder =
      std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/dico-demo-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("dico_demo");
    return 1;
  }
  const fs::path root = folder;
  std::ofstream(root / "script") << "[dico siblings]\nOrth FR BrevOrth.dll\nGram FR BrevGram.dll\n"
                                 << "Freq FR BrevFreq.dll\nDiNd ** BrevDiNd.dll\n"
                                 << "[folders]\n64 " << DICO_DEMO_DATA << "\n"
                                 << "[dind]\nstore " << store.string() << "\n";
  ::setenv("BREVORAN_ENGINE_SCRIPT", (root / "script").c_str(), 1);
  ::setenv("BREVORAN_ENGINE_LOG", (root / "calls.log").c_str(), 1);

  int status = 1;
  void* engine =
      ::dlopen((fs::path(DICO_DEMO_SAMPLE) / "BrevMoteur.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (engine == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argv[0], ::dlerror());
  } else {
    auto start = reinterpret_cast<StartFn>(::dlsym(engine, "EngineTest_StartDictionary"));
    auto exported = reinterpret_cast<ExportFn>(::dlsym(engine, "EngineTest_ModuleExport"));
    auto handler = reinterpret_cast<SetHandlerFn>(::dlsym(engine, "EngineTest_SetWindowHandler"));
    int32_t answer = -1;
    const intptr_t module =
        start != nullptr ? start("Verbomage.dll", kEngineVersion, 0, &answer) : 0;
    if (module == 0 || answer != 0 || exported == nullptr || handler == nullptr) {
      std::fprintf(stderr, "%s: the dictionary module did not start (%d)\n", argv[0], answer);
    } else {
      handler(reinterpret_cast<WlEventFn*>(exported(module, "stdA")));
      auto show = reinterpret_cast<ShowFn>(exported(module, "SiDi"));
      if (show != nullptr) show(0, 0, word.c_str(), 0, 0);
      const std::string page = LastPage(root / "calls.log");
      if (!page.empty() && fs::exists(page)) {
        std::printf("%s\n", page.c_str());
        status = 0;
      } else {
        std::fprintf(stderr, "%s: no page was written for %s\n", argv[0], argv[1]);
      }
    }
  }
  // The module stays started: its working folder, and the page, outlive the demo.
  std::error_code ignored;
  if (std::getenv("DICO_DEMO_DEBUG") == nullptr) fs::remove_all(root, ignored);
  std::fflush(stdout);
  std::_Exit(status);
}
