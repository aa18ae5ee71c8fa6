/*
 * Loads shared libraries named by a SysPath with dlopen and keeps each in a tagged SysLibrary that
 * holds the handle and its own copy of the path. Symbol look-ups accept only addresses defined by
 * the library itself; when a name is not found they retry with a decorated name such as _Foo@12
 * stripped to Foo. The tag is set only once loading has fully succeeded, and every call that takes
 * a SysLibrary checks it first.
 */
#include "platform/system/sys_library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/system/sys_path_native.h"

namespace {

bool Valid(const SysLibrary* l) { return l != nullptr && SysTagOk(l->version); }

// The address of a name the library itself exports. A handle's look-up also searches the
// libraries it depends on (the C library ...); what they define is not this library's export.
void* OwnSymbol(void* handle, const char* name) {
  void* address = dlsym(handle, name);
  if (address == nullptr) return nullptr;
  link_map* own = nullptr;
  // The handle's own link map names the library; dladdr1 below gives the map of the object that
  // holds the address, and only when both are the same is the address this library's.
  if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return nullptr;
  Dl_info info;
  link_map* holder = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 ||
      holder != own) {
    return nullptr;
  }
  return address;
}

bool AllDigits(const char* s, size_t n) {
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

}  // namespace

// Strips a decoration: the text after the last '@' must be all digits, and one leading '_' or '@'
// is dropped. For example, _Foo@12 gives Foo (n = 3, needing a size of 4) and @Bar@8 gives Bar,
// while Foo@ and @8 give false and leave plain untouched.
bool DLIB_UndecorateName(const char* name, char* plain, int32_t size) {
  if (name == nullptr || plain == nullptr || size <= 0) return false;
  const char* at = std::strrchr(name, '@');
  if (at == nullptr || !AllDigits(at + 1, std::strlen(at + 1))) return false;
  const char* start = name;
  if (*start == '_' || *start == '@') ++start;  // stdcall's underscore, fastcall's '@'
  if (start >= at) return false;
  size_t n = static_cast<size_t>(at - start);
  if (n + 1 > static_cast<size_t>(size)) return false;
  std::memcpy(plain, start, n);
  plain[n] = 0;
  return true;
}

SysLibrary* DLIB_Load(const SysPath* path) {
  if (path == nullptr || !SysTagOk(path->version)) return nullptr;
  std::string native;
  if (PATH_ToNative(path, &native) != kSysOk) return nullptr;
  // A name without a folder would send the loader searching the system's library paths.
  if (native.find('/') == std::string::npos) native = "./" + native;
  auto* library = new (std::nothrow) SysLibrary;
  if (library == nullptr) return nullptr;
  // The path is cloned before dlopen, and each failure frees what was made so far, so no
  // half-built record is ever returned.
  library->path = PATH_Clone(path);
  if (library->path == nullptr) {
    delete library;
    return nullptr;
  }
  // RTLD_NOW makes unresolved references fail the load here rather than at first use; RTLD_LOCAL
  // keeps this library's symbols out of the look-ups of libraries loaded later.
  library->handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library->handle == nullptr) {
    PATH_Free(library->path);
    delete library;
    return nullptr;
  }
  // Set last, so only a fully built record passes Valid.
  library->version = kSysVersionTag;
  return library;
}

void DLIB_Unload(SysLibrary* library) {
  if (!Valid(library)) return;
  dlclose(library->handle);
  PATH_Free(library->path);
  library->version = 0;
  delete library;
}

void* DLIB_GetSymbol(SysLibrary* library, const char* name) {
  if (!Valid(library) || name == nullptr) return nullptr;
  void* address = OwnSymbol(library->handle, name);
  if (address != nullptr) return address;
  char plain[256];
  // plain holds 255 characters and a terminator, so a longer undecorated name is never tried.
  if (!DLIB_UndecorateName(name, plain, sizeof plain)) return nullptr;
  return OwnSymbol(library->handle, plain);
}

// Takes a raw dlopen handle, such as DLIB_GetHandle returns, so there is no tag to check.
void* DLIB_GetModuleSymbol(void* module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  void* address = OwnSymbol(module, name);
  if (address != nullptr) return address;
  char plain[256];
  if (!DLIB_UndecorateName(name, plain, sizeof plain)) return nullptr;
  return OwnSymbol(module, plain);
}

SysPath* DLIB_GetPath(const SysLibrary* library) {
  if (!Valid(library)) return nullptr;
  // A new copy owned by the caller; it stays valid after DLIB_Unload frees the library's own.
  return PATH_Clone(library->path);
}

void* DLIB_GetHandle(const SysLibrary* library) {
  if (!Valid(library)) return nullptr;
  return library->handle;
}
