#include "standins/engine/dind_store.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace dind_store {
namespace {

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page leaves a byte undefined (the
// byte then stands for the control character of the same number).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The next code point of UTF-8 text at *i, or -1 when the bytes there are not UTF-8.
long NextCodePoint(const std::string& s, size_t* i) {
  const auto b0 = static_cast<unsigned char>(s[*i]);
  const int extra = b0 < 0x80             ? 0
                    : (b0 & 0xE0) == 0xC0 ? 1
                    : (b0 & 0xF0) == 0xE0 ? 2
                    : (b0 & 0xF8) == 0xF0 ? 3
                                          : -1;
  if (extra < 0) return -1;
  long cp = extra == 0 ? b0 : b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if (*i + size_t(k) >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[*i + size_t(k)]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr long kLeast[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  *i += size_t(extra) + 1;
  return cp;
}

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

// A section line: "[" name [blank rest] "]" with a known name; fills name and rest.
bool SectionLine(const std::string& line, std::string* name, std::string* rest) {
  if (line.size() < 3 || line.front() != '[' || line.back() != ']') return false;
  std::string inner = line.substr(1, line.size() - 2);
  size_t blank = inner.find(' ');
  *name = inner.substr(0, blank);
  *rest = blank == std::string::npos ? std::string() : inner.substr(blank + 1);
  if (name->empty()) return false;
  for (char c : *name)
    if (!(c >= 'a' && c <= 'z')) return false;
  return true;
}

// Drops a leading XML declaration (and the line break after it).
std::string WithoutDeclaration(const std::string& text) {
  if (text.compare(0, 5, "<?xml") != 0) return text;
  size_t end = text.find("?>");
  if (end == std::string::npos) return text;
  end += 2;
  if (end < text.size() && text[end] == '\n') ++end;
  return text.substr(end);
}

}  // namespace

bool Utf8ToCp1252(const std::string& utf8, std::string* out) {
  out->clear();
  for (size_t i = 0; i < utf8.size();) {
    long cp = NextCodePoint(utf8, &i);
    if (cp < 0) return false;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out->push_back(static_cast<char>(cp));
      continue;
    }
    int byte = -1;
    for (int k = 0; k < 32; ++k) {
      if (kHighControls[k] == cp || (kHighControls[k] == 0 && cp == 0x80 + k)) byte = 0x80 + k;
    }
    if (byte < 0) return false;
    out->push_back(static_cast<char>(byte));
  }
  return true;
}

bool Utf8ToUtf16Le(const std::string& utf8, std::string* out) {
  out->clear();
  auto unit = [out](long u) {
    out->push_back(static_cast<char>(u & 0xFF));
    out->push_back(static_cast<char>((u >> 8) & 0xFF));
  };
  for (size_t i = 0; i < utf8.size();) {
    long cp = NextCodePoint(utf8, &i);
    if (cp < 0) return false;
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

bool Store::Parse(const std::string& text, std::string* error) {
  indexes_.clear();
  records_.clear();
  sections_.clear();
  enum class In { kNothing, kIndex, kRecord, kOther } in = In::kNothing;
  std::string current, recordKey, recordText;
  bool recordStarted = false;
  auto closeRecord = [&]() {
    if (in != In::kRecord) return true;
    while (!recordText.empty() && recordText.back() == '\n') recordText.pop_back();
    std::string utf16;
    if (!Utf8ToUtf16Le(WithoutDeclaration(recordText), &utf16)) return false;
    records_[{current, recordKey}] = utf16;
    return true;
  };
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string name, rest;
    if (SectionLine(line, &name, &rest)) {
      if (!closeRecord()) {
        if (error) *error = "record before line " + std::to_string(number) + " is not UTF-8";
        return false;
      }
      if (name == kIndexSection || name == kRecordSection) {
        std::string index = rest.substr(0, rest.find(' '));
        std::string key =
            rest.find(' ') == std::string::npos ? std::string() : rest.substr(rest.find(' ') + 1);
        if (index.empty() || (name == kRecordSection && key.empty()) ||
            (name == kIndexSection && !key.empty())) {
          if (error) *error = "malformed section line " + std::to_string(number);
          return false;
        }
        current = index;
        if (name == kIndexSection) {
          in = In::kIndex;
          indexes_[index];
        } else {
          in = In::kRecord;
          if (!Utf8ToCp1252(key, &recordKey)) {
            if (error) *error = "record key of line " + std::to_string(number);
            return false;
          }
          recordText.clear();
          recordStarted = false;
        }
      } else {
        in = In::kOther;
        current = rest.empty() ? name : name + " " + rest;
        sections_[current];
      }
      continue;
    }
    if (in == In::kRecord) {
      if (recordStarted) recordText += '\n';
      recordText += line;
      recordStarted = true;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    if (in == In::kOther) {
      sections_[current].push_back(line);
    } else if (in == In::kIndex) {
      std::string cp;
      if (!Utf8ToCp1252(line, &cp)) continue;
      std::vector<std::string> columns = SplitTabs(cp);
      if (columns.size() < size_t(kStoredColumns) || columns[0].empty()) continue;
      IndexLine stored;
      stored.key = columns[0];
      stored.marks = SplitBlanks(columns[1]);
      stored.answer = columns[0] + "\t" + columns[2] + "\t" + columns[3] + "\t" + columns[4];
      indexes_[current].push_back(std::move(stored));
    }
  }
  if (!closeRecord()) {
    if (error) *error = "last record is not UTF-8";
    return false;
  }
  return true;
}

bool Store::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Parse(text, error);
}

std::vector<const IndexLine*> Store::Find(const std::string& index, const Lookup& lookup) const {
  std::vector<const IndexLine*> found;
  auto it = indexes_.find(index);
  if (it == indexes_.end()) return found;
  for (const IndexLine& line : it->second) {
    bool match = false;
    switch (lookup.kind) {
      case 1:
        match = line.key == lookup.key &&
                (lookup.secondKey == nullptr ||
                 HasMark(line, std::string(kMarkSecondKey) + *lookup.secondKey));
        if (match && lookup.optionB == 1) match = HasMark(line, kMarkOwnEntry);
        if (match && lookup.optionA == 1 && lookup.optionB == 0)
          match = HasMark(line, kMarkContains);
        break;
      case 2: match = HasMark(line, std::string(kMarkReference) + lookup.key); break;
      case 3: match = line.key == lookup.key; break;
      default: break;
    }
    if (match) found.push_back(&line);
  }
  return found;
}

const std::string* Store::Record(const std::string& index, const std::string& dataKey) const {
  auto it = records_.find({index, dataKey});
  return it == records_.end() ? nullptr : &it->second;
}

const std::vector<std::string>* Store::Section(const std::string& header) const {
  auto it = sections_.find(header);
  return it == sections_.end() ? nullptr : &it->second;
}

}  // namespace dind_store
