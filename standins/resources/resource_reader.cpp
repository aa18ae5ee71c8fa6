/*
 * Finds the resource section in an ELF file without loading it, checks the image inside, and
 * answers resource lookups and version-block queries. FindElfSection (bytes in memory) and
 * ReadElfSection (a file on disk) both hand LocateSection a ReadFn, so one header walk serves both
 * sources. ResourceFile::Open reads the section, and Load passes it to ParseImage, which checks
 * every entry against the image's declared size before any entry is kept. On failure entries_ and
 * image_ are both left empty, and on success they describe the same bytes. The version functions
 * find type 16 id 1 and check it with ValidVersionBlock; QueryVersionValue walks the block again
 * without bounds checks, relying on that check.
 */
#include "standins/resources/resource_reader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace resources {
namespace {

// Limits that keep a hostile file from making us allocate without bound.
constexpr uint64_t kMaxHeaderTable = 16u << 20;
// The resource section may be up to 64 MiB, four times the 16 MiB cap on the section header table
// and the section-name strings.
constexpr uint64_t kMaxSection = 64u << 20;
// Caps both type names and id names at 255 bytes.
constexpr uint32_t kMaxTypeName = 255;
// The ELF section type of a section with no bytes in the file, so its offset says nothing about
// file contents.
constexpr uint32_t kSectionNoBits = 8;

using ReadFn = std::function<bool(uint64_t offset, size_t length, uint8_t* out)>;

// Written as a subtraction after checking offset <= total so that offset + length never overflows.
// With total 15 and offset 10, length 5 passes and 6 fails; offset 15 with length 0 passes.
bool InRange(uint64_t offset, uint64_t length, uint64_t total) {
  return offset <= total && length <= total - offset;
}

struct SectionPlace {
  uint64_t offset = 0;
  uint64_t size = 0;
};

// Walks the section headers of an ELF file of either class (little-endian only).
Status LocateSection(const ReadFn& read, uint64_t fileSize, std::string_view name,
                     SectionPlace* place) {
  // 52 bytes is the 32-bit header size. A file of 52 to 63 bytes is read only that far, and the
  // zeroed rest of h is never used for the 32-bit class.
  uint8_t h[64] = {};
  if (fileSize < 52 || !read(0, size_t(std::min<uint64_t>(64, fileSize)), h)) {
    return Status::kNotElf;
  }
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F') return Status::kNotElf;
  // Byte 4 is the class (1 for 32-bit, 2 for 64-bit) and byte 5 must be 1 for little-endian.
  const bool is64 = h[4] == 2;
  if ((h[4] != 1 && h[4] != 2) || h[5] != 1) return Status::kNotElf;
  // The 64-bit header is 64 bytes long.
  if (is64 && fileSize < 64) return Status::kNotElf;

  uint64_t shoff;
  uint32_t shentsize, shnum, shstrndx;
  if (is64) {
    shoff = ReadLe64(h + 0x28);
    shentsize = ReadLe16(h + 0x3A);
    shnum = ReadLe16(h + 0x3C);
    shstrndx = ReadLe16(h + 0x3E);
  } else {
    shoff = ReadLe32(h + 0x20);
    shentsize = ReadLe16(h + 0x2E);
    shnum = ReadLe16(h + 0x30);
    shstrndx = ReadLe16(h + 0x32);
  }
  // A file without a section header table has no resources; this is not treated as malformed.
  if (shnum == 0 || shoff == 0) return Status::kNoResources;
  const uint32_t minEntry = is64 ? 64 : 40;
  // 40 and 64 are the standard section header sizes. Larger entries are accepted and stepped over
  // using shentsize as the stride.
  if (shentsize < minEntry || shstrndx >= shnum) return Status::kMalformed;
  // At most 65535 × 65535, so it fits in 64 bits and is checked against the cap before anything is
  // allocated.
  const uint64_t tableSize = uint64_t(shentsize) * shnum;
  if (tableSize > kMaxHeaderTable || !InRange(shoff, tableSize, fileSize)) {
    return Status::kMalformed;
  }
  std::vector<uint8_t> table(tableSize);
  if (!read(shoff, table.size(), table.data())) return Status::kMalformed;

  // Callers pass only i < shnum, so s always lies inside table, and the offsets read stay within
  // minEntry.
  auto sectionAt = [&](uint32_t i, uint32_t* nameOff, uint32_t* type, SectionPlace* p) {
    const uint8_t* s = table.data() + uint64_t(i) * shentsize;
    *nameOff = ReadLe32(s);
    *type = ReadLe32(s + 4);
    if (is64) {
      p->offset = ReadLe64(s + 24);
      p->size = ReadLe64(s + 32);
    } else {
      p->offset = ReadLe32(s + 16);
      p->size = ReadLe32(s + 20);
    }
  };

  uint32_t unusedName, strType;
  SectionPlace strPlace;
  sectionAt(shstrndx, &unusedName, &strType, &strPlace);
  // The name string table must have file bytes and must fit in the file before it is allocated.
  if (strType == kSectionNoBits || strPlace.size > kMaxHeaderTable ||
      !InRange(strPlace.offset, strPlace.size, fileSize)) {
    return Status::kMalformed;
  }
  std::vector<uint8_t> strings(strPlace.size);
  if (!read(strPlace.offset, strings.size(), strings.data())) return Status::kMalformed;

  for (uint32_t i = 0; i < shnum; ++i) {
    uint32_t nameOff, type;
    SectionPlace p;
    sectionAt(i, &nameOff, &type, &p);
    // A name offset outside the string table skips that section instead of failing the whole walk.
    if (nameOff >= strings.size()) continue;
    const char* begin = reinterpret_cast<const char*>(strings.data()) + nameOff;
    const size_t room = strings.size() - nameOff;
    const size_t len = strnlen(begin, room);
    // When no terminator is found before the table ends, len equals room and the section is
    // skipped. The first section with the exact name wins.
    if (len == room || std::string_view(begin, len) != name) continue;
    // Once the name has matched, a bad section gives kMalformed rather than kNoResources.
    if (type == kSectionNoBits || p.size > kMaxSection || !InRange(p.offset, p.size, fileSize)) {
      return Status::kMalformed;
    }
    *place = p;
    return Status::kOk;
  }
  return Status::kNoResources;
}

// Rounds v up to a multiple of a: AlignUp(13, 4) is 16 and AlignUp(16, 4) stays 16.
size_t AlignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

// A number on either side decides the result, so a numbered type never equals a named one: number
// 6 against a named "STRING" compares 6 with 0. Only two names are compared as text.
bool SameType(const ResType& a, const ResType& b) {
  if (a.number != 0 || b.number != 0) return a.number == b.number;
  return EqualsNoCase(a.name.data(), a.name.size(), b.name.data(), b.name.size());
}

// Splits a version query into its components (leading backslash optional).
std::vector<std::string_view> SplitQuery(std::string_view q) {
  // Empty pieces are dropped, so "\" yields no parts and "\VarFileInfo\Translation" yields two.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < q.size()) {
    size_t j = q.find('\\', i);
    if (j == std::string_view::npos) j = q.size();
    if (j > i) parts.push_back(q.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

bool NameIs(std::string_view a, const char* b) {
  return EqualsNoCase(a.data(), a.size(), b, std::strlen(b));
}

}  // namespace

// The section is a subspan of file, so it stays valid only as long as the caller's bytes do. Reads
// outside file are refused instead of copied.
Status FindElfSection(std::span<const uint8_t> file, std::string_view name,
                      std::span<const uint8_t>* section) {
  ReadFn read = [&](uint64_t off, size_t len, uint8_t* out) {
    if (!InRange(off, len, file.size())) return false;
    if (len != 0) std::memcpy(out, file.data() + off, len);
    return true;
  };
  SectionPlace p;
  Status s = LocateSection(read, file.size(), name, &p);
  if (s == Status::kOk) *section = file.subspan(size_t(p.offset), size_t(p.size));
  return s;
}

Status ReadElfSection(const std::string& path, std::string_view name, std::vector<uint8_t>* out) {
  // Non-blocking: a pipe in the file's place is refused below, never waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Status::kCannotOpen;
  struct stat st;
  // Directories, devices and pipes are refused here. st_size then bounds every offset that
  // LocateSection accepts.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::kCannotOpen;
  }
  // pread leaves the descriptor's offset alone. Short reads are continued, and a zero return (the
  // file got shorter) or an error fails the read.
  ReadFn read = [fd](uint64_t off, size_t len, uint8_t* dst) {
    size_t done = 0;
    while (done < len) {
      ssize_t n = ::pread(fd, dst + done, len - done, off_t(off + done));
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  };
  SectionPlace p;
  Status s = LocateSection(read, uint64_t(st.st_size), name, &p);
  if (s == Status::kOk) {
    out->assign(p.size, 0);
    // On a failed read the status becomes kMalformed while out keeps its size.
    if (!read(p.offset, out->size(), out->data())) s = Status::kMalformed;
  }
  ::close(fd);
  return s;
}

Status ParseImage(std::span<const uint8_t> image, std::vector<ResEntry>* entries) {
  entries->clear();
  if (image.size() < kImageHeaderSize || std::memcmp(image.data(), kImageMagic, 4) != 0) {
    return Status::kMalformed;
  }
  const uint32_t version = ReadLe32(image.data() + 4);
  if (version != kFormatVersion && version != kFormatVersionNamed) return Status::kMalformed;
  // Version 1 uses 24-byte entries and version 2 uses 32-byte entries.
  const size_t entrySize = version == kFormatVersion ? kEntrySize : kEntrySizeNamed;
  const uint32_t count = ReadLe32(image.data() + 8);
  const uint32_t size = ReadLe32(image.data() + 12);
  // Every check is made against the declared size, which may be smaller than the section. The
  // entry table's length is computed in 64 bits, so a huge count cannot wrap around.
  if (size < kImageHeaderSize || size > image.size() ||
      !InRange(kImageHeaderSize, uint64_t(count) * entrySize, size)) {
    return Status::kMalformed;
  }
  entries->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = image.data() + kImageHeaderSize + size_t(i) * entrySize;
    ResEntry r;
    r.type.number = ReadLe32(e);
    const uint32_t nameOff = ReadLe32(e + 4), nameLen = ReadLe32(e + 8);
    r.id = ReadLe32(e + 12);
    r.offset = ReadLe32(e + 16);
    r.length = ReadLe32(e + 20);
    // Type number 0 marks a named type, whose name must be 1 to 255 bytes inside the image.
    if (r.type.number == 0) {
      if (nameLen == 0 || nameLen > kMaxTypeName || !InRange(nameOff, nameLen, size)) {
        entries->clear();
        return Status::kMalformed;
      }
      r.type.name.assign(reinterpret_cast<const char*>(image.data()) + nameOff, nameLen);
    }
    if (!InRange(r.offset, r.length, size)) {
      entries->clear();
      return Status::kMalformed;
    }
    // An id name length of 0 marks a numbered id and leaves idName empty.
    if (entrySize == kEntrySizeNamed) {
      const uint32_t idOff = ReadLe32(e + 24), idLen = ReadLe32(e + 28);
      if (idLen > kMaxTypeName || (idLen != 0 && !InRange(idOff, idLen, size))) {
        entries->clear();
        return Status::kMalformed;
      }
      r.idName.assign(reinterpret_cast<const char*>(image.data()) + idOff, idLen);
    }
    // Each failure above clears entries, so a caller never sees a partial list.
    entries->push_back(std::move(r));
  }
  return Status::kOk;
}

// A failed open also drops any earlier image, so stale entries never remain.
Status ResourceFile::Open(const std::string& path) {
  std::vector<uint8_t> section;
  Status s = ReadElfSection(path, kSectionName, &section);
  if (s != Status::kOk) {
    image_.clear();
    entries_.clear();
    return s;
  }
  return Load(std::move(section));
}

// image_ is replaced only when parsing succeeds. Entries hold offsets rather than pointers, so
// moving the vector keeps them valid.
Status ResourceFile::Load(std::vector<uint8_t> image) {
  Status s = ParseImage(image, &entries_);
  if (s == Status::kOk) {
    image_ = std::move(image);
  } else {
    image_.clear();
  }
  return s;
}

// Returns copies in image order, including entries with id names.
std::vector<ResEntry> ResourceFile::List(const ResType& type) const {
  std::vector<ResEntry> out;
  for (const ResEntry& e : entries_) {
    if (SameType(e.type, type)) out.push_back(e);
  }
  return out;
}

// Entries with an id name are skipped, so a numbered lookup never returns a named resource even if
// the id fields match. The first match wins.
const ResEntry* ResourceFile::Find(const ResType& type, uint32_t id) const {
  for (const ResEntry& e : entries_) {
    if (e.id == id && e.idName.empty() && SameType(e.type, type)) return &e;
  }
  return nullptr;
}

// An empty name is refused because every numbered entry has an empty idName and would otherwise
// match.
const ResEntry* ResourceFile::FindNamed(const ResType& type, std::string_view name) const {
  if (name.empty()) return nullptr;
  for (const ResEntry& e : entries_) {
    if (SameType(e.type, type) &&
        EqualsNoCase(e.idName.data(), e.idName.size(), name.data(), name.size()))
      return &e;
  }
  return nullptr;
}

// The bounds were checked against the declared size when the image was parsed. The span stays
// valid until the next Open or Load.
std::span<const uint8_t> ResourceFile::Data(const ResEntry& e) const {
  return std::span<const uint8_t>(image_).subspan(e.offset, e.length);
}

Status ResourceFile::Read(const ResType& type, uint32_t id, std::vector<uint8_t>* out) const {
  const ResEntry* e = Find(type, id);
  if (e == nullptr) return Status::kNotFound;
  auto d = Data(*e);
  out->assign(d.begin(), d.end());
  return Status::kOk;
}

// Copies at most size - 1 bytes and always adds a terminator. A 20-byte string with size 8 gives 7
// bytes and returns 7. A missing id gives an empty string and 0.
int ResourceFile::LoadString(uint32_t id, char* buffer, int size) const {
  if (buffer == nullptr || size <= 0) return 0;
  const ResEntry* e = Find(ResType::Number(kTypeString), id);
  if (e == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  auto d = Data(*e);
  size_t n = std::min<size_t>(d.size(), size_t(size) - 1);
  if (n != 0) std::memcpy(buffer, d.data(), n);
  buffer[n] = '\0';
  return int(n);
}

bool ValidVersionBlock(std::span<const uint8_t> block) {
  if (block.size() < kTranslationsOffset || std::memcmp(block.data(), kVersionMagic, 4) != 0) {
    return false;
  }
  const uint32_t size = ReadLe32(block.data() + 4);
  // Bytes after the declared size are ignored; the declared size may not exceed the span.
  if (size < kTranslationsOffset || size > block.size()) return false;
  const uint8_t* b = block.data();
  if (ReadLe32(b + kFixedInfoOffset) != kFixedSignature) return false;
  const uint32_t translations = ReadLe32(b + kTranslationCountOffset);
  if (!InRange(kTranslationsOffset, uint64_t(translations) * 4, size)) return false;
  size_t at = kTranslationsOffset + size_t(translations) * 4;
  if (!InRange(at, 4, size)) return false;
  const uint32_t tables = ReadLe32(b + at);
  at += 4;
  for (uint32_t t = 0; t < tables; ++t) {
    if (!InRange(at, kTableKeySize + 4, size)) return false;
    const uint32_t strings = ReadLe32(b + at + kTableKeySize);
    at += kTableKeySize + 4;
    for (uint32_t s = 0; s < strings; ++s) {
      if (!InRange(at, 4, size)) return false;
      const uint32_t nameLen = ReadLe16(b + at), valueLen = ReadLe16(b + at + 2);
      // Both lengths count a terminating zero, so 0 is invalid, and the name and the value must
      // each end in one.
      if (nameLen == 0 || valueLen == 0 || !InRange(at + 4, uint64_t(nameLen) + valueLen, size)) {
        return false;
      }
      const uint8_t* name = b + at + 4;
      if (name[nameLen - 1] != 0 || name[nameLen + valueLen - 1] != 0) return false;
      // Each string starts at a multiple of 4 from the block start: at 100 with lengths 13 and 9,
      // 100 + 4 + 22 = 126 rounds up to 128.
      at = AlignUp(at + 4 + nameLen + valueLen, 4);
    }
  }
  return true;
}

// Opens and parses the whole file on every call, and returns the block's declared size or 0 on any
// failure.
uint32_t GetFileVersionInfoSize(const std::string& path) {
  ResourceFile file;
  if (file.Open(path) != Status::kOk) return 0;
  const ResEntry* e = file.Find(ResType::Number(kTypeVersion), kVersionId);
  if (e == nullptr || !ValidVersionBlock(file.Data(*e))) return 0;
  return ReadLe32(file.Data(*e).data() + 4);
}

bool GetFileVersionInfo(const std::string& path, uint32_t size, void* data) {
  if (data == nullptr) return false;
  ResourceFile file;
  if (file.Open(path) != Status::kOk) return false;
  const ResEntry* e = file.Find(ResType::Number(kTypeVersion), kVersionId);
  if (e == nullptr || !ValidVersionBlock(file.Data(*e))) return false;
  const uint32_t blockSize = ReadLe32(file.Data(*e).data() + 4);
  // The caller's buffer must hold the whole block; only blockSize bytes are copied.
  if (size < blockSize) return false;
  std::memcpy(data, file.Data(*e).data(), blockSize);
  return true;
}

bool QueryVersionValue(const void* block, const char* subBlock, const void** value,
                       uint32_t* length) {
  // Both outputs are reset first, so every failure leaves them null and 0.
  if (value) *value = nullptr;
  if (length) *length = 0;
  if (block == nullptr || subBlock == nullptr || value == nullptr || length == nullptr) {
    return false;
  }
  const uint8_t* b = static_cast<const uint8_t*>(block);
  if (std::memcmp(b, kVersionMagic, 4) != 0) return false;
  const uint32_t size = ReadLe32(b + 4);
  // The caller's buffer must hold at least the number of bytes its own size field gives.
  std::span<const uint8_t> whole(b, size);
  if (!ValidVersionBlock(whole)) return false;

  const std::vector<std::string_view> parts = SplitQuery(subBlock);
  if (parts.empty()) {
    *value = b + kFixedInfoOffset;
    *length = kFixedInfoSize;
    return true;
  }
  const uint32_t translations = ReadLe32(b + kTranslationCountOffset);
  if (parts.size() == 2 && NameIs(parts[0], "VarFileInfo") && NameIs(parts[1], "Translation")) {
    if (translations == 0) return false;
    *value = b + kTranslationsOffset;
    *length = translations * 4;
    return true;
  }
  if (parts.size() != 3 || !NameIs(parts[0], "StringFileInfo") ||
      parts[1].size() != kTableKeySize) {
    return false;
  }
  // No bounds checks from here on, because ValidVersionBlock has already walked the same layout.
  // Tables whose keys do not match are still walked so that later tables can be reached.
  size_t at = kTranslationsOffset + size_t(translations) * 4;
  const uint32_t tables = ReadLe32(b + at);
  at += 4;
  for (uint32_t t = 0; t < tables; ++t) {
    const char* key = reinterpret_cast<const char*>(b + at);
    const bool keyMatches = EqualsNoCase(key, kTableKeySize, parts[1].data(), parts[1].size());
    const uint32_t strings = ReadLe32(b + at + kTableKeySize);
    at += kTableKeySize + 4;
    for (uint32_t s = 0; s < strings; ++s) {
      const uint32_t nameLen = ReadLe16(b + at), valueLen = ReadLe16(b + at + 2);
      const char* name = reinterpret_cast<const char*>(b + at + 4);
      // nameLen - 1 leaves out the stored zero. The value follows the name's zero, and its length
      // counts its own zero.
      if (keyMatches && EqualsNoCase(name, nameLen - 1, parts[2].data(), parts[2].size())) {
        *value = name + nameLen;
        *length = valueLen;
        return true;
      }
      at = AlignUp(at + 4 + nameLen + valueLen, 4);
    }
  }
  return false;
}

// For a shared object, the link map gives its path. The main program's path comes from
// /proc/self/exe instead. Any failure gives an empty string.
std::string ModuleFileOf(const void* address) {
  Dl_info info;
  struct link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
  // The main program's link map has an empty name.
  if (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') return map->l_name;
  char buf[4096];
  // readlink adds no terminator, so n sets the length. A target of 4095 bytes or more comes back
  // cut to 4095.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

}  // namespace resources
