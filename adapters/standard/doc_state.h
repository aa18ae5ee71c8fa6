// The standard adapter's small document state (current and previous document, replacement
// flag, window-of-document switch, host kind) and the entries the engine and the framework
// reach it by: InfosModule, ExternalRegister, ePrt. The state lives from the open to the
// close. Process-global; host user-interface thread only.
#pragma once
#include <cstdint>

#include "platform/system/export.h"

struct DocState {
  bool ready = false;  // set up by the open, released by the close
  int32_t current = 0;
  int32_t previous = 0;
  int16_t replacing = 0;          // notification 5 sent, 6 not yet
  bool windowOfDocument = false;  // opcode 30 enabled
  int32_t hostKind = 0;
  int8_t scopeStates[7] = {};  // scope names 1 to 6: 1 when plain (DOC_ScopeNameStates)
};
DocState& DS();

// Sets the state up for an open (line ends off, no documents) and builds the translation
// tables from the override bytes (NULL for none). Answers false when memory failed.
bool DOC_InitDocState(const uint8_t* overrides, int32_t hostKind, bool windowOfDocument);
// Releases it: tables freed, documents cleared, opcode 30 disabled.
void DOC_ReleaseDocState();

// InfosModule selectors.
enum InfosSelector : int16_t {
  kInfosSiblingFile = -13,
  kInfosClearWord = 9,
  kInfosAnswerOne = 10,
  kInfosDocumentSwitch = 14,
  kInfosDocumentClosed = 15,
  kInfosModule24 = 24,
  kInfosShortcut = 38,
  kInfosEngineMenu = 65,
  kInfosHostKind = 86,
};

BREV_EXPORT int32_t InfosModule(int16_t selector, intptr_t a, intptr_t b);
BREV_EXPORT int16_t ExternalRegister(int32_t document, int16_t id, int16_t flag);
BREV_EXPORT int16_t ePrt(intptr_t value);
