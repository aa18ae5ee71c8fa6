// Feeds arbitrary bytes to the resource reader: as an ELF file, as a resource image and as a
// version block.
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "standins/resources/resource_reader.h"

namespace {

// Only a block that ValidVersionBlock accepts is queried. Each lookup that answers a non-empty
// value then reads its last byte, so a length reaching past the block would touch memory outside
// it, where a sanitizer can report it.
void Queries(std::span<const uint8_t> block) {
  if (!resources::ValidVersionBlock(block)) return;
  static const char* kQueries[] = {"\\", "\\VarFileInfo\\Translation",
                                   "\\StringFileInfo\\040C04E4\\InternalName",
                                   "\\StringFileInfo\\040904E4\\ProductName", "\\x\\y\\z"};
  for (const char* q : kQueries) {
    const void* v;
    uint32_t len;
    if (resources::QueryVersionValue(block.data(), q, &v, &len) && len != 0) {
      const uint8_t* p = static_cast<const uint8_t*>(v);
      volatile uint8_t sink = p[len - 1];
      (void)sink;
    }
  }
}

// The bytes are copied because Load takes its image by value, and a refused image ends this pass.
// Version entries are copied into a buffer of exactly their length, so Queries sees no bytes
// beyond the entry.
void Image(std::span<const uint8_t> image) {
  resources::ResourceFile f;
  if (f.Load(std::vector<uint8_t>(image.begin(), image.end())) != resources::Status::kOk) return;
  char buf[32];
  for (const resources::ResEntry& e : f.Entries()) {
    auto d = f.Data(e);
    if (e.type.number == resources::kTypeVersion) {
      std::vector<uint8_t> copy(d.begin(), d.end());
      Queries(copy);
    }
    if (e.type.number == resources::kTypeString) f.LoadString(e.id, buf, sizeof buf);
  }
  f.List(resources::ResType::Named("AdaptRegInfo"));
}

}  // namespace

// Each input is tried three ways: its resource section when it parses as an ELF file that has one,
// the whole input as a resource image, and the whole input as a version block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  std::span<const uint8_t> section;
  if (resources::FindElfSection(in, resources::kSectionName, &section) == resources::Status::kOk) {
    Image(section);
  }
  Image(in);
  std::vector<uint8_t> copy(in.begin(), in.end());
  Queries(copy);
  return 0;
}
