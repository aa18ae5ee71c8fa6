// Reads the resources of a program or library from its file, as data: the file's code is
// never run or mapped. The layout is described in resource_format.h. Every offset and
// length read from the file is checked; a malformed file is refused, never trusted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "standins/resources/resource_format.h"

namespace resources {

enum class Status {
  kOk = 0,
  kCannotOpen,   // the file does not exist or cannot be read
  kNotElf,       // not an ELF file we can read (class, byte order)
  kNoResources,  // an ELF file without a resource section
  kMalformed,    // a header, table or offset points outside what the file holds
  kNotFound,     // no resource of that type and id
};

// A resource type: a number, or a name when number is 0.
struct ResType {
  uint32_t number = 0;
  std::string name;
  static ResType Number(uint32_t n) { return ResType{n, {}}; }
  static ResType Named(std::string_view n) { return ResType{0, std::string(n)}; }
};

struct ResEntry {
  ResType type;
  uint32_t id = 0;
  std::string idName;  // a named resource's name (id 0), else empty
  uint32_t offset = 0;
  uint32_t length = 0;
};

// Finds the named section in an ELF file held in memory. On success *section views the
// section's bytes inside file.
Status FindElfSection(std::span<const uint8_t> file, std::string_view name,
                      std::span<const uint8_t>* section);
// Reads the named section of an ELF file on disk (only the headers and that section are read).
Status ReadElfSection(const std::string& path, std::string_view name, std::vector<uint8_t>* out);

// The resources of one file.
class ResourceFile {
 public:
  // Reads the resource section of the file at path (UTF-8 POSIX path).
  Status Open(const std::string& path);
  // Takes a resource image (the section's bytes) and checks it whole.
  Status Load(std::vector<uint8_t> image);

  const std::vector<ResEntry>& Entries() const { return entries_; }
  // The entries of one type, in section order.
  std::vector<ResEntry> List(const ResType& type) const;
  // The first entry of that type and id, or null.
  const ResEntry* Find(const ResType& type, uint32_t id) const;
  // The first entry of that type named so (without regard to ASCII case), or null.
  const ResEntry* FindNamed(const ResType& type, std::string_view name) const;
  std::span<const uint8_t> Data(const ResEntry& e) const;
  // Reads the data of a resource; kNotFound when absent.
  Status Read(const ResType& type, uint32_t id, std::vector<uint8_t>* out) const;

  // String table entry: copies at most size - 1 bytes and a terminating zero into buffer
  // and answers the number of bytes copied; 0 when the string is absent or size is 0.
  int LoadString(uint32_t id, char* buffer, int size) const;

 private:
  std::vector<uint8_t> image_;
  std::vector<ResEntry> entries_;
};

// Checks a resource image; fills entries on success.
Status ParseImage(std::span<const uint8_t> image, std::vector<ResEntry>* entries);

// Checks a version block's structure (every table and string inside its stated size).
bool ValidVersionBlock(std::span<const uint8_t> block);

// Version calls with the semantics callers of the platform's version functions expect.
// The size of the file's version block, 0 when it has none (or cannot be read).
uint32_t GetFileVersionInfoSize(const std::string& path);
// Copies the version block into data (size bytes at most); false when absent or too small.
bool GetFileVersionInfo(const std::string& path, uint32_t size, void* data);
// Looks up a value in a version block (see resource_format.h for the names). On success
// *value points inside the block and *length holds its length; false when absent or when
// the block is malformed.
bool QueryVersionValue(const void* block, const char* subBlock, const void** value,
                       uint32_t* length);

// The path of the file that holds the code at address (a function or object of a loaded
// module), so that a module can read its own resources; empty when unknown.
std::string ModuleFileOf(const void* address);

}  // namespace resources
