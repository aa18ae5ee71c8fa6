// Installations of the suite known to the menu host: read from the "folders" section of
// the configuration file, checked on disk (an engine library identified by its version
// block, an "Adaptateurs" folder), one kept per product kind, preferred kind first.
#pragma once
#include <cstdint>
#include <string>

struct SysPath;

constexpr int32_t kMaxConfiguredInstallations = 64;
// The integration data block has room for this many; the best ones are kept.
constexpr int32_t kMaxKeptInstallations = 4;

inline constexpr const char kConfigFileName[] = "BrevoranConfig.ini";
inline constexpr const char kFoldersSection[] = "folders";
inline constexpr const char kAdaptersFolderName[] = "Adaptateurs";

struct InstallationRecord {
  int32_t kind;             // "ProductId" of the engine library
  SysPath* folder;          // owned
  SysPath* adaptersFolder;  // owned; NULL for kind 4
  SysPath* engineLibrary;   // owned
  int32_t version;          // "Version" of the engine library
  char productName[64];     // "ProductName" of the engine library (Windows-1252)
};

// The product name the menu host uses for a kind in its messages; NULL for other kinds.
const char* CFG_ProductNameOfKind(int32_t kind);

void CFG_FreeRecordPaths(InstallationRecord* record);
void CFG_FreeRecords(InstallationRecord* records, int32_t count);

// The path that follows "-if" among vector[1..count-1]; NULL when there is none, and when it is
// a POSIX path with a name that holds a backslash (CFG_ConfigArgRefused names it).
SysPath* CFG_ConfigPathFromArgs(int32_t count, char** vector);
// The start of the POSIX path that follows "-if" up to its first name holding a backslash,
// which the Windows-style paths would split ("/tmp/v\x" for "/tmp/v\x/BrevoranConfig.ini"):
// empty when there is none. *isFile tells whether that name is the file's own.
std::string CFG_ConfigArgRefused(int32_t count, char** vector, bool* isFile);
// "BrevoranConfig.ini" beside the program; NULL when the program path cannot be had.
SysPath* CFG_DefaultConfigPath();
// An entry of the section "folders" that names no folder: a POSIX path with a name holding a
// backslash, which the Windows-style paths would split and so lead to another folder.
struct FolderEntryRefusal {
  int32_t entry = -1;  // the first such entry, in file order; -1 when there is none
  std::string named;   // its path up to the end of that name ("/opt/v\x" for "/opt/v\x/Brevoran")
};
// Fills records[i] with the folder of entry i of the section "folders" (relative paths
// are taken from the configuration file's folder). A POSIX path keeps each of its names whole:
// one holding a backslash leaves its record empty and, when refused is given, is named there.
// Returns the number of entries read.
int32_t CFG_ReadInstallations(InstallationRecord* records, int32_t capacity,
                              const SysPath* configPath, FolderEntryRefusal* refused = nullptr);
// Keeps the valid records, the first of each kind, sorted best first, at most four; returns
// how many were kept and the index of the preferred one (-1 when none).
int32_t CFG_SelectInstallation(InstallationRecord* records, int32_t count, int32_t* selected);
// The size of the file-name buffer CFG_FindEngineFile fills.
constexpr int32_t kEngineFileNameSize = 256;
// kSysOk and the engine library's file name when the folder holds one; kSysFileNotFound
// otherwise (sys_error.h). The record's version, kind and product name receive the engine's
// values.
int32_t CFG_FindEngineFile(const SysPath* folder, char* fileName, InstallationRecord* record);
