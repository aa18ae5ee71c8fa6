// Engine entries the English morphology and text check lean on: the time slice of a check
// (InTm, counted through the call log; IdTm, answering what the script gives), the error line
// of a check (mEL, recorded), a module's export by handle (myGetProcAddress) and the handles of
// the sibling modules started from the script's "[siblings]" section (ifXR -6 and -13, through
// EnglishSiblingHandle). Engine thread.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "standins/engine/engine_english.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace engine_standin {

// The handle of the loaded sibling of this kind (four characters, the first in the high byte)
// and dialect (two characters as they lie in memory; "**" asks for any), or 0.
intptr_t EnglishSiblingHandle(int32_t kind, int32_t language) {
  const uint32_t k = static_cast<uint32_t>(kind);
  const char wantKind[5] = {char(k >> 24), char(k >> 16), char(k >> 8), char(k), 0};
  const char wantDialect[3] = {char(language & 0xFF), char((language >> 8) & 0xFF), 0};
  const bool anyDialect = std::string(wantDialect) == "**";
  for (const std::string& line : Section("siblings")) {
    std::istringstream words(line);
    std::string lineKind, dialect, library;
    if (!(words >> lineKind >> dialect >> library)) continue;
    if (lineKind != wantKind) continue;
    if (!anyDialect && dialect != "**" && dialect != wantDialect) continue;
    const std::string path =
        library.find('/') == std::string::npos ? EngineFolder() + library : library;
    // Only a sibling the engine has loaded has a handle: the same one dlopen gave it.
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) continue;
    ::dlclose(h);
    return reinterpret_cast<intptr_t>(h);
  }
  return 0;
}

}  // namespace engine_standin

using engine_standin::Call;

extern "C" STANDIN_API int32_t InTm(int32_t a, int32_t b) {
  return Call("InTm", "InTm " + std::to_string(a) + " " + std::to_string(b)).value;
}

extern "C" STANDIN_API int32_t IdTm() { return Call("IdTm", "IdTm").value; }

extern "C" STANDIN_API void* myGetProcAddress(intptr_t module, const char* name) {
  engine_standin::LogCall("myGetProcAddress " + std::string(name != nullptr ? name : "null"));
  if (name == nullptr) return nullptr;
  bool known = false;
  return engine_standin::ResolveModuleExport(module, name, &known);
}

// The error line of a check: recorded with the word, the five signature bytes and the span;
// with null texts a bracket of the check, recorded with its mode. Answers the script's value.
extern "C" STANDIN_API int32_t mEL(void* line, const char* word, const uint8_t* signature,
                                   int32_t start, int32_t length, int32_t offset) {
  std::string text = "mEL";
  if (line == nullptr && word == nullptr) {
    text += " mode " + std::to_string(offset);
  } else {
    text += " " + std::string(word != nullptr ? word : "null");
    if (signature != nullptr) {
      char hex[16];
      for (int i = 0; i < 5; ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? " %02X" : ":%02X", signature[i]);
        text += hex;
      }
    }
    text +=
        " " + std::to_string(start) + " " + std::to_string(length) + " " + std::to_string(offset);
  }
  return Call("mEL", text).value;
}

namespace {

const engine_standin::OfferNames kEnglishMorphNames{
    {"InTm", &InTm},
    {"IdTm", &IdTm},
    {"myGetProcAddress", &myGetProcAddress},
    {"mEL", &mEL},
};

}  // namespace
