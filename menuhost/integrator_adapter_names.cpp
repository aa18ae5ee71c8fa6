// kGetStandardAdapter asked with an adapter's own file name, answered where the answers are
// switched on (the hook library that host processes load; never the menu host itself): the
// adapter is accepted with its registered flags when the published block lists it, refused
// otherwise.
#include <atomic>
#include <cstring>

#include "menuhost/integration_data.h"
#include "menuhost/integrator.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"

namespace {
std::atomic<bool> gAnswerFileNames{false};
}  // namespace

void INTEG_AnswerAdapterFileNames(bool on) { gAnswerFileNames = on; }

int32_t INTEG_AdapterByFileName(const IntegrationData* block, StandardAdapterRequest* request) {
  if (!gAnswerFileNames) return kIntegRecordTooOld;
  // The name arrives in Windows-1252; the block keeps UTF-8 names, compared as Windows
  // compares file names (without regard to case).
  char name[integ_layout::kAdapterFileNameSize * 3];
  if (TXT_Cp1252ToUtf8(request->name, name, sizeof name) != 0) return kIntegNoDataBlock;
  request->adapterFlags = kAdapterRefused;
  request->reserved = nullptr;
  const int32_t count = INTEG_AdapterCount(block);
  for (int32_t i = 0; i < count; ++i) {
    AdapterEntry entry;
    if (!INTEG_GetAdapter(block, i, &entry)) continue;
    if (entry.fileName[0] != '\0' && PATH_NamesEqualFolded(entry.fileName, name)) {
      request->adapterFlags = entry.adapterFlags;
      break;
    }
  }
  return kIntegOk;
}
