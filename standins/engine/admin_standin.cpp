// The network administration module stand-in: its entry "nlad" records the call and gives
// the test's scripted answer (standin_script.h); with 1239 it names the staged module.
#include <algorithm>
#include <cstring>
#include <string>

#include "interfaces/admin_module.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

extern "C" STANDIN_API int32_t nlad(LoaderRecord* record) {
  if (record == nullptr || record->size != int32_t(sizeof(LoaderRecord))) {
    engine_standin::LogCall("nlad bad-record");
    return 0;
  }
  engine_standin::Answer a = engine_standin::Call(
      "nlad", "nlad kind=" + std::to_string(record->kind) +
                  " engine=" + (record->engineName ? record->engineName : "(none)") +
                  " host=" + (record->hostData ? "yes" : "no"));
  if (a.value == kAdminStagedUpdate) {
    const size_t n = std::min(a.name.size(), sizeof record->stagedName - 1);
    std::memcpy(record->stagedName, a.name.data(), n);
    record->stagedName[n] = '\0';
  }
  return a.value;
}
