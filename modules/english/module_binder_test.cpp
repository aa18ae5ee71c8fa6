/*
 * Binds the module through a fake resolver that checks the context is 77 and answers an address
 * derived from the name's length. Tests can then count filled slots and see which miss was
 * recorded.
 */
#include "modules/english/module_binder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modules/english/brev_english_bindings/bound_functions.h"

namespace {

// Answers a distinct address for every name it knows.
std::set<std::string> g_missing;
bool g_knowsNothing = false;
char g_anchor[128];

void* Resolve(intptr_t context, const char* name) {
  EXPECT_EQ(context, 77);
  if (g_knowsNothing || g_missing.count(name) != 0) return nullptr;
  // The address is g_anchor plus the name's length: "HdRd" gives g_anchor + 4.
  return g_anchor + std::string(name).size();
}

int32_t Bind(BindErrorRecord* error) { return MOD_BindEngineFunctions(77, Resolve, error); }

int FilledSlots() {
  int n = 0;
  // Every bind writes every slot, null on a miss, so the count reflects only the latest bind.
  for (const bound::OrderedSlot& s : bound::kOrderedSlots) n += *s.slot != nullptr;
  return n;
}

class ModuleBinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_missing.clear();
    g_knowsNothing = false;
  }
};

TEST_F(ModuleBinderTest, BindsAllSixtySevenNamesInOrder) {
  ASSERT_EQ(bound::kOrderedSlotCount, 67);
  EXPECT_STREQ(bound::kOrderedSlots[0].name, "mtnGPA");
  EXPECT_STREQ(bound::kOrderedSlots[66].name, "WC3D");
  char error[kBindErrorRecordSize] = {};
  EXPECT_EQ(Bind(error), 1);
  EXPECT_EQ(error[0], 0);
  EXPECT_EQ(FilledSlots(), 67);
  EXPECT_EQ(reinterpret_cast<void*>(bound::HdRd), g_anchor + 4);
  EXPECT_EQ(MOD_BoundContext(), 77);
}

TEST_F(ModuleBinderTest, AResolverThatKnowsNothingLeavesEverySlotNull) {
  g_knowsNothing = true;
  char error[kBindErrorRecordSize] = {};
  EXPECT_EQ(Bind(error), 0);
  EXPECT_STREQ(error, "mtnGPA");
  EXPECT_EQ(FilledSlots(), 0);
}

TEST_F(ModuleBinderTest, TheFirstMissingNameIsRecordedAndTheRestStillBound) {
  // Two of the 67 names miss, leaving 65 filled. Only "HdWr" is recorded, because it comes before
  // "WC3D", the last name.
  g_missing = {"HdWr", "WC3D"};
  char error[kBindErrorRecordSize] = {};
  EXPECT_EQ(Bind(error), 0);
  EXPECT_STREQ(error, "HdWr");
  EXPECT_EQ(FilledSlots(), 65);
  // Text already in the record stays; without a record nothing is written.
  char kept[kBindErrorRecordSize] = "earlier";
  EXPECT_EQ(Bind(kept), 0);
  EXPECT_STREQ(kept, "earlier");
  EXPECT_EQ(Bind(nullptr), 0);
  // The longest name fits the record.
  g_missing = {"AdaptStdDicoNameToDialect"};
  char longest[kBindErrorRecordSize] = {};
  EXPECT_EQ(Bind(longest), 0);
  EXPECT_STREQ(longest, "AdaptStdDicoNameToDialect");
}

}  // namespace
