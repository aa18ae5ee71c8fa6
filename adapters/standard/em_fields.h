// Reading the caller's EM block across its protocol versions, and the conversions of what it
// says into what the engine and the framework take: option words, the character
// specification and its pair text, key modifiers. No state; any thread.
#pragma once
#include <cstdint>

#include "interfaces/standard_adapter.h"

// Field numbers of DOC_GetEmField.
enum EmField : int32_t {
  kEmFieldVersion = 1,
  kEmFieldOptions = 2,
  kEmFieldNoCallback = 3,
  kEmFieldCallback = 4,
  kEmFieldHostWindow = 5,
  kEmFieldContainer = 6,
  kEmFieldCharSpec = 7,
  kEmFieldResultArea = 8,
  kEmFieldHostKind = 9,
};

// The one reader of the block's fields: from version 768 the extension's, else the block's;
// fallback for a field the version does not carry.
intptr_t DOC_GetEmField(const EmBlock* block, int32_t field, intptr_t fallback);
// Callers below 576 have their 0x300 option field rewritten in their block.
void DOC_RewriteOldOptions(EmBlock* block);
// The engine session's option word from the caller's options.
uint32_t DOC_MapOptions(uint32_t options);
// The framework's open options from the caller's options.
uint32_t DOC_FrameworkOptions(uint32_t options);

// A CharPairText converted into a specification; less receives the '<' characters (at most
// 255, zero-terminated; room for 256 bytes).
void DOC_CharSpecFromPairs(const uint8_t* pairs, EmCharSpec* spec, char* less);
// The pair text handed to the engine as its session name, built into 256 bytes; false when
// nothing was written. At most kPairTextLessLimit '<' characters are taken.
inline constexpr int32_t kPairTextSize = 256;
inline constexpr int32_t kPairTextLessLimit = 123;
bool DOC_BuildCharSpecText(const EmCharSpec* spec, char* text);

// Engine key modifiers (0x200 Ctrl, 0x400 Shift, 0x100 Alt in the high word) to the caller's
// (0x1, 0x2, 0x4); the low word is kept.
int32_t DOC_MapKeyModifiers(int32_t key);
