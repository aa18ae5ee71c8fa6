// SysPath objects: construction, normalisation, editing, combination. The path model knows
// nothing of the OS; sys_path_native and sys_special_folders map it onto the POSIX tree.
#include "platform/system/sys_path.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/system/sys_path_text.h"

namespace {

constexpr char16_t kBackslash = u'\\';
constexpr int32_t kMaxUnits = kSysPathUnits - 1;

bool Valid(const SysPath* p) { return p != nullptr && SysTagOk(p->version); }

SysPath* NewPath() {
  auto* p = new (std::nothrow) SysPath;
  if (p == nullptr) return nullptr;
  p->version = kSysVersionTag;
  p->length = 0;
  p->path[0] = 0;
  p->rootLength = -1;
  return p;
}

// Decides the root length and drops trailing backslashes; false when the path is refused.
bool Normalise(SysPath* p) {
  const char16_t* s = p->path;
  int32_t n = p->length;
  if (n <= 0) return false;
  int32_t root;
  // The first units pick one of four forms: a drive ("C:" gives root 2, "C:\" gives root 3), a
  // relative path whose root is its first component, a network path "\\server\share", or a rooted
  // "\dir" with root 1.
  if (s[0] != kBackslash) {
    if (n >= 2 && s[1] == u':') {
      root = (n >= 3 && s[2] == kBackslash) ? 3 : 2;
    } else {
      // A relative path's root runs up to its first backslash, or is the whole text: "docs\a"
      // gives 4, and so does "docs".
      root = n;
      for (int32_t i = 0; i < n; ++i) {
        if (s[i] == kBackslash) {
          root = i;
          break;
        }
      }
    }
  } else if (n >= 2 && s[1] == kBackslash) {
    // For "\\srv\share\x" the server ends at index 5 and the share at index 11, so root is 11 and
    // covers "\\srv\share".
    int32_t serverEnd = -1;
    for (int32_t i = 2; i < n; ++i) {
      if (s[i] == kBackslash) {
        serverEnd = i;
        break;
      }
    }
    // A network root needs a share after the server's name.
    if (serverEnd < 0 || serverEnd + 1 >= n || s[serverEnd + 1] == kBackslash) return false;
    root = n;
    for (int32_t i = serverEnd + 1; i < n; ++i) {
      if (s[i] == kBackslash) {
        root = i;
        break;
      }
    }
  } else {
    root = 1;
  }
  while (n > root && n > 1 && s[n - 1] == kBackslash) --n;
  p->length = n;
  p->path[n] = 0;
  p->rootLength = root;
  return true;
}

// One unit is kept for the terminating zero. A path that Normalise refuses is freed here, so
// callers only ever see nullptr.
SysPath* FromUnits(const char16_t* units, int32_t n) {
  if (n < 0 || n > kMaxUnits) return nullptr;
  SysPath* p = NewPath();
  if (p == nullptr) return nullptr;
  std::memcpy(p->path, units, static_cast<size_t>(n) * sizeof(char16_t));
  p->path[n] = 0;
  p->length = n;
  if (!Normalise(p)) {
    PATH_Free(p);
    return nullptr;
  }
  return p;
}

// The size check counts the terminator, so "abc" needs size 4. On failure the buffer is not
// written.
int32_t WriteUtf8(const char16_t* units, int32_t n, char* buffer, int32_t size) {
  std::string text;
  if (!sys_path_text::UnitsToUtf8(units, n, &text)) return kSysUnknown;
  if (text.size() + 1 > static_cast<size_t>(size)) return kSysUnknown;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return kSysOk;
}

}  // namespace

SysPath* PATH_FromUtf8(const char* text) {
  if (text == nullptr) return nullptr;
  std::string posix;
  // The converted text lives in posix, which must outlive every use of text below.
  if (text[0] == '/') {  // a POSIX path given at the boundary
    sys_path_text::NativeToModelText(text, &posix, true);
    text = posix.c_str();
  }
  SysPath* p = NewPath();
  if (p == nullptr) return nullptr;
  int32_t written = 0;
  if (!sys_path_text::Utf8ToUnits(text, std::strlen(text), p->path, kMaxUnits, &written)) {
    PATH_Free(p);
    return nullptr;
  }
  p->path[written] = 0;
  p->length = written;
  if (!Normalise(p)) {
    PATH_Free(p);
    return nullptr;
  }
  return p;
}

// A byte copy takes the tag, length and rootLength along, so the clone needs no new normalisation.
SysPath* PATH_Clone(const SysPath* path) {
  if (!Valid(path)) return nullptr;
  auto* p = new (std::nothrow) SysPath;
  if (p == nullptr) return nullptr;
  std::memcpy(p, path, sizeof(SysPath));
  return p;
}

// Null or untagged pointers are ignored. The tag is zeroed before the delete.
void PATH_Free(SysPath* path) {
  if (!Valid(path)) return;
  path->version = 0;
  delete path;
}

SysPath* PATH_Combine(const SysPath* relative, const SysPath* base) {
  if (!Valid(relative)) return nullptr;
  if (base != nullptr && !Valid(base)) return nullptr;
  SysPath* current = nullptr;
  if (base == nullptr) {
    current = PATH_CurrentDirectory();
    if (current == nullptr) return nullptr;
    base = current;
  }
  const std::u16string rel(relative->path, static_cast<size_t>(relative->length));
  const std::u16string baseText(base->path, static_cast<size_t>(base->length));
  std::u16string joined;
  bool qualified = (rel.size() >= 2 && rel[1] == u':') ||
                   (rel.size() >= 2 && rel[0] == kBackslash && rel[1] == kBackslash);
  // A path starting with a backslash goes on the base's root. A relative base has none to
  // lend (its first component is only Normalise's root of a relative path): as the shell's
  // combine, the root is then empty and the path stays relative, without its backslash.
  const bool baseHasRoot = !baseText.empty() && (baseText[0] == kBackslash ||
                                                 (baseText.size() >= 2 && baseText[1] == u':'));
  if (qualified) {
    joined = rel;
  } else if (!rel.empty() && rel[0] == kBackslash && !baseHasRoot) {
    // Relative base: "\x" on "docs" gives "x".
    joined = rel.substr(1);
  } else if (!rel.empty() && rel[0] == kBackslash) {
    // "\x" on "C:\a\b" (root 3) takes "C:\", drops its backslash and gives "C:\x". On
    // "\\srv\share\d" it gives "\\srv\share\x".
    joined = baseText.substr(0, static_cast<size_t>(base->rootLength));
    if (!joined.empty() && joined.back() == kBackslash) joined.pop_back();
    joined += rel;
  } else {
    joined = baseText;
    // No second separator after a base that already ends in one, such as "C:\".
    if (!joined.empty() && joined.back() != kBackslash) joined.push_back(kBackslash);
    joined += rel;
  }
  PATH_Free(current);
  if (joined.size() > static_cast<size_t>(kMaxUnits)) return nullptr;

  // Resolve "." and ".." after the root; ".." never climbs above a root, and is kept at the
  // start of a relative path where there is nothing to climb out of.
  SysPath* shaped = FromUnits(joined.data(), static_cast<int32_t>(joined.size()));
  if (shaped == nullptr) return nullptr;
  const char16_t* s = shaped->path;
  int32_t n = shaped->length;
  // A relative form gets an empty root here, so its first component becomes an ordinary part that
  // ".." may drop.
  bool relativeForm = s[0] != kBackslash && !(n >= 2 && s[1] == u':');
  int32_t rootEnd = relativeForm ? 0 : shaped->rootLength;
  std::u16string root(s, static_cast<size_t>(rootEnd));
  std::vector<std::u16string> parts;
  int32_t i = rootEnd;
  while (i < n) {
    int32_t j = i;
    while (j < n && s[j] != kBackslash) ++j;
    std::u16string part(s + i, static_cast<size_t>(j - i));
    // Empty parts come from doubled backslashes and are skipped like ".".
    if (part.empty() || part == u".") {
      // nothing
    } else if (part == u"..") {
      // ".." pops the last real name. With nothing to pop it is dropped on a rooted path, so
      // "C:\..\x" gives "C:\x". In a relative path it is kept, so "a\..\..\b" gives "..\b".
      if (!parts.empty() && parts.back() != u"..") {
        parts.pop_back();
      } else if (relativeForm) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  PATH_Free(shaped);
  std::u16string out = root;
  for (size_t k = 0; k < parts.size(); ++k) {
    // No separator after a root ending in a backslash or ':'. The drive-relative "C:" plus "x"
    // gives "C:x", while "\\srv\share" gets one.
    bool needSep = !out.empty() && out.back() != kBackslash && out.back() != u':';
    if (needSep) out.push_back(kBackslash);
    out += parts[k];
  }
  // A relative path that cancels out, such as "a\..", becomes "." because FromUnits refuses empty
  // text.
  if (out.empty()) out.push_back(u'.');
  return FromUnits(out.data(), static_cast<int32_t>(out.size()));
}

int32_t PATH_Append(SysPath* path, const char* component) {
  if (path == nullptr || component == nullptr) return kSysIllegalArgument;
  if (!SysTagOk(path->version)) return kSysIncompatibleVersion;
  // Refusing backslashes keeps an append to exactly one component.
  if (std::strchr(component, '\\') != nullptr) return kSysInvalidPath;
  int32_t at = path->length;
  // No separator for an empty path, or one ending in a backslash or ':'.
  bool separator = at > 0 && path->path[at - 1] != kBackslash && path->path[at - 1] != u':';
  if (separator) ++at;
  if (at > kMaxUnits) return kSysInvalidPath;
  char16_t units[kSysPathUnits];
  int32_t written = 0;
  // The conversion goes to a local buffer with room left for the terminator; the path itself is
  // only touched after it succeeds.
  if (!sys_path_text::Utf8ToUnits(component, std::strlen(component), units, kMaxUnits - at,
                                  &written)) {
    return kSysInvalidPath;
  }
  if (separator) path->path[at - 1] = kBackslash;
  std::memcpy(path->path + at, units, static_cast<size_t>(written) * sizeof(char16_t));
  path->length = at + written;
  path->path[path->length] = 0;
  return kSysOk;
}

int32_t PATH_RemoveLast(SysPath* path) {
  if (path == nullptr) return kSysIllegalArgument;
  if (!SysTagOk(path->version)) return kSysIncompatibleVersion;
  int32_t root = path->rootLength < 0 ? 0 : path->rootLength;
  if (path->length <= root) return kSysInvalidPath;
  // Cut at the last backslash at or after the root, else at the root itself. "C:\a\b" gives
  // "C:\a", "C:\a" gives "C:\", and "\\srv\share\x" gives "\\srv\share".
  int32_t cut = root;
  for (int32_t i = path->length - 1; i >= root; --i) {
    if (path->path[i] == kBackslash) {
      cut = i;
      break;
    }
  }
  // Doubled separators before the cut would otherwise stay as a trailing backslash.
  while (cut > root && cut > 1 && path->path[cut - 1] == kBackslash) --cut;
  path->length = cut;
  path->path[cut] = 0;
  return kSysOk;
}

int32_t PATH_ToUtf8(const SysPath* path, char* buffer, int32_t size) {
  // The buffer is cleared before any check, so every failure leaves an empty string there.
  if (buffer != nullptr && size > 0) buffer[0] = 0;
  if (path == nullptr || buffer == nullptr || size <= 0) return kSysIllegalArgument;
  if (!SysTagOk(path->version)) return kSysIncompatibleVersion;
  return WriteUtf8(path->path, path->length, buffer, size);
}

int32_t PATH_GetLastComponent(const SysPath* path, char* buffer, int32_t size) {
  if (buffer != nullptr && size > 0) buffer[0] = 0;
  if (path == nullptr || buffer == nullptr || size <= 0) return kSysIllegalArgument;
  if (!SysTagOk(path->version)) return kSysIncompatibleVersion;
  int32_t root = path->rootLength < 0 ? 0 : path->rootLength;
  // The scan stops at the root, so a bare root such as "C:\" starts at its length and yields "".
  int32_t start = root;
  for (int32_t i = path->length - 1; i >= root; --i) {
    if (path->path[i] == kBackslash) {
      start = i + 1;
      break;
    }
  }
  // Keeps the length passed to WriteUtf8 from going negative.
  if (start > path->length) start = path->length;
  return WriteUtf8(path->path + start, path->length - start, buffer, size);
}

// --- name lists ---

namespace {
// Text grows in 1024-byte steps and offsets in 64-entry steps.
constexpr int32_t kTextStep = 1024;
constexpr int32_t kOffsetStep = 64;
}  // namespace

SysNameList* SYS_NameListNew() {
  // calloc starts the counts at zero.
  auto* list = static_cast<SysNameList*>(std::calloc(1, sizeof(SysNameList)));
  if (list == nullptr) return nullptr;
  list->text = static_cast<char*>(std::malloc(kTextStep));
  list->offsets = static_cast<int32_t*>(std::malloc(kOffsetStep * sizeof(int32_t)));
  if (list->text == nullptr || list->offsets == nullptr) {
    // SYS_NameListFree frees whichever of the two blocks was allocated.
    SYS_NameListFree(list);
    return nullptr;
  }
  list->textCapacity = kTextStep;
  list->offsetCapacity = kOffsetStep;
  return list;
}

int32_t SYS_NameListCount(const SysNameList* list) { return list == nullptr ? -1 : list->count; }

const char* SYS_NameListItem(const SysNameList* list, int32_t index) {
  if (list == nullptr || index < 0 || index >= list->count) return nullptr;
  // The pointer lies inside text, so a later append whose realloc moves text leaves it dangling.
  return list->text + list->offsets[index];
}

int32_t SYS_NameListAppend(SysNameList* list, const char* name) {
  if (list == nullptr || name == nullptr) return kSysIllegalArgument;
  size_t len = std::strlen(name) + 1;
  // Keeps need plus one step within int32_t, so the growth loop cannot overflow.
  if (len > static_cast<size_t>(INT32_MAX - kTextStep - list->textUsed)) return kSysNoMemory;
  int32_t need = list->textUsed + static_cast<int32_t>(len);
  if (need > list->textCapacity) {
    int32_t capacity = list->textCapacity;
    while (capacity < need) capacity += kTextStep;
    auto* text = static_cast<char*>(std::realloc(list->text, static_cast<size_t>(capacity)));
    // If a later step fails after text has grown, the list stays consistent; only its capacity is
    // larger.
    if (text == nullptr) return kSysNoMemory;
    list->text = text;
    list->textCapacity = capacity;
  }
  if (list->count == list->offsetCapacity) {
    int32_t capacity = list->offsetCapacity + kOffsetStep;
    auto* offsets = static_cast<int32_t*>(
        std::realloc(list->offsets, static_cast<size_t>(capacity) * sizeof(int32_t)));
    if (offsets == nullptr) return kSysNoMemory;
    list->offsets = offsets;
    list->offsetCapacity = capacity;
  }
  std::memcpy(list->text + list->textUsed, name, len);
  // Offsets, not pointers, are stored, so they stay right when text moves.
  list->offsets[list->count++] = list->textUsed;
  list->textUsed = need;
  return kSysOk;
}

void SYS_NameListFree(SysNameList* list) {
  if (list == nullptr) return;
  std::free(list->text);
  std::free(list->offsets);
  std::free(list);
}
