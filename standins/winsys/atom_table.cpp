// Local and per-user atom tables.
#include "standins/winsys/atom_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "standins/private_folder.h"
#include "standins/state_lock.h"
#include "standins/winsys/atom_table_store.h"

namespace winsys {
namespace detail {

namespace {

// At most 0x10000 - 0xC000 = 16384 string atoms, the numbers from 0xC000 to 0xFFFF that fit a
// 16-bit Atom. AddString refuses a new slot past this, and Parse refuses a larger count.
constexpr size_t kMaxStringAtoms = 0x10000 - kFirstStringAtom;
constexpr uint32_t kImageVersion = 1;
// Once a reference count reaches this value, AddString no longer raises it and Release no longer
// lowers it, so the atom is never freed.
constexpr uint32_t kMaxReferences = 0xFFFFFFFFu;

// Little-endian, low byte first: 0xC001 is written as 0x01 then 0xC0.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Bounds-checked little-endian reader over a file image.
class Reader {
 public:
  // Reads advance pos_ from 0, and each read checks the bytes left first, so a short image makes
  // the read fail instead of running past size.
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U16(uint16_t& v) {
    // pos_ never passes size_, so size_ - pos_ cannot wrap.
    if (size_ - pos_ < 2) return false;
    v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (size_ - pos_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return true;
  }
  // Parse uses this to refuse bytes left over after the last entry.
  bool AtEnd() const { return pos_ == size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

// There are three outcomes. kInteger carries a number from 1 to 0xBFFF and kString carries the
// text. kInvalid, the default, covers a null or zero integer name, an integer out of range, empty
// text and text over 255 units.
ParsedName ParseName(const char16_t* name) {
  ParsedName parsed;
  if (IsIntAtomName(name)) {
    // The pointer's value is the number itself, so null gives 0 and stays kInvalid.
    Atom value = static_cast<Atom>(reinterpret_cast<uintptr_t>(name));
    if (value != 0 && value < kFirstStringAtom) {
      parsed.kind = ParsedName::kInteger;
      parsed.integer = value;
    }
    return parsed;
  }
  size_t length = 0;
  // Counting stops at 256 units, so a name that is too long is refused without being read to its
  // end.
  while (name[length] != 0) {
    if (++length > static_cast<size_t>(kMaxAtomName)) return parsed;
  }
  if (length == 0) return parsed;
  // "#" and decimal digits only: an integer atom, valid from 1 to 0xBFFF.
  if (name[0] == u'#' && length > 1) {
    bool digits = true;
    uint32_t value = 0;
    for (size_t i = 1; i < length && digits; ++i) {
      if (name[i] < u'0' || name[i] > u'9') {
        digits = false;
      } else if (value < 0x10000) {
        value = value * 10 + static_cast<uint32_t>(name[i] - u'0');
      }
    }
    // A "#" name made only of digits never becomes a string atom, and out of range it answers
    // kInvalid. Any other unit, as in "#12a", falls through to kString.
    if (digits) {
      if (value != 0 && value < kFirstStringAtom) {
        parsed.kind = ParsedName::kInteger;
        parsed.integer = static_cast<Atom>(value);
      }
      return parsed;
    }
  }
  parsed.kind = ParsedName::kString;
  parsed.text.assign(name, length);
  return parsed;
}

// Each UTF-16 unit is uppercased on its own with ICU's simple mapping, so 0xE9 (é) becomes 0xC9
// (É). A mapping that would leave 16 bits leaves the unit as it was.
std::u16string UpperKey(const std::u16string& text) {
  std::u16string key(text);
  for (char16_t& c : key) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // surrogates compare as they are
    UChar32 upper = u_toupper(c);
    if (upper <= 0xFFFF) c = static_cast<char16_t>(upper);
  }
  return key;
}

// The search is linear and ends at the first live match. Free slots are skipped by their zero
// count.
int AtomStore::IndexOfKey(const std::u16string& key) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].refs != 0 && entries_[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

// An existing match keeps its first spelling and only gains a reference. A new name takes the
// lowest free slot, so a freed number is handed out again before the table grows.
Atom AtomStore::AddString(const std::u16string& text) {
  std::u16string key = UpperKey(text);
  int index = IndexOfKey(key);
  if (index >= 0) {
    Entry& e = entries_[static_cast<size_t>(index)];
    if (e.refs < kMaxReferences) ++e.refs;  // a saturated atom stays for good
    return static_cast<Atom>(kFirstStringAtom + index);
  }
  size_t slot = 0;
  while (slot < entries_.size() && entries_[slot].refs != 0) ++slot;
  // With no free slot the table grows by one, unless all 16384 numbers are taken, in which case it
  // answers 0.
  if (slot == entries_.size()) {
    if (slot >= kMaxStringAtoms) return 0;
    entries_.emplace_back();
  }
  // Slot i is atom 0xC000 + i, so slot 0 is 0xC000.
  entries_[slot] = Entry{text, std::move(key), 1};
  return static_cast<Atom>(kFirstStringAtom + slot);
}

Atom AtomStore::FindString(const std::u16string& text) const {
  int index = IndexOfKey(UpperKey(text));
  return index < 0 ? 0 : static_cast<Atom>(kFirstStringAtom + index);
}

// Answers false for integer atoms, numbers past the table and free slots. DeleteIn turns false
// into the atom itself as its answer.
bool AtomStore::Release(Atom atom) {
  if (atom < kFirstStringAtom) return false;
  size_t index = atom - kFirstStringAtom;
  if (index >= entries_.size() || entries_[index].refs == 0) return false;
  Entry& e = entries_[index];
  // A saturated atom is reported as released, but its count stays where it is.
  if (e.refs == kMaxReferences) return true;
  // On the last reference the strings are cleared and trailing free slots are dropped, so the
  // vector ends on a live entry.
  if (--e.refs == 0) {
    e.name.clear();
    e.key.clear();
    while (!entries_.empty() && entries_.back().refs == 0) entries_.pop_back();
  }
  return true;
}

// The pointer points into entries_ and lasts only until the next change to the store.
const std::u16string* AtomStore::NameOf(Atom atom) const {
  if (atom < kFirstStringAtom) return nullptr;
  size_t index = atom - kFirstStringAtom;
  if (index >= entries_.size() || entries_[index].refs == 0) return nullptr;
  return &entries_[index].name;
}

// Answers zero for integer atoms, free slots and numbers past the table.
uint32_t AtomStore::References(Atom atom) const {
  if (atom < kFirstStringAtom) return 0;
  size_t index = atom - kFirstStringAtom;
  return index < entries_.size() ? entries_[index].refs : 0;
}

// Writes only live entries, in slot order, each with its atom number so that gaps survive a
// reload. A name has at most 255 units, so its length fits the 16-bit field.
std::vector<uint8_t> AtomStore::Serialize() const {
  std::vector<uint8_t> out{'B', 'W', 'A', 'T'};
  PutU32(out, kImageVersion);
  uint32_t count = 0;
  for (const Entry& e : entries_) count += e.refs != 0;
  PutU32(out, count);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.refs == 0) continue;
    PutU16(out, static_cast<uint16_t>(kFirstStringAtom + i));
    PutU32(out, e.refs);
    PutU16(out, static_cast<uint16_t>(e.name.size()));
    for (char16_t c : e.name) PutU16(out, c);
  }
  return out;
}

// The 12-byte minimum is magic, version and count. Every field after the magic goes through
// Reader, so a truncated image answers null.
std::optional<AtomStore> AtomStore::Parse(const uint8_t* data, size_t size) {
  if (size < 12 || std::memcmp(data, "BWAT", 4) != 0) return std::nullopt;
  Reader in(data + 4, size - 4);
  uint32_t version = 0, count = 0;
  if (!in.U32(version) || version != kImageVersion || !in.U32(count)) return std::nullopt;
  if (count > kMaxStringAtoms) return std::nullopt;
  AtomStore store;
  for (uint32_t n = 0; n < count; ++n) {
    uint16_t atom = 0, length = 0;
    uint32_t refs = 0;
    if (!in.U16(atom) || !in.U32(refs) || !in.U16(length)) return std::nullopt;
    // Each entry must name a string atom, hold at least one reference and have a name of 1 to 255
    // units, the same limits that ParseName and AddString keep.
    if (atom < kFirstStringAtom || refs == 0 || length == 0 || length > kMaxAtomName) {
      return std::nullopt;
    }
    std::u16string name(length, u'\0');
    for (char16_t& c : name) {
      uint16_t unit = 0;
      // A zero unit is refused because names are handed out as zero-terminated text.
      if (!in.U16(unit) || unit == 0) return std::nullopt;
      c = unit;
    }
    size_t index = atom - kFirstStringAtom;
    // Entries may come in any order, and slots skipped over stay free. The index is at most
    // 0x3FFF, so the resize is bounded.
    if (index >= store.entries_.size()) store.entries_.resize(index + 1);
    Entry& e = store.entries_[index];
    std::u16string key = UpperKey(name);
    // Both the same number twice and two spellings of one key are refused, so IndexOfKey never has
    // two candidates.
    if (e.refs != 0 || store.IndexOfKey(key) >= 0) return std::nullopt;  // no duplicates
    e = Entry{std::move(name), std::move(key), refs};
  }
  if (!in.AtEnd()) return std::nullopt;
  while (!store.entries_.empty() && store.entries_.back().refs == 0) store.entries_.pop_back();
  return store;
}

// changed becomes true only when AddString answered an atom. Integer and invalid names leave the
// store, and so the file, untouched.
Atom AddIn(AtomStore& store, const char16_t* name, bool* changed) {
  *changed = false;
  ParsedName parsed = ParseName(name);
  if (parsed.kind == ParsedName::kInteger) return parsed.integer;
  if (parsed.kind != ParsedName::kString) return 0;
  Atom atom = store.AddString(parsed.text);
  *changed = atom != 0;
  return atom;
}

Atom FindIn(const AtomStore& store, const char16_t* name) {
  ParsedName parsed = ParseName(name);
  if (parsed.kind == ParsedName::kInteger) return parsed.integer;
  if (parsed.kind != ParsedName::kString) return 0;
  return store.FindString(parsed.text);
}

// Answers 0 on success and the atom on failure. Atom 0 answers 0 with nothing changed.
Atom DeleteIn(AtomStore& store, Atom atom, bool* changed) {
  *changed = false;
  if (atom == 0) return atom;
  if (atom < kFirstStringAtom) return 0;  // integer atoms are never stored
  if (!store.Release(atom)) return atom;
  *changed = true;
  return 0;
}

// Integer atoms need no store: 123 is written as "#123".
unsigned NameIn(const AtomStore& store, Atom atom, char16_t* buffer, int size) {
  if (buffer == nullptr || size <= 0 || atom == 0) return 0;
  std::u16string text;
  if (atom < kFirstStringAtom) {
    std::string digits = std::to_string(atom);
    text = u"#";
    for (char d : digits) text.push_back(static_cast<char16_t>(d));
  } else {
    const std::u16string* name = store.NameOf(atom);
    if (name == nullptr) return 0;
    text = *name;
  }
  // Leaves room for size - 1 units plus the zero: "abcdef" with size 4 copies "abc" and answers 3.
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<unsigned>(n);
}

}  // namespace detail

// ---- local table -------------------------------------------------------------------

namespace {

std::mutex& LocalMutex() {
  static std::mutex m;
  return m;
}
detail::AtomStore& LocalStore() {
  // Never destroyed, so calls made late in the process still find the table.
  static detail::AtomStore* store = new detail::AtomStore();  // lives until exit
  return *store;
}

}  // namespace

Atom AddAtom(const char16_t* name) {
  std::lock_guard lock(LocalMutex());
  // The local table has no file, so whether it changed is not needed.
  bool changed;
  return detail::AddIn(LocalStore(), name, &changed);
}
Atom FindAtom(const char16_t* name) {
  std::lock_guard lock(LocalMutex());
  return detail::FindIn(LocalStore(), name);
}
Atom DeleteAtom(Atom atom) {
  std::lock_guard lock(LocalMutex());
  bool changed;
  return detail::DeleteIn(LocalStore(), atom, &changed);
}
unsigned GetAtomName(Atom atom, char16_t* buffer, int size) {
  std::lock_guard lock(LocalMutex());
  return detail::NameIn(LocalStore(), atom, buffer, size);
}

// ---- per-user tables ---------------------------------------------------------------

namespace {

// Closes the descriptor on every return path of VisitTable. A negative descriptor from a failed
// open is left alone.
class FileGuard {
 public:
  explicit FileGuard(int fd) : fd_(fd) {}
  ~FileGuard() {
    if (fd_ >= 0) close(fd_);
  }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Appends until end of file and retries a read interrupted by a signal.
bool ReadAll(int fd, std::vector<uint8_t>& out) {
  uint8_t chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.insert(out.end(), chunk, chunk + n);
  }
}

// Loops over partial writes. A zero-byte write counts as failure so the loop cannot spin.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// One locked visit of a per-user table: loads it, lets `work` look or change it, and
// stores it again when `work` says it changed. False when the table cannot be reached, or its
// lock is refused or still held by another process at the bound.
template <typename Work>
bool VisitTable(const std::string& fileName, bool write, Work work) {
  std::string folder = UserStateFolder();
  // An empty folder fails the visit before any file is touched.
  if (folder.empty()) return false;
  std::string data = folder + "/" + fileName;
  // Taken by readers too: a visit is short (standins/state_lock.h).
  const standin_lock::Held lock(folder, (fileName + ".lock").c_str(), "Winsys");
  // Without the lock, two writers could load the same image and one change would be lost, so the
  // visit fails instead.
  if (!lock.held()) return false;
  detail::AtomStore store;
  {
    // O_NOFOLLOW makes a symbolic link at the table's path fail to open. Since that is not ENOENT,
    // the visit fails.
    FileGuard in(open(data.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.get() >= 0) {
      std::vector<uint8_t> bytes;
      if (!ReadAll(in.get(), bytes)) return false;
      // An image that is not ours (it is only ever replaced whole) counts as empty; the
      // next change replaces it.
      if (auto parsed = detail::AtomStore::Parse(bytes.data(), bytes.size())) {
        store = std::move(*parsed);
      }
    } else if (errno != ENOENT) {
      return false;
    }
  }
  bool changed = false;
  work(store, changed);
  // Finds and name lookups never write, and an add or delete that changed nothing leaves the file
  // as it is.
  if (!write || !changed) return true;
  // Readers never see a half-written table: write a new file, then rename it over.
  std::string temp = data + ".new";
  // Removes a temp left by an earlier failed visit so that O_EXCL can create it anew.
  unlink(temp.c_str());
  FileGuard out(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.get() < 0) return false;
  // rename within one folder replaces the table in one step. On failure the temp is removed and
  // the old table stays.
  if (!WriteAll(out.get(), store.Serialize()) || rename(temp.c_str(), data.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Empty unless EnsurePrivateFolder accepts the path, and then VisitTable refuses every visit.
std::string UserStateFolder() {
  const std::string folder = standin_folder::PrivateFolderPath("winsys");
  return standin_folder::EnsurePrivateFolder(folder) ? folder : std::string();
}

SharedAtomTable::SharedAtomTable(std::string fileName) : fileName_(std::move(fileName)) {}

// Integer and invalid names are answered before the lock and the file are touched. AddIn parses
// the name again inside the visit.
Atom SharedAtomTable::Add(const char16_t* name) {
  detail::ParsedName parsed = detail::ParseName(name);
  if (parsed.kind == detail::ParsedName::kInteger) return parsed.integer;
  if (parsed.kind != detail::ParsedName::kString) return 0;
  Atom atom = 0;
  bool ok = VisitTable(fileName_, true, [&](detail::AtomStore& store, bool& changed) {
    atom = detail::AddIn(store, name, &changed);
  });
  // If the table cannot be read, locked or written, the answer is 0 and the file keeps its old
  // content.
  return ok ? atom : 0;
}

Atom SharedAtomTable::Find(const char16_t* name) {
  detail::ParsedName parsed = detail::ParseName(name);
  if (parsed.kind == detail::ParsedName::kInteger) return parsed.integer;
  if (parsed.kind != detail::ParsedName::kString) return 0;
  Atom atom = 0;
  // Visits without writing, so a find never rewrites the file.
  bool ok = VisitTable(fileName_, false, [&](detail::AtomStore& store, bool&) {
    atom = detail::FindIn(store, name);
  });
  return ok ? atom : 0;
}

Atom SharedAtomTable::Delete(Atom atom) {
  // Integer atoms and 0 answer 0 without a visit, as DeleteIn would.
  if (atom < kFirstStringAtom) return 0;
  Atom result = atom;
  bool ok = VisitTable(fileName_, true, [&](detail::AtomStore& store, bool& changed) {
    result = detail::DeleteIn(store, atom, &changed);
  });
  // A failed visit answers the atom, which is the failed-delete answer.
  return ok ? result : atom;
}

unsigned SharedAtomTable::GetName(Atom atom, char16_t* buffer, int size) {
  detail::AtomStore empty;
  // Integer atoms are formatted from an empty store, so "#n" needs no file.
  if (atom < kFirstStringAtom) return detail::NameIn(empty, atom, buffer, size);
  unsigned length = 0;
  // The visit's result is not checked: on failure, length stays 0.
  VisitTable(fileName_, false, [&](detail::AtomStore& store, bool&) {
    length = detail::NameIn(store, atom, buffer, size);
  });
  return length;
}

namespace {
SharedAtomTable& GlobalTable() {
  // Built on first use and never destroyed. Every global call goes through this one table file,
  // "global-atoms".
  static SharedAtomTable* table = new SharedAtomTable("global-atoms");
  return *table;
}
}  // namespace

Atom GlobalAddAtom(const char16_t* name) { return GlobalTable().Add(name); }
Atom GlobalFindAtom(const char16_t* name) { return GlobalTable().Find(name); }
Atom GlobalDeleteAtom(Atom atom) { return GlobalTable().Delete(atom); }
unsigned GlobalGetAtomName(Atom atom, char16_t* buffer, int size) {
  return GlobalTable().GetName(atom, buffer, size);
}

}  // namespace winsys
