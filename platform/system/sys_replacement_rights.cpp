#include "platform/system/sys_replacement_rights.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

namespace replacement_rights {

namespace {

using access_acl::Entry;

constexpr uint16_t kAll = access_acl::kRead | access_acl::kWrite | access_acl::kExecute;

// The permission of the one entry of that tag (owner, owning group, mask, other); all when
// missing.
uint16_t PermOf(const std::vector<Entry>& acl, uint16_t tag) {
  for (const Entry& e : acl)
    if (e.tag == tag) return e.perm & kAll;
  return kAll;
}

}  // namespace

bool SaysMoreThanTheMode(const std::vector<Entry>& acl) {
  return std::any_of(acl.begin(), acl.end(),
                     [](const Entry& e) { return e.tag == access_acl::kMask; });
}

mode_t PlainMode(mode_t oldMode, gid_t oldGroup, gid_t newGroup) {
  mode_t mode = oldMode & 07777;
  if (newGroup != oldGroup) {
    // The new group's members had no more than everybody else; the old group's members now
    // fall to everybody else, who get no more than that group had.
    const mode_t group = (mode & S_IRWXG) >> 3, other = mode & S_IRWXO;
    mode = (mode & ~(S_IRWXG | S_IRWXO)) | ((group & other) << 3) | (group & other);
  }
  return mode;
}

std::vector<Entry> CarriedAcl(const std::vector<Entry>& old, gid_t oldGroup, gid_t newGroup) {
  std::vector<Entry> acl = old;
  if (newGroup != oldGroup) {
    const uint16_t oldGroupPerm = PermOf(old, access_acl::kGroupObj);
    // What the new group's members had: by name when the ACL names the group (all of them
    // matched that entry); else the least of the old group's right (some may be in it),
    // everybody else's (some were nothing more) and every named group's (some matched one
    // and nothing else).
    uint16_t newGroupPerm = oldGroupPerm & PermOf(old, access_acl::kOther);
    for (const Entry& e : old) {
      if (e.tag != access_acl::kGroup) continue;
      if (e.id == newGroup) {
        newGroupPerm = e.perm & kAll;
        break;
      }
      newGroupPerm &= e.perm;
    }
    // The old group's entry becomes a named one. Where the ACL names that group already,
    // one entry is kept: each entry grants a request whole or not at all, so a union of the
    // two could grant what neither did. The owning group's right replaces a named one it
    // covers; else the named one stays.
    bool oldGroupNamed = false;
    for (Entry& e : acl) {
      if (e.tag == access_acl::kGroupObj) e.perm = newGroupPerm;
      if (e.tag == access_acl::kGroup && e.id == oldGroup) {
        if ((e.perm & ~oldGroupPerm & kAll) == 0) e.perm = oldGroupPerm;
        oldGroupNamed = true;
      }
    }
    if (!oldGroupNamed) acl.push_back(Entry{access_acl::kGroup, oldGroupPerm, oldGroup});
    std::sort(acl.begin(), acl.end(), [](const Entry& a, const Entry& b) {
      return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
    });
  }
  return acl;
}

mode_t NarrowedMode(mode_t oldMode, const std::vector<Entry>* old, gid_t oldGroup, gid_t newGroup) {
  const mode_t special = oldMode & 07000;
  if (old == nullptr) return special | (oldMode & S_IRWXU);
  const uint16_t mask = PermOf(*old, access_acl::kMask);
  // The least any named entry gave: whoever it named now falls to the group or to everybody.
  uint16_t named = kAll;
  for (const Entry& e : *old)
    if (e.tag == access_acl::kUser || e.tag == access_acl::kGroup) named &= e.perm & mask;
  const uint16_t owner = PermOf(*old, access_acl::kUserObj);
  const uint16_t oldGroupRight = PermOf(*old, access_acl::kGroupObj) & mask;
  uint16_t group = oldGroupRight & named;
  uint16_t other = PermOf(*old, access_acl::kOther) & named;
  if (newGroup != oldGroup) {
    group &= PermOf(*old, access_acl::kOther);
    other &= oldGroupRight;
  }
  return special | mode_t(owner) << 6 | mode_t(group) << 3 | mode_t(other);
}

}  // namespace replacement_rights
