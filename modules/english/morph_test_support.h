// Tests only: the analysis fixture (the shared English fixture in the dictionary table) and
// helpers that show analysis lists as text.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/english_test_support.h"
#include "modules/english/word_analysis.h"

namespace enmorph {

class MorphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entest::InstallTextBuffers();
    ASSERT_EQ(enfix::BuildEnglishFixture(), "");
    d0 = DICT_Get(0);
    d1 = DICT_Get(1);
  }
  void TearDown() override { enfix::FreeFixtureTable(); }
  DictDescriptor* d0 = nullptr;
  DictDescriptor* d1 = nullptr;
};

// "81 01 00 04 | 81 02 00 04": the records of a list (its first group).
inline std::string Records(const uint8_t* list) {
  std::string out;
  for (int i = 0; i < list[0]; ++i) {
    if (i > 0) out += " | ";
    out += entest::Hex(list + 1 + i * kAnalysisRecordSize, kAnalysisRecordSize);
  }
  return out;
}

}  // namespace enmorph
