// Publishing the integration data block in named shared memory for the suite's other
// processes. The menu host keeps one view mapped while it runs.
#include <cstring>

#include "menuhost/integration_data.h"
#include "platform/ipc/ipc_shared_memory.h"

namespace {
IpcSharedMemory* gHandle = nullptr;
void* gView = nullptr;
size_t gSize = 0;  // the mapped size, kept here rather than read back from shared bytes
}  // namespace

int32_t INTEG_PublishData(const IntegrationData* block) {
  if (block == nullptr) return kIntegDataFailed;
  INTEG_UnpublishData();
  // A leftover object of an earlier run goes first; the new one is the user's only.
  IPC_RemoveSharedMemory(kIntegDataSharedName);
  size_t size = INTEG_DataSize(block);
  if (IPC_CreateSharedMemory(&gHandle, kIntegDataSharedName, static_cast<int64_t>(size)) != 0)
    return kIntegDataFailed;
  gView = IPC_MapSharedMemory(gHandle, 0, static_cast<int64_t>(size));
  if (gView == nullptr) return kIntegDataFailed;  // the object stays open until unpublished
  gSize = size;
  std::memcpy(gView, INTEG_DataBytes(block), size);
  return kIntegDataOk;
}

int32_t INTEG_PublishedObjectName(char* buffer, int32_t size) {
  return IPC_SharedMemoryObjectName(kIntegDataSharedName, buffer, size) == 0 ? 0 : -1;
}

void INTEG_UnpublishData() {
  if (gView == nullptr && gHandle == nullptr) return;
  IPC_UnmapSharedMemory(gView, static_cast<int64_t>(gSize));
  IPC_CloseSharedMemory(gHandle);
  IPC_RemoveSharedMemory(kIntegDataSharedName);
  gView = nullptr;
  gHandle = nullptr;
  gSize = 0;
}

const IntegrationData* INTEG_PublishedData() { return static_cast<const IntegrationData*>(gView); }

size_t INTEG_PublishedSize() { return gView ? gSize : 0; }
