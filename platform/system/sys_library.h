// Loaded dynamic libraries. Libraries are loaded privately (their symbols never serve other
// libraries), so modules exporting the same names live side by side. A decorated name such
// as _Entry@16 finds the plain export Entry.
#pragma once
#include <cstdint>

#include "platform/system/sys_path.h"

struct SysLibrary {
  uint32_t version;  // kSysVersionTag
  void* handle;
  SysPath* path;  // copy of the file it was loaded from
};

// NULL for a NULL or bad path, a failed load or no memory.
SysLibrary* DLIB_Load(const SysPath* path);
// Frees the library and the record; NULL and bad tags are ignored.
void DLIB_Unload(SysLibrary* library);
// The address of an export; NULL for NULL arguments, a bad tag or a missing export.
void* DLIB_GetSymbol(SysLibrary* library, const char* name);
// The same by a module handle (DLIB_GetHandle's, or DLIB_GetAddressModule's); NULL for a
// NULL handle or a missing export.
void* DLIB_GetModuleSymbol(void* module, const char* name);
// A new copy of the library's path (NULL for a bad object).
SysPath* DLIB_GetPath(const SysLibrary* library);
void* DLIB_GetHandle(const SysLibrary* library);
// The plain name a decorated one stands for: _Name@16, Name@16 and @Name@8 give Name;
// false when the name is not decorated.
bool DLIB_UndecorateName(const char* name, char* plain, int32_t size);
