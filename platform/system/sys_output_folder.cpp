#include "platform/system/sys_output_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "interfaces/folder_walk.h"
#include "platform/system/sys_error.h"
#include "platform/system/sys_path_native.h"
#include "platform/system/sys_random.h"

namespace {

constexpr int kDeepest = 64;  // folders within folders that Remove goes down

// A folder its group may write into, where the group has other members (or none at all): the
// user may close it to the group, which the user-private-group rule of desktops would not need.
constexpr char kOpenToGroupPhrase[] =
    "others in its group may write into it (chmod g-w mends that)";

std::string Reason(int number) { return std::strerror(number); }

// A folder whose access ACL lets others write into it: the entry and how to remove it, or, for
// an ACL that says nothing sure, that the sticky bit is missing too.
std::string AclPhrase(folder_walk::Writers writers, const std::string& entry) {
  return folder_walk::WritersPhrase(writers, entry) +
         (writers == folder_walk::Writers::kAclUnknown ? " and it has no sticky bit" : "");
}

// What a walk that stopped says, as a phrase about the folder asked for ("it").
std::string Phrase(const folder_walk::Refusal& r) {
  using folder_walk::Fault;
  const bool at = !r.onTheWay;
  switch (r.fault) {
    case Fault::kOtherUsersFolder:
      return at ? "it is another user's folder" : r.path + " on its way is another user's folder";
    case Fault::kOpenToOthers:
      return at ? "others may write into it and it has no sticky bit"
                : "others may write into " + r.path + " on its way and it has no sticky bit";
    case Fault::kOpenToGroup:
      return at ? kOpenToGroupPhrase
                : "others in its group may write into " + r.path + " on its way (chmod g-w " +
                      r.path + " mends that)";
    case Fault::kOpenByAcl:
      return at ? AclPhrase(r.writers, r.entry)
                : r.path + " on its way: " + AclPhrase(r.writers, r.entry);
    case Fault::kOtherUsersLink:
    case Fault::kReplaceableLink:
      return at ? "it is another user's link" : r.path + " on its way is another user's link";
    case Fault::kMissing:
      return at ? "does not exist" : "cannot be reached: " + r.path + " does not exist";
    case Fault::kCannotMake:
      return "could not be made: " + (at ? "" : r.path + ": ") + Reason(r.error);
    case Fault::kCannotOpen:
      if (r.found && !S_ISDIR(r.there.st_mode))
        return at ? "is not a folder" : "cannot be reached: " + r.path + " is not a folder";
      return "cannot be opened: " + (at ? "" : r.path + ": ") + Reason(r.error);
    case Fault::kTooManyLinks:
      return "cannot be reached: too many links on its way, up to " + r.path;
    case Fault::kLinkCutShort:
      return "cannot be reached: the link " + r.path + " leads further than can be read";
    case Fault::kKeepsChanging: return "cannot be reached: " + r.path + " keeps changing";
    case Fault::kNotAbsolute:
    case Fault::kNone: break;
  }
  return "cannot be reached";
}

// Opens the folder at path as the walk reaches it, and checks the folder itself: the user's
// (or root's, with rootsToo), closed to others' writing unless it has the sticky bit. The
// descriptor, or -1 with *result and *why. how.reached, when given, names the folder as reached.
int OpenChecked(const std::string& path, const folder_walk::Way& how, bool rootsToo,
                OutputFolderOpen* result, std::string* why) {
  // The suite names what it finds there by Windows-style paths, which would split such a name
  // and lead elsewhere: refused before anything is made.
  *why = PATH_NativeRefusal(path);
  if (!why->empty()) {
    *result = OutputFolderOpen::kRefused;
    return -1;
  }
  folder_walk::Refusal refusal;
  const int fd = folder_walk::Open(path, how, &refusal);
  if (fd < 0) {
    *why = Phrase(refusal);
    *result = folder_walk::IsRefusal(refusal.fault) ? OutputFolderOpen::kRefused
                                                    : OutputFolderOpen::kFailed;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = "cannot be opened: " + Reason(errno);
    *result = OutputFolderOpen::kFailed;
  } else {
    if (rootsToo && st.st_uid == 0) st.st_uid = geteuid();  // as good as the user's own
    *why = OutputFolderRefusal(fd, st);
    *result = OutputFolderOpen::kRefused;
  }
  if (why->empty()) {
    *result = OutputFolderOpen::kOpen;
    return fd;
  }
  close(fd);
  return -1;
}

// Opens the sub-folder of the folder, made with mode when missing and `make`; -1 with the reason
// otherwise.
int OpenSubFolder(int folder, const std::string& name, bool make, mode_t mode, std::string* why) {
  int fd = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && make && folder_walk::MakeFolder(folder, name.c_str(), mode) == 0)
    fd = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *why = name + ": " + (errno == ELOOP || errno == ENOTDIR ? "not a folder" : Reason(errno));
    return -1;
  }
  struct stat st;
  const std::string refusal = fstat(fd, &st) != 0 ? Reason(errno) : OutputFolderRefusal(fd, st);
  if (!refusal.empty()) {
    close(fd);
    *why = name + ": " + refusal;
    return -1;
  }
  return fd;
}

// The folder at `path` (names separated by '/'), reached from the folder through each name,
// each opened and checked as a sub-folder (made with mode when missing and `make`): a descriptor
// (the folder itself for an empty path, else one the caller closes), or -1 with why (`relative`
// names the whole for it).
int FolderAt(int folder, const std::string& path, const std::string& relative, bool make,
             mode_t mode, std::string* why) {
  int at = folder;
  for (size_t begin = 0; begin < path.size();) {
    size_t slash = path.find('/', begin);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(begin, slash - begin);
    begin = slash + 1;
    if (part.empty()) continue;
    const int sub = part == "." || part == ".." ? -1 : OpenSubFolder(at, part, make, mode, why);
    if (at != folder) close(at);
    if (sub < 0) {
      if (part == "." || part == "..") *why = relative + ": not a name inside the folder";
      return -1;
    }
    at = sub;
  }
  return at;
}

// The folder that holds the last name of relative, reached as FolderAt reaches the names before
// it: a descriptor (the folder itself for a bare name, else one the caller closes) and the last
// name, or -1 with why.
int HolderOf(int folder, const std::string& relative, bool make, mode_t mode, std::string* name,
             std::string* why) {
  const size_t slash = relative.rfind('/');
  *name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  const int at = slash == std::string::npos
                     ? folder
                     : FolderAt(folder, relative.substr(0, slash), relative, make, mode, why);
  if (at < 0) return -1;
  if (name->empty() || *name == "." || *name == "..") {
    *why = relative + ": not a file name";
    if (at != folder) close(at);
    return -1;
  }
  return at;
}

// Removes all the folder holds, through its descriptor; false with why.
bool Empty(int folder, const std::string& shown, int depth, std::string* why) {
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
  if (dir == nullptr) {
    *why = shown + ": " + Reason(errno);
    if (listed >= 0) close(listed);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    const std::string path = shown + "/" + name;
    if (unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR) {
      *why = path + ": " + Reason(errno);
      return false;
    }
    if (depth >= kDeepest) {
      *why = path + ": too deep";
      return false;
    }
    const int sub = openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
      *why = path + ": " + Reason(errno);
      return false;
    }
    const bool emptied = Empty(sub, path, depth + 1, why);
    close(sub);
    if (!emptied) return false;
    if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) {
      *why = path + ": " + Reason(errno);
      return false;
    }
  }
  return true;
}

}  // namespace

std::string OutputFolderRefusal(int fd, const struct stat& folder) {
  if (!S_ISDIR(folder.st_mode)) return "not a folder";
  if (folder.st_uid != geteuid()) return "it is another user's folder";
  if ((folder.st_mode & S_ISVTX) != 0) return "";
  std::string entry;
  switch (const folder_walk::Writers writers = folder_walk::WritersOf(fd, folder, &entry)) {
    case folder_walk::Writers::kOwner: return "";
    case folder_walk::Writers::kGroup: return kOpenToGroupPhrase;
    case folder_walk::Writers::kEveryone: break;
    case folder_walk::Writers::kAclEntry:
    case folder_walk::Writers::kAclUnknown: return AclPhrase(writers, entry);
  }
  return "others may write into it and it has no sticky bit";
}

std::string OutputFolderMessage(const std::string& subject, OutputFolderOpen opened,
                                const std::string& why, const std::string& path) {
  return subject + (opened == OutputFolderOpen::kRefused ? " is refused: " : " ") + why + ": " +
         path;
}

OutputFolder::~OutputFolder() { Close(); }

void OutputFolder::Close() {
  if (fd_ >= 0) close(fd_);
  if (parent_ >= 0) close(parent_);
  fd_ = parent_ = -1;
  name_.clear();
}

OutputFolderOpen OutputFolder::Open(const std::string& path, mode_t makeMode, std::string* why,
                                    const folder_walk::Way* how) {
  Close();
  path_ = path;
  // A folder others may write into is refused, so none is made so; and every folder made gets
  // its mode, whatever the umask.
  makeMode_ = makeMode & 0777 & ~mode_t(S_IWGRP | S_IWOTH);
  folder_walk::Way walk;
  if (how != nullptr) walk.beforeStep = how->beforeStep;
  walk.makeMissing = true;
  walk.fromWorkingFolder = true;
  walk.mode = makeMode_;
  OutputFolderOpen result;
  fd_ = OpenChecked(path, walk, false, &result, why);
  return result;
}

OutputFolderOpen OutputFolder::OpenNew(const std::string& parent, const std::string& prefix,
                                       std::string* why) {
  Close();
  makeMode_ = 0700;
  folder_walk::Way walk;
  walk.fromWorkingFolder = true;
  // The new folder is named by the way to it without links: what is made in it, a link too, is
  // then opened by name within the system's bound, however many links led to the parent.
  std::string reached;
  walk.reached = &reached;
  OutputFolderOpen result;
  const int base = OpenChecked(parent, walk, true, &result, why);
  if (base < 0) return result;
  // Made in a folder no other user can change, the new name stays the user's folder.
  int number = 0;
  std::string name;
  const int32_t made = SYS_CreateUniqueName(
      prefix, "",
      [&](const std::string& candidate) -> int32_t {
        number = folder_walk::MakeFolder(base, candidate.c_str(), 0700) == 0 ? 0 : errno;
        if (number == 0) return kSysOk;
        return number == EEXIST ? kSysFileExists : kSysUnknown;
      },
      &name);
  int fd = -1;
  if (made == kSysOk) {
    fd = openat(base, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    number = fd >= 0 ? 0 : errno;
  }
  if (fd < 0) {
    *why = "cannot hold a new folder: " +
           (made == kSysFileExists ? std::string("every name tried was taken")
            : number != 0          ? Reason(number)
                                   : std::string("no random bytes for its name"));
    close(base);
    return OutputFolderOpen::kFailed;
  }
  struct stat st;
  const std::string wrong = fstat(fd, &st) != 0 ? Reason(errno) : OutputFolderRefusal(fd, st);
  if (!wrong.empty()) {
    close(fd);
    close(base);
    *why = "its new folder " + name + ": " + wrong;
    return OutputFolderOpen::kFailed;
  }
  fd_ = fd;
  parent_ = base;
  name_ = name;
  path_ = (reached == "/" ? "" : reached) + "/" + name;
  return OutputFolderOpen::kOpen;
}

bool OutputFolder::Remove(std::string* why) {
  if (fd_ < 0 || parent_ < 0) {
    *why = "no folder made for the run";
    return false;
  }
  if (!Empty(fd_, path_, 0, why)) return false;
  // The name still holds the folder emptied: only the user can change what it names.
  struct stat held, named;
  if (fstat(fd_, &held) != 0 || fstatat(parent_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    *why = path_ + ": no longer the folder made";
    return false;
  }
  if (unlinkat(parent_, name_.c_str(), AT_REMOVEDIR) != 0) {
    *why = path_ + ": " + Reason(errno);
    return false;
  }
  Close();
  return true;
}

bool OutputFolder::Write(const std::string& relative, const std::string& bytes, std::string* why) {
  Staged staged;
  return Stage(relative, bytes, &staged, why) && staged.Place(why);
}

bool OutputFolder::Stage(const std::string& relative, const std::string& bytes, Staged* staged,
                         std::string* why) {
  staged->Discard();
  if (fd_ < 0) {
    *why = "no folder";
    return false;
  }
  // The folders on the way, each held open and checked.
  std::string name;
  const int holder = HolderOf(fd_, relative, true, makeMode_, &name, why);
  if (holder < 0) return false;
  const int folder = holder != fd_ ? holder : fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (folder < 0) {
    *why = relative + ": " + Reason(errno);
    return false;
  }
  // Every name is taken relative to the folder held open, so that it is reached whatever its
  // path now names, without /proc. Whatever is at the name stays there until the rename puts
  // the new file in its place.
  int out = -1, number = 0;
  std::string fresh;
  const int32_t made = SYS_CreateUniqueName(
      "." + name + ".", "",
      [&](const std::string& candidate) -> int32_t {
        out = openat(folder, candidate.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        number = out >= 0 ? 0 : errno;
        if (out >= 0) return kSysOk;
        return number == EEXIST ? kSysFileExists : kSysUnknown;
      },
      &fresh);
  if (made != kSysOk) {
    *why = relative + ": cannot be created (" +
           (made == kSysFileExists ? std::string("every name tried was taken")
            : number != 0          ? Reason(number)
                                   : std::string("no random bytes for a fresh name")) +
           ")";
    close(folder);
    return false;
  }
  staged->folder_ = folder;
  staged->fresh_ = fresh;
  staged->name_ = name;
  staged->relative_ = relative;
  bool written = true;
  for (size_t at = 0; written && at < bytes.size();) {
    const ssize_t n = write(out, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (!written) *why = relative + ": " + (n < 0 ? Reason(errno) : "not written");
    if (written) at += size_t(n);
  }
  if (written && fsync(out) != 0) {
    written = false;
    *why = relative + ": " + Reason(errno);
  }
  close(out);
  if (!written) staged->Discard();
  return written;
}

OutputFolder::Staged& OutputFolder::Staged::operator=(Staged&& other) noexcept {
  if (this != &other) {
    Discard();
    folder_ = std::exchange(other.folder_, -1);
    fresh_ = std::move(other.fresh_);
    name_ = std::move(other.name_);
    relative_ = std::move(other.relative_);
  }
  return *this;
}

bool OutputFolder::Staged::Place(std::string* why) {
  if (folder_ < 0) {
    *why = "nothing staged";
    return false;
  }
  if (renameat(folder_, fresh_.c_str(), folder_, name_.c_str()) != 0) {
    *why = relative_ + ": " + (errno == EISDIR ? "a folder is in the way" : Reason(errno));
    Discard();
    return false;
  }
  close(folder_);
  folder_ = -1;
  return true;
}

void OutputFolder::Staged::Discard() {
  if (folder_ < 0) return;
  unlinkat(folder_, fresh_.c_str(), 0);
  close(folder_);
  folder_ = -1;
}

int OutputFolder::OpenFolder(const std::string& relative, std::string* why) {
  if (fd_ < 0) {
    *why = "no folder";
    return -1;
  }
  const int folder = FolderAt(fd_, relative, relative, true, makeMode_, why);
  if (folder == fd_) {
    *why = relative + ": not a folder name inside the folder";
    return -1;
  }
  return folder;
}

bool OutputFolder::Read(const std::string& relative, std::string* bytes, std::string* why) const {
  if (fd_ < 0) {
    *why = "no folder";
    return false;
  }
  std::string name;
  const int folder = HolderOf(fd_, relative, false, 0, &name, why);
  if (folder < 0) return false;
  const int in = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  const int number = errno;
  if (folder != fd_) close(folder);
  if (in < 0) {
    *why = relative + ": " + (number == ELOOP ? "not a file" : Reason(number));
    return false;
  }
  struct stat st;
  bool read = fstat(in, &st) == 0;
  if (!read) {
    *why = relative + ": " + Reason(errno);
  } else if (!S_ISREG(st.st_mode)) {
    read = false;
    *why = relative + ": not a file";
  } else if (st.st_uid != geteuid()) {
    read = false;
    *why = relative + ": another user's file";
  }
  bytes->clear();
  char buffer[8192];
  while (read) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) *why = relative + ": " + Reason(errno);
      read = n == 0;
      break;
    }
    bytes->append(buffer, size_t(n));
  }
  close(in);
  return read;
}
