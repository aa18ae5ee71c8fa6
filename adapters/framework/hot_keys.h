// The engine's keyboard shortcuts inside the host, as the adapter side lists them at open
// (adapter request 7): a table in key order with an index per virtual key. Built by the
// open, freed by the close; user-interface thread.
#pragma once
#include <cstdint>

// A source entry of adapter request 7 (4 bytes).
struct HotKeySource {
  uint8_t command;
  uint8_t virtualKey;
  uint16_t modifiers;  // kModAlt, kModShift, kModCtrl
};
static_assert(sizeof(HotKeySource) == 4);

// Modifier state bits (the encoding of the modifier-state reader).
enum ModifierState : uint16_t {
  kModAlt = 0x100,
  kModShift = 0x200,
  kModCtrl = 0x400,
};

// Builds the table; 0 on a memory failure (no table then), else 1.
int32_t ADAPT_BuildHotKeyTable();
// The command of a key with a modifier state, 0 when none.
uint8_t ADAPT_FindHotKeyCommand(uint8_t virtualKey, uint16_t modifiers);
void ADAPT_FreeHotKeyTable();
