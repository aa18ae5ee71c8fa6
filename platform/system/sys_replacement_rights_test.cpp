// The rights a replacement takes, judged by who may do what: every request of every user of a
// small world (named in ACLs or not, in the old group, the new one, both or others) is asked of
// the old file and of the new one, as the kernel answers it.
#include "platform/system/sys_replacement_rights.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "standins/testenv/access_acls.h"

namespace {

using access_acl::Entry;
using brev_testing::AclEntries;

constexpr uid_t kOwner = 1000;
constexpr gid_t kOldGroup = 100, kNewGroup = 200;

struct User {
  uid_t uid;
  std::vector<gid_t> groups;
};

// Everyone who matters: the owner, users the ACLs name (1001, 1002) and users they do not,
// each in no group, the old group, the new group, both, or another group the ACLs may name.
std::vector<User> World() {
  std::vector<User> world{{kOwner, {kOldGroup}}};
  const std::vector<std::vector<gid_t>> memberships = {
      {},    {kOldGroup},      {kNewGroup},     {kOldGroup, kNewGroup},
      {300}, {300, kNewGroup}, {300, kOldGroup}};
  for (uid_t uid : {1001u, 1002u, 1003u})
    for (const auto& groups : memberships) world.push_back({uid, groups});
  return world;
}

bool In(const User& u, gid_t g) {
  return std::find(u.groups.begin(), u.groups.end(), g) != u.groups.end();
}

// The kernel's answer to a request (a set of r, w, x bits) on a file with an ACL.
bool AllowedByAcl(const std::vector<Entry>& acl, uid_t owner, gid_t group, const User& u,
                  uint16_t request) {
  uint16_t mask = 7;
  for (const Entry& e : acl)
    if (e.tag == access_acl::kMask) mask = e.perm;
  for (const Entry& e : acl)
    if (e.tag == access_acl::kUserObj && u.uid == owner) return (e.perm & request) == request;
  for (const Entry& e : acl)
    if (e.tag == access_acl::kUser && e.id == u.uid) return (e.perm & mask & request) == request;
  bool matched = false;
  for (const Entry& e : acl) {
    const bool match = (e.tag == access_acl::kGroupObj && In(u, group)) ||
                       (e.tag == access_acl::kGroup && In(u, e.id));
    if (!match) continue;
    matched = true;
    if ((e.perm & mask & request) == request) return true;
  }
  if (matched) return false;
  for (const Entry& e : acl)
    if (e.tag == access_acl::kOther) return (e.perm & request) == request;
  return false;
}

bool AllowedByMode(mode_t mode, uid_t owner, gid_t group, const User& u, uint16_t request) {
  const unsigned shift = u.uid == owner ? 6 : In(u, group) ? 3 : 0;
  return ((mode >> shift) & request) == request;
}

// The mode the kernel keeps beside an ACL: the owner's, the mask's (or the owning group's)
// and everybody else's entries.
mode_t ModeOf(const std::vector<Entry>& acl) {
  uint16_t user = 0, group = 0, other = 0;
  bool masked = false;
  for (const Entry& e : acl) {
    if (e.tag == access_acl::kUserObj) user = e.perm;
    if (e.tag == access_acl::kOther) other = e.perm;
    if (e.tag == access_acl::kMask) {
      group = e.perm;
      masked = true;
    }
    if (e.tag == access_acl::kGroupObj && !masked) group = e.perm;
  }
  return mode_t(user) << 6 | mode_t(group) << 3 | other;
}

std::string Shown(const std::vector<Entry>& acl) {
  std::string text;
  for (const Entry& e : acl) {
    text += std::to_string(e.tag) + ":" + std::to_string(e.id) + ":" + std::to_string(e.perm) + " ";
  }
  return text;
}

// Old ACLs with a mask: every shape the world can tell apart, drawn with a fixed seed.
std::vector<std::vector<Entry>> OldAcls() {
  std::vector<std::vector<Entry>> acls;
  for (const char* text : {"u::rw,u:1001:r,g::---,m::r,o::---", "u::rw,u:1001:---,g::r,m::rw,o::r",
                           "u::rw,g::rw,g:300:---,m::rw,o::r", "u::rw,g::---,g:200:r,m::rw,o::rw",
                           "u::rw,g::r,g:100:w,m::rw,o::---"})
    acls.push_back(AclEntries(text));
  std::mt19937 draw(20240611);
  auto perm = [&] { return uint16_t(draw() % 8); };
  for (int i = 0; i < 3000; ++i) {
    std::vector<Entry> acl{{access_acl::kUserObj, perm(), uint32_t(-1)},
                           {access_acl::kGroupObj, perm(), uint32_t(-1)},
                           {access_acl::kMask, perm(), uint32_t(-1)},
                           {access_acl::kOther, perm(), uint32_t(-1)}};
    for (uint32_t uid : {1001u, 1002u})
      if (draw() % 2) acl.push_back({access_acl::kUser, perm(), uid});
    for (uint32_t gid : {kOldGroup, kNewGroup, gid_t(300)})
      if (draw() % 3 == 0) acl.push_back({access_acl::kGroup, perm(), gid});
    std::sort(acl.begin(), acl.end(), [](const Entry& a, const Entry& b) {
      return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
    });
    acls.push_back(acl);
  }
  return acls;
}

// Nobody but the owner (who may change the file's rights anyway) may do on the new file what
// the old one refused; `keeps` users may still do all they could.
void ExpectNobodyGains(const std::vector<Entry>& old,
                       const std::function<bool(const User&, uint16_t)>& allowedNow,
                       const std::function<bool(const User&)>& keeps) {
  for (const User& u : World()) {
    if (u.uid == kOwner) continue;
    for (uint16_t request = 1; request <= 7; ++request) {
      const bool before = AllowedByAcl(old, kOwner, kOldGroup, u, request);
      const bool after = allowedNow(u, request);
      if (before == after || (before && !keeps(u))) continue;
      ADD_FAILURE() << "user " << u.uid << " in groups " << testing::PrintToString(u.groups)
                    << (after ? " gains" : " loses") << " request " << request;
    }
  }
}

TEST(ReplacementRights, TheCarriedAclGivesEveryoneWhatTheOldOneGave) {
  for (const auto& old : OldAcls()) {
    SCOPED_TRACE(Shown(old));
    ASSERT_TRUE(replacement_rights::SaysMoreThanTheMode(old));
    // The same group: the same ACL.
    EXPECT_EQ(access_acl::Bytes(replacement_rights::CarriedAcl(old, kOldGroup, kOldGroup)),
              access_acl::Bytes(old));
    // Another group: the named users keep their rights, and so do the old group's members
    // where the ACL did not name that group too; nobody gains any, the new group's members
    // included.
    const std::vector<Entry> carried = replacement_rights::CarriedAcl(old, kOldGroup, kNewGroup);
    std::vector<Entry> parsed;
    const auto bytes = access_acl::Bytes(carried);
    ASSERT_EQ(access_acl::Parse(bytes.data(), bytes.size(), &parsed), access_acl::Found::kAcl);
    EXPECT_TRUE(std::is_sorted(carried.begin(), carried.end(), [](const Entry& a, const Entry& b) {
      return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
    }));
    ExpectNobodyGains(
        old,
        [&](const User& u, uint16_t request) {
          return AllowedByAcl(carried, kOwner, kNewGroup, u, request);
        },
        [&](const User& u) {
          const bool named = std::any_of(old.begin(), old.end(), [&](const Entry& e) {
            return e.tag == access_acl::kUser && e.id == u.uid;
          });
          const bool oldGroupNamed = std::any_of(old.begin(), old.end(), [](const Entry& e) {
            return e.tag == access_acl::kGroup && e.id == kOldGroup;
          });
          return named || (In(u, kOldGroup) && !oldGroupNamed);
        });
  }
}

// Where the ACL cannot be given, permissions alone: the owning group's entry is what the
// group bits take, never the mask, and whoever a named entry kept out stays out.
TEST(ReplacementRights, NarrowedPermissionsGrantNobodyMore) {
  for (const auto& old : OldAcls()) {
    SCOPED_TRACE(Shown(old));
    for (gid_t group : {kOldGroup, kNewGroup}) {
      SCOPED_TRACE(testing::Message() << "new group " << group);
      const mode_t mode = replacement_rights::NarrowedMode(ModeOf(old), &old, kOldGroup, group);
      EXPECT_EQ(mode & S_IRWXU, ModeOf(old) & S_IRWXU);  // the owner keeps its right
      ExpectNobodyGains(
          old, [&](const User& u, uint16_t r) { return AllowedByMode(mode, kOwner, group, u, r); },
          [](const User&) { return false; });
    }
  }
  struct Case {
    const char* name;
    const char* acl;
    mode_t oldMode;  // special bits included
    gid_t group;
    mode_t expected;
  } cases[] = {
      {"a private file and a named reader", "u::rw,u:1001:r,g::---,m::r,o::---", 0640, kOldGroup,
       0600},
      {"the group's entry, not the mask", "u::rw,u:1001:rw,g::r,m::rw,o::r", 0664, kOldGroup, 0644},
      {"a named user kept out", "u::rw,u:1001:---,g::r,m::r,o::r", 0644, kOldGroup, 0600},
      {"special bits kept", "u::rwx,g::r-x,g:300:r-x,m::r-x,o::r-x", 02755, kOldGroup, 02755},
      {"another group", "u::rw,g::r,g:300:r,m::r,o::---", 0640, kNewGroup, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto acl = AclEntries(c.acl);
    EXPECT_EQ(replacement_rights::NarrowedMode(c.oldMode, &acl, kOldGroup, c.group), c.expected);
  }
  // An ACL that could not be read: the owner's bits alone.
  EXPECT_EQ(replacement_rights::NarrowedMode(04754, nullptr, kOldGroup, kOldGroup), 04700u);
}

TEST(ReplacementRights, AnAclOfTheModeAloneIsTheMode) {
  EXPECT_FALSE(replacement_rights::SaysMoreThanTheMode(AclEntries("u::rw,g::r,o::r")));
  EXPECT_TRUE(replacement_rights::SaysMoreThanTheMode(AclEntries("u::rw,g::r,m::r,o::r")));
  // Permissions alone: the old ones; with another group, that group cut to what everybody
  // else had, and everybody else (the old group's members now among them) to what the old
  // group had.
  EXPECT_EQ(replacement_rights::PlainMode(S_IFREG | 0664, kOldGroup, kOldGroup), 0664u);
  EXPECT_EQ(replacement_rights::PlainMode(S_IFREG | 0664, kOldGroup, kNewGroup), 0644u);
  EXPECT_EQ(replacement_rights::PlainMode(S_IFREG | 0604, kOldGroup, kNewGroup), 0600u);
  EXPECT_EQ(replacement_rights::PlainMode(S_IFREG | 02754, kOldGroup, kNewGroup), 02744u);
}

}  // namespace
