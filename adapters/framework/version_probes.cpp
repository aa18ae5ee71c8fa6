/*
 * Answers version questions for the adapter: a library's version from its DllGetVersion or,
 * failing that, its file version; the Internet Explorer version from the registry; and the Windows
 * version and platform from GetVersionEx. The registry and Windows answers are kept in file-level
 * statics after the first read, and ADAPT_ResetVersionProbes clears both caches. A failed registry
 * read returns 0 without caching, so it is tried again, while a Windows read is cached whatever
 * its result.
 */
#include "adapters/framework/version_probes.h"

#include <cstring>
#include <string>

#include "adapters/framework/engine_gate.h"
#include "interfaces/dll_version.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_path.h"
#include "platform/text/text_convert.h"
#include "standins/kernel/kernel.h"
#include "standins/kernel/os_version.h"

namespace {

uint32_t g_ieVersion = 0;
bool g_windowsKnown = false;
uint32_t g_windowsVersion = 0;
int32_t g_windowsPlatform = 0;

// Reads "a.b.c" (digits only); false for anything else.
bool ParseThree(const char* text, uint32_t parts[3]) {
  const char* p = text;
  for (int i = 0; i < 3; ++i) {
    if (*p < '0' || *p > '9') return false;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<uint64_t>(*p - '0');
      // Refuses a part above 32 bits before it can wrap.
      if (v > 0xFFFFFFFFu) return false;
      ++p;
    }
    parts[i] = static_cast<uint32_t>(v);
    if (i < 2 && *p++ != '.') return false;
  }
  // A fourth part may follow a dot, so "6.0.2900.5512" yields 6, 0 and 2900.
  return *p == 0 || *p == '.';
}

}  // namespace

void ADAPT_ResetVersionProbes() {
  g_ieVersion = 0;
  g_windowsKnown = false;
}

// The CP-1252 name is turned into UTF-8 to load the library. Failing to convert or load gives 0.
uint16_t ADAPT_GetDllVersion(const char* fileName) {
  if (fileName == nullptr) return 0;
  char utf8[1024];
  if (TXT_Cp1252ToUtf8(fileName, utf8, sizeof utf8) != 0) return 0;
  SysPath* path = PATH_FromUtf8(utf8);
  SysLibrary* library = DLIB_Load(path);
  PATH_Free(path);
  if (library == nullptr) return 0;
  uint16_t answer = 0;
  auto get = reinterpret_cast<DllGetVersionFunction>(DLIB_GetSymbol(library, "DllGetVersion"));
  DllVersionInfo info{};
  // DllGetVersion may check the size against its record, as the fixture library does, and fail
  // without it.
  info.size = sizeof info;
  if (get != nullptr && get(&info) == 0) {
    // Major in the high byte and minor in the low: 5.2 gives 5*256+2 = 0x0502. Otherwise the high
    // 16 bits of the file version are used.
    answer = static_cast<uint16_t>(info.major * 256 + info.minor);
  } else {
    answer = static_cast<uint16_t>(ADAPT_GetFileVersion(fileName) >> 16);
  }
  DLIB_Unload(library);
  return answer;
}

uint32_t ADAPT_GetIEVersion() {
  if (g_ieVersion != 0) return g_ieVersion;
  kernel::RegKey key = 0;
  if (kernel::RegOpenKeyEx(kernel::kHKeyLocalMachine, "Software\\Microsoft\\Internet Explorer", 0,
                           0, &key) != kernel::kErrSuccess) {
    return 0;
  }
  char text[64] = {};
  // One byte is held back so the text stays zero-ended even when the value fills the buffer.
  uint32_t size = sizeof text - 1;
  uint32_t type = 0;
  const int32_t r = kernel::RegQueryValueEx(key, "Version", nullptr, &type,
                                            reinterpret_cast<uint8_t*>(text), &size);
  kernel::RegCloseKey(key);
  uint32_t parts[3];
  if (r != kernel::kErrSuccess || type != kernel::kRegSz || !ParseThree(text, parts)) return 0;
  // 6.0.2900 packs to 0x06000B54: major in the top byte, minor in the next, the third part in the
  // low 16 bits.
  g_ieVersion = (parts[0] & 0xFF) << 24 | (parts[1] & 0xFF) << 16 | (parts[2] & 0xFFFF);
  return g_ieVersion;
}

namespace {

uint32_t ReadWindowsVersion(int32_t* platform) {
  *platform = 0;
  kernel::OsVersionInfo info{};
  info.size = sizeof info;
  if (!kernel::GetVersionEx(&info)) return 0;
  // On the 9x platform only the build's low 16 bits are returned, and platform stays 0.
  if (info.platform == kernel::kPlatform9x) return info.build & 0xFFFF;
  if (info.platform != kernel::kPlatformNt) return 0;
  *platform = 1;
  const size_t length = strnlen(info.servicePack, sizeof info.servicePack);
  // The service pack is the text's last character taken as a digit, so text ending in "3" gives 3.
  uint32_t servicePack = length != 0 ? uint32_t(uint8_t(info.servicePack[length - 1] - '0')) : 0;
  if (info.major > 4 || (info.major == 4 && servicePack > 5)) {
    // The text no longer names the number alone: the extended record does.
    kernel::OsVersionInfoEx extended{};
    extended.base.size = sizeof extended;
    if (!kernel::GetVersionEx(&extended.base)) return 0;
    servicePack = extended.servicePackMajor;
  }
  // Major 5, minor 1 with service pack 2 packs to 0x05010002.
  return info.major << 24 | (info.minor & 0xFF) << 16 | (servicePack & 0xFFFF);
}

}  // namespace

uint32_t ADAPT_GetWindowsVersion(int32_t* platform) {
  // Whatever the first read gives, including 0, is kept until ADAPT_ResetVersionProbes.
  if (!g_windowsKnown) {
    g_windowsVersion = ReadWindowsVersion(&g_windowsPlatform);
    g_windowsKnown = true;
  }
  if (platform != nullptr) *platform = g_windowsPlatform;
  return g_windowsVersion;
}
