// The proper-name module stand-in ('Xprs'): the English module announces each open
// dictionary of its kind to this module's ifDL(-500, 1, XprsDictParams*) and withdraws it
// with ifDL(-500, 0, null). The parameters live on the caller's stack, so each one is
// copied here; tests read the copies with XprsTest_Notice. Calls are recorded in the
// engine's call log ("Xprs.ifDL ..."); other codes answer "Xprs.ifDL.<code>" lines, else 0.
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/english_module.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

namespace {

// One notice: an announcement with its parameters, or a withdrawal.
struct Notice {
  bool announced;
  XprsDictParams params;
};

std::mutex g_lock;
std::vector<Notice> g_notices;

}  // namespace

extern "C" STANDIN_API intptr_t ifDL(int16_t code, int32_t argument, intptr_t third) {
  std::string line = "Xprs.ifDL " + std::to_string(code) + " " + std::to_string(argument);
  if (code == kXprsDictionaryNotice) {
    const auto* params = reinterpret_cast<const XprsDictParams*>(third);
    Notice n{argument == 1 && params != nullptr, XprsDictParams{}};
    if (n.announced) {
      n.params = *params;
      line += " index=" + std::to_string(params->index);
    }
    engine_standin::LogCall(line);
    std::lock_guard<std::mutex> hold(g_lock);
    g_notices.push_back(n);
    return 0;
  }
  return engine_standin::CallSelector("Xprs.ifDL", code, line).value;
}

// Test API: notice `index` (from 0) into *params; 1 an announcement, 0 a withdrawal, -1 no
// such notice.
extern "C" STANDIN_API int32_t XprsTest_Notice(int32_t index, XprsDictParams* params) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (index < 0 || size_t(index) >= g_notices.size()) return -1;
  if (params != nullptr) *params = g_notices[size_t(index)].params;
  return g_notices[size_t(index)].announced ? 1 : 0;
}

// Test API: forgets every notice.
extern "C" STANDIN_API void XprsTest_Reset() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_notices.clear();
}
