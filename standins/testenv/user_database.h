// For tests: a step run as user 65534 in a child that sees a user and group database of the
// test's own making, whatever the machine's: the test's files are bound over /etc/passwd and
// /etc/group in a mount namespace of the child's own, so that who belongs to which group is
// known (a group that is the user's alone, one with other members, one without any). Needs
// root and mount namespaces; a machine without them gives kNoOwnDatabase (tests skip then).
// Header-only; the test's thread.
#pragma once
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "standins/testenv/other_user.h"

namespace brev_testing {

inline constexpr int kNoOwnDatabase = 78;  // the child could not be given its own database

// Runs step as user 65534 (group 65534, no other group) in a child that reads passwdFile as
// /etc/passwd and groupFile as /etc/group; the end as InChild gives it.
inline int AsOtherUserWithDatabase(const std::string& passwdFile, const std::string& groupFile,
                                   const std::function<bool()>& step) {
  return InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(passwdFile.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
        mount(groupFile.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
      _exit(kNoOwnDatabase);
    if (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0)
      _exit(kNoOtherUser);
    return step();
  });
}

}  // namespace brev_testing
