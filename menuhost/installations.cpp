/*
 * Turns the "folders" section of the configuration file into installation records and chooses
 * among them. CFG_ReadInstallations gives records[i] the folder of entry i. CFG_SelectInstallation
 * then checks each record on disk, keeps the first of each kind, orders the records by KindRank,
 * trims them to kMaxKeptInstallations and picks the preferred one. Each record owns its three
 * paths: shifting the array moves that ownership, and RemoveRecord and CFG_FreeRecordPaths release
 * it. The configuration path comes from a "-if" argument, or lies beside the program.
 */
#include "menuhost/installations.h"

#include <algorithm>
#include <cstring>

#include "menuhost/ini_file.h"
#include "menuhost/program_file.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"
#include "platform/text/text_convert.h"
#include "platform/text/util_install_kinds.h"

namespace {

// Rank in the order of preference; kinds outside it come last, so that the sort has a
// strict order (the pairwise comparison calls them equal to every kind).
int KindRank(int32_t kind) {
  switch (kind) {
    case 0: return 0;
    case 2: return 1;
    case 1: return 2;
    case 4: return 3;
    default: return 4;
  }
}

// Frees the record at index and shifts the later records down one. Their pointers move with them,
// so the old last slot is zeroed; otherwise it and its copy would own the same paths. E.g. with
// count 3 and index 0, records 1 and 2 move to 0 and 1, count becomes 2, and slot 2 is cleared.
void RemoveRecord(InstallationRecord* records, int32_t* count, int32_t index) {
  CFG_FreeRecordPaths(&records[index]);
  for (int32_t i = index; i + 1 < *count; ++i) records[i] = records[i + 1];
  --*count;
  records[*count] = InstallationRecord{};
}

bool IsFolder(const SysPath* path) {
  SysFileInfo info{};
  return PATH_GetInfo(path, &info) == 0 && info.kind == kSysKindFolder;
}

SysPath* ChildPath(const SysPath* folder, const char* name) {
  SysPath* p = PATH_Clone(folder);
  if (p != nullptr && PATH_Append(p, name) != 0) {
    PATH_Free(p);
    return nullptr;
  }
  return p;
}

// Checks one record on disk and fills its engine library and adapters folder.
bool ValidateRecord(InstallationRecord* r) {
  // PATH_GetInfo without an info buffer serves only as an existence check.
  if (r->folder == nullptr || PATH_GetInfo(r->folder, nullptr) != 0) return false;
  // The block keeps the folder in 512 bytes of UTF-8; a folder that does not fit is refused
  // rather than cut.
  char folderText[512];
  if (PATH_ToUtf8(r->folder, folderText, sizeof folderText) != 0) return false;
  char fileName[kEngineFileNameSize];
  // Besides the file name, this fills the record's kind, version and product name, which the
  // selection relies on.
  if (CFG_FindEngineFile(r->folder, fileName, r) != kSysOk) return false;
  if (std::strlen(fileName) >= 64) return false;
  // If a later check fails, the paths already set stay in the record, and RemoveRecord frees them
  // when it drops the record.
  r->engineLibrary = ChildPath(r->folder, fileName);
  if (r->engineLibrary == nullptr) return false;
  // Kind 4 needs no adapters folder and leaves adaptersFolder null.
  if (r->kind != 4) {
    r->adaptersFolder = ChildPath(r->folder, kAdaptersFolderName);
    if (r->adaptersFolder == nullptr || !IsFolder(r->adaptersFolder)) return false;
  }
  return true;
}

}  // namespace

const char* CFG_ProductNameOfKind(int32_t kind) {
  switch (kind) {
    case 0: return "Scribane";
    case 2: return "Le Dazor Scribane";
    case 1: return "Ostrela";
    case 4: return "Verbo mage";
    default: return nullptr;
  }
}

void CFG_FreeRecordPaths(InstallationRecord* record) {
  if (record == nullptr) return;
  PATH_Free(record->folder);
  PATH_Free(record->adaptersFolder);
  PATH_Free(record->engineLibrary);
  // Clearing the pointers leaves the record holding no freed paths.
  record->folder = record->adaptersFolder = record->engineLibrary = nullptr;
}

void CFG_FreeRecords(InstallationRecord* records, int32_t count) {
  if (records == nullptr) return;
  for (int32_t i = count - 1; i >= 0; --i) CFG_FreeRecordPaths(&records[i]);
}

namespace {

// The UTF-8 text that follows "-if"; false when there is none.
bool ConfigArg(int32_t count, char** vector, std::string* text) {
  if (vector == nullptr) return false;
  // Searching starts at index 1, and "-if" must match exactly. The first "-if" decides: if nothing
  // follows it, there is no path, even when a later "-if" has one.
  for (int32_t i = 1; i < count; ++i) {
    if (vector[i] == nullptr || std::strcmp(vector[i], "-if") != 0) continue;
    if (i + 1 >= count || vector[i + 1] == nullptr) return false;
    char utf8[512];
    // The argument is read as Windows-1252, and it must fit in 512 bytes of UTF-8, or there is no
    // path.
    if (TXT_Cp1252ToUtf8(vector[i + 1], utf8, sizeof utf8) != 0) return false;
    *text = utf8;
    return true;
  }
  return false;
}

}  // namespace

SysPath* CFG_ConfigPathFromArgs(int32_t count, char** vector) {
  std::string text;
  if (!ConfigArg(count, vector, &text)) return nullptr;
  // A POSIX path keeps each of its names whole, or is refused.
  return text[0] == '/' ? PATH_FromNative(text.c_str()) : PATH_FromUtf8(text.c_str());
}

std::string CFG_ConfigArgRefused(int32_t count, char** vector, bool* isFile) {
  std::string text;
  *isFile = false;
  // Only POSIX text ('/' first) can be refused. isFile is set when the named prefix is the whole
  // argument, i.e. the backslash lies in the last name. A backslash in a folder name gives only
  // the prefix up to that name, and false.
  if (!ConfigArg(count, vector, &text) || text[0] != '/') return std::string();
  const std::string named = PATH_NativeNameWithBackslash(text);
  *isFile = !named.empty() && named.size() == text.size();
  return named;
}

SysPath* CFG_DefaultConfigPath() {
  const SysPath* program = MENU_ProgramPath();
  if (program == nullptr) return nullptr;
  // Works on a clone, so removing the last name does not alter the program path itself.
  SysPath* p = PATH_Clone(program);
  if (p == nullptr) return nullptr;
  if (PATH_RemoveLast(p) != 0 || PATH_Append(p, kConfigFileName) != 0) {
    PATH_Free(p);
    return nullptr;
  }
  return p;
}

int32_t CFG_ReadInstallations(InstallationRecord* records, int32_t capacity,
                              const SysPath* configPath, FolderEntryRefusal* refused) {
  if (records == nullptr || capacity <= 0) return 0;
  // Each slot up to capacity is overwritten without freeing what it held, so callers free records
  // before reading again. After this, even the early returns leave the records defined.
  for (int32_t i = 0; i < capacity; ++i) records[i] = InstallationRecord{};
  if (configPath == nullptr) return 0;
  SysPath* base = PATH_Clone(configPath);
  if (base == nullptr) return 0;
  // A missing file gives a null ini, and INI_FindSection then gives null, so nothing is read.
  IniFile* ini = INI_ReadFile(configPath);
  IniSection* section = INI_FindSection(ini, kFoldersSection);
  int32_t read = 0;
  // base becomes the configuration file's folder, against which relative entries are resolved.
  if (section != nullptr && PATH_RemoveLast(base) == 0) {
    int32_t n = std::min(INI_KeyCount(section), capacity);
    // read counts every entry up to capacity, including empty or refused ones, because continue
    // still runs ++read, so record i always matches entry i. E.g. 70 entries with capacity 64
    // return 64.
    for (int32_t i = 0; i < n; ++i, ++read) {
      const char* value = INI_KeyValue(INI_KeyAt(section, i));
      if (value == nullptr || value[0] == '\0') continue;
      char utf8[1024];
      if (TXT_Cp1252ToUtf8(value, utf8, sizeof utf8) != 0) continue;
      // A POSIX path keeps each of its names whole, or is refused.
      SysPath* relative = utf8[0] == '/' ? PATH_FromNative(utf8) : PATH_FromUtf8(utf8);
      // Only the first refused entry is noted, and only when PATH_NativeNameWithBackslash names
      // something. Other entries without a path are skipped.
      if (relative == nullptr && utf8[0] == '/' && refused != nullptr && refused->entry < 0) {
        refused->named = PATH_NativeNameWithBackslash(utf8);
        if (!refused->named.empty()) refused->entry = i;
      }
      if (relative == nullptr) continue;
      records[i].folder = PATH_Combine(relative, base);
      PATH_Free(relative);
    }
  }
  INI_Free(ini);
  PATH_Free(base);
  return read;
}

int32_t CFG_SelectInstallation(InstallationRecord* records, int32_t count, int32_t* selected) {
  if (selected != nullptr) *selected = -1;
  if (records == nullptr || count <= 0) return 0;
  // i advances only when the record stays, since a removal shifts the next record into slot i.
  for (int32_t i = 0; i < count;) {
    if (ValidateRecord(&records[i])) {
      ++i;
    } else {
      RemoveRecord(records, &count, i);
    }
  }
  // Runs after validation, so an invalid first entry of a kind cannot hide a valid later one. The
  // earliest valid entry of each kind stays.
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = i + 1; j < count;) {
      if (records[j].kind == records[i].kind) {
        RemoveRecord(records, &count, j);
      } else {
        ++j;
      }
    }
  }
  // A stable sort with a strict ranking: kinds outside the order go last, in file order.
  std::stable_sort(records, records + count,
                   [](const InstallationRecord& a, const InstallationRecord& b) {
                     return KindRank(a.kind) < KindRank(b.kind);
                   });
  while (count > kMaxKeptInstallations) RemoveRecord(records, &count, count - 1);
  if (count == 0) return 0;
  int32_t pick = 0;
  // Picks the record that INTEG_CompareInstallKinds ranks highest; on a tie, the earlier record
  // stays.
  for (int32_t i = 1; i < count; ++i) {
    if (INTEG_CompareInstallKinds(records[i].kind, records[pick].kind) > 0) pick = i;
  }
  if (selected != nullptr) *selected = pick;
  return count;
}
