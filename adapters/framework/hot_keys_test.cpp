/*
 * Checks hot-key lookup by key and modifier state, and that an empty list builds without a table.
 * A fake request function answers the entry count for a null argument and copies g_entries into
 * the given buffer.
 */
#include "adapters/framework/hot_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adapters/framework/adapter_side.h"

namespace {

std::vector<HotKeySource> g_entries;

intptr_t Requests(int32_t code, intptr_t argument) {
  if (code != kReqHotKeys) return 0;
  // The first of the build's two requests asks only for the count.
  if (argument == 0) return static_cast<intptr_t>(g_entries.size());
  std::memcpy(reinterpret_cast<void*>(argument), g_entries.data(),
              g_entries.size() * sizeof(HotKeySource));
  return static_cast<intptr_t>(g_entries.size());
}

TEST(HotKeysTest, CommandsByKeyAndModifiers) {
  AdapterSideRecord side{};
  side.request = Requests;
  ADAPT_ModuleEntry(&side, nullptr, kModuleAttach);
  // The entries are deliberately out of key order, and 'B' carries an extra 0x800 bit that the
  // fold drops.
  g_entries = {{10, 'A', kModCtrl},
               {12, 'B', kModAlt | 0x800},
               {11, 'A', kModCtrl | kModShift},
               {13, 'A', 0},
               {14, 0xFF, kModShift}};
  ASSERT_EQ(ADAPT_BuildHotKeyTable(), 1);
  struct Case {
    uint8_t key;
    uint16_t modifiers;
    uint8_t command;
  } cases[] = {
      {'A', kModCtrl, 10}, {'A', kModCtrl | kModShift, 11}, {'A', 0, 13}, {'A', kModAlt, 0},
      {'B', kModAlt, 12},  {'B', kModAlt | 0x1000, 12},  // only the three bits count
      {'C', 0, 0},         {0xFF, kModShift, 14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ADAPT_FindHotKeyCommand(c.key, c.modifiers), c.command) << int(c.key);
  }
  // No entries: no table, no commands, and no failure.
  g_entries.clear();
  // A zero count returns before any table is made, so the lookup below finds no table.
  EXPECT_EQ(ADAPT_BuildHotKeyTable(), 1);
  EXPECT_EQ(ADAPT_FindHotKeyCommand('A', kModCtrl), 0);
  ADAPT_FreeHotKeyTable();
  ADAPT_ModuleEntry(nullptr, nullptr, kModuleDetach);
}

}  // namespace
