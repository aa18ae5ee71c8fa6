// Records between the proofreading engine, the English module and its sibling modules
// (grammar, typography, exception, frequencies, proper names): the start record of a
// module's iDLL, the sibling items of sDLL, and the proper-name module's dictionary
// announcement. Handed by pointer inside one process and valid for the duration of the
// call: field order as the engine passes them, native pointers, module handles as intptr_t.
// Shared by the modules (through modsupport/module_records.h) and the engine stand-ins.
#pragma once
#include <cstddef>
#include <cstdint>

// The engine's name resolver: (context, name) -> function address or null. With the
// record's context it answers engine functions; with a sibling module's handle, that
// module's exports.
using NameResolver = void* (*)(intptr_t context, const char* name);

// Receives, as zero-terminated text from its first byte, the name of the first engine
// function that a binder could not resolve; written only while its first byte is zero.
// The engine provides at least kBindErrorRecordSize bytes (the longest bound name).
using BindErrorRecord = char;
constexpr size_t kBindErrorRecordSize = 26;

struct ModuleInitRecord {
  uint32_t answer;  // in: the engine's value; out: the module's answer word
  uint32_t reserved1;
  int16_t version;  // 2 or more: bindError is present
  uint16_t reserved2;
  intptr_t context;  // handed back as the resolver's first argument
  NameResolver resolver;
  intptr_t resourceReference;  // first argument of myGetIndString and alXR
  BindErrorRecord* bindError;  // may be null
};
static_assert(offsetof(ModuleInitRecord, answer) == 0);
static_assert(offsetof(ModuleInitRecord, version) == 8);
static_assert(offsetof(ModuleInitRecord, context) < offsetof(ModuleInitRecord, resolver));
static_assert(offsetof(ModuleInitRecord, resolver) < offsetof(ModuleInitRecord, resourceReference));
static_assert(offsetof(ModuleInitRecord, resourceReference) <
              offsetof(ModuleInitRecord, bindError));

// One sibling module as the engine announces it with sDLL (and ifDL -1017, -1002): its
// handle, its kind ('Gram', 'Orth', 'Typo', 'MRLG', 'Freq', 'Xprs': four characters in
// reading order) and its dialect, two characters ("**" for any dialect), first character in
// the low byte.
struct SiblingModuleItem {
  intptr_t module;
  char kind[4];
  int16_t dialect;
};
static_assert(offsetof(SiblingModuleItem, kind) == sizeof(intptr_t) &&
              offsetof(SiblingModuleItem, dialect) == sizeof(intptr_t) + 4);

// Two characters as a dialect or language code: "FR" has 'F' in the low byte.
constexpr int16_t DialectCode(char first, char second) {
  return static_cast<int16_t>(static_cast<uint8_t>(first) | static_cast<uint8_t>(second) << 8);
}
inline constexpr int16_t kAnyDialect = DialectCode('*', '*');

// What the English module hands the registered proper-name module's ifDL(-500, 1, ...) for
// one open dictionary; built on the caller's stack, so the callee copies what it keeps.
struct WordList;
struct XprsDictParams {
  int16_t one;    // 1
  int16_t index;  // the dictionary's index in the module's table
  WordList* mainList;
  WordList* list0x4;
  WordList* list0x2;
  WordList* list0x800;
  WordList* list0x200;
};
static_assert(offsetof(XprsDictParams, index) == 2 &&
              offsetof(XprsDictParams, mainList) == sizeof(void*) &&
              offsetof(XprsDictParams, list0x200) == 5 * sizeof(void*));

// The proper-name module's ifDL codes: a dictionary announced (argument 1) or withdrawn
// (argument 0, no parameters).
inline constexpr int16_t kXprsDictionaryNotice = -500;

// Exports of a module that the engine starts: iDLL(engine version, mode word, record,
// pseudo-character pairs), sDLL(count, items), eDLL().
using ModuleStartEntry = int16_t (*)(int32_t version, int32_t modeWord, ModuleInitRecord* record,
                                     const uint8_t* pairs);
using ModuleSiblingsEntry = void (*)(int16_t count, SiblingModuleItem* items);
using ModuleEndEntry = int32_t (*)();
// ifDL(code, argument, third) of every module.
using ModuleInfoEntry = intptr_t (*)(int16_t code, int32_t argument, intptr_t third);
