/*
 * Wraps a POSIX file descriptor in a heap SysFile that carries a version tag. FILE_Open checks the
 * flag set, converts the path to native form, opens with close-on-exec and refuses folders before
 * allocating the handle. Every other call validates the handle with Check first and maps OS error
 * numbers through SYS_ErrorFromSystem. Reads and writes loop until the whole count has moved,
 * retrying after interrupts. A handle is valid from a successful FILE_Open until its FILE_Close.
 */
#include "platform/system/sys_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/system/sys_path_native.h"

namespace {

// The largest count one read or write accepts; larger requests fail before any transfer (unknown
// for reads, limit reached for writes).
constexpr int64_t kMaxTransfer = 0x7FFFFFFF;
// Any bit outside this set makes the whole flag set invalid.
constexpr int32_t kKnownFlags =
    kSysFileRead | kSysFileWrite | kSysFileCreate | kSysFileTruncate | kSysFileCreateNew;

// A NULL handle is an illegal argument, and a handle whose tag fails SysTagOk is an incompatible
// version.
int32_t Check(const SysFile* f) {
  if (f == nullptr) return kSysIllegalArgument;
  if (!SysTagOk(f->version)) return kSysIncompatibleVersion;
  return kSysOk;
}

// The POSIX open flags, or -1 when the bit set breaks the rules.
int OpenFlags(int32_t flags) {
  // A zero set is refused because it asks for neither read nor write.
  if (flags == 0 || (flags & ~kKnownFlags) != 0) return -1;
  bool write = flags & kSysFileWrite;
  int32_t creation = flags & (kSysFileCreate | kSysFileTruncate | kSysFileCreateNew);
  // Create, truncate and create-new all change the file, so they require write access.
  if (creation != 0 && !write) return -1;
  // Create may open an existing file and create-new must not, so asking for both is a
  // contradiction.
  if ((flags & kSysFileCreate) && (flags & kSysFileCreateNew)) return -1;
  // Descriptors are close-on-exec so that programs started from this process do not inherit them.
  int o = O_CLOEXEC;
  if ((flags & kSysFileRead) && write) {
    o |= O_RDWR;
  } else if (write) {
    o |= O_WRONLY;
  } else {
    o |= O_RDONLY;
  }
  // Create-new wins over truncate: a file made with O_EXCL is new and already empty. For example,
  // write plus create plus truncate gives O_WRONLY|O_CREAT|O_TRUNC.
  if (flags & kSysFileCreateNew) {
    o |= O_CREAT | O_EXCL;
  } else if (flags & kSysFileCreate) {
    o |= O_CREAT;
    if (flags & kSysFileTruncate) o |= O_TRUNC;  // create always
  } else if (flags & kSysFileTruncate) {
    o |= O_TRUNC;  // an existing file only
  }
  return o;
}

}  // namespace

int32_t FILE_Open(SysFile** file, const SysPath* path, int32_t flags) {
  // Cleared first so that every failure leaves the caller's pointer NULL.
  if (file != nullptr) *file = nullptr;
  if (file == nullptr || path == nullptr) return kSysIllegalArgument;
  if (!SysTagOk(path->version)) return kSysIncompatibleVersion;
  int o = OpenFlags(flags);
  if (o < 0) return kSysIllegalArgument;
  std::string native;
  int32_t r = PATH_ToNative(path, &native);
  if (r != kSysOk) return r;
  int fd;
  do {
    // The 0666 mode only matters when the file is created, and the process umask still reduces it.
    fd = open(native.c_str(), o, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return SYS_ErrorFromSystem(errno);
  struct stat st;
  // Opening a folder for writing already fails with EISDIR, but a read-only open succeeds, so this
  // check catches that case.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return kSysAccessDenied;  // a folder is not opened as a file
  }
  // The descriptor is closed on every failure from here on, so a failed open leaks nothing.
  auto* f = new (std::nothrow) SysFile;
  if (f == nullptr) {
    close(fd);
    return kSysUnknown;
  }
  f->version = kSysVersionTag;
  f->fd = fd;
  *file = f;
  return kSysOk;
}

// Closing NULL succeeds. An error from close is still returned, but the handle is freed either way
// and must not be used again.
int32_t FILE_Close(SysFile* file) {
  if (file == nullptr) return kSysOk;
  if (!SysTagOk(file->version)) return kSysIncompatibleVersion;
  int32_t r = close(file->fd) == 0 ? kSysOk : SYS_ErrorFromSystem(errno);
  file->version = 0;
  delete file;
  return r;
}

// A handle opened without the access a transfer needs gives EBADF here; it is the access
// denial Windows reports for it.
int32_t FILE_Read(SysFile* file, void* buffer, int64_t* count) {
  if (count == nullptr) return kSysIllegalArgument;
  // The count is both input and output: the request comes in, and the number of bytes moved goes
  // out. It is zeroed first, so a failure reports 0.
  int64_t want = *count;
  *count = 0;
  int32_t r = Check(file);
  if (r != kSysOk) return r;
  if (buffer == nullptr || want < 0) return kSysIllegalArgument;
  if (want > kMaxTransfer) return kSysUnknown;
  auto* p = static_cast<char*>(buffer);
  int64_t done = 0;
  // A read may return fewer bytes than asked, so the loop continues until the request is met or
  // the end of the file is reached.
  while (done < want) {
    ssize_t got = read(file->fd, p + done, static_cast<size_t>(want - done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno == EBADF ? kSysAccessDenied : SYS_ErrorFromSystem(errno);
    // At the end of the file the call succeeds with a short count. For example, asking for 100
    // bytes with 30 left gives 30.
    if (got == 0) break;
    done += got;
  }
  *count = done;
  return kSysOk;
}

int32_t FILE_Write(SysFile* file, const void* buffer, int64_t* count) {
  if (count == nullptr) return kSysIllegalArgument;
  int64_t want = *count;
  *count = 0;
  int32_t r = Check(file);
  if (r != kSysOk) return r;
  if (buffer == nullptr || want < 0) return kSysIllegalArgument;
  if (want > kMaxTransfer) return kSysLimitReached;
  auto* p = static_cast<const char*>(buffer);
  int64_t done = 0;
  // A write may also be partial, so the loop continues until all bytes are written or a call
  // fails.
  while (done < want) {
    ssize_t put = write(file->fd, p + done, static_cast<size_t>(want - done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno == EBADF ? kSysAccessDenied : SYS_ErrorFromSystem(errno);
    done += put;
  }
  *count = done;
  return kSysOk;
}

int32_t FILE_Seek(SysFile* file, int64_t offset) {
  int32_t r = Check(file);
  if (r != kSysOk) return r;
  // Positions are absolute from the start; a position past the end is allowed, as lseek allows it.
  if (offset < 0) return kSysIllegalArgument;
  return lseek(file->fd, offset, SEEK_SET) < 0 ? SYS_ErrorFromSystem(errno) : kSysOk;
}

int32_t FILE_Tell(SysFile* file, int64_t* position) {
  if (position == nullptr) return kSysIllegalArgument;
  *position = -1;
  // On any failure the position stays at the -1 set above.
  int32_t r = Check(file);
  if (r != kSysOk) return r;
  off_t at = lseek(file->fd, 0, SEEK_CUR);
  if (at < 0) return SYS_ErrorFromSystem(errno);
  *position = at;
  return kSysOk;
}

int32_t FILE_GetSize(SysFile* file, int64_t* size) {
  if (size == nullptr) return kSysIllegalArgument;
  *size = -1;
  int32_t r = Check(file);
  if (r != kSysOk) return r;
  struct stat st;
  // A failed fstat is reported as unknown without its error number.
  if (fstat(file->fd, &st) != 0) return kSysUnknown;
  *size = st.st_size;
  return kSysOk;
}

int32_t FILE_SetSize(SysFile* file, int64_t size) {
  int32_t r = Check(file);
  if (r != kSysOk) return r;
  if (size < 0) return kSysIllegalArgument;
  int64_t saved = 0;
  // Saves the current position and restores it after truncating, so the position is unchanged even
  // past the new end. For example, at 100 with the size set to 10, the position is 100 again.
  r = FILE_Tell(file, &saved);
  if (r != kSysOk) return r;
  int e;
  do {
    e = ftruncate(file->fd, size) == 0 ? 0 : errno;
  } while (e == EINTR);
  if (e != 0) return SYS_ErrorFromSystem(e);
  return FILE_Seek(file, saved);
}

int32_t FILE_Lock(SysFile* file) {
  int32_t r = Check(file);
  if (r != kSysOk) return r;
  // flock, not fcntl: an fcntl lock would be dropped by any close of the same file in this
  // process, and would not keep two opens in one process apart.
  int e;
  // Takes an exclusive lock and waits until it is free; a wait cut short by a signal is retried.
  do {
    e = flock(file->fd, LOCK_EX) == 0 ? 0 : errno;
  } while (e == EINTR);
  return e == 0 ? kSysOk : SYS_ErrorFromSystem(e);
}

int32_t FILE_Unlock(SysFile* file) {
  int32_t r = Check(file);
  if (r != kSysOk) return r;
  // Unlocking is not retried after an interrupt; that error is mapped like any other.
  return flock(file->fd, LOCK_UN) == 0 ? kSysOk : SYS_ErrorFromSystem(errno);
}
