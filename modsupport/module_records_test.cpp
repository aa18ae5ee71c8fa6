/*
 * Tests the mode-word split and the mode-5 handshake. It drives MOD_BindThroughRecord with a
 * three-name binder over the shared loop and checks the kept fields, the error record and the
 * slots for each version, policy and set of missing names.
 */
#include "modsupport/module_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(ModuleRecords, ModeWord) {
  struct Case {
    uint32_t word;
    int mode;
    int language;
  };
  // 0xFF02 has low 16 bits 0xFF02, which is -254 as int16; shifted right by 8 this gives mode -1,
  // with language 2. In 0x12340200 the high 16 bits are dropped, leaving mode 2.
  const Case cases[] = {
      {0x0501, 5, 1}, {256, 1, 0}, {0xFF02, -1, 2}, {0x12340200, 2, 0}, {0x00FF, 0, 255},
  };
  for (const Case& c : cases) {
    ModuleMode m = ModuleModeFromWord(c.word);
    EXPECT_EQ(m.mode, c.mode) << std::hex << c.word;
    EXPECT_EQ(m.language, c.language) << std::hex << c.word;
  }
  EXPECT_EQ(ModuleModeWord(-1, 2), 0xFF02u);
  // 0x20001 | 0x4000 is 0x24001.
  EXPECT_EQ(kAnswerGamesModule, 0x24001u);
}

// A binder module's slots and binder, built on the shared loop.
BoundFunction g_a, g_b, g_c;
const NameBinding kList[] = {{&g_a, "alpha"}, {&g_b, "AdaptStdDicoNameToDialect"}, {&g_c, "gamma"}};
std::set<std::string> g_missing;
intptr_t g_lastContext;
char g_target;

// Records the context it was handed and answers one fixed non-null address for every name not in
// g_missing.
void* Resolver(intptr_t context, const char* name) {
  g_lastContext = context;
  return g_missing.count(name) ? nullptr : &g_target;
}
int32_t Binder(intptr_t context, NameResolver resolver, BindErrorRecord* errors) {
  return BIND_ResolveNames(kList, 3, context, resolver, errors);
}

struct HandshakeCase {
  const char* label;
  int16_t version;
  BindErrorPolicy policy;
  std::set<std::string> missing;
  const char* preset;  // text already in the error record
  int32_t result;
  const char* recorded;  // the error record's text afterwards
};

TEST(ModuleRecords, ModeFiveHandshake) {
  // With "AdaptStdDicoNameToDialect" and "gamma" both missing, only the first miss in list order
  // is recorded; version 1 never passes the record.
  const HandshakeCase cases[] = {
      {"all found", 2, BindErrorPolicy::kVersion2OrMore, {}, "", kModuleStarted, ""},
      {"first miss recorded",
       2,
       BindErrorPolicy::kVersion2OrMore,
       {"AdaptStdDicoNameToDialect", "gamma"},
       "",
       kModuleBindFailed,
       "AdaptStdDicoNameToDialect"},
      {"version 1: no error record",
       1,
       BindErrorPolicy::kVersion2OrMore,
       {"gamma"},
       "",
       kModuleBindFailed,
       ""},
      {"version 3, English rule",
       3,
       BindErrorPolicy::kVersion2OrMore,
       {"gamma"},
       "",
       kModuleBindFailed,
       "gamma"},
      {"version 3, games rule",
       3,
       BindErrorPolicy::kVersionExactly2,
       {"gamma"},
       "",
       kModuleBindFailed,
       ""},
      {"text kept",
       2,
       BindErrorPolicy::kVersion2OrMore,
       {"alpha"},
       "old",
       kModuleBindFailed,
       "old"},
  };
  for (const HandshakeCase& c : cases) {
    SCOPED_TRACE(c.label);
    g_missing = c.missing;
    // The buffer is zeroed, so an empty preset leaves the first byte zero and lets the first miss
    // be written.
    char errors[kBindErrorRecordSize] = {};
    std::strcpy(errors, c.preset);
    ModuleInitRecord record{};
    record.version = c.version;
    // A context wider than 32 bits shows that it reaches the resolver unchanged.
    record.context = static_cast<intptr_t>(0x7F0000001234LL);
    record.resolver = Resolver;
    record.resourceReference = 77;
    record.bindError = errors;
    ModuleBinding kept{};
    EXPECT_EQ(MOD_BindThroughRecord(&record, c.policy, Binder, &kept), c.result);
    EXPECT_STREQ(errors, c.recorded);
    EXPECT_EQ(kept.resolver, Resolver);
    EXPECT_EQ(kept.resourceReference, 77);
    EXPECT_EQ(g_lastContext, record.context);
    // Every name is resolved, found ones filled, missing ones null.
    EXPECT_EQ(g_a == nullptr, c.missing.count("alpha") == 1);
    EXPECT_EQ(g_c == nullptr, c.missing.count("gamma") == 1);
    EXPECT_EQ(record.answer, 0u);  // the module writes its answer word itself
  }
  // A null record is refused before kept or the binder are touched.
  ModuleBinding kept{};
  EXPECT_EQ(MOD_BindThroughRecord(nullptr, BindErrorPolicy::kVersion2OrMore, Binder, &kept),
            kModuleNotStarted);
}

}  // namespace
