/*
 * Keeps two process-wide registries, filled by file-scope OfferNames and OfferSelectors objects
 * during static initialisation: one maps names to function addresses, the other maps
 * entry-and-selector pairs to servers. FindOffered and FindSelector scan them linearly in
 * registration order, so a duplicate answers its first registration, and a miss gives null.
 */
#include "standins/engine/offered_names.h"

#include <cstring>
#include <vector>

namespace engine_standin {
namespace {

// Filled by static initialisers before the library's first call; read-only afterwards.
std::vector<OfferedName>& Table() {
  // A function-local static is built on first use, so registrations from other files' static
  // initialisers never reach an unconstructed vector.
  static std::vector<OfferedName> table;
  return table;
}

struct OfferedSelector {
  const char* entry;
  int32_t selector;
  SelectorServer server;
};
std::vector<OfferedSelector>& Selectors() {
  static std::vector<OfferedSelector> table;
  return table;
}

}  // namespace

OfferSelectors::OfferSelectors(const char* entry, std::initializer_list<int32_t> selectors,
                               SelectorServer server) {
  for (int32_t s : selectors) Selectors().push_back({entry, s, server});
}

SelectorServer FindSelector(const char* entry, int32_t selector) {
  for (const OfferedSelector& s : Selectors()) {
    if (s.selector == selector && std::strcmp(s.entry, entry) == 0) return s.server;
  }
  return nullptr;
}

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
