// Named and unnamed mutexes and events.
//
// A named object of this process is one record shared by all its handles. Across processes:
// "<name>.ref" carries a shared lock from every process with a handle open (an exclusive
// lock that succeeds shows that no other process has one); a mutex's "<name>.own" carries
// the exclusive lock of its holder and a byte that stays '1' while it is held, so a holder
// that dies leaves the byte behind and the next taker learns the mutex was abandoned; an
// event's "<name>.evt" holds its state and reset kind. "kernel.lock" serialises creation
// and closing. Names become file names with every byte other than [A-Za-z0-9_-] written as
// %XX, so different names never meet.
//
// Every lock here is taken by the lock helper's rule (standins/state_lock.h): an object's file
// must be a regular file of the user's alone, with one name, that no one else could open, and a
// wait for another process has a bound, but the wait for a mutex that another process holds,
// which lasts as long as the caller's timeout says. A lock not taken fails the call with
// kErrTimeout (held past the bound) or kErrAccessDenied (refused), or WaitForSingleObject with
// kWaitFailed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "standins/kernel/kernel.h"
#include "standins/kernel/state_folder.h"
#include "standins/private_folder.h"
#include "standins/state_lock.h"

namespace kernel {
namespace detail {

std::string StateFolder() {
  const std::string folder = standin_folder::PrivateFolderPath("kernel");
  return standin_folder::EnsurePrivateFolder(folder) ? folder : std::string();
}

namespace {
thread_local uint32_t t_lastError = 0;
}

void SetError(uint32_t code) { t_lastError = code; }
uint32_t LastError() { return t_lastError; }

}  // namespace detail

namespace {

using detail::SetError;
using Clock = std::chrono::steady_clock;

enum class Kind { kMutex, kEvent };

// File names stay below the usual 255-byte limit with room for the suffixes.
constexpr size_t kMaxEncodedName = 200;

bool EncodeName(const char* name, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  out->clear();
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    const unsigned char c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '-') {
      out->push_back(static_cast<char>(c));
    } else {
      out->push_back('%');
      out->push_back(kHex[c >> 4]);
      out->push_back(kHex[c & 15]);
    }
  }
  return out->size() <= kMaxEncodedName;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// An object's file, made 0600 when missing: its descriptor, or -1 when it cannot be opened or is
// no file of the user's alone (a link is never followed, a pipe's writer never waited for).
int OpenFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat st;
  if (fd < 0 || (fstat(fd, &st) == 0 && lock_file::UsersAlone(st))) return fd;
  close(fd);
  return -1;
}

bool Flock(int fd, int op) {
  while (flock(fd, op) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The lock `op` (LOCK_EX or LOCK_SH) on an object's file, waited for up to the bound: kErrSuccess,
// kErrTimeout, or kErrAccessDenied. The debug trace says why it was not taken.
uint32_t LockWithin(int fd, int op, const std::string& path) {
  lock_file::Refusal why;
  why.fault =
      lock_file::LockOpen(fd, op, lock_file::NowMs() + standin_lock::WaitMs().load(), &why.error);
  if (why.fault == lock_file::Fault::kNone) return kErrSuccess;
  standin_lock::SayNotTaken("Kernel", path, why);
  return why.fault == lock_file::Fault::kStillLocked ? kErrTimeout : kErrAccessDenied;
}

// Why a lock of standin_lock::Held was not taken, as a last error.
uint32_t NotTaken(const standin_lock::Held& lock) {
  return lock.why().fault == lock_file::Fault::kStillLocked ? kErrTimeout : kErrAccessDenied;
}

uint32_t ThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

bool ThreadAlive(uint32_t tid) {
  return syscall(SYS_tgkill, getpid(), static_cast<pid_t>(tid), 0) == 0 || errno != ESRCH;
}

struct Object {
  Kind kind;
  std::string name;     // empty: unnamed
  std::string path;     // named: the state file (".own" or ".evt"), for the trace
  std::string encoded;  // file-name form of the name
  int handles = 0;
  Fd ref;  // named: shared lock while this process has a handle
  Fd own;  // named mutex: the holder's lock and its byte
  Fd evt;  // named event: its state
  // Mutex: the owning thread (0 none) and its count of takes; abandoned by a dead thread.
  uint32_t owner = 0;
  uint32_t count = 0;
  // Unnamed event.
  bool manual = false;
  bool signalled = false;
};

struct Table {
  std::mutex mu;
  std::condition_variable cv;  // any owner, state or release change in this process
  std::map<Handle, std::shared_ptr<Object>> handles;
  std::map<std::string, std::weak_ptr<Object>> named;  // by encoded name
  Handle next = 0x104;
};

Table& T() {
  static Table* table = new Table;  // lives for the process: handles may outlive statics
  return *table;
}

// Holds "kernel.lock" exclusively for the life of the guard, when ok().
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) : held_(folder, "kernel.lock", "Kernel") {}
  bool ok() const { return held_.held(); }
  uint32_t error() const { return NotTaken(held_); }

 private:
  standin_lock::Held held_;
};

// Whether another process has the object open (its ref file locked shared). Leaves `ref`
// holding our shared lock. Caller holds the folder lock. kErrSuccess, or the last error.
uint32_t TakeRef(const std::string& path, Fd* ref, bool* othersHaveIt) {
  ref->Reset(OpenFile(path));
  if (ref->get() < 0) return kErrAccessDenied;
  if (flock(ref->get(), LOCK_EX | LOCK_NB) == 0) {
    *othersHaveIt = false;
  } else if (errno == EWOULDBLOCK) {
    *othersHaveIt = true;
  } else {
    return kErrAccessDenied;
  }
  return LockWithin(ref->get(), LOCK_SH, path);
}

bool OthersHave(const std::string& path) {
  Fd probe(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (probe.get() < 0) return false;
  if (flock(probe.get(), LOCK_EX | LOCK_NB) == 0) return false;
  return errno == EWOULDBLOCK;
}

bool WriteByte(int fd, off_t at, char c) { return pwrite(fd, &c, 1, at) == 1; }
char ReadByte(int fd, off_t at) {
  char c = 0;
  return pread(fd, &c, 1, at) == 1 ? c : 0;
}

Handle AddHandle(Table& t, const std::shared_ptr<Object>& o) {
  Handle h = t.next;
  t.next += 4;
  ++o->handles;
  t.handles[h] = o;
  return h;
}

// Opens or creates a named object. create false: opens only.
Handle OpenNamed(Kind kind, const char* name, bool create, bool initialOwner, bool manual,
                 bool initialState) {
  std::string encoded;
  if (!EncodeName(name, &encoded)) {
    SetError(kErrFilenameTooLong);
    return 0;
  }
  Table& t = T();
  std::unique_lock lk(t.mu);
  auto found = t.named.find(encoded);
  if (found != t.named.end()) {
    if (auto o = found->second.lock()) {
      if (o->kind != kind) {
        SetError(kErrInvalidHandle);
        return 0;
      }
      Handle h = AddHandle(t, o);
      SetError(create ? kErrAlreadyExists : kErrSuccess);
      return h;
    }
  }
  const std::string folder = detail::StateFolder();
  if (folder.empty()) {
    SetError(kErrAccessDenied);
    return 0;
  }
  FolderLock folderLock(folder);
  if (!folderLock.ok()) {
    SetError(folderLock.error());
    return 0;
  }
  const std::string base = folder + "/" + encoded;
  const char* otherSuffix = kind == Kind::kMutex ? ".evt.ref" : ".own.ref";
  if (OthersHave(base + otherSuffix)) {
    SetError(kErrInvalidHandle);
    return 0;
  }
  const char* suffix = kind == Kind::kMutex ? ".own" : ".evt";
  auto o = std::make_shared<Object>();
  o->kind = kind;
  o->name = name;
  o->encoded = encoded;
  o->path = base + suffix;
  bool exists = false;
  if (const uint32_t taken = TakeRef(base + suffix + ".ref", &o->ref, &exists);
      taken != kErrSuccess) {
    SetError(taken);
    return 0;
  }
  if (!exists && !create) {
    SetError(kErrFileNotFound);
    return 0;
  }
  Fd& state = kind == Kind::kMutex ? o->own : o->evt;
  state.Reset(OpenFile(base + suffix));
  if (state.get() < 0) {
    SetError(kErrAccessDenied);
    return 0;
  }
  if (!exists) {
    // A new object: whatever an earlier one left behind is forgotten.
    bool ok = ftruncate(state.get(), 0) == 0;
    if (kind == Kind::kMutex) {
      ok = ok && WriteByte(state.get(), 0, '0');
    } else {
      ok = ok && WriteByte(state.get(), 0, initialState ? '1' : '0') &&
           WriteByte(state.get(), 1, manual ? 'm' : 'a');
    }
    if (!ok) {
      SetError(kErrAccessDenied);
      return 0;
    }
  }
  t.named[encoded] = o;
  Handle h = AddHandle(t, o);
  lk.unlock();
  if (!exists && kind == Kind::kMutex && initialOwner) {
    WaitForSingleObject(h, kInfinite);
  }
  SetError(exists ? kErrAlreadyExists : kErrSuccess);
  return h;
}

std::shared_ptr<Object> Find(Handle h, Kind kind) {
  Table& t = T();
  std::lock_guard lk(t.mu);
  auto it = t.handles.find(h);
  if (it == t.handles.end() || it->second->kind != kind) return nullptr;
  return it->second;
}

// Waits for the next change in this process, or a short slice for changes elsewhere.
// False when the deadline passed.
bool WaitSlice(std::unique_lock<std::mutex>& lk, bool infinite, Clock::time_point deadline) {
  auto slice = Clock::now() + std::chrono::milliseconds(5);
  if (!infinite && deadline < slice) slice = deadline;
  T().cv.wait_until(lk, slice);
  return infinite || Clock::now() < deadline;
}

uint32_t WaitMutex(Object& o, uint32_t ms) {
  Table& t = T();
  const bool infinite = ms == kInfinite;
  const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : ms);
  const uint32_t me = ThreadId();
  std::unique_lock lk(t.mu);
  if (o.owner == me) {
    ++o.count;
    return kWaitObject0;
  }
  bool abandoned = false;
  while (o.owner != 0) {
    if (!ThreadAlive(o.owner)) {
      // Its thread ended holding it: the next taker gets it abandoned.
      abandoned = true;
      o.owner = 0;
      o.count = 0;
      if (o.own.get() >= 0) {
        WriteByte(o.own.get(), 0, '0');
        Flock(o.own.get(), LOCK_UN);
      }
      break;
    }
    if (!WaitSlice(lk, infinite, deadline)) return kWaitTimeout;
  }
  if (o.own.get() < 0) {
    o.owner = me;
    o.count = 1;
    return abandoned ? kWaitAbandoned : kWaitObject0;
  }
  // Claim it in this process, then among processes without holding the table lock.
  o.owner = me;
  lk.unlock();
  bool got = false;
  while (true) {
    if (flock(o.own.get(), LOCK_EX | LOCK_NB) == 0) {
      got = true;
      break;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (!infinite && Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (got && ReadByte(o.own.get(), 0) == '1') abandoned = true;
  if (got && !WriteByte(o.own.get(), 0, '1')) {
    Flock(o.own.get(), LOCK_UN);
    got = false;
  }
  lk.lock();
  if (!got) {
    o.owner = 0;
    t.cv.notify_all();
    return infinite ? static_cast<uint32_t>(kWaitFailed) : static_cast<uint32_t>(kWaitTimeout);
  }
  o.count = 1;
  return abandoned ? kWaitAbandoned : kWaitObject0;
}

// Reads (and for an auto-reset event consumes) a named event's state into *set: kErrSuccess,
// or the last error when its lock was not taken.
uint32_t TakeNamedEvent(const Object& o, bool* set) {
  const int fd = o.evt.get();
  if (const uint32_t taken = LockWithin(fd, LOCK_EX, o.path); taken != kErrSuccess) return taken;
  *set = ReadByte(fd, 0) == '1';
  if (*set && ReadByte(fd, 1) != 'm') WriteByte(fd, 0, '0');
  Flock(fd, LOCK_UN);
  return kErrSuccess;
}

uint32_t WaitEvent(Object& o, uint32_t ms) {
  Table& t = T();
  const bool infinite = ms == kInfinite;
  const auto deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : ms);
  std::unique_lock lk(t.mu);
  while (true) {
    if (o.evt.get() >= 0) {
      bool set = false;
      if (const uint32_t taken = TakeNamedEvent(o, &set); taken != kErrSuccess) {
        SetError(taken);
        return kWaitFailed;
      }
      if (set) return kWaitObject0;
    } else if (o.signalled) {
      if (!o.manual) o.signalled = false;
      return kWaitObject0;
    }
    if (!WaitSlice(lk, infinite, deadline)) return kWaitTimeout;
  }
}

bool SetEventState(Handle h, bool set) {
  auto o = Find(h, Kind::kEvent);
  if (!o) {
    SetError(kErrInvalidHandle);
    return false;
  }
  Table& t = T();
  std::lock_guard lk(t.mu);
  if (o->evt.get() >= 0) {
    if (const uint32_t taken = LockWithin(o->evt.get(), LOCK_EX, o->path); taken != kErrSuccess) {
      SetError(taken);
      return false;
    }
    bool ok = WriteByte(o->evt.get(), 0, set ? '1' : '0');
    Flock(o->evt.get(), LOCK_UN);
    if (!ok) {
      SetError(kErrAccessDenied);
      return false;
    }
  } else {
    o->signalled = set;
  }
  t.cv.notify_all();
  return true;
}

}  // namespace

uint32_t GetLastError() { return detail::LastError(); }
void SetLastError(uint32_t code) { SetError(code); }

Handle CreateMutex(bool initialOwner, const char* name) {
  if (name != nullptr && name[0] != 0) {
    return OpenNamed(Kind::kMutex, name, true, initialOwner, false, false);
  }
  auto o = std::make_shared<Object>();
  o->kind = Kind::kMutex;
  Handle h;
  {
    std::lock_guard lk(T().mu);
    h = AddHandle(T(), o);
  }
  if (initialOwner) WaitMutex(*o, kInfinite);
  SetError(kErrSuccess);
  return h;
}

Handle CreateEvent(bool manualReset, bool initialState, const char* name) {
  if (name != nullptr && name[0] != 0) {
    return OpenNamed(Kind::kEvent, name, true, false, manualReset, initialState);
  }
  auto o = std::make_shared<Object>();
  o->kind = Kind::kEvent;
  o->manual = manualReset;
  o->signalled = initialState;
  std::lock_guard lk(T().mu);
  Handle h = AddHandle(T(), o);
  SetError(kErrSuccess);
  return h;
}

Handle OpenMutex(const char* name) {
  if (name == nullptr || name[0] == 0) {
    SetError(kErrInvalidParameter);
    return 0;
  }
  return OpenNamed(Kind::kMutex, name, false, false, false, false);
}

Handle OpenEvent(const char* name) {
  if (name == nullptr || name[0] == 0) {
    SetError(kErrInvalidParameter);
    return 0;
  }
  return OpenNamed(Kind::kEvent, name, false, false, false, false);
}

bool ReleaseMutex(Handle h) {
  auto o = Find(h, Kind::kMutex);
  if (!o) {
    SetError(kErrInvalidHandle);
    return false;
  }
  Table& t = T();
  std::lock_guard lk(t.mu);
  if (o->owner != ThreadId()) {
    SetError(kErrNotOwner);
    return false;
  }
  if (--o->count == 0) {
    if (o->own.get() >= 0) {
      WriteByte(o->own.get(), 0, '0');
      Flock(o->own.get(), LOCK_UN);
    }
    o->owner = 0;
    t.cv.notify_all();
  }
  return true;
}

bool SetEvent(Handle h) { return SetEventState(h, true); }
bool ResetEvent(Handle h) { return SetEventState(h, false); }

uint32_t WaitForSingleObject(Handle h, uint32_t ms) {
  std::shared_ptr<Object> o;
  {
    std::lock_guard lk(T().mu);
    auto it = T().handles.find(h);
    if (it != T().handles.end()) o = it->second;
  }
  if (!o) {
    SetError(kErrInvalidHandle);
    return kWaitFailed;
  }
  return o->kind == Kind::kMutex ? WaitMutex(*o, ms) : WaitEvent(*o, ms);
}

bool CloseHandle(Handle h) {
  Table& t = T();
  std::shared_ptr<Object> o;
  {
    std::lock_guard lk(t.mu);
    auto it = t.handles.find(h);
    if (it == t.handles.end()) {
      SetError(kErrInvalidHandle);
      return false;
    }
    o = it->second;
    t.handles.erase(it);
    if (--o->handles > 0) return true;
    if (!o->encoded.empty()) t.named.erase(o->encoded);
  }
  if (!o->encoded.empty()) {
    // Closing the files lets go of the locks; under the folder lock, so that a creator in
    // another process never sees half of it. Closed all the same when that lock is not taken:
    // a handle always closes.
    const std::string folder = detail::StateFolder();
    FolderLock folderLock(folder);
    o->own.Reset();
    o->evt.Reset();
    o->ref.Reset();
  }
  return true;
}

}  // namespace kernel
