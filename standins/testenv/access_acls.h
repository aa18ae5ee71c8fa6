// For tests: a file's POSIX ACL set through its extended attribute, without the acl package,
// from setfacl's short form ("u::rwx,u:4242:rwx,g::r-x,m::rwx,o::---"), and read back as the
// kernel keeps it. Header-only; any thread.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "interfaces/access_acl.h"

namespace brev_testing {

// The entries of the short form, sorted as the kernel wants them (by tag, then id).
inline std::vector<access_acl::Entry> AclEntries(const std::string& text) {
  std::vector<access_acl::Entry> entries;
  for (size_t from = 0; from < text.size();) {
    size_t comma = text.find(',', from);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(from, comma - from);
    from = comma + 1;
    const size_t first = item.find(':'), second = item.rfind(':');
    const std::string id = item.substr(first + 1, second - first - 1);
    const std::string perm = item.substr(second + 1);
    access_acl::Entry e{0, 0, 0};
    switch (item[0]) {
      case 'u': e.tag = id.empty() ? access_acl::kUserObj : access_acl::kUser; break;
      case 'g': e.tag = id.empty() ? access_acl::kGroupObj : access_acl::kGroup; break;
      case 'm': e.tag = access_acl::kMask; break;
      default: e.tag = access_acl::kOther; break;
    }
    e.id = id.empty() ? uint32_t(-1) : static_cast<uint32_t>(std::strtoul(id.c_str(), nullptr, 10));
    for (const char c : perm) {
      e.perm |= c == 'r'   ? access_acl::kRead
                : c == 'w' ? access_acl::kWrite
                : c == 'x' ? access_acl::kExecute
                           : 0;
    }
    entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
  });
  return entries;
}

// Sets the file's access ACL (or, with isDefault, a folder's default ACL): 0, or the errno
// (ENOTSUP where the file system keeps no ACLs).
inline int SetAcl(const std::string& path, const std::string& text, bool isDefault = false) {
  const std::vector<unsigned char> bytes = access_acl::Bytes(AclEntries(text));
  const char* name = isDefault ? "system.posix_acl_default" : access_acl::kAttribute;
  return setxattr(path.c_str(), name, bytes.data(), bytes.size(), 0) == 0 ? 0 : errno;
}

// Whether the file system that holds the folder keeps ACLs (a scratch folder is made there).
inline bool KeepsAcls(const std::string& folder) {
  const std::string probe = folder + "/acl-probe";
  mkdir(probe.c_str(), 0700);
  const int error = SetAcl(probe, "u::rwx,u:4242:rwx,g::---,m::rwx,o::---");
  rmdir(probe.c_str());
  return error == 0;
}

// The access ACL of a file as the kernel keeps it (its bytes), "none" without one.
inline std::string AclOf(const std::string& path) {
  // O_PATH: a file the test may not read has its ACL read too.
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  std::vector<access_acl::Entry> entries;
  int error = 0;
  const access_acl::Found found = access_acl::OfFile(fd, &entries, &error);
  if (fd >= 0) close(fd);
  if (found != access_acl::Found::kAcl) return "none";
  const std::vector<unsigned char> bytes = access_acl::Bytes(entries);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace brev_testing
