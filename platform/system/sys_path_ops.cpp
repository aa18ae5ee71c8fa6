// What SysPath operations do on the file system: information, single operations, replacements,
// folder creation, unique names, listings and whole-tree copy and removal.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "interfaces/access_acl.h"
#include "platform/system/sys_file.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/system/sys_path_text.h"
#include "platform/system/sys_random.h"
#include "platform/system/sys_replacement_rights.h"

namespace {

int32_t Check(const SysPath* p) {
  if (p == nullptr) return kSysIllegalArgument;
  if (!SysTagOk(p->version)) return kSysIncompatibleVersion;
  return kSysOk;
}

// Checks the object and maps it onto the POSIX tree.
int32_t Native(const SysPath* p, std::string* out) {
  int32_t r = Check(p);
  if (r != kSysOk) return r;
  return PATH_ToNative(p, out);
}

int32_t StatInfo(const std::string& native, bool follow, SysFileInfo* info, bool* isLink) {
  struct statx sx;
  int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (statx(AT_FDCWD, native.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return SYS_ErrorFromSystem(errno);
  }
  if (isLink != nullptr) *isLink = S_ISLNK(sx.stx_mode);
  if (info != nullptr) {
    bool folder = S_ISDIR(sx.stx_mode);
    info->kind = folder ? kSysKindFolder : kSysKindFile;
    info->size = folder ? 0 : static_cast<int64_t>(sx.stx_size);
    info->lastWrite = SYS_TimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    info->creation = (sx.stx_mask & STATX_BTIME)
                         ? SYS_TimeFromUnix(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                         : info->lastWrite;
  }
  return kSysOk;
}

std::string ParentOf(const std::string& native) {
  size_t slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return native.substr(0, slash);
}

int32_t SyncPath(const std::string& native, bool folder) {
  int fd = open(native.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return SYS_ErrorFromSystem(errno);
  int32_t r = fsync(fd) == 0 ? kSysOk : SYS_ErrorFromSystem(errno);
  close(fd);
  return r;
}

// Copies one regular file's bytes, permissions and write time into a new file.
int32_t CopyNative(const std::string& source, const std::string& destination, bool sync) {
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return SYS_ErrorFromSystem(errno);
  struct stat st;
  if (fstat(in, &st) != 0) {
    int e = errno;
    close(in);
    return SYS_ErrorFromSystem(e);
  }
  if (S_ISDIR(st.st_mode)) {
    close(in);
    return kSysAccessDenied;  // a folder is not copied as a file
  }
  int out = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    int e = errno;
    close(in);
    return SYS_ErrorFromSystem(e);
  }
  int32_t r = kSysOk;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      r = SYS_ErrorFromSystem(errno);
      break;
    }
    if (got == 0) break;
    const char* p = buffer.data();
    while (got > 0) {
      ssize_t put = write(out, p, static_cast<size_t>(got));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        r = SYS_ErrorFromSystem(errno);
        break;
      }
      p += put;
      got -= put;
    }
    if (r != kSysOk) break;
  }
  if (r == kSysOk) {
    timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    if (sync && fsync(out) != 0) r = SYS_ErrorFromSystem(errno);
  }
  if (close(out) != 0 && r == kSysOk) r = SYS_ErrorFromSystem(errno);
  close(in);
  if (r != kSysOk) unlink(destination.c_str());
  return r;
}

struct ListedName {
  std::u16string key;
  std::string name;
};

std::u16string FoldKey(const std::string& name) {
  std::u16string key(name.size(), 0);
  int32_t written = 0;
  sys_path_text::Utf8ToUnits(name.data(), name.size(), key.data(), static_cast<int32_t>(key.size()),
                             &written);
  key.resize(static_cast<size_t>(written));
  for (auto& u : key) u = sys_path_text::FoldUnit(u);
  return key;
}

SysPath* Child(const SysPath* folder, const char* name) {
  SysPath* child = PATH_Clone(folder);
  if (child != nullptr && PATH_Append(child, name) != kSysOk) {
    PATH_Free(child);
    return nullptr;
  }
  return child;
}

}  // namespace

int32_t PATH_SetCurrentDirectory(const SysPath* path) {
  std::string native;
  int32_t r = Native(path, &native);
  if (r != kSysOk) return r;
  return chdir(native.c_str()) == 0 ? kSysOk : SYS_ErrorFromSystem(errno);
}

int32_t PATH_GetInfo(const SysPath* path, SysFileInfo* info) {
  std::string native;
  int32_t r = Native(path, &native);
  if (r != kSysOk) return r;
  return StatInfo(native, true, info, nullptr);
}

int32_t PATH_CreateDirectory(const SysPath* path) {
  std::string native;
  int32_t r = Native(path, &native);
  if (r != kSysOk) return r;
  return mkdir(native.c_str(), 0777) == 0 ? kSysOk : SYS_ErrorFromSystem(errno);
}

int32_t PATH_RemoveDirectory(const SysPath* path) {
  std::string native;
  int32_t r = Native(path, &native);
  if (r != kSysOk) return r;
  return rmdir(native.c_str()) == 0 ? kSysOk : SYS_ErrorFromErrno(errno);
}

int32_t PATH_DeleteFile(const SysPath* path) {
  std::string native;
  int32_t r = Native(path, &native);
  if (r != kSysOk) return r;
  return unlink(native.c_str()) == 0 ? kSysOk : SYS_ErrorFromErrno(errno);
}

// Both paths checked and mapped to the POSIX tree.
static int32_t NativePair(const SysPath* source, const SysPath* destination, std::string* from,
                          std::string* to) {
  int32_t r = Check(source);
  if (r == kSysOk) r = Check(destination);
  if (r == kSysOk) r = Native(source, from);
  if (r == kSysOk) r = Native(destination, to);
  return r;
}

int32_t PATH_CopyFile(const SysPath* source, const SysPath* destination) {
  std::string from, to;
  int32_t r = NativePair(source, destination, &from, &to);
  if (r != kSysOk) return r;
  return CopyNative(from, to, false);
}

int32_t PATH_Move(const SysPath* source, const SysPath* destination) {
  std::string from, to;
  int32_t r = NativePair(source, destination, &from, &to);
  if (r != kSysOk) return r;
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return SYS_ErrorFromSystem(errno);
  bool folder = S_ISDIR(st.st_mode);
  struct stat target;
  if (lstat(to.c_str(), &target) == 0 && target.st_dev == st.st_dev && target.st_ino == st.st_ino) {
    // The destination names the source itself in another case: a change of spelling, which
    // the case-insensitive lookup would otherwise take for an existing file.
    char last[1024];
    r = PATH_GetLastComponent(destination, last, sizeof last);
    if (r != kSysOk) return r;
    std::string respelled = ParentOf(to) + "/" + last;
    if (respelled == from) return kSysOk;
    to = respelled;
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
      // File systems without no-replace renames: check first, then rename.
      struct stat existing;
      if (lstat(to.c_str(), &existing) == 0) return kSysFileExists;
      if (rename(from.c_str(), to.c_str()) != 0)
        e = errno;
      else
        e = 0;
    }
    if (e == EXDEV && !folder) {
      r = CopyNative(from, to, true);
      if (r != kSysOk) return r;
      if (unlink(from.c_str()) != 0) return SYS_ErrorFromSystem(errno);
      e = 0;
    }
    if (e != 0) return SYS_ErrorFromSystem(e);
  }
  // Write-through: the moved data and both folder entries are on disk before returning.
  // Only files and folders hold data of their own: opening a symbolic link would follow it
  // (and fail when it dangles), opening a pipe would wait for a writer.
  // A file we may not read cannot be opened to flush it; its move is already done and the
  // folder entries below make it durable, so that is no failure.
  r = kSysOk;
  if (folder || S_ISREG(st.st_mode)) r = SyncPath(to, folder);
  if (r == kSysAccessDenied) r = kSysOk;
  if (r == kSysOk) r = SyncPath(ParentOf(to), true);
  if (r == kSysOk) SyncPath(ParentOf(from), true);
  return r;
}

namespace {

// The last steps of a replacement whose data is on disk: source renamed over destination
// (never over a folder), then the folder's entry put on disk.
int32_t RenameInto(const std::string& source, const std::string& destination) {
  struct stat target;
  if (lstat(destination.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return kSysUnknown;
  if (rename(source.c_str(), destination.c_str()) != 0) return SYS_ErrorFromSystem(errno);
  return SyncPath(ParentOf(destination), true);
}

SysFile* FileOf(int fd) {
  auto* f = new (std::nothrow) SysFile;
  if (f == nullptr) return nullptr;
  f->version = kSysVersionTag;
  f->fd = fd;
  return f;
}

// The access ACL of the file a replacement takes its rights from.
struct OldAcl {
  access_acl::Found found = access_acl::Found::kNone;
  std::vector<access_acl::Entry> entries;
};

// Through the descriptor that gave the file's status, so that mode and ACL are one file's;
// where attributes can be read neither through such a descriptor nor through /proc, through
// the file opened again by its name for reading, when that is still the same file.
void ReadAcl(int at, const std::string& name, bool followLinks, const struct stat& st,
             OldAcl* acl) {
  int error = 0;
  acl->found = access_acl::OfFile(at, &acl->entries, &error);
  if (acl->found != access_acl::Found::kUnreadable) return;
  const int again = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                           (followLinks ? 0 : O_NOFOLLOW));
  if (again < 0) return;
  struct stat now;
  if (fstat(again, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
    acl->found = access_acl::OfFile(again, &acl->entries, &error);
  close(again);
}

// What is at a replacement's destination. The SysPath forms look through a link there; the
// POSIX forms, whose callers resolved the links they meant to follow, look at the name
// itself: a link there now is somebody else's, and lends neither its target's owner nor its
// permissions. 1 a file (*old describes it), 0 nothing, -1 something else. With acl, the
// file's access ACL too, read from the file whose status *old holds.
int OldFile(const std::string& destination, bool followLinks, struct stat* old,
            OldAcl* acl = nullptr) {
  const int at =
      open(destination.c_str(), O_PATH | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
  if (at < 0) return 0;
  int found = 0;
  if (fstat(at, old) == 0) found = S_ISREG(old->st_mode) ? 1 : followLinks ? 0 : -1;
  if (found == 1 && acl != nullptr) ReadAcl(at, destination, followLinks, *old, acl);
  close(at);
  return found;
}

// The new file's rights from the old one's, before it takes its place: the old file's access
// ACL when it has one that says more than its mode, else its permissions. At no moment does
// the new file let in anybody the old one kept out: it is private until then, and an ACL a
// folder's default gave it is removed before it gets the old file's permissions. Where the
// ACL cannot be given, permissions that grant nobody more than it did, and *notice says so.
// errno of the failure, or 0.
int GiveOldRights(int fd, const struct stat& made, const struct stat& old, const OldAcl& acl,
                  int32_t* notice) {
  using access_acl::Found;
  const bool carried =
      acl.found == Found::kAcl && replacement_rights::SaysMoreThanTheMode(acl.entries);
  if (carried) {
    const std::vector<unsigned char> bytes = access_acl::Bytes(
        replacement_rights::CarriedAcl(acl.entries, old.st_gid, made.st_gid));
    if (fsetxattr(fd, access_acl::kAttribute, bytes.data(), bytes.size(), 0) == 0) {
      // The ACL gave the permission bits; the special ones are the mode's alone.
      struct stat now;
      if ((old.st_mode & 07000) == 0) return 0;
      if (fstat(fd, &now) != 0) return errno;
      return fchmod(fd, (old.st_mode & 07000) | (now.st_mode & 0777)) == 0 ? 0 : errno;
    }
  }
  std::vector<access_acl::Entry> own;
  int error = 0;
  if (access_acl::OfFile(fd, &own, &error) != Found::kNone &&
      fremovexattr(fd, access_acl::kAttribute) != 0 && errno != ENODATA)
    return errno;
  mode_t mode;
  if (acl.found == Found::kNone || (acl.found == Found::kAcl && !carried)) {
    mode = replacement_rights::PlainMode(old.st_mode, old.st_gid, made.st_gid);
  } else {
    mode = replacement_rights::NarrowedMode(
        old.st_mode, acl.found == Found::kAcl ? &acl.entries : nullptr, old.st_gid, made.st_gid);
    if (notice != nullptr) *notice = kSysReplacementWithoutAcl;
  }
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

int32_t CreateReplacementAt(const std::string& source, const std::string& destination, int* fd,
                            bool followLinks) {
  if (fd == nullptr) return kSysIllegalArgument;
  *fd = -1;
  struct stat old;
  const int found = OldFile(destination, followLinks, &old);
  const bool replacing = found == 1;
  // Private while it is written, whatever the old file's permissions: the owner may write it
  // through this descriptor, and at no time does anybody the old file kept out see a byte of
  // it. Its own permissions come last (PATH_FinishReplacementNative). Something else than a
  // file at the name keeps it private too.
  int out;
  do {
    out = open(source.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               found == 0 ? 0666 : 0600);
  } while (out < 0 && errno == EINTR);
  if (out < 0) return SYS_ErrorFromSystem(errno);
  if (replacing && (old.st_uid != geteuid() || old.st_gid != getegid())) {
    // Without the right to give the file away, a member of the old file's group may still
    // give it that group; else it stays the writer's (the group's permissions are cut at the
    // end).
    if (fchown(out, old.st_uid, old.st_gid) != 0) {
      const int groupOnly = fchown(out, static_cast<uid_t>(-1), old.st_gid);
      (void)groupOnly;
    }
  }
  *fd = out;
  return kSysOk;
}

int32_t FinishReplacementAt(int fd, const std::string& source, const std::string& destination,
                            bool followLinks, int32_t* notice) {
  if (notice != nullptr) *notice = kSysReplacementWhole;
  int error = 0;
  int32_t r = kSysOk;
  auto fail = [&](int32_t code, int number) {
    if (r != kSysOk) return;
    r = code;
    error = number;
  };
  struct stat made, old, named;
  OldAcl acl;
  if (fstat(fd, &made) != 0) {
    fail(SYS_ErrorFromSystem(errno), errno);
  } else if (OldFile(destination, followLinks, &old, &acl) == 1) {
    // The old file's rights, given once the data is in: before, they could keep the owner
    // from writing it.
    if (const int e = GiveOldRights(fd, made, old, acl, notice); e != 0)
      fail(SYS_ErrorFromSystem(e), e);
  }
  // The data first: renamed before it is on disk, the new name could survive a crash
  // without it.
  if (r == kSysOk && fsync(fd) != 0) fail(SYS_ErrorFromSystem(errno), errno);
  // Whoever may write in the folder may have put something else at the name meanwhile; that
  // is not what takes the old file's place.
  if (r == kSysOk && (lstat(source.c_str(), &named) != 0 || named.st_dev != made.st_dev ||
                      named.st_ino != made.st_ino))
    fail(kSysFileExists, EEXIST);
  if (close(fd) != 0) fail(SYS_ErrorFromSystem(errno), errno);
  if (r == kSysOk) {
    r = RenameInto(source, destination);
    error = errno;
  }
  if (r != kSysOk) errno = error;
  return r;
}

}  // namespace

int32_t PATH_CreateReplacement(const SysPath* source, const SysPath* destination, SysFile** file) {
  if (file == nullptr) return kSysIllegalArgument;
  *file = nullptr;
  std::string from, to;
  int32_t r = NativePair(source, destination, &from, &to);
  if (r != kSysOk) return r;
  int fd = -1;
  r = CreateReplacementAt(from, to, &fd, true);
  if (r != kSysOk) return r;
  *file = FileOf(fd);
  if (*file != nullptr) return kSysOk;
  close(fd);
  unlink(from.c_str());
  return kSysNoMemory;
}

int32_t PATH_CreateReplacementNative(const std::string& source, const std::string& destination,
                                     int* fd) {
  return CreateReplacementAt(source, destination, fd, false);
}

int32_t PATH_FinishReplacement(SysFile* file, const SysPath* source, const SysPath* destination,
                               int32_t* notice) {
  if (notice != nullptr) *notice = kSysReplacementWhole;
  if (file == nullptr) return kSysIllegalArgument;
  if (!SysTagOk(file->version)) return kSysIncompatibleVersion;
  const int fd = file->fd;
  file->version = 0;
  delete file;
  std::string from, to;
  int32_t r = NativePair(source, destination, &from, &to);
  if (r != kSysOk) {
    close(fd);
    return r;
  }
  return FinishReplacementAt(fd, from, to, true, notice);
}

int32_t PATH_FinishReplacementNative(int fd, const std::string& source,
                                     const std::string& destination, int32_t* notice) {
  return FinishReplacementAt(fd, source, destination, false, notice);
}

int32_t PATH_OpenOwnFile(const SysPath* path, SysFile** file) {
  if (file == nullptr) return kSysIllegalArgument;
  *file = nullptr;
  std::string native;
  int32_t r = Native(path, &native);
  if (r != kSysOk) return r;
  int fd;
  do {
    fd = open(native.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A link (ELOOP), a pipe nobody reads or a socket (ENXIO), a folder (EISDIR).
    if (errno == ELOOP || errno == ENXIO || errno == EISDIR) return kSysInvalidFileType;
    return SYS_ErrorFromSystem(errno);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    r = SYS_ErrorFromSystem(errno);
  } else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) {
    r = kSysInvalidFileType;
  } else if ((*file = FileOf(fd)) == nullptr) {
    r = kSysNoMemory;
  }
  if (r != kSysOk) close(fd);
  return r;
}

int32_t PATH_CreateDirectories(const SysPath* path) {
  int32_t r = Check(path);
  if (r != kSysOk) return r;
  SysFileInfo info;
  if (PATH_GetInfo(path, &info) == kSysOk)
    return info.kind == kSysKindFolder ? kSysOk : kSysUnknown;
  // Walk up to the nearest existing folder, remembering the components to create.
  SysPath* walk = PATH_Clone(path);
  if (walk == nullptr) return kSysNoMemory;
  std::vector<int32_t> lengths;  // lengths of the paths still to create, deepest first
  for (;;) {
    lengths.push_back(walk->length);
    if (PATH_RemoveLast(walk) != kSysOk) {
      PATH_Free(walk);
      return kSysInvalidPath;
    }
    if (PATH_GetInfo(walk, nullptr) == kSysOk) break;
  }
  PATH_Free(walk);
  for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) {
    SysPath* step = PATH_Clone(path);
    if (step == nullptr) return kSysNoMemory;
    step->length = *it;
    step->path[*it] = 0;
    r = PATH_CreateDirectory(step);
    PATH_Free(step);
    if (r == kSysFileExists) r = kSysOk;  // made meanwhile by someone else
    if (r != kSysOk) return r;
  }
  return kSysOk;
}

SysPath* PATH_CreateUnique(const SysPath* folder, const char* pattern, int32_t kind) {
  if (Check(folder) != kSysOk || (kind != kSysKindFile && kind != kSysKindFolder)) return nullptr;
  if (pattern == nullptr) pattern = "*";
  if (std::strlen(pattern) >= 249) return nullptr;  // the finished name stays under 256 bytes
  const char* star = std::strchr(pattern, '*');
  if (star == nullptr || std::strchr(star + 1, '*') != nullptr) return nullptr;
  SysPath* result = nullptr;
  std::string name;
  SYS_CreateUniqueName(
      std::string(pattern, star), star + 1,
      [&](const std::string& candidate) -> int32_t {
        SysPath* path = Child(folder, candidate.c_str());
        if (path == nullptr) return kSysInvalidPath;
        int32_t r;
        if (kind == kSysKindFile) {
          SysFile* file = nullptr;
          r = FILE_Open(&file, path, kSysFileWrite | kSysFileCreateNew);
          if (r == kSysOk) FILE_Close(file);
        } else {
          r = PATH_CreateDirectory(path);
        }
        if (r == kSysOk) {
          result = path;
        } else {
          PATH_Free(path);
        }
        return r;
      },
      &name);
  return result;
}

int32_t PATH_ListDirectory(const SysPath* folder, SysNameList** list, SysNameFilter filter,
                           void* userData) {
  if (list != nullptr) *list = nullptr;
  if (folder == nullptr || list == nullptr) return kSysIllegalArgument;
  std::string native;
  int32_t r = Native(folder, &native);
  if (r != kSysOk) return r;
  DIR* dir = opendir(native.c_str());
  if (dir == nullptr) return SYS_ErrorFromSystem(errno);
  std::vector<ListedName> names;
  r = kSysOk;
  for (;;) {
    errno = 0;
    dirent* e = readdir(dir);
    if (e == nullptr) {
      if (errno != 0) r = SYS_ErrorFromSystem(errno);
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    size_t len = std::strlen(e->d_name);
    if (len + 1 > 256) {
      r = kSysUnknown;
      break;
    }
    // A name that is not UTF-8 cannot be spelled in a SysPath; it is not listed.
    char16_t probe[256];
    int32_t units = 0;
    if (!sys_path_text::Utf8ToUnits(e->d_name, len, probe, 256, &units)) continue;
    names.push_back({FoldKey(e->d_name), e->d_name});
  }
  closedir(dir);
  if (r != kSysOk) return r;
  std::sort(names.begin(), names.end(), [](const ListedName& a, const ListedName& b) {
    if (a.key != b.key) return a.key < b.key;
    return a.name < b.name;
  });
  SysNameList* out = SYS_NameListNew();
  if (out == nullptr) return kSysNoMemory;
  for (const auto& n : names) {
    if (filter != nullptr && filter(n.name.c_str(), userData) == 0) continue;
    r = SYS_NameListAppend(out, n.name.c_str());
    if (r != kSysOk) {
      SYS_NameListFree(out);
      return r;
    }
  }
  *list = out;
  return kSysOk;
}

int32_t PATH_CopyTree(const SysPath* source, const SysPath* destination) {
  if (source == nullptr || destination == nullptr) return kSysIllegalArgument;
  if (!SysTagOk(source->version) || !SysTagOk(destination->version)) {
    return kSysIncompatibleVersion;
  }
  if (PATH_GetInfo(destination, nullptr) == kSysOk) return kSysFileExists;
  SysFileInfo info;
  int32_t r = PATH_GetInfo(source, &info);
  if (r != kSysOk) return r;
  if (info.kind != kSysKindFolder) return PATH_CopyFile(source, destination);
  r = PATH_CreateDirectory(destination);
  if (r != kSysOk) return r;
  SysNameList* names = nullptr;
  r = PATH_ListDirectory(source, &names, nullptr, nullptr);
  if (r != kSysOk) return r;
  // Every entry is tried; the first failure is the one reported.
  int32_t first = kSysOk;
  for (int32_t i = 0; i < SYS_NameListCount(names); ++i) {
    const char* name = SYS_NameListItem(names, i);
    SysPath* from = Child(source, name);
    SysPath* to = Child(destination, name);
    int32_t e = (from == nullptr || to == nullptr) ? kSysInvalidPath : PATH_CopyTree(from, to);
    PATH_Free(from);
    PATH_Free(to);
    if (first == kSysOk) first = e;
  }
  SYS_NameListFree(names);
  return first;
}

int32_t PATH_RemoveTree(const SysPath* path) {
  std::string native;
  int32_t r = Native(path, &native);
  if (r != kSysOk) return r;
  SysFileInfo info;
  bool isLink = false;
  // A symbolic link is removed as a link: never followed into what it points at.
  r = StatInfo(native, false, &info, &isLink);
  if (r != kSysOk) return r;
  if (isLink || info.kind != kSysKindFolder) return PATH_DeleteFile(path);
  SysNameList* names = nullptr;
  if (PATH_ListDirectory(path, &names, nullptr, nullptr) == kSysOk) {
    for (int32_t i = 0; i < SYS_NameListCount(names); ++i) {
      SysPath* child = Child(path, SYS_NameListItem(names, i));
      if (child != nullptr) PATH_RemoveTree(child);
      PATH_Free(child);
    }
    SYS_NameListFree(names);
  }
  return PATH_RemoveDirectory(path);
}
