// Name registries: how a module or adapter that the engine loads reaches engine, toolbox
// and window-library functions without linking against the engine. Every such function
// is a global function-pointer slot, recorded at load time in one of three registries
// with the name it is resolved by, and filled when the engine hands over its resolver.
#pragma once
#include <cstdint>

// The engine's name resolver: (context, name) -> the named function's address, or null
// when the engine does not know the name. The context is handed back unchanged; it is
// wide enough to carry a module handle.
using NameResolver = void* (*)(intptr_t context, const char* name);

// A slot's generic type, for the names no code of the deliverable calls.
using BoundFunction = void (*)();

// One registry entry: the slot to fill and the name to resolve it by.
struct NameBinding {
  void* slot;
  const char* name;
};

struct NameRegistry {
  uint8_t bound;         // 1 once resolved, for the life of the process
  uint32_t count;        // entries recorded
  NameBinding* entries;  // heap array, null when nothing is allocated

  // Records (slot, name); returns null, which the caller stores into the slot. An entry
  // that cannot be recorded (out of memory) is dropped and its slot stays null.
  void* Register(void* slot, const char* name);
  // Fills every recorded slot with the resolver's answer, null included, in registration
  // order. False when a count is recorded without an entry array.
  bool ResolveAll(intptr_t context, NameResolver resolver);
};

// Clears the registry and arranges for `freeAtUnload` (which calls BIND_FreeRegistry on
// it) to run when the deliverable is unloaded. Returns true, so that it can initialise a
// static flag placed before the registry's first declaration.
bool BIND_ResetRegistry(NameRegistry* registry, void (*freeAtUnload)());
// Frees the entry array and zeroes the count; the bound flag stays as it is.
void BIND_FreeRegistry(NameRegistry* registry);
// The body of the binding exports: resolves an unbound registry once, then forgets its
// entries and marks it bound; 1 when already bound or when resolving succeeded, else 0.
int32_t BIND_InitRegistry(NameRegistry* registry, intptr_t context, NameResolver resolver);

// The dynamic initialiser of one slot: records it and yields its first value, null.
template <typename Fn>
Fn BIND_DeclareSlot(NameRegistry& registry, Fn* slot, const char* name) {
  static_assert(sizeof(Fn) == sizeof(void*), "slots hold plain function pointers");
  registry.Register(static_cast<void*>(slot), name);
  return nullptr;
}

// Defines the slot `fn` (declared beforehand with its type) as an entry of `registry`.
// Slots of one registry must be defined in one source file, after the registry's reset,
// so that they register in the order written.
#define BIND_DECLARE_SLOT(registry, fn) \
  decltype(fn) fn = BIND_DeclareSlot<decltype(fn)>(registry, &fn, #fn);
