// An engine of the product menu tests: the menu-command entries record their calls; the
// title bitmaps are its resources.
#include <cstdint>
#include <string>

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string g_log;
int32_t g_keyTaken = 0;
}  // namespace

FIXTURE_EXPORT int32_t meXR(int32_t document, int32_t high, int32_t low) {
  g_log += "meXR " + std::to_string(document) + " " + std::to_string(high) + " " +
           std::to_string(low) + ";";
  return 0;
}

FIXTURE_EXPORT int32_t bpXR(int32_t document, int32_t key) {
  g_log += "bpXR " + std::to_string(document) + " " + std::to_string(key) + ";";
  return g_keyTaken;
}

FIXTURE_EXPORT int32_t RebuildScopeMenus(int32_t kind) {
  g_log += "RebuildScopeMenus " + std::to_string(kind) + ";";
  return 1;
}

// Test access: the calls so far (cleared by the reset) and bpXR's answer.
FIXTURE_EXPORT const char* MenuEngineLog() { return g_log.c_str(); }
FIXTURE_EXPORT void MenuEngineReset(int32_t keyTaken) {
  g_log.clear();
  g_keyTaken = keyTaken;
}
