// Test API of the engine stand-in for a proper-name module ('Xprs'): its start beside the
// spelling, grammar and 'MyAn' siblings of the script (EngineTest_StartXprs, EngineTest_StopXprs), and the errors its
// grammar module reported, each with the explanation the module's geDi gives
// (EngineTest_XprsError). engine_xprs_start.cpp. Engine thread.
#pragma once
#include <cstdint>

#include "standins/engine/module_start.h"

// What the start of a proper-name module gave, beyond the module start's report.
struct XprsStartReport {
  ModuleStartReport start;
  int32_t characterBlock;  // 1 when ifDL(53) answered the module's character block
  int32_t authenticated;   // 1 when VeSi answered the agreed value and number
};

// One reported error: its key, place and length, and geDi's title and explanation lines.
struct XprsReportedError {
  char key[256];
  int32_t place;
  int32_t length;
  int32_t words;
  int16_t explained;  // geDi's answer
  char title[256];
  char explanation[256];
};

// (library, language index, report) -> the module's handle, 0 when it could not be loaded.
using EngineTestStartXprs = intptr_t (*)(const char* library, int32_t language,
                                         XprsStartReport* report);
// (module) -> eDLL's answer; the module and the siblings loaded for it are unloaded. -1 for a
// handle the engine did not give out.
using EngineTestStopXprs = int32_t (*)(intptr_t module);
// (module, index from 0, out) -> 1 while the grammar sibling keeps an error at that index.
using EngineTestXprsError = int32_t (*)(intptr_t module, int32_t index, XprsReportedError* out);
