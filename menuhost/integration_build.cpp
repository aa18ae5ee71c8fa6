// Building the integration data block at start-up.
#include "menuhost/adapter_registry.h"
#include "menuhost/installations.h"
#include "menuhost/integration_data.h"

// Makes an empty block, writes the installation entries, then reads the selected installation's
// adapters into it. Both steps take the block by address because either may move it. Any failure
// frees the block and leaves *out NULL.
int32_t INTEG_BuildData(const InstallationRecord* records, int32_t count, int32_t selected,
                        IntegrationData** out) {
  if (out == nullptr) return kIntegDataBadArgument;
  *out = nullptr;
  IntegrationData* block = INTEG_NewData();
  if (block == nullptr) return kIntegDataNoMemory;
  int32_t result = INTEG_SetInstallations(&block, records, count, selected);
  if (result == kIntegDataOk) {
    // Only with zero records can selected be out of range here, since INTEG_SetInstallations
    // refuses it otherwise; then NULL is passed as the folder.
    const SysPath* adapters =
        (selected >= 0 && selected < count) ? records[selected].adaptersFolder : nullptr;
    result = ADREG_ReadAdapters(adapters, &block);
  }
  if (result != kIntegDataOk) {
    INTEG_FreeData(block);
    return result;
  }
  *out = block;
  return kIntegDataOk;
}
