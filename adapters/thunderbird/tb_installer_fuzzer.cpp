// install.rdf and profiles.ini bytes through their readers.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "adapters/thunderbird/tb_installer.h"
#include "standins/testenv/fuzz_scratch.h"

// Each input is read twice: as install.rdf text for both version tags, then as a whole
// profiles.ini file searched for three section names.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TB_ParseRdfVersion(text.c_str(), "<em:minVersion>");
  TB_ParseRdfVersion(text.c_str(), "<em:maxVersion>");

  // The scratch path is built once per process; the "wb" open truncates, so each input replaces
  // the previous one in full.
  static std::string ini;
  if (ini.empty()) {
    ini = std::string(brev_testing::FuzzScratchFolder("mailinst-fuzz")) + "/profiles.ini";
  }
  if (FILE* f = std::fopen(ini.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  char buffer[512];
  for (const char* section : {"Profile0", "Profile", "General"}) {
    TB_ReadProfilePath(section, buffer, sizeof buffer, ini.c_str());
  }
  return 0;
}
