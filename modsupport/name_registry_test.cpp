#include "modsupport/name_registry.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

namespace {

// A registry as a deliverable has it, driven directly.
class NameRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BIND_ResetRegistry(&registry_, [] {});
  }
  void TearDown() override { BIND_FreeRegistry(&registry_); }

  NameRegistry registry_{};
  BoundFunction slots_[300] = {};
  std::vector<std::string> names_ = [] {
    std::vector<std::string> n;
    for (int i = 0; i < 300; ++i) n.push_back("fn" + std::to_string(i));
    return n;
  }();
};

TEST_F(NameRegistryTest, GrowsPast64And128KeepingOrder) {
  struct Step {
    uint32_t count;
    size_t minCapacity;
  };
  // After each append the capacity is the smallest of 64, 128, 256 ... not below the count.
  const Step steps[] = {{1, 64}, {64, 64}, {65, 128}, {128, 128}, {129, 256}, {300, 512}};
  uint32_t done = 0;
  for (const Step& s : steps) {
    while (done < s.count) {
      EXPECT_EQ(registry_.Register(&slots_[done], names_[done].c_str()), nullptr);
      ++done;
    }
    ASSERT_EQ(registry_.count, s.count);
    EXPECT_GE(malloc_usable_size(registry_.entries), s.minCapacity * sizeof(NameBinding));
    for (uint32_t i = 0; i < done; ++i) {
      ASSERT_EQ(registry_.entries[i].slot, &slots_[i]);
      ASSERT_EQ(registry_.entries[i].name, names_[i].c_str());
    }
  }
}

void* EchoResolver(intptr_t context, const char* name) {
  // Any non-null address that tells names apart: the name's own characters.
  return context == 0 ? nullptr : const_cast<char*>(name);
}

TEST_F(NameRegistryTest, InitResolvesOnceThenForgetsItsEntries) {
  for (int i = 0; i < 70; ++i) registry_.Register(&slots_[i], names_[i].c_str());
  EXPECT_EQ(BIND_InitRegistry(&registry_, 1, EchoResolver), 1);
  for (int i = 0; i < 70; ++i) {
    EXPECT_EQ(reinterpret_cast<const void*>(slots_[i]), names_[i].c_str());
  }
  EXPECT_EQ(registry_.bound, 1);
  EXPECT_EQ(registry_.count, 0u);
  EXPECT_EQ(registry_.entries, nullptr);
  // A later call with another resolver cannot rebind.
  EXPECT_EQ(BIND_InitRegistry(&registry_, 0, EchoResolver), 1);
  EXPECT_EQ(reinterpret_cast<const void*>(slots_[0]), names_[0].c_str());
  // Freeing at unload leaves the bound flag.
  BIND_FreeRegistry(&registry_);
  EXPECT_EQ(registry_.bound, 1);
}

TEST_F(NameRegistryTest, CountWithoutEntriesFailsButStillBinds) {
  registry_.count = 3;  // cannot arise through Register
  EXPECT_FALSE(registry_.ResolveAll(1, EchoResolver));
  EXPECT_EQ(BIND_InitRegistry(&registry_, 1, EchoResolver), 0);
  EXPECT_EQ(registry_.bound, 1);
  EXPECT_EQ(registry_.count, 0u);
}

}  // namespace
