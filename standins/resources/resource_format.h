// Resources of our programs and libraries: the byte layout of the resource section and of
// the version block inside it. The build tool (rescomp) writes it, the reader reads it back
// from the file without loading it. Everything is little-endian and written field by field.
//
// Resource section: an ELF section named ".brevres" holding one image:
//   0  char[4] "BRES"
//   4  uint32  format version (1)
//   8  uint32  entry count N
//  12  uint32  image size in bytes (the section may be longer, never shorter)
//  16  N entries of 24 bytes:
//        0  uint32 type number, 0 when the type has a name
//        4  uint32 type name offset (from the image start; 0 for a numbered type)
//        8  uint32 type name length in bytes (no terminator)
//       12  uint32 resource id
//       16  uint32 data offset (from the image start, a multiple of 8)
//       20  uint32 data length
//  then the type names and the data, each inside the image.
//
// Numbered types: 2 bitmap, 3 icon, 4 menu, 5 dialog, 6 string (one entry per string id,
// its data the string's bytes without terminator), 9 accelerator table, 16 version block
// (id 1). Named types (such as "AdaptRegInfo") are compared without regard to ASCII case.
//
// Format version 2 (written when a resource has a name instead of a number, such as the menu
// "DocumentMenu"): the same, with entries of 32 bytes, the 24 above followed by
//        24  uint32 id name offset (from the image start; 0 for a numbered id)
//        28  uint32 id name length in bytes (no terminator; 0 for a numbered id)
// Id names are compared without regard to ASCII case. Readers take both versions.
//
// Menu data (type 4): items one after the other, each
//   0  uint8  kind: 1 command, 2 separator, 3 popup (its items follow, up to an end), 0 end
//   1  uint8  flags: 1 greyed
//   2  uint16 command id (0 for separators and popups)
//   4  uint16 text length in bytes, then the text (Windows-1252, no terminator)
// Accelerator data (type 9): entries of 8 bytes: uint8 flags (1 virtual key, 4 Shift,
// 8 Control, 16 Alt), uint8 0, uint16 key, uint16 command, uint16 0.
//
// Version block (the data of type 16, id 1):
//   0  char[4] "BVER"
//   4  uint32  block size in bytes
//   8  52 bytes of fixed information: 13 uint32, in this order: signature 0xFEEF04BD,
//      structure version 0x10000, file version high and low double words, product version
//      high and low double words, flags mask, flags, OS, file type, file subtype, date high,
//      date low. A version a.b.c.d has a << 16 | b in the high double word and c << 16 | d
//      in the low one.
//  60  uint32  translation count T
//  64  T pairs of uint16 (language, code page)
//      uint32  string-table count S (at a multiple of 4)
//      S string tables, each:
//        char[8] key, four hex digits of language then four of code page ("040C04E4")
//        uint32  string count K
//        K strings, each at a multiple of 4:
//          uint16 name length, uint16 value length (both counting a terminating zero)
//          the name and its zero, the value and its zero
//
// Queries on a version block (resources::QueryVersionValue) answer:
//   "\"                                  the 52 bytes of fixed information
//   "\VarFileInfo\Translation"           the T language/code-page pairs (4 bytes each)
//   "\StringFileInfo\<key>\<name>"       the zero-terminated value; its length counts the zero
// Keys and names are compared without regard to ASCII case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace resources {

inline constexpr char kSectionName[] = ".brevres";
inline constexpr char kImageMagic[4] = {'B', 'R', 'E', 'S'};
inline constexpr uint32_t kFormatVersion = 1;
inline constexpr size_t kImageHeaderSize = 16;
inline constexpr size_t kEntrySize = 24;
inline constexpr uint32_t kDataAlign = 8;

inline constexpr uint32_t kTypeBitmap = 2;
inline constexpr uint32_t kTypeIcon = 3;
inline constexpr uint32_t kTypeMenu = 4;
inline constexpr uint32_t kTypeDialog = 5;
inline constexpr uint32_t kTypeString = 6;
inline constexpr uint32_t kTypeVersion = 16;
inline constexpr uint32_t kTypeAccelerator = 9;
inline constexpr uint32_t kFormatVersionNamed = 2;
inline constexpr size_t kEntrySizeNamed = 32;
enum MenuItemKind : uint8_t { kMenuEnd = 0, kMenuCommand = 1, kMenuSeparator = 2, kMenuPopup = 3 };
inline constexpr uint8_t kMenuGreyed = 1;
inline constexpr size_t kAcceleratorSize = 8;
inline constexpr uint32_t kVersionId = 1;

inline constexpr char kVersionMagic[4] = {'B', 'V', 'E', 'R'};
inline constexpr size_t kFixedInfoOffset = 8;
inline constexpr size_t kFixedInfoSize = 52;
inline constexpr size_t kTranslationCountOffset = kFixedInfoOffset + kFixedInfoSize;
inline constexpr size_t kTranslationsOffset = kTranslationCountOffset + 4;
inline constexpr uint32_t kFixedSignature = 0xFEEF04BD;
inline constexpr size_t kTableKeySize = 8;
static_assert(kTranslationCountOffset == 60 && kTranslationsOffset == 64);

// The fixed information of a version block, decoded.
struct FixedFileInfo {
  uint32_t signature = kFixedSignature;
  uint32_t structVersion = 0x10000;
  uint32_t fileVersionMS = 0;
  uint32_t fileVersionLS = 0;
  uint32_t productVersionMS = 0;
  uint32_t productVersionLS = 0;
  uint32_t flagsMask = 0x3F;
  uint32_t flags = 0;
  uint32_t os = 0;
  uint32_t fileType = 0;  // 1 program, 2 library
  uint32_t fileSubtype = 0;
  uint32_t dateMS = 0;
  uint32_t dateLS = 0;
};

inline uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t ReadLe64(const uint8_t* p) {
  return uint64_t(ReadLe32(p)) | (uint64_t(ReadLe32(p + 4)) << 32);
}
inline void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void SetLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// Decodes 52 bytes of fixed information (the value of the "\" query).
inline FixedFileInfo DecodeFixedInfo(const void* bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  FixedFileInfo f;
  uint32_t* fields[13] = {&f.signature,
                          &f.structVersion,
                          &f.fileVersionMS,
                          &f.fileVersionLS,
                          &f.productVersionMS,
                          &f.productVersionLS,
                          &f.flagsMask,
                          &f.flags,
                          &f.os,
                          &f.fileType,
                          &f.fileSubtype,
                          &f.dateMS,
                          &f.dateLS};
  for (int i = 0; i < 13; ++i) *fields[i] = ReadLe32(p + 4 * i);
  return f;
}

inline void EncodeFixedInfo(const FixedFileInfo& f, std::vector<uint8_t>& out) {
  const uint32_t fields[13] = {f.signature,
                               f.structVersion,
                               f.fileVersionMS,
                               f.fileVersionLS,
                               f.productVersionMS,
                               f.productVersionLS,
                               f.flagsMask,
                               f.flags,
                               f.os,
                               f.fileType,
                               f.fileSubtype,
                               f.dateMS,
                               f.dateLS};
  for (uint32_t v : fields) PutLe32(out, v);
}

inline bool EqualsNoCase(const char* a, size_t alen, const char* b, size_t blen) {
  if (alen != blen) return false;
  for (size_t i = 0; i < alen; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace resources
