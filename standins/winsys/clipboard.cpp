// The user's clipboard and memory blocks (see winsys_clipboard.h). The shared state is two
// files of the desktop registry's folder, changed under one file lock: "clipboard-state"
// (opener, owner, sequence number, head viewer) and "clipboard-data" (the formats in order).
// A process keeps its own copy of the contents while it has the clipboard open.
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "standins/winsys/desktop.h"
#include "standins/winsys/internal.h"
#include "standins/winsys/winsys_clipboard.h"
#include "standins/winsys/winsys_codepage.h"

namespace winsys {
namespace {

// ---- blocks ----
struct Block {
  // The block's contents, sized when the block is made; GlobalLock hands out a pointer into them,
  // so they must not be resized while a caller holds that pointer.
  std::vector<uint8_t> bytes;
  // Counts GlobalLock calls not yet matched by GlobalUnlock; GlobalUnlock refuses a block whose
  // count is already zero.
  int locks = 0;
  // Set once the clipboard holds the block, whether given to SetClipboardData or made by
  // GetClipboardData; GlobalFree then refuses it, and only the clipboard code erases it.
  bool clipboardOwned = false;
};

// Every block of this process, keyed by handle; all access to the table goes through mu.
struct Blocks {
  std::mutex mu;
  std::map<GlobalBlock, Block> table;
  // Handles rise in steps of 8, so the first is 0x10008; 0 is never a handle and stays the failure
  // value.
  GlobalBlock next = 0x10000;
};
Blocks& B() {
  // Made on the heap and never deleted, so the table stays usable for calls made while static
  // objects are destroyed.
  static Blocks* b = new Blocks;
  return *b;
}

GlobalBlock NewBlock(std::vector<uint8_t> bytes, bool clipboardOwned) {
  Blocks& b = B();
  std::lock_guard<std::mutex> lk(b.mu);
  // The counter is bumped before use, so a handle is never given twice within the process.
  GlobalBlock h = (b.next += 8);
  Block& blk = b.table[h];
  blk.bytes = std::move(bytes);
  blk.clipboardOwned = clipboardOwned;
  return h;
}

// ---- shared state ----
struct Shared {
  // The opener is named by process id and start time together, so a later process that reuses the
  // id is not taken for it.
  uint32_t openPid = 0;
  uint64_t openStart = 0;
  uint32_t openTid = 0;
  Window openWindow = 0;
  // The window that last emptied the clipboard: the window its opener had passed to OpenClipboard.
  Window owner = 0;
  // Raised by each close that wrote new contents; a session compares it to know whether its copy
  // is stale.
  uint32_t seq = 0;
  // Head of the viewer chain, told of changes with WM_DRAWCLIPBOARD.
  Window viewer = 0;
};

using Contents = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

std::string StatePath() { return desktop::Folder() + "/clipboard-state"; }
std::string DataPath() { return desktop::Folder() + "/clipboard-data"; }
std::string LockPath() { return desktop::Folder() + "/clipboard.lock"; }

// A missing file or an unreadable line gives the all-zero state: nobody open, no owner, sequence
// 0, no viewer.
Shared ReadShared() {
  Shared s;
  std::string text;
  if (!desktop::ReadRegistryFile(StatePath(), &text)) return s;
  std::istringstream in(text);
  unsigned long long start = 0;
  in >> s.openPid >> start >> s.openTid >> s.openWindow >> s.owner >> s.seq >> s.viewer;
  if (!in) return Shared{};
  s.openStart = start;
  // An opener that ended leaves the clipboard free.
  if (s.openPid != 0 && !desktop::ProcessLive(s.openPid, s.openStart)) {
    s.openPid = 0;
    s.openTid = 0;
    s.openWindow = 0;
  }
  return s;
}

bool WriteShared(const Shared& s) {
  std::ostringstream out;
  out << s.openPid << ' ' << s.openStart << ' ' << s.openTid << ' ' << s.openWindow << ' '
      << s.owner << ' ' << s.seq << ' ' << s.viewer << '\n';
  return desktop::ReplaceRegistryFile(StatePath(), out.str());
}

// Little-endian, lowest byte first, as GetU32 reads it back.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
bool GetU32(const std::string& in, size_t* pos, uint32_t* v) {
  // Written as a subtraction so a size near the maximum cannot wrap; callers keep *pos no greater
  // than in.size().
  if (in.size() - *pos < 4) return false;
  *v = 0;
  for (int i = 0; i < 4; ++i)
    *v |= static_cast<uint32_t>(static_cast<uint8_t>(in[*pos + i])) << (8 * i);
  *pos += 4;
  return true;
}

// The file is a run of records: format, byte count, then that many bytes. A record cut short ends
// the read, and the whole records before it are kept; for example, a header saying 10 bytes with
// only 4 left is dropped.
Contents ReadContents() {
  Contents c;
  std::string data;
  if (!desktop::ReadRegistryFile(DataPath(), &data)) return c;
  size_t pos = 0;
  uint32_t format = 0, size = 0;
  while (pos < data.size() && GetU32(data, &pos, &format) && GetU32(data, &pos, &size)) {
    if (data.size() - pos < size) break;
    c.emplace_back(format, std::vector<uint8_t>(data.begin() + static_cast<ptrdiff_t>(pos),
                                                data.begin() + static_cast<ptrdiff_t>(pos + size)));
    pos += size;
  }
  return c;
}

// Rewrites the whole file; the order of c is kept, and so is the order EnumClipboardFormats gives.
bool WriteContents(const Contents& c) {
  std::string data;
  for (const auto& [format, bytes] : c) {
    PutU32(&data, format);
    PutU32(&data, static_cast<uint32_t>(bytes.size()));
    data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return desktop::ReplaceRegistryFile(DataPath(), data);
}

// ---- this process's session ----
struct Session {
  std::mutex mu;
  bool open = false;
  uint32_t tid = 0;
  bool dirty = false;
  bool contentsKnown = false;
  uint32_t seq = 0;
  Contents contents;
  std::map<uint32_t, GlobalBlock> answered;  // blocks handed out or set, owned by the clipboard
};
Session& Ses() {
  static Session* s = new Session;
  return *s;
}

// Erases the clipboard's blocks from the table, so handles the caller got from GetClipboardData
// stop working.
void DropAnswered(Session& s) {
  Blocks& b = B();
  std::lock_guard<std::mutex> lk(b.mu);
  for (const auto& [format, block] : s.answered) b.table.erase(block);
  s.answered.clear();
}

// With no desktop folder the body never runs and the answer is false.
bool Locked(const std::function<void()>& body) {
  if (desktop::Folder().empty()) return false;
  return desktop::WithRegistryLock(LockPath(), body);
}

// Another thread of the same process counts as not having the clipboard open.
bool OpenByMe(Session& s) { return s.open && s.tid == detail::ThisThread(); }

// Text of a text format: the bytes before the first zero, bounded by the block.
std::string NarrowText(const std::vector<uint8_t>& bytes) {
  // For the bytes 'a','b',0,'c' the text is "ab"; with no zero the whole block is taken.
  size_t n = 0;
  while (n < bytes.size() && bytes[n] != 0) ++n;
  return std::string(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
}
std::u16string WideText(const std::vector<uint8_t>& bytes) {
  std::u16string out;
  // Little-endian pairs; a last odd byte is ignored, and a zero unit ends the text.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t u = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (u == 0) break;
    out.push_back(u);
  }
  return out;
}

const std::vector<uint8_t>* FindFormat(const Contents& c, uint32_t format) {
  for (const auto& [f, bytes] : c)
    if (f == format) return &bytes;
  return nullptr;
}

// The formats set, then the text formats made from them.
std::vector<uint32_t> Formats(const Contents& c) {
  // A text format missing in one form is offered in the other, after the formats actually set;
  // with both set nothing is added.
  std::vector<uint32_t> out;
  for (const auto& entry : c) out.push_back(entry.first);
  bool text = FindFormat(c, CF_TEXT) != nullptr;
  bool wide = FindFormat(c, CF_UNICODETEXT) != nullptr;
  if (text && !wide) out.push_back(CF_UNICODETEXT);
  if (wide && !text) out.push_back(CF_TEXT);
  return out;
}

// Converts between the two text formats through the code page functions and ends the result with
// its zero terminator, two bytes for the wide form. Any other format cannot be made.
bool Synthesise(const Contents& c, uint32_t format, std::vector<uint8_t>* out) {
  if (format == CF_UNICODETEXT) {
    const auto* text = FindFormat(c, CF_TEXT);
    if (!text) return false;
    std::u16string wide = Cp1252ToUtf16(NarrowText(*text));
    out->clear();
    for (char16_t u : wide) {
      out->push_back(static_cast<uint8_t>(u & 0xFF));
      out->push_back(static_cast<uint8_t>(u >> 8));
    }
    out->push_back(0);
    out->push_back(0);
    return true;
  }
  if (format == CF_TEXT) {
    const auto* wide = FindFormat(c, CF_UNICODETEXT);
    if (!wide) return false;
    std::string text = Utf16ToCp1252(WideText(*wide));
    out->assign(text.begin(), text.end());
    out->push_back(0);
    return true;
  }
  return false;
}

// The contents as the caller sees them: its own while it has the clipboard open.
Contents CurrentContents() {
  Session& s = Ses();
  {
    std::lock_guard<std::mutex> lk(s.mu);
    // A copy, so the caller is not affected by later changes to the session.
    if (OpenByMe(s)) return s.contents;
  }
  Contents c;
  // When the lock cannot be had, the contents seen are empty.
  Locked([&] { c = ReadContents(); });
  return c;
}

void SendToViewer(Window viewer, uint32_t msg, WParam wp, LParam lp) {
  // A viewer window that no longer exists is skipped; the answer is waited for up to 5000 ms and
  // then ignored.
  if (viewer == 0 || !IsWindow(viewer)) return;
  LResult r = 0;
  SendMessageTimeout(viewer, msg, wp, lp, 5000, &r);
}

}  // namespace

// ---- blocks ----
GlobalBlock GlobalAlloc(uint32_t /*flags*/, size_t bytes) {
  // Blocks are always zeroed: reading one that was never written shows zeros, not garbage.
  if (bytes > (1u << 30)) {
    SetLastError(kErrNotEnoughMemory);
    return 0;
  }
  return NewBlock(std::vector<uint8_t>(bytes == 0 ? 0 : bytes, 0), false);
}

void* GlobalLock(GlobalBlock block) {
  Blocks& b = B();
  std::lock_guard<std::mutex> lk(b.mu);
  auto it = b.table.find(block);
  if (it == b.table.end()) {
    SetLastError(kErrInvalidParameter);
    return nullptr;
  }
  ++it->second.locks;
  // A block of no bytes still has an address.
  static uint8_t empty = 0;
  return it->second.bytes.empty() ? &empty : it->second.bytes.data();
}

// True while locks remain after this one; false once the count reaches zero, and also for an
// unknown or unlocked block.
bool GlobalUnlock(GlobalBlock block) {
  Blocks& b = B();
  std::lock_guard<std::mutex> lk(b.mu);
  auto it = b.table.find(block);
  if (it == b.table.end() || it->second.locks == 0) return false;
  return --it->second.locks > 0;
}

size_t GlobalSize(GlobalBlock block) {
  Blocks& b = B();
  std::lock_guard<std::mutex> lk(b.mu);
  auto it = b.table.find(block);
  return it == b.table.end() ? 0 : it->second.bytes.size();
}

// Answers 0 when freed and the handle itself when refused: unknown, or held by the clipboard.
GlobalBlock GlobalFree(GlobalBlock block) {
  Blocks& b = B();
  std::lock_guard<std::mutex> lk(b.mu);
  auto it = b.table.find(block);
  if (it == b.table.end() || it->second.clipboardOwned) {
    SetLastError(kErrInvalidParameter);
    return block;
  }
  b.table.erase(it);
  return 0;
}

// ---- clipboard ----
bool OpenClipboard(Window owner) {
  Session& s = Ses();
  std::lock_guard<std::mutex> lk(s.mu);
  const uint32_t tid = detail::ThisThread();
  const uint32_t pid = static_cast<uint32_t>(getpid());
  bool ok = false;
  // Under the file lock: refused when another process or thread has it open; the same thread may
  // open it again.
  bool locked = Locked([&] {
    Shared sh = ReadShared();
    if (sh.openPid != 0 && !(sh.openPid == pid && sh.openTid == tid)) return;
    sh.openPid = pid;
    sh.openStart = desktop::ProcessStartTime(pid);
    sh.openTid = tid;
    sh.openWindow = owner;
    if (!WriteShared(sh)) return;
    // The cached contents are reread only when another close changed them; the old answered blocks
    // belong to the old contents and go first.
    if (!s.contentsKnown || s.seq != sh.seq) {
      DropAnswered(s);
      s.contents = ReadContents();
      s.seq = sh.seq;
      s.contentsKnown = true;
    }
    ok = true;
  });
  // A failed lock and a clipboard held by someone else both report access denied.
  if (!locked || !ok) {
    SetLastError(kErrAccessDenied);
    return false;
  }
  s.open = true;
  s.tid = tid;
  return true;
}

bool CloseClipboard() {
  Session& s = Ses();
  Window viewer = 0;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lk(s.mu);
    if (!OpenByMe(s)) {
      SetLastError(kErrClipboardNotOpen);
      return false;
    }
    // The sequence number rises only when the new contents were written; either way the opener
    // fields are cleared.
    Locked([&] {
      Shared sh = ReadShared();
      if (s.dirty && WriteContents(s.contents)) {
        ++sh.seq;
        s.seq = sh.seq;
        changed = true;
      }
      sh.openPid = 0;
      sh.openStart = 0;
      sh.openTid = 0;
      sh.openWindow = 0;
      WriteShared(sh);
      viewer = sh.viewer;
    });
    s.open = false;
    s.dirty = false;
  }
  // The viewer is told after the session mutex is released, so a window procedure of this thread
  // that calls back into the clipboard does not lock it twice.
  if (changed) SendToViewer(viewer, WM_DRAWCLIPBOARD, 0, 0);
  return true;
}

bool EmptyClipboard() {
  Session& s = Ses();
  std::lock_guard<std::mutex> lk(s.mu);
  if (!OpenByMe(s)) {
    SetLastError(kErrClipboardNotOpen);
    return false;
  }
  // Only the session copy is cleared; the file changes when the clipboard is closed, while the
  // owner changes now.
  DropAnswered(s);
  s.contents.clear();
  s.dirty = true;
  Locked([&] {
    Shared sh = ReadShared();
    sh.owner = sh.openWindow;
    WriteShared(sh);
  });
  return true;
}

// The block's bytes are copied now: later writes through GlobalLock are not seen. The block
// becomes the clipboard's, and a different block set earlier for the format is erased.
GlobalBlock SetClipboardData(uint32_t format, GlobalBlock block) {
  Session& s = Ses();
  std::lock_guard<std::mutex> lk(s.mu);
  if (!OpenByMe(s)) {
    SetLastError(kErrClipboardNotOpen);
    return 0;
  }
  if (format == 0) {
    SetLastError(kErrInvalidParameter);
    return 0;
  }
  std::vector<uint8_t> bytes;
  {
    Blocks& b = B();
    std::lock_guard<std::mutex> blk(b.mu);
    auto it = b.table.find(block);
    if (it == b.table.end()) {
      SetLastError(kErrInvalidParameter);
      return 0;
    }
    bytes = it->second.bytes;
    it->second.clipboardOwned = true;
  }
  auto old = s.answered.find(format);
  if (old != s.answered.end() && old->second != block) {
    Blocks& b = B();
    std::lock_guard<std::mutex> blk(b.mu);
    b.table.erase(old->second);
  }
  s.answered[format] = block;
  // Text formats made from the other one are stale now.
  if (format == CF_TEXT || format == CF_UNICODETEXT) {
    uint32_t other = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
    // Only a text block made from the other form is dropped; a text format set on its own stays.
    if (!FindFormat(s.contents, other)) {
      auto made = s.answered.find(other);
      if (made != s.answered.end()) {
        Blocks& b = B();
        std::lock_guard<std::mutex> blk(b.mu);
        b.table.erase(made->second);
        s.answered.erase(made);
      }
    }
  }
  bool replaced = false;
  // A format set again keeps its place in the order.
  for (auto& entry : s.contents)
    if (entry.first == format) {
      entry.second = std::move(bytes);
      replaced = true;
      break;
    }
  if (!replaced) s.contents.emplace_back(format, std::move(bytes));
  s.dirty = true;
  return block;
}

GlobalBlock GetClipboardData(uint32_t format) {
  Session& s = Ses();
  std::lock_guard<std::mutex> lk(s.mu);
  if (!OpenByMe(s)) {
    SetLastError(kErrClipboardNotOpen);
    return 0;
  }
  auto it = s.answered.find(format);
  // Asking twice for a format gives the same handle until the contents change.
  if (it != s.answered.end()) return it->second;
  std::vector<uint8_t> bytes;
  if (const auto* found = FindFormat(s.contents, format)) {
    bytes = *found;
  } else if (!Synthesise(s.contents, format, &bytes)) {
    SetLastError(kErrInvalidParameter);
    return 0;
  }
  // A fresh clipboard-owned block, so the caller can read it but not free it.
  GlobalBlock h = NewBlock(std::move(bytes), true);
  s.answered[format] = h;
  return h;
}

// Works without opening the clipboard: the shared contents are read, or the session's when this
// thread has it open.
bool IsClipboardFormatAvailable(uint32_t format) {
  for (uint32_t f : Formats(CurrentContents()))
    if (f == format) return true;
  return false;
}

uint32_t EnumClipboardFormats(uint32_t format) {
  Session& s = Ses();
  std::vector<uint32_t> formats;
  {
    std::lock_guard<std::mutex> lk(s.mu);
    if (!OpenByMe(s)) {
      SetLastError(kErrClipboardNotOpen);
      return 0;
    }
    formats = Formats(s.contents);
  }
  // Clears the last error so that a 0 at the end of the list can be told apart from the not-open
  // failure.
  SetLastError(0);
  if (format == 0) return formats.empty() ? 0 : formats.front();
  // An unknown format and the last one both give 0.
  for (size_t i = 0; i + 1 < formats.size(); ++i)
    if (formats[i] == format) return formats[i + 1];
  return 0;
}

int CountClipboardFormats() { return static_cast<int>(Formats(CurrentContents()).size()); }

uint32_t RegisterClipboardFormat(const char* name) { return RegisterWindowMessage(name); }

int GetClipboardFormatName(uint32_t format, char* buffer, int size) {
  // Only registered formats, 0xC000 to 0xFFFF, have names.
  if (buffer == nullptr || size <= 0 || format < 0xC000 || format > 0xFFFF) return 0;
  char16_t wide[256] = {};
  unsigned n = RegisteredMessageName(format, wide, 256);
  if (n == 0) return 0;
  int out = 0;
  // Each unit is cut to its low byte, and the name is cut to fit size - 1 bytes before the
  // terminator; the count written is answered.
  for (unsigned i = 0; i < n && out < size - 1; ++i)
    buffer[out++] = static_cast<char>(wide[i] & 0xFF);
  buffer[out] = '\0';
  return out;
}

Window GetClipboardOwner() {
  Window w = 0;
  Locked([&] { w = ReadShared().owner; });
  // An owner window that no longer exists is answered as 0.
  return IsWindow(w) ? w : 0;
}

Window GetOpenClipboardWindow() {
  Window w = 0;
  Locked([&] { w = ReadShared().openWindow; });
  return w;
}

uint32_t GetClipboardSequenceNumber() {
  uint32_t seq = 0;
  Locked([&] { seq = ReadShared().seq; });
  return seq;
}

// The new viewer is told at once with WM_DRAWCLIPBOARD. The previous head is answered, and 0 also
// when the state could not be written.
Window SetClipboardViewer(Window viewer) {
  Window previous = 0;
  bool ok = false;
  Locked([&] {
    Shared sh = ReadShared();
    previous = sh.viewer;
    sh.viewer = viewer;
    ok = WriteShared(sh);
  });
  if (!ok) return 0;
  SendToViewer(viewer, WM_DRAWCLIPBOARD, 0, 0);
  return previous;
}

Window GetClipboardViewer() {
  Window w = 0;
  Locked([&] { w = ReadShared().viewer; });
  return w;
}

bool ChangeClipboardChain(Window remove, Window next) {
  Window head = 0;
  bool ok = false;
  Locked([&] {
    Shared sh = ReadShared();
    head = sh.viewer;
    // Removing the head makes next the head; any other window is left for the head to unlink.
    if (sh.viewer == remove) sh.viewer = next;
    ok = WriteShared(sh);
  });
  if (!ok) return false;
  // The head is told of a removal further down the chain so it can pass it along.
  if (head != remove)
    SendToViewer(head, WM_CHANGECBCHAIN, static_cast<WParam>(remove), static_cast<LParam>(next));
  return true;
}

}  // namespace winsys
