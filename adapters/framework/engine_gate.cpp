/*
 * Reads version numbers out of the fixed version information of files and loaded modules, and
 * packs them as major << 24 | minor << 16 | build. It finds and loads the engine DLL, either from
 * a named file or by scanning a folder, and it looks in other compatible installations' update
 * folders for a copy of the engine with a higher version. A single process-wide cache answers
 * feature tests. ADAPT_NoteEngineLoaded fills that cache, ADAPT_EngineFeatureGate reads it, and
 * ADAPT_ResetFeatureGate empties it.
 */
#include "adapters/framework/engine_gate.h"

#include <strings.h>
#include <cstdio>

#include <cstring>
#include <string>

#include "interfaces/engine_records.h"
#include "platform/loader/module_loader.h"
#include "platform/loader/version_block.h"
#include "platform/system/sys_library.h"
#include "platform/system/sys_module_name.h"
#include "platform/system/sys_path.h"
#include "platform/text/text_convert.h"
#include "platform/text/util_install_kinds.h"

namespace {

// This limit bounds the update folder that ADAPT_FindNewerEngine builds, so the result plus its
// terminator fits in a 260-byte outFolder.
constexpr int32_t kPathLimit = 260;
constexpr int kFeatureCount = 8;

// Minimum engine version per installation kind and feature.
struct KindFeatures {
  int32_t kind;
  uint32_t minimum[kFeatureCount];
};
// There is one row per installation kind, and kinds without a row (3, for example) get 0 from
// ADAPT_FeatureMinimum. Minimums compare as packed numbers, so the major part dominates:
// PackVersion(3, 4, 0) is greater than PackVersion(2, 90, 0).
constexpr KindFeatures kFeatureTable[] = {
    {0,
     {PackVersion(2, 90, 0), PackVersion(3, 4, 0), PackVersion(3, 11, 0), PackVersion(4, 1, 1),
      PackVersion(4, 80, 0), PackVersion(4, 80, 0), PackVersion(4, 80, 0), PackVersion(4, 83, 0)}},
    {1,
     {PackVersion(3, 30, 0), PackVersion(3, 30, 0), PackVersion(3, 30, 0), PackVersion(3, 30, 0),
      PackVersion(2, 30, 0), PackVersion(2, 30, 0), PackVersion(3, 30, 0), PackVersion(3, 30, 0)}},
    {2,
     {0, 0, 0, 0, PackVersion(2, 60, 0), PackVersion(2, 60, 0), PackVersion(2, 60, 0),
      PackVersion(2, 63, 0)}},
    {4,
     {PackVersion(1, 0, 0), PackVersion(1, 0, 0), PackVersion(1, 0, 0), PackVersion(1, 0, 0),
      PackVersion(1, 0, 0), PackVersion(1, 0, 0), PackVersion(1, 0, 0), PackVersion(1, 0, 0)}},
};

// engineKnown and engineVersion are set only by the first ADAPT_NoteEngineLoaded after a reset,
// while kind is overwritten on every note. bits is filled on the first non-query feature test and
// then kept until ADAPT_ResetFeatureGate.
struct FeatureCache {
  bool engineKnown = false;
  uint32_t engineVersion = 0;
  int32_t kind = -1;
  bool computed = false;
  uint32_t bits = 0;
};
FeatureCache g_gate;

// Each Windows-1252 byte becomes at most three UTF-8 bytes, which sets the buffer size. Returns
// null for a null or empty text or a failed conversion, and otherwise a path the caller must free.
SysPath* PathOfAnsi(const char* ansi) {
  if (ansi == nullptr || ansi[0] == 0) return nullptr;
  std::string utf8(std::strlen(ansi) * 3 + 1, '\0');
  if (TXT_Cp1252ToUtf8(ansi, utf8.data(), static_cast<int32_t>(utf8.size())) != 0) return nullptr;
  return PATH_FromUtf8(utf8.c_str());
}

// The 52 bytes of fixed information: file version at 8 (high half) and 12 (low half),
// product version at 16 and 20, little-endian.
bool FixedInfo(SysPath* path, uint32_t words[6]) {
  // Takes ownership of path and frees it itself, so callers pass a fresh path and never free it. A
  // null path simply fails.
  if (path == nullptr) return false;
  VersionInfo* info = VER_Open(path);
  PATH_Free(path);
  if (info == nullptr) return false;
  uint32_t length = 0;
  const auto* fixed = static_cast<const uint8_t*>(VER_QueryValue(info, "\\", &length));
  // All six words read need 24 bytes; on failure words is left unwritten.
  bool ok = fixed != nullptr && length >= 24;
  for (int i = 0; ok && i < 6; ++i) {
    const uint8_t* p = fixed + i * 4;
    words[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  VER_Close(info);
  return ok;
}

bool IsFolder(const std::string& ansi) {
  int32_t isFolder = 0;
  return LDR_FileExists(ansi.c_str(), &isFolder) == 1 && isFolder == 1;
}

}  // namespace

int32_t ADAPT_FormatVersion(char* buffer, uint32_t packed) {
  // Example: minor 80 prints "8", minor 83 prints "83", minor 4 prints "04" and minor 0 prints
  // "0". The build is padded to at least four digits. The returned length is the sum of the
  // snprintf results.
  const unsigned major = packed >> 24;
  const unsigned minor = (packed >> 16) & 0xFF;
  const unsigned build = packed & 0xFFFF;
  int n = std::snprintf(buffer, 32, "%u.", major);
  if (minor % 10 != 0) {
    n += std::snprintf(buffer + n, 32 - n, "%02u", minor);
  } else {
    n += std::snprintf(buffer + n, 32 - n, "%u", minor / 10);
  }
  if (build != 0) n += std::snprintf(buffer + n, 32 - n, ".%04u", build);
  return n;
}

uint32_t ADAPT_GetFileVersion(const char* fileName) {
  uint32_t w[6];
  if (!FixedInfo(PathOfAnsi(fileName), w)) return 0;
  // w[2] holds the file version's first two parts (major in the upper 16 bits, minor in the lower)
  // and w[3] >> 16 holds its third part. Major and minor are cut to 8 bits, so a 4.83.0 file packs
  // to PackVersion(4, 83, 0).
  const uint32_t major = w[2] >> 16, minor = w[2] & 0xFFFF, build = w[3] >> 16;
  return (major & 0xFF) << 24 | (minor & 0xFF) << 16 | build;
}

uint32_t ADAPT_GetModuleVersion(void* module, const char* fileName) {
  // The path comes from the loaded module when one is given, otherwise from the file name;
  // FixedInfo frees it either way.
  SysPath* path = module != nullptr ? DLIB_GetModulePath(module) : PathOfAnsi(fileName);
  uint32_t w[6];
  if (!FixedInfo(path, w)) return 0;
  const uint32_t major = w[2] >> 16, minor = w[2] & 0xFFFF;
  // For minors below 256 this equals major << 24 | minor << 16. The build is the upper half of the
  // product version's low word (offset 20), so the engine fixture gives PackVersion(4, 83, 7).
  const uint32_t high = ((major << 8) + minor) & 0xFFFF;
  return high << 16 | w[5] >> 16;
}

int32_t ADAPT_ReadInternalName(const char* fileName, char* buffer, int32_t size) {
  if (fileName == nullptr || buffer == nullptr || size <= 0) return 0;
  return LDR_GetInternalName(fileName, buffer, size, nullptr) == 1 ? 1 : 0;
}

int32_t ADAPT_FindEngineDll(const char* path, SysLibrary** out) {
  // out is checked and then cleared first, so every failure leaves it null.
  if (out == nullptr) return kEngineDllNotFound;
  *out = nullptr;
  if (path == nullptr || path[0] == 0) return kEngineDllNotFound;
  const size_t length = std::strlen(path);
  std::string file;
  // A path without a trailing backslash is loaded as given, with no internal-name check; a file
  // that is not a library gives kEngineDllNotLoadable.
  if (path[length - 1] != '\\') {
    file = path;
  } else {
    SysPath* folder = PathOfAnsi(path);
    SysNameList* names = nullptr;
    const int32_t listed = PATH_ListDirectory(folder, &names, nullptr, nullptr);
    PATH_Free(folder);
    if (listed != kSysOk) return kEngineDllNotFound;
    // The file.empty() test stops the scan at the first match, in the order the listing returns.
    for (int32_t i = 0; i < SYS_NameListCount(names) && file.empty(); ++i) {
      const char* utf8 = SYS_NameListItem(names, i);
      const size_t n = std::strlen(utf8);
      if (n < 4 || strcasecmp(utf8 + n - 4, ".dll") != 0) continue;
      std::string ansi(n + 1, '\0');
      // Names that do not convert to Windows-1252 are skipped, because candidates are built by
      // ANSI concatenation.
      if (TXT_Utf8ToCp1252Z(utf8, ansi.data(), static_cast<int32_t>(ansi.size())) != 0) continue;
      const std::string candidate = std::string(path) + ansi.c_str();
      if (LDR_IsWin32Image(candidate.c_str()) != 1) continue;
      char name[64];
      // The internal name is read into 64 bytes and must match kEngineInternalName exactly.
      if (LDR_GetInternalName(candidate.c_str(), name, sizeof name, nullptr) == 1 &&
          std::strcmp(name, kEngineInternalName) == 0) {
        file = candidate;
      }
    }
    // The list is freed on both paths after a successful listing.
    SYS_NameListFree(names);
    if (file.empty()) return kEngineDllNotFound;
  }
  SysPath* target = PathOfAnsi(file.c_str());
  *out = DLIB_Load(target);
  PATH_Free(target);
  return *out != nullptr ? kEngineDllLoaded : kEngineDllNotLoadable;
}

int32_t ADAPT_FindNewerEngine(const InstallationInfo* table, int32_t count, int32_t selected,
                              int32_t flag, const char* folder, const char* engineName,
                              uint32_t engineVersion, char* outFolder, const char* engineNameBuffer,
                              void*) {
  // flag must be 0, and engineNameBuffer must only be non-empty.
  if (table == nullptr || selected < 0 || selected >= count || flag != 0 || engineName == nullptr ||
      engineName[0] == 0 || engineNameBuffer == nullptr || engineNameBuffer[0] == 0) {
    return 0;
  }
  const int32_t kind = table[selected].kind;
  uint32_t current = engineVersion;
  // The version is read from folder + engineName only when the caller passes 0. A file without
  // version information still gives 0 and ends the search.
  if (current == 0 && folder != nullptr) {
    current = ADAPT_GetFileVersion((std::string(folder) + engineName).c_str());
  }
  if (current == 0) return 0;
  uint32_t best = current;
  std::string bestFolder;
  for (int32_t i = 0; i < count; ++i) {
    if (i == selected || table[i].folder == nullptr) continue;
    if (!INTEG_IsKindCompatible(kind, table[i].kind)) continue;
    std::string update = table[i].folder;
    if (update.empty() || update.back() != '\\') update.push_back('\\');
    bool ok = true;
    for (const std::string& part : {std::string("updt"), "p" + std::to_string(kind)}) {
      if (update.size() + part.size() + 1 >= static_cast<size_t>(kPathLimit) ||
          !IsFolder(update + part)) {
        ok = false;
        break;
      }
      update += part + "\\";
    }
    if (!ok) continue;
    const uint32_t candidate = ADAPT_GetFileVersion((update + engineName).c_str());
    // The test is strictly greater and best starts at the current version, so a version that is
    // only equal never wins, and the earlier of two equal candidates is kept.
    if (candidate > best) {
      best = candidate;
      bestFolder = update;
    }
  }
  if (bestFolder.empty() || outFolder == nullptr) return 0;
  // The length checks above keep bestFolder plus its terminator within 260 bytes.
  std::memcpy(outFolder, bestFolder.c_str(), bestFolder.size() + 1);
  return 1;
}

uint32_t ADAPT_FeatureMinimum(int32_t kind, uint32_t feature) {
  for (const KindFeatures& k : kFeatureTable) {
    if (k.kind == kind) return feature < kFeatureCount ? k.minimum[feature] : 0;
  }
  return 0;
}

void ADAPT_NoteEngineLoaded(SysLibrary* engine, int32_t installKind) {
  // kind changes on every note, but the version is read only once per reset, so a later engine
  // leaves engineVersion as it was.
  g_gate.kind = installKind;
  if (g_gate.engineKnown) return;
  g_gate.engineKnown = true;
  g_gate.engineVersion = ADAPT_GetModuleVersion(DLIB_GetHandle(engine), nullptr);
}

void ADAPT_ResetFeatureGate() { g_gate = FeatureCache(); }

uint32_t ADAPT_EngineFeatureGate(uint32_t feature) {
  const bool query = (feature & kFeatureVersionQuery) != 0;
  if (!g_gate.engineKnown) return query ? kNoEngineVersion : 0;
  // A query strips the flag and answers the table for the current kind; it neither reads nor fills
  // bits.
  if (query) return ADAPT_FeatureMinimum(g_gate.kind, feature & ~kFeatureVersionQuery);
  // Bits are computed once for the kind and version of that moment. A later note with another kind
  // does not recompute them until ADAPT_ResetFeatureGate.
  if (!g_gate.computed) {
    bool known = false;
    for (const KindFeatures& k : kFeatureTable) known = known || k.kind == g_gate.kind;
    for (uint32_t f = 0; known && f < kFeatureCount; ++f) {
      // Example: kind 0 with engine 3.4.0 passes features 0 (2.90) and 1 (3.4) only, giving bits
      // 0x03. A kind missing from the table leaves known false and bits 0.
      if ((g_gate.kind == 2 && f < 4) ||
          ADAPT_FeatureMinimum(g_gate.kind, f) <= g_gate.engineVersion) {
        g_gate.bits |= 1u << f;
      }
    }
    g_gate.computed = true;
  }
  // The feature number is taken modulo 32, so 33 tests bit 1 and features 8 to 31 always answer 0.
  return (g_gate.bits >> (feature % 32)) & 1;
}
