// The OS boundary of paths: Windows-model paths onto the POSIX tree and back, name
// comparison without regard to case, and the drive map.
#include "platform/system/sys_path_native.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interfaces/backslash_name.h"
#include "platform/system/sys_path_text.h"

namespace {

// Folded UTF-16 form of a UTF-8 name; bytes that are not UTF-8 are taken one by one.
std::u16string FoldedKey(const char* name) {
  size_t n = std::strlen(name);
  std::u16string key(n, 0);
  int32_t written = 0;
  if (n > 0 && sys_path_text::Utf8ToUnits(name, n, key.data(), static_cast<int32_t>(n), &written)) {
    key.resize(static_cast<size_t>(written));
  } else {
    for (size_t i = 0; i < n; ++i) key[i] = static_cast<unsigned char>(name[i]);
  }
  for (auto& u : key) u = sys_path_text::FoldUnit(u);
  return key;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool EqualAsciiFolded(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case; the first one in
// listing order when several do.
bool FindFolded(const std::string& folder, const std::string& name, std::string* found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  std::u16string want = FoldedKey(name.c_str());
  bool any = false;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (FoldedKey(e->d_name) != want) continue;
    if (!any || PATH_CompareNames(e->d_name, found->c_str()) < 0) *found = e->d_name;
    any = true;
  }
  closedir(dir);
  return any;
}

std::string JoinNative(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

// Maps a Windows-model path given as its root and the text after the root (both UTF-8).
int32_t MapToNative(const std::string& root, const std::string& rest, bool relativeForm,
                    std::string* native) {
  std::string base;
  bool absolute = true;
  if (relativeForm) {
    absolute = false;
  } else if (root.size() >= 2 && root[0] == '\\' && root[1] == '\\') {
    const char* drives = std::getenv("BREVORAN_DRIVES");
    if (drives == nullptr || !sys_path_detail::LookUpDriveMap(drives, root, &base)) {
      return kSysFileNotFound;
    }
  } else if (root.size() >= 2 && root[1] == ':') {
    char letter = AsciiUpper(root[0]);
    if (letter == 'Z') {
      // Z:name is relative to the current folder, which lies on Z:; Z:/name is rooted, as
      // the system takes a forward slash for a separator.
      if (root.size() == 2 && (rest.empty() || rest[0] != '/')) {
        absolute = false;
      } else {
        base = "/";
      }
    } else {
      const char* drives = std::getenv("BREVORAN_DRIVES");
      if (drives == nullptr || !sys_path_detail::LookUpDriveMap(drives, root.substr(0, 2), &base)) {
        return kSysFileNotFound;
      }
    }
  } else {
    base = "/";  // a rooted path lies on the current drive
  }

  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find_first_of("\\/", i);
    if (j == std::string::npos) j = rest.size();
    std::string part = rest.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }

  std::string exact = base;
  for (const auto& p : parts) exact = JoinNative(exact, p);
  if (exact.empty()) exact = ".";
  if (parts.empty() || Exists(exact)) {
    *native = exact;
    return kSysOk;
  }
  // The exact spelling is missing: walk the components, matching each without regard to case.
  std::string current = base;
  bool resolving = true;
  for (const auto& p : parts) {
    if (resolving && p != "..") {
      std::string candidate = JoinNative(current, p);
      if (!Exists(candidate)) {
        std::string found;
        if (FindFolded(current, p, &found)) {
          candidate = JoinNative(current, found);
        } else {
          resolving = false;  // what follows does not exist yet and keeps its spelling
        }
      }
      current = candidate;
    } else {
      current = JoinNative(current, p);
    }
  }
  *native = current.empty() ? "." : current;
  return kSysOk;
}

}  // namespace

namespace sys_path_detail {

bool LookUpDriveMap(const std::string& drives, const std::string& root, std::string* folder) {
  size_t i = 0;
  while (i < drives.size()) {
    size_t end = drives.find(';', i);
    if (end == std::string::npos) end = drives.size();
    std::string entry = drives.substr(i, end - i);
    i = end + 1;
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    std::string key = entry.substr(0, eq);
    std::string value = entry.substr(eq + 1);
    // "C" and "C:" name the same drive; a network root may end in a backslash.
    if (key.size() == 1) key += ':';
    while (key.size() > 2 && key.back() == '\\') key.pop_back();
    if (value.empty() || value[0] != '/') continue;
    if (!EqualAsciiFolded(key, root)) continue;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    *folder = value;
    return true;
  }
  return false;
}

}  // namespace sys_path_detail

int PATH_CompareNames(const char* a, const char* b) {
  std::u16string ka = FoldedKey(a), kb = FoldedKey(b);
  int c = ka.compare(kb);
  if (c != 0) return c < 0 ? -1 : 1;
  c = std::strcmp(a, b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool PATH_NamesEqualFolded(const char* a, const char* b) { return FoldedKey(a) == FoldedKey(b); }

int32_t PATH_ToNative(const SysPath* path, std::string* native) {
  if (path == nullptr || native == nullptr) return kSysIllegalArgument;
  if (!SysTagOk(path->version)) return kSysIncompatibleVersion;
  const char16_t* s = path->path;
  int32_t n = path->length;
  bool relativeForm = n == 0 || (s[0] != u'\\' && !(n >= 2 && s[1] == u':'));
  int32_t rootEnd = relativeForm ? 0 : path->rootLength;
  if (rootEnd < 0 || rootEnd > n) return kSysIllegalArgument;
  std::string root, rest;
  if (!sys_path_text::UnitsToUtf8(s, rootEnd, &root) ||
      !sys_path_text::UnitsToUtf8(s + rootEnd, n - rootEnd, &rest)) {
    return kSysUnknown;
  }
  return MapToNative(root, rest, relativeForm, native);
}

int32_t PATH_NativeFromUtf8(const char* windowsPath, std::string* native) {
  if (windowsPath == nullptr || native == nullptr) return kSysIllegalArgument;
  SysPath* p = PATH_FromUtf8(windowsPath);
  if (p == nullptr) return kSysInvalidPath;
  int32_t r = PATH_ToNative(p, native);
  PATH_Free(p);
  return r;
}

SysPath* PATH_FromNative(const char* nativePath) {
  if (nativePath == nullptr || nativePath[0] == 0) return nullptr;
  std::string text;
  if (!sys_path_text::NativeToModelText(nativePath, &text, false)) return nullptr;
  return PATH_FromUtf8(text.c_str());
}

std::string PATH_NativeNameWithBackslash(const std::string& nativePath) {
  return backslash_name::FirstNamed(nativePath);
}

std::string PATH_NativeRefusal(const std::string& nativePath) {
  return backslash_name::Refusal(nativePath);
}
