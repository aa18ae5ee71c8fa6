// Reading the adapters folder: each library's registration resource, read from the file as
// data (the library is never loaded).
#include <string>
#include <vector>

#include "menuhost/adapter_registry.h"
#include "menuhost/integration_data.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/resources/resource_reader.h"

namespace {

constexpr char kRegistrationType[] = "AdaptRegInfo";
constexpr uint32_t kRegistrationId = 1;

// The registration resource of a file in the folder; false when the name is not a file or
// carries none.
bool ReadRegistration(const SysPath* folder, const char* name, std::vector<uint8_t>* data) {
  SysPath* path = PATH_Clone(folder);
  if (path == nullptr) return false;
  bool ok = false;
  SysFileInfo info{};
  std::string native;
  if (PATH_Append(path, name) == 0 && PATH_GetInfo(path, &info) == 0 && info.kind == kSysKindFile &&
      PATH_ToNative(path, &native) == 0) {
    resources::ResourceFile file;
    ok = file.Open(native) == resources::Status::kOk &&
         file.Read(resources::ResType::Named(kRegistrationType), kRegistrationId, data) ==
             resources::Status::kOk;
  }
  PATH_Free(path);
  return ok;
}

int16_t HasRegistration(const char* name, void* folder) {
  std::vector<uint8_t> data;
  return ReadRegistration(static_cast<const SysPath*>(folder), name, &data) ? 1 : 0;
}

}  // namespace

int32_t ADREG_ReadAdapters(const SysPath* folder, IntegrationData** block) {
  if (folder == nullptr || block == nullptr) return kIntegDataFailed;
  SysNameList* names = nullptr;
  if (PATH_ListDirectory(folder, &names, &HasRegistration, const_cast<SysPath*>(folder)) != 0)
    return kIntegDataFailed;
  int32_t count = SYS_NameListCount(names);
  int32_t result = count > 0 ? kIntegDataOk : kIntegDataNoAdapter;
  for (int32_t i = 0; i < count && result == kIntegDataOk; ++i) {
    const char* name = SYS_NameListItem(names, i);
    std::vector<uint8_t> data;
    if (!ReadRegistration(folder, name, &data)) continue;
    if (ADREG_AddRegistration(block, name, data.data(), data.size()) == kRegistrationNoMemory)
      result = kIntegDataNoMemory;
  }
  SYS_NameListFree(names);
  return result;
}
