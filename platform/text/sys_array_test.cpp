/*
 * Exercises SysArray through its public functions with a small two-field Item record. Each test
 * builds its own arrays with SYS_ArrayInit and frees them with SYS_ArrayFree. Keys and Printed
 * turn an array into values that can be compared. The tests cover growth, failed appends,
 * appending a whole array, range removal, sort stability and printing.
 */
#include "platform/text/sys_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// key is what the tests compare and sort by; tag stores the order in which items were appended, so
// the sort test can detect reordering among equal keys.
struct Item {
  int32_t key;
  int32_t tag;
};

// Reads each key through SYS_ArrayItem rather than the items field, so the public accessor is
// tested too.
std::vector<int32_t> Keys(const SysArray& a) {
  std::vector<int32_t> keys;
  for (int32_t i = 0; i < SYS_ArrayCount(&a); ++i)
    keys.push_back(static_cast<Item*>(SYS_ArrayItem(&a, i))->key);
  return keys;
}

// ASSERT_NE inside a void helper only returns from the helper; the calling test carries on with a
// shorter array and fails later on its count or key checks.
void Fill(SysArray* a, int n) {
  for (int i = 0; i < n; ++i) {
    Item* it = static_cast<Item*>(SYS_ArrayAppend(a));
    ASSERT_NE(nullptr, it);
    *it = {i, 0};
  }
}

TEST(SysArrayTest, InitAppendGrow) {
  SysArray a;
  ASSERT_NE(nullptr, SYS_ArrayInit(&a, sizeof(Item), 0));
  EXPECT_EQ(16, a.capacity);
  EXPECT_EQ(int32_t(sizeof(Item)), a.itemSize);
  // Seventeen appends overflow the default capacity of 16 once, so it doubles to 32.
  Fill(&a, 17);
  EXPECT_EQ(32, a.capacity);
  EXPECT_EQ(17, SYS_ArrayCount(&a));
  EXPECT_EQ(16, static_cast<Item*>(SYS_ArrayItem(&a, 16))->key);
  SYS_ArrayFree(&a);
  EXPECT_EQ(nullptr, a.items);
  EXPECT_EQ(0, a.count);
  EXPECT_EQ(0, a.capacity);

  ASSERT_NE(nullptr, SYS_ArrayInit(&a, 4, 3));
  EXPECT_EQ(3, a.capacity);
  SYS_ArrayFree(&a);
  EXPECT_EQ(nullptr, SYS_ArrayInit(&a, 0, 4));
  EXPECT_EQ(nullptr, SYS_ArrayInit(&a, 4, -1));
  EXPECT_EQ(nullptr, SYS_ArrayInit(nullptr, 4, 4));
}

TEST(SysArrayTest, AppendThatCannotGrowReturnsNullAndKeepsTheArray) {
  // A full array at the largest count: growing is impossible, so no address is handed out.
  char storage[8] = {};
  // The record is built by hand over a stack buffer. The test expects items still to point at
  // storage afterwards, so the failed append must not replace or free it.
  SysArray a{1, INT_MAX, INT_MAX, storage};
  EXPECT_EQ(nullptr, SYS_ArrayAppend(&a));
  EXPECT_EQ(INT_MAX, a.count);
  EXPECT_EQ(static_cast<void*>(storage), a.items);
  SysArray other{1, 1, 1, storage};
  // -2 is kSysNoMemory: one more item would pass INT_MAX.
  EXPECT_EQ(-2, SYS_ArrayAppendAll(&a, &other));
  EXPECT_EQ(INT_MAX, a.count);
  SysArray empty{};
  // A zeroed record has item size 0, so append must refuse it.
  EXPECT_EQ(nullptr, SYS_ArrayAppend(&empty));  // never initialised
}

TEST(SysArrayTest, AppendAll) {
  SysArray a, b;
  SYS_ArrayInit(&a, sizeof(Item), 2);
  SYS_ArrayInit(&b, sizeof(Item), 0);
  Fill(&a, 2);
  Fill(&b, 3);
  EXPECT_EQ(0, SYS_ArrayAppendAll(&a, &b));
  EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 1, 2}), Keys(a));
  // The source is the target itself, whose block may move while it grows, and its five items must
  // still be copied once.
  EXPECT_EQ(0, SYS_ArrayAppendAll(&a, &a));  // itself, across a reallocation
  EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 1, 2, 0, 1, 0, 1, 2}), Keys(a));
  SysArray narrow;
  SYS_ArrayInit(&narrow, 2, 0);
  // -4 is kSysIllegalArgument: 2-byte items cannot join Item-sized ones.
  EXPECT_EQ(-4, SYS_ArrayAppendAll(&a, &narrow));
  SYS_ArrayFree(&narrow);
  SYS_ArrayFree(&a);
  SYS_ArrayFree(&b);
}

TEST(SysArrayTest, RemoveRange) {
  struct Case {
    int32_t first, end;
    std::vector<int32_t> left;
  } cases[] = {
      {2, -1, {0, 1}},          {2, 5, {0, 1}},
      {1, 3, {0, 3, 4}},        {5, 5, {0, 1, 2, 3, 4}},
      {3, 3, {0, 1, 2, 3, 4}},  {0, 1, {1, 2, 3, 4}},
      {4, 2, {0, 1, 2, 3, 4}},  {7, -1, {0, 1, 2, 3, 4}},
      {-1, 2, {0, 1, 2, 3, 4}}, {0, 99, {}},
  };
  // Each case starts again from keys 0 to 4, so the cases cannot affect one another.
  for (const Case& c : cases) {
    SysArray a;
    SYS_ArrayInit(&a, sizeof(Item), 0);
    Fill(&a, 5);
    SYS_ArrayRemoveRange(&a, c.first, c.end);
    EXPECT_EQ(c.left, Keys(a)) << c.first << ", " << c.end;
    SYS_ArrayFree(&a);
  }
  SysArray a;
  SYS_ArrayInit(&a, sizeof(Item), 0);
  Fill(&a, 3);
  SYS_ArrayRemove(&a, 1);
  EXPECT_EQ((std::vector<int32_t>{0, 2}), Keys(a));
  // Index 5 is past the two items left, so nothing changes.
  SYS_ArrayRemove(&a, 5);
  EXPECT_EQ(2, a.count);
  SYS_ArrayFree(&a);
}

// Subtraction is exact here because the keys stay between 0 and 4.
int ByKey(const void* x, const void* y) {
  return static_cast<const Item*>(x)->key - static_cast<const Item*>(y)->key;
}

TEST(SysArrayTest, SortIsStable) {
  SysArray a;
  SYS_ArrayInit(&a, sizeof(Item), 0);
  const int n = 200;
  // (i * 7) % 5 gives keys 0, 2, 4, 1, 3 for i = 0 to 4 and repeats, so each key occurs 40 times
  // with rising tags. After a stable sort, the tags therefore rise within every run of equal keys.
  for (int i = 0; i < n; ++i) *static_cast<Item*>(SYS_ArrayAppend(&a)) = {(i * 7) % 5, i};
  SYS_ArraySort(&a, ByKey);
  for (int i = 1; i < n; ++i) {
    const Item* p = static_cast<Item*>(SYS_ArrayItem(&a, i - 1));
    const Item* q = static_cast<Item*>(SYS_ArrayItem(&a, i));
    ASSERT_TRUE(p->key < q->key || (p->key == q->key && p->tag < q->tag)) << i;
  }
  SYS_ArrayFree(&a);
}

void PrintItem(FILE* out, const void* item) {
  std::fprintf(out, "%d", static_cast<const Item*>(item)->key);
}

std::string Printed(const SysArray& a) {
  char* buf = nullptr;
  size_t size = 0;
  // open_memstream is POSIX. buf and size become valid only after fclose, which is why the string
  // is built after that call.
  FILE* f = open_memstream(&buf, &size);
  SYS_ArrayPrint(&a, f, PrintItem);
  std::fclose(f);
  std::string s(buf, size);
  std::free(buf);
  return s;
}

TEST(SysArrayTest, Print) {
  SysArray a;
  SYS_ArrayInit(&a, sizeof(Item), 0);
  // An empty array still prints both brackets.
  EXPECT_EQ("[]", Printed(a));
  Fill(&a, 3);
  EXPECT_EQ("[0, 1, 2]", Printed(a));
  SYS_ArrayFree(&a);
}

}  // namespace
