#include "platform/system/sys_module_name.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"

namespace {

std::string ProgramFile() {
  char native[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", native, sizeof native - 1);
  if (n <= 0) return std::string();
  return std::string(native, static_cast<size_t>(n));
}

// The file of a handle: the program's own handle has an empty name in its link map.
std::string HandleFile(void* module) {
  if (module == nullptr) return ProgramFile();
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return std::string();
  if (map->l_name == nullptr || map->l_name[0] == 0) return ProgramFile();
  return map->l_name;
}

std::string AddressFile(const void* address) {
  Dl_info info;
  link_map* map = nullptr;
  if (address == nullptr ||
      dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return std::string();
  }
  if (map->l_name == nullptr || map->l_name[0] == 0) return ProgramFile();
  return map->l_name;
}

SysPath* PathOf(const std::string& native) {
  if (native.empty()) return nullptr;
  char resolved[PATH_MAX];
  // A library loaded through a relative name is reported by that name.
  const char* name = realpath(native.c_str(), resolved) != nullptr ? resolved : native.c_str();
  return PATH_FromNative(name);
}

int32_t AnsiOf(SysPath* path, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) {
    PATH_Free(path);
    return 0;
  }
  buffer[0] = 0;
  if (path == nullptr) return 0;
  std::string utf8(PATH_MAX * 4, '\0');
  int32_t r = PATH_ToUtf8(path, utf8.data(), static_cast<int32_t>(utf8.size()));
  PATH_Free(path);
  if (r != 0) return 0;
  // The Windows-1252 form is never longer than the UTF-8 one.
  if (TXT_Utf8ToCp1252(utf8.data(), utf8.data()) != 0) return 0;
  size_t len = std::strlen(utf8.c_str());
  if (len + 1 > static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, utf8.c_str(), len + 1);
  return static_cast<int32_t>(len);
}

}  // namespace

SysPath* DLIB_GetModulePath(void* module) { return PathOf(HandleFile(module)); }
SysPath* DLIB_GetAddressModulePath(const void* address) { return PathOf(AddressFile(address)); }

int32_t DLIB_GetModuleFileName(void* module, char* buffer, int32_t size) {
  return AnsiOf(DLIB_GetModulePath(module), buffer, size);
}

int32_t DLIB_GetAddressModuleFileName(const void* address, char* buffer, int32_t size) {
  return AnsiOf(DLIB_GetAddressModulePath(address), buffer, size);
}

void* DLIB_GetAddressModule(const void* address) {
  Dl_info info;
  link_map* map = nullptr;
  if (address == nullptr ||
      dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return nullptr;
  }
  const bool program = map->l_name == nullptr || map->l_name[0] == 0;
  void* handle = dlopen(program ? nullptr : map->l_name, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  // NOLOAD still counts a reference: give it back, the module stays as loaded as it was.
  dlclose(handle);
  return handle;
}

void* DLIB_FindLoadedModule(const SysPath* path) {
  std::string native;
  if (PATH_ToNative(path, &native) != 0 || native.empty()) return nullptr;
  void* handle = dlopen(native.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return nullptr;
  dlclose(handle);  // NOLOAD counted a reference: the module stays as loaded as it was
  return handle;
}
