// The deliverable Topicus: the topic viewer's exports as the engine calls them, thin shims over
// topicus_viewer (16-bit arguments arrive in full-width slots). The binding exports
// (InitAdrs*) come from the generated bindings.
#include <cstdint>
#include <cstring>

#include "interfaces/engine_services.h"
#include "interfaces/english_module.h"
#include "interfaces/topics_module.h"
#include "modules/topics/topicus_viewer.h"
#include "platform/system/export.h"

namespace {
constexpr int32_t kInfoKind = 17;
constexpr int16_t kInfoAll = -1;
}  // namespace

BREV_EXPORT intptr_t LibMainBis(intptr_t reference) { return topicus::LibMainBis(reference); }

BREV_EXPORT int16_t iDLL(int32_t engineValue, int32_t modeWord, ModuleInitRecord* record) {
  return topicus::Start(engineValue, modeWord, record);
}

BREV_EXPORT int32_t pDLL(int32_t, int32_t) { return 1; }

BREV_EXPORT int32_t eDLL() {
  topicus::End();
  return 1;
}

BREV_EXPORT int32_t mDLL(uint32_t, int32_t, int32_t) { return 0; }

BREV_EXPORT void sDLL() {}

// Kind 17 with selector -1: an empty text; another selector of kind 17 has nothing.
BREV_EXPORT intptr_t ifDL(int32_t kind, int32_t selector, char* output) {
  if (kind != kInfoKind) return 0;
  if (int16_t(selector) != kInfoAll) return -1;
  if (output != nullptr) *output = 0;
  return 1;
}

BREV_EXPORT int32_t VeSi(int32_t* value, int16_t* shortValue) {
  return topicus::Identify(value, shortValue);
}

BREV_EXPORT int16_t stdA(uint32_t window, intptr_t object, int32_t control, int32_t value,
                         int32_t event) {
  return topicus::WindowEvent(window, object, control, int16_t(value), int16_t(event));
}

BREV_EXPORT int16_t lrObj(int32_t kind, int32_t control, int16_t* rectangle) {
  return topicus::Layout(int16_t(kind), int16_t(control), rectangle);
}

BREV_EXPORT int16_t XMLB_Service(int32_t operation, const char* name, const void* request) {
  return topicus::XMLB_Service(operation, name, request);
}
