#include "platform/system/sys_output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/sys_random.h"

namespace {

constexpr int kNameTries = 8;  // fresh names tried when one is taken

std::string Reason(int number) { return std::strerror(number); }

// Opens the sub-folder of the folder, made when missing; -1 with the reason otherwise.
int OpenSubFolder(int folder, const std::string& name, mode_t mode, std::string* why) {
  int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && mkdirat(folder, name.c_str(), mode) == 0)
    fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *why = name + ": " + (errno == ELOOP || errno == ENOTDIR ? "not a folder" : Reason(errno));
    return -1;
  }
  struct stat st;
  const std::string refusal = fstat(fd, &st) != 0 ? Reason(errno) : OutputFolderRefusal(st);
  if (!refusal.empty()) {
    close(fd);
    *why = name + ": " + refusal;
    return -1;
  }
  return fd;
}

// The folder and its missing parents, made with the mode.
bool MakeFolders(const std::string& path, mode_t mode) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = path.find_last_not_of('/') == std::string::npos
                           ? std::string::npos
                           : path.rfind('/', path.find_last_not_of('/'));
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), mode))
    return false;
  return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

std::string RandomSuffix() {
  unsigned char bytes[6] = {};
  SysRandom* source = SYS_RandomOpen();
  if (source != nullptr) {
    SYS_RandomFill(source, bytes, int32_t(sizeof bytes));
    SYS_RandomClose(source);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace

std::string OutputFolderRefusal(const struct stat& folder) {
  if (!S_ISDIR(folder.st_mode)) return "not a folder";
  if (folder.st_uid != geteuid()) return "it is another user's folder";
  if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0)
    return "others may write into it and it has no sticky bit";
  return "";
}

OutputFolder::~OutputFolder() {
  if (fd_ >= 0) close(fd_);
}

bool OutputFolder::Open(const std::string& path, mode_t makeMode, std::string* why) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  path_ = path;
  makeMode_ = makeMode;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid != geteuid() &&
      st.st_uid != 0) {
    *why = "it is another user's link";
    return false;
  }
  errno = 0;
  const int made = MakeFolders(path, makeMode) ? 0 : errno;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // Where it could not be made, why; else why it could not be opened.
    *why = errno == ENOTDIR ? "not a folder" : Reason(errno == ENOENT && made != 0 ? made : errno);
    return false;
  }
  const std::string refusal = fstat(fd, &st) != 0 ? Reason(errno) : OutputFolderRefusal(st);
  if (!refusal.empty()) {
    close(fd);
    *why = refusal;
    return false;
  }
  fd_ = fd;
  return true;
}

bool OutputFolder::Write(const std::string& relative, const std::string& bytes, std::string* why) {
  if (fd_ < 0) {
    *why = "no folder";
    return false;
  }
  // The folders on the way, each held open and checked.
  int folder = fd_;
  std::string name = relative;
  for (size_t slash; (slash = name.find('/')) != std::string::npos;) {
    const std::string part = name.substr(0, slash);
    name = name.substr(slash + 1);
    if (part.empty()) continue;
    const int sub = part == "." || part == ".." ? -1 : OpenSubFolder(folder, part, makeMode_, why);
    if (folder != fd_) close(folder);
    if (sub < 0) {
      if (part == "." || part == "..") *why = relative + ": not a name inside the folder";
      return false;
    }
    folder = sub;
  }
  auto done = [&](bool ok) {
    if (folder != fd_) close(folder);
    return ok;
  };
  if (name.empty() || name == "." || name == "..") {
    *why = relative + ": not a file name";
    return done(false);
  }
  // Something other than a file of ours at the name is taken away, so that neither its
  // permissions nor its owner pass to the new file.
  struct stat st;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) {
      *why = relative + ": a folder is in the way";
      return done(false);
    }
    if ((!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) &&
        unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
      *why = relative + ": " + Reason(errno);
      return done(false);
    }
  }
  // Every name is taken relative to the folder held open, so that it is reached whatever its
  // path now names, without /proc.
  std::string fresh;
  int out = -1;
  for (int i = 0; i < kNameTries && out < 0; ++i) {
    fresh = "." + name + "." + RandomSuffix();
    out = openat(folder, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    *why = relative + ": cannot be created (" + Reason(errno) + ")";
    return done(false);
  }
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
  if (written && renameat(folder, fresh.c_str(), folder, name.c_str()) != 0) {
    written = false;
    *why = relative + ": " + Reason(errno);
  }
  if (!written) {
    unlinkat(folder, fresh.c_str(), 0);
    return done(false);
  }
  return done(true);
}
