// The grammar module stand-in ('Gram'), a sibling that the engine announces to language
// modules: the exports a language module binds of it, each recorded in the engine's call
// log ("Gram.<export> ..."). ifDL(83) answers 0x7FFFFFFF (the version a language module
// requires) unless the script's "Gram.ifDL.83" lines say otherwise; other codes answer the
// script's "Gram.ifDL.<code>" lines, else 0. GrIn answers (and writes) the word-record size
// of "Gram.GrIn" lines, else 64. GrVe logs each sentence it is handed: the record count, the
// words of the records and the analysis buffer's bytes; it then makes the script's edits of the
// table (sibling_gram_edits.h) and answers "Gram.GrVe" lines.
#include <cstdio>
#include <string>
#include <type_traits>

#include "interfaces/english_check.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/sibling_gram_edits.h"
#include "standins/engine/sibling_gram_xprs.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

using engine_standin::Args;

namespace {

constexpr int32_t kRequiredVersion = 0x7FFFFFFF;
constexpr int32_t kIfdlVersionCode = 83;
constexpr int32_t kIfdlRegisterCode = -1002;  // a proper-name module registers
constexpr int16_t kWordRecordSize = 64;  // room for the leading fields and our own
int32_t g_stride = kWordRecordSize;      // the size GrIn answered last

}  // namespace

extern "C" STANDIN_API intptr_t ifDL(int16_t code, int32_t argument, intptr_t third) {
  engine_standin::Answer a = engine_standin::CallSelector(
      "Gram.ifDL", code, "Gram.ifDL" + Args({code, argument, third != 0}));
  if (!a.scripted && code == kIfdlVersionCode) return kRequiredVersion;
  if (code == kIfdlRegisterCode)
    GramXprs_Register(reinterpret_cast<const SiblingModuleItem*>(third), a.value);
  return a.value;
}

extern "C" STANDIN_API int32_t GrIn(intptr_t reference, const void* tables, int16_t* size) {
  engine_standin::Answer a =
      engine_standin::Call("Gram.GrIn", "Gram.GrIn" + Args({reference, tables != nullptr}));
  const int16_t answer = a.scripted ? int16_t(a.value) : kWordRecordSize;
  if (size != nullptr) *size = answer;
  g_stride = answer;
  return answer;
}

extern "C" STANDIN_API int16_t GrIS(int32_t value) {
  return int16_t(engine_standin::Call("Gram.GrIS", "Gram.GrIS" + Args({value})).value);
}

extern "C" STANDIN_API int32_t GrES() {
  GramXprs_End();
  return engine_standin::Call("Gram.GrES", "Gram.GrES").value;
}

extern "C" STANDIN_API int32_t oDLL(int16_t type, int16_t flags) {
  return engine_standin::Call("Gram.oDLL", "Gram.oDLL" + Args({type, flags})).value;
}

// (0, analysis buffer, records, count, sentence start, sentence end, start offset, record).
extern "C" STANDIN_API int32_t GrVe(int32_t zero, uint8_t* analyses, void* records, int16_t count,
                                    const char* start, const char* end, int32_t offset,
                                    CheckRecord* record) {
  (void)zero;
  (void)record;
  GramXprs_Sentence(records, count);
  std::string line =
      "Gram.GrVe count=" + std::to_string(count) + " offset=" + std::to_string(offset) + " words=";
  // The records lie at the stride this module answered to GrIn.
  for (int i = 0; records != nullptr && i < count; ++i) {
    const auto* r = reinterpret_cast<const SentenceWordRecord*>(
        static_cast<const uint8_t*>(records) + i * g_stride);
    if (i > 0) line += "|";
    if (r->start != nullptr && r->end != nullptr && r->end >= r->start)
      line += std::string(r->start, r->end);
  }
  line += " bytes=";
  // Blocks (a count and 4-byte records) and separators (0xFF and a character) up to the 0.
  for (const uint8_t* p = analyses; p != nullptr && *p != 0;) {
    const int n = *p == 0xFF ? 2 : *p * 4 + 1;
    char hex[4];
    for (int k = 0; k < n; ++k) {
      std::snprintf(hex, sizeof hex, "%02X", p[k]);
      line += hex;
    }
    line += " ";
    p += n;
  }
  (void)end;
  const int32_t answer = engine_standin::Call("Gram.GrVe", line).value;
  GramEdits_Apply(__builtin_return_address(0), records, count, g_stride, start);
  return answer;
}

// The check calls these through its own call forms: the types must be the same.
static_assert(std::is_same_v<decltype(&GrVe), GrammarCheckFunction>);
static_assert(std::is_same_v<decltype(&GrIS), GrammarSessionFunction>);
static_assert(std::is_same_v<decltype(&GrES), GrammarEndFunction>);
static_assert(std::is_same_v<decltype(&oDLL), GrammarOpenFunction>);

// wTiP, the word under a selection, is in sibling_gram_selection.cpp.
