// Versions of files and of the engine, the search for the engine DLL (also a newer one
// staged in another installation's update folder), and the gate that tells which engine
// features the loaded engine offers. Paths are Windows-1252 texts of the system's path model.
// User-interface thread.
#pragma once
#include <cstdint>

#include "interfaces/admin_module.h"

struct InstallationInfo;
struct SysLibrary;

inline constexpr uint32_t kFeatureVersionQuery = 0x80000000u;
inline constexpr uint32_t kNoEngineVersion = 0xFFFFFFFFu;

// Results of ADAPT_FindEngineDll.
enum EngineDllResult : int32_t {
  kEngineDllLoaded = 0,
  kEngineDllNotFound = 1,
  kEngineDllNotLoadable = 2,
};

// Packed versions: major << 24 | minor << 16 | build.
inline constexpr uint32_t PackVersion(uint32_t major, uint32_t minor, uint32_t build) {
  return major << 24 | minor << 16 | build;
}

// "4.83", "4.8" (minor 80), "3.04", "4.01.0001"; answers the length. buffer: 32 bytes.
int32_t ADAPT_FormatVersion(char* buffer, uint32_t packed);
// From a file's fixed version information; 0 when it has none.
uint32_t ADAPT_GetFileVersion(const char* fileName);
// Major and minor from the file version, build from the product version; the module's own
// file when module is not NULL, else fileName.
uint32_t ADAPT_GetModuleVersion(void* module, const char* fileName);
// 1 when the file's French InternalName was copied (cut to size - 1 bytes).
int32_t ADAPT_ReadInternalName(const char* fileName, char* buffer, int32_t size);
// Loads the DLL named by path, or with a path ending in a backslash the first "*.dll" of
// that folder (in name order) whose InternalName is "BrevMoteur".
int32_t ADAPT_FindEngineDll(const char* path, SysLibrary** out);
// 1 when another compatible installation's "updt\p<kind>\" folder holds engineName with a
// strictly higher version than the current one; outFolder (260 bytes) gets that folder.
int32_t ADAPT_FindNewerEngine(const InstallationInfo* table, int32_t count, int32_t selected,
                              int32_t flag, const char* folder, const char* engineName,
                              uint32_t engineVersion, char* outFolder, const char* engineNameBuffer,
                              void* unused);
// Feature test (1 available, 0 not), or with kFeatureVersionQuery the minimum version of the
// feature for the installation kind. Before the engine is noted: 0, and kNoEngineVersion.
uint32_t ADAPT_EngineFeatureGate(uint32_t feature);
// Notes the loaded engine DLL (reads its version once for the process) and the kind.
void ADAPT_NoteEngineLoaded(SysLibrary* engine, int32_t installKind);
// The minimum version of a feature for an installation kind (0 for unknown kinds).
uint32_t ADAPT_FeatureMinimum(int32_t kind, uint32_t feature);
// Forgets the gate's cache (tests: the cache lives for the process otherwise).
void ADAPT_ResetFeatureGate();
