// Profile (ini) files read as the platform's profile functions read them.
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "standins/kernel/kernel.h"

namespace kernel {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Strips spaces, tabs and carriage returns at both ends, so lines of CRLF files lose their '\r'
// and "  1  " compares equal to "1".
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (Blank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (Blank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Only ASCII A-Z is folded; every other byte must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

struct Entry {
  std::string_view key;
  std::string_view value;
};

struct Section {
  std::string_view name;
  std::vector<Entry> entries;
};

// The views point into text, so the sections are valid only while text lives. A ';' line is a
// comment. A '[' line opens a section even without ']' (the name then runs to the line's end). A
// key line before any section or without '=' is dropped. Duplicate sections and keys are all kept;
// lookups take the first.
std::vector<Section> Parse(std::string_view text) {
  std::vector<Section> sections;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      std::string_view name =
          close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
      sections.push_back({Trim(name), {}});
      continue;
    }
    size_t eq = line.find('=');
    if (sections.empty() || eq == std::string_view::npos) continue;
    sections.back().entries.push_back({Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
  }
  return sections;
}

// When size is at least 1, the result is always zero-terminated; the count excludes the zero. For
// example, "Erreur de ^0" into 7 bytes gives "Erreur" and 6.
uint32_t CopyText(std::string_view text, char* buffer, uint32_t size) {
  if (size == 0) return 0;
  const size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<uint32_t>(n);
}

// Each name is followed by its zero and the list by one more. A name that does not fit with both
// zeros is cut so the buffer ends in two zeros, and size - 2 is returned. For example, FR, UK and
// fr in 6 bytes: "FR\0" sets at to 3; UK needs 3+2+2 = 7 > 6, so room is 1, giving "FR\0U\0\0" and
// 4.
uint32_t CopyList(const std::vector<std::string_view>& names, char* buffer, uint32_t size) {
  if (size == 0) return 0;
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  size_t at = 0;
  for (std::string_view name : names) {
    // Each name needs its zero, and the list its closing zero.
    if (at + name.size() + 2 > size) {
      const size_t room = at < size - 2 ? size - 2 - at : 0;
      std::memcpy(buffer + at, name.data(), room);
      buffer[size - 2] = 0;
      buffer[size - 1] = 0;
      return size - 2;
    }
    std::memcpy(buffer + at, name.data(), name.size());
    at += name.size();
    buffer[at++] = 0;
  }
  buffer[at] = 0;
  // An empty list still ends with two zeros when the buffer has room.
  if (at == 0) buffer[1 < size ? 1 : 0] = 0;
  return static_cast<uint32_t>(at);
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultText,
                                 char* buffer, uint32_t size, const char* fileName) {
  // A missing or unreadable file leaves text empty, so every lookup falls through to the default.
  if (buffer == nullptr) return 0;
  std::string text;
  if (fileName != nullptr) {
    std::ifstream in(fileName, std::ios::binary);
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::vector<Section> sections = Parse(text);
  // A NULL section lists the section names. A NULL key lists the keys of the first matching
  // section, or an empty list when there is none.
  if (section == nullptr) {
    std::vector<std::string_view> names;
    for (const Section& s : sections) names.push_back(s.name);
    return CopyList(names, buffer, size);
  }
  const Section* found = nullptr;
  for (const Section& s : sections) {
    if (SameName(s.name, Trim(section))) {
      found = &s;
      break;
    }
  }
  if (key == nullptr) {
    std::vector<std::string_view> names;
    if (found != nullptr) {
      for (const Entry& e : found->entries) names.push_back(e.key);
    }
    return CopyList(names, buffer, size);
  }
  if (found != nullptr) {
    for (const Entry& e : found->entries) {
      if (!SameName(e.key, Trim(key))) continue;
      std::string_view value = e.value;
      // Quotes are removed only when both ends hold the same quote character, so 'mixed" stays as
      // it is.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return CopyText(value, buffer, size);
    }
  }
  // Trailing blanks of the default are dropped, so "def  " gives "def"; a NULL default gives an
  // empty string.
  std::string_view fallback = defaultText != nullptr ? defaultText : "";
  while (!fallback.empty() && Blank(fallback.back())) fallback.remove_suffix(1);
  return CopyText(fallback, buffer, size);
}

}  // namespace kernel
