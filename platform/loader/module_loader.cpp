#include "platform/loader/module_loader.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/debug_trace.h"
#include "platform/system/fs_names.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"
#include "standins/resources/resource_format.h"
#include "standins/resources/resource_reader.h"
#include "standins/winsys/atom_table.h"

namespace {

// The administration module the last scan loaded, and its last answer.
SysLibrary* g_adminLibrary = nullptr;
int32_t g_adminResult = 0;

constexpr int32_t kMaxLoaderPath = 259;

#if defined(__x86_64__)
constexpr uint16_t kOwnMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kOwnMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kOwnMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kOwnMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kOwnMachine = EM_RISCV;
#else
#error "unknown machine"
#endif
constexpr uint8_t kOwnClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr uint8_t kOwnData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

int32_t WinErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return kLdrFileNotFound;
    case ENOTDIR: return kWinPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kWinAccessDenied;
    case ENOMEM: return kWinNotEnoughMemory;
    case EBUSY:
    case ETXTBSY: return kWinSharingViolation;
    case EEXIST: return kWinFileExists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kWinDiskFull;  // past the process's file-size limit, as past a quota
    case ENAMETOOLONG: return kWinFilenameExcedRange;
    default: return kWinGenFailure;
  }
}

// The same for a call that creates a file or folder: a missing component of its path is
// "path not found", as the platform's create calls report it, not a missing file.
int32_t WinErrorFromCreateErrno(int e) {
  return e == ENOENT ? kWinPathNotFound : WinErrorFromErrno(e);
}

bool EqualFolded(const std::string& a, const char* b) {
  return resources::EqualsNoCase(a.data(), a.size(), b, std::strlen(b));
}

// ANSI (Windows-1252) path of the system's path model -> POSIX path for the OS.
bool ToNative(const std::string& ansi, std::string* native) {
  if (ansi.empty()) return false;
  std::vector<char> utf8(ansi.size() * 3 + 1);
  if (TXT_Cp1252ToUtf8(ansi.c_str(), utf8.data(), int32_t(utf8.size())) != 0) return false;
  return PATH_NativeFromUtf8(utf8.data(), native) == kSysOk;
}

bool Utf8ToAnsi(const char* utf8, std::string* ansi) {
  std::vector<char> buf(std::strlen(utf8) + 1);
  if (TXT_Utf8ToCp1252(utf8, buf.data()) != 0) return false;
  *ansi = buf.data();
  return true;
}

std::string WithBackslash(std::string folder) {
  if (folder.empty() || folder.back() != '\\') folder.push_back('\\');
  return folder;
}

std::string LastComponent(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Splits a path at backslashes (empty components kept out).
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// A final name may only place the file inside the destination folder: a single plain
// component, or an absolute path below the destination. Anything else could make a staged
// update write elsewhere.
bool SafeComponent(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '\\' || c == '/' || c == ':' || c == '\0') return false;
  }
  return !EqualFolded(name, kStagingFolderName);
}

bool InsideFolder(const std::string& absolute, const std::string& folder) {
  const std::string dest = WithBackslash(folder);
  if (absolute.size() <= dest.size() ||
      !resources::EqualsNoCase(absolute.data(), dest.size(), dest.data(), dest.size())) {
    return false;
  }
  for (const std::string& part : Components(absolute.substr(dest.size()))) {
    if (!SafeComponent(part)) return false;
  }
  return absolute.find('/') == std::string::npos;
}

// The final path for a name inside destination, or false when the name is not acceptable.
bool FinalPath(const std::string& destFolder, const std::string& name, std::string* out) {
  if (LDR_IsAbsolutePath(name.c_str())) {
    if (!InsideFolder(name, destFolder)) return false;
    *out = name;
    return true;
  }
  if (!SafeComponent(name)) return false;
  *out = WithBackslash(destFolder) + name;
  return true;
}

bool NativeStat(const std::string& ansi, struct stat* st) {
  std::string native;
  return ToNative(ansi, &native) && ::stat(native.c_str(), st) == 0;
}

// Reads a whole small file; false when it cannot be read.
bool ReadSmallFile(const std::string& native, size_t limit, std::string* out, bool* tooBig) {
  *tooBig = false;
  // Non-blocking: a pipe in the file's place must not hold the caller; only files are read.
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  if (uint64_t(st.st_size) >= limit) {
    *tooBig = true;
    ::close(fd);
    return false;
  }
  out->assign(size_t(st.st_size), '\0');
  size_t done = 0;
  while (done < out->size()) {
    ssize_t n = ::read(fd, out->data() + done, out->size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  return done == out->size();
}

// Writes bytes into a new file (replacing one only when replace is set). 0 or a Windows code.
int32_t WriteNewFile(const std::string& native, const std::string& bytes, bool replace) {
  // Non-blocking: a pipe in the file's place fails at once instead of waiting for a reader.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (replace ? O_TRUNC : O_EXCL);
  int fd = ::open(native.c_str(), flags, 0644);
  if (fd < 0) return WinErrorFromCreateErrno(errno);
  size_t done = 0;
  int32_t r = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      r = WinErrorFromErrno(n < 0 ? errno : EIO);
      break;
    }
    done += size_t(n);
  }
  if (::close(fd) != 0 && r == 0) r = WinErrorFromErrno(errno);
  return r;
}

// Puts the folder's entries of path on disk. 0 or a Windows code.
int32_t SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return WinErrorFromErrno(errno);
  int32_t r = ::fsync(fd) == 0 ? 0 : WinErrorFromErrno(errno);
  ::close(fd);
  return r;
}

// Copies a file over target: written beside it, put on disk, then renamed over it and the
// folder's entry put on disk, so that a library in use keeps its old image and the target is
// never half written, whatever fails or stops the process. 0 or a Windows code.
int32_t CopyReplacing(const std::string& sourceNative, const std::string& targetNative) {
  int in = ::open(sourceNative.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return WinErrorFromErrno(errno);
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return kLdrFileNotFound;
  }
  // A leftover of an interrupted copy goes first; a link at that name is never followed.
  const std::string temp = targetNative + ".ldr-new";
  ::unlink(temp.c_str());
  int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return WinErrorFromCreateErrno(e);
  }
  int32_t r = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      r = WinErrorFromErrno(errno);
      break;
    }
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, size_t(n - off));
      if (w <= 0) {
        r = WinErrorFromErrno(w < 0 ? errno : EIO);
        break;
      }
      off += w;
    }
    if (r != 0) break;
  }
  ::close(in);
  if (r == 0 && ::fsync(out) != 0) r = WinErrorFromErrno(errno);
  if (::close(out) != 0 && r == 0) r = WinErrorFromErrno(errno);
  if (r == 0 && ::rename(temp.c_str(), targetNative.c_str()) != 0) r = WinErrorFromErrno(errno);
  if (r != 0) {
    ::unlink(temp.c_str());
    return r;
  }
  return SyncFolderOf(targetNative);
}

std::string AnsiToOem(const std::string& ansi) {
  std::string oem = ansi;
  for (char& c : oem) c = char(FS_AnsiToOemByte(uint8_t(c)));
  return oem;
}

std::string OemToAnsi(const std::string& oem) {
  std::string ansi = oem;
  for (char& c : ansi) c = char(FS_OemToAnsiByte(uint8_t(c)));
  return ansi;
}

struct ListFilter {
  std::string suffix;  // compared without regard to case at the end of each name
};

int16_t KeepModuleName(const char* name, void* userData) {
  const auto* f = static_cast<const ListFilter*>(userData);
  const size_t n = std::strlen(name);
  // Names starting with a dot are hidden files; the scan only takes plain files.
  if (name[0] == '.' || n < f->suffix.size()) return 0;
  return resources::EqualsNoCase(name + n - f->suffix.size(), f->suffix.size(), f->suffix.data(),
                                 f->suffix.size())
             ? 1
             : 0;
}

// InternalName and packed version of a native file (already known to be one of ours).
bool InternalNameOfNative(const std::string& native, char* name, int32_t size, uint32_t* version) {
  // Version blocks are always read with the ANSI setting, which is restored afterwards.
  struct AnsiForQuery {
    bool oem = FS_AreFileApisOem();
    AnsiForQuery() { FS_SetFileApisToOem(false); }
    ~AnsiForQuery() { FS_SetFileApisToOem(oem); }
  } ansi;
  const uint32_t blockSize = resources::GetFileVersionInfoSize(native);
  if (blockSize == 0) return false;
  std::vector<uint8_t> block(blockSize);
  if (!resources::GetFileVersionInfo(native, blockSize, block.data())) return false;
  if (version != nullptr) {
    *version = 0;
    const void* fixed;
    uint32_t len;
    if (resources::QueryVersionValue(block.data(), "\\", &fixed, &len) && len >= 52) {
      const resources::FixedFileInfo f = resources::DecodeFixedInfo(fixed);
      const uint32_t high = ((f.fileVersionMS >> 16) * 256 + (f.fileVersionMS & 0xFFFF)) & 0xFFFF;
      *version = high << 16 | (f.fileVersionLS >> 16);
    }
  }
  const void* value;
  uint32_t len;
  if (!resources::QueryVersionValue(block.data(), "\\StringFileInfo\\040C04E4\\InternalName",
                                    &value, &len)) {
    return false;
  }
  if (name != nullptr && size > 0) {
    const size_t n = strnlen(static_cast<const char*>(value), size_t(size) - 1);
    std::memcpy(name, value, n);
    name[n] = '\0';
  }
  return true;
}

bool IsOwnImageNative(const std::string& native) {
  // Non-blocking: a pipe named like a module must not hold the scan.
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // The whole file header of our class must be there; a cut-off header is no image.
  constexpr size_t kHeaderSize = kOwnClass == ELFCLASS64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  uint8_t h[kHeaderSize];
  ssize_t n = ::pread(fd, h, sizeof h, 0);
  struct stat st;
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular || n != ssize_t(sizeof h)) return false;
  if (std::memcmp(h, ELFMAG, SELFMAG) != 0 || h[EI_CLASS] != kOwnClass || h[EI_DATA] != kOwnData) {
    return false;
  }
  uint16_t type, machine;
  std::memcpy(&type, h + 16, 2);  // in the file's byte order, which is ours
  std::memcpy(&machine, h + 18, 2);
  return (type == ET_DYN || type == ET_EXEC) && machine == kOwnMachine;
}

}  // namespace

int32_t LDR_IsWin32Image(const char* file) {
  std::string native;
  if (file == nullptr || !ToNative(file, &native)) return 0;
  return IsOwnImageNative(native) ? 1 : 0;
}

int32_t LDR_GetInternalName(const char* file, char* name, int32_t size, uint32_t* version) {
  if (version != nullptr) *version = 0;
  std::string native;
  if (file == nullptr || !ToNative(file, &native) || !IsOwnImageNative(native)) return 0;
  return InternalNameOfNative(native, name, size, version) ? 1 : 0;
}

int32_t LDR_FindModules(const char* folder, const char* suffix, LoaderRecord* record,
                        int32_t engineNameSize) {
  if (folder == nullptr || suffix == nullptr || record == nullptr) return kSysIllegalArgument;
  record->adminResult = 0;
  record->adminModule = nullptr;
  bool engineFound = record->engineName == nullptr;
  if (!engineFound && engineNameSize > 0) record->engineName[0] = '\0';
  bool adminFound = false;
  int32_t result = kLdrFindOk;

  ListFilter filter{suffix[0] == '.' ? std::string(suffix) : std::string(".") + suffix};
  const std::string folderAnsi = WithBackslash(folder);
  std::string folderNative;
  if (!ToNative(folderAnsi, &folderNative)) return kLdrFindOk;
  SysPath* folderPath = PATH_FromNative(folderNative.c_str());
  SysNameList* names = nullptr;
  PATH_ListDirectory(folderPath, &names, KeepModuleName, &filter);
  PATH_Free(folderPath);

  for (int32_t i = 0; i < SYS_NameListCount(names) && !(adminFound && engineFound); ++i) {
    const char* utf8Name = SYS_NameListItem(names, i);
    const std::string native = folderNative + "/" + utf8Name;
    struct stat st;
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    char internal[256];
    uint32_t version = 0;
    if (!IsOwnImageNative(native) ||
        !InternalNameOfNative(native, internal, sizeof internal, &version)) {
      continue;
    }
    if (!adminFound && std::strcmp(internal, kAdminInternalName) == 0) {
      adminFound = true;
      SysPath* path = PATH_FromNative(native.c_str());
      SysLibrary* library = DLIB_Load(path);
      PATH_Free(path);
      if (library == nullptr) {
        DBG_Print("[LDR] administration module %s cannot be loaded", utf8Name);
        result = kLdrAdminNotLoaded;
      } else {
        LDR_FreeScannedModule();
        g_adminLibrary = library;
        record->adminModule = DLIB_GetHandle(library);
      }
      continue;
    }
    if (!engineFound && std::strcmp(internal, kEngineInternalName) == 0) {
      std::string ansiName;
      if (!Utf8ToAnsi(utf8Name, &ansiName) || engineNameSize <= 0 ||
          ansiName.size() + 1 > size_t(engineNameSize)) {
        DBG_Print("[LDR] engine %s skipped: its name does not fit", utf8Name);
        continue;
      }
      std::memcpy(record->engineName, ansiName.c_str(), ansiName.size() + 1);
      record->engineVersion = version;
      engineFound = true;
    }
  }
  SYS_NameListFree(names);
  return result;
}

int16_t LDR_ScanModules(const char* folder, LoaderRecord* record, int32_t engineNameSize) {
  if (LDR_FindModules(folder, ".dll", record, engineNameSize) != kLdrFindOk) {
    return kLdrScanFailed;
  }
  if (record->adminModule == nullptr || g_adminLibrary == nullptr) return kLdrScanOk;
  auto nlad = reinterpret_cast<NladEntry>(DLIB_GetSymbol(g_adminLibrary, "nlad"));
  if (nlad == nullptr) return kLdrScanOk;
  const int16_t answer = int16_t(nlad(record));
  g_adminResult = answer;
  switch (answer) {
    case kAdminNoNetworkPath:
    case kAdminInvalidPasswordName:
    case kAdminRequestAborted: return kLdrScanFailed;
    case kAdminStagedUpdate: return kLdrScanStagedUpdate;
    default: return kLdrScanOk;
  }
}

int32_t LDR_GetAdminResult() { return g_adminResult; }

void LDR_FreeScannedModule() {
  if (g_adminLibrary != nullptr) {
    DLIB_Unload(g_adminLibrary);
    g_adminLibrary = nullptr;
  }
}

void* LDR_FindAdminModule(const char* folder) {
  LoaderRecord record{};
  record.size = sizeof record;
  if (LDR_FindModules(folder, ".dll", &record, 0) != kLdrFindOk) return nullptr;
  return record.adminModule;
}

void* LDR_FindAdminModuleByAtom(uint16_t atom) {
  // Atom names hold at most 255 units; the folder text is ANSI like every loader path.
  char16_t name[512];
  if (winsys::GlobalGetAtomName(atom, name, int(std::size(name))) == 0) return nullptr;
  char folder[1024];
  if (TXT_Utf16ToCp1252Z(name, folder, int32_t(sizeof folder)) != kTxtDone) return nullptr;
  return LDR_FindAdminModule(folder);
}

int32_t LDR_InStagingFolder(const char* path, int32_t* isFolder) {
  if (isFolder != nullptr) *isFolder = 0;
  if (path == nullptr) return 0;
  const size_t n = std::strlen(path);
  if (n > size_t(kMaxLoaderPath)) return 0;
  const size_t nameLen = std::strlen(kStagingFolderName);
  size_t start = 0;
  while (start <= n) {
    size_t end = start;
    while (end < n && path[end] != '\\') ++end;
    if (end - start == nameLen &&
        resources::EqualsNoCase(path + start, nameLen, kStagingFolderName, nameLen)) {
      // It ends the path alone or with one trailing backslash.
      if (isFolder != nullptr) *isFolder = (end == n || end + 1 == n) ? 1 : 0;
      return 1;
    }
    start = end + 1;
  }
  return 0;
}

int32_t LDR_StagingFolderFor(const char* folder, char* output, int32_t size) {
  if (output == nullptr || size <= 0) return kLdrNoRoom;
  output[0] = '\0';
  if (folder == nullptr || folder[0] == '\0') return 0;
  int32_t isFolder = 0;
  std::string result;
  if (LDR_InStagingFolder(folder, &isFolder)) {
    if (!isFolder) return 0;
    result = WithBackslash(folder);
  } else {
    result = WithBackslash(folder) + kStagingFolderName;
  }
  if (result.size() + 1 > size_t(size)) return kLdrNoRoom;
  std::memcpy(output, result.c_str(), result.size() + 1);
  return int32_t(result.size());
}

int32_t LDR_IsAbsolutePath(const char* path) {
  if (path == nullptr) return 0;
  const unsigned char c = static_cast<unsigned char>(path[0]);
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (letter && path[1] == ':' && path[2] == '\\') return 1;
  return path[0] == '\\' && path[1] == '\\' && path[2] != '\\' && path[2] != '\0' ? 1 : 0;
}

int32_t LDR_FileExists(const char* path, int32_t* isFolder) {
  if (isFolder != nullptr) *isFolder = 0;
  struct stat st;
  if (path == nullptr || !NativeStat(path, &st)) return 0;
  if (isFolder != nullptr) *isFolder = S_ISDIR(st.st_mode) ? 1 : 0;
  return 1;
}

int32_t LDR_StageFile(const char* destFolder, const char* source, const char* finalName,
                      int32_t overwrite) {
  if (destFolder == nullptr || source == nullptr) return kLdrBadPathName;
  int32_t isFolder = 0;
  struct stat sourceStat;
  if (!LDR_FileExists(source, &isFolder) || isFolder || !NativeStat(source, &sourceStat) ||
      !S_ISREG(sourceStat.st_mode)) {
    return kLdrFileNotFound;
  }
  if (LDR_InStagingFolder(source, nullptr)) return kLdrBadPathName;
  char staging[1024];
  if (LDR_StagingFolderFor(destFolder, staging, sizeof staging) <= 0) return kLdrBadPathName;
  const std::string sourceText = source;
  if (sourceText.find('\\') == std::string::npos) return kLdrBadPathName;
  const std::string fileName = LastComponent(sourceText);
  if (fileName.empty()) return kLdrBadPathName;
  // Only a final name that apply will accept is staged.
  const bool wantsCompanion =
      finalName != nullptr && finalName[0] != '\0' &&
      !resources::EqualsNoCase(finalName, std::strlen(finalName), fileName.data(), fileName.size());
  std::string unused;
  if (wantsCompanion && !FinalPath(destFolder, finalName, &unused)) return kLdrBadPathName;

  std::string stagingNative, sourceNative;
  if (!ToNative(staging, &stagingNative) || !ToNative(sourceText, &sourceNative)) {
    return kWinPathNotFound;
  }
  if (::mkdir(stagingNative.c_str(), 0755) == 0) {
    // Its mode is the one asked for, whatever the umask: set through the folder just made.
    const int made = ::open(stagingNative.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (made >= 0 && ::fstat(made, &st) == 0 && st.st_uid == ::geteuid()) ::fchmod(made, 0755);
    if (made >= 0) ::close(made);
  } else if (errno != EEXIST) {
    return WinErrorFromCreateErrno(errno);
  }
  const std::string stagedNative = stagingNative + "/" + [&] {
    std::string utf8;
    std::vector<char> buf(fileName.size() * 3 + 1);
    if (TXT_Cp1252ToUtf8(fileName.c_str(), buf.data(), int32_t(buf.size())) == 0) utf8 = buf.data();
    return utf8;
  }();
  struct stat st;
  if (::stat(stagedNative.c_str(), &st) == 0 && !overwrite) return kLdrOk;
  int32_t r = CopyReplacing(sourceNative, stagedNative);
  if (r != 0) {
    DBG_Print("[LDR] staging %s failed: %d", source, r);
    return r;
  }
  if (!wantsCompanion) return kLdrOk;
  const std::string companion = stagedNative + kCompanionSuffix;
  const bool exists = ::stat(companion.c_str(), &st) == 0;
  if (exists && !overwrite) return kLdrOk;
  std::string content = AnsiToOem(finalName);
  content.push_back('\0');
  r = WriteNewFile(companion, content, true);
  if (r != 0) {
    ::unlink(companion.c_str());
    ::unlink(stagedNative.c_str());
    DBG_Print("[LDR] companion of %s cannot be written: %d", source, r);
  }
  return r;
}

int32_t LDR_ApplyStagedFile(const char* destFolder, const char* name, int32_t forceCleanup) {
  if (destFolder == nullptr || destFolder[0] == '\0' || name == nullptr || name[0] == '\0') {
    return kLdrBadPathName;
  }
  const std::string dest = WithBackslash(destFolder);
  char staging[1024];
  std::string stagingNative;
  if (LDR_StagingFolderFor(destFolder, staging, sizeof staging) <= 0 ||
      !ToNative(staging, &stagingNative)) {
    return kLdrBadPathName;
  }
  // Step 6 in every case: an empty staging folder does not outlive the call.
  auto finish = [&](int32_t r) {
    ::rmdir(stagingNative.c_str());
    return r;
  };

  // The name places the file in the destination folder, or below it when absolute.
  std::string finalFolder = dest, fileName = name, finalPath;
  if (LDR_IsAbsolutePath(name)) {
    const std::string text = name;
    const size_t slash = text.rfind('\\');
    finalFolder = text.substr(0, slash + 1);
    fileName = text.substr(slash + 1);
    finalPath = text;
    if (!InsideFolder(text, dest)) fileName.clear();
  } else {
    finalPath = dest + fileName;
  }
  if (!SafeComponent(fileName)) {
    DBG_Print("[LDR] staged name %s refused: outside %s", name, destFolder);
    return finish(kLdrBadPathName);
  }
  std::string staged = std::string(staging);
  staged = WithBackslash(staged) + fileName;
  std::string stagedNative;
  struct stat st;
  if (!ToNative(staged, &stagedNative) || ::stat(stagedNative.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return finish(kLdrFileNotFound);
  }

  // The companion is found in any letter case, as the staged copy is.
  std::string companionNative;
  if (!ToNative(staged + kCompanionSuffix, &companionNative)) {
    companionNative = stagedNative + kCompanionSuffix;
  }
  bool companionRead = false;
  if (::stat(companionNative.c_str(), &st) == 0) {
    std::string content;
    bool tooBig = false;
    int32_t bad = 0;
    if (!ReadSmallFile(companionNative, 256, &content, &tooBig)) {
      bad = kLdrInvalidCompanion;
    } else {
      const std::string target = OemToAnsi(content.substr(0, content.find('\0')));
      if (!FinalPath(finalFolder, target, &finalPath) || !InsideFolder(finalPath, dest)) {
        DBG_Print("[LDR] companion of %s names %s outside %s", name, target.c_str(), destFolder);
        bad = kLdrBadPathName;
      }
    }
    if (bad != 0) {
      // A broken companion can never be applied; a forced clean-up drops the update.
      if (forceCleanup) {
        ::unlink(stagedNative.c_str());
        ::unlink(companionNative.c_str());
      }
      return finish(bad);
    }
    companionRead = true;
  }

  // A final file inside a staging folder (the destination given was one) would be the staged
  // copy itself or another update: refused, and the update stays.
  for (const std::string& part : Components(finalPath)) {
    if (EqualFolded(part, kStagingFolderName)) {
      DBG_Print("[LDR] update %s not applied: %s is inside a staging folder", name,
                finalPath.c_str());
      return finish(kLdrBadPathName);
    }
  }

  std::string finalNative;
  int32_t r = ToNative(finalPath, &finalNative) ? CopyReplacing(stagedNative, finalNative)
                                                : kWinPathNotFound;
  // A failed copy keeps the staged copy for the next start, unless a clean-up is forced.
  if (r == 0 || forceCleanup) {
    ::unlink(stagedNative.c_str());
    if (companionRead) ::unlink(companionNative.c_str());
  }
  if (r != 0) {
    DBG_Print(forceCleanup ? "[LDR] update %s not applied (%d); dropped"
                           : "[LDR] update %s not applied (%d); kept for the next start",
              name, r);
  }
  return finish(r);
}
