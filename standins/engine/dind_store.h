// Reads a dictionary store (dind_store_format.h) into memory: its index lines, its records
// and the lines of the sections other stand-ins read. A Store is built once and then only
// read, so any number of threads may read one.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "standins/engine/dind_store_format.h"

namespace dind_store {

// One stored index line.
struct IndexLine {
  std::string key;                 // Windows-1252
  std::vector<std::string> marks;  // Windows-1252
  std::string answer;              // "<key> TAB <column 2> TAB <column 3> TAB <column 4>"
};

// What a lookup asks (IndexLookupRequest's fields without the version).
struct Lookup {
  int kind = 1;
  std::string key;
  const std::string* secondKey = nullptr;
  int optionA = 0;
  int optionB = 0;
};

class Store {
 public:
  // Reads store text; false (with a reason) when it is not UTF-8 or a section line is
  // malformed. Lines that do not fit Windows-1252 are skipped.
  bool Parse(const std::string& text, std::string* error);
  // Parse on the bytes of a file; false when it cannot be read.
  bool Load(const std::string& path, std::string* error);

  // The matching lines of an index, in the store's order.
  std::vector<const IndexLine*> Find(const std::string& index, const Lookup& lookup) const;
  // A record's text as UTF-16 little-endian bytes, or null.
  const std::string* Record(const std::string& index, const std::string& dataKey) const;
  // The lines of other sections, by their whole header text ("orth", "freq 2" ...), as UTF-8.
  const std::vector<std::string>* Section(const std::string& header) const;

 private:
  std::map<std::string, std::vector<IndexLine>> indexes_;
  std::map<std::pair<std::string, std::string>, std::string> records_;
  std::map<std::string, std::vector<std::string>> sections_;
};

// UTF-8 to Windows-1252; false when the text is not UTF-8 or holds a character outside it.
bool Utf8ToCp1252(const std::string& utf8, std::string* out);
// UTF-8 to UTF-16 little-endian bytes; false when the text is not UTF-8.
bool Utf8ToUtf16Le(const std::string& utf8, std::string* out);

}  // namespace dind_store
