// Reads a dictionary store (dind_store_format.h): its index lines, its records and the lines of
// the sections other stand-ins read. A store loaded from a file is mapped read-only and read
// only where a lookup goes: a store that opens with a table of contents is found by binary
// search in its sorted parts; one without (a small hand-written store) is scanned once when it
// opens. A Store is only read once built, so any number of threads may read one.
#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standins/engine/dind_store_format.h"
#include "standins/standin_export.h"

namespace dind_store {

// One stored index line, as a lookup answers it (Windows-1252).
struct IndexLine {
  std::string key;
  std::vector<std::string> marks;
  std::string answer;  // "<key> TAB <column 2> TAB <column 3> TAB <column 4>"
};

// What a lookup asks (IndexLookupRequest's fields without the version); keys in Windows-1252.
struct Lookup {
  int kind = 1;
  std::string key;
  const std::string* secondKey = nullptr;
  int optionA = 0;
  int optionB = 0;
};

class STANDIN_API Store {
 public:
  Store() = default;
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  Store(Store&& other) noexcept;
  Store& operator=(Store&& other) noexcept;

  // Store text, copied into the store; false (with a reason) when a section line or the table
  // of contents is malformed, or (without a table) a record is not UTF-8.
  bool Parse(const std::string& text, std::string* error);
  // The file, mapped read-only; false (with a reason) when it cannot be read or Parse would
  // refuse its text.
  bool Load(const std::string& path, std::string* error);

  // The matching lines of an index, in the store's order. Lines that are too short or do not
  // fit Windows-1252 are skipped.
  std::vector<IndexLine> Find(const std::string& index, const Lookup& lookup) const;
  // A record's text as UTF-16 little-endian bytes; none when it is missing or not UTF-8.
  std::optional<std::string> Record(const std::string& index, const std::string& dataKey) const;
  // The lines of another section, by its whole header text ("orth", "orth forms" ...), as
  // UTF-8 views into the store's text (valid while the store lives); empty and '#' lines left
  // out. None when the store has no such section.
  std::optional<std::vector<std::string_view>> Section(const std::string& header) const;
  // Whether the store opened with a table of contents, and so keeps its parts sorted.
  bool Sorted() const { return sorted_; }

 private:
  // Where the text of a part lies: [begin, end) of text_.
  struct Range {
    size_t begin = 0, end = 0;
  };
  bool Build(std::string* error);
  bool ReadContents(size_t at, std::string* error);
  bool Scan(std::string* error);
  void Release();

  std::string owned_;             // parsed text
  const char* mapped_ = nullptr;  // or the mapped file
  size_t mappedSize_ = 0;
  std::string_view text_;
  bool sorted_ = false;
  // Index name: the ranges of its lines (one in a sorted store; a scanned store may name an
  // index twice).
  std::map<std::string, std::vector<Range>> indexes_;
  std::map<std::string, Range> recordGroups_;  // sorted stores: index name: its records
  std::map<std::pair<std::string, std::string>, Range> records_;  // scanned stores: bodies
  std::map<std::string, std::vector<Range>> sections_;  // other sections: their lines
};

// UTF-8 to Windows-1252; false when the text is not UTF-8 or holds a character outside it.
STANDIN_API bool Utf8ToCp1252(std::string_view utf8, std::string* out);
// Windows-1252 to UTF-8 (bytes the code page leaves undefined stand for the control
// characters of the same number).
STANDIN_API std::string Cp1252ToUtf8(std::string_view text);
// UTF-8 to UTF-16 little-endian bytes; false when the text is not UTF-8.
STANDIN_API bool Utf8ToUtf16Le(std::string_view utf8, std::string* out);

}  // namespace dind_store
