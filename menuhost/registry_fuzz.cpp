// Feeds arbitrary bytes to the adapter registration reader (as resource data) and to the
// block check and host lookup (as a published block).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "menuhost/adapter_registry.h"
#include "menuhost/integration_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IntegrationData* block = INTEG_NewData();
  if (block == nullptr) return 0;
  ADREG_AddRegistration(&block, "fuzz.dll", data, size);
  HostDescription host{};
  std::strcpy(host.path, "C:\\Apps\\Outlook.exe");
  host.version = 0x90000;
  std::strcpy(host.identity, "Outlook");
  AdapterEntry out;
  INTEG_FindAdapterForHost(block, &host, &out);
  INTEG_FindStandardAdapter(block, "Standard32", &out);
  INTEG_FreeData(block);

  if (INTEG_CheckData(data, size)) {
    // A checked block is read in place, as a process reading the published copy does.
    std::vector<uint8_t> copy(data, data + size);
    const IntegrationData* published = reinterpret_cast<const IntegrationData*>(copy.data());
    INTEG_FindAdapterForHost(published, &host, &out);
    InstallationEntry entry;
    for (int32_t i = 0; i < 4; ++i) INTEG_GetInstallationEntry(published, i, &entry);
  }
  return 0;
}
