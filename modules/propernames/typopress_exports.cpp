// The exports of Typopress.dll, found by name by the engine, the grammar module and the
// spelling module.
#include <type_traits>

#include "modules/propernames/name_check.h"
#include "modules/propernames/name_texts.h"
#include "modules/propernames/typopress_protocol.h"
#include "platform/system/export.h"

// Defines the fifteen entry points of Typopress.dll that other modules look up by name. Each one
// passes its arguments unchanged to the PN_ function of the same name and returns that function's
// result, except eDLL, which answers 1 on its own. The names and call forms are what callers
// depend on. The static_asserts at the end tie ten of them to the pointer types the callers cast
// to, so a changed signature fails to compile instead of being called with the wrong arguments.
BREV_EXPORT int16_t iDLL(int32_t version, int32_t modeWord, ModuleInitRecord* record,
                         const uint8_t* pairs) {
  return PN_iDLL(version, modeWord, record, pairs);
}
// Answers 1 on every call and forwards nothing.
BREV_EXPORT int32_t eDLL() { return 1; }
BREV_EXPORT void sDLL(int16_t count, SiblingModuleItem* items) { PN_sDLL(count, items); }
BREV_EXPORT intptr_t ifDL(int16_t code, int32_t argument, intptr_t third) {
  return PN_ifDL(code, argument, third);
}
BREV_EXPORT int16_t VeSi(int32_t* value, int16_t* number) { return PN_VeSi(value, number); }
BREV_EXPORT int16_t TeVe(const char* checkFrom, char* text, int32_t length, CheckRecord* record,
                         uint32_t* optionCell, int32_t flags) {
  return PN_TeVe(checkFrom, text, length, record, optionCell, flags);
}
BREV_EXPORT int16_t fEiC(ErrorItem* item) { return PN_fEiC(item); }
BREV_EXPORT int16_t CsmTC(const InterfaceSizeRecord* sizes) { return PN_CsmTC(sizes); }
BREV_EXPORT int16_t CsmIS() { return PN_CsmIS(); }
BREV_EXPORT int16_t CsmES() { return PN_CsmES(); }
BREV_EXPORT int16_t CsmPV(int32_t unused, GrammarWordRecord* words, int16_t count) {
  return PN_CsmPV(unused, words, count);
}
BREV_EXPORT int16_t CsmGCI(uint8_t number, CorrectionItem** out) { return PN_CsmGCI(number, out); }
BREV_EXPORT int16_t CsmCELD(const GrammarErrorRecord* error, char* text, char* key,
                            const char** start, int32_t* length) {
  return PN_CsmCELD(error, text, key, start, length);
}
// The implementation's name differs in case from the export: PN_GeDi.
BREV_EXPORT int16_t geDi(ErrorItem* item, int16_t flags) { return PN_GeDi(item, flags); }
BREV_EXPORT int32_t CsmAAL(int32_t mode, char* name, char* code, char* codes, char* unused,
                           int32_t flags) {
  return PN_CsmAAL(mode, name, code, codes, unused, flags);
}

// The exports keep the call forms their callers use.
static_assert(std::is_same_v<decltype(&iDLL), ModuleStartEntry>);
// VeSi, fEiC, CsmTC, CsmIS and CsmES have no such check, so only the callers' casts hold their
// call forms.
static_assert(std::is_same_v<decltype(&sDLL), ModuleSiblingsEntry>);
static_assert(std::is_same_v<decltype(&eDLL), ModuleEndEntry>);
static_assert(std::is_same_v<decltype(&ifDL), ModuleInfoEntry>);
static_assert(std::is_same_v<decltype(&CsmAAL), CsmAALFunction>);
static_assert(std::is_same_v<decltype(&CsmPV), CsmPVFunction>);
static_assert(std::is_same_v<decltype(&CsmCELD), CsmCELDFunction>);
static_assert(std::is_same_v<decltype(&CsmGCI), CsmGCIFunction>);
static_assert(std::is_same_v<decltype(&geDi), GeDiFunction>);
static_assert(std::is_same_v<decltype(&TeVe), GrammarTeVeFunction>);
