// Engine entries the English morphology and text check lean on: the time slice of a check
// (InTm, counted through the call log; IdTm, answering what the script gives), the error line
// of a check (mEL, recorded) and a module's export by handle (myGetProcAddress). The handles of
// the sibling modules (ifXR -6 and -13) are the start's (EnglishSiblingHandle). Engine thread.
#include <cstdint>
#include <cstdio>
#include <string>

#include "standins/engine/engine_english.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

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
