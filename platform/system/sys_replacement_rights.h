// The rights a file that replaces another in a save takes from the old one
// (PATH_FinishReplacement): its permissions and its POSIX access ACL (interfaces/access_acl.h), so
// that the named users and groups the ACL lets in keep their rights and nobody else gains any.
// Under an ACL the mode's group bits are only the ACL's mask: giving the old mode alone to the new
// file would hand the owning group the mask's right and drop every named entry.
//
// Only what to give is computed here; the caller reads the old file and sets the new one.
// Pure functions; any thread.
#pragma once
#include <sys/types.h>

#include <vector>

#include "interfaces/access_acl.h"

namespace replacement_rights {

// Whether the old file's ACL says more than its mode: one with a mask, which named entries
// need. An ACL of the owner, owning-group and other entries alone is the mode itself.
bool SaysMoreThanTheMode(const std::vector<access_acl::Entry>& acl);

// The mode of a new file that replaces one without an ACL: the old mode (special bits
// included), but with a group other than the old file's, that group gets no more than
// everybody else had, and everybody else (the old group's members among them) no more than the
// old group had.
mode_t PlainMode(mode_t oldMode, gid_t oldGroup, gid_t newGroup);

// The ACL of the new file, for an old ACL that says more than its mode (SaysMoreThanTheMode).
// The same entries when the new file keeps the old one's group. When it has another group (a
// setgid folder, a writer not allowed to give it the old one): the old group's right moves to
// a named entry of that group, so that its members keep it (where the ACL names that group
// already, with a right the old group's does not cover, that entry stays as it is: merged,
// the two could grant a request neither granted whole); the new group gets what the old ACL
// gave it by name, else no more than everybody it then takes in already had (the old group's
// right, everybody else's and every named group's at once). Sorted as the kernel keeps
// them.
std::vector<access_acl::Entry> CarriedAcl(const std::vector<access_acl::Entry>& old, gid_t oldGroup,
                                          gid_t newGroup);

// The mode of a new file that cannot take the old file's ACL (a file system without ACLs, an
// ACL refused): nobody gets more than the ACL gave. The owner keeps its right; the group bits
// are the owning group's entry under the mask, not the mask; the group and everybody else get
// no more than any named entry gave, since those named now fall to them; with another group,
// the new group no more than everybody else had and everybody else no more than the old
// group, since its members fall to them. Without the ACL's entries (old null: it could not be
// read), the owner's bits alone. Special bits are kept.
mode_t NarrowedMode(mode_t oldMode, const std::vector<access_acl::Entry>* old, gid_t oldGroup,
                    gid_t newGroup);

}  // namespace replacement_rights
