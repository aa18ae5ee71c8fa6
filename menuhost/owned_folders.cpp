#include "menuhost/owned_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "menuhost/menu_startup.h"

// Others who may write into a folder without the sticky bit can move or replace what is in it;
// with the sticky bit, only what is theirs. No name is opened as a link: a link met on the way
// lies in a folder just found to be changeable by the user or the super-user only.
int FOLDER_OpenUnchangeable(const std::string& folder, bool theUsers, FolderRefusal* why) {
  if (folder.empty() || folder[0] != '/') {
    *why = FolderRefusal{folder, kStrDefectMissing};
    return -1;
  }
  constexpr int kMostLinks = 40;
  const uid_t user = geteuid();
  std::vector<std::string> left;  // the components still to open, the next one last
  auto push = [&left](const std::string& path) {
    std::vector<std::string> parts;
    for (size_t from = 0; from <= path.size();) {
      size_t slash = path.find('/', from);
      if (slash == std::string::npos) slash = path.size();
      const std::string part = path.substr(from, slash - from);
      if (!part.empty() && part != ".") parts.push_back(part);
      from = slash + 1;
    }
    left.insert(left.end(), parts.rbegin(), parts.rend());
  };
  // The folders open from the root down to the current one, with their paths.
  std::vector<std::pair<int, std::string>> walked;
  auto closeAll = [&walked] {
    for (const auto& [fd, path] : walked) close(fd);
    walked.clear();
  };
  auto refuse = [&](uint32_t defect, const std::string& path) {
    closeAll();
    *why = FolderRefusal{path, defect};
    return -1;
  };
  // Folders on the way are opened for their path only: the user may pass through one without
  // being allowed to list it.
  const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return refuse(kStrDefectCannotOpen, "/");
  walked.emplace_back(root, "");
  push(folder);
  int links = 0;
  for (bool checked = false;;) {
    const auto& [fd, path] = walked.back();
    const std::string shown = path.empty() ? "/" : path;
    if (!checked) {
      struct stat st;
      if (fstat(fd, &st) != 0) return refuse(kStrDefectCannotOpen, shown);
      if (st.st_uid != 0 && st.st_uid != user) return refuse(kStrDefectOtherUser, shown);
      if (left.empty() && theUsers) {
        if (st.st_uid != user) return refuse(kStrDefectOtherUser, shown);
        if ((st.st_mode & 022) != 0) return refuse(kStrDefectOpenToOthers, shown);
        const int found = fd;
        walked.pop_back();
        closeAll();
        return found;
      }
      if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0)
        return refuse(kStrDefectOpenToOthers, shown);
      if (left.empty()) {  // a folder on the way to the user's own
        const int found = fd;
        walked.pop_back();
        closeAll();
        return found;
      }
      checked = true;
    }
    const std::string name = left.back();
    left.pop_back();
    if (name == "..") {
      if (walked.size() > 1) {
        close(walked.back().first);
        walked.pop_back();
      }
      continue;  // a folder already checked
    }
    const std::string next = path + "/" + name;
    const int child = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child >= 0) {
      walked.emplace_back(child, next);
      checked = false;
      continue;
    }
    const int number = errno;
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      const ssize_t n = readlinkat(fd, name.c_str(), target, sizeof target - 1);
      if (n <= 0 || ++links > kMostLinks) return refuse(kStrDefectCannotOpen, next);
      const std::string to(target, size_t(n));
      if (to[0] == '/') {
        while (walked.size() > 1) {
          close(walked.back().first);
          walked.pop_back();
        }
      }
      push(to);
      continue;
    }
    if (number == ENOENT) return refuse(kStrDefectMissing, next);
    return refuse(MENU_DefectAfterFailedOpen(fd, name.c_str(), true, number), next);
  }
}

std::string FOLDER_PathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char resolved[PATH_MAX];
  const ssize_t n = readlink(link, resolved, sizeof resolved - 1);
  return n > 0 ? std::string(resolved, size_t(n)) : "";
}

int FOLDER_OpenOwnSubfolder(int parent, const char* name, FolderRefusal* why) {
  const std::string parentPath = FOLDER_PathOf(parent);
  const std::string path = parentPath + "/" + name;
  if (mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
    const int number = errno;
    if (number == EACCES || number == EPERM || number == EROFS) {
      *why = FolderRefusal{parentPath, kStrDefectNoNewFile};
    } else {
      *why = FolderRefusal{path, kStrDefectCannotCreate};
    }
    return -1;
  }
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
