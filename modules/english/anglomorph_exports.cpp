// The deliverable Anglomorph: the English module as the engine loads it. Its exports are
// defined in brev_english; the table below makes the linker keep every one of them, and the
// exports whose names the library also uses for its own C++ functions, or that another module
// compiling the library in exports too, are given here.
#include "modules/english/all_dicts_analysis.h"
#include "modules/english/capitalisation.h"
#include "modules/english/dict_service.h"
#include "modules/english/module_protocol.h"
#include "modules/english/pseudo_chars.h"
#include "modules/english/user_prefs.h"
#include "modules/english/word_info.h"
#include "modules/wordlist/word_list.h"
#include "modules/wordlist/word_query.h"

extern "C" __attribute__((visibility("default"))) int16_t AnglomorphConvertPrefs(
    uint32_t key, int16_t index, const void* data, int32_t length, void** out,
    int32_t* outLength) __asm__("cPlV");
int16_t AnglomorphConvertPrefs(uint32_t key, int16_t index, const void* data, int32_t length,
                               void** out, int32_t* outLength) {
  return cPlV(key, index, data, length, out, outLength);
}

extern "C" __attribute__((visibility("default"))) int16_t AnglomorphPseudoConvert(
    const char* text, char* out, int32_t flags, uint8_t* map) __asm__("PCcvt");
int16_t AnglomorphPseudoConvert(const char* text, char* out, int32_t flags, uint8_t* map) {
  return PCcvt(text, out, flags, map);
}

// Defined here rather than in the library, whose other users (the games module) export an
// ANPCs of their own.
extern "C" __attribute__((visibility("default"))) void ANPCs(char* word, const char* caseList,
                                                            int16_t mode) {
  CAP_ApplyCaseMode(word, caseList, mode);
}

namespace {
__attribute__((used)) const void* const kAnglomorphExports[] = {
    reinterpret_cast<const void*>(&iDLL),  reinterpret_cast<const void*>(&sDLL),
    reinterpret_cast<const void*>(&ifDL),  reinterpret_cast<const void*>(&eDLL),
    reinterpret_cast<const void*>(&oDLL),  reinterpret_cast<const void*>(&NwSS),
    reinterpret_cast<const void*>(&DeSS),  reinterpret_cast<const void*>(&gOFR),
    reinterpret_cast<const void*>(&eDRd),  reinterpret_cast<const void*>(&eDFr),
    reinterpret_cast<const void*>(&eDCr),  reinterpret_cast<const void*>(&eDFd),
    reinterpret_cast<const void*>(&eDAd),  reinterpret_cast<const void*>(&DiSv),
    reinterpret_cast<const void*>(&SA2L),  reinterpret_cast<const void*>(&DiCr),
    reinterpret_cast<const void*>(&DiFr),  reinterpret_cast<const void*>(&WdAd),
    reinterpret_cast<const void*>(&RxFd),  reinterpret_cast<const void*>(&InWLS),
    reinterpret_cast<const void*>(&EnWLS), reinterpret_cast<const void*>(&fcPr),
    reinterpret_cast<const void*>(&RdLi),
    reinterpret_cast<const void*>(&grSo),  reinterpret_cast<const void*>(&okFT),
    reinterpret_cast<const void*>(&gSfA),  reinterpret_cast<const void*>(&PSCs),
    reinterpret_cast<const void*>(&ANPCs),
};
}  // namespace
