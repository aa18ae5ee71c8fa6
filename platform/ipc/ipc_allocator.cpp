/*
 * Keeps the process-wide allocator table and routes the IPC heap calls through it.
 * IPC_SetAllocator checks a table, copies it into g_record and raises g_custom; each IpcHeap
 * routine uses that table while the flag is set and the C run-time heap otherwise.
 */
#include "platform/ipc/ipc_allocator.h"

#include <atomic>
#include <cstdlib>

#include "platform/system/sys_error.h"

namespace {

// The library's own copy of the installed table; g_custom says whether it is in force.
IpcAllocator g_record{};
std::atomic<bool> g_custom{false};

}  // namespace

int32_t IPC_SetAllocator(const IpcAllocator* allocator) {
  if (allocator == nullptr) {
    g_custom.store(false, std::memory_order_release);
    return kSysOk;
  }
  if (allocator->version != kIpcAllocatorVersion || allocator->allocate == nullptr ||
      allocator->reallocate == nullptr || allocator->free == nullptr) {
    return kSysIllegalArgument;
  }
  // The flag drops before the copy and rises after it, both with release order, so a caller whose
  // acquire load sees true also sees the whole table.
  g_custom.store(false, std::memory_order_release);
  g_record = *allocator;
  g_custom.store(true, std::memory_order_release);
  return kSysOk;
}

void* IpcHeapAllocate(size_t size) {
  if (g_custom.load(std::memory_order_acquire)) return g_record.allocate(size);
  return std::malloc(size);
}

void* IpcHeapReallocate(void* block, size_t newSize) {
  if (g_custom.load(std::memory_order_acquire)) return g_record.reallocate(block, newSize);
  return std::realloc(block, newSize);
}

void IpcHeapFree(void* block) {
  if (block == nullptr) return;
  if (g_custom.load(std::memory_order_acquire)) {
    g_record.free(block);
    return;
  }
  std::free(block);
}
