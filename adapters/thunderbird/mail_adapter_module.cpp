// MailAdapter.dll's exports: the host's loader calls IA with its engine record, and asks
// the adapter's kind with WhoAreYou.
#include <cstdio>
#include <cstring>

#include "adapters/thunderbird/tb_installer.h"
#include "interfaces/engine_records.h"
#include "platform/system/export.h"
#include "platform/system/sys_module_name.h"
#include "platform/system/sys_path.h"

namespace {

void* OwnModule() { return DLIB_GetAddressModule(reinterpret_cast<const void*>(&OwnModule)); }

// The adapter file's name without its extension.
bool OwnBaseName(char* name, int32_t size) {
  SysPath* path = DLIB_GetAddressModulePath(reinterpret_cast<const void*>(&OwnModule));
  if (path == nullptr) return false;
  const bool ok = PATH_GetLastComponent(path, name, size) == 0;
  PATH_Free(path);
  if (!ok) return false;
  char* dot = std::strrchr(name, '.');
  if (dot != nullptr && dot != name) *dot = 0;
  return name[0] != 0;
}

}  // namespace

BREV_EXPORT int16_t IA(const EngineRecord* record) {
  if (record == nullptr || record->adaptersFolder == nullptr) return kTbFailed;
  const uint32_t host = TB_GetHostVersion();
  char baseName[256];
  if (!OwnBaseName(baseName, sizeof baseName)) return kTbFailed;
  return TB_Install(record->adaptersFolder, baseName, host, OwnModule());
}

BREV_EXPORT int32_t WhoAreYou() { return kTbAdapterKind; }
