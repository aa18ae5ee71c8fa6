// Finding the engine library of an installation folder by the version blocks of its
// libraries.
#include <cstring>

#include "menuhost/ascii_text.h"
#include "menuhost/installations.h"
#include "platform/loader/version_block.h"
#include "platform/system/sys_error.h"
#include "platform/system/sys_path.h"

namespace {

// Reaches KeepEngine through the listing's user pointer; found latches once a library identifies
// as the engine, and record receives what VER_IsEngineModule reports.
struct SearchState {
  const SysPath* folder;
  InstallationRecord* record;
  bool found;
};

bool HasDllExtension(const char* name) {
  // strrchr takes the last dot, so "a.dll.bak" is refused.
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr && menuhost::AsciiCompareNoCase(dot, ".dll") == 0;
}

// Returns 1 to keep name in the listing; before the engine is found, only a name that
// VER_IsEngineModule accepts is kept, so the first kept name is the engine.
int16_t KeepEngine(const char* name, void* user) {
  SearchState* s = static_cast<SearchState*>(user);
  if (s->found) return 1;  // the listing keeps the engine and every later name
  if (!HasDllExtension(name)) return 0;
  // The version block is read from the folder joined with name; the clone is freed on each call,
  // whether or not it matched.
  SysPath* path = PATH_Clone(s->folder);
  if (path == nullptr) return 0;
  if (PATH_Append(path, name) == 0 &&
      VER_IsEngineModule(path, &s->record->version, &s->record->kind, s->record->productName,
                         sizeof s->record->productName))
    s->found = true;
  PATH_Free(path);
  return s->found ? 1 : 0;
}

}  // namespace

int32_t CFG_FindEngineFile(const SysPath* folder, char* fileName, InstallationRecord* record) {
  // fileName is emptied before any check, so each failure leaves an empty name when the buffer
  // exists.
  if (fileName != nullptr) fileName[0] = '\0';
  if (folder == nullptr || fileName == nullptr || record == nullptr) return kSysFileNotFound;
  SearchState state{folder, record, false};
  SysNameList* names = nullptr;
  if (PATH_ListDirectory(folder, &names, &KeepEngine, &state) != 0) return kSysFileNotFound;
  int32_t result = kSysFileNotFound;
  // Item 0 is the engine's name when one was kept; a null item, or a name that CopyField cannot
  // fit in kEngineFileNameSize, leaves kSysFileNotFound.
  const char* first = SYS_NameListItem(names, 0);
  if (first != nullptr && menuhost::CopyField(fileName, kEngineFileNameSize, first))
    result = kSysOk;
  SYS_NameListFree(names);
  return result;
}
