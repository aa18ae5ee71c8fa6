/*
 * Makes named shared memory out of files: shared_memory_name::FilePath turns a name into a path
 * inside a folder that session_folder must find private before anything is made or opened there.
 * Create and open each give a heap handle holding only the file descriptor. Mapping takes the
 * handle, but unmapping takes only the address, because each view's length is kept in one
 * process-wide map under a lock. A handle can be closed while its views stay mapped, and removing
 * a name unlinks the file without touching open handles or views.
 */
#include "platform/ipc/ipc_shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "interfaces/checked_mutex.h"
#include "interfaces/session_folder.h"
#include "interfaces/shared_memory_name.h"
#include "platform/system/sys_error.h"

// Owned by the caller from create or open until IPC_CloseSharedMemory closes fd and deletes it.
struct IpcSharedMemory {
  int fd;
};

namespace {

// Only a regular file of ours that nobody else may open is taken.
bool Ours(int fd) {
  // The mode test refuses any group or other bit: 0600 passes, 0644 or 0660 fails.
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

// Views by address, so that unmapping needs no size and never touches foreign memory.
struct Views {
  brev::CheckedMutex lock;
  std::map<void*, size_t> sizes GUARDED_BY(lock);
};
// Allocated once and never deleted, so the map is never destroyed, even by exit-time destructors,
// and unmapping can still find its views then.
Views& AllViews() {
  static Views* views = new Views;
  return *views;
}

// Each failure after the argument check passes through here, so a caller never keeps a stale
// *handle.
int32_t Fail(IpcSharedMemory** handle) {
  *handle = nullptr;
  return kSysUnknown;
}

}  // namespace

int32_t IPC_CreateSharedMemory(IpcSharedMemory** handle, const char* name, int64_t size) {
  if (handle == nullptr) return kSysIllegalArgument;
  std::string path;
  if (size <= 0 || !shared_memory_name::FilePath(name, &path) ||
      !session_folder::EnsurePrivateFolder(shared_memory_name::Folder()))
    return Fail(handle);
  // Objects outlive their processes: a leftover of an earlier run is replaced. Only the user
  // can make names in the folder, so no one else's object can be in the way.
  unlink(path.c_str());
  // O_EXCL fails rather than reuse whatever took the name after the unlink, and O_NOFOLLOW refuses
  // a link in its place.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Fail(handle);
  // The new empty file is grown to size, so its bytes read as zero; on failure the name is
  // unlinked so that openers find no short object.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    unlink(path.c_str());
    return Fail(handle);
  }
  auto* h = new (std::nothrow) IpcSharedMemory{fd};
  if (h == nullptr) {
    close(fd);
    unlink(path.c_str());
    return Fail(handle);
  }
  *handle = h;
  return kSysOk;
}

int32_t IPC_OpenSharedMemory(IpcSharedMemory** handle, const char* name) {
  if (handle == nullptr) return kSysIllegalArgument;
  std::string path;
  if (!shared_memory_name::FilePath(name, &path) ||
      !session_folder::IsPrivateFolder(shared_memory_name::Folder()))
    return Fail(handle);
  // O_NONBLOCK keeps a special file at that path from holding the open up; Ours then refuses
  // anything that is not a regular file.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Fail(handle);
  if (!Ours(fd)) {
    close(fd);
    return Fail(handle);
  }
  auto* h = new (std::nothrow) IpcSharedMemory{fd};
  if (h == nullptr) {
    close(fd);
    return Fail(handle);
  }
  *handle = h;
  return kSysOk;
}

void* IPC_MapSharedMemory(IpcSharedMemory* handle, int64_t offset, int64_t size) {
  if (handle == nullptr || offset < 0) return nullptr;
  if (offset % sysconf(_SC_PAGESIZE) != 0) return nullptr;
  // Only the low 32 bits count: a size of 2^32 + 4096 maps 4096 bytes, and -1 becomes 4294967295,
  // which the end check refuses for any smaller object.
  size_t length = static_cast<uint32_t>(size);
  struct stat st;
  if (fstat(handle->fd, &st) != 0 || offset > st.st_size) return nullptr;
  // Size 0 means the rest of the object: offset 4096 in a 10000-byte object gives 5904 bytes; an
  // offset equal to the size gives 0, which is refused below.
  if (length == 0) length = static_cast<size_t>(st.st_size - offset);
  // A view past the end of the object would fault on first touch.
  if (length == 0 || static_cast<int64_t>(length) > st.st_size - offset) return nullptr;
  void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, handle->fd,
                       static_cast<off_t>(offset));
  if (address == MAP_FAILED) return nullptr;
  Views& v = AllViews();
  brev::CheckedLock hold(v.lock);
  // A view is returned only once its length is recorded; if the map cannot grow, the mapping is
  // undone, so no view exists that unmapping could not find.
  try {
    v.sizes[address] = length;
  } catch (const std::bad_alloc&) {
    munmap(address, length);
    return nullptr;
  }
  return address;
}

int32_t IPC_UnmapSharedMemory(void* address, int64_t /*size*/) {
  if (address == nullptr) return kSysOk;
  Views& v = AllViews();
  brev::CheckedLock hold(v.lock);
  auto it = v.sizes.find(address);
  // An address never returned by IPC_MapSharedMemory, or already unmapped, is left alone; the size
  // argument is never read.
  if (it == v.sizes.end()) return kSysOk;
  munmap(address, it->second);
  v.sizes.erase(it);
  return kSysOk;
}

int32_t IPC_CloseSharedMemory(IpcSharedMemory* handle) {
  if (handle == nullptr) return kSysOk;
  close(handle->fd);
  delete handle;
  return kSysOk;
}

int32_t IPC_RemoveSharedMemory(const char* name) {
  if (name == nullptr) return kSysIllegalArgument;
  std::string path;
  // A refused name or a missing file still gives 0.
  if (shared_memory_name::FilePath(name, &path)) unlink(path.c_str());
  return kSysOk;
}

int32_t IPC_SharedMemoryObjectName(const char* name, char* buffer, int32_t size) {
  std::string path;
  if (buffer == nullptr || size <= 0) return kSysIllegalArgument;
  if (!shared_memory_name::FilePath(name, &path)) return -1;
  // The path and its NUL must both fit: a 7-byte path needs a size of at least 8.
  if (path.size() >= static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return 0;
}

int32_t IPC_SessionFolder(char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return kSysIllegalArgument;
  // Choose gives either the folder or, when that is empty, the path it refused; a chosen folder is
  // still refused if the objects' subfolder cannot be made private.
  session_folder::Choice choice = session_folder::Choose();
  int32_t result = kSysOk;
  std::string named = choice.folder;
  if (choice.folder.empty()) {
    result = kIpcNoSessionFolder;
    named = choice.problem;
  } else if (!session_folder::EnsurePrivateFolder(shared_memory_name::Folder())) {
    result = kIpcNoSessionFolder;
    named = shared_memory_name::Folder();
  }
  // The copy is cut to size - 1 bytes and always terminated: with size 4, a path starting /tmp
  // comes back as /tm.
  const size_t n = std::min(named.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, named.data(), n);
  buffer[n] = '\0';
  return result;
}
