// The English module's process-wide state that every export reads: how it is hosted, its
// mode and language, what it keeps of the engine's start record, the sibling modules it has
// bound, the two check-session slots and the dictionary service's switches. The dictionary
// table, the preferences and the user lists keep their own state (dict_descriptor,
// user_prefs, user_lists); ENG_ResetModuleState releases all of it together. Engine thread
// only.
#pragma once
#include <cstdint>

#include "interfaces/english_records.h"
#include "modsupport/engine_functions.h"
#include "modsupport/name_registry.h"
#include "modules/english/char_tables.h"

// Sibling call forms.
using GrammarInitFunction = int32_t (*)(intptr_t reference, const void* tables, int16_t* size);
using TypoCheckFunction = int32_t (*)(intptr_t reference, int32_t language, const char* text,
                                      int32_t count);
// The 'MRLG' module's exception test (and the built-in one, same form).
using ExceptionTestFunction = const char* (*)(const char* position, const char* tokenStart);
// Its optional setter of the end of the text under check.
using ExceptionTextEndFunction = void (*)(const char* end);

struct GrammarBinding {
  intptr_t module;
  ModuleInfoFunction ifDL;
  GrammarInitFunction GrIn;
  void* GrIS;
  void* GrES;
  void* oDLL;
  void* GrVe;
  int16_t wordRecordSize;
  bool active;
};
struct TypoBinding {
  intptr_t module;
  ModuleInfoFunction ifDL;
  void* TyIn;
  void* TyEn;
  void* oDLL;
  void* TyVe;
  bool active;
  bool anyDialect;  // bound with dialect "**"
  void* VaEr;
  TypoCheckFunction TyCh;
  int16_t tyChCount;
};
struct ExceptionBinding {
  ExceptionTestFunction ExIN;
  void* ExCT;
  ExceptionTextEndFunction ExTE;  // optional: null when the module has none
};
struct FrequencyBinding {
  intptr_t module;
  void* OwFaD;
};

// Session slot states.
enum SessionState : int16_t { kSlotNew = 1, kSlotChecked = 2, kSlotEnded = 3 };
struct SessionSlot {
  int16_t state;
  int16_t type;
  int16_t flags;
  int16_t dialect;
  int32_t optionBits;
};

constexpr int kEnglishStringSize = 256;  // myGetIndString's buffer

struct EnglishModuleState {
  bool recordBound;  // else engine-hosted
  int16_t mode;
  uint8_t languageIndex;
  int16_t languageCode;                    // item 2 of list 20003, first two characters
  char languageName[kEnglishStringSize];   // item 2 of list 20003
  char blockTypeText[kEnglishStringSize];  // item 7 of list 20003
  intptr_t resourceReference;
  NameResolver resolver;
  uint8_t errorTags[5];
  int32_t namingCodes[3];
  GrammarBinding grammar;
  TypoBinding typo;
  ExceptionBinding exceptions;
  FrequencyBinding frequencies;
  ExceptionTestFunction exceptionTest;  // ExIN, or the built-in test
  SessionSlot slots[2];
  bool serviceAlerts;  // switched on by an add with kind flag 0x8000
  TextBuffer sharedListing;
  bool sharedListingMade;
};

EnglishModuleState& ENG_State();
// Ends everything the module holds: every dictionary closed and freed, the user lists, the
// personal dictionary cache, the proper-name registration, the shared listing buffer; then
// the state is zeroed. The bound engine functions stay.
void ENG_ResetModuleState();
