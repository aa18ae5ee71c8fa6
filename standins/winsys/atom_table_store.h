// The in-memory form of one atom table and its file image (private to the stand-in;
// the fuzz target reads images through it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standins/winsys/atom_table.h"

namespace winsys::detail {

// What a name argument says once looked at.
struct ParsedName {
  enum Kind { kInvalid, kInteger, kString } kind = kInvalid;
  Atom integer = 0;     // kInteger
  std::u16string text;  // kString
};
ParsedName ParseName(const char16_t* name);

// The key under which a name is matched: its units in upper case.
std::u16string UpperKey(const std::u16string& text);

class AtomStore {
 public:
  // Adds one reference to a string name (1 to 255 units); 0 when the table is full.
  Atom AddString(const std::u16string& text);
  Atom FindString(const std::u16string& text) const;
  // True when the string atom was known (one reference fewer).
  bool Release(Atom atom);
  const std::u16string* NameOf(Atom atom) const;
  uint32_t References(Atom atom) const;

  // File image: "BWAT", version 1, entry count, then per entry the atom, its reference
  // count and its name (length and UTF-16 units), all little-endian.
  std::vector<uint8_t> Serialize() const;
  // Null for any image that is not exactly a well-formed table.
  static std::optional<AtomStore> Parse(const uint8_t* data, size_t size);

 private:
  struct Entry {
    std::u16string name;
    std::u16string key;
    uint32_t refs = 0;  // 0: free slot
  };
  int IndexOfKey(const std::u16string& key) const;
  std::vector<Entry> entries_;  // index i is atom 0xC000 + i
};

// Shared by the local and the per-user tables: the familiar answers of the four calls.
Atom AddIn(AtomStore& store, const char16_t* name, bool* changed);
Atom FindIn(const AtomStore& store, const char16_t* name);
Atom DeleteIn(AtomStore& store, Atom atom, bool* changed);
unsigned NameIn(const AtomStore& store, Atom atom, char16_t* buffer, int size);

}  // namespace winsys::detail
