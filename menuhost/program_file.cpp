/*
 * Finds the running program's file through /proc/self/exe and gives it in the forms the menu host
 * uses: the module file name as Windows-1252 text, a cached path object, and the process's own
 * dlopen handle. MENU_ProgramPath builds on MENU_GetModuleFileName and keeps its result in
 * gProgramPath until MENU_FreeProgramPath drops it.
 */
#include "menuhost/program_file.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"

namespace {
SysPath* gProgramPath = nullptr;

std::string ProgramFile() {
  char native[PATH_MAX];
  // readlink writes no terminator, so the returned length builds the string; on -1 or 0 the name
  // is empty.
  const ssize_t n = readlink("/proc/self/exe", native, sizeof native - 1);
  return n > 0 ? std::string(native, static_cast<size_t>(n)) : std::string();
}
}  // namespace

std::string MENU_ProgramFolderRefused() { return PATH_NativeNameWithBackslash(ProgramFile()); }

int32_t MENU_GetModuleFileName(char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  const std::string native = ProgramFile();
  if (native.empty()) return 0;
  // Never split a name: the configuration, hook library and editor are taken beside it.
  SysPath* path = PATH_FromNative(native.c_str());
  if (path == nullptr) return 0;
  char utf8[1024];
  int32_t r = PATH_ToUtf8(path, utf8, sizeof utf8);
  PATH_Free(path);
  if (r != 0) return 0;
  // The Windows-1252 form is never longer than the UTF-8 one.
  if (TXT_Utf8ToCp1252(utf8, utf8) != 0) return 0;
  size_t len = std::strlen(utf8);
  // The terminator must fit too: with size 10, a 9-byte name is copied and a 10-byte one gives 0.
  if (len + 1 > static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, utf8, len + 1);
  return static_cast<int32_t>(len);
}

const SysPath* MENU_ProgramPath() {
  // Only a made path is kept; a failure leaves gProgramPath null, so the next call tries again.
  if (gProgramPath != nullptr) return gProgramPath;
  char ansi[512];
  if (MENU_GetModuleFileName(ansi, sizeof ansi) == 0) return nullptr;
  char utf8[1024];
  if (TXT_Cp1252ToUtf8(ansi, utf8, sizeof utf8) != 0) return nullptr;
  gProgramPath = PATH_FromUtf8(utf8);
  return gProgramPath;
}

void MENU_FreeProgramPath() {
  PATH_Free(gProgramPath);
  gProgramPath = nullptr;
}

void* MENU_ProgramInstance() {
  // The static local takes the handle once, on the first call.
  static void* instance = dlopen(nullptr, RTLD_LAZY);
  return instance;
}
