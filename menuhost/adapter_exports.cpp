/*
 * Answers the engine's adapter-style entry calls for the menu host, which holds no document of its
 * own. Most entries return a fixed 0 or 1 or do nothing. A few fill a caller's buffer or record.
 * LibMainBis stores a handle in an atomic that MENU_LibMainValue later reads.
 */
#include "menuhost/adapter_exports.h"

#include <atomic>
#include <cstring>

#include "menuhost/menu_startup.h"

namespace {
// Atomic so that LibMainBis and MENU_LibMainValue may run on different threads; it stays 0 until
// the first LibMainBis.
std::atomic<uintptr_t> gLibMainValue{0};
}  // namespace

void IAmBM() {}

uintptr_t LibMainBis(uintptr_t handle) {
  gLibMainValue.store(handle);
  return handle;
}

uintptr_t MENU_LibMainValue() { return gLibMainValue.load(); }

int32_t AuMy() { return 1; }

int16_t VeSi(int32_t* value32, int16_t* value16) {
  auto asked = reinterpret_cast<intptr_t>(value16);
  // Only the second pointer's value is compared, never dereferenced here: -1 and -2 are sentinels,
  // so neither output is written.
  if (asked == -1 || asked == -2) return 0;
  if (value32 != nullptr) *value32 = kMenuHandshake32;
  if (value16 != nullptr) *value16 = kMenuHandshake16;
  return 1;
}

int32_t ifDL(int16_t kind, int32_t subCode, void* buffer) {
  if (kind != kIfdlModuleNameKind || subCode != kIfdlModuleNameSubCode) return 0;
  // sizeof the array rather than strlen, so the terminator is copied too.
  if (buffer != nullptr) std::memcpy(buffer, kMenuModuleName, sizeof kMenuModuleName);
  return 1;
}

int32_t pDLL(int32_t, void* record) {
  if (record != nullptr) {
    const int32_t ready = 1;
    const int16_t error = 0;
    // memcpy instead of typed stores because offset 14 is not a multiple of 4, so an int32 there
    // cannot be assumed aligned.
    std::memcpy(static_cast<char*>(record) + kPdllReadyOffset, &ready, sizeof ready);
    std::memcpy(static_cast<char*>(record) + kPdllErrorOffset, &error, sizeof error);
  }
  return 1;
}

int16_t eScN(int16_t kind, char* buffer) {
  if (kind != kEscnClipboardLabel || buffer == nullptr) return 0;
  // Loaded aside first: a missing string leaves the caller's buffer as it was.
  char label[kEscnBufferSize];
  if (MENU_LoadString(kStrClipboardLabel, sizeof label, label) <= 0) return 0;
  std::memcpy(buffer, label, std::strlen(label) + 1);
  return 1;
}

int32_t eGeT() { return 0; }
int32_t eFiT() { return 0; }
int32_t eChT() { return 0; }
int32_t eScB() { return 0; }
int32_t eCtC() { return 0; }
void eReg() {}
void ePal() {}
void eUpd() {}
void eIBm() {}
void eWwM() {}
void eCaT() {}
void eCUn() {}
void eMjM() {}
void eFrP() {}
void eCEd() {}
void eCMn() {}
