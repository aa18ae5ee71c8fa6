// Call forms of the English module's exports (Anglomorph) that another library finds by name
// and calls inside the process: the French spelling stand-in forwards its functions of the
// same names to them (standins/engine/sibling_orth.cpp). The English module checks its
// exports against these forms at compile time (modules/english/export_forms.cpp) with
// BREV_CHECK_ENGLISH_EXPORT_FORMS, as do the test libraries that stand in for it.
#pragma once
#include <cstdint>
#include <type_traits>

#include "interfaces/english_records.h"
#include "interfaces/english_search.h"

struct TextBuffer;
struct EngineList;

namespace english_exports {

using DiSvFn = int16_t (*)(int16_t index, int16_t selector, DictServiceRecord* record);
using BdFLwOFn = int32_t (*)(int16_t index, char* word, int32_t selector, TextBuffer* output,
                             int32_t options, int32_t ignored);
using BdALFn = int32_t (*)(int16_t index, const void* context, EngineList* source,
                           EngineList* destination, int32_t options, int32_t item,
                           int32_t* answerLine);
using FAWsFn = int16_t (*)(int16_t index, const char* word, FormsRequest* request, int32_t ignored,
                           int32_t options);
using SpFdFn = int16_t (*)(int16_t index, char* pattern, TextBuffer* output, int32_t options);
using SMfFLFn = int32_t (*)(const char* code, int32_t mode);
using gSfGFn = int16_t (*)(const int16_t* index, const char* word, const char* codeText,
                           TextBuffer* output, int16_t* kind, int32_t flags);
using gSfCFn = int16_t (*)(intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e, intptr_t f);
using gSfAFn = uint8_t* (*)(AnalysisRequest request);
using okFTFn = int16_t (*)(int16_t dictionary, const uint8_t* codes, const int16_t* kind,
                           int32_t flags);

}  // namespace english_exports

// Expanded where every export above is declared: each must have exactly its call form.
#define BREV_CHECK_ENGLISH_EXPORT_FORMS()                                      \
  static_assert(std::is_same_v<decltype(&DiSv), english_exports::DiSvFn>);     \
  static_assert(std::is_same_v<decltype(&BdFLwO), english_exports::BdFLwOFn>); \
  static_assert(std::is_same_v<decltype(&BdAL), english_exports::BdALFn>);     \
  static_assert(std::is_same_v<decltype(&FAWs), english_exports::FAWsFn>);     \
  static_assert(std::is_same_v<decltype(&SpFd), english_exports::SpFdFn>);     \
  static_assert(std::is_same_v<decltype(&SMfFL), english_exports::SMfFLFn>);   \
  static_assert(std::is_same_v<decltype(&gSfG), english_exports::gSfGFn>);     \
  static_assert(std::is_same_v<decltype(&gSfC), english_exports::gSfCFn>);     \
  static_assert(std::is_same_v<decltype(&gSfA), english_exports::gSfAFn>);     \
  static_assert(std::is_same_v<decltype(&okFT), english_exports::okFTFn>)
