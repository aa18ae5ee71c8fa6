/*
 * Provides the module's entry points called by the engine. iDLL starts the module and sDLL binds
 * the sibling modules (grammar, typo, exceptions, frequencies). ifDL answers numbered requests,
 * oDLL, NwSS and DeSS manage two check-session slots, and the eD* functions handle an external
 * word list beside the main lexicon. All of them work on the shared state from ENG_State and on
 * descriptor 0 of the lexicon table. iDLL must succeed first: it checks that every engine slot is
 * bound, resets what an earlier start left, loads preferences and character tables, and opens
 * descriptor 0. Several later requests answer 0 while descriptor 0 does not exist.
 */
#include "modules/english/module_protocol.h"

#include <cstring>
#include <string>

#include "modules/english/char_tables.h"
#include "modules/english/check_exceptions.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/dict_naming.h"
#include "modules/english/dict_service.h"
#include "modules/english/engine_calls.h"
#include "modules/english/lexicon_compiler.h"
#include "modules/english/lexicon_file.h"
#include "modules/english/module_binder.h"
#include "modules/english/module_state.h"
#include "modules/english/personal_dict.h"
#include "modules/english/proper_names.h"
#include "modules/english/sentence_words.h"
#include "modules/english/source_coder.h"
#include "modules/english/user_lists.h"
#include "modules/english/user_prefs.h"
#include "platform/system/sys_path.h"

namespace {

// Compared against SiblingKind of each item in sDLL and in the ifDL bind-sibling request.
constexpr uint32_t kKindGram = EnglishFourCC("Gram");
constexpr uint32_t kKindTypo = EnglishFourCC("Typo");
constexpr uint32_t kKindMrlg = EnglishFourCC("MRLG");
constexpr uint32_t kKindFreq = EnglishFourCC("Freq");

// ifDL codes.
enum : int16_t {
  kInfoTypoOption = 1,
  kInfoCapabilitiesCode = 2,
  kInfoOptions = 3,
  kInfoDialect = 4,
  kInfoLanguage = 8,
  kInfoPersonalChanged = 9,
  kInfoCheckReady = 10,
  kInfoFolders = 28,
  kInfoTypoCheck = 32,
  kInfoTypoCommand = 33,
  kInfoDialectName = 52,
  kInfoClassTable = 53,
  kInfoVersion = 83,
  kInfoUserListsChanged = -500,
  kInfoNothing = -501,
  kInfoRegisterProperNames = -1002,
  kInfoSetDialect = -1016,
  kInfoBindSibling = -1017,
};
// Option commands of code 3 (the argument's high 16 bits).
enum : int32_t {
  kOptionQuery = 0,
  kOptionTypoOn = 2,
  kOptionTypoOff = 3,
  kOptionTypoFirst = 4,
  kOptionTypoLast = 6,
};
// Option word 2 bits.
enum : uint16_t {
  kOpt2Prefixes = 0x1,
  kOpt2AnyTypo = 0x8,
  kOpt2Grammar = 0x10,
  kOpt2Typo = 0x20,
};
constexpr int32_t kUserListsReason = 3;
constexpr int32_t kEngineSetDialect = -1016;
constexpr int16_t kExternalListVersion = 31;
constexpr int16_t kCheckTypeFollowUp = 3;
constexpr int16_t kCheckTypeSecondSlot = 5;

EnglishModuleState& S() { return ENG_State(); }

// Requests that need the main lexicon test whether descriptor 0 exists.
bool HasTable() { return DICT_Get(0) != nullptr; }

// A null resolver or a zero module handle gives null, just as a missing name does, so callers test
// only the result.
void* Resolve(intptr_t module, const char* name) {
  NameResolver r = S().resolver;
  return r != nullptr && module != 0 ? r(module, name) : nullptr;
}

void Alert(int32_t list, int32_t item) {
  if (bound::alXR != nullptr) bound::alXR(S().resourceReference, 1, list, item, nullptr);
}

// The text is cut at the buffer's last byte, so the result always ends within it. It is empty when
// the host call is not bound.
std::string HostString(int32_t list, int32_t item) {
  char text[kEnglishStringSize] = {};
  if (bound::myGetIndString != nullptr)
    bound::myGetIndString(S().resourceReference, text, list, item);
  text[kEnglishStringSize - 1] = 0;
  return text;
}

// True only when every ordered slot holds an address; iDLL refuses to start otherwise.
bool EngineBound() {
  for (const bound::OrderedSlot& s : bound::kOrderedSlots)
    if (*s.slot == nullptr) return false;
  return true;
}

// Resolves names in order into slots; false at the first missing one (earlier ones stay).
bool ResolveInOrder(intptr_t module, std::initializer_list<std::pair<const char*, void**>> names) {
  // The missing slot is left null and the names after it are not looked up.
  for (const auto& [name, slot] : names) {
    *slot = Resolve(module, name);
    if (*slot == nullptr) return false;
  }
  return true;
}

bool BindGrammar(const SiblingModuleItem& item, bool markActive) {
  GrammarBinding& g = S().grammar;
  // Only a grammar module for this module's language is bound. Its ifDL must give the expected
  // answer to the version request (83), otherwise the user is alerted.
  if (item.dialect != S().languageCode) return false;
  auto info = reinterpret_cast<ModuleInfoFunction>(Resolve(item.module, "ifDL"));
  if (info == nullptr || static_cast<int32_t>(info(kInfoVersion, 0, 0)) != kGrammarReadyAnswer) {
    Alert(kOpenAlertList, kOpenAlertGrammar);
    return false;
  }
  g.ifDL = info;
  void* grIn = nullptr;
  // GrIn is resolved into a void* and cast afterwards, because the list takes void** slots.
  bool all = ResolveInOrder(item.module, {{"GrIn", &grIn},
                                          {"GrIS", &g.GrIS},
                                          {"GrES", &g.GrES},
                                          {"oDLL", &g.oDLL},
                                          {"GrVe", &g.GrVe}});
  g.GrIn = reinterpret_cast<GrammarInitFunction>(grIn);
  if (!all) return false;
  // The module handle is recorded only when all five names resolved.
  g.module = item.module;
  int16_t size = 0;
  // The grammar module gets the shared character tables, and its return value becomes the word
  // record size.
  g.wordRecordSize = static_cast<int16_t>(g.GrIn(S().resourceReference, &ENG_CharTables(), &size));
  // sDLL marks the grammar active; binding through ifDL does not.
  if (markActive) g.active = true;
  return true;
}

bool BindExceptions(const SiblingModuleItem& item) {
  if (item.module == 0) return false;
  ExceptionBinding& x = S().exceptions;
  x.ExIN = reinterpret_cast<ExceptionTestFunction>(Resolve(item.module, "ExIN"));
  x.ExCT = Resolve(item.module, "ExCT");
  // Optional: a module that has it is told where the text under check ends, which the span's
  // text need not mark with a zero.
  x.ExTE = reinterpret_cast<ExceptionTextEndFunction>(Resolve(item.module, "ExTE"));
  // ExIN and ExCT are both required. Otherwise the whole binding, ExTE included, is cleared.
  if (x.ExIN != nullptr && x.ExCT != nullptr) return true;
  x = ExceptionBinding{};
  return false;
}

void BindTypo(const SiblingModuleItem& item) {
  EnglishModuleState& s = S();
  TypoBinding& t = s.typo;
  // A typo module is accepted for this language or for any dialect.
  if ((item.dialect != s.languageCode && item.dialect != kAnyDialect) || item.module == 0) return;
  if (!ResolveInOrder(item.module,
                      {{"TyIn", &t.TyIn}, {"TyEn", &t.TyEn}, {"oDLL", &t.oDLL}, {"TyVe", &t.TyVe}}))
    return;
  t.active = true;
  t.module = item.module;
  t.ifDL = reinterpret_cast<ModuleInfoFunction>(Resolve(item.module, "ifDL"));
  // Only an any-dialect typo module also gets VaEr and TyCh.
  if (item.dialect != kAnyDialect) return;
  t.anyDialect = true;
  t.VaEr = Resolve(item.module, "VaEr");
  t.TyCh = reinterpret_cast<TypoCheckFunction>(Resolve(item.module, "TyCh"));
  // A probe with -1 must answer -2 or less; any greater answer drops TyCh and shows the alert
  // below.
  if (t.TyCh != nullptr && static_cast<int16_t>(t.TyCh(0, 0, nullptr, -1)) > -2) t.TyCh = nullptr;
  if (t.TyCh == nullptr) {
    Alert(kListTypoAlerts, kItemNoTyCh);
    return;
  }
  // Count 0 asks for the count passed on later calls. A count under 1 alerts but keeps TyCh, and
  // later requests test the count.
  t.tyChCount = static_cast<int16_t>(t.TyCh(s.resourceReference, s.languageCode, nullptr, 0));
  if (t.tyChCount < 1) Alert(kListTypoAlerts, kItemNoTyChCount);
}

uint16_t Options2() { return UP_Prefs().options2; }

// Maps the stored setting 0, 1 or 2 to dialect code 2, 3 or 9.
int16_t PrefDialectCode() { return ENG_DialectCode(UP_Prefs().dialectSetting); }

// Resets a session slot to new, with the current dialect and the option bits its type and flags
// give.
void OpenSlot(int16_t slot, int16_t type, int16_t flags) {
  SessionSlot& s = S().slots[slot];
  s.state = kSlotNew;
  s.type = type;
  s.flags = flags;
  s.dialect = PrefDialectCode();
  s.optionBits = ENG_OptionBits(type, flags);
}

intptr_t CheckReady(int16_t code, int32_t argument, intptr_t third) {
  EnglishModuleState& s = S();
  // Bit 0x2 of the third argument answers 1 without asking any sibling.
  if (third & 0x2) return 1;
  intptr_t answer = 1;
  GrammarBinding& g = s.grammar;
  // The grammar is asked only for argument bit 0x2, and only when its language answer has bit 0x2;
  // its answer replaces the 1.
  if ((argument & 0x2) && g.ifDL != nullptr && (g.ifDL(kInfoLanguage, 0, 0) & 0x2))
    answer = g.ifDL(code, argument, third);
  TypoBinding& t = s.typo;
  // The typo module is asked only if the answer is still nonzero. After a personal-list change its
  // check is run again with its count.
  if (answer != 0 && (argument & 0x4) && t.anyDialect && t.ifDL != nullptr) {
    answer = t.ifDL(code, argument, third);
    if (code == kInfoPersonalChanged && t.TyCh != nullptr && t.tyChCount > 0)
      t.TyCh(s.resourceReference, s.languageCode, nullptr, t.tyChCount);
  }
  return answer;
}

intptr_t OptionCommand(int32_t argument) {
  EnglishModuleState& s = S();
  // The base answer is the dialect code in the high 16 bits plus 1: setting 1 gives (3 << 16) + 1,
  // that is 0x30001.
  intptr_t answer = (intptr_t{PrefDialectCode()} << 16) + 1;
  if (s.grammar.active && (Options2() & kOpt2Grammar)) {
    intptr_t g = s.grammar.ifDL != nullptr ? s.grammar.ifDL(kInfoOptions, argument, 0) : 0;
    // An active, enabled grammar adds 0xC002, and bit 0x40 is copied from the grammar's own
    // answer.
    answer |= 0xC002;
    if (g & 0x40) answer |= 0x40;
  }
  if (s.typo.active && (Options2() & kOpt2Typo)) answer |= 0x4;
  // The shift is done on the unsigned value, so a negative argument still gives a command from 0
  // to 0xFFFF.
  const int32_t command = static_cast<int32_t>(static_cast<uint32_t>(argument) >> 16);
  switch (command) {
    case kOptionQuery:
      if (s.typo.anyDialect && (Options2() & kOpt2AnyTypo)) answer |= 0x4;
      break;
    case kOptionTypoOn:
      UP_Prefs().options2 |= kOpt2Typo;
      // The change is saved at once, in the current mode.
      UP_SavePreferences(s.mode);
      break;
    case kOptionTypoOff:
      UP_Prefs().options2 &= static_cast<uint16_t>(~kOpt2Typo);
      UP_SavePreferences(s.mode);
      break;
    default:
      // For commands 4 to 6 the typo module's answer replaces the built answer; other commands
      // keep it.
      if (command >= kOptionTypoFirst && command <= kOptionTypoLast && s.typo.active &&
          s.typo.ifDL != nullptr)
        answer = s.typo.ifDL(kInfoOptions, argument, 0);
      break;
  }
  return answer;
}

intptr_t DialectName(char* name) {
  DictDescriptor* d0 = DICT_Get(0);
  if (d0 == nullptr) return 0;
  int32_t item = 0, setting = 0;
  // Dialect 1, 8 or 10 selects name item 2, 3 or 4 and setting 0, 1 or 2; any other dialect gives
  // item 0 and setting 0.
  switch (d0->dialect) {
    case 1: item = 2, setting = 0; break;
    case 8: item = 3, setting = 1; break;
    case 10: item = 4, setting = 2; break;
    default: item = 0, setting = 0; break;
  }
  if (name != nullptr) {
    name[0] = 0;
    std::string text = HostString(kListDialectNames, item);
    // The whole host string is copied with its terminator, so name needs room for
    // kEnglishStringSize bytes.
    std::memcpy(name, text.c_str(), text.size() + 1);
  }
  // The setting goes in the high half and its code in the low half: dialect 8 gives setting 1 and
  // code 3, so 0x10003.
  return ENG_DialectCode(static_cast<int16_t>(setting)) + (intptr_t{setting} << 16);
}

// Ends what an earlier start left: a second start begins from nothing.
void ReleaseEarlierStart() {
  // Keeps the record binding (resolver, reference) and the grammar, exception and frequency
  // bindings across the reset. Everything else, typo and slots included, goes back to what
  // ENG_ResetModuleState sets.
  EnglishModuleState& s = S();
  const bool recordBound = s.recordBound;
  const NameResolver resolver = s.resolver;
  const intptr_t reference = s.resourceReference;
  const GrammarBinding grammar = s.grammar;
  const ExceptionBinding exceptions = s.exceptions;
  const FrequencyBinding frequencies = s.frequencies;
  ENG_ResetModuleState();
  s.recordBound = recordBound;
  s.resolver = resolver;
  s.resourceReference = reference;
  s.grammar = grammar;
  s.exceptions = exceptions;
  s.frequencies = frequencies;
}

}  // namespace

int16_t ENG_DialectCode(int16_t setting) {
  switch (setting) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 9;
    default: return 0;
  }
}

// The inverse for codes 3 and 9; any other code, 2 included, gives setting 0.
int16_t ENG_DialectSetting(int16_t code) { return code == 3 ? 1 : code == 9 ? 2 : 0; }

int32_t ENG_OptionBits(int16_t type, int16_t flags) {
  EnglishModuleState& s = S();
  int32_t bits = 0;
  if (type == 0) {
    const uint16_t w1 = UP_Prefs().options1;
    const uint16_t w2 = Options2();
    static constexpr struct {
      uint16_t from;
      int32_t to;
    } kWord1[] = {{0x1, 0x1},   {0x2, 0x4},    {0x4, 0x8},    {0x8, 0x10},    {0x10, 0x40},
                  {0x20, 0x80}, {0x40, 0x100}, {0x80, 0x800}, {0x100, 0x1000}};
    // Option word 1 maps bit by bit through kWord1, for example 0x2 to 0x4 and 0x80 to 0x800.
    for (const auto& m : kWord1)
      if (w1 & m.from) bits |= m.to;
    const DictDescriptor* d0 = DICT_Get(0);
    // The prefix bit 0x400 needs both the option and a prefix block in descriptor 0.
    if ((w2 & kOpt2Prefixes) && d0 != nullptr && d0->prefixBlock != nullptr) bits |= 0x400;
    // In the second start mode 0x202 is set whatever siblings exist. Otherwise each of its bits
    // needs its sibling and option.
    if (s.mode == kModeEngineStart2) {
      bits |= 0x202;
    } else {
      // The bits added here and below are never set by the mapping above, so adding them is the
      // same as setting them.
      if (s.typo.anyDialect && (w2 & kOpt2AnyTypo)) bits += 0x200;
      if (s.grammar.active && (w2 & kOpt2Grammar)) bits += 2;
    }
    if (s.typo.active && (w2 & kOpt2Typo)) bits += 0x20;
  } else if (type == kCheckTypeFollowUp) {
    // A follow-up opens slot 0 first if it was never used, then takes its bits plus 0x1000000.
    if (s.slots[0].state == 0) OpenSlot(0, 0, 0);
    bits = s.slots[0].optionBits + 0x1000000;
  }
  // For any type, flags 0x4 and 0x8 add 0x400000 and 0x800000.
  if (flags != 0) {
    if (flags & 0x4) bits |= 0x400000;
    if (flags & 0x8) bits |= 0x800000;
  }
  return bits;
}

int16_t iDLL(int32_t version, int32_t modeLanguage, ModuleInitRecord* record,
             const uint8_t* pseudoPairs) {
  EnglishModuleState& s = S();
  // Cleared on every start and set again only when binding through the record.
  s.recordBound = false;
  // Versions from 1 to kEnglishLastRefusedVersion are refused, and versions 0 or below do not
  // start.
  if (version >= 1 && version <= kEnglishLastRefusedVersion) return kModuleEngineRefused;
  if (version <= 0) return kModuleNotStarted;
  const ModuleMode mm = ModuleModeFromWord(static_cast<uint32_t>(modeLanguage));
  if (mm.mode == kModeBindThroughRecord) {
    if (record == nullptr) return kModuleNotStarted;
    s.recordBound = true;
    ModuleBinding kept{};
    // Binds the engine functions through the record and keeps the resolver and resource reference
    // for binding siblings later.
    int32_t bound = MOD_BindThroughRecord(record, BindErrorPolicy::kVersion2OrMore,
                                          MOD_BindEngineFunctions, &kept);
    if (bound != kModuleStarted) return bound;
    s.resolver = kept.resolver;
    s.resourceReference = kept.resourceReference;
  }
  if (mm.mode != kModeEngineStart && mm.mode != kModeEngineStart2 &&
      mm.mode != kModeBindThroughRecord)
    return kModuleNotStarted;
  // The answer word is written into the record, and the start calls the engine.
  if (record == nullptr) return kModuleNotStarted;
  // A missing engine slot stops the start here, before any state is changed.
  if (!EngineBound()) return kModuleBindFailed;

  ReleaseEarlierStart();
  s.mode = mm.mode;
  s.languageIndex = mm.language;
  std::string language = HostString(kListLanguage, kItemLanguage);
  std::strncpy(s.languageName, language.c_str(), sizeof s.languageName - 1);
  // The first two characters of the language name, the first in the low byte: "ab" gives 'a' +
  // ('b' << 8).
  s.languageCode =
      static_cast<int16_t>(uint8_t(s.languageName[0]) |
                           uint16_t(uint8_t(s.languageName[0] ? s.languageName[1] : 0)) << 8);
  std::string blockType = HostString(kListLanguage, kItemBlockType);
  std::strncpy(s.blockTypeText, blockType.c_str(), sizeof s.blockTypeText - 1);
  uint8_t type[4] = {};
  // Up to four characters, zero-padded, packed with the first character in the high byte.
  std::memcpy(type, s.blockTypeText, strnlen(s.blockTypeText, 4));
  PD_SetBlockType(uint32_t(type[0]) << 24 | uint32_t(type[1]) << 16 | uint32_t(type[2]) << 8 |
                  type[3]);
  record->answer = kAnswerEnglishModule;
  const uint8_t tags[5] = {static_cast<uint8_t>(s.languageIndex + 0x80), 0x82, 0x83, 0x80, 0x80};
  std::memcpy(s.errorTags, tags, sizeof tags);
  // The grammar is left inactive and the typo binding cleared; sDLL activates them again.
  s.grammar.active = false;
  s.typo = TypoBinding{};

  // If descriptor 0 cannot be added, the table is freed and the module does not start.
  if (DICT_Add() != 0) {
    DICT_FreeTable();
    return kModuleNotStarted;
  }
  DictDescriptor* d0 = DICT_Get(0);
  d0->stateBits = kDictUserFlag | kDictKind0To3 | (s.recordBound ? kDictRecordBound : 0);
  LEXC_SetSuffixRuleCallback(MORPH_CodeSourceLine, nullptr);
  ENG_InstallWordListServices();
  UP_LoadPreferences(s.mode);
  CharTableSet& tables = ENG_CharTables();
  ENG_BuildCharTables(&tables);
  // After the tables are built, '&' and '/' are given their own class.
  tables.classes[static_cast<uint8_t>('&')] = kClassAmpersandSlash;
  tables.classes[static_cast<uint8_t>('/')] = kClassAmpersandSlash;
  d0->dialect = PrefDialectCode();
  // The engine is told the dialect only when not binding through the record.
  if (!s.recordBound && bound::ifXR != nullptr)
    bound::ifXR(kEngineSetDialect, s.languageIndex, d0->dialect);
  LEX_SetHeaderReader(bound::HdRd);
  s.namingCodes[0] = kGlflLexicon;
  s.namingCodes[1] = s.recordBound ? 0 : kGlflSecond;
  s.namingCodes[2] = s.recordBound ? 0 : kGlflThird;
  LEX_SetNamingContext({s.languageCode, s.mode, s.recordBound, UP_Prefs().dialectSetting});
  PD_SetModuleMode(s.mode);
  UD_SetContext({s.mode, s.resourceReference});
  // Opened last, after the naming, module mode and user-list contexts it depends on are set.
  int16_t opened = DS_OpenDict(d0, nullptr, nullptr, true);
  if (opened != 0) {
    // The table is released; what the binding gave stays for a later start.
    ReleaseEarlierStart();
    // A missing or unreadable lexicon gives kEnglishLexiconMissing; any other failure gives
    // kEnglishLexiconFailed.
    return DS_IsMissingOrUnreadable(opened) ? kEnglishLexiconMissing : kEnglishLexiconFailed;
  }
  // Pseudo characters need descriptor 0's charToCode, so they are applied only after a successful
  // open.
  ENG_ApplyPseudoCharacters(&tables, pseudoPairs, d0->charToCode, !s.recordBound);
  return kModuleStarted;
}

void sDLL(int16_t count, SiblingModuleItem* items) {
  EnglishModuleState& s = S();
  const SiblingModuleItem* typo = nullptr;
  // The typo item is bound after the loop, so it follows the grammar and exceptions whatever the
  // order; only the last typo item counts.
  for (int32_t i = 0; items != nullptr && i < count; ++i) {
    const SiblingModuleItem& item = items[i];
    if (SiblingKind(item) == kKindGram) {
      BindGrammar(item, true);
    } else if (SiblingKind(item) == kKindTypo) {
      typo = &item;
    } else if (SiblingKind(item) == kKindMrlg) {
      BindExceptions(item);
    } else if (SiblingKind(item) == kKindFreq) {
      s.frequencies.module = item.module;
      if (item.module != 0) s.frequencies.OwFaD = Resolve(item.module, "OwFaD");
    }
  }
  if (typo != nullptr) BindTypo(*typo);
  // Falls back to the default test when no exception module supplied ExIN.
  s.exceptionTest = s.exceptions.ExIN != nullptr ? s.exceptions.ExIN : CHK_DefaultExceptionTest;
  // The user lists belong to the main lexicon: nothing to build without it.
  if (!s.recordBound && HasTable()) {
    UD_RefreshUserLists(0);
    UD_MakeScratchList();
  }
}

intptr_t ifDL(int16_t code, int32_t argument, intptr_t third) {
  EnglishModuleState& s = S();
  switch (code) {
    case kInfoTypoOption:
      // Passed on only with an active, enabled typo module and with argument bit 0x1 clear.
      if (s.typo.active && !(argument & 0x1) && (Options2() & kOpt2Typo) && s.typo.ifDL != nullptr)
        return s.typo.ifDL(kInfoTypoOption, argument, 0);
      return 0;
    case kInfoCapabilitiesCode: return kInfoCapabilities;
    case kInfoOptions: return OptionCommand(argument);
    case kInfoDialect: return (intptr_t{PrefDialectCode()} << 16) + 1;
    case kInfoLanguage: return argument == 0 ? kInfoLanguageAnswer : 0;
    case kInfoPersonalChanged:
      // The personal cache is released and the lists rebuilt before the siblings are asked whether
      // they are ready.
      if (UD_State().dictInUse && HasTable()) {
        PD_ReleaseCache();
        UD_RefreshUserLists(0);
      }
      return CheckReady(code, argument, third);
    case kInfoCheckReady: return CheckReady(code, argument, third);
    case kInfoFolders: {
      char* buffer = reinterpret_cast<char*>(third);
      if (buffer == nullptr) return 0;
      const int16_t which = static_cast<int16_t>(argument);
      // The argument selects the folder: the personal subfolder through gLFl or the module folder
      // through RDPp. 1 means the buffer was filled.
      if (which == kNameSubFolder && bound::gLFl != nullptr) {
        bound::gLFl(kGlflPersonalFolder, buffer);
        return 1;
      }
      if (which == kNameFolder && bound::RDPp != nullptr) {
        bound::RDPp(buffer, s.mode);
        return 1;
      }
      return 0;
    }
    case kInfoTypoCheck:
      // Needs a nonzero count; the answer is narrowed to int16.
      if (s.typo.active && s.typo.TyCh != nullptr && s.typo.tyChCount != 0)
        return static_cast<int16_t>(s.typo.TyCh(s.resourceReference, s.languageCode,
                                                reinterpret_cast<const char*>(third),
                                                s.typo.tyChCount));
      return 0;
    case kInfoTypoCommand:
      if (s.typo.active && (Options2() & kOpt2Typo) && s.typo.ifDL != nullptr)
        return s.typo.ifDL(kInfoTypoCommand, argument, third);
      return 0;
    case kInfoDialectName: return DialectName(reinterpret_cast<char*>(third));
    case kInfoClassTable: return reinterpret_cast<intptr_t>(ENG_CharTables().classes);
    case kInfoVersion: return kInfoModuleVersion;
    case kInfoUserListsChanged:
      if (HasTable()) UD_RefreshUserLists(kUserListsReason);
      return 0;
    case kInfoNothing: return 0;
    case kInfoRegisterProperNames:
      if (!HasTable()) return 0;
      return XPRS_Register(argument, reinterpret_cast<const SiblingModuleItem*>(third));
    case kInfoSetDialect: {
      DictDescriptor* d0 = DICT_Get(0);
      if (d0 == nullptr) return 0;
      // The third argument becomes the dialect, and the stored setting and naming context are
      // rebuilt to match it.
      d0->dialect = static_cast<int16_t>(third);
      UP_Prefs().dialectSetting = ENG_DialectSetting(d0->dialect);
      LEX_SetNamingContext({s.languageCode, s.mode, s.recordBound, UP_Prefs().dialectSetting});
      return 0;
    }
    case kInfoBindSibling: {
      const auto* item = reinterpret_cast<const SiblingModuleItem*>(third);
      if (item == nullptr) return 0;
      // Answers 1 when bound and -1 on failure; other kinds or a null item give 0.
      if (SiblingKind(*item) == kKindGram) return BindGrammar(*item, false) ? 1 : -1;
      if (SiblingKind(*item) == kKindMrlg) {
        bool ok = BindExceptions(*item);
        // Exceptions bound here replace the active test at once.
        if (ok) s.exceptionTest = s.exceptions.ExIN;
        return ok ? 1 : -1;
      }
      return 0;
    }
    default: return 0;
  }
}

int32_t eDLL() {
  // Releases the sentence series, then resets all state, and always answers 1.
  CHK_ReleaseSentenceSeries();
  ENG_ResetModuleState();
  return 1;
}

int32_t oDLL(int16_t type, int16_t flags) {
  // The bits are computed before any slot is opened. For a type other than follow-up, a slot that
  // is already new keeps its type and flags.
  const int32_t bits = ENG_OptionBits(type, flags);
  if (type != kCheckTypeFollowUp) {
    const int16_t slot = type == kCheckTypeSecondSlot ? 1 : 0;
    if (S().slots[slot].state != kSlotNew) OpenSlot(slot, type, flags);
  }
  return bits;
}

// Always reopens the slot; type 5 uses slot 1 and every other type slot 0.
int16_t NwSS(int16_t type, int16_t flags) {
  const int16_t slot = type == kCheckTypeSecondSlot ? 1 : 0;
  OpenSlot(slot, type, flags);
  return slot;
}

int16_t DeSS(int16_t slot) {
  // Any other slot number is returned unchanged and nothing is released.
  if (slot != 0 && slot != 1) return slot;
  CHK_ReleaseSentenceSeries();
  S().slots[slot].state = kSlotEnded;
  return kSlotEnded;
}

int32_t MOD_GetSessionField(int16_t slot, int16_t selector) {
  if (slot != 0 && slot != 1) return -1;
  const SessionSlot& s = S().slots[slot];
  switch (selector) {
    case 1: return s.state;
    case 2: return s.type;
    case 3: return s.flags;
    case 4: return s.dialect;
    case 5: return s.optionBits;
    default: return -1;
  }
}

void MOD_MarkSessionChecked(int16_t slot) {
  if (slot == 0 || slot == 1) S().slots[slot].state = kSlotChecked;
}

int32_t gOFR(int16_t selector) {
  const DictDescriptor* d0 = DICT_Get(0);
  if (d0 == nullptr) return 0;
  switch (selector) {
    // Gives the external list's version when one is loaded, otherwise the dialect.
    case 2: return d0->externalList != nullptr ? d0->externalList->version : d0->dialect;
    case 11: return d0->dialect;
    case 12: return 1;
    case 13: return 20;
    default: return 0;
  }
}

int16_t eDRd(TextBuffer* name, int16_t mode) {
  DictDescriptor* d0 = DICT_Get(0);
  if (d0 == nullptr || name == nullptr) return 1;
  // Mode 0 writes the dictionary's file name into the buffer, clearing the buffer first when ClBP
  // is bound; 1 means no name was found.
  if (mode == 0) {
    char buffer[kDictNameBufferSize] = {};
    if (LEX_GetDictFileName(d0, kNameSubFolder, buffer, d0->dialect, 0) == 0) return 1;
    buffer[kDictNameBufferSize - 1] = 0;
    if (bound::ClBP != nullptr) bound::ClBP(name);
    ENG_Report(name, "%s", buffer);
    return 0;
  }
  if (mode != 1) return -1;
  // An external list that is already loaded answers 0 without reading; an empty name gives 2.
  if (d0->externalList != nullptr) return 0;
  if (name->data == nullptr || name->data[0] == 0) return 2;
  SysPath* path = PATH_FromUtf8(name->data);
  if (path == nullptr) return 2;
  // A negative offset from the header reader means no list section, so the answer stays 2.
  int32_t offset = bound::HdRd != nullptr ? bound::HdRd(path) : -1;
  int16_t error = 2;
  if (offset >= 0) {
    error = 0;
    // Read with the lexicon's minimum list version; a list without tables takes descriptor
    // 0's.
    d0->externalList = LEX_ReadListSection(nullptr, path, d0, offset, nullptr, &error);
  }
  PATH_Free(path);
  return error;
}

// Mode 1 frees descriptor 0's external list, mode 256 frees the given list, and any other mode
// answers -1.
int16_t eDFr(int16_t mode, WordList* list) {
  if (mode == 1) {
    DictDescriptor* d0 = DICT_Get(0);
    if (d0 != nullptr) {
      DiFr(d0->externalList);
      d0->externalList = nullptr;
    }
    return 0;
  }
  if (mode == 256) {
    DiFr(list);
    return 0;
  }
  return -1;
}

WordList* eDCr(int16_t baseEntryLength) {
  DictDescriptor* d0 = DICT_Get(0);
  if (d0 == nullptr) return nullptr;
  // The new list uses descriptor 0's tables and list version 31.
  return DiCr(d0->codeToChar, d0->charToCode, 0, static_cast<int8_t>(baseEntryLength), 0, 0,
              kExternalListVersion, nullptr);
}

int16_t eDFd(WordList* list, const char* word, const uint8_t** node, const uint8_t** end,
             void* perCharacterOut) {
  // Answers 1 only when the whole word is found.
  return RxFd(list, word, node, end, perCharacterOut, 0) == kWLWordFound ? 1 : 0;
}

int16_t eDAd(WordList* list, const char* word, const uint8_t* entries, int32_t flags) {
  // Always adds kWdAdCheckChars to the caller's flags.
  return WdAd(list, word, entries, nullptr, flags | kWdAdCheckChars);
}
