// The engine's header at the start of its data files (lexicons, external word lists): what
// HdWr writes and HdRd reads. Shared by the engine stand-in and by the tools that write such
// files outside the engine (the lexicon builder). All numbers big-endian.
//   0  4  magic "BrvH"
//   4  4  header size: where the file's own data starts (16 + 20 x record count)
//   8  4  version handed to HdWr
//  12  4  record count
//  16     the records handed to HdWr, 20 bytes each
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine_file_header {

constexpr char kMagic[4] = {'B', 'r', 'v', 'H'};
constexpr size_t kFixedSize = 16;
constexpr size_t kRecordSize = 20;
constexpr int32_t kMaxRecords = 64;

inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint32_t LoadBE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Size of the header with `count` records.
inline size_t Size(int32_t count) { return kFixedSize + kRecordSize * static_cast<size_t>(count); }

// Writes the fixed part into out (kFixedSize bytes); the records follow it.
inline void Encode(uint8_t* out, int32_t version, int32_t count) {
  std::memcpy(out, kMagic, 4);
  StoreBE32(out + 4, static_cast<uint32_t>(Size(count)));
  StoreBE32(out + 8, static_cast<uint32_t>(version));
  StoreBE32(out + 12, static_cast<uint32_t>(count));
}

// The data offset a header's first kFixedSize bytes give, or -1 when they are not a header
// (or disagree with a file of fileSize bytes).
inline int32_t DataOffset(const uint8_t* head, size_t available, int64_t fileSize) {
  if (available < kFixedSize || std::memcmp(head, kMagic, 4) != 0) return -1;
  uint32_t size = LoadBE32(head + 4);
  uint32_t count = LoadBE32(head + 12);
  if (count > static_cast<uint32_t>(kMaxRecords) || size != Size(static_cast<int32_t>(count)))
    return -1;
  if (fileSize >= 0 && static_cast<int64_t>(size) > fileSize) return -1;
  return static_cast<int32_t>(size);
}

}  // namespace engine_file_header
