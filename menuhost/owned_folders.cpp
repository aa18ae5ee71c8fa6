/*
 * Opens folders through descriptors and turns every refusal into a FolderRefusal.
 * FOLDER_OpenUnchangeable lets folder_walk open the path component by component, then checks the
 * folder itself on the descriptor it gets back. FOLDER_OpenOwnSubfolder makes and opens one child
 * of an open folder and checks it. RefusalOf maps the walk's faults to defect strings, and
 * FOLDER_PathOf names the folder a descriptor really reached.
 */
#include "menuhost/owned_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "interfaces/folder_walk.h"
#include "menuhost/menu_startup.h"

namespace {

// What is wrong, as the balloon says it, with what the walk refused.
FolderRefusal RefusalOf(const folder_walk::Refusal& r) {
  using folder_walk::Fault;
  // Most faults map straight to a defect; only kCannotOpen falls through to look at what was found
  // at the path.
  switch (r.fault) {
    case Fault::kNone:
    case Fault::kNotAbsolute:
    case Fault::kMissing: return {r.path, kStrDefectMissing};
    case Fault::kOtherUsersFolder: return {r.path, kStrDefectOtherUser};
    case Fault::kOpenToOthers: return {r.path, kStrDefectOpenToOthers};
    case Fault::kOpenToGroup: return {r.path, kStrDefectOpenToGroup};
    case Fault::kOpenByAcl: return {r.path, kStrDefectOpenByAcl};
    case Fault::kOtherUsersLink:
    case Fault::kReplaceableLink: return {r.path, kStrDefectOtherUsersLink};
    case Fault::kLinkCutShort: return {r.path, kStrDefectLinkCutShort};
    case Fault::kTooManyLinks: return {r.path, kStrDefectCannotOpen};
    case Fault::kKeepsChanging: return {r.path, kStrDefectReplaced};
    case Fault::kCannotMake:
      if (r.error == EACCES || r.error == EPERM || r.error == EROFS)
        return {r.path.substr(0, std::max<size_t>(r.path.rfind('/'), 1)), kStrDefectNoNewFile};
      return {r.path, kStrDefectCannotCreate};
    case Fault::kCannotOpen: break;
  }
  // When nothing was found, ENOENT counts as replaced and any other error as not openable.
  if (!r.found) return {r.path, r.error == ENOENT ? kStrDefectReplaced : kStrDefectCannotOpen};
  // What was found is checked as an entry on the way, and its defect outranks the error number.
  if (const uint32_t defect = MENU_DefectOfEntry(r.there, true); defect != 0)
    return {r.path, defect};
  if (r.error == EACCES || r.error == EPERM) return {r.path, kStrDefectNoAccess};
  // A folder of the user's there now was put back after the open met something else.
  if (r.error == ELOOP || r.error == ENOTDIR || r.error == ENXIO || r.error == EISDIR)
    return {r.path, kStrDefectReplaced};
  return {r.path, kStrDefectCannotOpen};
}

}  // namespace

int FOLDER_OpenUnchangeable(const std::string& folder, bool theUsers, FolderRefusal* why,
                            bool makeMissing) {
  folder_walk::Refusal refusal;
  const int fd = folder_walk::OpenWay(folder, makeMissing, &refusal);
  if (fd < 0) {
    *why = RefusalOf(refusal);
    return -1;
  }
  // The folder itself, on the descriptor that is then used.
  struct stat st;
  uint32_t defect = 0;
  if (fstat(fd, &st) != 0) {
    defect = kStrDefectCannotOpen;
  } else if (st.st_uid != 0 && st.st_uid != geteuid()) {
    defect = kStrDefectOtherUser;
  } else if (theUsers && st.st_uid != geteuid()) {
    defect = kStrDefectOtherUser;
  } else if (theUsers || (st.st_mode & S_ISVTX) == 0) {
    // The user's closed to others' writing; else a folder others may change, as one on the way.
    switch (folder_walk::WritersOf(fd, st)) {
      case folder_walk::Writers::kOwner: break;
      case folder_walk::Writers::kGroup: defect = kStrDefectOpenToGroup; break;
      case folder_walk::Writers::kEveryone: defect = kStrDefectOpenToOthers; break;
      case folder_walk::Writers::kAclEntry:
      case folder_walk::Writers::kAclUnknown: defect = kStrDefectOpenByAcl; break;
    }
  }
  if (defect == 0) return fd;
  // Named from the descriptor before it is closed, falling back to the name asked for when the
  // system gives none.
  const std::string shown = FOLDER_PathOf(fd);
  close(fd);
  *why = FolderRefusal{shown.empty() ? folder : shown, defect};
  return -1;
}

std::string FOLDER_PathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char resolved[PATH_MAX];
  const ssize_t n = readlink(link, resolved, sizeof resolved);
  // readlink adds no terminating zero, and a result that fills the whole buffer may be cut off, so
  // it also gives "".
  return n > 0 && size_t(n) < sizeof resolved ? std::string(resolved, size_t(n)) : "";
}

int FOLDER_OpenOwnSubfolder(int parent, const char* name, FolderRefusal* why) {
  const std::string parentPath = FOLDER_PathOf(parent);
  const std::string path = parentPath + "/" + name;
  // An existing entry is accepted here; the open and the checks after it decide whether it is a
  // folder of the user's.
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    const int number = errno;
    if (number == EACCES || number == EPERM || number == EROFS) {
      *why = FolderRefusal{parentPath, kStrDefectNoNewFile};
    } else {
      *why = FolderRefusal{path, kStrDefectCannotCreate};
    }
    return -1;
  }
  // O_NOFOLLOW refuses a link under the name, and O_DIRECTORY refuses anything that is not a
  // folder.
  const int dir =
      openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (dir < 0) {
    *why = FolderRefusal{path, MENU_DefectAfterFailedOpen(parent, name, true, errno)};
    return -1;
  }
  struct stat st;
  uint32_t defect = 0;
  if (fstat(dir, &st) != 0) {
    defect = kStrDefectCannotOpen;
  } else if (st.st_uid != geteuid()) {
    defect = kStrDefectOtherUser;
  } else if ((st.st_mode & 077) != 0 && fchmod(dir, 0700) != 0) {
    defect = kStrDefectOpenToOthers;
  }
  if (defect == 0) return dir;
  close(dir);
  *why = FolderRefusal{path, defect};
  return -1;
}
