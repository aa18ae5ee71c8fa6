// Building the integration data block at start-up.
#include "menuhost/adapter_registry.h"
#include "menuhost/installations.h"
#include "menuhost/integration_data.h"

int32_t INTEG_BuildData(const InstallationRecord* records, int32_t count, int32_t selected,
                        IntegrationData** out) {
  if (out == nullptr) return -4;
  *out = nullptr;
  IntegrationData* block = INTEG_NewData();
  if (block == nullptr) return -2;
  int32_t result = INTEG_SetInstallations(&block, records, count, selected);
  if (result == 0) {
    const SysPath* adapters =
        (selected >= 0 && selected < count) ? records[selected].adaptersFolder : nullptr;
    result = ADREG_ReadAdapters(adapters, &block);
  }
  if (result != 0) {
    INTEG_FreeData(block);
    return result;
  }
  *out = block;
  return 0;
}
