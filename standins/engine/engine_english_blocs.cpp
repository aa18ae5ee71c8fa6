// The engine's block files and file headers for language modules. A block file holds
// numbered blocks of four-character types ("BRBF", version, count, then per block its type,
// number, length and bytes; numbers big-endian). Locks are flock locks on the file: 1 write
// (exclusive, held until unlocked or freed), 256 read (shared, held only while the file is
// read), 0 none. A save writes a temporary file and renames it over the old one, so a reader
// never sees a torn file and a loaded copy stays whole; holding a read lock beyond the read
// would stall every other process's save for as long as a module keeps its copy cached. A
// locker whose file was replaced while it waited locks the new one.
//
// A file is locked by the lock helper's rule (interfaces/lock_file.h): reached through the folder
// walk (interfaces/folder_walk.h) in a folder no other user can change, it must be a regular
// file of the user's alone, with one name, and no one else may be able to open it: flock needs
// only read access, so another user who could open a dictionary could hold its lock for ever.
// One that others could open is replaced by a private copy first (see ReplaceByPrivateCopy);
// anything else is refused. The wait for another process has a bound (kLockWaitMs); a lock not
// taken fails BF_LockBlocFile, and the call log says why. A file header
// (interfaces/engine_file_header.h, the one format the lexicon builder writes too) precedes a
// module's data in its files (HdWr, HdRd).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/engine_file_header.h"
#include "interfaces/engine_services.h"
#include "interfaces/folder_walk.h"
#include "interfaces/lock_file.h"
#include "standins/engine/engine_english.h"
#include "standins/engine/offered_names.h"
#include "standins/engine/standin_script.h"
#include "standins/standin_export.h"

struct BlocFile {
  static constexpr uint32_t kTag = 0x42464C45;  // 'BFLE'
  uint32_t tag = kTag;                          // cleared when freed
  std::string path;                             // native
  int fd = -1;                                  // open while locked
  int32_t lockMode = 0;
  BlocCallback callback = nullptr;
  std::map<std::pair<uint32_t, int32_t>, std::vector<uint8_t>> blocks;
};

namespace engine_standin {
namespace {

constexpr int32_t kBlocFailed = 0;
constexpr int32_t kBlocDone = 1;
constexpr char kBlocMagic[4] = {'B', 'R', 'B', 'F'};
constexpr uint32_t kBlocVersion = 1;
constexpr char kBlocSaveSuffix[] = ".bfnew";
constexpr char kBlocCopySuffix[] = ".bfown";  // a private copy, before it takes the file's place
// The longest wait for a block file's lock: other processes hold it while they read a file, or
// load, change and save one.
constexpr int64_t kLockWaitMs = 5000;
std::atomic<int64_t> g_lockWaitMs{kLockWaitMs};  // tests may shorten it
constexpr int32_t kHeaderNoFile = -1;
constexpr int32_t kHeaderDamaged = -2;

uint32_t GetBE32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool Valid(const BlocFile* f) { return f != nullptr && f->tag == BlocFile::kTag; }

bool ReadAll(int fd, std::string* out) {
  out->clear();
  char buffer[65536];
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buffer, size_t(n));
    at += n;
  }
}

// The blocks of a file's bytes; an empty file has none. False for damaged bytes.
bool ParseBlocs(const std::string& bytes, BlocFile* f) {
  if (bytes.empty()) return true;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  if (size < 12 || std::memcmp(p, kBlocMagic, 4) != 0 || GetBE32(p + 4) != kBlocVersion)
    return false;
  uint32_t count = GetBE32(p + 8);
  size_t at = 12;
  for (uint32_t i = 0; i < count; ++i) {
    if (size - at < 12) return false;
    uint32_t type = GetBE32(p + at);
    int32_t number = int32_t(GetBE32(p + at + 4));
    uint32_t length = GetBE32(p + at + 8);
    at += 12;
    if (length > size - at || length > uint32_t(INT32_MAX)) return false;
    f->blocks[{type, number}].assign(p + at, p + at + length);
    at += length;
  }
  return at == size;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Closes a descriptor when the scope ends.
struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

// Removes the name in the folder when it still is the file `mine` was taken of: never what
// another process put there meanwhile.
void RemoveIfStill(int folder, const std::string& name, const struct stat& mine) {
  struct stat named;
  if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, mine))
    ::unlinkat(folder, name.c_str(), 0);
}

// Puts a private copy of the file open as fd (examined as `examined`, at `name` in the folder) in
// its place: the copy is made new under a name of this process that nothing holds, 0600, locked
// before anyone else can see it, and swapped with the file in one step; when the name no longer
// held the file copied (another process of the user saved or replaced it first), the swap is
// undone and *retry set. Saves never write a file in place, so the copy holds what the file
// held. Only what this process made, and the file it copied, are ever removed: a file that
// cannot be put back stays under the copy's name, and *why says so. The locked descriptor of
// the copy, or -1.
int ReplaceByPrivateCopy(int folder, const std::string& name, int fd, const struct stat& examined,
                         bool* retry, std::string* why) {
  *retry = false;
  std::string bytes;
  if (!ReadAll(fd, &bytes)) return -1;
  // One left by an earlier process of this id stays: it may be such a file.
  std::string copy;
  int fresh = -1;
  for (int n = 0; fresh < 0 && n < lock_file::kMostAttempts; ++n) {
    copy = name + kBlocCopySuffix + std::to_string(::getpid()) +
           (n == 0 ? std::string() : "." + std::to_string(n));
    fresh =
        ::openat(folder, copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fresh < 0 && errno != EEXIST) return -1;
  }
  if (fresh < 0) return -1;
  struct stat made;
  const auto fail = [&] {
    ::close(fresh);
    return -1;
  };
  if (::fstat(fresh, &made) != 0) return fail();  // left: what is at its name is not known
  if (::fchmod(fresh, 0600) != 0 || ::flock(fresh, LOCK_EX | LOCK_NB) != 0 ||
      !WriteAll(fresh, bytes) || ::fsync(fresh) != 0 ||
      ::renameat2(folder, copy.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
    *retry = errno == ENOENT;  // the file went meanwhile: looked at again
    RemoveIfStill(folder, copy, made);
    return fail();
  }
  struct stat displaced;
  if (::fstatat(folder, copy.c_str(), &displaced, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(displaced, examined)) {
    if (::renameat2(folder, copy.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
      *why = "was replaced while a private copy took its place, and could not be put back (" +
             std::string(std::strerror(errno)) + "): the file found there is kept as " + copy;
      return fail();
    }
    *retry = true;
    RemoveIfStill(folder, copy, made);
    return fail();
  }
  RemoveIfStill(folder, copy, examined);
  return fresh;
}

// Opens path and takes the lock of mode (see above): the descriptor, or -1 with the reason in
// *why ("" for a file that is missing, or cannot be opened or read). Retries when the file was
// replaced while it waited, up to the bound.
int OpenLocked(const std::string& path, int32_t mode, std::string* why) {
  why->clear();
  if (mode == kBlocLockNone) return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  folder_walk::Place place;
  folder_walk::Refusal refused;
  const Closer folder{folder_walk::OpenHolder(path, folder_walk::Way{}, &place, &refused)};
  if (folder.fd < 0) {
    if (folder_walk::IsRefusal(refused.fault))
      *why = "refused: another user could change the way to it (" + refused.path + ")";
    return -1;
  }
  struct stat st;
  if (::fstat(folder.fd, &st) != 0) return -1;
  if (!folder_walk::Unchangeable(folder.fd, st, ::geteuid())) {
    *why = "refused: another user could change its folder";
    return -1;
  }
  const int64_t deadline = lock_file::NowMs() + g_lockWaitMs.load();
  const int flags =
      (mode == kBlocLockWrite ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (int copies = 0;;) {
    int fd = ::openat(folder.fd, place.name.c_str(), flags, 0600);
    if (fd < 0 && errno == ELOOP) *why = "refused: it is a link";
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return -1;
    }
    if (S_ISREG(st.st_mode) && st.st_nlink == 0 && lock_file::NowMs() <= deadline) {
      ::close(fd);  // replaced by a save since it was opened: the new file is opened
      continue;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
      *why = "refused: it is not a file of the user's alone";
      ::close(fd);
      return -1;
    }
    if ((st.st_mode & 077) != 0) {
      bool retry = false;
      std::string kept;
      const int copy = ReplaceByPrivateCopy(folder.fd, place.name, fd, st, &retry, &kept);
      ::close(fd);
      if (copy < 0 && retry && ++copies < lock_file::kMostAttempts) continue;
      if (copy < 0) {
        *why = !kept.empty() ? kept
               : retry       ? "replaced over and over"
                             : "others could open it, and no private copy could take its place";
        return -1;
      }
      fd = copy;
    }
    int error = 0;
    const lock_file::Fault fault =
        lock_file::LockOpen(fd, mode == kBlocLockWrite ? LOCK_EX : LOCK_SH, deadline, &error);
    if (fault != lock_file::Fault::kNone) {
      if (fault == lock_file::Fault::kStillLocked)
        *why = "locked by another process for more than " + std::to_string(g_lockWaitMs.load()) +
               " ms";
      ::close(fd);
      return -1;
    }
    struct stat named;
    if (::fstat(fd, &st) == 0 &&
        ::fstatat(folder.fd, place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(st, named))
      return fd;
    ::close(fd);  // replaced by a save while we waited: lock the new file, by the same deadline
    if (lock_file::NowMs() > deadline) {
      *why = "replaced over and over";
      return -1;
    }
  }
}

void Unlock(BlocFile* f) {
  if (f->fd >= 0) ::close(f->fd);  // closing drops the flock
  f->fd = -1;
  f->lockMode = kBlocLockNone;
}

std::string TypeText(uint32_t type) {
  std::string t;
  for (int s = 24; s >= 0; s -= 8) {
    char c = char(type >> s);
    t.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  return t;
}

}  // namespace
}  // namespace engine_standin

using engine_standin::LogCall;

// Reads a block file under the lock of lockMode (0 none, 1 write, 256 read) and converts each
// block to native form with callback (flags 0). A write lock on a missing file makes it empty
// (an empty file is a block file without blocks). Non-zero with the file in *file.
extern "C" STANDIN_API int32_t BF_LockBlocFile(const SysPath* path, BlocCallback callback,
                                               int32_t /*reserved*/, int32_t lockMode,
                                               BlocFile** file, int32_t* second) {
  using namespace engine_standin;
  std::string native;
  bool named = NativePath(path, &native);
  LogCall("BF_LockBlocFile " + std::to_string(lockMode) + " " + (named ? native : "?"));
  if (file != nullptr) *file = nullptr;
  if (!named || file == nullptr ||
      (lockMode != kBlocLockNone && lockMode != kBlocLockWrite && lockMode != kBlocLockRead))
    return kBlocFailed;
  std::string why;
  int fd = OpenLocked(native, lockMode, &why);
  if (fd < 0) {
    if (!why.empty()) LogCall("BF_LockBlocFile failed: " + native + " " + why);
    return kBlocFailed;
  }
  auto* f = new (std::nothrow) BlocFile;
  std::string bytes;
  if (f == nullptr || !ReadAll(fd, &bytes) || !ParseBlocs(bytes, f)) {
    delete f;
    ::close(fd);
    return kBlocFailed;
  }
  f->path = native;
  f->callback = callback;
  f->lockMode = lockMode;
  if (lockMode == kBlocLockWrite)
    f->fd = fd;
  else
    ::close(fd);  // a read lock ends with the read
  if (callback != nullptr) {
    for (auto& [key, data] : f->blocks)
      callback(key.first, key.second, int32_t(data.size()), data.data(), 0);
  }
  if (second != nullptr) *second = int32_t(f->blocks.size());
  *file = f;
  return kBlocDone;
}

// Test API: the longest wait for a block file's lock, in milliseconds (0: the default).
extern "C" STANDIN_API void EngineTest_SetBlocLockWaitMs(int32_t ms) {
  engine_standin::g_lockWaitMs = ms > 0 ? ms : engine_standin::kLockWaitMs;
}

extern "C" STANDIN_API int32_t BF_UnlockBlocFile(BlocFile* file) {
  LogCall("BF_UnlockBlocFile");
  if (!engine_standin::Valid(file)) return engine_standin::kBlocFailed;
  engine_standin::Unlock(file);
  return engine_standin::kBlocDone;
}

extern "C" STANDIN_API int32_t BF_FreeBlocFile(BlocFile* file) {
  LogCall("BF_FreeBlocFile");
  if (!engine_standin::Valid(file)) return engine_standin::kBlocFailed;
  engine_standin::Unlock(file);
  file->tag = 0;
  delete file;
  return engine_standin::kBlocDone;
}

// Saves the blocks, each converted to stored form (flags 1) in a copy; only under a write
// lock, which passes to the new file.
extern "C" STANDIN_API int32_t BF_WriteFile(BlocFile* file) {
  using namespace engine_standin;
  LogCall("BF_WriteFile");
  if (!Valid(file) || file->fd < 0 || file->lockMode != kBlocLockWrite) return kBlocFailed;
  std::string out(kBlocMagic, 4);
  PutBE32(&out, kBlocVersion);
  PutBE32(&out, uint32_t(file->blocks.size()));
  for (const auto& [key, data] : file->blocks) {
    std::vector<uint8_t> stored = data;
    if (file->callback != nullptr)
      file->callback(key.first, key.second, int32_t(stored.size()), stored.data(),
                     kBlocNativeToStored);
    PutBE32(&out, key.first);
    PutBE32(&out, uint32_t(key.second));
    PutBE32(&out, uint32_t(stored.size()));
    out.append(reinterpret_cast<const char*>(stored.data()), stored.size());
  }
  // Written beside the old file and renamed over it once on disk: the old file is never
  // removed first, so a failure or a crash leaves the old blocks or the new ones, whole.
  const std::string temp = file->path + kBlocSaveSuffix;
  int fd = CreateBeside(file->path, kBlocSaveSuffix, 0600);
  if (fd < 0) return kBlocFailed;
  // New and never waited for: the lock passes to the file in place.
  bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && WriteAll(fd, out) && ::fsync(fd) == 0 &&
            ::rename(temp.c_str(), file->path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    ::close(fd);
    return kBlocFailed;
  }
  ::close(file->fd);
  file->fd = fd;
  return SyncFolderOf(file->path) ? kBlocDone : kBlocFailed;
}

extern "C" STANDIN_API void* BF_GetBlocAddress(BlocFile* file, uint32_t type, int32_t number,
                                               int32_t* size) {
  using namespace engine_standin;
  LogCall("BF_GetBlocAddress " + TypeText(type) + " " + std::to_string(number));
  if (size != nullptr) *size = 0;
  if (!Valid(file)) return nullptr;
  auto it = file->blocks.find({type, number});
  if (it == file->blocks.end()) return nullptr;
  if (it->second.capacity() == 0) it->second.reserve(1);  // an empty block has an address too
  if (size != nullptr) *size = int32_t(it->second.size());
  return it->second.data();
}

// Adds a zero-filled block of size bytes (replacing one of the same type and number); its
// address, or null.
extern "C" STANDIN_API void* BF_AddBloc(BlocFile* file, uint32_t type, int32_t number,
                                        int32_t size) {
  using namespace engine_standin;
  LogCall("BF_AddBloc " + TypeText(type) + " " + std::to_string(number) + " " +
          std::to_string(size));
  if (!Valid(file) || size < 0) return nullptr;
  std::vector<uint8_t>& data = file->blocks[{type, number}];
  data.assign(size_t(size), 0);
  if (data.capacity() == 0) data.reserve(1);
  return data.data();
}

// Reads a file header: the offset where the module's data starts; -1 without the file, -2
// for a damaged header.
extern "C" STANDIN_API int32_t HdRd(const SysPath* path) {
  using namespace engine_standin;
  std::string native;
  bool named = NativePath(path, &native);
  LogCall("HdRd " + (named ? native : std::string("?")));
  if (!named) return kHeaderNoFile;
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kHeaderNoFile;
  uint8_t head[engine_file_header::kFixedSize];
  struct stat st {};
  ssize_t n = ::pread(fd, head, sizeof head, 0);
  bool read = n >= 0 && ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!read) return kHeaderDamaged;
  int32_t offset = engine_file_header::DataOffset(head, size_t(n), int64_t(st.st_size));
  return offset >= 0 ? offset : kHeaderDamaged;
}

// Writes a new file (replacing any) holding only the header with its records; answers its
// size, or -1.
extern "C" STANDIN_API int32_t HdWr(const SysPath* path, int32_t version, int32_t reserved,
                                    int32_t recordCount, const void* records) {
  using namespace engine_standin;
  std::string native;
  bool named = NativePath(path, &native);
  LogCall("HdWr " + std::to_string(version) + " " + std::to_string(recordCount) + " " +
          (named ? native : "?"));
  if (!named || recordCount < 0 || recordCount > engine_file_header::kMaxRecords ||
      (records == nullptr && recordCount > 0))
    return kHeaderNoFile;
  // The reserved word has no place in the header: the engine keeps nothing in it.
  (void)reserved;
  std::string out(engine_file_header::Size(recordCount), '\0');
  uint8_t* head = reinterpret_cast<uint8_t*>(out.data());
  engine_file_header::Encode(head, version, recordCount);
  if (recordCount > 0)
    std::memcpy(head + engine_file_header::kFixedSize, records,
                size_t(recordCount) * engine_file_header::kRecordSize);
  int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return kHeaderNoFile;
  bool ok = WriteAll(fd, out);
  ok = ::close(fd) == 0 && ok;
  return ok ? int32_t(out.size()) : kHeaderNoFile;
}

namespace {

const engine_standin::OfferNames kEnglishBlocNames{
    {"BF_LockBlocFile", &BF_LockBlocFile},
    {"BF_UnlockBlocFile", &BF_UnlockBlocFile},
    {"BF_FreeBlocFile", &BF_FreeBlocFile},
    {"BF_WriteFile", &BF_WriteFile},
    {"BF_GetBlocAddress", &BF_GetBlocAddress},
    {"BF_AddBloc", &BF_AddBloc},
    {"HdRd", &HdRd},
    {"HdWr", &HdWr},
};

}  // namespace
