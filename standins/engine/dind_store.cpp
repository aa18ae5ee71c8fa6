/*
 * Reads a dictionary store held either as an owned copy (Parse) or as a read-only file mapping
 * (Load), with text_ viewing whichever is in use. Build then takes one of two paths: ReadContents
 * records the byte ranges listed in a leading table of contents and marks the store sorted, or
 * Scan walks every line once and records a range for each section it meets. Find, Record and
 * Section only read text_ through those ranges, by binary search when sorted_ is set. The encoding
 * helpers convert stored UTF-8 into the Windows-1252 used by keys and answers and into the
 * UTF-16LE returned for records.
 */
#include "standins/engine/dind_store.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace dind_store {
namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page leaves a byte undefined (the
// byte then stands for the control character of the same number).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The start of a record section line. ReadContents checks that a records part begins with it, and
// Record uses it to tell record headers from body lines while searching.
constexpr std::string_view kRecordHeader = "[record ";

// The next code point of UTF-8 text at *i, or -1 when the bytes there are not UTF-8.
long NextCodePoint(std::string_view s, size_t* i) {
  const auto b0 = static_cast<unsigned char>(s[*i]);
  // The lead byte's high bits give the count of continuation bytes. A stray continuation byte
  // (0x80 to 0xBF) or a byte 0xF8 or above gives -1.
  const int extra = b0 < 0x80             ? 0
                    : (b0 & 0xE0) == 0xC0 ? 1
                    : (b0 & 0xF0) == 0xE0 ? 2
                    : (b0 & 0xF8) == 0xF0 ? 3
                                          : -1;
  if (extra < 0) return -1;
  // The mask keeps the payload bits of the lead byte. For example 0xC3 0xA9: extra is 1, 0xC3 &
  // 0x1F = 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  long cp = extra == 0 ? b0 : b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    // A sequence cut short by the end of the text fails instead of reading past it.
    if (*i + size_t(k) >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[*i + size_t(k)]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr long kLeast[4] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 decodes to 0, which is below kLeast[1]), values past U+10FFFF
  // and surrogates. *i moves only on success.
  if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  *i += size_t(extra) + 1;
  return cp;
}

// Every tab splits, so "a\t\tb" gives three columns with an empty middle one, and a line without a
// tab gives a single column.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> columns;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    columns.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return columns;
    start = tab + 1;
  }
}

// Splits on runs of any whitespace, so doubled blanks between marks give no empty words and an
// empty column gives none.
std::vector<std::string> SplitBlanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

bool HasMark(const IndexLine& line, const std::string& mark) {
  for (const std::string& m : line.marks)
    if (m == mark) return true;
  return false;
}

// A section line: "[" name [blank rest] "]" with a name of lower-case letters; fills name and
// rest.
bool SectionLine(std::string_view line, std::string* name, std::string* rest) {
  if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
  std::string_view inner = line.substr(1, line.size() - 2);
  // Only the first blank ends the name; rest keeps any later blanks, so a record's data key may
  // contain them.
  const size_t blank = inner.find(' ');
  std::string_view n = inner.substr(0, blank);
  if (n.empty()) return false;
  for (char c : n)
    if (!(c >= 'a' && c <= 'z')) return false;
  *name = std::string(n);
  *rest = blank == std::string_view::npos ? std::string() : std::string(inner.substr(blank + 1));
  return true;
}

bool IsSectionLine(std::string_view line) {
  std::string name, rest;
  return SectionLine(line, &name, &rest);
}

// Drops a leading XML declaration (and the line break after it).
std::string_view WithoutDeclaration(std::string_view text) {
  // Only a declaration at the very start is dropped; one without "?>" leaves the text unchanged.
  if (text.substr(0, 5) != "<?xml") return text;
  size_t end = text.find("?>");
  if (end == std::string_view::npos) return text;
  end += 2;
  if (end < text.size() && text[end] == '\n') ++end;
  return text.substr(end);
}

// The line that starts at p (without its line break or a CR before it); *next the offset of
// the following line.
std::string_view LineAt(std::string_view text, size_t p, size_t* next) {
  const size_t end = text.find('\n', p);
  *next = end == std::string_view::npos ? text.size() : end + 1;
  std::string_view line = text.substr(p, (end == std::string_view::npos ? text.size() : end) - p);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The start of the first line that starts at or after p, lines counted from begin.
size_t LineStartFrom(std::string_view text, size_t p, size_t begin) {
  // The result never lies before begin. If p is already a line start it stays; otherwise it moves
  // past the next LF. For "ab\ncd", p=1 gives 3.
  if (p <= begin) return begin;
  if (text[p - 1] == '\n') return p;
  const size_t end = text.find('\n', p);
  return end == std::string_view::npos ? text.size() : end + 1;
}

std::string_view KeyOf(std::string_view line) { return line.substr(0, line.find('\t')); }

// An index line of the store as a lookup answers it; false for a line that is not one.
bool ReadIndexLine(std::string_view utf8, IndexLine* out) {
  std::string cp;
  // The whole line is converted before it is split, so one character outside Windows-1252 anywhere
  // drops the line.
  if (!Utf8ToCp1252(utf8, &cp)) return false;
  std::vector<std::string> columns = SplitTabs(cp);
  // Five columns at least, with a non-empty key; extra columns are ignored.
  if (columns.size() < size_t(kStoredColumns) || columns[0].empty()) return false;
  out->key = columns[0];
  out->marks = SplitBlanks(columns[1]);
  // Column 1 (the marks) is left out of the answer.
  out->answer = columns[0] + "\t" + columns[2] + "\t" + columns[3] + "\t" + columns[4];
  return true;
}

bool Matches(const IndexLine& line, const Lookup& lookup) {
  switch (lookup.kind) {
    case 1: {
      // The second key is matched through a mark built as "key2=" followed by that key.
      bool match = line.key == lookup.key &&
                   (lookup.secondKey == nullptr ||
                    HasMark(line, std::string(kMarkSecondKey) + *lookup.secondKey));
      // B=1 requires "h" whatever A is, A=1 with B=0 requires "c", and any other pair keeps just
      // the key test. Kinds other than 1 to 3 match nothing.
      if (match && lookup.optionB == 1) match = HasMark(line, kMarkOwnEntry);
      if (match && lookup.optionA == 1 && lookup.optionB == 0)
        match = HasMark(line, kMarkContains);
      return match;
    }
    case 2: return HasMark(line, std::string(kMarkReference) + lookup.key);
    case 3: return line.key == lookup.key;
    default: return false;
  }
}

// The record whose header starts at `header`: its body up to the next section line or end,
// as UTF-16; none when it is not UTF-8.
std::optional<std::string> RecordBody(std::string_view text, size_t body, size_t end) {
  std::string joined;
  bool started = false;
  // Stopping at a section line matters when end is the end of a whole record group in a sorted
  // store: the body ends at the next record's header.
  for (size_t p = body, next = 0; p < end; p = next) {
    std::string_view line = LineAt(text, p, &next);
    if (IsSectionLine(line)) break;
    if (started) joined += '\n';
    joined.append(line);
    started = true;
  }
  while (!joined.empty() && joined.back() == '\n') joined.pop_back();
  std::string utf16;
  if (!Utf8ToUtf16Le(WithoutDeclaration(joined), &utf16)) return std::nullopt;
  return utf16;
}

}  // namespace

bool Utf8ToCp1252(std::string_view utf8, std::string* out) {
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    long cp = NextCodePoint(utf8, &i);
    if (cp < 0) return false;
    // Code points below 0x80 and from 0xA0 to 0xFF map straight to one byte; only 0x80 to 0x9F and
    // other code points go through the table.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out->push_back(static_cast<char>(cp));
      continue;
    }
    int byte = -1;
    // An undefined slot maps back from the C1 control with the same number; a code point found
    // nowhere fails the whole conversion, leaving *out partly filled.
    for (int k = 0; k < 32; ++k) {
      if (kHighControls[k] == cp || (kHighControls[k] == 0 && cp == 0x80 + k)) byte = 0x80 + k;
    }
    if (byte < 0) return false;
    out->push_back(static_cast<char>(byte));
  }
  return true;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    long cp = b;
    // Each byte gives one code point below 0x10000, so three UTF-8 bytes always suffice. For
    // example 0xE9 gives C3 A9.
    if (b >= 0x80 && b <= 0x9F && kHighControls[b - 0x80] != 0) cp = kHighControls[b - 0x80];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool Utf8ToUtf16Le(std::string_view utf8, std::string* out) {
  out->clear();
  auto unit = [out](long u) {
    out->push_back(static_cast<char>(u & 0xFF));
    out->push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  for (size_t i = 0; i < utf8.size();) {
    long cp = NextCodePoint(utf8, &i);
    if (cp < 0) return false;
    // A code point above the BMP becomes a surrogate pair. U+1F600 less 0x10000 is 0xF600, giving
    // 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00, each written low byte first.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return true;
}

Store::~Store() { Release(); }

// The members start default-initialized, so the Release inside the assignment finds nothing
// mapped.
Store::Store(Store&& other) noexcept { *this = std::move(other); }

Store& Store::operator=(Store&& other) noexcept {
  if (this == &other) return *this;
  Release();
  owned_ = std::move(other.owned_);
  mapped_ = other.mapped_;
  mappedSize_ = other.mappedSize_;
  // text_ is rebuilt rather than copied, because an owned text_ viewed other's string buffer. The
  // ranges are offsets and stay valid.
  text_ = mapped_ != nullptr ? std::string_view(mapped_, mappedSize_) : std::string_view(owned_);
  sorted_ = other.sorted_;
  indexes_ = std::move(other.indexes_);
  recordGroups_ = std::move(other.recordGroups_);
  records_ = std::move(other.records_);
  sections_ = std::move(other.sections_);
  // other's mapping is cleared so that its destructor does not unmap pages this store now reads.
  other.mapped_ = nullptr;
  other.mappedSize_ = 0;
  other.text_ = {};
  return *this;
}

void Store::Release() {
  if (mapped_ != nullptr) ::munmap(const_cast<char*>(mapped_), mappedSize_);
  mapped_ = nullptr;
  mappedSize_ = 0;
  // Everything is reset, so Parse or Load may be called again on the same store.
  owned_.clear();
  text_ = {};
  sorted_ = false;
  indexes_.clear();
  recordGroups_.clear();
  records_.clear();
  sections_.clear();
}

bool Store::Parse(const std::string& text, std::string* error) {
  Release();
  owned_ = text;
  // text_ views the copy, so the caller's string need not outlive the store.
  text_ = owned_;
  return Build(error);
}

bool Store::Load(const std::string& path, std::string* error) {
  Release();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    if (error) *error = "cannot read " + path;
    return false;
  }
  // An empty file is not mapped, since a zero-length mmap fails; text_ stays empty and Build
  // succeeds with no parts.
  if (st.st_size > 0) {
    void* at = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
      ::close(fd);
      if (error) *error = "cannot map " + path;
      return false;
    }
    mapped_ = static_cast<const char*>(at);
    mappedSize_ = size_t(st.st_size);
    text_ = std::string_view(mapped_, mappedSize_);
  }
  ::close(fd);
  return Build(error);
}

bool Store::Build(std::string* error) {
  // A table of contents comes first, after comments and empty lines only.
  for (size_t p = 0, next = 0; p < text_.size(); p = next) {
    std::string_view line = LineAt(text_, p, &next);
    // Only the first line that is neither empty nor a comment decides; anything other than exactly
    // "[contents]" means the whole text is scanned.
    if (line.empty() || line[0] == '#') continue;
    if (line == std::string("[") + kContentsSection + "]") return ReadContents(next, error);
    break;
  }
  return Scan(error);
}

bool Store::ReadContents(size_t at, std::string* error) {
  int number = 0;
  for (size_t p = at, next = 0; p < text_.size(); p = next) {
    std::string_view line = LineAt(text_, p, &next);
    // Lines are counted from after the contents header, so the reported numbers are relative to
    // the table.
    ++number;
    if (line.empty() || line[0] == '#') continue;
    // The table ends at the next section line, which is the first part.
    if (IsSectionLine(line)) break;
    const std::vector<std::string> c = SplitTabs(std::string(line));
    char* end1 = nullptr;
    char* end2 = nullptr;
    const unsigned long long begin = c.size() == 3 ? std::strtoull(c[1].c_str(), &end1, 10) : 0;
    const unsigned long long end = c.size() == 3 ? std::strtoull(c[2].c_str(), &end2, 10) : 0;
    // A line needs exactly three columns, decimal offsets with nothing after them, begin < end <=
    // size, and a begin at a line start.
    if (c.size() != 3 || c[0].empty() || end1 == c[1].c_str() || *end1 != 0 ||
        end2 == c[2].c_str() || *end2 != 0 || begin >= end || end > text_.size() ||
        (begin > 0 && text_[begin - 1] != '\n')) {
      if (error) *error = "malformed contents line " + std::to_string(number);
      return false;
    }
    // The part must start with its own section line.
    size_t body = 0;
    std::string_view first = LineAt(text_, size_t(begin), &body);
    const std::string& part = c[0];
    const bool isIndex = part.rfind(std::string(kIndexSection) + " ", 0) == 0;
    const bool isRecords = part.rfind(std::string(kRecordSection) + " ", 0) == 0;
    const std::string name = isIndex || isRecords ? part.substr(part.find(' ') + 1) : part;
    // A records part starts at its first record's header, "[record <name> " followed by a key,
    // while every other part starts with exactly its own header line.
    const bool fits =
        isRecords ? first.substr(0, kRecordHeader.size() + name.size() + 1) ==
                        std::string(kRecordHeader) + name + " "
                  : first == "[" + part + "]";
    if (!fits) {
      if (error) *error = "contents line " + std::to_string(number) + " does not name its part";
      return false;
    }
    if (isIndex) {
      // Index and section ranges start after their header line. A record group keeps its first
      // header, because Record searches for headers.
      indexes_[name] = {Range{body, size_t(end)}};
    } else if (isRecords) {
      recordGroups_[name] = Range{size_t(begin), size_t(end)};
    } else {
      sections_[part] = {Range{body, size_t(end)}};
    }
  }
  // Set even when the table lists no parts.
  sorted_ = true;
  return true;
}

bool Store::Scan(std::string* error) {
  enum class In { kNothing, kIndex, kRecord, kOther } in = In::kNothing;
  std::string current;                // the index or section of the lines that follow
  std::pair<std::string, std::string> record;  // the record being read
  size_t from = 0;                    // where the current section's lines start
  // Stores the range of the section that ends at `to`. A record body is decoded at once so that a
  // record that is not UTF-8 fails the load.
  auto close = [&](size_t to) {
    switch (in) {
      case In::kIndex: indexes_[current].push_back(Range{from, to}); return true;
      case In::kRecord:
        records_[record] = Range{from, to};
        return RecordBody(text_, from, to).has_value();
      case In::kOther: sections_[current].push_back(Range{from, to}); return true;
      case In::kNothing: return true;
    }
    return true;
  };
  int number = 0;
  for (size_t p = 0, next = 0; p < text_.size(); p = next) {
    std::string_view line = LineAt(text_, p, &next);
    ++number;
    std::string name, rest;
    if (!SectionLine(line, &name, &rest)) continue;
    if (!close(p)) {
      // number is the line of the section header that follows the bad record.
      if (error) *error = "record before line " + std::to_string(number) + " is not UTF-8";
      return false;
    }
    // The section's lines start after its header; lines before the first header belong to no part.
    from = next;
    if (name == kIndexSection || name == kRecordSection) {
      const size_t blank = rest.find(' ');
      std::string index = rest.substr(0, blank);
      std::string key = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
      // An index header takes one word after "index"; a record header needs both an index and a
      // key.
      if (index.empty() || (name == kRecordSection && key.empty()) ||
          (name == kIndexSection && !key.empty())) {
        if (error) *error = "malformed section line " + std::to_string(number);
        return false;
      }
      if (name == kIndexSection) {
        in = In::kIndex;
        current = index;
      } else {
        std::string cpKey;
        // Record keys are stored in Windows-1252 to match the dataKey that Record receives. A
        // repeated key replaces the earlier range.
        if (!Utf8ToCp1252(key, &cpKey)) {
          if (error) *error = "record key of line " + std::to_string(number);
          return false;
        }
        in = In::kRecord;
        record = {index, cpKey};
      }
    } else {
      in = In::kOther;
      // Other sections are keyed by their whole header text, so "orth forms" differs from "orth",
      // and a repeated header adds a further range.
      current = rest.empty() ? name : name + " " + rest;
    }
  }
  if (!close(text_.size())) {
    if (error) *error = "last record is not UTF-8";
    return false;
  }
  return true;
}

std::vector<IndexLine> Store::Find(const std::string& index, const Lookup& lookup) const {
  std::vector<IndexLine> found;
  auto it = indexes_.find(index);
  if (it == indexes_.end()) return found;
  auto take = [&](std::string_view line) {
    IndexLine stored;
    // Empty, comment and unreadable lines are skipped, not reported.
    if (line.empty() || line[0] == '#' || !ReadIndexLine(line, &stored)) return;
    if (Matches(stored, lookup)) found.push_back(std::move(stored));
  };
  for (const Range& r : it->second) {
    // Only kinds 1 and 3 compare the sorted key; kind 2 matches a mark and so reads the whole
    // range.
    if (sorted_ && (lookup.kind == 1 || lookup.kind == 3)) {
      // The first line whose key is not below the asked one, then every line of that key.
      const std::string target = Cp1252ToUtf8(lookup.key);
      size_t lo = r.begin, hi = r.end;
      while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        // The midpoint is moved to a line start. When that line begins at or after hi, the upper
        // half holds no whole line and is dropped.
        const size_t p = LineStartFrom(text_, mid, r.begin);
        if (p >= hi) {
          hi = mid;
          continue;
        }
        size_t next = 0;
        if (KeyOf(LineAt(text_, p, &next)) < target) {
          // Lines before lo all have keys below the target; lo moves past the tested line.
          lo = next;
        } else {
          hi = mid;
        }
      }
      // From the first line not below the target, lines are taken until the key changes or the
      // range ends.
      for (size_t p = LineStartFrom(text_, lo, r.begin), next = 0; p < r.end; p = next) {
        std::string_view line = LineAt(text_, p, &next);
        if (KeyOf(line) != target) break;
        take(line);
      }
      continue;
    }
    for (size_t p = r.begin, next = 0; p < r.end; p = next) take(LineAt(text_, p, &next));
  }
  return found;
}

std::optional<std::string> Store::Record(const std::string& index,
                                         const std::string& dataKey) const {
  if (!sorted_) {
    // Scanned stores look the pair up directly; the key is already Windows-1252, as Scan stored
    // it.
    auto it = records_.find({index, dataKey});
    if (it == records_.end()) return std::nullopt;
    return RecordBody(text_, it->second.begin, it->second.end);
  }
  auto it = recordGroups_.find(index);
  if (it == recordGroups_.end()) return std::nullopt;
  const Range r = it->second;
  const std::string prefix = std::string(kRecordHeader) + index + " ";
  const std::string target = Cp1252ToUtf8(dataKey);
  // The first header at or after p and before limit, or npos.
  auto nextHeader = [&](size_t p, size_t limit) {
    for (p = LineStartFrom(text_, p, r.begin); p < limit;) {
      size_t next = 0;
      std::string_view line = LineAt(text_, p, &next);
      // Body lines that would read as section lines are stored with a leading blank, so only real
      // headers match the prefix; the prefix test comes first, so back() is never called on an
      // empty line.
      if (line.substr(0, prefix.size()) == prefix && line.back() == ']') return p;
      p = next;
    }
    return std::string_view::npos;
  };
  size_t lo = r.begin, hi = r.end;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const size_t h = nextHeader(mid, hi);
    if (h == std::string_view::npos) {
      hi = mid;
      continue;
    }
    size_t body = 0;
    std::string_view line = LineAt(text_, h, &body);
    // The key is everything between the prefix and the final ']'.
    const std::string_view key = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    // The body runs from after the header to the group's end, and RecordBody stops at the next
    // record's header.
    if (key == target) return RecordBody(text_, body, r.end);
    if (key < target) {
      // The search continues after this header, since every record from it back to lo has a key
      // below the target.
      lo = body;
    } else {
      hi = mid;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::string_view>> Store::Section(const std::string& header) const {
  auto it = sections_.find(header);
  if (it == sections_.end()) return std::nullopt;
  std::vector<std::string_view> lines;
  for (const Range& r : it->second) {
    for (size_t p = r.begin, next = 0; p < r.end; p = next) {
      std::string_view line = LineAt(text_, p, &next);
      // The views point into text_, as the lookups' ranges do.
      if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace dind_store
