/*
 * Parses ini text line by line into sections and keys held in vectors in file order. Lookups
 * compare names without regard to ASCII case and return the first match, so a repeated section or
 * key name finds the earlier one. Names of 64 or more characters drop their line, and an
 * allocation failure drops only the line being stored.
 */
#include "menuhost/ini_file.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "menuhost/ascii_text.h"

struct IniKey {
  char name[64];
  std::string value;
};

struct IniSection {
  char name[64];
  std::vector<IniKey> keys;
};

struct IniFile {
  std::vector<IniSection> sections;
};

namespace {

constexpr size_t kNameSize = 64;

// Handles one line (without its line end). `current` is the index of the section that keys
// go to, or -1 before the first section and after one that could not be stored.
void ParseLine(IniFile* ini, const char* line, size_t len, long& current) {
  if (len == 0 || line[0] == ';') return;
  // "[]" makes a section with an empty name.
  if (line[0] == '[' && line[len - 1] == ']' && len >= 2) {
    size_t nameLen = len - 2;
    if (nameLen >= kNameSize) return;
    try {
      ini->sections.emplace_back();
      IniSection& s = ini->sections.back();
      std::memcpy(s.name, line + 1, nameLen);
      s.name[nameLen] = '\0';
      s.keys.reserve(16);
      current = static_cast<long>(ini->sections.size()) - 1;
    } catch (const std::bad_alloc&) {
      // -1 drops the keys that follow, up to the next header, rather than adding them to the
      // previous section.
      current = -1;
    }
    return;
  }
  if (line[0] == '[') return;  // header without its closing bracket
  if (current < 0) return;
  const char* eq = static_cast<const char*>(std::memchr(line, '=', len));
  if (eq == nullptr) return;
  // The name is everything before the first '=', untrimmed: "name = x" gives the key "name " with
  // its trailing space.
  size_t nameLen = static_cast<size_t>(eq - line);
  if (nameLen >= kNameSize) return;
  const char* v = eq + 1;
  const char* end = line + len;
  while (v < end && menuhost::IsAsciiSpace(static_cast<unsigned char>(*v))) ++v;
  while (end > v && menuhost::IsAsciiSpace(static_cast<unsigned char>(end[-1]))) --end;
  // The value is trimmed of ASCII spaces, then one pair of enclosing quotes is removed: '  "a b"
  // ' gives a b, while a lone '"' stays.
  if (end - v >= 2 && v[0] == '"' && end[-1] == '"') {
    ++v;
    --end;
  }
  try {
    IniKey key;
    std::memcpy(key.name, line, nameLen);
    key.name[nameLen] = '\0';
    key.value.assign(v, static_cast<size_t>(end - v));
    ini->sections[static_cast<size_t>(current)].keys.push_back(std::move(key));
  } catch (const std::bad_alloc&) {
    // The key is dropped; the section stays usable.
  }
}

}  // namespace

IniFile* INI_Parse(const char* text, size_t length) {
  IniFile* ini = new (std::nothrow) IniFile;
  if (ini == nullptr) return nullptr;
  try {
    // A failed reservation is ignored; the vector grows later as needed.
    ini->sections.reserve(8);
  } catch (const std::bad_alloc&) {
  }
  long current = -1;
  size_t start = 0;
  // Runs up to i == length so that a last line without a line end is handled. A "\r\n" pair yields
  // an empty line between, which ParseLine ignores.
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '\r' || text[i] == '\n') {
      ParseLine(ini, text + start, i - start, current);
      start = i + 1;
    }
  }
  return ini;
}

void INI_Free(IniFile* ini) { delete ini; }

IniSection* INI_FindSection(IniFile* ini, const char* name) {
  if (ini == nullptr || name == nullptr) return nullptr;
  for (IniSection& s : ini->sections) {
    if (menuhost::AsciiCompareNoCase(s.name, name) == 0) return &s;
  }
  return nullptr;
}

IniKey* INI_FindKey(IniSection* section, const char* name) {
  if (section == nullptr || name == nullptr) return nullptr;
  for (IniKey& k : section->keys) {
    if (menuhost::AsciiCompareNoCase(k.name, name) == 0) return &k;
  }
  return nullptr;
}

int INI_SectionCount(const IniFile* ini) {
  return ini ? static_cast<int>(ini->sections.size()) : kIniNoContainer;
}

int INI_KeyCount(const IniSection* section) {
  return section ? static_cast<int>(section->keys.size()) : kIniNoContainer;
}

IniSection* INI_SectionAt(IniFile* ini, int index) {
  return ini ? &ini->sections[static_cast<size_t>(index)] : nullptr;
}

IniKey* INI_KeyAt(IniSection* section, int index) {
  return section ? &section->keys[static_cast<size_t>(index)] : nullptr;
}

const char* INI_SectionName(const IniSection* section) { return section ? section->name : nullptr; }
const char* INI_KeyName(const IniKey* key) { return key ? key->name : nullptr; }
const char* INI_KeyValue(const IniKey* key) { return key ? key->value.c_str() : nullptr; }
