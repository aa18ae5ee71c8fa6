// The per-user desktop registry (see desktop.h): files and sockets in the user's private
// state folder of the window system.
#include "standins/winsys/desktop.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "standins/state_lock.h"
#include "standins/winsys/atom_table.h"
#include "standins/winsys/desktop_format.h"
#include "standins/winsys/desktop_user.h"
#include "standins/winsys/input_remote.h"
#include "standins/winsys/internal.h"

namespace winsys::desktop {
namespace {

struct Desk {
  std::string folder;  // empty: no desktop reachable
  uint32_t block = 0;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool Alive(uint32_t pid) {
  if (pid == 0) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool ReadText(const std::string& path, std::string* out) {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return false;
  out->clear();
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
    if (out->size() > (8u << 20)) return false;
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadFull(int fd, void* data, size_t size) {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Readers never see a half-written file: a new file replaces the old one.
bool WriteText(const std::string& path, const std::string& text) {
  std::string temp =
      path + ".new" + std::to_string(getpid()) + "." + std::to_string(detail::ThisThread());
  unlink(temp.c_str());
  {
    Fd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0 || !WriteAll(fd.get(), text.data(), text.size())) {
      unlink(temp.c_str());
      return false;
    }
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

// The lock file `name` of the desktop's folder, held exclusively for the life of the object
// when held() (standins/state_lock.h): readers take it too, for as long as they read a file.
standin_lock::Held DeskLock(const Desk& d, const char* name) {
  return standin_lock::Held(d.folder, name, "Winsys");
}

bool PeerIsUs(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

// The start time of a process (clock ticks after boot), 0 when unknown: with the process id
// it tells a live owner from a later process that got the same id.
uint64_t StartTime(uint32_t pid) {
  std::string stat;
  if (!ReadText("/proc/" + std::to_string(pid) + "/stat", &stat)) return 0;
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the command name: state is field 3, the start time field 22.
  size_t pos = close + 1;
  for (int field = 3; field < 22; ++field) {
    pos = stat.find(' ', pos + 1);
    if (pos == std::string::npos) return 0;
  }
  return std::strtoull(stat.c_str() + pos + 1, nullptr, 10);
}

std::string Path(const Desk& d, const std::string& name) { return d.folder + "/" + name; }
std::string BlockFile(const Desk& d, uint32_t block, const char* ext) {
  return Path(d, "desk-" + std::to_string(block) + ext);
}

// Messages whose parameters are plain values; everything else would hand a pointer of one
// process to another and is refused (WM_COPYDATA carries a copy of its data instead).
bool ScalarMessage(uint32_t msg) {
  if (msg >= WM_USER) return true;
  switch (msg) {
    case WM_NULL:
    case WM_CLOSE:
    case WM_QUIT:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
    case WM_HOTKEY:
    case WM_ACTIVATEAPP:
    case WM_ENABLE:
    case WM_SHOWWINDOW:
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
    case WM_CANCELMODE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case 0x0307:  // WM_DESTROYCLIPBOARD
    case 0x0308:  // WM_DRAWCLIPBOARD
    case 0x030D:  // WM_CHANGECBCHAIN (two window handles)
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO: return true;
    default: return false;
  }
}

// True when a post to this process's window would be queued now: a live window whose thread
// takes messages, as PostMessage checks.
bool TakesPosts(Window w) {
  detail::Guard lk(detail::S().mu);
  const detail::WindowObj* o = detail::Find(w);
  if (o == nullptr) return false;
  auto q = detail::QueueOf(o->thread);
  return q && q->alive;
}

// Held from a post's answer until its message is queued.
std::mutex g_postOrder;

void Serve(int raw) {
  Fd c(raw);
  if (!PeerIsUs(c.get())) return;
  uint8_t header[kRequestHeaderSize];
  if (!ReadFull(c.get(), header, sizeof header)) return;
  auto body = RequestBodySize(header, sizeof header);
  if (!body) return;
  std::vector<uint8_t> all(header, header + sizeof header);
  all.resize(sizeof header + *body);
  if (*body > 0 && !ReadFull(c.get(), all.data() + sizeof header, *body)) return;
  auto req = DecodeRequest(all.data(), all.size());
  if (!req) return;
  bool handled = false;
  int64_t result = 0;
  switch (req->kind) {
    case RequestKind::kPost:
      if (ScalarMessage(req->message) && IsOwnHandle(req->window)) {
        // Answered before the message is queued: a receiver that ends on it (WM_CLOSE) would
        // take a later answer with it, and the sender would hear the post failed though it
        // was delivered. A sender waits for each answer, so one post at a time from answer
        // to queue keeps its posts in order.
        std::lock_guard<std::mutex> order(g_postOrder);
        const bool accepted = TakesPosts(req->window);
        auto answer = EncodeAnswer(accepted, 0);
        WriteAll(c.get(), answer.data(), answer.size());
        if (accepted) PostMessage(req->window, req->message, req->wParam, req->lParam);
        return;
      }
      break;
    case RequestKind::kSend:
      if (IsOwnHandle(req->window) && IsWindow(req->window)) {
        if (req->message == WM_COPYDATA && req->hasCopyData) {
          CopyData cd{req->copyValue, static_cast<uint32_t>(req->copyBytes.size()),
                      req->copyBytes.empty() ? nullptr : req->copyBytes.data()};
          result =
              SendMessage(req->window, WM_COPYDATA, req->wParam, reinterpret_cast<LParam>(&cd));
          handled = true;
        } else if (ScalarMessage(req->message)) {
          result = SendMessage(req->window, req->message, req->wParam, req->lParam);
          handled = true;
        }
      }
      break;
    case RequestKind::kHotKey:
      if (req->window != 0) {
        handled = IsOwnHandle(req->window) && PostMessage(req->window, WM_HOTKEY, req->message,
                                                          static_cast<LParam>(req->wParam));
      } else {
        handled = PostThreadMessage(static_cast<uint32_t>(req->lParam), WM_HOTKEY, req->message,
                                    static_cast<LParam>(req->wParam));
      }
      break;
    case RequestKind::kActivate:
    case RequestKind::kKey:
    case RequestKind::kMenuBarLoop:
      handled = IsOwnHandle(req->window) && ServeInput(*req, &result);
      break;
  }
  auto answer = EncodeAnswer(handled, result);
  WriteAll(c.get(), answer.data(), answer.size());
}

void Listen(const std::string& path) {
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(fd, 32) != 0) {
    close(fd);
    return;
  }
  std::thread([fd] {
    for (;;) {
      int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      std::thread(Serve, c).detach();
    }
  }).detach();
}

bool ReadOwner(const Desk& d, uint32_t block, uint32_t* pid, uint64_t* start);

// What this process put on the desktop, removed again when it ends normally; a process that
// dies leaves them to the next process that takes the block.
struct OwnFiles {
  std::string folder;
  uint32_t block = 0;
  uint32_t pid = 0;
};
OwnFiles* g_ownFiles = nullptr;

void RemoveOwnFiles() {
  const OwnFiles* own = g_ownFiles;
  // A forked child that exits leaves its parent's files alone.
  if (own == nullptr || own->pid != static_cast<uint32_t>(getpid())) return;
  Desk d;
  d.folder = own->folder;
  const standin_lock::Held lock = DeskLock(d, "desk-blocks.lock");
  uint32_t owner = 0;
  uint64_t start = 0;
  // Without the lock they stay: the next process to take the block finds their owner gone.
  if (!lock.held() || !ReadOwner(d, own->block, &owner, &start) || owner != own->pid) return;
  for (const char* ext : {".sock", ".top", ".pid"}) unlink(BlockFile(d, own->block, ext).c_str());
}

// Reaches the desktop: the state folder, and a block of handles taken under the blocks' lock
// (`start` first; only `start` when it is pinned, handles of it being out already). Null when
// the folder cannot be had (*noFolder: the process has no desktop, as before any lock) or the
// lock is not taken in time.
Desk* Reach(uint32_t start, bool pinned, bool* noFolder) {
  Desk probe;
  probe.folder = UserStateFolder();
  *noFolder = probe.folder.empty();
  if (*noFolder) return nullptr;
  const standin_lock::Held lock = DeskLock(probe, "desk-blocks.lock");
  if (!lock.held()) return nullptr;
  const uint32_t pid = static_cast<uint32_t>(getpid());
  for (uint32_t i = 0; i < (pinned ? 1u : 0xFFFDu); ++i) {
    const uint32_t b = 2 + (start - 2 + i) % 0xFFFD;
    uint32_t owner = 0;
    uint64_t since = 0;
    if (ReadOwner(probe, b, &owner, &since) && owner != pid && Alive(owner) &&
        (since == 0 || StartTime(owner) == since))
      continue;
    auto* d = new Desk{probe.folder, b};
    unlink(BlockFile(*d, b, ".top").c_str());
    WriteText(BlockFile(*d, b, ".pid"),
              std::to_string(pid) + " " + std::to_string(StartTime(pid)) + "\n");
    Listen(BlockFile(*d, b, ".sock"));
    g_ownFiles = new OwnFiles{d->folder, b, pid};
    std::atexit(RemoveOwnFiles);
    return d;
  }
  if (pinned)
    debugout::Write(("[Winsys] the handle block " + std::to_string(start) +
                     " of this process's windows is another process's: no desktop\n")
                        .c_str());
  return nullptr;
}

// The desktop once reached is kept for the life of the process. Until then each call that
// needs it tries to reach it, and fails as its API does when it cannot: a lock held past its
// bound by a process stopped for a while fails that call only.
struct Reaching {
  std::mutex mu;
  std::atomic<const Desk*> reached{nullptr};
  std::atomic<uint64_t> attempts{0};
  Desk* unreached = nullptr;  // what calls see meanwhile: no folder, the block tried first
  bool pinned = false;        // handles of unreached->block are out: no other block will do
};
Reaching& R() {
  static Reaching* r = new Reaching;
  return *r;
}

const Desk& D() {
  Reaching& r = R();
  if (const Desk* d = r.reached.load(std::memory_order_acquire)) return *d;
  const uint64_t seen = r.attempts.load();
  std::lock_guard<std::mutex> hold(r.mu);
  if (const Desk* d = r.reached.load(std::memory_order_acquire)) return *d;
  if (r.unreached == nullptr) {
    r.unreached = new Desk;
    r.unreached->block = 2 + static_cast<uint32_t>(getpid()) % 0xFFFD;
  }
  // A call that waited here while another one tried in vain fails with it: no second wait.
  if (r.attempts.load() != seen) return *r.unreached;
  r.attempts.fetch_add(1);
  bool noFolder = false;
  if (Desk* d = Reach(r.unreached->block, r.pinned, &noFolder)) {
    r.reached.store(d, std::memory_order_release);
    return *d;
  }
  // Without a state folder there is no desktop for the process's life, and no call looks again.
  if (noFolder) r.reached.store(r.unreached, std::memory_order_release);
  return *r.unreached;
}

// The block of this process's handles, which never changes once one is out (pin): the block
// reached, or the one the desktop will be reached with. Tries the desktop once, not each time.
uint32_t OwnBlock(bool pin) {
  Reaching& r = R();
  if (const Desk* d = r.reached.load(std::memory_order_acquire)) return d->block;
  if (r.attempts.load() == 0) {
    D();
    return OwnBlock(pin);
  }
  std::lock_guard<std::mutex> hold(r.mu);
  if (const Desk* d = r.reached.load(std::memory_order_acquire)) return d->block;
  r.pinned = r.pinned || pin;
  return r.unreached->block;
}

bool ReadOwner(const Desk& d, uint32_t block, uint32_t* pid, uint64_t* start) {
  std::string text;
  if (!ReadText(BlockFile(d, block, ".pid"), &text)) return false;
  unsigned long p = 0;
  unsigned long long st = 0;
  if (std::sscanf(text.c_str(), "%lu %llu", &p, &st) < 1 || p == 0 || p > 0xFFFFFFFFul)
    return false;
  *pid = static_cast<uint32_t>(p);
  *start = st;
  return true;
}

// Whether the block still belongs to the live process that wrote an entry.
bool OwnerAlive(uint32_t block, uint32_t pid) {
  const Desk& d = D();
  if (d.folder.empty()) return false;
  uint32_t owner = 0;
  uint64_t start = 0;
  if (!ReadOwner(d, block, &owner, &start) || owner != pid || !Alive(pid)) return false;
  return start == 0 || StartTime(pid) == start;
}

// Windows of simulated other processes (test API): seen like real ones from this process;
// what is posted or sent to them is kept.
struct Simulated {
  std::mutex mu;
  std::map<Window, TopEntry> windows;
  std::map<Window, std::vector<test::ForeignMessage>> received;
  std::map<Window, LResult> answers;
  uint32_t nextBlock = 0xFFFE;
};
Simulated& Sim() {
  static Simulated* s = new Simulated;
  return *s;
}
bool SimulatedWindow(Window w, TopEntry* out) {
  std::lock_guard<std::mutex> hold(Sim().mu);
  auto it = Sim().windows.find(w);
  if (it == Sim().windows.end()) return false;
  if (out) *out = it->second;
  return true;
}

bool ReadBlockWindows(uint32_t block, std::vector<WindowLine>* out) {
  const Desk& d = D();
  if (d.folder.empty() || block == d.block) return false;
  std::string text;
  if (!ReadText(BlockFile(d, block, ".top"), &text)) return false;
  *out = ParseWindowLines(text);
  return true;
}

TopEntry ToEntry(const WindowLine& l) {
  return TopEntry{l.window,    l.thread, l.pid,       l.visible,
                  l.className, l.title,  l.minimised, l.topmost};
}

// Sends a request to the process owning a block; waits for the answer. While waiting, the
// calling thread keeps handling what other threads send to it.
bool Transact(uint32_t block, const Request& req, bool* handled, int64_t* result) {
  const Desk& d = D();
  if (d.folder.empty()) return false;
  std::string path = BlockFile(d, block, ".sock");
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return false;
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
  if (!PeerIsUs(fd.get())) return false;
  auto bytes = EncodeRequest(req);
  if (!WriteAll(fd.get(), bytes.data(), bytes.size())) return false;
  auto me = detail::CurrentQueue();
  for (;;) {
    pollfd p{fd.get(), POLLIN, 0};
    int r = poll(&p, 1, 20);
    if (r > 0) break;
    if (r < 0 && errno != EINTR) return false;
    detail::Guard lk(detail::S().mu);
    while (detail::HandleOneIncoming(me)) {
    }
  }
  uint8_t answer[kAnswerSize];
  if (!ReadFull(fd.get(), answer, sizeof answer)) return false;
  return DecodeAnswer(answer, sizeof answer, handled, result);
}

}  // namespace

bool SendInputRequest(const Request& request, int64_t* result) {
  bool handled = false;
  return Transact(request.window >> 16, request, &handled, result) && handled;
}

uint32_t HandleBlock() { return OwnBlock(true); }

bool IsOwnHandle(Window w) { return (w >> 16) == OwnBlock(false); }

void Publish(const std::vector<TopEntry>& windows) {
  const Desk& d = D();
  if (d.folder.empty()) return;
  std::vector<WindowLine> lines;
  for (const auto& e : windows)
    lines.push_back(WindowLine{e.window, e.thread, e.pid, e.visible, e.className, e.title,
                               e.minimised, e.topmost});
  WriteText(BlockFile(d, d.block, ".top"), FormatWindowLines(lines));
}

std::vector<TopEntry> ForeignWindows() {
  std::vector<TopEntry> out;
  {
    std::lock_guard<std::mutex> hold(Sim().mu);
    for (const auto& [w, e] : Sim().windows) out.push_back(e);
  }
  const Desk& d = D();
  if (d.folder.empty()) return out;
  DIR* dir = opendir(d.folder.c_str());
  if (!dir) return out;
  std::vector<uint32_t> blocks;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.rfind("desk-", 0) != 0 || name.size() < 10 ||
        name.compare(name.size() - 4, 4, ".top") != 0)
      continue;
    std::string num = name.substr(5, name.size() - 9);
    if (num.empty() || num.size() > 5 || num.find_first_not_of("0123456789") != std::string::npos)
      continue;
    blocks.push_back(static_cast<uint32_t>(std::stoul(num)));
  }
  closedir(dir);
  std::sort(blocks.begin(), blocks.end());
  for (uint32_t b : blocks) {
    std::vector<WindowLine> lines;
    if (!ReadBlockWindows(b, &lines)) continue;
    for (const auto& l : lines)
      if ((l.window >> 16) == b && OwnerAlive(b, l.pid)) out.push_back(ToEntry(l));
  }
  return out;
}

bool ForeignWindow(Window w, TopEntry* out) {
  if (SimulatedWindow(w, out)) return true;
  std::vector<WindowLine> lines;
  if (!ReadBlockWindows(w >> 16, &lines)) return false;
  for (const auto& l : lines) {
    if (l.window == w && OwnerAlive(w >> 16, l.pid)) {
      *out = ToEntry(l);
      return true;
    }
  }
  return false;
}

bool PostForeign(Window w, uint32_t msg, WParam wp, LParam lp) {
  TopEntry e;
  if (!ScalarMessage(msg) || !ForeignWindow(w, &e)) return false;
  if (SimulatedWindow(w, nullptr)) {
    std::lock_guard<std::mutex> hold(Sim().mu);
    Sim().received[w].push_back(test::ForeignMessage{msg, wp, lp, false, 0, {}});
    return true;
  }
  Request r;
  r.kind = RequestKind::kPost;
  r.window = w;
  r.message = msg;
  r.wParam = wp;
  r.lParam = lp;
  bool handled = false;
  int64_t result = 0;
  return Transact(w >> 16, r, &handled, &result) && handled;
}

bool SendForeign(Window w, uint32_t msg, WParam wp, LParam lp, LResult* result) {
  TopEntry e;
  if (!ForeignWindow(w, &e)) return false;
  Request r;
  r.kind = RequestKind::kSend;
  r.window = w;
  r.message = msg;
  r.wParam = wp;
  if (msg == WM_COPYDATA) {
    const auto* cd = reinterpret_cast<const CopyData*>(lp);
    if (cd == nullptr || cd->size > kMaxCopyData || (cd->size > 0 && cd->ptr == nullptr))
      return false;
    r.hasCopyData = true;
    r.copyValue = cd->data;
    const auto* p = static_cast<const uint8_t*>(cd->ptr);
    r.copyBytes.assign(p, p + cd->size);
  } else if (ScalarMessage(msg)) {
    r.lParam = lp;
  } else {
    return false;
  }
  if (SimulatedWindow(w, nullptr)) {
    std::lock_guard<std::mutex> hold(Sim().mu);
    Sim().received[w].push_back(
        test::ForeignMessage{msg, wp, r.lParam, r.hasCopyData, r.copyValue,
                             std::string(r.copyBytes.begin(), r.copyBytes.end())});
    *result = Sim().answers[w];
    return true;
  }
  bool handled = false;
  int64_t res = 0;
  if (!Transact(w >> 16, r, &handled, &res) || !handled) return false;
  *result = static_cast<LResult>(res);
  return true;
}

void WriteForeground(Window w, uint32_t pid) {
  const Desk& d = D();
  if (d.folder.empty()) return;
  WriteText(Path(d, "desk-foreground"), std::to_string(w) + "\t" + std::to_string(pid) + "\n");
}

bool ReadForeground(Window* w, uint32_t* pid) {
  const Desk& d = D();
  if (d.folder.empty()) return false;
  std::string text;
  if (!ReadText(Path(d, "desk-foreground"), &text)) {
    *w = 0;
    *pid = 0;
    return true;
  }
  unsigned long win = 0, p = 0;
  if (std::sscanf(text.c_str(), "%lu\t%lu", &win, &p) != 2 || win > 0xFFFFFFFFul ||
      p > 0xFFFFFFFFul) {
    *w = 0;
    *pid = 0;
    return true;
  }
  *w = static_cast<Window>(win);
  *pid = static_cast<uint32_t>(p);
  if (*w != 0 && *pid != static_cast<uint32_t>(getpid()) && !SimulatedWindow(*w, nullptr) &&
      !OwnerAlive(*w >> 16, *pid))
    *w = 0;
  return true;
}

namespace {

std::vector<HotKeyLine> LiveHotKeys(const Desk& d) {
  std::string text;
  std::vector<HotKeyLine> out;
  if (!ReadText(Path(d, "desk-hotkeys"), &text)) return out;
  for (const auto& l : ParseHotKeyLines(text))
    if (l.pid == static_cast<uint32_t>(getpid()) || OwnerAlive(l.block, l.pid)) out.push_back(l);
  return out;
}

uint32_t Combination(uint32_t modifiers) {
  return modifiers & (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN);
}

}  // namespace

uint32_t AddHotKey(Window w, int id, uint32_t modifiers, uint32_t vk, uint32_t tid) {
  const Desk& d = D();
  if (d.folder.empty()) return kErrAccessDenied;
  const standin_lock::Held lock = DeskLock(d, "desk-hotkeys.lock");
  if (!lock.held()) return kErrAccessDenied;
  auto lines = LiveHotKeys(d);
  for (const auto& l : lines)
    if (l.vk == vk && Combination(l.modifiers) == Combination(modifiers))
      return kErrHotKeyAlreadyRegistered;
  lines.push_back(HotKeyLine{static_cast<uint32_t>(getpid()), d.block, tid, w, id, modifiers, vk});
  if (!WriteText(Path(d, "desk-hotkeys"), FormatHotKeyLines(lines))) return kErrAccessDenied;
  return 0;
}

uint32_t RemoveHotKey(Window w, int id, uint32_t tid) {
  const Desk& d = D();
  if (d.folder.empty()) return kErrHotKeyNotRegistered;
  const standin_lock::Held lock = DeskLock(d, "desk-hotkeys.lock");
  if (!lock.held()) return kErrAccessDenied;
  auto lines = LiveHotKeys(d);
  uint32_t pid = static_cast<uint32_t>(getpid());
  auto it = std::find_if(lines.begin(), lines.end(), [&](const HotKeyLine& l) {
    return l.pid == pid && l.window == w && l.id == id && (w != 0 || l.thread == tid);
  });
  if (it == lines.end()) return kErrHotKeyNotRegistered;
  lines.erase(it);
  WriteText(Path(d, "desk-hotkeys"), FormatHotKeyLines(lines));
  return 0;
}

void RemoveHotKeysOf(Window w, uint32_t tid) {
  const Desk& d = D();
  if (d.folder.empty()) return;
  const standin_lock::Held lock = DeskLock(d, "desk-hotkeys.lock");
  if (!lock.held()) return;  // a process that has ended loses its registrations all the same
  auto lines = LiveHotKeys(d);
  uint32_t pid = static_cast<uint32_t>(getpid());
  size_t before = lines.size();
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const HotKeyLine& l) {
                               return l.pid == pid && (w != 0 ? l.window == w : l.thread == tid);
                             }),
              lines.end());
  if (lines.size() != before) WriteText(Path(d, "desk-hotkeys"), FormatHotKeyLines(lines));
}

std::vector<test::HotKeyInfo> HotKeys() {
  std::vector<test::HotKeyInfo> out;
  const Desk& d = D();
  if (d.folder.empty()) return out;
  // The registrations are replaced whole, so they read whole also when the lock was given up.
  const standin_lock::Held lock = DeskLock(d, "desk-hotkeys.lock");
  for (const auto& l : LiveHotKeys(d))
    out.push_back(test::HotKeyInfo{l.window, l.id, l.modifiers, l.vk, l.pid});
  return out;
}

bool PressHotKey(uint32_t modifiers, uint32_t vk) {
  const Desk& d = D();
  if (d.folder.empty()) return false;
  Screen("keys pressed: " + desk::KeysName(Combination(modifiers), vk));
  std::vector<HotKeyLine> lines;
  {
    const standin_lock::Held lock =
        DeskLock(d, "desk-hotkeys.lock");  // read whole without it too (see HotKeys)
    lines = LiveHotKeys(d);
  }
  for (const auto& l : lines) {
    if (l.vk != vk || Combination(l.modifiers) != Combination(modifiers)) continue;
    LParam lp = static_cast<LParam>((Combination(modifiers) & 0xFFFF) | (vk << 16));
    if (l.pid == static_cast<uint32_t>(getpid())) {
      if (l.window != 0) return PostMessage(l.window, WM_HOTKEY, static_cast<WParam>(l.id), lp);
      return PostThreadMessage(l.thread, WM_HOTKEY, static_cast<WParam>(l.id), lp);
    }
    Request r;
    r.kind = RequestKind::kHotKey;
    r.window = l.window;
    r.message = static_cast<uint32_t>(l.id);
    r.wParam = static_cast<uint64_t>(lp);
    r.lParam = l.thread;
    bool handled = false;
    int64_t result = 0;
    return Transact(l.block, r, &handled, &result) && handled;
  }
  return false;
}

std::string Folder() { return D().folder; }

bool ReadRegistryFile(const std::string& path, std::string* out) { return ReadText(path, out); }

bool ReplaceRegistryFile(const std::string& path, const std::string& text) {
  return WriteText(path, text);
}

bool WithRegistryLock(const std::string& lockPath, const std::function<void()>& body) {
  const size_t slash = lockPath.rfind('/');
  const standin_lock::Held lock(lockPath.substr(0, slash), lockPath.substr(slash + 1).c_str(),
                                "Winsys");
  if (!lock.held()) return false;
  body();
  return true;
}

uint64_t ProcessStartTime(uint32_t pid) { return StartTime(pid); }

bool ProcessLive(uint32_t pid, uint64_t startTime) {
  if (pid == static_cast<uint32_t>(getpid())) return true;
  return Alive(pid) && (startTime == 0 || StartTime(pid) == startTime);
}

}  // namespace winsys::desktop

namespace winsys::test {

void SetLockWaitMs(int64_t ms) { standin_lock::WaitMs() = ms > 0 ? ms : standin_lock::kWaitMs; }

Window SimulateForeignWindow(uint32_t pid, uint32_t thread, const char* className,
                             const char* title, bool visible) {
  using namespace desktop;
  uint32_t own = OwnBlock(false);
  std::lock_guard<std::mutex> hold(Sim().mu);
  Simulated& sim = Sim();
  // A block of its own, never this process's.
  uint32_t block = 0;
  for (const auto& [w, e] : sim.windows)
    if (e.pid == pid) block = w >> 16;
  if (block == 0) {
    if (sim.nextBlock == own) --sim.nextBlock;
    block = sim.nextBlock--;
  }
  Window w = (block << 16) | static_cast<Window>(sim.windows.size() + 1);
  while (sim.windows.count(w)) ++w;
  sim.windows[w] = TopEntry{
      w, thread, pid, visible, className ? className : "", title ? title : "", false, false};
  return w;
}

void SetSimulatedWindowState(Window w, bool minimised, bool topmost) {
  std::lock_guard<std::mutex> hold(desktop::Sim().mu);
  auto it = desktop::Sim().windows.find(w);
  if (it == desktop::Sim().windows.end()) return;
  it->second.minimised = minimised;
  it->second.topmost = topmost;
}

void EndSimulatedWindow(Window w) {
  std::lock_guard<std::mutex> hold(desktop::Sim().mu);
  desktop::Sim().windows.erase(w);
}

void SetSimulatedAnswer(Window w, LResult answer) {
  std::lock_guard<std::mutex> hold(desktop::Sim().mu);
  desktop::Sim().answers[w] = answer;
}

std::vector<ForeignMessage> SimulatedMessages(Window w) {
  std::lock_guard<std::mutex> hold(desktop::Sim().mu);
  auto it = desktop::Sim().received.find(w);
  return it == desktop::Sim().received.end() ? std::vector<ForeignMessage>{} : it->second;
}

}  // namespace winsys::test
