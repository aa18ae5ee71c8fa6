// The host document behind the engine's document calls (ipNOS, ipGSI, ipGSP, ipAP2A, ipFP2A,
// ipSSP, ipChT) and the host's message box (paXRwM): one paragraph of text with a selection,
// set by the test. ipSSP accepts a span only when its text equals the expected text (an empty
// expected text accepts any span); ipChT replaces the span. Every call is recorded in the call
// log. Calls come from the test's thread.
//
// Test API (exports of the engine library):
//   void    EngineTest_SetDocument(const char* paragraph, int32_t start, int32_t end, int32_t base)
//           a document whose selection runs from start to end (offsets from the document's
//           start; the paragraph begins at base); null: no document
//   int32_t EngineTest_DocumentText(char* out, int32_t size)   the paragraph; its length
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "interfaces/window_library.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/sibling_args.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace engine_standin {
namespace {

constexpr intptr_t kDocument = 0x444F43;  // 'DOC'
constexpr intptr_t kTextHandle = 7;
constexpr int32_t kParagraph = 1;

std::mutex g_lock;
bool g_open = false;
std::string g_paragraph;
int32_t g_start = 0, g_end = 0, g_base = 0;
int32_t g_textsOut = 0;

bool Ours(intptr_t document, intptr_t handle) {
  return g_open && document == kDocument && handle == kTextHandle;
}

// Offsets are the document's: the paragraph starts at its base.
bool Span(int32_t start, int32_t end, size_t* from, size_t* count) {
  const int32_t a = start - g_base, b = end - g_base;
  if (a < 0 || b < a || size_t(b) > g_paragraph.size()) return false;
  *from = size_t(a), *count = size_t(b - a);
  return true;
}

}  // namespace
}  // namespace engine_standin

using engine_standin::Args;
using engine_standin::Call;
using engine_standin::g_base;
using engine_standin::g_end;
using engine_standin::g_lock;
using engine_standin::g_open;
using engine_standin::g_paragraph;
using engine_standin::g_start;
using engine_standin::g_textsOut;
using engine_standin::kDocument;
using engine_standin::kParagraph;
using engine_standin::kTextHandle;
using engine_standin::LogCall;
using engine_standin::Ours;
using engine_standin::Span;

extern "C" STANDIN_API int32_t ipNOS(intptr_t, intptr_t, int32_t) {
  std::lock_guard<std::mutex> hold(g_lock);
  LogCall("ipNOS");
  return g_open ? 1 : 0;
}

extern "C" STANDIN_API int32_t ipGSI(intptr_t, intptr_t* document, intptr_t* handle, int32_t) {
  std::lock_guard<std::mutex> hold(g_lock);
  LogCall("ipGSI");
  if (document != nullptr) *document = g_open ? kDocument : 0;
  if (handle != nullptr) *handle = g_open ? kTextHandle : 0;
  return g_open ? 1 : 0;
}

extern "C" STANDIN_API int32_t ipGSP(intptr_t document, intptr_t* handle, int32_t* paragraph,
                                     int32_t* start, int32_t* end) {
  std::lock_guard<std::mutex> hold(g_lock);
  LogCall("ipGSP");
  if (handle == nullptr || !Ours(document, *handle)) return 0;
  if (paragraph != nullptr) *paragraph = kParagraph;
  if (start != nullptr) *start = g_start;
  if (end != nullptr) *end = g_end;
  return 1;
}

extern "C" STANDIN_API int32_t ipAP2A(intptr_t document, intptr_t handle, int32_t paragraph,
                                      int32_t, const char** text, int32_t* length, int32_t* base) {
  std::lock_guard<std::mutex> hold(g_lock);
  LogCall("ipAP2A");
  if (!Ours(document, handle) || paragraph != kParagraph || text == nullptr) return 0;
  char* copy = new char[g_paragraph.size() + 1];
  std::memcpy(copy, g_paragraph.c_str(), g_paragraph.size() + 1);
  *text = copy;
  ++g_textsOut;
  if (length != nullptr) *length = int32_t(g_paragraph.size());
  if (base != nullptr) *base = g_base;
  return 1;
}

extern "C" STANDIN_API int32_t ipFP2A(intptr_t, const char* text) {
  std::lock_guard<std::mutex> hold(g_lock);
  LogCall("ipFP2A");
  if (text == nullptr) return 0;
  delete[] text;
  --g_textsOut;
  return 1;
}

extern "C" STANDIN_API int32_t ipSSP(intptr_t document, intptr_t handle, int32_t paragraph,
                                     int32_t start, int32_t end, int32_t, const char* expected) {
  std::lock_guard<std::mutex> hold(g_lock);
  LogCall("ipSSP" + Args({start, end}) + " " + (expected != nullptr ? expected : "null"));
  size_t from = 0, count = 0;
  if (!Ours(document, handle) || paragraph != kParagraph || !Span(start, end, &from, &count)) {
    return 0;
  }
  if (expected != nullptr && *expected != 0 && g_paragraph.compare(from, count, expected) != 0) {
    return 0;
  }
  g_start = start, g_end = end;
  return 1;
}

extern "C" STANDIN_API int32_t ipChT(intptr_t document, intptr_t handle, int32_t paragraph,
                                     int32_t start, int32_t end, const char* text, int32_t length,
                                     int32_t mode) {
  std::lock_guard<std::mutex> hold(g_lock);
  LogCall("ipChT" + Args({start, end, length, mode}) + " " + (text != nullptr ? text : "null"));
  size_t from = 0, count = 0;
  if (!Ours(document, handle) || paragraph != kParagraph || text == nullptr || length < 0 ||
      !Span(start, end, &from, &count)) {
    return 0;
  }
  g_paragraph.replace(from, count, text, size_t(length));
  g_end = g_start + length;
  return 1;
}

extern "C" STANDIN_API int32_t paXRwM(const char* text, const char* message, int32_t kind) {
  return Call("paXRwM", std::string("paXRwM ") + (text != nullptr ? text : "null") + " | " +
                            (message != nullptr ? message : "null") + Args({kind}))
      .value;
}

namespace {

static_assert(std::is_same_v<decltype(ipNOS), DocSelectionCountFn>);
static_assert(std::is_same_v<decltype(ipGSI), DocSelectionInfoFn>);
static_assert(std::is_same_v<decltype(ipGSP), DocSelectionPlaceFn>);
static_assert(std::is_same_v<decltype(ipAP2A), DocParagraphTextFn>);
static_assert(std::is_same_v<decltype(ipFP2A), DocFreeTextFn>);
static_assert(std::is_same_v<decltype(ipSSP), DocSelectSpanFn>);
static_assert(std::is_same_v<decltype(ipChT), DocChangeTextFn>);
static_assert(std::is_same_v<decltype(paXRwM), EngineMessageFn>);

const engine_standin::OfferNames kDicoDocumentNames{
    {"ipNOS", &ipNOS},   {"ipGSI", &ipGSI}, {"ipGSP", &ipGSP}, {"ipAP2A", &ipAP2A},
    {"ipFP2A", &ipFP2A}, {"ipSSP", &ipSSP}, {"ipChT", &ipChT}, {"paXRwM", &paXRwM},
};

}  // namespace

extern "C" STANDIN_API void EngineTest_SetDocument(const char* paragraph, int32_t start,
                                                   int32_t end, int32_t base) {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  engine_standin::g_open = paragraph != nullptr;
  engine_standin::g_paragraph = paragraph != nullptr ? paragraph : "";
  engine_standin::g_start = start, engine_standin::g_end = end, engine_standin::g_base = base;
}

extern "C" STANDIN_API int32_t EngineTest_DocumentText(char* out, int32_t size) {
  std::lock_guard<std::mutex> hold(engine_standin::g_lock);
  const std::string& p = engine_standin::g_paragraph;
  if (out != nullptr && size > 0) {
    const size_t n = std::min(p.size(), size_t(size) - 1);
    std::memcpy(out, p.data(), n);
    out[n] = 0;
  }
  return int32_t(p.size());
}
