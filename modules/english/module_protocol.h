// The English module's face towards the engine and its sibling modules: start (iDLL), sibling
// announcement (sDLL), the information and command entry (ifDL), check sessions (oDLL, NwSS,
// DeSS), small facts (gOFR), the external word list (eDRd, eDFr, eDCr, eDFd, eDAd) and the
// end (eDLL). The engine calls them from its own thread, one at a time.
#pragma once
#include <cstdint>

#include "interfaces/english_records.h"
#include "modsupport/engine_functions.h"
#include "modsupport/module_records.h"
#include "modules/wordlist/word_list.h"
#include "platform/system/export.h"

// Results of iDLL besides the shared kModule* ones.
enum : int32_t {
  kEnglishLexiconMissing = 16389,  // the main lexicon is missing or unreadable
  kEnglishLexiconFailed = 16390,   // it could not be opened otherwise
};
constexpr int32_t kEnglishLastRefusedVersion = 0x04006002;

// Host string lists the module reads.
enum : int32_t {
  kListLanguage = 20003,  // item 2 language, item 7 personal dictionary block type
  kListTypoAlerts = 300,  // items 11 and 12
  kListDialectNames = 321,
};
enum : int32_t { kItemLanguage = 2, kItemBlockType = 7, kItemNoTyCh = 11, kItemNoTyChCount = 12 };

// Fixed answers of ifDL.
constexpr intptr_t kInfoCapabilities = 0x20047;
constexpr intptr_t kInfoModuleVersion = 0x05306011;
constexpr intptr_t kInfoLanguageAnswer = 0x307;
constexpr intptr_t kGrammarReadyAnswer = 0x7FFFFFFF;

// Dialect codes by preference setting (0, 1, 2) and back.
int16_t ENG_DialectCode(int16_t setting);
int16_t ENG_DialectSetting(int16_t code);
// The option bits of a check type and flag word (oDLL, NwSS).
int32_t ENG_OptionBits(int16_t type, int16_t flags);

BREV_EXPORT int16_t iDLL(int32_t version, int32_t modeLanguage, ModuleInitRecord* record,
                         const uint8_t* pseudoPairs);
BREV_EXPORT void sDLL(int16_t count, SiblingModuleItem* items);
BREV_EXPORT intptr_t ifDL(int16_t code, int32_t argument, intptr_t third);
BREV_EXPORT int32_t eDLL();
BREV_EXPORT int32_t oDLL(int16_t type, int16_t flags);
BREV_EXPORT int16_t NwSS(int16_t type, int16_t flags);
BREV_EXPORT int16_t DeSS(int16_t slot);
BREV_EXPORT int32_t gOFR(int16_t selector);
BREV_EXPORT int16_t eDRd(TextBuffer* name, int16_t mode);
BREV_EXPORT int16_t eDFr(int16_t mode, WordList* list);
BREV_EXPORT WordList* eDCr(int16_t baseEntryLength);
BREV_EXPORT int16_t eDFd(WordList* list, const char* word, const uint8_t** node,
                         const uint8_t** end, void* perCharacterOut);
BREV_EXPORT int16_t eDAd(WordList* list, const char* word, const uint8_t* entries, int32_t flags);

// The session fields the text check reads (1 state, 2 type, 3 flags, 4 dialect, 5 option
// bits; -1 for another slot or selector) and its mark of a checked slot.
int32_t MOD_GetSessionField(int16_t slot, int16_t selector);
void MOD_MarkSessionChecked(int16_t slot);
