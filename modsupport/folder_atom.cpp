#include "modsupport/folder_atom.h"

#include <string>

#include "platform/text/text_convert.h"
#include "standins/winsys/atom_table.h"

namespace {

// Widths of the intermediate texts, terminators included.
constexpr int32_t kUnits = 512;
constexpr int32_t kBytes = 512;

bool PathOk(const SysPath* path) { return path != nullptr && SysTagOk(path->version); }

// The atom name of a folder: its text and a backslash. A drive or network root already
// ends with its backslash and is taken as it is, so that its atom names the root itself.
std::u16string FolderName(const SysPath* folder) {
  std::u16string name(folder->path, static_cast<size_t>(folder->length));
  if (name.empty() || name.back() != u'\\') name.push_back(u'\\');
  return name;
}

// The folder text of an atom into `units`; its length, or -1 for an unknown atom. Integer
// atoms name no folder.
int32_t AtomText(FolderAtom atom, char16_t* units) {
  if (atom < winsys::kFirstStringAtom) return -1;
  unsigned n = winsys::GetAtomName(atom, units, winsys::kMaxAtomName + 1);
  return n == 0 ? -1 : static_cast<int32_t>(n);
}

SysPath* PathFromUnits(const char16_t* units) {
  char utf8[kBytes];
  if (TXT_Utf16ToUtf8Z(units, utf8, kBytes) != kTxtDone) return nullptr;
  return PATH_FromUtf8(utf8);
}

}  // namespace

int32_t ATOM_FromPath(const SysPath* path, FolderAtom* atom) {
  if (atom != nullptr) *atom = 0;
  if (path == nullptr || atom == nullptr) return kSysIllegalArgument;
  if (!PathOk(path)) return kSysIncompatibleVersion;
  FolderAtom added = winsys::AddAtom(FolderName(path).c_str());
  if (added == 0) return kSysUnknown;
  *atom = added;
  return kSysOk;
}

SysPath* ATOM_ToPath(const FolderAtom* atom) {
  if (atom == nullptr) return nullptr;
  char16_t units[kUnits];
  if (AtomText(*atom, units) < 0) return nullptr;
  return PathFromUnits(units);
}

int32_t ATOM_FromFilePath(const SysPath* file, FolderAtom* atom, char* buffer, int32_t size) {
  if (atom != nullptr) *atom = 0;
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  if (file == nullptr || atom == nullptr || buffer == nullptr || size <= 0) {
    return kSysIllegalArgument;
  }
  if (!PathOk(file)) return kSysIncompatibleVersion;
  SysPath* folder = PATH_Clone(file);
  if (folder == nullptr) return kSysNoMemory;
  // A bare root has no file name to split off.
  if (PATH_RemoveLast(folder) != kSysOk) {
    PATH_Free(folder);
    return kSysIllegalArgument;
  }
  std::u16string name = FolderName(folder);
  int32_t n = folder->length;
  // The file name follows the folder and its backslash (a root's backslash is its own).
  int32_t nameStart = n > 0 && folder->path[n - 1] == u'\\' ? n : n + 1;
  PATH_Free(folder);
  FolderAtom added = winsys::AddAtom(name.c_str());
  if (added == 0) return kSysUnknown;
  *atom = added;
  if (nameStart > file->length) nameStart = file->length;
  if (TXT_Utf16ToCp1252Z(file->path + nameStart, buffer, size) != kTxtDone) {
    buffer[0] = '\0';
    return kSysBufferTooSmall;
  }
  return kSysOk;
}

SysPath* ATOM_ToFilePath(const FolderAtom* atom, const char* fileName) {
  if (atom == nullptr || fileName == nullptr) return nullptr;
  char16_t units[kUnits];
  int32_t n = AtomText(*atom, units);
  if (n < 0) return nullptr;
  if (TXT_Cp1252ToUtf16Z(fileName, units + n, kUnits - n) != kTxtDone) return nullptr;
  return PathFromUnits(units);
}

int32_t ATOM_PathToAnsi(const SysPath* path, char* buffer, int32_t size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  if (path == nullptr || buffer == nullptr || size <= 0) return kSysIllegalArgument;
  if (!PathOk(path)) return kSysIncompatibleVersion;
  if (TXT_Utf16ToCp1252Z(path->path, buffer, size) != kTxtDone) {
    buffer[0] = '\0';
    return kSysUnknown;
  }
  return kSysOk;
}

SysPath* ATOM_PathFromAnsi(const char* text) {
  if (text == nullptr) return nullptr;
  char16_t units[kUnits];
  if (TXT_Cp1252ToUtf16Z(text, units, kUnits) != kTxtDone) return nullptr;
  return PathFromUnits(units);
}
