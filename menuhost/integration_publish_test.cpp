#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "menuhost/integration_data.h"
#include "platform/ipc/ipc_shared_memory.h"
#include "standins/testenv/private_folders.h"

namespace {

// The program's own runtime, data and temporary folders: the window system's state and the
// shared memory never land in the user's real ones.
const auto* const g_privateFolders = brev_testing::InstallPrivateFolders();

std::vector<uint8_t> ReadPublished() {
  IpcSharedMemory* handle = nullptr;
  if (IPC_OpenSharedMemory(&handle, kIntegDataSharedName) != 0) return {};
  const uint8_t* view = static_cast<const uint8_t*>(IPC_MapSharedMemory(handle, 0, 0));
  std::vector<uint8_t> bytes;
  if (view != nullptr) {
    size_t size = INTEG_DataSize(reinterpret_cast<const IntegrationData*>(view));
    bytes.assign(view, view + size);
    IPC_UnmapSharedMemory(const_cast<uint8_t*>(view), 0);
  }
  IPC_CloseSharedMemory(handle);
  return bytes;
}

TEST(IntegrationPublish, PublishedCopyAndItsRemoval) {
  IntegrationData* block = INTEG_NewData();
  for (int i = 0; i < 12; ++i) {  // grown past its first capacity
    AdapterEntry a{};
    std::snprintf(a.fileName, sizeof a.fileName, "a%d.dll", i);
    ASSERT_EQ(INTEG_AddAdapter(&block, &a), i);
  }
  ASSERT_EQ(INTEG_PublishData(block), 0);
  std::vector<uint8_t> expected(INTEG_DataBytes(block),
                                INTEG_DataBytes(block) + INTEG_DataSize(block));
  INTEG_FreeData(block);  // the published copy stays

  EXPECT_EQ(INTEG_PublishedSize(), expected.size());
  ASSERT_NE(INTEG_PublishedData(), nullptr);
  EXPECT_EQ(std::memcmp(INTEG_DataBytes(INTEG_PublishedData()), expected.data(), expected.size()),
            0);
  std::vector<uint8_t> seen = ReadPublished();
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(INTEG_CheckData(seen.data(), seen.size()));

  INTEG_UnpublishData();
  EXPECT_EQ(INTEG_PublishedData(), nullptr);
  IpcSharedMemory* handle = nullptr;
  EXPECT_EQ(IPC_OpenSharedMemory(&handle, kIntegDataSharedName), -1);
  INTEG_UnpublishData();  // again: nothing to do
  EXPECT_EQ(INTEG_PublishData(nullptr), -1);

  // A leftover object of an earlier run is replaced. (One test: the name is the user's.)
  IpcSharedMemory* stale = nullptr;
  ASSERT_EQ(IPC_CreateSharedMemory(&stale, kIntegDataSharedName, 16), 0);
  IPC_CloseSharedMemory(stale);
  block = INTEG_NewData();
  ASSERT_EQ(INTEG_PublishData(block), 0);
  EXPECT_EQ(ReadPublished().size(), INTEG_DataSize(block));
  INTEG_FreeData(block);
  INTEG_UnpublishData();
}

}  // namespace
