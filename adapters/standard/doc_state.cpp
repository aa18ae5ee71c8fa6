/*
 * Keeps the standard adapter's one document state and answers the engine's module-information
 * selectors through InfosModule. DOC_InitDocState resets the state and builds the translation
 * tables at an open, and DOC_ReleaseDocState frees them and clears it at a close. Document
 * switches and closes move the current and previous documents and turn line-end detection on or
 * off. Several selectors, and ExternalRegister and ePrt, become notifications or requests that
 * DOC_SendRequest, DOC_Notify or DOC_SendSimple pass to the caller's callback.
 */
#include "adapters/standard/doc_state.h"

#include "adapters/framework/engine_gate.h"
#include "adapters/standard/brev_std_adapter_bindings/bound_functions.h"
#include "adapters/standard/doc_requests.h"
#include "adapters/standard/em_fields.h"

namespace {

DocState g_state;

// The engine's feature that answers sibling files itself.
constexpr uint32_t kFeatureSiblingFiles = 3;
// What the engine asks instead on older versions.
constexpr int32_t kIfxrSiblingFileOld = -2;
constexpr uint32_t kHostKindAnswer = 0x10000;

using IfxrWide = intptr_t (*)(int32_t selector, intptr_t a, intptr_t b);
using HandleFichierFn = intptr_t (*)(intptr_t value);

// Answers 0 when ifXR is not bound. With the sibling-files feature the engine answers the selector
// itself; otherwise the old selector is asked, and a nonzero answer is passed through
// HandleFichierPC when that is bound.
intptr_t SiblingFile(intptr_t a, intptr_t b) {
  auto ifxr = reinterpret_cast<IfxrWide>(reinterpret_cast<BoundFunction>(bound::ifXR));
  if (ifxr == nullptr) return 0;
  if (ADAPT_EngineFeatureGate(kFeatureSiblingFiles) != 0) return ifxr(kInfosSiblingFile, a, b);
  const intptr_t answer = ifxr(kIfxrSiblingFileOld, a, b);
  auto handle = reinterpret_cast<HandleFichierFn>(bound::HandleFichierPC);
  return answer != 0 && handle != nullptr ? handle(answer) : answer;
}

}  // namespace

DocState& DS() { return g_state; }

bool DOC_InitDocState(const uint8_t* overrides, int32_t hostKind, bool windowOfDocument) {
  // The state is reset before the tables are built, so a failed build leaves ready false and no
  // document set.
  g_state = DocState{};
  DOC_SetLineEndKind(kLineEndsNone);
  if (DOC_BuildCharTables(overrides) == 0) return false;
  g_state.hostKind = hostKind;
  g_state.windowOfDocument = windowOfDocument;
  g_state.ready = true;
  return true;
}

void DOC_ReleaseDocState() {
  DOC_FreeCharTables();
  g_state = DocState{};
  DOC_SetLineEndKind(kLineEndsNone);
}

BREV_EXPORT int32_t InfosModule(int16_t selector, intptr_t a, intptr_t b) {
  switch (selector) {
    case kInfosSiblingFile: return int32_t(SiblingFile(a, b));
    case kInfosClearWord:
      // Answers only when a is -1; b, when nonzero, points to an int16 that is set to zero.
      if (a != -1) return 0;
      if (b != 0) *reinterpret_cast<int16_t*>(b) = 0;
      return 1;
    case kInfosAnswerOne: return a == -1 ? 1 : 0;
    case kInfosDocumentSwitch: {
      // a points to the int32 document number; a null pointer counts as document 0.
      const int32_t document = a != 0 ? *reinterpret_cast<const int32_t*>(a) : 0;
      DOC_Notify(kNotifyDocumentSwitched, document);
      // Previous moves only when leaving a nonzero, different document: switching to 5 then to 6
      // gives current 6 and previous 5, while switching to 6 again keeps previous 5.
      if (g_state.current != 0 && g_state.current != document) g_state.previous = g_state.current;
      g_state.current = document;
      DOC_SetLineEndKind(kLineEndsDetect);
      return 0;
    }
    case kInfosDocumentClosed: {
      const int32_t document = int32_t(a);
      DOC_Notify(kNotifyDocumentClosed, document);
      // Only a close of the previous document, while it is not the current one, keeps current; any
      // other close makes previous current. With current 6 and previous 5, closing 6 gives current
      // 5, and closing 5 keeps 6.
      if (!(document == g_state.previous && document != g_state.current)) {
        g_state.current = g_state.previous;
      }
      g_state.previous = 0;
      DOC_SetLineEndKind(kLineEndsNone);
      return 0;
    }
    case kInfosModule24: {
      DocAccessRequest request{};
      request.opcode = kDocNotify;
      request.subCode = kNotifyModuleInfo24;
      request.buffer = reinterpret_cast<char*>(b);
      request.length = int32_t(a);
      DOC_SendRequest(&request);
      return 1;
    }
    case kInfosShortcut: {
      DocAccessRequest request{};
      request.opcode = kDocNotify;
      request.subCode = kNotifyShortcut;
      request.position = DOC_MapKeyModifiers(int32_t(a));
      request.item = b;
      DOC_SendRequest(&request);
      return 0;
    }
    case kInfosEngineMenu:
      if (b == 0) return 1;
      return DOC_Notify(kNotifyModuleInfo65, 0) == kDocServed ? 1 : 0;
    // Host kind 4 gives 0x10004; any nonzero a gives 0.
    case kInfosHostKind: return a == 0 ? int32_t(kHostKindAnswer + uint32_t(g_state.hostKind)) : 0;
    default: return 0;
  }
}

BREV_EXPORT int16_t ExternalRegister(int32_t document, int16_t id, int16_t flag) {
  // Flag 0 sends the id negated, so id 3 goes out as 3 with flag 1 and as -3 with flag 0.
  return DOC_SendSimple(kDocRegister, flag == 0 ? -int32_t(id) : int32_t(id), document);
}

BREV_EXPORT int16_t ePrt(intptr_t value) { return DOC_SendSimple(kDocPrint, 0, int32_t(value)); }
