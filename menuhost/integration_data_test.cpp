/*
 * Tests the block's byte layout directly: helpers read header words at fixed offsets and build
 * adapter and host entries, and each test checks that adding, growing, reading and checking
 * produce exactly those bytes. Offset 0 holds the installation count. Offsets 2856 to 2876 hold
 * the adapter count, capacity and entry size, then the host count, capacity and entry size, and
 * entries start at 2880.
 */
#include "menuhost/integration_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "menuhost/adapter_registry.h"

using namespace integ_layout;

namespace {

// Decodes little-endian without the code under test, so a byte-order slip in Store32 would show.
uint32_t At32(const IntegrationData* block, size_t offset) {
  const uint8_t* p = INTEG_DataBytes(block) + offset;
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Tests that grow pass &block, so the pointer freed here is the moved one.
struct BlockHolder {
  IntegrationData* block = INTEG_NewData();
  ~BlockHolder() { INTEG_FreeData(block); }
};

AdapterEntry Adapter(const std::string& name, uint32_t flags) {
  AdapterEntry e{};
  std::strcpy(e.fileName, name.c_str());
  e.adapterFlags = flags;
  // Non-zero, so the test can see INTEG_AddAdapter clear it.
  e.hostFlags = 0xDEAD;  // must not reach the block
  return e;
}

HostEntry Host(int32_t adapter, const std::string& pattern, uint32_t flags) {
  HostEntry h{};
  h.adapterIndex = adapter;
  // Version 5.2 in major << 16 | minor form.
  h.lowest = 0x00050002;
  h.highest = 0xFFFFFFFF;
  h.hostFlags = flags;
  std::strcpy(h.pattern, pattern.c_str());
  std::strcpy(h.qualifier, "Q");
  return h;
}

TEST(IntegrationBlock, NewBlockHeader) {
  BlockHolder h;
  ASSERT_NE(h.block, nullptr);
  // The header, plus room for 10 adapters of 72 bytes and 20 hosts of 80 bytes.
  EXPECT_EQ(INTEG_DataSize(h.block), 2880u + 10 * 72 + 20 * 80);
  EXPECT_EQ(INTEG_DataSize(nullptr), 2880u);
  EXPECT_EQ(At32(h.block, 0), 0u);
  EXPECT_EQ(At32(h.block, 2856), 0u);
  EXPECT_EQ(At32(h.block, 2860), 10u);
  EXPECT_EQ(At32(h.block, 2864), 72u);
  EXPECT_EQ(At32(h.block, 2868), 0u);
  EXPECT_EQ(At32(h.block, 2872), 20u);
  EXPECT_EQ(At32(h.block, 2876), 80u);
  EXPECT_TRUE(INTEG_CheckData(INTEG_DataBytes(h.block), INTEG_DataSize(h.block)));
}

TEST(IntegrationBlock, EntriesAreWrittenByteForByte) {
  BlockHolder h;
  AdapterEntry a = Adapter("Internet.dll", 0x01020304);
  ASSERT_EQ(INTEG_AddAdapter(&h.block, &a), 0);
  HostEntry host = Host(0, "*Outlook*.exe", 0x100);
  ASSERT_EQ(INTEG_AddHost(&h.block, &host), 0);

  const uint8_t* b = INTEG_DataBytes(h.block);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 2880)), "Internet.dll");
  // The flags 0x01020304 are stored low byte first, followed by the host flags cleared to zero.
  EXPECT_EQ(std::vector<uint8_t>(b + 2880 + 64, b + 2880 + 72),
            (std::vector<uint8_t>{4, 3, 2, 1, 0, 0, 0, 0}));
  // Hosts start after the full adapter capacity of 10, not after the single adapter added.
  const size_t hosts = 2880 + 10 * 72;
  EXPECT_EQ(At32(h.block, hosts + 0), 0u);
  EXPECT_EQ(At32(h.block, hosts + 4), 0x00050002u);
  EXPECT_EQ(At32(h.block, hosts + 8), 0xFFFFFFFFu);
  EXPECT_EQ(At32(h.block, hosts + 12), 0x100u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + hosts + 16)), "*Outlook*.exe");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + hosts + 48)), "Q");
  EXPECT_EQ(At32(h.block, 2856), 1u);
  EXPECT_EQ(At32(h.block, 2868), 1u);

  AdapterEntry back;
  ASSERT_TRUE(INTEG_GetAdapter(h.block, 0, &back));
  EXPECT_EQ(back.hostFlags, 0u);
  EXPECT_FALSE(INTEG_GetAdapter(h.block, 1, &back));
}

TEST(IntegrationBlock, GrowthKeepsHostsAddedBefore) {
  BlockHolder h;
  // Hosts go in first, so growing for the eleventh adapter must shift them up by 720 bytes.
  for (int i = 0; i < 3; ++i) {
    HostEntry host = Host(i, "host" + std::to_string(i) + ".exe", 0x10u + i);
    ASSERT_EQ(INTEG_AddHost(&h.block, &host), i);
  }
  for (int i = 0; i < 11; ++i) {
    AdapterEntry a = Adapter("a" + std::to_string(i) + ".dll", i);
    ASSERT_EQ(INTEG_AddAdapter(&h.block, &a), i);
  }
  EXPECT_EQ(At32(h.block, 2860), 20u);
  // The twenty-first host exceeds the first 20 slots and grows the host array to 40.
  for (int i = 3; i < 21; ++i) {
    HostEntry host = Host(i % 11, "host" + std::to_string(i) + ".exe", 0x10u + i);
    ASSERT_EQ(INTEG_AddHost(&h.block, &host), i);
  }
  EXPECT_EQ(At32(h.block, 2872), 40u);
  EXPECT_EQ(INTEG_DataSize(h.block), 2880u + 20 * 72 + 40 * 80);
  for (int i = 0; i < 21; ++i) {
    HostEntry back;
    ASSERT_TRUE(INTEG_GetHost(h.block, i, &back));
    EXPECT_EQ(back.pattern, "host" + std::to_string(i) + ".exe");
    EXPECT_EQ(back.hostFlags, 0x10u + i);
  }
  for (int i = 0; i < 11; ++i) {
    AdapterEntry back;
    ASSERT_TRUE(INTEG_GetAdapter(h.block, i, &back));
    EXPECT_EQ(back.fileName, "a" + std::to_string(i) + ".dll");
  }
  EXPECT_TRUE(INTEG_CheckData(INTEG_DataBytes(h.block), INTEG_DataSize(h.block)));
}

TEST(IntegrationBlock, GrowFromNothing) {
  IntegrationData* b = INTEG_GrowAdapters(nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(INTEG_DataSize(b), 2880u + 720);
  EXPECT_EQ(At32(b, 2860), 10u);
  EXPECT_EQ(At32(b, 2872), 0u);
  EXPECT_EQ(At32(b, 2864), 72u);
  EXPECT_EQ(At32(b, 2876), 80u);
  HostEntry host = Host(0, "x.exe", 1);
  EXPECT_EQ(INTEG_AddHost(&b, &host), 0);  // grows the empty host array
  EXPECT_EQ(At32(b, 2872), 20u);
  INTEG_FreeData(b);
  EXPECT_EQ(INTEG_GrowHosts(nullptr), nullptr);
}

TEST(IntegrationBlock, CheckRefusesInconsistentBytes) {
  BlockHolder h;
  std::vector<uint8_t> bytes(INTEG_DataBytes(h.block),
                             INTEG_DataBytes(h.block) + INTEG_DataSize(h.block));
  EXPECT_TRUE(INTEG_CheckData(bytes.data(), bytes.size()));
  // The capacities need one byte more than given, and 100 bytes are less than a header.
  EXPECT_FALSE(INTEG_CheckData(bytes.data(), bytes.size() - 1));
  EXPECT_FALSE(INTEG_CheckData(bytes.data(), 100));
  auto patched = [&](size_t offset, uint32_t v) {
    std::vector<uint8_t> c = bytes;
    std::memcpy(c.data() + offset, &v, 4);
    return INTEG_CheckData(c.data(), c.size());
  };
  EXPECT_FALSE(patched(0, 5));      // five installations
  EXPECT_FALSE(patched(2856, 11));  // more adapters than room
  // This capacity exceeds size / 72 and is refused before SizeFor is computed.
  EXPECT_FALSE(patched(2860, 0x7FFFFFFF));
  // Not the 72-byte adapter entry size.
  EXPECT_FALSE(patched(2864, 76));
  // Read as -1, a negative host count.
  EXPECT_FALSE(patched(2868, 0xFFFFFFFF));
  EXPECT_FALSE(patched(2872, 0x40000000));
}

}  // namespace
