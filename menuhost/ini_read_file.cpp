/*
 * Loads a whole file and hands it to INI_Parse. It returns null on a null path, a failed open or
 * size query, a size that is negative or at least 0x7FFFFFFF, a failed allocation, or a failed
 * read.
 */
#include <new>
#include <string>

#include "menuhost/ini_file.h"
#include "platform/system/sys_file.h"

IniFile* INI_ReadFile(const SysPath* path) {
  SysFile* file = nullptr;
  if (path == nullptr || FILE_Open(&file, path, kSysFileRead) != 0) return nullptr;
  IniFile* ini = nullptr;
  int64_t size = 0;
  if (FILE_GetSize(file, &size) == 0 && size >= 0 && size < 0x7FFFFFFF) {
    std::string text;
    try {
      text.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      FILE_Close(file);
      return nullptr;
    }
    int64_t done = 0;
    bool ok = true;
    while (done < size) {
      int64_t count = size - done;
      // A read of zero bytes before the size is reached means the file ended early; it fails the
      // load instead of looping forever.
      if (FILE_Read(file, text.data() + done, &count) != 0 || count == 0) {
        ok = false;
        break;
      }
      done += count;
    }
    if (ok) ini = INI_Parse(text.data(), text.size());
  }
  FILE_Close(file);
  return ini;
}
