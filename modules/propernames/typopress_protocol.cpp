/*
 * Implements the proper-name module's engine entry points, all working on the shared state
 * returned by PN_State(). PN_iDLL checks the version and the mode, binds the engine functions
 * through the init record when asked, reads the dialect and applies the caller's class pairs.
 * PN_sDLL, and the sibling branch of PN_ifDL, then bind the spelling and grammar modules of that
 * dialect, registering this module with each through the sibling's own ifDL. The spelling
 * registration is expected to call back into PN_ifDL with a dictionary notice, which enables
 * checking and copies the word lists. PN_TeVe and PN_fEiC forward to the grammar module only after
 * the grammar registration has succeeded.
 */
#include "modules/propernames/typopress_protocol.h"

#include <cstring>

#include "modsupport/module_records.h"
#include "modules/propernames/brev_propernames_bindings/bound_functions.h"
#include "modules/propernames/typopress_state.h"

namespace {

// Kinds compared with SiblingKind of each sibling item; kKindXprs is also the kind this module
// announces for itself in OwnItem.
constexpr uint32_t kKindXprs = EnglishFourCC("Xprs");
constexpr uint32_t kKindOrth = EnglishFourCC("Orth");
constexpr uint32_t kKindGram = EnglishFourCC("Gram");
constexpr uint32_t kKindMyAn = EnglishFourCC("MyAn");
// The dialect OwnItem registers under; incoming siblings are matched against the dialect read in
// PN_iDLL instead.
constexpr int16_t kDialectFR = DialectCode('F', 'R');
constexpr int kStringSize = 256;
// Class stored for a pair whose class byte is kPnPairTabClass, in place of that byte's own value.
constexpr int16_t kPairStored40 = -2;

// Shows an item of the kPnAlertList string list through the engine's alXR, and does nothing while
// alXR is unbound.
void Alert(int32_t item) {
  if (bound::alXR != nullptr)
    bound::alXR(PN_State().resourceReference, 1, kPnAlertList, item, nullptr);
}

// A zero module or a missing resolver yields null without calling the resolver.
void* Resolve(intptr_t module, const char* name) {
  const NameResolver resolver = PN_State().resolver;
  return resolver != nullptr && module != 0 ? resolver(module, name) : nullptr;
}

// The slot is written even when the lookup fails, so a failed Bind clears an earlier binding; the
// return says whether it resolved.
template <typename F>
bool Bind(F* slot, intptr_t module, const char* name) {
  *slot = reinterpret_cast<F>(Resolve(module, name));
  return *slot != nullptr;
}

// The module's own item, as it registers with its siblings.
SiblingModuleItem OwnItem() {
  SiblingModuleItem own{};
  if (bound::ifXR != nullptr)
    own.module = bound::ifXR(kPnEngineSibling, int32_t(kKindXprs), kDialectFR);
  std::memcpy(own.kind, "Xprs", 4);
  own.dialect = kDialectFR;
  return own;
}

}  // namespace

// The name-to-slot table is built once, in the order of bound::kOrderedSlots; that order decides
// which missing name the error record reports.
int32_t PN_BindEngineFunctions(intptr_t context, NameResolver resolver, BindErrorRecord* errors) {
  static const auto table = [] {
    struct Table {
      NameBinding names[bound::kOrderedSlotCount];
    } t{};
    for (int i = 0; i < bound::kOrderedSlotCount; ++i)
      t.names[i] = NameBinding{bound::kOrderedSlots[i].slot, bound::kOrderedSlots[i].name};
    return t;
  }();
  return BIND_ResolveNames(table.names, bound::kOrderedSlotCount, context, resolver, errors);
}

int16_t PN_iDLL(int32_t version, int32_t modeWord, ModuleInitRecord* record, const uint8_t* pairs) {
  TypopressState& s = PN_State();
  // Cleared before the version gate, so a refused or unstarted call leaves no binding recorded.
  s.bindingFlag = kPnBindingUnset;
  // As the tests observe, the results are -1 refused, 1 not started, 2 binding failed and 0
  // started; the first accepted version is kPnLastRefusedVersion + 1.
  if (version >= 1 && version <= kPnLastRefusedVersion) return kModuleEngineRefused;
  if (version <= 0) return kModuleNotStarted;
  const ModuleMode mm = ModuleModeFromWord(uint32_t(modeWord));
  if (mm.mode == kModeBindThroughRecord) {
    if (record == nullptr) return kModuleNotStarted;
    s.bindingFlag = kPnBindingMade;
    ModuleBinding kept{};
    const int32_t bound = MOD_BindThroughRecord(record, BindErrorPolicy::kVersionExactly2,
                                                PN_BindEngineFunctions, &kept);
    // Kept before the failure check, so Resolve and Alert can still use them after a failed bind.
    s.resolver = kept.resolver;
    s.resourceReference = kept.resourceReference;
    if (bound == kModuleBindFailed) return kModuleBindFailed;
  }
  // Stored even for modes that then return kModuleNotStarted, so PN_VeSi always sees the last mode
  // given.
  s.mode = mm.mode;
  s.dialectIndex = mm.language;
  if (mm.mode != kModeEngineStart && mm.mode != kModeEngineStart2 &&
      mm.mode != kModeBindThroughRecord)
    return kModuleNotStarted;
  char dialect[kStringSize] = {};
  if (bound::myGetIndString != nullptr)
    bound::myGetIndString(s.resourceReference, dialect, kPnDialectList, kPnDialectItem);
  // For example "FR" gives DialectCode('F', 'R'), and an empty string gives DialectCode(0, 0).
  s.dialectCode = DialectCode(dialect[0], dialect[0] != 0 ? dialect[1] : 0);
  s.grammarRegistration = kPnNotRegistered;
  if (record != nullptr) record->answer = kAnswerProperNameModule;
  // Mode 0 has read the dialect and set the answer, but stops here without taking any pairs.
  if (mm.mode == kModeEngineStart) return kModuleNotStarted;
  // Only a start that did not bind through the record, which is mode 2, announces its dialect
  // index to the engine.
  if (s.bindingFlag == kPnBindingUnset && bound::ifXR != nullptr)
    bound::ifXR(kPnEngineDialect, s.dialectIndex, kPnEngineDialectValue);
  // pairs holds (character, class) bytes and ends at a zero character; {'#', 2, '_',
  // kPnPairTabClass, 0} gives '#' class 2 and '_' kPairStored40.
  for (const uint8_t* p = pairs; p != nullptr && p[0] != 0; p += 2)
    s.chars.classes[p[0]] = p[1] == kPnPairTabClass ? kPairStored40 : int8_t(p[1]);
  return kModuleStarted;
}

int32_t PN_BindSpellingModule(const SiblingModuleItem* item) {
  TypopressState& s = PN_State();
  if (item == nullptr || item->dialect != s.dialectCode || item->module == 0) return 0;
  ModuleInfoEntry info = nullptr;
  if (!Bind(&info, item->module, "ifDL")) return 0;
  SiblingModuleItem own = OwnItem();
  // Registers with argument 1; the spelling module may call PN_ifDL with a dictionary notice
  // during this call, which is how the word lists arrive. A non-positive answer leaves the module
  // unbound.
  if (info(kPnInfoRegister, 1, reinterpret_cast<intptr_t>(&own)) <= 0) return 0;
  PnSpelling& f = s.spelling;
  f.module = item->module;
  // The &= does not short-circuit, so all six exports are looked up even after one fails; the
  // result is 1 only when every one resolved.
  bool all = Bind(&f.FAWs, item->module, "FAWs");
  all &= Bind(&f.PSCs, item->module, "PSCs");
  all &= Bind(&f.ANPCs, item->module, "ANPCs");
  all &= Bind(&f.InWLS, item->module, "InWLS");
  all &= Bind(&f.RdLi, item->module, "RdLi");
  all &= Bind(&f.EnWLS, item->module, "EnWLS");
  return all ? 1 : 0;
}

// Only records the module; PN_sDLL registers with it later, and only when a 'MyAn' sibling was
// seen as well.
int32_t PN_BindGrammarModule(const SiblingModuleItem* item) {
  if (item == nullptr || item->dialect != PN_State().dialectCode) return 0;
  PN_State().grammarModule = item->module;
  return 1;
}

void PN_sDLL(int16_t count, SiblingModuleItem* items) {
  TypopressState& s = PN_State();
  for (int i = 0; items != nullptr && i < count; ++i) {
    const SiblingModuleItem& item = items[i];
    const uint32_t kind = SiblingKind(item);
    // A 'MyAn' counts only with kAnyDialect; 'Orth' and 'Gram' items count only in the current
    // dialect, and anything else is skipped.
    if (kind == kKindMyAn && item.dialect == kAnyDialect) {
      s.myAnSeen = true;
    } else if (kind == kKindOrth && item.dialect == s.dialectCode) {
      PN_BindSpellingModule(&item);
    } else if (kind == kKindGram && item.dialect == s.dialectCode) {
      PN_BindGrammarModule(&item);
    }
  }
  // At most one alert is shown, and a missing grammar module is reported ahead of a missing
  // 'MyAn'.
  if (s.grammarModule == 0) {
    Alert(kPnAlertNoGrammar);
  } else if (!s.myAnSeen) {
    Alert(kPnAlertNoMyAn);
  }
  if (!s.myAnSeen || s.grammarModule == 0) return;
  if (!Bind(&s.grammarInfo, s.grammarModule, "ifDL")) return;
  SiblingModuleItem own = OwnItem();
  // Registers with argument 0 and keeps the answer cut to int16_t; a negative answer keeps PN_TeVe
  // refusing, and fEiC is bound only for a non-negative one.
  s.grammarRegistration =
      int16_t(s.grammarInfo(kPnInfoRegister, 0, reinterpret_cast<intptr_t>(&own)));
  if (s.grammarRegistration >= 0) Bind(&s.grammarFEiC, s.grammarModule, "fEiC");
}

intptr_t PN_ifDL(int16_t code, int32_t argument, intptr_t third) {
  TypopressState& s = PN_State();
  switch (code) {
    case kPnInfoVersion2:
    case kPnInfoVersion4: return kPnInfoVersionAnswer;
    case kPnInfoVersion3: return kPnInfoVersion3Answer;
    case kPnInfoDefault8: return argument == 0 ? 2 : 0;
    case kPnInfoOne9:
    case kPnInfoOne10: return 1;
    case kPnInfoCharBlock: return reinterpret_cast<intptr_t>(&s.chars);
    // Answers 1 when bound, -1 when refused (wrong dialect, or a missing export), and 0 for a null
    // item or any other kind.
    case kPnInfoBindSibling: {
      const auto* item = reinterpret_cast<const SiblingModuleItem*>(third);
      if (item == nullptr) return 0;
      const uint32_t kind = SiblingKind(*item);
      if (kind == kKindOrth) return PN_BindSpellingModule(item) != 0 ? 1 : -1;
      if (kind == kKindGram) return PN_BindGrammarModule(item) != 0 ? 1 : -1;
      return 0;
    }
    case kXprsDictionaryNotice: {
      // The old lists are always dropped; new ones are copied only when enabled, a record is given
      // and its one field is at least 1.
      s.enabled = int16_t(argument);
      s.lists = XprsDictParams{};
      // An announcement without parameters hands over no lists.
      const auto* params = reinterpret_cast<const XprsDictParams*>(third);
      if (s.enabled != 0 && params != nullptr && params->one >= 1) s.lists = *params;
      return 0;
    }
    default: return 0;
  }
}

// Always answers 1, but writes the authentication values only after a mode 2 start.
int16_t PN_VeSi(int32_t* value, int16_t* number) {
  if (PN_State().mode == kModeEngineStart2) {
    if (value != nullptr) *value = kTypopressAuthentication;
    if (number != nullptr) *number = kTypopressAuthenticationNumber;
  }
  return 1;
}

int16_t PN_TeVe(const char* checkFrom, char* text, int32_t length, CheckRecord* record,
                uint32_t* optionCell, int32_t flags) {
  (void)optionCell;
  TypopressState& s = PN_State();
  const auto mel = reinterpret_cast<ErrorLineFunction>(bound::mEL);
  // The start notice goes out before the refusal checks, so it is sent even for a check that is
  // then refused.
  if ((flags & kPnTeVeStart) != 0 && mel != nullptr && record != nullptr)
    mel(nullptr, nullptr, nullptr, reinterpret_cast<const char*>(intptr_t{record->startValue}), 0,
        kPnMELStart);
  // Registration is tested before enablement, so when both fail only alert 3 is shown.
  if (s.grammarRegistration < 0) {
    Alert(kPnAlertNotRegistered);
    return kPnTeVeRefused;
  }
  if (s.enabled == 0) {
    Alert(kPnAlertNotEnabled);
    return kPnTeVeRefused;
  }
  GrammarOpenFunction open = nullptr;
  GrammarTeVeFunction check = nullptr;
  // Both exports are looked up on every call; a grammar module lacking either one gives
  // kPnTeVeNoGrammar.
  if (!Bind(&open, s.grammarModule, "oDLL") || !Bind(&check, s.grammarModule, "TeVe"))
    return kPnTeVeNoGrammar;
  // The grammar check gets oDLL's answer as its option cell, so the caller's optionCell stays
  // untouched; dialectIndex goes in as the flags.
  uint32_t option = uint32_t(open(0, 0));
  if (mel != nullptr)
    mel(nullptr, nullptr, nullptr, reinterpret_cast<const char*>(intptr_t{s.dialectIndex}), 0,
        kPnMELDialect);
  const int16_t answer = check(checkFrom, text, length, record, &option, s.dialectIndex);
  if (mel != nullptr) mel(nullptr, nullptr, nullptr, nullptr, 0, kPnMELDialect);
  return answer;
}

int16_t PN_fEiC(ErrorItem* item) {
  const FEiCFunction f = PN_State().grammarFEiC;
  return f != nullptr ? f(item) : 0;
}

int16_t PN_CsmTC(const InterfaceSizeRecord* sizes) {
  if (sizes == nullptr || sizes->count < 1) return 0;
  const int16_t expected[4][2] = {
      {kSizeKindItem, int16_t(sizeof(CorrectionItem))},
      {kSizeKindWord, int16_t(sizeof(GrammarWordRecord))},
      {kSizeKindError, int16_t(sizeof(GrammarErrorRecord))},
      {kSizeKindItemNumber, kSizeItemNumber},
  };
  // A count of 1 compares the first three pairs; a count of 2 or more also needs the item-number
  // pair, and every compared pair must match in kind and size.
  const int pairs = sizes->count >= 2 ? 4 : 3;
  for (int i = 0; i < pairs; ++i)
    if (sizes->pairs[i][0] != expected[i][0] || sizes->pairs[i][1] != expected[i][1]) return 0;
  return 1;
}
