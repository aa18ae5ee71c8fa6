// The dictionary module's process-wide state: what the engine handed it at start, the
// spelling service session, the sibling modules and the functions bound from them, the two
// semaphores and the deferred-call queue. Plain globals, one instance per loaded module.
// Written by the start exports (LibMainBis, iDLL, pDLL) on the engine's starting thread and by
// the end exports (seDLL, eDLL); read by every other export from any engine thread. The
// sibling functions are called only through their serialised wrappers (one call into the
// spelling and frequency modules at a time), except wTiP, which is called directly.
#pragma once
#include <cstdint>

#include "interfaces/dictionary_module.h"
#include "interfaces/orth_module.h"

namespace dico {

// Window ids of the window library's resources.
inline constexpr int32_t kDictionaryWindowId = 3306;
inline constexpr int32_t kDictionaryWindowOldId = 2306;
inline constexpr int32_t kPreferencesPanelId = 319;

// Host string lists.
inline constexpr int32_t kAlertList = 300;
inline constexpr int32_t kCommandList = 20000;
inline constexpr int32_t kCapabilityList = 20005;

// The functions bound from the sibling modules, one call form each.
struct SiblingFunctions {
  orth::BdFLwOFn BdFLwO;
  orth::BdALFn BdAL;
  orth::BTSwOFn BTSwO;
  orth::SyEEFn SyEE;
  orth::SyFEFn SyFE;
  orth::FAWsFn FAWs;
  orth::AlGcFn AlGc;
  orth::gSfAFn gSfA;
  orth::gSfGFn gSfG;
  orth::DiSvFn DiSv;
  orth::SMfFLFn SMfFL;
  orth::WDaFFn WDaF;
  orth::dcFIFn dcFI;
  orth::gSfCFn gSfC;
  orth::SpFdFn SpFd;
  orth::CoCaFn CoCa;
  GramWordInSelectionFn wTiP;  // called directly, never through a wrapper
  FreqWordDataFn OwFq;
};

// Which module serves a sibling function.
enum class SiblingModule { kSpelling, kGrammar, kFrequency };

struct ModuleState {
  intptr_t resources = 0;        // the reference given to LibMainBis
  int16_t mode = 0;              // high byte of iDLL's mode word
  int16_t dialect = 0;           // its low byte
  int16_t session = -1;          // the spelling module's DiSv session, -1 when none
  int16_t collectionFolder = 0;  // glXR(26) at iDLL
  // Sibling module handles (0 when absent).
  intptr_t spelling = 0;
  intptr_t grammar = 0;
  intptr_t frequency = 0;
  intptr_t data = 0;
  // The dictionary data module's functions (their call forms belong to that module).
  void* dicSessionOpen = nullptr;
  void* dicSessionClose = nullptr;
  void* dicIndexLookup = nullptr;
  void* dicDataRead = nullptr;
  intptr_t idleSemaphore = 0;  // iDLL to eDLL: guards the deferred-call queue
  intptr_t callSemaphore = 0;  // pDLL to eDLL: serialises the sibling calls
  bool xmlReady = false;       // XML_Init answered 0 in pDLL
  bool prepared = false;       // pDLL answered 1: the wrappers are set
};
extern ModuleState g_state;

// The raw functions as bound, and what the rest of the module calls: the serialised wrapper
// of each raw function that is bound (wTiP itself), null otherwise. Set by pDLL.
extern SiblingFunctions g_raw;
extern SiblingFunctions g_sibling;

// Binds every sibling function by name on its module and sets the wrappers; false when a
// required function is missing (the wrappers are then all cleared).
bool BindSiblingFunctions();
// Forgets every bound sibling function.
void ClearSiblingFunctions();

// A four-character code as the engine takes it (first character in the high byte).
constexpr int32_t FourCC(const char (&s)[5]) {
  return int32_t(uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
                 uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3])));
}

// The module's idle identifier: dialect * 256 + 0xE0000.
inline int32_t IdleIdentifier() { return int32_t(g_state.dialect) * 256 + 0xE0000; }

}  // namespace dico
