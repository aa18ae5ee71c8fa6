// Reads the version block of a program or library file as data (the file is never loaded):
// fixed file information, translations and the string tables, plus two numbers derived
// from the fixed information ("Version" and "ProductId"). Also tells whether a file is the
// proofreading engine.
#pragma once
#include <cstdint>

struct SysPath;

// An open version block. Every call checks the tag; VER_Close clears it.
struct VersionInfo {
  uint32_t tag;       // kVersionInfoTag while open
  int32_t size;       // bytes of the block
  uint8_t* block;     // the block as read from the file
  int32_t version;    // scratch: the last "Version" answered
  int32_t productId;  // scratch: the last "ProductId" answered
};

inline constexpr uint32_t kVersionInfoTag = 0xABADF00;

// Opens the version block of the file at path; NULL when the path cannot be written or
// mapped, the file has no version block or it cannot be read.
VersionInfo* VER_Open(const SysPath* path);
// The same for a POSIX path.
VersionInfo* VER_OpenNative(const char* nativePath);
// A value of the block and its length (NULL and 0 when absent or the tag is wrong):
//   "\"          the 52 bytes of fixed file information;
//   "Version"    int32: file version major << 16 | minor, or, when the major is 0,
//                minor << 16 | third number;
//   "ProductId"  int32: the product version's last number, low 8 bits, minus one, when
//                those bits are at most 6; absent otherwise;
//   other names  the string of that name in the block of the first translation (the
//                French block 040C04E4 when there is no translation); its length counts
//                the terminating zero.
const void* VER_QueryValue(VersionInfo* info, const char* name, uint32_t* length);
void VER_Close(VersionInfo* info);

// True when the file's version block has the InternalName "BrevMoteur", and the outputs
// that are given can be filled: the product name (cut to productNameSize - 1 bytes), a
// non-zero "Version" and a "ProductId". Outputs written before a failing step stay written.
bool VER_IsEngineModule(const SysPath* path, int32_t* version, int32_t* kind, char* productName,
                        int32_t productNameSize);
bool VER_IsEngineModuleNative(const char* nativePath, int32_t* version, int32_t* kind,
                              char* productName, int32_t productNameSize);
