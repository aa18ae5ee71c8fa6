#include "standins/engine/offered_names.h"

#include <cstring>
#include <vector>

namespace engine_standin {
namespace {

// Filled by static initialisers before the library's first call; read-only afterwards.
std::vector<OfferedName>& Table() {
  static std::vector<OfferedName> table;
  return table;
}

}  // namespace

OfferNames::OfferNames(std::initializer_list<OfferedName> names) {
  for (const OfferedName& n : names) Table().push_back(n);
}

void* FindOffered(const char* name) {
  if (name == nullptr) return nullptr;
  for (const OfferedName& f : Table()) {
    if (std::strcmp(f.name, name) == 0) return f.function;
  }
  return nullptr;
}

}  // namespace engine_standin
