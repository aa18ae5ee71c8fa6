// The proper-name module's face to the engine: the module start (iDLL in states 0 to 5, the
// version gate, modes 0, 2 and 5, the character pairs), the binding of the engine functions,
// of the spelling module (the 'Xprs' handshake: registering with it makes it hand over the
// word lists through ifDL -500) and of the grammar module (registering with it when a 'MyAn'
// module is present too), the module information of ifDL, the engine's authentication
// (VeSi), the text check forwarded to the grammar module (TeVe, fEiC) and its interface-size
// test (CsmTC). Engine thread only.
#pragma once
#include <cstdint>

#include "interfaces/english_module.h"
#include "interfaces/propernames_module.h"

// iDLL's version gate: versions from 1 to this one are refused.
constexpr int32_t kPnLastRefusedVersion = 0x04927FFF;
// Host string lists: the dialect (item 2) and the alerts.
constexpr int32_t kPnDialectList = 20003;
constexpr int32_t kPnDialectItem = 2;
constexpr int32_t kPnAlertList = 20004;
enum : int32_t {
  kPnAlertNoGrammar = 1,
  kPnAlertNoMyAn = 2,
  kPnAlertNotRegistered = 3,
  kPnAlertNotEnabled = 4,
};
// ifDL selectors and answers.
enum : int16_t {
  kPnInfoVersion2 = 2,
  kPnInfoVersion3 = 3,
  kPnInfoVersion4 = 4,
  kPnInfoDefault8 = 8,
  kPnInfoOne9 = 9,
  kPnInfoOne10 = 10,
  kPnInfoCharBlock = 53,
  kPnInfoBindSibling = -1017,
  kPnInfoRegister = -1002,
};
constexpr intptr_t kPnInfoVersionAnswer = 0x10043;
constexpr intptr_t kPnInfoVersion3Answer = 0x1C043;
// Engine queries of ifXR.
constexpr int32_t kPnEngineSibling = -13;
constexpr int32_t kPnEngineDialect = -1016;
constexpr int32_t kPnEngineDialectValue = 8;
// Modes of mEL around the forwarded check.
constexpr intptr_t kPnMELStart = 4;
constexpr intptr_t kPnMELDialect = 5;
constexpr int32_t kPnTeVeStart = 0x10000;
// What TeVe answers when the grammar module cannot be asked.
constexpr int16_t kPnTeVeRefused = 2;
constexpr int16_t kPnTeVeNoGrammar = 0;

int16_t PN_iDLL(int32_t version, int32_t modeWord, ModuleInitRecord* record, const uint8_t* pairs);
void PN_sDLL(int16_t count, SiblingModuleItem* items);
intptr_t PN_ifDL(int16_t code, int32_t argument, intptr_t third);
int16_t PN_VeSi(int32_t* value, int16_t* number);
int16_t PN_TeVe(const char* checkFrom, char* text, int32_t length, CheckRecord* record,
                uint32_t* optionCell, int32_t flags);
int16_t PN_fEiC(ErrorItem* item);
int16_t PN_CsmTC(const InterfaceSizeRecord* sizes);

// The binder of the engine functions (the English module's names less the file-header ones).
int32_t PN_BindEngineFunctions(intptr_t context, NameResolver resolver, BindErrorRecord* errors);
// The spelling side of the handshake; 1 when registered and its six exports are bound.
int32_t PN_BindSpellingModule(const SiblingModuleItem* item);
int32_t PN_BindGrammarModule(const SiblingModuleItem* item);
