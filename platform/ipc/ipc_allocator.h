// The process-wide allocator that message buffers come from. A process that serves requests
// installs the process-heap routines here before it starts its servers, because the RPC run
// time releases a server's reply bytes with the process-heap free routine.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kIpcAllocatorVersion = 0x10000;

struct IpcAllocator {
  int32_t version;  // kIpcAllocatorVersion
  void* (*allocate)(size_t size);
  void* (*reallocate)(void* block, size_t newSize);
  void (*free)(void* block);
};

// NULL restores the C run-time heap (0). A table of another version gives -4 and changes
// nothing. Otherwise the table is copied and becomes the allocator in force (0).
// Choose it once at start-up, before any message exists.
int32_t IPC_SetAllocator(const IpcAllocator* allocator);

// The allocator in force, for message buffers and owned reader data.
void* IpcHeapAllocate(size_t size);
void* IpcHeapReallocate(void* block, size_t newSize);
void IpcHeapFree(void* block);
