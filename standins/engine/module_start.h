// Test API of the engine stand-in: start a language module as the engine does (its exports
// EngineTest_StartModule and EngineTest_StopModule, engine_english_start.cpp) and read how
// each step went; EngineTest_LogError says whether the call log could be written.
#pragma once
#include <cstdint>

// What a module's start gave: the answers of each step and what the module wrote back.
struct ModuleStartReport {
  int16_t bindAnswer;   // iDLL in mode 5 (-1000: the library could not be loaded or has no iDLL)
  int16_t startAnswer;  // iDLL in mode 0 (-1000: not called, mode 5 failed)
  uint32_t answerWord;  // the record's answer word after the starts
  char bindError[32];   // the first engine name the module could not bind
  int32_t siblings;     // sibling items handed to sDLL (-1: sDLL not called)
};

// (library, language index, report) -> the module's handle, 0 when it could not be loaded.
using EngineTestStartModule = intptr_t (*)(const char* library, int32_t language,
                                           ModuleStartReport* report);
// (module handle) -> eDLL's answer, -1 for an unknown handle or a module without eDLL.
using EngineTestStopModule = int32_t (*)(intptr_t module);
// () -> the error number of the first call-log line the engine could not write, 0 while every
// one was written (or there is no log).
using EngineTestLogError = int32_t (*)();
