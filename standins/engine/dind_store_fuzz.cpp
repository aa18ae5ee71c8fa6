// Store text through the dictionary store reader and a lookup of each kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "standins/engine/dind_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dind_store::Store store;
  std::string error;
  if (!store.Parse(std::string(reinterpret_cast<const char*>(data), size), &error)) return 0;
  const std::string second = "n";
  for (int kind = 1; kind <= 3; ++kind) {
    dind_store::Lookup l{kind, "maison", kind == 1 ? &second : nullptr, 1, kind == 1 ? 0 : 1};
    store.Find("defs-fr", l);
  }
  store.Record("defs-fr", "maison.1");
  return 0;
}
