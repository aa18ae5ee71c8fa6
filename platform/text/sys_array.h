// SysArray: a growable array of fixed-size items in one C-heap block. The record belongs to
// the caller (usually embedded in another record); the capacity doubles when an append finds
// the array full.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/text/sys_result.h"

struct SysArray {
  int32_t itemSize;
  int32_t count;
  int32_t capacity;  // items
  void* items;
};

// Count 0, capacity initialCapacity (16 when 0); the item storage, or NULL (the record is
// then zeroed) when it cannot be allocated or the sizes are not positive.
void* SYS_ArrayInit(SysArray* array, int32_t itemSize, int32_t initialCapacity);
// Frees the items and zeroes the record.
void SYS_ArrayFree(SysArray* array);
int32_t SYS_ArrayCount(const SysArray* array);
// Address of item index (no bound check: valid for 0 to count - 1).
void* SYS_ArrayItem(const SysArray* array, int32_t index);
// Adds one uninitialised item at the end and returns its address. Returns NULL, leaving the
// array as it was, when the storage cannot grow: callers must check.
void* SYS_ArrayAppend(SysArray* array);
// Appends copies of all items of other (which may be array itself). kSysOk; kSysIllegalArgument
// when the item sizes differ or an argument is NULL; kSysNoMemory (nothing appended).
int32_t SYS_ArrayAppendAll(SysArray* array, const SysArray* other);
// Removes items first to end - 1; end -1 (or the count, or more) cuts the array to first
// items. Ranges outside the array change nothing.
void SYS_ArrayRemoveRange(SysArray* array, int32_t first, int32_t end);
void SYS_ArrayRemove(SysArray* array, int32_t index);

using SysCompareFn = int (*)(const void*, const void*);
// Sorts with the qsort-style comparison. The sort is stable, so items that compare equal keep
// their order.
void SYS_ArraySort(SysArray* array, SysCompareFn compare);

using SysItemPrinter = void (*)(FILE* out, const void* item);
// Writes "[", the items through the printer separated by ", ", then "]".
void SYS_ArrayPrint(const SysArray* array, FILE* out, SysItemPrinter printer);
