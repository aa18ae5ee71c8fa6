// Thunderbird.exe: the mail client an installer adapter is loaded into. Its version block
// says which client version runs; it loads the adapter library named on its command line
// and calls IA with an engine record whose adapters folder is the second argument, then
// prints IA's answer and ends with exit status 0 when IA answered 0. An adapters folder whose
// POSIX names hold a backslash has no Windows-model form: refused, said so, status 2.
//   Thunderbird.exe ADAPTER.dll ADAPTERS_FOLDER
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "interfaces/backslash_name.h"
#include "interfaces/engine_records.h"
#include "interfaces/terminal_text.h"

namespace {

using IAEntry = int16_t (*)(const EngineRecord*);

// The folder as the integrator hands it: Windows path model, final backslash. The folder's
// names hold no backslash (backslash_name::Refusal).
std::string WindowsFolder(const char* posix) {
  std::string out = "Z:";
  for (const char* p = posix; *p != 0; ++p) out += (*p == '/') ? '\\' : *p;
  if (out.back() != '\\') out += '\\';
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] != '/') {
    std::fprintf(stderr, "usage: Thunderbird.exe ADAPTER.dll /ADAPTERS_FOLDER\n");
    return 2;
  }
  if (const std::string why = backslash_name::Refusal(argv[2]); !why.empty()) {
    std::fprintf(stderr, "Thunderbird.exe: the adapters folder is refused: %s: %s\n",
                 terminal_text::Escaped(why).c_str(), terminal_text::Escaped(argv[2]).c_str());
    return 2;
  }
  void* adapter = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (adapter == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  auto ia = reinterpret_cast<IAEntry>(dlsym(adapter, "IA"));
  if (ia == nullptr) {
    std::fprintf(stderr, "no IA in %s\n", argv[1]);
    dlclose(adapter);
    return 2;
  }
  char folder[kEngineFolderBufferSize];
  std::snprintf(folder, sizeof folder, "%s", WindowsFolder(argv[2]).c_str());
  EngineRecord record{};
  record.version = kEngineRecordVersion;
  record.adaptersFolder = folder;
  const int16_t answer = ia(&record);
  std::printf("%d\n", answer);
  dlclose(adapter);
  return answer == 0 ? 0 : 1;
}
