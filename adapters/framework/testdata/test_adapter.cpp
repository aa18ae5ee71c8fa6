// A small adapter module for the framework's tests: the framework compiled in, the adapters'
// bound names, its own eGDW, eCMn and eWwP, and an adapter side whose request answers come
// from a table the test sets (testdata/test_adapter.h).
#include "adapters/framework/testdata/test_adapter.h"

#include <map>
#include <mutex>
#include <vector>

#include "adapters/framework/adapter_open.h"
#include "adapters/framework/adapter_side.h"
#include "adapters/framework/boot_errors.h"
#include "adapters/framework/engine_gate.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/framework_test_adapter_bindings/bound_functions.h"
#include "adapters/framework/host_hooks.h"
#include "adapters/framework/product_menu.h"
#include "platform/system/export.h"
#include "platform/system/sys_module_name.h"

namespace {

std::mutex g_lock;
std::map<int32_t, intptr_t> g_answers;
std::vector<int32_t> g_calls;
int32_t g_lastCloseFlags = -1;
uint32_t g_existingWindow = 0;  // the one document request 8 lists, 0 for none

// The argument of request 8.
struct ExistingQuery {
  int32_t index;
  int32_t reserved[2];
  uint32_t window;
};

void Record(int32_t code) {
  std::lock_guard<std::mutex> lk(g_lock);
  g_calls.push_back(code);
}

intptr_t Request(int32_t code, intptr_t argument) {
  Record(code);
  if (code == kReqExistingDocuments && g_existingWindow != 0) {
    auto* query = reinterpret_cast<ExistingQuery*>(argument);
    query->window = query->index == 0 ? g_existingWindow : 0;
    return 1;
  }
  std::lock_guard<std::mutex> lk(g_lock);
  auto it = g_answers.find(code);
  return it != g_answers.end() ? it->second : 0;
}

int32_t CloseAdapter(int32_t flags) {
  Record(kTestCallClose);
  g_lastCloseFlags = flags;
  return ADAPT_Close(flags);
}

void* OwnModule() { return DLIB_GetAddressModule(reinterpret_cast<const void*>(&OwnModule)); }

__attribute__((constructor)) void Attach() {
  AdapterSideRecord side{};
  side.request = &Request;
  side.close = &CloseAdapter;
  ADAPT_ModuleEntry(&side, OwnModule(), kModuleAttach);
  ADAPT_SetEngineSlots(ADAPT_BOUND_ENGINE_SLOTS(bound));
}

__attribute__((destructor)) void Detach() {
  ADAPT_Close(kCloseHostGone);
  ADAPT_ModuleEntry(nullptr, OwnModule(), kModuleDetach);
}

}  // namespace

BREV_EXPORT intptr_t eGDW(intptr_t document) { return document; }

// Without flag 0x8000 the adapter shows the product menu with the flags as menu code.
BREV_EXPORT int32_t eCMn(int32_t flags, int32_t, int32_t, int32_t) {
  Record(kTestCallECMn);
  if ((flags & 0x8000) == 0) ADAPT_ShowProductMenu(static_cast<uint32_t>(flags & 0xFFFF));
  return 0;
}

BREV_EXPORT int16_t eWwP(int32_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                         int32_t* failed) {
  if (failed != nullptr) *failed = 0;
  return 0;
}

BREV_EXPORT void TestAdapter_SetExistingWindow(uint32_t window) { g_existingWindow = window; }

BREV_EXPORT void TestAdapter_SetAnswer(int32_t code, intptr_t answer) {
  std::lock_guard<std::mutex> lk(g_lock);
  g_answers[code] = answer;
}

BREV_EXPORT int32_t TestAdapter_Requests(int32_t* codes, int32_t max) {
  std::lock_guard<std::mutex> lk(g_lock);
  for (int32_t i = 0; i < max && i < int32_t(g_calls.size()); ++i) codes[i] = g_calls[i];
  return int32_t(g_calls.size());
}

// Forgets the recorded calls, the answers and the engine version the gate noted.
BREV_EXPORT void TestAdapter_Clear() {
  {
    std::lock_guard<std::mutex> lk(g_lock);
    g_calls.clear();
    g_answers.clear();
  }
  g_lastCloseFlags = -1;
  g_existingWindow = 0;
  ADAPT_ResetFeatureGate();
}

BREV_EXPORT int16_t TestAdapter_Open(AdapterOpenRecord* record, uint32_t options) {
  if (record != nullptr) ADAPT_InitErrorMessages(record->engineRecord);
  return ADAPT_Open(record, options);
}

BREV_EXPORT int32_t TestAdapter_Close(int32_t flags) { return ADAPT_Close(flags); }

BREV_EXPORT int32_t TestAdapter_State() { return FW().state; }

BREV_EXPORT uint32_t TestAdapter_Progress() { return ADAPT_OpenProgress(); }

BREV_EXPORT int32_t TestAdapter_LastCloseFlags() { return g_lastCloseFlags; }

BREV_EXPORT void TestAdapter_DeferClose(int32_t flags) { ADAPT_CloseWhenEngineReturns(flags); }

BREV_EXPORT void* TestAdapter_Module() { return OwnModule(); }

// The framework's hooks on this thread (InstalledHook bits) and its private window.
BREV_EXPORT int32_t TestAdapter_Hooks() { return ADAPT_HooksInstalled(); }

BREV_EXPORT uint32_t TestAdapter_PrivateWindow() { return FW().privateWindow; }
