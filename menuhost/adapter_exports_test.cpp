// The adapter-style entries as a caller in the process sees them.
#include "menuhost/adapter_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(AdapterExports, FixedAnswers) {
  EXPECT_EQ(AuMy(), 1);
  EXPECT_EQ(eGeT(), 0);
  EXPECT_EQ(eFiT(), 0);
  EXPECT_EQ(eChT(), 0);
  EXPECT_EQ(eScB(), 0);
  EXPECT_EQ(eCtC(), 0);
  IAmBM();
  eReg();
  eCMn();
  // LibMainBis hands its argument back, and MENU_LibMainValue then reads the same value from the
  // process-wide atomic.
  EXPECT_EQ(LibMainBis(0x1234), 0x1234u);
  EXPECT_EQ(MENU_LibMainValue(), 0x1234u);
}

TEST(AdapterExports, IfdlWritesTheModuleNameOnlyForItsKindAndSubCode) {
  const struct {
    const char* label;
    int16_t kind;
    int32_t subCode;
    int32_t result;
  } cases[] = {
      {"module name", 86, 1, 1},
      {"other sub-code", 86, 2, 0},
      {"other kind", 85, 1, 0},
      {"sub-code zero", 86, 0, 0},
  };
  for (const auto& c : cases) {
    char buffer[20];
    // Pre-filled with '#' so every byte ifDL writes shows: after a refused kind or sub-code, the
    // whole buffer must still be '#'.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(ifDL(c.kind, c.subCode, buffer), c.result) << c.label;
    if (c.result == 1) {
      EXPECT_EQ(std::string(buffer), "BrevoranMenu") << c.label;
      EXPECT_EQ(buffer[13], '#') << c.label << ": exactly 13 bytes";
    } else {
      EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#')) << c.label;
    }
  }
}

TEST(AdapterExports, VeSiHandsOverBothValuesUnlessAskedNothing) {
  int32_t v32 = 7;
  int16_t v16 = 7;
  EXPECT_EQ(VeSi(&v32, &v16), 1);
  EXPECT_EQ(v32, kMenuHandshake32);
  EXPECT_EQ(v16, kMenuHandshake16);
  // The pointer values -1 and -2 are the sentinels VeSi checks before writing anything; v32 is
  // reset to 7 each round so an unwanted write would show.
  for (intptr_t none : {intptr_t{-1}, intptr_t{-2}}) {
    v32 = 7;
    EXPECT_EQ(VeSi(&v32, reinterpret_cast<int16_t*>(none)), 0) << none;
    EXPECT_EQ(v32, 7) << none;
  }
}

TEST(AdapterExports, PdllSetsTheReadyAndErrorFieldsOnly) {
  unsigned char record[24];
  // 0xAB everywhere lets the last loop prove that only bytes 14..17 (the int32) and 18..19 (the
  // int16) changed; indexes 13 and 20 sit right at those edges.
  std::memset(record, 0xAB, sizeof record);
  EXPECT_EQ(pDLL(99, record), 1);
  int32_t ready = 0;
  int16_t error = 5;
  std::memcpy(&ready, record + 14, 4);
  std::memcpy(&error, record + 18, 2);
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(error, 0);
  for (int i : {0, 13, 20, 23}) EXPECT_EQ(record[i], 0xAB) << i;
}

TEST(AdapterExports, EscnGivesTheClipboardLabelForKindOne) {
  char buffer[kEscnBufferSize];
  std::memset(buffer, '#', sizeof buffer);
  // Kind 2 is refused before any string is loaded, so the buffer's first byte keeps its '#'.
  EXPECT_EQ(eScN(2, buffer), 0);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(eScN(1, buffer), 1);
  EXPECT_EQ(std::string(buffer), "Analyse du presse-papiers");
}

}  // namespace
