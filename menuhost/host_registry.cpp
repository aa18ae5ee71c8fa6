/*
 * Keeps a process-wide array of registered host ids, grown and shrunk with realloc under one
 * recursive mutex so that public calls can nest under a single hold. A registration first prunes
 * ids whose process has ended. It then appends the id unless the id is already present or is the
 * menu host, which is never stored but is always listed.
 */
#include "menuhost/host_registry.h"

#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "menuhost/editor_control.h"
#include "platform/ipc/ipc_transport.h"

namespace {

constexpr int32_t kStep = 10;

// Recursive because HOST_Register locks it and then calls HOST_Prune, and HOST_ListAll calls
// HOST_List; both of those lock again.
std::recursive_mutex gLock;
int64_t* gIds = nullptr;
int32_t gCount = 0;
int32_t gCapacity = 0;

int32_t FindLocked(int64_t id) {
  for (int32_t i = gCount - 1; i >= 0; --i) {
    if (gIds[i] == id) return i;
  }
  return -1;
}

// More than kStep free entries: shrink to count + kStep. False when the shrink fails.
bool ShrinkLocked() {
  if (gCapacity - gCount <= kStep) return true;
  int32_t capacity = gCount + kStep;
  auto* ids = static_cast<int64_t*>(std::realloc(gIds, capacity * sizeof(int64_t)));
  if (ids == nullptr) return false;
  gIds = ids;
  gCapacity = capacity;
  return true;
}

void RemoveAtLocked(int32_t i) {
  std::memmove(gIds + i, gIds + i + 1, (gCount - i - 1) * sizeof(int64_t));
  --gCount;
}

}  // namespace

bool HOST_IsAlive(int64_t id) {
  if (id == kMenuHostId) return true;
  if (id == kEditorHostId) {
    // An editor stopped or hung while it holds its server is still there: it stays registered.
    IpcConnection* c = nullptr;
    int64_t process = 0;
    const EditorReach found = APP_Reach(&c, &process);
    if (c != nullptr) IPC_Disconnect(c);
    return found != EditorReach::kNotRunning;
  }
  // Another user's process counts as gone, as a refused OpenProcess does.
  auto pid = static_cast<pid_t>(static_cast<int32_t>(id & 0xFFFFFFFF));
  if (pid <= 0) return false;
  return kill(pid, 0) == 0;
}

void HOST_Prune() {
  std::lock_guard<std::recursive_mutex> hold(gLock);
  // Walks from the end so that removing entry i shifts no entry still to be checked.
  for (int32_t i = gCount - 1; i >= 0; --i) {
    if (!HOST_IsAlive(gIds[i])) RemoveAtLocked(i);
  }
  ShrinkLocked();
}

int32_t HOST_Register(int64_t id) {
  std::lock_guard<std::recursive_mutex> hold(gLock);
  HOST_Prune();
  if (id == kMenuHostId || FindLocked(id) >= 0) return kHostOk;
  if (gCount == gCapacity) {
    // Grows by kStep slots: the 1st, 11th and 21st registrations each add 10, so 25 ids sit in
    // capacity 30.
    auto* ids = static_cast<int64_t*>(std::realloc(gIds, (gCapacity + kStep) * sizeof(int64_t)));
    if (ids == nullptr) return kHostNoMemory;
    gIds = ids;
    gCapacity += kStep;
  }
  gIds[gCount++] = id;
  return kHostOk;
}

int32_t HOST_Unregister(int64_t id) {
  std::lock_guard<std::recursive_mutex> hold(gLock);
  int32_t i = FindLocked(id);
  if (i < 0) return kHostNotRegistered;
  RemoveAtLocked(i);
  return ShrinkLocked() ? kHostOk : kHostShrinkFailed;
}

bool HOST_IsRegistered(int64_t id) { return HOST_Find(id) >= 0; }

int32_t HOST_Find(int64_t id) {
  std::lock_guard<std::recursive_mutex> hold(gLock);
  return FindLocked(id);
}

int32_t HOST_List(int64_t* buffer) {
  std::lock_guard<std::recursive_mutex> hold(gLock);
  if (buffer != nullptr) {
    int32_t n = 0;
    bool editor = FindLocked(kEditorHostId) >= 0;
    if (editor) buffer[n++] = kEditorHostId;
    buffer[n++] = kMenuHostId;
    for (int32_t i = 0; i < gCount; ++i) {
      if (gIds[i] != kEditorHostId) buffer[n++] = gIds[i];
    }
  }
  // The stored ids plus the menu host. A stored editor is moved to the front rather than written
  // twice, so this count matches what the buffer receives.
  return gCount + 1;
}

std::vector<int64_t> HOST_ListAll() {
  std::lock_guard<std::recursive_mutex> hold(gLock);
  std::vector<int64_t> out(static_cast<size_t>(HOST_List(nullptr)));
  HOST_List(out.data());
  return out;
}

void HOST_FreeAll() {
  std::lock_guard<std::recursive_mutex> hold(gLock);
  std::free(gIds);
  gIds = nullptr;
  gCount = 0;
  gCapacity = 0;
}

int32_t HOST_Capacity() {
  std::lock_guard<std::recursive_mutex> hold(gLock);
  return gCapacity;
}
