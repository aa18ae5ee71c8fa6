// SysArray operations.
#include "platform/text/sys_array.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Used both for an initial capacity of 0 and for growth from an array with no capacity.
constexpr int32_t kDefaultCapacity = 16;

char* Bytes(const SysArray* a) { return static_cast<char*>(a->items); }

// Bytes of n items, or 0 when that does not fit in size_t.
size_t SizeOf(const SysArray* a, int64_t n) {
  // The product is formed in 128 bits so it cannot wrap before the comparison. 0 doubles as the
  // failure value, so a 0-byte result also fails.
  const unsigned __int128 bytes = (unsigned __int128)(uint64_t)n * (uint64_t)a->itemSize;
  return bytes > std::numeric_limits<size_t>::max() ? 0 : size_t(bytes);
}

// Makes room for at least `needed` items; false (array unchanged) when it cannot.
bool Reserve(SysArray* a, int64_t needed) {
  if (needed <= a->capacity) return true;
  // Doubles from the current capacity, or from 16 when there is none: an array of 16 that needs 17
  // grows to 32.
  int64_t capacity = a->capacity > 0 ? a->capacity : kDefaultCapacity;
  while (capacity < needed) capacity *= 2;
  // The capacity is clamped to the int32 field. If even that is too small for needed, the call
  // fails.
  if (capacity > std::numeric_limits<int32_t>::max())
    capacity = std::numeric_limits<int32_t>::max();
  if (capacity < needed) return false;
  const size_t bytes = SizeOf(a, capacity);
  if (bytes == 0) return false;
  // realloc leaves the old block in place on failure, so items and capacity stay valid.
  void* items = std::realloc(a->items, bytes);
  if (!items) return false;
  a->items = items;
  a->capacity = int32_t(capacity);
  return true;
}

// temp is shared by every level of the recursion. Each merge copies its runs into temp only after
// both halves are sorted, so a buffer of n items is enough.
void MergeSort(char* items, char* temp, size_t n, size_t size, SysCompareFn compare) {
  if (n < 2) return;
  const size_t half = n / 2;
  MergeSort(items, temp, half, size, compare);
  MergeSort(items + half * size, temp, n - half, size, compare);
  // Merge the two runs through temp; on equal items the left run goes first.
  std::memcpy(temp, items, n * size);
  const char* left = temp;
  const char* leftEnd = temp + half * size;
  const char* right = leftEnd;
  const char* rightEnd = temp + n * size;
  char* out = items;
  while (left < leftEnd && right < rightEnd) {
    if (compare(right, left) < 0) {
      std::memcpy(out, right, size);
      right += size;
    } else {
      std::memcpy(out, left, size);
      left += size;
    }
    out += size;
  }
  // One of the two runs is empty here, and the rest of the other is copied as it is.
  std::memcpy(out, left, size_t(leftEnd - left));
  out += leftEnd - left;
  std::memcpy(out, right, size_t(rightEnd - right));
}

// Without memory for the merge: insertion sort through one spare item, also stable.
void InsertionSort(char* items, size_t n, size_t size, SysCompareFn compare, char* spare) {
  for (size_t i = 1; i < n; ++i) {
    size_t j = i;
    // The search moves past only items that are strictly greater, so an item ends up after its
    // equals.
    std::memcpy(spare, items + i * size, size);
    while (j > 0 && compare(spare, items + (j - 1) * size) < 0) --j;
    if (j == i) continue;
    // The ranges overlap, so memmove is needed here.
    std::memmove(items + (j + 1) * size, items + j * size, (i - j) * size);
    std::memcpy(items + j * size, spare, size);
  }
}

}  // namespace

void* SYS_ArrayInit(SysArray* array, int32_t itemSize, int32_t initialCapacity) {
  if (!array) return nullptr;
  // The struct is zeroed first, so a failed init leaves an empty array that SYS_ArrayFree accepts.
  std::memset(array, 0, sizeof *array);
  if (itemSize <= 0 || initialCapacity < 0) return nullptr;
  array->itemSize = itemSize;
  // An initial capacity of 0 gives 16.
  const int32_t capacity = initialCapacity == 0 ? kDefaultCapacity : initialCapacity;
  const size_t bytes = SizeOf(array, capacity);
  array->items = bytes ? std::malloc(bytes) : nullptr;
  if (!array->items) {
    std::memset(array, 0, sizeof *array);
    return nullptr;
  }
  array->capacity = capacity;
  return array->items;
}

void SYS_ArrayFree(SysArray* array) {
  if (!array) return;
  std::free(array->items);
  // Zeroing leaves count 0 and items null, so a repeated call frees only a null pointer.
  std::memset(array, 0, sizeof *array);
}

int32_t SYS_ArrayCount(const SysArray* array) { return array ? array->count : 0; }

void* SYS_ArrayItem(const SysArray* array, int32_t index) {
  return Bytes(array) + size_t(index) * size_t(array->itemSize);
}

void* SYS_ArrayAppend(SysArray* array) {
  if (!array || array->itemSize <= 0) return nullptr;
  if (!Reserve(array, int64_t(array->count) + 1)) return nullptr;
  // The returned slot is left uninitialized. The pointer lasts only until the next growth moves
  // the storage.
  return Bytes(array) + size_t(array->count++) * size_t(array->itemSize);
}

int32_t SYS_ArrayAppendAll(SysArray* array, const SysArray* other) {
  if (!array || !other || array->itemSize <= 0 || other->itemSize != array->itemSize)
    return kSysIllegalArgument;
  const int32_t n = other->count;
  if (n == 0) return kSysOk;
  // The two counts are summed in 64 bits before Reserve, so the sum cannot wrap.
  if (!Reserve(array, int64_t(array->count) + n)) return kSysNoMemory;
  // other may be array itself: its items are read after the storage moved.
  std::memmove(Bytes(array) + SizeOf(array, array->count), Bytes(other), SizeOf(array, n));
  array->count += n;
  return kSysOk;
}

void SYS_ArrayRemoveRange(SysArray* array, int32_t first, int32_t end) {
  if (!array || first < 0 || first >= array->count) return;
  // end is exclusive. -1, or any value at or past count, cuts the array at first.
  if (end == -1 || end >= array->count) {
    array->count = first;
    return;
  }
  if (end <= first) return;
  // With count 5, removing [1, 3) moves items 3 and 4 down to 1 and 2 and leaves count 3.
  std::memmove(Bytes(array) + SizeOf(array, first), Bytes(array) + SizeOf(array, end),
               SizeOf(array, array->count - end));
  array->count -= end - first;
}

void SYS_ArrayRemove(SysArray* array, int32_t index) {
  if (!array || index < 0) return;
  // An index at or past count is ignored by the range check in SYS_ArrayRemoveRange.
  SYS_ArrayRemoveRange(array, index, index + 1);
}

void SYS_ArraySort(SysArray* array, SysCompareFn compare) {
  if (!array || !compare || array->count < 2) return;
  const size_t size = size_t(array->itemSize);
  const size_t n = size_t(array->count);
  // Merge sort needs a copy of all the items. Without it, insertion sort runs through a single
  // spare item, and if even that allocation fails the array is left unsorted.
  if (char* temp = static_cast<char*>(std::malloc(n * size))) {
    MergeSort(Bytes(array), temp, n, size, compare);
    std::free(temp);
    return;
  }
  if (char* spare = static_cast<char*>(std::malloc(size))) {
    InsertionSort(Bytes(array), n, size, compare, spare);
    std::free(spare);
  }
}

void SYS_ArrayPrint(const SysArray* array, FILE* out, SysItemPrinter printer) {
  if (!out) return;
  std::fputs("[", out);
  // A null array or printer prints "[]".
  for (int32_t i = 0; array && printer && i < array->count; ++i) {
    if (i > 0) std::fputs(", ", out);
    printer(out, SYS_ArrayItem(array, i));
  }
  std::fputs("]", out);
}
