/*
 * Implements registries that grow as slots register at load time. BIND_InitRegistry fills them
 * once and frees their entry array right after, or the array is freed at unload.
 */
#include "modsupport/name_registry.h"

#include <cstdlib>
#include <cstring>

void* NameRegistry::Register(void* slot, const char* name) {
  bool grow;
  if (entries == nullptr) {
    grow = count == 0;
  } else {
    // Grows at power-of-two counts from 64: at count 64 the array moves to 128 entries, at 128 to
    // 256; other counts fit the current array.
    grow = count >= 64 && (count & (count - 1)) == 0;
  }
  if (grow) {
    size_t capacity = entries == nullptr ? 64 : size_t{count} * 2;
    void* bigger = std::realloc(entries, capacity * sizeof(NameBinding));
    if (bigger == nullptr) return nullptr;  // dropped; the registry stays as it was
    entries = static_cast<NameBinding*>(bigger);
  }
  // Reached when the array is null but the count is not; the entry is then dropped.
  if (entries == nullptr) return nullptr;
  entries[count] = NameBinding{slot, name};
  ++count;
  return nullptr;
}

bool NameRegistry::ResolveAll(intptr_t context, NameResolver resolver) {
  if (entries == nullptr && count != 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    void* address = resolver(context, entries[i].name);
    std::memcpy(entries[i].slot, &address, sizeof address);
  }
  return true;
}

bool BIND_ResetRegistry(NameRegistry* registry, void (*freeAtUnload)()) {
  registry->bound = 0;
  registry->count = 0;
  registry->entries = nullptr;
  // Registered from the deliverable's own code, so it runs when that deliverable unloads.
  std::atexit(freeAtUnload);
  return true;
}

void BIND_FreeRegistry(NameRegistry* registry) {
  std::free(registry->entries);
  registry->entries = nullptr;
  registry->count = 0;
}

int32_t BIND_InitRegistry(NameRegistry* registry, intptr_t context, NameResolver resolver) {
  if (registry->bound) return 1;
  bool resolved = registry->ResolveAll(context, resolver);
  // The entries are freed and the flag is set even when resolving failed, so no later call
  // retries.
  BIND_FreeRegistry(registry);
  registry->bound = 1;
  return resolved ? 1 : 0;
}
