// ANSI/OEM file-name conversion and the file helpers that take ANSI names.
#include "platform/system/fs_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"
#include "platform/text/text_fold.h"

// A whole listing, read at once by FS_FindFirst: entries are already filtered by the mask and
// sorted, and next is the index FS_FindNext hands out; it starts at 1 because FS_FindFirst returns
// entry 0 itself.
struct FsFind {
  int32_t mask;
  std::vector<FsFindData> entries;  // accepted entries, in listing order
  size_t next;
};

namespace {

// Process-wide ANSI/OEM switch; atomic so threads can set and read it without a lock, and each
// conversion reads it once at its start.
std::atomic<bool> g_oem{false};

// Code page 850, bytes 0x80-0xFF (0x00-0x7F are ASCII).
const uint16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB,
    0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9,
    0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Byte-for-byte translation in both directions, so a conversion is a single table lookup per byte.
struct ByteMaps {
  uint8_t ansiToOem[256];
  uint8_t oemToAnsi[256];
};

// Built once on first use (a function-local static, initialized once even with threads). The OEM
// page is ASCII plus kCp850High, the ANSI page a copy of the shared Windows-1252 table; '?' is set
// as each page's unmappable byte, which is what a character the other page lacks turns into.
const ByteMaps& Maps() {
  static const ByteMaps maps = [] {
    ByteMaps m;
    CodePageTable oem;
    TXT_CodePageInit(&oem);
    for (int b = 0; b < 256; ++b)
      TXT_CodePageSetPair(&oem, uint8_t(b),
                          b < 0x80 ? char16_t(b) : char16_t(kCp850High[b - 0x80]));
    TXT_CodePageSetUnmappable(&oem, '?');
    // A copy, so setting the unmappable byte leaves the shared table untouched.
    CodePageTable ansi = *TXT_Cp1252Table();
    TXT_CodePageSetUnmappable(&ansi, '?');
    for (int b = 0; b < 256; ++b) {
      const char16_t fromAnsi = ansi.forward[b];
      // Undefined ANSI bytes read back as U+FFFD; they go straight to '?' instead of looking
      // U+FFFD up in the OEM page.
      m.ansiToOem[b] = fromAnsi == 0xFFFD ? '?' : TXT_CodePageByteOf(&oem, fromAnsi);
      m.oemToAnsi[b] = TXT_CodePageByteOf(&ansi, oem.forward[b]);
    }
    return m;
  }();
  return maps;
}

// Maps exactly length bytes, the terminator included when it is counted; src and dst may be the
// same buffer because each byte is read before its own slot is written.
void MapRun(const uint8_t* map, const char* src, char* dst, size_t length) {
  for (size_t i = 0; i < length; ++i) dst[i] = char(map[uint8_t(src[i])]);
}

// The name as the OS takes it (UTF-8); false when it is too long or NULL, or when it holds a
// wildcard and is not a search pattern.
bool OsName(const char* name, std::string* out, bool pattern = false) {
  if (!name) {
    errno = EINVAL;
    return false;
  }
  // Reads at most kFsMaxName + 1 bytes: a 259-byte name passes, a 260-byte one is refused without
  // scanning the rest.
  const size_t n = strnlen(name, size_t(kFsMaxName) + 1);
  if (n > size_t(kFsMaxName)) {
    // A cut name could reach another file: refuse it.
    errno = ENAMETOOLONG;
    return false;
  }
  if (!pattern && std::strpbrk(name, "?*")) {
    // No file name holds a wildcard: a '?' comes from a listing that had no byte for a
    // character, and must not reach a file that is really called so.
    errno = EINVAL;
    return false;
  }
  // Each byte is one character. The five bytes that Windows-1252 leaves undefined stand for
  // the control characters of the same value, as in the Windows conversion: mapped to U+FFFD
  // they would all reach one and the same file.
  const CodePageTable* t = TXT_Cp1252Table();
  out->clear();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = uint8_t(name[i]);
    // Example: byte 0xE9 becomes U+00E9 and then the two bytes C3 A9; undefined byte 0x81 becomes
    // U+0081 and then C2 81, so it keeps a name of its own.
    const char16_t u = t->forward[b] == 0xFFFD ? char16_t(b) : t->forward[b];
    // Every character comes from a one-byte table, so it is below U+10000 and needs at most three
    // UTF-8 bytes.
    if (u < 0x80) {
      *out += char(u);
    } else if (u < 0x800) {
      *out += char(0xC0 | (u >> 6));
      *out += char(0x80 | (u & 0x3F));
    } else {
      *out += char(0xE0 | (u >> 12));
      *out += char(0x80 | ((u >> 6) & 0x3F));
      *out += char(0x80 | (u & 0x3F));
    }
  }
  // Callers hand over Windows-model names (drive letters, backslashes): they reach the
  // disk through the same drive mapping as every other path of the system layer.
  const bool drive = out->size() >= 2 && (*out)[1] == ':';
  if (drive || out->find('\\') != std::string::npos) {
    std::string native;
    if (PATH_NativeFromUtf8(out->c_str(), &native) != 0) {
      errno = ENOENT;
      return false;
    }
    out->swap(native);
  }
  return true;
}

// An on-disk (UTF-8) name in ANSI: characters without a byte, and bytes that are not UTF-8,
// become '?', as the byte-string file functions report them.
std::string AnsiFromOs(const char* utf8) {
  // Walks the UTF-8 name one character at a time. An illegal sequence costs a single '?' and one
  // byte, so the walk picks up again at the next byte.
  std::string out;
  const CodePageTable* t = TXT_Cp1252Table();
  const char* s = utf8;
  const char* end = utf8 + std::strlen(utf8);
  while (s < end) {
    if (!TXT_IsLegalUtf8Sequence(s, end)) {
      out += '?';
      ++s;
      continue;
    }
    const uint8_t b = uint8_t(*s);
    const int32_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char16_t units[2];
    // In-out counts: the sequence's bytes go in, and at most two UTF-16 units come out; two units
    // never have an ANSI byte and end as '?'.
    int32_t sc = length, dc = 2;
    TXT_Utf8ToUtf16(s, &sc, units, &dc);
    int32_t at;
    if (dc == 1 && TXT_CodePageFindUnit(t, units[0], &at)) {
      out += char(t->pairs[at].byte);
    } else if (dc == 1 && units[0] >= 0x80 && units[0] < 0xA0 && t->forward[units[0]] == 0xFFFD) {
      out += char(units[0]);  // an undefined byte's control character (see OsName)
    } else {
      out += '?';
    }
    s += length;
  }
  return out;
}

// Windows-style wildcard match without regard to case (ANSI bytes).
bool Matches(const char* name, const char* pattern) {
  const auto* n = reinterpret_cast<const uint8_t*>(name);
  const auto* p = reinterpret_cast<const uint8_t*>(pattern);
  const uint8_t* star = nullptr;
  const uint8_t* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = ++p;
      resume = n;
    } else if (*p && (*p == '?' || TXT_FoldByte(*p) == TXT_FoldByte(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

// A folder needs kFsFindFolders, anything else kFsFindFiles. Each of the read-only, hidden and
// system attributes must also be allowed by its own bit: ro.dll is refused under kFsFindFiles
// alone and accepted with kFsFindReadOnly added.
bool Accepts(int32_t mask, uint32_t attributes) {
  const bool folder = (attributes & kFsAttrDirectory) != 0;
  if (!(mask & (folder ? kFsFindFolders : kFsFindFiles))) return false;
  if ((attributes & kFsAttrReadOnly) && !(mask & kFsFindReadOnly)) return false;
  if ((attributes & kFsAttrHidden) && !(mask & kFsFindHidden)) return false;
  if ((attributes & kFsAttrSystem) && !(mask & kFsFindSystem)) return false;
  return true;
}

// Folded bytes decide first, as unsigned values; fx is 0 only when both names end together, and
// then strcmp orders names that differ only in case. That gives std::sort a strict order.
bool FoldedLess(const FsFindData& a, const FsFindData& b) {
  const auto* x = reinterpret_cast<const uint8_t*>(a.name);
  const auto* y = reinterpret_cast<const uint8_t*>(b.name);
  for (;; ++x, ++y) {
    const uint8_t fx = TXT_FoldByte(*x), fy = TXT_FoldByte(*y);
    if (fx != fy) return fx < fy;
    if (fx == 0) return std::strcmp(a.name, b.name) < 0;
  }
}

// Seconds between the two epochs times 10,000,000 hundred-nanosecond units per second.
constexpr int64_t kUnixEpochIn1601Units = 11644473600LL * 10000000LL;

}  // namespace

void FS_SetFileApisToOem(bool oem) { g_oem.store(oem); }
bool FS_AreFileApisOem() { return g_oem.load(); }

uint8_t FS_AnsiToOemByte(uint8_t b) { return Maps().ansiToOem[b]; }
uint8_t FS_OemToAnsiByte(uint8_t b) { return Maps().oemToAnsi[b]; }

// Without the OEM switch this is a plain copy (memmove, so overlapping buffers work) or nothing
// when dst is src. Invalid arguments write nothing but still return dst.
char* FS_ToFileApiN(const char* src, char* dst, int32_t length) {
  if (!src || !dst || length <= 0) return dst;
  if (g_oem.load()) {
    MapRun(Maps().ansiToOem, src, dst, size_t(length));
  } else if (dst != src) {
    std::memmove(dst, src, size_t(length));
  }
  return dst;
}

// strlen + 1 carries the terminator through the conversion, so dst ends terminated.
char* FS_ToFileApi(const char* src, char* dst) {
  if (!src || !dst) return dst;
  return FS_ToFileApiN(src, dst, int32_t(std::strlen(src) + 1));
}

char* FS_FromFileApiN(const char* src, char* dst, int32_t length) {
  if (!src || !dst || length <= 0) return dst;
  if (g_oem.load()) {
    MapRun(Maps().oemToAnsi, src, dst, size_t(length));
  } else if (dst != src) {
    std::memmove(dst, src, size_t(length));
  }
  return dst;
}

char* FS_FromFileApi(const char* src, char* dst) {
  if (!src || !dst) return dst;
  return FS_FromFileApiN(src, dst, int32_t(std::strlen(src) + 1));
}

// Converts at most size - 1 bytes and terminates right after them. For example, size 4 and a
// 4-byte source convert 3 bytes and return 3.
int32_t FS_ToFileApiSized(const char* src, char* dst, int32_t size) {
  if (!src || !dst || size <= 0) return 0;
  const int32_t n = int32_t(strnlen(src, size_t(size - 1)));
  FS_ToFileApiN(src, dst, n);
  dst[n] = 0;
  return n;
}

// A NULL mode fails before the name is checked and leaves errno as it was; a refused name leaves
// the errno set by OsName.
FILE* FS_OpenStream(const char* name, const char* mode) {
  std::string os;
  if (!mode || !OsName(name, &os)) return nullptr;
  return std::fopen(os.c_str(), mode);
}

int32_t FS_Remove(const char* name) {
  std::string os;
  if (!OsName(name, &os)) return kFsFailed;
  return std::remove(os.c_str()) == 0 ? kFsOk : kFsFailed;
}

// Both names are checked before anything moves, so a bad new name leaves the old file in place.
int32_t FS_Rename(const char* oldName, const char* newName) {
  std::string from, to;
  if (!OsName(oldName, &from) || !OsName(newName, &to)) return kFsFailed;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return kFsOk;
  // EINVAL or ENOSYS mean the no-replace rename is not available here; any other error, EEXIST
  // among them, is final.
  if (errno != EINVAL && errno != ENOSYS) return kFsFailed;
  // File systems without the no-replace flag: a hard link refuses an existing target too.
  if (link(from.c_str(), to.c_str()) != 0) return kFsFailed;
  // If the old name cannot be removed, the new link goes too, so the file keeps only its old name.
  if (unlink(from.c_str()) != 0) {
    unlink(to.c_str());
    return kFsFailed;
  }
  return kFsOk;
}

// O_EXCL turns an existing name into kFsAlreadyExists (0) without touching the file. Mode 0444
// (before the umask) leaves no write bits for a read-only request.
int32_t FS_CreateNewFile(const char* name, uint32_t attributes) {
  std::string os;
  if (!OsName(name, &os)) return kFsCreateFailed;
  const mode_t mode = (attributes & kFsAttrReadOnly) ? 0444 : 0666;
  const int fd = open(os.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errno == EEXIST ? kFsAlreadyExists : kFsCreateFailed;
  close(fd);
  return kFsCreated;
}

// Returns the full length even when dst is too small, so a caller sees the cut by comparing it
// with size. memmove allows overlapping buffers.
int32_t FS_CopyName(const char* name, char* dst, int32_t size) {
  if (!name) return 0;
  const size_t n = std::strlen(name);
  if (dst && dst != name && size > 0) {
    const size_t copy = std::min(n, size_t(size - 1));
    std::memmove(dst, name, copy);
    dst[copy] = 0;
  }
  return int32_t(n);
}

// The OS name gives the folder (".", or "/" for a slash at position 0). The wildcard comes from
// the ANSI pattern's last '/' or '\\' component, because it is matched against the ANSI form of
// each on-disk name.
FsFind* FS_FindFirst(const char* pattern, int32_t mask, FsFindData* out) {
  std::string os;
  if (!out || !OsName(pattern, &os, true)) return nullptr;
  const size_t slash = os.rfind('/');
  std::string folder = slash == std::string::npos ? "." : os.substr(0, slash);
  if (slash == 0) folder = "/";
  // The wildcard part is matched against ANSI names.
  const char* wild = std::strrchr(pattern, '/');
  if (const char* back = std::strrchr(pattern, '\\'); back && (!wild || back > wild)) wild = back;
  std::string wildcard = wild ? wild + 1 : pattern;
  // Matches takes '.' literally, so "*.*" would skip names without a dot; as "*" it takes every
  // entry.
  if (wildcard == "*.*") wildcard = "*";

  FsFind* find = new (std::nothrow) FsFind{mask, {}, 0};
  if (!find) return nullptr;
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    delete find;
    return nullptr;
  }
  while (const dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const std::string ansi = AnsiFromOs(e->d_name);
    // A converted name longer than kFsMaxName would not fit FsFindData::name, so it is skipped.
    if (ansi.size() > size_t(kFsMaxName) || !Matches(ansi.c_str(), wildcard.c_str())) continue;
    struct stat st;
    const std::string full = folder + "/" + e->d_name;
    // stat follows symbolic links; for a link whose target is gone, lstat describes the link, so
    // it is still listed.
    if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
    FsFindData data{};
    if (S_ISDIR(st.st_mode)) {
      data.attributes |= kFsAttrDirectory;
    } else {
      data.size = uint64_t(st.st_size);
    }
    // Read-only comes from the owner's write bit only, and hidden from a leading dot. No entry is
    // ever marked system or archive here.
    if (!(st.st_mode & S_IWUSR)) data.attributes |= kFsAttrReadOnly;
    if (e->d_name[0] == '.') data.attributes |= kFsAttrHidden;
    if (data.attributes == 0) data.attributes = kFsAttrNormal;
    // A time of exactly the Unix epoch gives kUnixEpochIn1601Units, 116444736000000000, the bound
    // the tests check against.
    data.writeTime =
        int64_t(st.st_mtim.tv_sec) * 10000000LL + st.st_mtim.tv_nsec / 100 + kUnixEpochIn1601Units;
    // The size was checked above, so the name and its terminator fit.
    std::memcpy(data.name, ansi.c_str(), ansi.size() + 1);
    if (Accepts(mask, data.attributes)) find->entries.push_back(data);
  }
  closedir(dir);
  std::sort(find->entries.begin(), find->entries.end(), FoldedLess);
  if (find->entries.empty()) {
    delete find;
    return nullptr;
  }
  *out = find->entries[0];
  find->next = 1;
  return find;
}

// At the end, out is left as it was and the listing can still be closed.
int32_t FS_FindNext(FsFind* find, FsFindData* out) {
  if (!find || !out || find->next >= find->entries.size()) return 0;
  *out = find->entries[find->next++];
  return 1;
}

// The listing is freed; the pointer must not be used after this call.
int32_t FS_FindClose(FsFind* find) {
  if (!find) return 0;
  delete find;
  return 1;
}
