// An adapter of the integration tests: IA keeps a copy of the record and of its texts, and
// answers what MAILSIM_FAKE_IA_ANSWER says (0 without it).
#include <cstdlib>
#include <string>

#include "standins/hosts/mailsim/testdata/fake_adapter.h"

namespace {
FakeSeen g_seen;
}

extern "C" __attribute__((visibility("default"))) int16_t IA(EngineRecord* record) {
  ++g_seen.calls;
  g_seen.record = *record;
  if (record->integrator != nullptr) g_seen.integrator = *record->integrator;
  g_seen.adaptersFolder = record->adaptersFolder != nullptr ? record->adaptersFolder : "";
  if (record->installations != nullptr && record->selectedIndex < record->installCount) {
    const InstallationInfo& info = record->installations[record->selectedIndex];
    g_seen.folder = info.folder;
    g_seen.installationAdapters = info.adaptersFolder;
    g_seen.productName = info.productName;
  }
  const char* answer = std::getenv("MAILSIM_FAKE_IA_ANSWER");
  return static_cast<int16_t>(answer != nullptr ? std::atoi(answer) : 0);
}

extern "C" __attribute__((visibility("default"))) const FakeSeen* FakeAdapterSeen() {
  return &g_seen;
}
