// The English module's binder: resolves every engine, toolbox and window-library name of
// bindings/english.names, in that order, into its slot (bound::<name>). Called once per start
// by iDLL in mode 5, on the engine's thread; the slots are only read afterwards.
#pragma once
#include <cstdint>

#include "modsupport/module_records.h"

// 1 when every name resolved to a non-null address, else 0. Every name is resolved even
// after a miss; the first missing name is copied into the error record while its first byte
// is zero. The context is kept for later resolutions.
int32_t MOD_BindEngineFunctions(intptr_t context, NameResolver resolver, BindErrorRecord* error);
// The context of the last binding.
intptr_t MOD_BoundContext();
