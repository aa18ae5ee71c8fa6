// The engine's block files and file headers for language modules. A block file holds
// numbered blocks of four-character types ("BRBF", version, count, then per block its type,
// number, length and bytes; numbers big-endian). Locks are flock locks on the file: 1 write
// (exclusive, held until unlocked or freed), 256 read (shared, held only while the file is
// read), 0 none. A save writes a temporary file and renames it over the old one, so a reader
// never sees a torn file and a loaded copy stays whole; holding a read lock beyond the read
// would stall every other process's save for as long as a module keeps its copy cached. A
// locker whose file was replaced while it waited locks the new one. A file header
// (interfaces/engine_file_header.h, the one format the lexicon builder writes too) precedes a
// module's data in its files (HdWr, HdRd).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/engine_file_header.h"
#include "interfaces/engine_services.h"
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

// Opens path and takes the lock of mode; retries when the file was replaced while it waited.
// A lock waits as long as saves of other processes go on (each retry waits in flock, never
// spins): a bounded number of retries made a reader among busy writers fail.
int OpenLocked(const std::string& path, int32_t mode) {
  for (;;) {
    int flags = mode == kBlocLockWrite ? O_RDWR | O_CREAT : O_RDONLY;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (mode == kBlocLockNone) return fd;
    if (::flock(fd, mode == kBlocLockWrite ? LOCK_EX : LOCK_SH) != 0) {
      ::close(fd);
      return -1;
    }
    struct stat held {
    }, now{};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino)
      return fd;
    ::close(fd);  // replaced by a save while we waited: lock the new file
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
  int fd = OpenLocked(native, lockMode);
  if (fd < 0) return kBlocFailed;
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
  bool ok = ::flock(fd, LOCK_EX) == 0 && WriteAll(fd, out) && ::fsync(fd) == 0 &&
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
