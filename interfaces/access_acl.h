// A file's POSIX access ACL, as the kernel keeps it in the extended attribute
// "system.posix_acl_access": read through a descriptor and parsed here, without the acl
// library. Under such an ACL a file's group bits are no longer its owning group's right but the
// ACL's mask, which limits every named entry and the owning group's; so who may write into a
// folder is said by the ACL, not by the mode (interfaces/folder_walk.h asks here).
//
// The attribute's layout (little-endian): a header {u32 version = 2}, then entries of
// {u16 tag, u16 perm, u32 id}, which the kernel keeps sorted by tag, then id. A default ACL
// ("system.posix_acl_default") only seeds what is made in a folder, and grants nothing on the
// folder itself: it is not read.
//
// Header-only; any thread; nothing is kept.
#pragma once
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace access_acl {

inline constexpr char kAttribute[] = "system.posix_acl_access";
inline constexpr uint32_t kVersion = 2;
inline constexpr size_t kHeaderSize = 4;
inline constexpr size_t kEntrySize = 8;  // u16 tag, u16 perm, u32 id

// Entry tags.
inline constexpr uint16_t kUserObj = 0x01;   // the owner
inline constexpr uint16_t kUser = 0x02;      // a named user
inline constexpr uint16_t kGroupObj = 0x04;  // the owning group
inline constexpr uint16_t kGroup = 0x08;     // a named group
inline constexpr uint16_t kMask = 0x10;      // the most a named entry or the owning group gets
inline constexpr uint16_t kOther = 0x20;     // everyone else
// Permission bits.
inline constexpr uint16_t kRead = 4, kWrite = 2, kExecute = 1;

struct Entry {
  uint16_t tag;
  uint16_t perm;
  uint32_t id;  // the user or group of a named entry; meaningless otherwise
};

enum class Found {
  kNone,       // the file has no access ACL (its mode says it all)
  kAcl,        // *entries holds it
  kMalformed,  // the attribute is not a valid access ACL
  kUnreadable  // it could not be read (error)
};

namespace detail {

inline uint32_t Little(const unsigned char* p, size_t bytes) {
  uint32_t value = 0;
  for (size_t i = bytes; i > 0; --i) value = value << 8 | p[i - 1];
  return value;
}

}  // namespace detail

// Parses the attribute's bytes: kAcl with its entries, or kMalformed when it is not a valid
// access ACL (no version 2 header, a size that is not whole entries, an unknown tag, a missing
// or repeated owner, owning-group or other entry, more than one mask, or named entries without a
// mask). The order of the entries is not checked: every one is read whatever its place.
inline Found Parse(const unsigned char* bytes, size_t size, std::vector<Entry>* entries) {
  entries->clear();
  if (size < kHeaderSize || (size - kHeaderSize) % kEntrySize != 0 ||
      detail::Little(bytes, 4) != kVersion)
    return Found::kMalformed;
  int owners = 0, owningGroups = 0, others = 0, masks = 0, named = 0;
  for (size_t at = kHeaderSize; at < size; at += kEntrySize) {
    const Entry entry{static_cast<uint16_t>(detail::Little(bytes + at, 2)),
                      static_cast<uint16_t>(detail::Little(bytes + at + 2, 2)),
                      detail::Little(bytes + at + 4, 4)};
    switch (entry.tag) {
      case kUserObj: ++owners; break;
      case kGroupObj: ++owningGroups; break;
      case kOther: ++others; break;
      case kMask: ++masks; break;
      case kUser:
      case kGroup: ++named; break;
      default: return Found::kMalformed;
    }
    entries->push_back(entry);
  }
  if (owners != 1 || owningGroups != 1 || others != 1 || masks > 1 || (named > 0 && masks == 0)) {
    entries->clear();
    return Found::kMalformed;
  }
  return Found::kAcl;
}

// The attribute's bytes for the entries, as the kernel takes them (tests set ACLs so).
inline std::vector<unsigned char> Bytes(const std::vector<Entry>& entries) {
  std::vector<unsigned char> bytes;
  auto put = [&](uint32_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(value >> 8 * i));
  };
  put(kVersion, 4);
  for (const Entry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return bytes;
}

// Reads the access ACL of the open file (any descriptor, O_PATH ones too: where the system
// does not read attributes through those, through the kernel's own link to the open file in
// /proc, which names that very file whatever its path now is; without /proc, a folder opened
// again for reading through the descriptor, which needs the right to read it). *error holds the
// errno of kUnreadable.
inline Found OfFile(int fd, std::vector<Entry>* entries, int* error) {
  entries->clear();
  *error = 0;
  auto get = [fd](unsigned char* buffer, size_t size) {
    ssize_t n = fgetxattr(fd, kAttribute, buffer, size);
    if (n >= 0 || errno != EBADF) return n;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    n = getxattr(link, kAttribute, buffer, size);
    if (n >= 0 || errno != ENOENT) return n;
    // Without /proc: a folder opened again for reading, where the user may read it.
    const int again = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (again < 0) return n;
    n = fgetxattr(again, kAttribute, buffer, size);
    const int error = errno;
    close(again);
    errno = error;
    return n;
  };
  // Room for 126 entries at once; a larger ACL is read again at its size.
  std::vector<unsigned char> bytes(1012);
  ssize_t n = get(bytes.data(), bytes.size());
  for (int tries = 0; n < 0 && errno == ERANGE && tries < 4; ++tries) {
    n = get(nullptr, 0);
    if (n < 0) break;
    bytes.resize(static_cast<size_t>(n) + kEntrySize);
    n = get(bytes.data(), bytes.size());
  }
  if (n < 0) {
    if (errno == ENODATA || errno == ENOTSUP) return Found::kNone;
    *error = errno;
    return Found::kUnreadable;
  }
  return Parse(bytes.data(), static_cast<size_t>(n), entries);
}

}  // namespace access_acl
