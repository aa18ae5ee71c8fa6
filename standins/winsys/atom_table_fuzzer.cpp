// Reads arbitrary bytes as a per-user atom table image; a well-formed image must survive
// a write and a second read unchanged.
#include <cstdlib>

#include "standins/winsys/atom_table_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto store = winsys::detail::AtomStore::Parse(data, size);
  if (!store) return 0;
  std::vector<uint8_t> image = store->Serialize();
  auto again = winsys::detail::AtomStore::Parse(image.data(), image.size());
  if (!again || again->Serialize() != image) std::abort();
  return 0;
}
