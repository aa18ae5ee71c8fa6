// The network administration module as the loader sees it: the record its entry "nlad" is
// handed, the entry's form, the version-block names that tell the administration module and
// the engine apart, and the answers of "nlad" the loader reports. Shared by the loader and the
// administration module's stand-in.
#pragma once
#include <cstddef>
#include <cstdint>

// The record the scan fills and hands to the administration module's entry "nlad".
// In-process only: native pointers; size holds sizeof(LoaderRecord).
struct LoaderRecord {
  int32_t size;            // sizeof(LoaderRecord), set by the caller
  int32_t kind;            // 15 from the menu host
  int32_t adminResult;     // cleared by the scan
  void* adminModule;       // module handle of the loaded administration module, or null
  void* hostData;          // the caller's host data (its EngineRecord)
  char* engineName;        // buffer for the engine's file name, or null: no engine search
  uint32_t engineVersion;  // packed file version of the engine
  char stagedName[256];    // module with a staged update, written with the answer 1239
};

static_assert(offsetof(LoaderRecord, adminModule) == 16 &&
              offsetof(LoaderRecord, engineName) == 32 &&
              offsetof(LoaderRecord, engineVersion) == 40 &&
              offsetof(LoaderRecord, stagedName) == 44 && sizeof(LoaderRecord) == 304);

// The administration module's entry; its answer is read as 16 bits.
using NladEntry = int32_t (*)(LoaderRecord* record);

inline constexpr char kAdminInternalName[] = "Scribane/Administrateur";
inline constexpr char kEngineInternalName[] = "BrevMoteur";
// Answers of the administration module that the scan reports (Windows error numbers).
inline constexpr int32_t kAdminNoNetworkPath = 1203;        // the scan fails
inline constexpr int32_t kAdminInvalidPasswordName = 1216;  // the scan fails
inline constexpr int32_t kAdminRequestAborted = 1235;       // the scan fails
inline constexpr int32_t kAdminStagedUpdate = 1239;
