// The grammar module stand-in ('Gram'), a sibling that the engine announces to language
// modules: the exports a language module binds of it, each recorded in the engine's call
// log ("Gram.<export> ..."). ifDL(83) answers 0x7FFFFFFF (the version a language module
// requires) unless the script's "Gram.ifDL.83" lines say otherwise; other codes answer the
// script's "Gram.ifDL.<code>" lines, else 0. GrIn writes the word-record size of "Gram.GrIn"
// lines, else 16.
#include <string>

#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

using engine_standin::Args;

namespace {

constexpr int32_t kRequiredVersion = 0x7FFFFFFF;
constexpr int32_t kIfdlVersionCode = 83;
constexpr int16_t kWordRecordSize = 16;

}  // namespace

extern "C" STANDIN_API intptr_t ifDL(int16_t code, int32_t argument, intptr_t third) {
  engine_standin::Answer a = engine_standin::CallSelector(
      "Gram.ifDL", code, "Gram.ifDL" + Args({code, argument, third != 0}));
  if (!a.scripted && code == kIfdlVersionCode) return kRequiredVersion;
  return a.value;
}

extern "C" STANDIN_API int32_t GrIn(intptr_t reference, const void* tables, int16_t* size) {
  engine_standin::Answer a =
      engine_standin::Call("Gram.GrIn", "Gram.GrIn" + Args({reference, tables != nullptr}));
  if (size != nullptr) *size = a.scripted ? int16_t(a.value) : kWordRecordSize;
  return 0;
}

extern "C" STANDIN_API int32_t GrIS(intptr_t a, intptr_t b, intptr_t c) {
  return engine_standin::Call("Gram.GrIS", "Gram.GrIS" + Args({a, b != 0, c != 0})).value;
}

extern "C" STANDIN_API int32_t GrES(intptr_t a, intptr_t b) {
  return engine_standin::Call("Gram.GrES", "Gram.GrES" + Args({a, b != 0})).value;
}

extern "C" STANDIN_API int32_t oDLL(int16_t type, int16_t flags) {
  return engine_standin::Call("Gram.oDLL", "Gram.oDLL" + Args({type, flags})).value;
}

extern "C" STANDIN_API int32_t GrVe(intptr_t a, intptr_t b, intptr_t c) {
  return engine_standin::Call("Gram.GrVe", "Gram.GrVe" + Args({a != 0, b != 0, c != 0})).value;
}

// wTiP, the word under a selection, is in sibling_gram_selection.cpp.
