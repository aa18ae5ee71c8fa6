// The deliverable Verbomage: the dictionary module's exports as the engine calls them, each
// a thin shim over the module's own code (16-bit arguments arrive in full-width slots; only
// their low half is read). The binding exports (InitAdrs*) come from the generated bindings.
#include <cstdint>

#include "modules/dictionary/dico_pending.h"
#include "modules/dictionary/dico_protocol.h"
#include "platform/system/export.h"

BREV_EXPORT intptr_t LibMainBis(intptr_t reference) { return dico::LibMainBis(reference); }

BREV_EXPORT int16_t iDLL(int32_t hostVersion, int32_t modeWord, ModuleInitRecord* record) {
  return dico::Start(hostVersion, modeWord, record);
}

BREV_EXPORT int32_t pDLL(int32_t modeWord, int32_t unused) {
  return dico::Prepare(modeWord, unused);
}

BREV_EXPORT int32_t sDLL() { return dico::LinkGamesModule(); }

BREV_EXPORT intptr_t ifDL(int32_t selector, int32_t kind, TextBuffer* buffer) {
  return dico::Info(int16_t(selector), kind, buffer);
}

BREV_EXPORT int16_t stdA(uint32_t window, intptr_t libraryWindow, int32_t item, int32_t subCode,
                         int32_t event) {
  return dico::WindowEvent(window, libraryWindow, int16_t(item), int16_t(subCode), int16_t(event));
}

BREV_EXPORT int16_t lrObj(int32_t id, int32_t item, int16_t* rectangle) {
  return dico::Layout(int16_t(id), int16_t(item), rectangle);
}

BREV_EXPORT int32_t mDLL(uint32_t window, int32_t command, int32_t type) {
  return dico::MenuCommand(window, int16_t(command), int16_t(type));
}

BREV_EXPORT int16_t SiDi(int32_t context, int32_t flags, const char* word, int32_t options,
                         int32_t extra) {
  return dico::ShowInDictionary(context, int16_t(flags), word, int16_t(options), extra);
}

BREV_EXPORT int32_t idle(int32_t code, dico::DeferredFunction function, void* argument) {
  return dico::Idle(int16_t(code), function, argument);
}

BREV_EXPORT intptr_t ldPf(int32_t kind, intptr_t parent, int32_t item) {
  return dico::OpenPreferencesPanel(int16_t(kind), parent, int16_t(item));
}

BREV_EXPORT int32_t VeSi(int32_t* value, int16_t* shortValue) {
  return dico::Authenticate(value, shortValue);
}

BREV_EXPORT void seDLL() { dico::SessionEnd(); }

BREV_EXPORT int32_t eDLL() { return dico::End(); }
