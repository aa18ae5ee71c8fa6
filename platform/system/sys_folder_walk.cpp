#include "platform/system/sys_folder_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

namespace {

constexpr int kMostLinks = 40;             // as many as the system follows in one path
constexpr int kMostChanges = 8;            // looks at one name that found something new each time
constexpr size_t kLongestLink = 1u << 16;  // a link's text, at most

constexpr int kOpenOnTheWay = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The text of the link `name` in the folder: true, or false with errno.
bool ReadLink(int folder, const std::string& name, const struct stat& link, std::string* text) {
  // The size given by the link may be stale or, for the system's own links, 0.
  size_t size = size_t(link.st_size) + 1 < PATH_MAX ? PATH_MAX : size_t(link.st_size) + 1;
  for (;;) {
    std::string buffer(size, '\0');
    const ssize_t n = readlinkat(folder, name.c_str(), buffer.data(), size);
    if (n < 0) return false;
    if (size_t(n) < size) {  // whole: a text that fills the buffer may have been cut short
      *text = buffer.substr(0, size_t(n));
      return true;
    }
    if (size >= kLongestLink) {
      errno = ENAMETOOLONG;
      return false;
    }
    size *= 2;
  }
}

// One walk: the folders open from the root to where it stands, and the components still to go.
class Walk {
 public:
  Walk(const SysFolderWalk& how, SysFolderRefusal* why) : how_(how), why_(why) {}
  ~Walk() {
    for (const auto& [fd, path] : walked_) close(fd);
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  int Run(const std::string& path);

 private:
  // The components of a path still to walk, the first of them next.
  void Push(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t from = 0; from <= path.size();) {
      size_t slash = path.find('/', from);
      if (slash == std::string::npos) slash = path.size();
      std::string part = path.substr(from, slash - from);
      if (!part.empty() && part != ".") parts.push_back(std::move(part));
      from = slash + 1;
    }
    left_.insert(left_.end(), parts.rbegin(), parts.rend());
  }
  void BackToRoot() {
    while (walked_.size() > 1) {
      close(walked_.back().first);
      walked_.pop_back();
    }
  }
  int Fail(SysFolderFault fault, const std::string& path, int error = 0) {
    *why_ = SysFolderRefusal{fault, path.empty() ? "/" : path, error, !left_.empty()};
    return -1;
  }
  void Step(SysFolderStep step, const std::string& path) {
    if (how_.beforeStep) how_.beforeStep(step, path);
  }
  // Checks the folder where the walk stands; the descriptor when it is the one asked for, -1
  // with the fault when it fails the rule, kGoOn when it is one on the way.
  static constexpr int kGoOn = -2;
  int Check();

  const SysFolderWalk& how_;
  SysFolderRefusal* why_;
  std::vector<std::pair<int, std::string>> walked_;  // descriptors and paths ("" the root)
  std::vector<std::string> left_;                    // the next component last
};

int Walk::Check() {
  const auto& [fd, path] = walked_.back();
  struct stat st;
  if (fstat(fd, &st) != 0) return Fail(SysFolderFault::kCannotOpen, path, errno);
  const bool last = left_.empty();
  const uid_t user = geteuid();
  if (st.st_uid != user && (st.st_uid != 0 || (last && how_.ownFolder)))
    return Fail(SysFolderFault::kOtherUsersFolder, path);
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
    return Fail(SysFolderFault::kOpenToOthers, path);
  if (!last) return kGoOn;
  const int found = fd;
  walked_.pop_back();
  return found;
}

int Walk::Run(const std::string& path) {
  *why_ = SysFolderRefusal{};
  if (path.empty()) return Fail(SysFolderFault::kMissing, "");
  std::string absolute = path;
  if (path[0] != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return Fail(SysFolderFault::kCannotOpen, ".", errno);
    absolute = std::string(here) + "/" + path;
  }
  const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return Fail(SysFolderFault::kCannotOpen, "/", errno);
  walked_.emplace_back(root, "");
  Push(absolute);
  int links = 0, changes = 0;
  for (bool checked = false;;) {
    if (!checked) {
      if (const int found = Check(); found != kGoOn) return found;
      checked = true;
    }
    const int fd = walked_.back().first;
    const std::string here = walked_.back().second;
    const std::string name = left_.back();
    left_.pop_back();
    if (name == "..") {
      if (walked_.size() > 1) {
        close(walked_.back().first);
        walked_.pop_back();
      }
      checked = false;  // the rule for the folder asked for may now apply to it
      continue;
    }
    const std::string next = here + "/" + name;
    Step(SysFolderStep::kLook, next);
    const int child = openat(fd, name.c_str(), kOpenOnTheWay);
    if (child >= 0) {
      walked_.emplace_back(child, next);
      checked = false;
      continue;
    }
    const int number = errno;
    // Something else than a folder, or nothing: what, as the name is now.
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Fail(SysFolderFault::kCannotOpen, next, errno);
      if (!how_.make) return Fail(SysFolderFault::kMissing, next);
      if (++changes > kMostChanges) return Fail(SysFolderFault::kKeepsChanging, next);
      Step(SysFolderStep::kMake, next);
      if (mkdirat(fd, name.c_str(), how_.mode) != 0 && errno != EEXIST)
        return Fail(SysFolderFault::kCannotMake, next, errno);
      Step(SysFolderStep::kOpenMade, next);
      left_.push_back(name);  // opened as any other: whatever is there now meets the same checks
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      if (st.st_uid != geteuid() && st.st_uid != 0)
        return Fail(SysFolderFault::kOtherUsersLink, next);
      if (++links > kMostLinks) return Fail(SysFolderFault::kTooManyLinks, next);
      std::string target;
      if (!ReadLink(fd, name, st, &target)) {
        if (errno != EINVAL && errno != ENOENT)
          return Fail(SysFolderFault::kCannotOpen, next, errno);
        target = name;  // no link any more: looked at again, as it is now
        if (++changes > kMostChanges) return Fail(SysFolderFault::kKeepsChanging, next);
      } else if (target.empty()) {
        return Fail(SysFolderFault::kMissing, next);
      } else if (target[0] == '/') {
        BackToRoot();
        checked = false;
      }
      // A link of the user's or root's lies in a folder only they can change: its text is what
      // the walk goes on with, from that folder.
      Push(target);
      continue;
    }
    if (S_ISDIR(st.st_mode) && (number == ELOOP || number == ENOTDIR || number == ENOENT)) {
      // A folder there now was put in place of what the open met: look again.
      if (++changes > kMostChanges) return Fail(SysFolderFault::kKeepsChanging, next);
      left_.push_back(name);
      continue;
    }
    if (S_ISDIR(st.st_mode)) return Fail(SysFolderFault::kCannotOpen, next, number);
    return Fail(SysFolderFault::kNotAFolder, next);
  }
}

}  // namespace

int SYS_OpenFolderWalked(const std::string& path, const SysFolderWalk& how, SysFolderRefusal* why) {
  Walk walk(how, why);
  return walk.Run(path);
}
