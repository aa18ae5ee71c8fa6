/*
 * Checks that the copied record stays readable after everything it was copied from has been freed,
 * as the adapter side does once the open returns.
 */
#include "adapters/framework/engine_record_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Uses strdup so the texts can be released with free below.
char* HeapText(const char* text) { return strdup(text); }

TEST(EngineRecordCopyTest, OutlivesWhatTheAdapterSideFrees) {
  auto* integrator = new IntegratorRecord{};
  integrator->version = kIntegratorRecordVersion;
  integrator->configPath = HeapText("Z:\\prog\\dummy.ini");
  auto* table = new InstallationInfo[2]{};
  table[0].folder = HeapText("Z:\\a\\");
  table[1].folder = HeapText("Z:\\b\\");
  table[1].productName = HeapText("Scribane");
  table[1].productName2 = HeapText("Scribane 2");
  table[1].kind = 2;
  char* adapters = static_cast<char*>(calloc(kEngineFolderBufferSize, 1));
  std::strcpy(adapters, "Z:\\b\\Adaptateurs\\");
  EngineRecord record{};
  record.version = kEngineRecordVersion;
  record.integrator = integrator;
  record.installations = table;
  record.installCount = 2;
  record.selectedIndex = 1;
  record.adaptersFolder = adapters;

  EngineRecordCopyPtr copy = ADAPT_CopyEngineRecord(&record);
  ASSERT_NE(copy, nullptr);
  // The adapter side frees everything after the open.
  free(integrator->configPath);
  delete integrator;
  for (int i = 0; i < 2; ++i) {
    free(table[i].folder);
    free(table[i].productName);
    free(table[i].productName2);
  }
  delete[] table;
  free(adapters);

  const EngineRecord* kept = ADAPT_CopiedRecord(copy.get());
  EXPECT_EQ(kept->installCount, 2);
  EXPECT_EQ(kept->selectedIndex, 1);
  EXPECT_STREQ(kept->integrator->configPath, "Z:\\prog\\dummy.ini");
  EXPECT_EQ(kept->integrator->version, kIntegratorRecordVersion);
  EXPECT_STREQ(kept->installations[0].folder, "Z:\\a\\");
  EXPECT_STREQ(kept->installations[1].productName, "Scribane");
  EXPECT_STREQ(kept->installations[1].productName2, "Scribane 2");
  EXPECT_EQ(kept->installations[1].kind, 2);
  // Installation 0 never had a productName, and Keep keeps that null as null.
  EXPECT_EQ(kept->installations[0].productName, nullptr);
  EXPECT_STREQ(kept->adaptersFolder, "Z:\\b\\Adaptateurs\\");
  EXPECT_EQ(ADAPT_CopyEngineRecord(nullptr), nullptr);
}

}  // namespace
