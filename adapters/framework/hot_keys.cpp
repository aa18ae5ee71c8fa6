/*
 * Keeps the adapter side's shortcut list as a compact table. The build asks kReqHotKeys twice:
 * once with argument 0 for a count, then with a buffer to fill. It sorts the entries by virtual
 * key and stores each one as a three-bit modifier code plus its command. g_index gives, for each
 * of the 256 keys, the first slot and the entry count. A lookup scans only one key's slots. Each
 * build frees the previous table first.
 */
#include "adapters/framework/hot_keys.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "adapters/framework/adapter_side.h"

namespace {

// The folded form of kModShift, kModCtrl and kModAlt; any other modifier bits are dropped.
enum ModifierCode : uint8_t { kCodeShift = 1, kCodeCtrl = 2, kCodeAlt = 4 };

struct HotKeyEntry {
  uint8_t modifierCode;
  uint8_t command;
};

struct KeyIndex {
  uint16_t first;
  uint16_t count;
};

HotKeyEntry* g_table = nullptr;
// Indexed by the 8-bit virtual key, so every key has a slot; count 0 means no entries.
KeyIndex g_index[256];

// For example, kModCtrl|kModShift (0x600) gives 3 and kModAlt|0x800 gives 4.
uint8_t CodeOf(uint16_t modifiers) {
  return static_cast<uint8_t>(((modifiers & kModShift) ? kCodeShift : 0) |
                              ((modifiers & kModCtrl) ? kCodeCtrl : 0) |
                              ((modifiers & kModAlt) ? kCodeAlt : 0));
}

}  // namespace

void ADAPT_FreeHotKeyTable() {
  delete[] g_table;
  g_table = nullptr;
  // Zeroed counts make every lookup miss until the next build.
  std::memset(g_index, 0, sizeof g_index);
}

int32_t ADAPT_BuildHotKeyTable() {
  ADAPT_FreeHotKeyTable();
  const intptr_t wanted = ADAPT_Request(kReqHotKeys, 0);
  // No entries, or a negative answer: no table, and still success.
  if (wanted <= 0) return 1;
  // The adapter side's answers are bounded by the 16-bit indexes of the table.
  if (wanted > 0xFFFF) return 0;
  // The second request fills at most wanted entries, so the buffer has exactly that many.
  auto* source = new (std::nothrow) HotKeySource[static_cast<size_t>(wanted)];
  if (source == nullptr) return 0;
  intptr_t filled = ADAPT_Request(kReqHotKeys, reinterpret_cast<intptr_t>(source));
  // A fill answer above the count or below 0 is clamped, so only filled entries are read.
  filled = std::clamp<intptr_t>(filled, 0, wanted);
  // One extra slot keeps the allocation non-empty when filled is 0.
  g_table = new (std::nothrow) HotKeyEntry[static_cast<size_t>(filled) + 1];
  if (g_table == nullptr) {
    delete[] source;
    return 0;
  }
  // Sorting groups each key's entries together, so one index entry can cover them; order within a
  // key is not kept.
  std::sort(source, source + filled, [](const HotKeySource& a, const HotKeySource& b) {
    return a.virtualKey < b.virtualKey;
  });
  for (intptr_t i = 0; i < filled; ++i) {
    const HotKeySource& e = source[i];
    // For entries 'A','A','A','B',0xFF after sorting: 'A' gets {0,3}, 'B' gets {3,1} and 0xFF gets
    // {4,1}.
    if (i == 0 || e.virtualKey != source[i - 1].virtualKey) {
      g_index[e.virtualKey].first = static_cast<uint16_t>(i);
    }
    g_table[i] = {CodeOf(e.modifiers), e.command};
    ++g_index[e.virtualKey].count;
  }
  delete[] source;
  return 1;
}

uint8_t ADAPT_FindHotKeyCommand(uint8_t virtualKey, uint16_t modifiers) {
  if (g_table == nullptr) return 0;
  const uint8_t code = CodeOf(modifiers);
  const KeyIndex& k = g_index[virtualKey];
  for (uint16_t i = 0; i < k.count; ++i) {
    const HotKeyEntry& e = g_table[k.first + i];
    // Only an exact code match counts, so 'A' with Alt finds nothing even when 'A' has other
    // entries; with two equal codes, whichever sorted first wins.
    if ((e.modifierCode & 0xF) == code) return e.command;
  }
  return 0;
}
