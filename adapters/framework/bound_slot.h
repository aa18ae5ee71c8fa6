// The engine function an adapter module's bound slot holds: the slots are handed to the
// framework by address at module entry and filled when the engine binds the module's names.
#pragma once

// NULL for a slot never handed over or never bound.
template <typename Fn>
Fn ADAPT_BoundSlot(void** slot) {
  return slot != nullptr ? reinterpret_cast<Fn>(*slot) : nullptr;
}
