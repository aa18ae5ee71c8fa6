/*
 * Reads a file's version resource into a heap block wrapped in a tagged VersionInfo, answers
 * queries against it, and judges from it whether a file is an engine module. VER_Open or
 * VER_OpenNative must come first; VER_QueryValue results point into the block or into the
 * VersionInfo itself and stay valid only until VER_Close. The SysPath entry points convert to a
 * native path and delegate to the native ones.
 */
#include "platform/loader/version_block.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "standins/resources/resource_reader.h"

VersionInfo* VER_OpenNative(const char* nativePath) {
  if (nativePath == nullptr || *nativePath == '\0') return nullptr;
  // A size of zero means no version resource, so the file is rejected before any allocation.
  const uint32_t size = resources::GetFileVersionInfoSize(nativePath);
  if (size == 0) return nullptr;
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  if (block == nullptr) return nullptr;
  if (!resources::GetFileVersionInfo(nativePath, size, block)) {
    std::free(block);
    return nullptr;
  }
  // calloc zeroes the version and productId fields until a query fills them.
  auto* info = static_cast<VersionInfo*>(std::calloc(1, sizeof(VersionInfo)));
  if (info == nullptr) {
    std::free(block);
    return nullptr;
  }
  info->tag = kVersionInfoTag;
  info->size = int32_t(size);
  info->block = block;
  return info;
}

VersionInfo* VER_Open(const SysPath* path) {
  std::string native;
  if (path == nullptr || PATH_ToNative(path, &native) != kSysOk) return nullptr;
  return VER_OpenNative(native.c_str());
}

const void* VER_QueryValue(VersionInfo* info, const char* name, uint32_t* length) {
  // Cleared first so every failure reports a length of zero.
  if (length != nullptr) *length = 0;
  if (info == nullptr || info->tag != kVersionInfoTag || name == nullptr) return nullptr;
  const void* value = nullptr;
  uint32_t len = 0;
  if (std::strcmp(name, "\\") == 0) {
    if (!resources::QueryVersionValue(info->block, "\\", &value, &len)) return nullptr;
  } else if (std::strcmp(name, "Version") == 0 || std::strcmp(name, "ProductId") == 0) {
    const void* fixedBytes;
    uint32_t fixedLen;
    if (!resources::QueryVersionValue(info->block, "\\", &fixedBytes, &fixedLen)) return nullptr;
    const resources::FixedFileInfo fixed = resources::DecodeFixedInfo(fixedBytes);
    if (name[0] == 'V') {
      uint32_t v = fixed.fileVersionMS;
      // A most-significant word of 0xFFFF or less means a major version of 0, so minor and build
      // are repacked: MS 5 and LS 0x00030000 give (5 << 16) + 3 = 0x50003. Larger values are
      // returned unchanged.
      if (v <= 0xFFFF) v = (v << 16) + (fixed.fileVersionLS >> 16);
      info->version = int32_t(v);
      value = &info->version;
    } else {
      const uint32_t low = fixed.productVersionLS & 0xFF;
      // Only low bytes 0 to 6 are accepted, so the stored id ranges from -1 to 5.
      if (low > 6) return nullptr;
      info->productId = int32_t(low) - 1;
      value = &info->productId;
    }
    len = 4;
  } else {
    // The string tables are reached through the first translation's block.
    char prefix[40] = "\\StringFileInfo\\040C04E4\\";
    const void* pairs;
    uint32_t pairsLen;
    if (resources::QueryVersionValue(info->block, "\\VarFileInfo\\Translation", &pairs,
                                     &pairsLen) &&
        pairsLen >= 4) {
      const auto* p = static_cast<const uint8_t*>(pairs);
      std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\",
                    unsigned(resources::ReadLe16(p)), unsigned(resources::ReadLe16(p + 2)));
    }
    const std::string query = std::string(prefix) + name;
    if (!resources::QueryVersionValue(info->block, query.c_str(), &value, &len)) return nullptr;
  }
  if (length != nullptr) *length = len;
  return value;
}

void VER_Close(VersionInfo* info) {
  if (info == nullptr || info->tag != kVersionInfoTag) return;
  info->tag = 0;
  std::free(info->block);
  std::free(info);
}

bool VER_IsEngineModuleNative(const char* nativePath, int32_t* version, int32_t* kind,
                              char* productName, int32_t productNameSize) {
  VersionInfo* info = VER_OpenNative(nativePath);
  if (info == nullptr) return false;
  bool ok = false;
  // Every break leaves through VER_Close. Outputs filled before a failing step keep what was
  // written.
  do {
    // Compared on the value itself: an InternalName of any length is read safely.
    const char* internal = static_cast<const char*>(VER_QueryValue(info, "InternalName", nullptr));
    if (internal == nullptr || std::strcmp(internal, "BrevMoteur") != 0) break;
    if (productName != nullptr) {
      const char* product = static_cast<const char*>(VER_QueryValue(info, "ProductName", nullptr));
      if (product == nullptr || productNameSize <= 0) break;
      // Copies at most productNameSize - 1 bytes and always terminates, so a size of 1 yields an
      // empty name.
      const size_t n = strnlen(product, size_t(productNameSize) - 1);
      std::memcpy(productName, product, n);
      productName[n] = '\0';
    }
    if (version != nullptr) {
      const void* v = VER_QueryValue(info, "Version", nullptr);
      // A version of zero counts as not an engine.
      if (v == nullptr || *static_cast<const int32_t*>(v) == 0) break;
      *version = *static_cast<const int32_t*>(v);
    }
    if (kind != nullptr) {
      const void* k = VER_QueryValue(info, "ProductId", nullptr);
      if (k == nullptr) break;
      *kind = *static_cast<const int32_t*>(k);
    }
    ok = true;
  } while (false);
  VER_Close(info);
  return ok;
}

bool VER_IsEngineModule(const SysPath* path, int32_t* version, int32_t* kind, char* productName,
                        int32_t productNameSize) {
  std::string native;
  if (path == nullptr || PATH_ToNative(path, &native) != kSysOk) return false;
  return VER_IsEngineModuleNative(native.c_str(), version, kind, productName, productNameSize);
}
