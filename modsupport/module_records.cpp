/*
 * Implements the shared mode-5 start and the name-binding loop that binder modules hand to it as
 * their binder.
 */
#include "modsupport/module_records.h"

#include <cstring>

int32_t MOD_BindThroughRecord(const ModuleInitRecord* record, BindErrorPolicy policy,
                              ModuleBinder binder, ModuleBinding* kept) {
  if (record == nullptr) return kModuleNotStarted;
  // The resolver and reference are kept before binding, so the module holds them even when binding
  // fails; kept must not be null.
  kept->resolver = record->resolver;
  kept->resourceReference = record->resourceReference;
  BindErrorRecord* errors = nullptr;
  // At version 3, kVersion2OrMore passes the error record while kVersionExactly2 passes null.
  bool hasErrorField =
      policy == BindErrorPolicy::kVersion2OrMore ? record->version >= 2 : record->version == 2;
  if (hasErrorField) errors = record->bindError;
  if (binder(record->context, record->resolver, errors) == 0) return kModuleBindFailed;
  return kModuleStarted;
}

int32_t BIND_ResolveNames(const NameBinding* names, size_t count, intptr_t context,
                          NameResolver resolver, BindErrorRecord* errors) {
  int32_t result = 1;
  for (size_t i = 0; i < count; ++i) {
    void* address = resolver(context, names[i].name);
    std::memcpy(names[i].slot, &address, sizeof address);
    if (address == nullptr) {
      result = 0;
      // Only the first miss is written, and any text already in the record is kept.
      if (errors != nullptr && errors[0] == '\0') {
        std::memcpy(errors, names[i].name, std::strlen(names[i].name) + 1);
      }
    }
  }
  return result;
}
