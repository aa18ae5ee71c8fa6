// Module loader and staged updates. An installation folder holds its modules as "*.dll"
// files; which one is the proofreading engine and which the network administration module is
// told by the InternalName of each file's French version block, not by the file name. The
// scan loads and calls the administration module and remembers the engine's file name and
// version. A module that cannot be replaced while in use is staged in the folder
// "rmv_dir.adm" beside its destination (with a ".trg" companion holding its final name in the
// OEM code page when that differs) and moved into place at the next start.
//
// Paths are ANSI (Windows-1252) byte strings in the system's path model; they are converted
// for the file functions by the file-name helpers and mapped onto the POSIX tree at
// the OS boundary. Called from one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interfaces/admin_module.h"
#include "platform/system/sys_error.h"

inline constexpr char kStagingFolderName[] = "rmv_dir.adm";
inline constexpr char kCompanionSuffix[] = ".trg";

// The staging functions answer Windows error codes (SysWinError); these are the ones they give
// besides those of failed system calls.
inline constexpr int32_t kLdrOk = kWinSuccess;
inline constexpr int32_t kLdrFileNotFound = kWinFileNotFound;
inline constexpr int32_t kLdrBadPathName = kWinBadPathName;
inline constexpr int32_t kLdrInvalidCompanion = kWinFileCorrupt;

// Results of LDR_FindModules (besides -4 for a NULL argument).
enum LdrFindResult : int32_t {
  kLdrFindOk = 0,
  kLdrAdminNotLoaded = -1,  // the administration module was found but could not be loaded
};

// Results of LDR_ScanModules (16-bit).
enum LdrScanResult : int16_t {
  kLdrScanOk = 0,
  kLdrScanFailed = -1,
  kLdrScanStagedUpdate = kAdminStagedUpdate,  // apply the staged module, then scan again
};

// LDR_StagingFolderFor's answer when the folder does not fit (else the length written).
inline constexpr int32_t kLdrNoRoom = -1;

// 1 when the file is an ELF shared object or program of this machine's class and
// architecture (the loadable modules of this system), else 0.
int32_t LDR_IsWin32Image(const char* file);
// The InternalName of the French block (040C04E4), cut to size - 1 bytes and terminated;
// *version (when given) the packed file version ((major * 256 + minor) << 16 | third
// number). 1 when the name exists, else 0.
int32_t LDR_GetInternalName(const char* file, char* name, int32_t size, uint32_t* version);
// Scans folder (ending in a backslash) for files matching "*" + suffix. engineNameSize is
// the size of record->engineName; an engine whose file name does not fit is skipped.
// 0, or -1 when the administration module was found but could not be loaded.
int32_t LDR_FindModules(const char* folder, const char* suffix, LoaderRecord* record,
                        int32_t engineNameSize);
// LDR_FindModules with ".dll", then the administration module's "nlad" with the record.
// 0; -1 (scan failed, or the module answered 1203, 1216 or 1235); 1239 (staged update).
int16_t LDR_ScanModules(const char* folder, LoaderRecord* record, int32_t engineNameSize);
// The last answer of the administration module.
int32_t LDR_GetAdminResult();
// Frees the administration module the last scan loaded, if any.
void LDR_FreeScannedModule();
// Scans folder without the engine search and answers the administration module's handle
// (null when there is none); its entry is not called.
void* LDR_FindAdminModule(const char* folder);
// The same for the folder named by a global atom (the engine hands folders over this way).
void* LDR_FindAdminModuleByAtom(uint16_t atom);

// Copies source into the staging folder of destFolder, with a companion when finalName
// differs (without regard to case) from the source's file name. Windows error code.
int32_t LDR_StageFile(const char* destFolder, const char* source, const char* finalName,
                      int32_t overwrite);
// Moves the staged copy of name into place. Windows error code.
int32_t LDR_ApplyStagedFile(const char* destFolder, const char* name, int32_t forceCleanup);
// 1 when a component of path is "rmv_dir.adm" (any case); *isFolder 1 when that component
// ends the path. Paths longer than 259 characters give 0.
int32_t LDR_InStagingFolder(const char* path, int32_t* isFolder);
// The staging folder of folder into output (size bytes): the folder itself when it is one,
// empty when it lies inside one or is empty, else folder + "\rmv_dir.adm". Answers the
// length written, or -1 when it does not fit (output then empty).
int32_t LDR_StagingFolderFor(const char* folder, char* output, int32_t size);
// 1 for "X:\..." or "\\server..." (third character not a backslash).
int32_t LDR_IsAbsolutePath(const char* path);
// 1 when the path exists (*isFolder tells whether it is a folder), else 0.
int32_t LDR_FileExists(const char* path, int32_t* isFolder);
