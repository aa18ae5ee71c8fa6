// The file a loaded module was loaded from: by its handle (a handle of DLIB_GetHandle, or
// NULL for the program), or by any address inside it. Answers in the two forms callers
// keep: a SysPath, and the Windows-1252 text of that path as the platform's module-name
// function gives it. Any thread.
#pragma once
#include <cstdint>

#include "platform/system/sys_path.h"

// A new path, NULL when the handle or address belongs to no loaded module or memory fails.
SysPath* DLIB_GetModulePath(void* module);
SysPath* DLIB_GetAddressModulePath(const void* address);
// The path as Windows-1252 text, zero-terminated; answers its length, 0 when it cannot be
// found, converted or does not fit into size bytes (the buffer is then empty).
int32_t DLIB_GetModuleFileName(void* module, char* buffer, int32_t size);
int32_t DLIB_GetAddressModuleFileName(const void* address, char* buffer, int32_t size);
// The handle of the module holding the address, without keeping a reference to it: valid
// as long as the module stays loaded; NULL when none holds it.
void* DLIB_GetAddressModule(const void* address);
// The handle of a module already loaded from that file (found as the platform's module-name
// look-up finds it), without keeping a reference: NULL when no loaded module came from it.
void* DLIB_FindLoadedModule(const SysPath* path);
