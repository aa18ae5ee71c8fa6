// Feeds arbitrary bytes to the ini parser and walks everything it kept.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "menuhost/ini_file.h"

// Walks every section and key the parser kept. It traps on any name of 64 or more characters and
// takes strlen of each value, so each value must be a terminated string.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniFile* ini = INI_Parse(reinterpret_cast<const char*>(data), size);
  int sections = INI_SectionCount(ini);
  for (int i = 0; i < sections; ++i) {
    IniSection* s = INI_SectionAt(ini, i);
    if (std::strlen(INI_SectionName(s)) >= 64) __builtin_trap();
    int keys = INI_KeyCount(s);
    for (int k = 0; k < keys; ++k) {
      IniKey* key = INI_KeyAt(s, k);
      if (std::strlen(INI_KeyName(key)) >= 64) __builtin_trap();
      (void)std::strlen(INI_KeyValue(key));
    }
  }
  // Also runs the lookup path on whatever the input produced.
  INI_FindKey(INI_FindSection(ini, "folders"), "x");
  INI_Free(ini);
  return 0;
}
