/*
 * Checks install-kind comparison and compatibility against tables of cases, sorts a SysArray of
 * int16 kinds with INTEG_SortInstallKinds, and checks the bit-reverse table and helpers on worked
 * bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/text/sys_array.h"
#include "platform/text/util_bit_reverse.h"
#include "platform/text/util_install_kinds.h"

namespace {

TEST(InstallKindsTest, Compare) {
  struct Case {
    int32_t a, b, result;
  } cases[] = {{0, 4, 1}, {4, 2, -1}, {3, 0, 0}, {0, 3, 0},  {2, 2, 0},
               {2, 1, 1}, {1, 2, -1}, {1, 4, 1}, {4, 0, -1}, {0, 2, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(c.result, INTEG_CompareInstallKinds(c.a, c.b)) << c.a << "," << c.b;
}

TEST(InstallKindsTest, Compatibility) {
  struct Case {
    int32_t installed, requested;
    bool plain, wide;
  } cases[] = {{0, 2, false, true},  {2, 0, false, false}, {0, 1, true, true}, {2, 4, true, true},
               {1, 4, false, false}, {4, 1, false, false}, {3, 3, true, true}, {2, 1, true, true},
               {0, 0, true, true},   {1, 0, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.plain, INTEG_IsKindCompatible(c.installed, c.requested))
        << c.installed << "," << c.requested;
    EXPECT_EQ(c.wide, INTEG_IsKindCompatibleWide(c.installed, c.requested))
        << c.installed << "," << c.requested;
  }
}

TEST(InstallKindsTest, SortPutsUnknownKindsLastInTheirOrder) {
  SysArray a;
  SYS_ArrayInit(&a, sizeof(int16_t), 0);
  // Unknown kinds carry their position in the hundreds so that their order can be checked.
  for (int16_t k : {4, 7, 1, 0, 9, 2, 100, 4, 0}) *static_cast<int16_t*>(SYS_ArrayAppend(&a)) = k;
  SYS_ArraySort(&a, INTEG_SortInstallKinds);
  std::vector<int16_t> got;
  for (int i = 0; i < a.count; ++i) got.push_back(*static_cast<int16_t*>(SYS_ArrayItem(&a, i)));
  // Known kinds come out in preference order 0, 2, 1, 4; kinds 7, 9 and 100 all have rank 4 and
  // compare equal, so this expected order relies on the sort keeping equal elements where they
  // were.
  EXPECT_EQ((std::vector<int16_t>{0, 0, 2, 1, 4, 4, 7, 9, 100}), got);
  SYS_ArrayFree(&a);
}

TEST(BitReverseTest, TableAndHelpers) {
  const uint8_t* t = SYS_BitReverseTable();
  EXPECT_EQ(0x80, t[0x01]);
  EXPECT_EQ(0x01, t[0x80]);
  EXPECT_EQ(0x0F, t[0xF0]);
  EXPECT_EQ(0xB3, t[0xCD]);
  // Reversing twice must give back each byte.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(b, t[t[b]]);
  uint8_t byte = 0x12;
  SYS_ReverseBits(&byte);
  EXPECT_EQ(0x48, byte);
  uint16_t v = 0x0180;
  SYS_ReverseBitsInBytes(&v);
  // Each byte is reversed where it stands: 0x01 becomes 0x80 and 0x80 becomes 0x01, without
  // swapping the two bytes.
  EXPECT_EQ(0x8001, v);
  v = 0x12F0;
  SYS_ReverseBitsInBytes(&v);
  EXPECT_EQ(0x480F, v);
}

}  // namespace
