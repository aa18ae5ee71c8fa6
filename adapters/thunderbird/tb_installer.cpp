// The extension installer: version ranges of install.rdf, the default profile of
// profiles.ini and the pointer file.
#include "adapters/thunderbird/tb_installer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/loader/version_block.h"
#include "platform/system/sys_file.h"
#include "platform/system/sys_module_name.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"
#include "standins/kernel/kernel.h"
#include "standins/winsys/winsys_shell.h"

namespace {

constexpr size_t kMaxPath = 1024;
// The present pointer file is compared on at most this many bytes.
constexpr int64_t kPointerReadMax = 2047;
// The new pointer is written as "<pointer><suffix>" before it replaces the old one.
constexpr char kPointerSaveSuffix[] = ".new";
// Replacements by other installers seen while waiting for the lock before giving up.
constexpr int kPointerLockAttempts = 8;
constexpr char kRdfFileName[] = "install.rdf";
constexpr char kMinVersionTag[] = "<em:minVersion>";
constexpr char kMaxVersionTag[] = "<em:maxVersion>";
constexpr char kProfilesFile[] = "\\Thunderbird\\profiles.ini";
constexpr char kExtensionsFolder[] = "extensions";
constexpr char kProfilePrefix[] = "Profile";
constexpr size_t kProductVersionMsOffset = 16;
constexpr uint32_t kMbOk = 0;

struct PathDeleter {
  void operator()(SysPath* p) const { PATH_Free(p); }
};
using PathPtr = std::unique_ptr<SysPath, PathDeleter>;

struct FileCloser {
  void operator()(SysFile* f) const {
    FILE_Unlock(f);
    FILE_Close(f);
  }
};
using FilePtr = std::unique_ptr<SysFile, FileCloser>;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool StartsWithFolded(const char* text, const char* prefix) {
  for (; *prefix != 0; ++text, ++prefix) {
    if (Lower(*text) != Lower(*prefix)) return false;
  }
  return true;
}

// A whole small file as bytes; false when it cannot be opened or read.
bool ReadWhole(const SysPath* path, std::string* out) {
  SysFile* file = nullptr;
  if (FILE_Open(&file, path, kSysFileRead) != 0) return false;
  int64_t size = 0;
  bool ok = FILE_GetSize(file, &size) == 0 && size >= 0 && size < (int64_t(1) << 24);
  if (ok) {
    out->resize(size_t(size));
    int64_t count = size;
    ok = size == 0 || (FILE_Read(file, out->data(), &count) == 0);
    if (ok) out->resize(size_t(count));
  }
  FILE_Close(file);
  return ok;
}

// The GetPrivateProfileInt reading of a value: optional sign, leading digits.
long ProfileInt(const char* section, const char* key, const std::string& nativeIni) {
  char value[64];
  kernel::GetPrivateProfileString(section, key, "0", value, sizeof value, nativeIni.c_str());
  return std::strtol(value, nullptr, 10);
}

std::string AnsiToUtf8(const char* ansi) {
  std::string out(std::strlen(ansi) * 3 + 1, '\0');
  if (TXT_Cp1252ToUtf8Z(ansi, out.data(), int32_t(out.size())) != 0) return {};
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string LoadText(void* module, uint32_t id) {
  char text[512] = "";
  winsys::LoadString(module, id, text, sizeof text);
  return text;
}

void ShowMessage(void* module, uint32_t id, const char* first, const char* second) {
  const std::string format = LoadText(module, id);
  const std::string caption = LoadText(module, kTbStrCaption);
  char text[1024];
  // The strings are ours: their only conversions are the %s the callers fill.
  std::snprintf(text, sizeof text, format.c_str(), first, second);
  winsys::MessageBox(0, text, caption.c_str(), kMbOk);
}

// The extensions folder of the default profile, "/" made "\"; empty when none, and when the
// profile's path is refused (*refused then true: TB_ReadProfilePath's -1).
std::string FindProfileExtensions(const std::string& iniPath, const std::string& nativeIni,
                                  bool* refused) {
  char sections[8192];
  const uint32_t length = kernel::GetPrivateProfileString(nullptr, nullptr, "", sections,
                                                          sizeof sections, nativeIni.c_str());
  char path[kMaxPath];
  std::string found;
  *refused = false;
  // The first section with a path gives the folder; one whose path is refused gives none.
  auto read = [&](const char* section) {
    const int32_t answer = TB_ReadProfilePath(section, path, sizeof path, iniPath.c_str());
    if (answer == 1) found = path;
    if (answer < 0) *refused = true;
    return answer != 0;
  };
  for (uint32_t at = 0; at < length;) {
    const char* name = sections + at;
    at += uint32_t(std::strlen(name)) + 1;
    if (!StartsWithFolded(name, kProfilePrefix)) continue;
    if (ProfileInt(name, "Default", nativeIni) == 0) continue;
    if (read(name)) break;
  }
  if (found.empty() && !*refused) {
    for (const char* fallback : {"Profile0", "Profile"}) {
      if (read(fallback)) break;
    }
  }
  for (char& c : found) {
    if (c == '/') c = '\\';
  }
  return found;
}

std::string DoubleBackslashes(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

}  // namespace

uint32_t TB_ParseRdfVersion(const char* text, const char* tag) {
  if (text == nullptr || tag == nullptr || *tag == 0) return 0;
  const char* at = std::strstr(text, tag);
  if (at == nullptr) return 0;
  at += std::strlen(tag);
  while (IsSpace(*at)) ++at;
  uint32_t major = 0;
  while (IsDigit(*at)) major = major * 10 + uint32_t(*at++ - '0');
  if (*at == '*') ++at;
  if (*at == '.') ++at;
  uint32_t minor = 0;
  while (IsDigit(*at)) minor = minor * 10 + uint32_t(*at++ - '0');
  if (*at == '*') minor = kTbAnyMinor;
  return ((major & 0xFFFF) << 16) | (minor & 0xFFFF);
}

uint32_t TB_GetHostVersion() {
  PathPtr program(DLIB_GetModulePath(nullptr));
  if (!program) return 0;
  VersionInfo* info = VER_Open(program.get());
  if (info == nullptr) return 0;
  uint32_t length = 0;
  const void* fixed = VER_QueryValue(info, "\\", &length);
  uint32_t version = 0;
  if (fixed != nullptr && length >= kProductVersionMsOffset + 4) {
    const auto* p = static_cast<const uint8_t*>(fixed) + kProductVersionMsOffset;
    version = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  VER_Close(info);
  return version;
}

int32_t TB_ChooseExtensionFolder(const char* folder, uint32_t hostVersion, char* name,
                                 size_t nameSize) {
  if (folder == nullptr || name == nullptr || nameSize == 0) return 0;
  PathPtr base(PATH_FromUtf8(folder));
  if (!base) return 0;
  SysNameList* list = nullptr;
  if (PATH_ListDirectory(base.get(), &list, nullptr, nullptr) != 0) return 0;
  uint32_t chosenMin = 0;
  uint32_t chosenMax = 0xFFFFFFFFu;
  std::string chosen;
  bool found = false;
  for (int32_t i = 0; i < SYS_NameListCount(list); ++i) {
    const char* entry = SYS_NameListItem(list, i);
    PathPtr rdf(PATH_Clone(base.get()));
    SysFileInfo info{};
    if (!rdf || PATH_Append(rdf.get(), entry) != 0 || PATH_GetInfo(rdf.get(), &info) != 0 ||
        info.kind != kSysKindFolder || PATH_Append(rdf.get(), kRdfFileName) != 0) {
      continue;
    }
    std::string text;
    if (!ReadWhole(rdf.get(), &text)) continue;
    const uint32_t min = TB_ParseRdfVersion(text.c_str(), kMinVersionTag);
    uint32_t max = TB_ParseRdfVersion(text.c_str(), kMaxVersionTag);
    if ((max >> 16) == 0) max = (kTbAnyMinor << 16) | (max & 0xFFFF);
    if (hostVersion < min || hostVersion > max) continue;
    if (min > chosenMin && max < chosenMax) {
      chosenMin = min;
      chosenMax = max;
      chosen = entry;
      found = true;
    }
  }
  SYS_NameListFree(list);
  if (!found) return 0;
  std::snprintf(name, nameSize, "%s", chosen.c_str());
  return 1;
}

int32_t TB_ReadProfilePath(const char* section, char* buffer, size_t size, const char* iniPath) {
  if (section == nullptr || buffer == nullptr || size == 0 || iniPath == nullptr) return 0;
  buffer[0] = 0;
  std::string nativeIni;
  if (PATH_NativeFromUtf8(iniPath, &nativeIni) != 0) return 0;
  char value[kMaxPath];
  kernel::GetPrivateProfileString(section, "Path", "", value, sizeof value, nativeIni.c_str());
  std::string path = value;
  if (path.empty()) return 0;
  const bool relative = ProfileInt(section, "IsRelative", nativeIni) != 0;
  if (!relative && path[0] == '/') {
    // A POSIX path keeps each of its names whole, or is refused.
    SysPath* posix = PATH_FromNative(path.c_str());
    if (posix == nullptr) return PATH_NativeRefusal(path).empty() ? 0 : -1;
    char model[kMaxPath];
    const int32_t named = PATH_ToUtf8(posix, model, sizeof model);
    PATH_Free(posix);
    if (named != 0) return 0;
    path = model;
  }
  if (relative) {
    const std::string ini = iniPath;
    const size_t slash = ini.find_last_of('\\');
    path = (slash == std::string::npos ? std::string() : ini.substr(0, slash + 1)) + path;
  }
  if (path.back() == '/' || path.back() == '\\') path.pop_back();
  path += "\\";
  path += kExtensionsFolder;
  if (path.size() + 1 > size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return 1;
}

int16_t TB_Install(const char* adaptersFolder, const char* baseName, uint32_t hostVersion,
                   void* stringModule) {
  if (adaptersFolder == nullptr || baseName == nullptr || *adaptersFolder == 0) return kTbFailed;
  std::unique_ptr<char, decltype(&std::free)> work(static_cast<char*>(std::malloc(kMaxPath)),
                                                   &std::free);
  if (!work) return kTbNoMemory;

  // 1. The extension versions folder: the record's folder (a final backslash added when it
  // lacks one), the adapter's base name, a backslash.
  std::string versions = AnsiToUtf8(adaptersFolder);
  if (versions.empty()) return kTbFailed;
  if (versions.back() != '\\') versions += '\\';
  versions += baseName;
  versions += '\\';

  // 2. The extension version that fits the host.
  if (hostVersion == 0) return kTbFailed;
  if (TB_ChooseExtensionFolder(versions.c_str(), hostVersion, work.get(), kMaxPath) != 1) {
    return kTbFailed;
  }
  const std::string chosen = work.get();

  // 3. The mail client's profiles.ini.
  PathPtr appData(PATH_SpecialFolder(kSysFolderAppData));
  if (!appData || PATH_ToUtf8(appData.get(), work.get(), kMaxPath) != 0) return kTbFailed;
  std::string iniPath = work.get();
  if (!iniPath.empty() && iniPath.back() == '\\') iniPath.pop_back();
  iniPath += kProfilesFile;
  std::string nativeIni;
  {
    PathPtr ini(PATH_FromUtf8(iniPath.c_str()));
    SysFile* probe = nullptr;
    if (!ini || FILE_Open(&probe, ini.get(), kSysFileRead) != 0) return kTbFailed;
    FILE_Close(probe);
  }
  if (PATH_NativeFromUtf8(iniPath.c_str(), &nativeIni) != 0) return kTbFailed;

  // 4. The default profile's extensions folder. One whose POSIX path would lead elsewhere in
  // the Windows model cannot be reached: said as for a folder that cannot be opened.
  bool refused = false;
  const std::string extensions = FindProfileExtensions(iniPath, nativeIni, &refused);
  if (refused) {
    ShowMessage(stringModule, kTbStrCannotAccessFolder, kExtensionsFolder, nullptr);
    return kTbFailed;
  }
  if (extensions.empty()) return kTbFailed;

  // 5. The folder, created when missing.
  PathPtr folder(PATH_FromUtf8(extensions.c_str()));
  SysFileInfo info{};
  if (folder && PATH_GetInfo(folder.get(), &info) != 0) PATH_CreateDirectories(folder.get());
  if (!folder || PATH_GetInfo(folder.get(), &info) != 0 || info.kind != kSysKindFolder) {
    ShowMessage(stringModule, kTbStrCannotAccessFolder, kExtensionsFolder, nullptr);
    return kTbFailed;
  }

  // 6. The pointer file, held alone while it is compared and written: another host
  // process installing at the same time waits for it. One that replaced the file while this
  // one waited leaves the lock on a file no longer at that name: the new one is taken then.
  PathPtr pointerPath(PATH_Clone(folder.get()));
  std::string pointerNative;
  if (!pointerPath || PATH_Append(pointerPath.get(), kTbExtensionId) != 0 ||
      PATH_ToNative(pointerPath.get(), &pointerNative) != 0) {
    ShowMessage(stringModule, kTbStrCannotOpenFile, kTbExtensionId, kExtensionsFolder);
    return kTbFailed;
  }
  FilePtr pointer;
  for (int attempt = 0; attempt < kPointerLockAttempts && !pointer; ++attempt) {
    SysFile* raw = nullptr;
    if (FILE_Open(&raw, pointerPath.get(), kSysFileRead | kSysFileWrite | kSysFileCreate) != 0) {
      ShowMessage(stringModule, kTbStrCannotOpenFile, kTbExtensionId, kExtensionsFolder);
      return kTbFailed;
    }
    if (FILE_Lock(raw) != 0) {
      FILE_Close(raw);
      ShowMessage(stringModule, kTbStrCannotOpenFile, kTbExtensionId, kExtensionsFolder);
      return kTbFailed;
    }
    struct stat held, named;
    if (fstat(raw->fd, &held) == 0 && stat(pointerNative.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      pointer.reset(raw);
    } else {
      FILE_Unlock(raw);
      FILE_Close(raw);
    }
  }
  if (!pointer) return kTbFailed;

  // 7. The new content.
  const std::string content = DoubleBackslashes(versions) + chosen;

  // 8. Kept when it already names that folder; the client compares names with their case,
  // so the comparison does too.
  std::string present(size_t(kPointerReadMax), '\0');
  int64_t count = kPointerReadMax;
  if (FILE_Read(pointer.get(), present.data(), &count) != 0) return kTbFailed;
  present.resize(size_t(count));
  if (present == content) return kTbInstalled;
  // The new content is written beside the pointer, which it then replaces in one step: a
  // failed write or a crash leaves the old pointer or the new one, never a cut one.
  PathPtr temp(PATH_Clone(pointerPath.get()));
  if (!temp || PATH_RemoveLast(temp.get()) != 0 ||
      PATH_Append(temp.get(), (std::string(kTbExtensionId) + kPointerSaveSuffix).c_str()) != 0)
    return kTbFailed;
  // Made private, with the pointer's owner, and written through the file its creation opened:
  // nothing put at that name meanwhile is written through, and the pointer's permissions,
  // given last, never keep its owner from writing it. A leftover of a save that was stopped
  // is removed first, whatever its permissions.
  SysFile* out = nullptr;
  int32_t made = PATH_CreateReplacement(temp.get(), pointerPath.get(), &out);
  if (made == kSysFileExists && PATH_DeleteFile(temp.get()) == 0)
    made = PATH_CreateReplacement(temp.get(), pointerPath.get(), &out);
  if (made != 0) return kTbFailed;
  int64_t written = int64_t(content.size());
  const bool whole =
      FILE_Write(out, content.data(), &written) == 0 && written == int64_t(content.size());
  if (!whole) {
    FILE_Close(out);
    PATH_DeleteFile(temp.get());
    return kTbFailed;
  }
  if (PATH_FinishReplacement(out, temp.get(), pointerPath.get()) != 0) {
    PATH_DeleteFile(temp.get());
    return kTbFailed;
  }
  return kTbInstalled;
}
