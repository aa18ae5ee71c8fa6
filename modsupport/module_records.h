// The records of a language module's start: the engine calls the module's iDLL with its
// version, a mode word and a ModuleInitRecord. The record is handed by pointer inside the
// process and belongs to the engine for the duration of the call; it and BindErrorRecord are
// declared with the engine's records in interfaces/english_module.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interfaces/english_module.h"
#include "modsupport/name_registry.h"

// The mode word (iDLL's second argument): only its low 16 bits count. The mode is the
// signed high byte, the language or dialect index the unsigned low byte.
struct ModuleMode {
  int8_t mode;
  uint8_t language;
};
inline ModuleMode ModuleModeFromWord(uint32_t word) {
  int16_t low = static_cast<int16_t>(static_cast<uint16_t>(word & 0xFFFF));
  return ModuleMode{static_cast<int8_t>(low >> 8), static_cast<uint8_t>(word & 0xFF)};
}
inline uint32_t ModuleModeWord(int8_t mode, uint8_t language) {
  return static_cast<uint32_t>(static_cast<uint8_t>(mode)) << 8 | language;
}

// Modes of iDLL.
constexpr int8_t kModeEngineStart = 0;
constexpr int8_t kModeModuleStart = 1;  // a start by another module, without record
constexpr int8_t kModeEngineStart2 = 2;
constexpr int8_t kModeBindThroughRecord = 5;

// Answer words written at offset 0 of the record by each module.
constexpr uint32_t kAnswerEnglishModule = 0x107;
constexpr uint32_t kAnswerProperNameModule = 0x10201;
constexpr uint32_t kAnswerGamesModule = 0x20001 | 0x4000;
constexpr uint32_t kAnswerDictionaryModule = 0x34;
constexpr uint32_t kAnswerTopicViewer = 0x20;

// iDLL results shared by the binder modules.
constexpr int32_t kModuleStarted = 0;
constexpr int32_t kModuleEngineRefused = -1;
constexpr int32_t kModuleNotStarted = 1;
constexpr int32_t kModuleBindFailed = 2;

// When a binder module takes the error record: from version 2 on (the English module), or
// only at version 2 exactly (the word-games and proper-name modules).
enum class BindErrorPolicy { kVersion2OrMore, kVersionExactly2 };

// What a binder module keeps of the record for its whole life.
struct ModuleBinding {
  NameResolver resolver;
  intptr_t resourceReference;
};

// A module's binder: (context, resolver, error record or null) -> 1 when bound, else 0.
using ModuleBinder = int32_t (*)(intptr_t context, NameResolver resolver, BindErrorRecord* errors);

// The mode-5 steps every binder module shares: a null record gives kModuleNotStarted;
// otherwise the resolver and the resource reference are kept in `kept`, the error record
// is taken as `policy` says, and the binder runs with the record's context:
// kModuleBindFailed when it fails, else kModuleStarted (the module goes on with its start
// and writes its answer word itself).
int32_t MOD_BindThroughRecord(const ModuleInitRecord* record, BindErrorPolicy policy,
                              ModuleBinder binder, ModuleBinding* kept);

// The binder loop of the binder modules: resolves every name in order into its slot (null
// answers included, no early exit); a miss makes the result 0 and, while the error record's
// first byte is zero, copies the name there. 1 when every name was found.
int32_t BIND_ResolveNames(const NameBinding* names, size_t count, intptr_t context,
                          NameResolver resolver, BindErrorRecord* errors);
