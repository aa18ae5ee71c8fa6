// Typopress.dll loaded as the engine loads it: its exports found by name, its start through a
// resolver, its character block, and the check exports idle while no list was announced.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interfaces/propernames_module.h"
#include "modsupport/module_records.h"

namespace {

constexpr intptr_t kContext = 9;
void Unused() {}
int32_t Dialect(intptr_t, char* buffer, int32_t list, int32_t item) {
  std::snprintf(buffer, 256, "%s", list == 20003 && item == 2 ? "FR" : "");
  return 2;
}
void* Resolve(intptr_t context, const char* name) {
  if (context != kContext) return nullptr;
  if (std::strcmp(name, "myGetIndString") == 0) return reinterpret_cast<void*>(&Dialect);
  return reinterpret_cast<void*>(&Unused);
}

TEST(TypopressModule, LoadsAndStartsAsTheEngineDoes) {
  void* dll = dlopen(TYPOPRESS_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(dll, nullptr) << dlerror();
  for (const char* name : {"iDLL", "eDLL", "sDLL", "ifDL", "VeSi", "TeVe", "fEiC", "CsmTC", "CsmIS",
                           "CsmES", "CsmPV", "CsmGCI", "CsmCELD", "geDi", "CsmAAL"})
    EXPECT_NE(dlsym(dll, name), nullptr) << name;
  EXPECT_EQ(dlsym(dll, "PN_CsmPV"), nullptr) << "only the exports are visible";
  auto start = reinterpret_cast<ModuleStartEntry>(dlsym(dll, "iDLL"));
  auto info = reinterpret_cast<ModuleInfoEntry>(dlsym(dll, "ifDL"));
  auto open = reinterpret_cast<CsmISFunction>(dlsym(dll, "CsmIS"));
  auto sizes = reinterpret_cast<CsmTCFunction>(dlsym(dll, "CsmTC"));
  ModuleInitRecord record{};
  record.version = 2;
  record.context = kContext;
  record.resolver = Resolve;
  char errors[kBindErrorRecordSize] = {};
  record.bindError = errors;
  const uint8_t pairs[] = {'#', 1, 0};
  EXPECT_EQ(start(0x04928000, int32_t(ModuleModeWord(kModeBindThroughRecord, 1)), &record, pairs),
            kModuleStarted);
  EXPECT_EQ(record.answer, kAnswerProperNameModule);
  const auto* block = reinterpret_cast<const int8_t*>(info(53, 0, 0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[int('a')], 1);
  EXPECT_EQ(block[int('#')], 1);
  EXPECT_EQ(block[int(' ')], -1);
  EXPECT_EQ(uint8_t(block[256 + 'A']), 'a');
  EXPECT_EQ(open(), 0) << "not enabled before the spelling module announces its lists";
  InterfaceSizeRecord s = {
      2, {{1, 20}, {2, sizeof(GrammarWordRecord)}, {5, sizeof(GrammarErrorRecord)}, {1, 4}}};
  EXPECT_EQ(sizes(&s), 1);
  dlclose(dll);
}

}  // namespace
