// The records the integrator fills: its own record, and the installation table built from
// installation records.
#include <cstdlib>
#include <cstring>

#include "menuhost/installations.h"
#include "menuhost/integrator.h"
#include "menuhost/program_file.h"
#include "platform/system/sys_path.h"
#include "platform/text/text_convert.h"

namespace {

// Appended to the program's folder to make the configuration path, so folder F becomes
// F\dummy.ini; sizeof counts its terminator as well.
constexpr char kDummyIni[] = "\\dummy.ini";

// A C-heap copy of a NUL-terminated text, or NULL when malloc fails, which the callers report as a
// memory shortage.
char* Duplicate(const char* text) {
  size_t len = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(len + 1));
  if (copy != nullptr) std::memcpy(copy, text, len + 1);
  return copy;
}

// The path as Windows-1252 text with a trailing backslash; "\" for a NULL path.
char* FolderText(const SysPath* path) {
  // Left empty for a NULL path, so the result is then just "\"; a path that cannot be converted
  // into 512 bytes gives NULL.
  char utf8[512] = "";
  if (path != nullptr && PATH_ToUtf8(path, utf8, sizeof utf8) != 0) return nullptr;
  size_t len = std::strlen(utf8);
  // Sized from the UTF-8 length plus two bytes, for the backslash added below and the terminator;
  // the Windows-1252 text is written into this block.
  char* text = static_cast<char*>(std::malloc(len + 2));
  if (text == nullptr) return nullptr;
  if (TXT_Utf8ToCp1252(utf8, text) != 0) {
    std::free(text);
    return nullptr;
  }
  // Measured again because the Windows-1252 text can be shorter than the UTF-8 text it came from.
  len = std::strlen(text);
  text[len] = '\\';
  text[len + 1] = '\0';
  return text;
}

// The program's folder as Windows-1252 text; false when it cannot be had.
bool ProgramFolderText(char* out, size_t size) {
  char ansi[512];
  // Zero from MENU_GetModuleFileName means the program's file name could not be had.
  if (MENU_GetModuleFileName(ansi, sizeof ansi) == 0) return false;
  char utf8[1024];
  if (TXT_Cp1252ToUtf8(ansi, utf8, sizeof utf8) != 0) return false;
  SysPath* path = PATH_FromUtf8(utf8);
  if (path == nullptr) return false;
  // Removing the last element turns the program's file name into its folder.
  bool ok = PATH_RemoveLast(path) == 0 && PATH_ToUtf8(path, utf8, sizeof utf8) == 0;
  PATH_Free(path);
  // The conversion back to Windows-1252 runs in place; a text that would not fit out with its
  // terminator is refused, not cut.
  if (!ok || TXT_Utf8ToCp1252(utf8, utf8) != 0 || std::strlen(utf8) >= size) return false;
  std::strcpy(out, utf8);
  return true;
}

}  // namespace

// Reset first, so text24 and text28 stay NULL and configPath stays NULL unless it is built below,
// which the fallback at the end relies on.
int32_t INTEG_BuildIntegratorRecord(IntegratorRecord* record) {
  *record = IntegratorRecord{};
  record->version = kIntegratorRecordVersion;
  record->flags = kIntegratorFlags;
  record->request = &GetIntegratorData;
  record->integratorWindow = 0;
  char folder[1024];
  if (ProgramFolderText(folder, sizeof folder)) {
    size_t len = std::strlen(folder);
    // Folder, "\dummy.ini" and the terminator.
    record->configPath = static_cast<char*>(std::malloc(len + sizeof kDummyIni));
    if (record->configPath != nullptr) {
      std::memcpy(record->configPath, folder, len);
      std::memcpy(record->configPath + len, kDummyIni, sizeof kDummyIni);
    }
  }
  // A one-byte empty string when the folder or memory is missing, so configPath is NULL only if
  // this calloc fails too.
  if (record->configPath == nullptr) record->configPath = static_cast<char*>(std::calloc(1, 1));
  return kIntegRecordBuilt;
}

// Only the three strings are freed; the record belongs to the caller, and a NULL record is
// ignored.
void INTEG_FreeIntegratorRecord(IntegratorRecord* record) {
  if (record == nullptr) return;
  std::free(record->configPath);
  std::free(record->text24);
  std::free(record->text28);
  // Cleared so that freeing the same record twice does nothing more.
  record->configPath = record->text24 = record->text28 = nullptr;
}

int32_t INTEG_BuildInstallationInfo(const InstallationRecord* records, int32_t count,
                                    InstallationInfo* table) {
  for (int32_t i = 0; i < count; ++i) {
    const InstallationRecord& r = records[i];
    InstallationInfo& e = table[i];
    // Each entry is cleared before it is filled, so on kIntegRecordNoMemory the entries up to the
    // failing one hold only valid blocks or NULL.
    e = InstallationInfo{};
    e.kind = r.kind;
    e.folder = FolderText(r.folder);
    e.adaptersFolder = FolderText(r.adaptersFolder);
    // productName need not be terminated; the extra zero byte makes it a C string even when the
    // field is full.
    char name[sizeof r.productName + 1] = {};
    std::memcpy(name, r.productName, sizeof r.productName);
    e.productName = Duplicate(name);
    // A second, separate copy, so each of the two pointers can be freed on its own.
    e.productName2 = Duplicate(name);
    // Checked only after all four are attempted: every block obtained is already in the entry,
    // where the free function finds it.
    if (e.folder == nullptr || e.adaptersFolder == nullptr || e.productName == nullptr ||
        e.productName2 == nullptr)
      return kIntegRecordNoMemory;
  }
  return kIntegRecordBuilt;
}

void INTEG_FreeInstallationInfo(int32_t count, InstallationInfo* table) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    std::free(table[i].folder);
    std::free(table[i].adaptersFolder);
    std::free(table[i].productName);
    std::free(table[i].productName2);
    std::free(table[i].reserved24);
    // Zeroed so that a later free or reuse of the table finds no stale pointers.
    table[i] = InstallationInfo{};
  }
}
