// The installation part of the integration data block, to and from installation records.
#include <cstring>

#include "menuhost/installations.h"
#include "menuhost/integration_data.h"
#include "platform/system/sys_path.h"

int32_t INTEG_SetInstallations(IntegrationData** block, const InstallationRecord* records,
                               int32_t count, int32_t selected) {
  // selected is checked after clamping, so with six records a selected index of 4 is refused even
  // though records[4] exists. With no records, any selected index is accepted and stored.
  if (block == nullptr || *block == nullptr || count < 0 || (count > 0 && records == nullptr))
    return kIntegDataBadArgument;
  // Records arrive sorted best first: the block keeps the best four.
  if (count > integ_layout::kMaxInstallations) count = integ_layout::kMaxInstallations;
  if (count > 0 && (selected < 0 || selected >= count)) return kIntegDataBadArgument;
  // Zero-initialised, so fields left unset are empty strings.
  InstallationEntry entries[integ_layout::kMaxInstallations] = {};
  for (int32_t i = 0; i < count; ++i) {
    const InstallationRecord& r = records[i];
    InstallationEntry& e = entries[i];
    e.kind = r.kind;
    e.version = r.version;
    // A text that does not fit its field is left empty rather than cut; the installation
    // choice already refuses such installations.
    if (PATH_ToUtf8(r.folder, e.folder, sizeof e.folder) != 0) e.folder[0] = '\0';
    if (PATH_GetLastComponent(r.engineLibrary, e.engineFile, sizeof e.engineFile) != 0)
      e.engineFile[0] = '\0';
    if (r.adaptersFolder == nullptr ||
        PATH_GetLastComponent(r.adaptersFolder, e.adaptersFolder, sizeof e.adaptersFolder) != 0)
      e.adaptersFolder[0] = '\0';
    // A product name that cannot fit the field with its terminator is left empty, like the paths
    // above.
    if (strnlen(r.productName, sizeof r.productName) < sizeof e.productName)
      std::memcpy(e.productName, r.productName, strnlen(r.productName, sizeof r.productName));
  }
  INTEG_StoreInstallations(*block, entries, count, selected);
  return kIntegDataOk;
}

namespace {
// Returns a new path, folder plus name, that the caller must free, or NULL when appending fails.
SysPath* Child(const SysPath* folder, const char* name) {
  SysPath* p = PATH_Clone(folder);
  if (p != nullptr && PATH_Append(p, name) != 0) {
    PATH_Free(p);
    return nullptr;
  }
  return p;
}
}  // namespace

int32_t INTEG_GetInstallations(const IntegrationData* block, InstallationRecord* records,
                               int32_t* selected) {
  int32_t count = INTEG_InstallCount(block);
  if (count < 0) count = 0;
  if (count > integ_layout::kMaxInstallations) count = integ_layout::kMaxInstallations;
  // With records NULL, this only reports the count, clamped to 0..kMaxInstallations.
  if (records == nullptr || count == 0) return count;
  for (int32_t i = 0; i < count; ++i) {
    InstallationRecord& r = records[i];
    // Each record starts empty, so an entry that fails to read, or a folder that fails to convert,
    // leaves only what was set before that point.
    r = InstallationRecord{};
    InstallationEntry e;
    if (!INTEG_GetInstallationEntry(block, i, &e)) continue;
    r.kind = e.kind;
    r.version = e.version;
    std::memcpy(r.productName, e.productName, sizeof r.productName);
    r.folder = PATH_FromUtf8(e.folder);
    if (r.folder == nullptr) continue;
    if (e.adaptersFolder[0] != '\0') r.adaptersFolder = Child(r.folder, e.adaptersFolder);
    r.engineLibrary = Child(r.folder, e.engineFile);
  }
  if (selected != nullptr) *selected = INTEG_SelectedIndex(block);
  return count;
}
