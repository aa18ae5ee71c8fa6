// The hook library "brevhook.dll" that the menu host copies and loads: a CBT hook procedure
// that passes every event on, and the integrator request entry GetIntegratorData, answered
// by the menu host's integrator-request code over the integration data the menu host
// publishes in "BrevIntegData" (mapped read-only, used only when it checks out). An adapter
// asking kGetStandardAdapter with its own file name is accepted when the block lists it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

#include "interfaces/integrator_requests.h"
#include "standins/standin_export.h"
#include "standins/winsys/winsys.h"

namespace brevhook {
namespace {

std::mutex gLock;
const uint8_t* gView = nullptr;
size_t gSize = 0;

// Maps the published block read-only: an object of this user closed to others whose bytes
// form a sound block; otherwise nothing (tried again on the next request).
const uint8_t* MapPublished(size_t* size) {
  char name[256];
  if (INTEG_PublishedObjectName(name, sizeof name) != 0) return nullptr;
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0 || st.st_size <= 0) {
    close(fd);
    return nullptr;
  }
  auto length = static_cast<size_t>(st.st_size);
  void* view = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (view == MAP_FAILED) return nullptr;
  const auto* bytes = static_cast<const uint8_t*>(view);
  if (!INTEG_CheckData(bytes, length)) {
    munmap(view, length);
    return nullptr;
  }
  *size = length;
  return bytes;
}

const IntegrationData* PublishedBlock() {
  std::lock_guard<std::mutex> hold(gLock);
  if (gView == nullptr) gView = MapPublished(&gSize);
  return reinterpret_cast<const IntegrationData*>(gView);
}

struct Provider {
  Provider() {
    INTEG_SetDataBlockProvider(&PublishedBlock);
    INTEG_AnswerAdapterFileNames(true);
  }
  ~Provider() {
    INTEG_SetDataBlockProvider(nullptr);
    INTEG_FreeInstallTable();
    std::lock_guard<std::mutex> hold(gLock);
    if (gView != nullptr) munmap(const_cast<uint8_t*>(gView), gSize);
    gView = nullptr;
    gSize = 0;
  }
} gProvider;

}  // namespace
}  // namespace brevhook

// The CBT hook procedure: nothing of its own, the chain goes on.
extern "C" STANDIN_API winsys::LResult BM_HookProc_win32(int code, winsys::WParam wp,
                                                         winsys::LParam lp) {
  return winsys::CallNextHookEx(0, code, wp, lp);
}
