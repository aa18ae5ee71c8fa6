// A library in the English module's call forms (interfaces/english_exports.h) that the
// spelling stand-in's tests forward to: each export answers a value of its own, marks what it
// was given where the caller can see it, and keeps its last text in EnglishForms_Last().
#include <cstring>
#include <string>
#include <type_traits>

#include "interfaces/engine_services.h"
#include "interfaces/english_exports.h"

#define FORMS_API extern "C" __attribute__((visibility("default")))

namespace {

std::string g_last;

// Writes text into a buffer the engine made (NwBP keeps room for 64 bytes).
void Put(TextBuffer* b, const char* text) {
  if (b == nullptr || b->data == nullptr || b->engineWord <= int32_t(std::strlen(text))) return;
  std::strcpy(b->data, text);
  b->used = int32_t(std::strlen(text)) + 1;
}

}  // namespace

FORMS_API const char* EnglishForms_Last() { return g_last.c_str(); }

FORMS_API int16_t DiSv(int16_t index, int16_t selector, DictServiceRecord* record) {
  g_last = "DiSv " + std::to_string(index) + " " + std::to_string(selector);
  if (selector == 1 && record != nullptr) record->index = 40;
  return 0;
}

FORMS_API int32_t BdFLwO(int16_t index, char* word, int32_t selector, TextBuffer* output,
                         int32_t options, int32_t) {
  g_last = "BdFLwO " + std::to_string(index) + " " + word + " " + std::to_string(selector) + " " +
           std::to_string(options);
  // As the English module does: a final hyphen is cut off in the caller's text.
  std::string base = word;
  if (!base.empty() && base.back() == '-') word[base.size() - 1] = 0;
  // One analysis, whose base form is the word without a final hyphen or 's', a noun's; or,
  // for "<base>_v", the verb <base>.
  std::string code = "0x41 00 02";
  if (const size_t mark = base.find('_'); mark != std::string::npos) {
    if (base.substr(mark + 1) == "v") code = "0x81 00 05";
    base.resize(mark);
  } else if (!base.empty() && (base.back() == '-' || base.back() == 's')) {
    base.pop_back();
  }
  Put(output, ("an analysis\t" + base + "\t" + code).c_str());
  return 7;
}

FORMS_API int32_t BdAL(int16_t index, const void* context, EngineList*, EngineList*,
                       int32_t options, int32_t item, int32_t* answerLine) {
  g_last = "BdAL " + std::to_string(index) + " " + static_cast<const char*>(context) + " " +
           std::to_string(options) + " " + std::to_string(item);
  if (answerLine != nullptr) *answerLine = 3;
  return 9;
}

FORMS_API int16_t FAWs(int16_t index, const char* word, FormsRequest* request, int32_t,
                       int32_t options) {
  g_last = "FAWs " + std::to_string(index) + " " + word + " " + std::to_string(options);
  if (request != nullptr) Put(request->forms, "\nhouses\n");
  return 11;
}

FORMS_API int16_t SpFd(int16_t index, char* pattern, TextBuffer* output, int32_t options) {
  g_last = "SpFd " + std::to_string(index) + " " + pattern + " " + std::to_string(options);
  pattern[0] = '#';
  Put(output, "house\n");
  return 5;
}

FORMS_API int32_t SMfFL(const char* code, int32_t mode) {
  g_last = std::string("SMfFL ") + code + " " + std::to_string(mode);
  return 1234;
}

FORMS_API int16_t gSfG(const int16_t* index, const char* word, const char* codeText,
                       TextBuffer* output, int16_t* kind, int32_t flags) {
  g_last = "gSfG " + std::to_string(index != nullptr ? *index : -1) + " " + word + " " + codeText +
           " " + std::to_string(flags);
  Put(output, "noun/plural");
  if (kind != nullptr) *kind = 1;
  return 0;
}

// The English module's conjugation export writes nothing and answers 0.
FORMS_API int16_t gSfC(intptr_t, intptr_t word, intptr_t, intptr_t tense, intptr_t, intptr_t) {
  g_last = std::string("gSfC ") + reinterpret_cast<const char*>(word) + " " + std::to_string(tense);
  return 0;
}

FORMS_API uint8_t* gSfA(AnalysisRequest request) {
  g_last = std::string("gSfA ") + request.word + " " + std::to_string(request.kind) + " " +
           std::to_string(request.flags);
  if (request.output != nullptr) {
    const uint8_t list[] = {1, 0x41, 0, 0, 7};
    std::memcpy(request.output, list, sizeof list);
  }
  if (request.result != nullptr) *request.result = 1;
  return request.output;
}

FORMS_API int16_t okFT(int16_t dictionary, const uint8_t* codes, const int16_t* kind,
                       int32_t flags) {
  g_last = "okFT " + std::to_string(dictionary) + " " + std::to_string(codes[0]) + " " +
           std::to_string(*kind) + " " + std::to_string(flags);
  return 2;
}

BREV_CHECK_ENGLISH_EXPORT_FORMS();
