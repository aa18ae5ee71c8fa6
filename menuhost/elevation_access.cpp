// Token checks of the elevated operations, for the process's effective user: elevation gives
// no right here, so what the "token" may do is what the effective user may do, and what the
// administrators would get is what the superuser gets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "menuhost/elevation.h"
#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"

namespace {

bool NativeOf(const SysPath* path, std::string* native) {
  return path != nullptr && PATH_ToNative(path, native) == 0;
}

std::string ParentOf(const std::string& native) {
  size_t at = native.find_last_of('/');
  if (at == std::string::npos) return ".";
  return at == 0 ? "/" : native.substr(0, at);
}

}  // namespace

bool ELEV_IsElevatedFull() { return geteuid() == 0; }

GenericMapping ELEV_FileGenericMapping() { return {0x120089, 0x120116, 0x120080, 0x1F01FF}; }

uint32_t ELEV_MapGenericRights(uint32_t access) {
  const GenericMapping m = ELEV_FileGenericMapping();
  uint32_t mapped = access & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll);
  if (access & kGenericRead) mapped |= m.read;
  if (access & kGenericWrite) mapped |= m.write;
  if (access & kGenericExecute) mapped |= m.execute;
  if (access & kGenericAll) mapped |= m.all;
  return mapped;
}

bool ELEV_TokenAccessCheck(const SysPath* path, uint32_t desiredAccess) {
  std::string native;
  if (!NativeOf(path, &native)) return false;
  const uint32_t access = ELEV_MapGenericRights(desiredAccess);
  int mode = F_OK;
  if (access & kFileReadData) mode |= R_OK;
  if (access & (kFileWriteData | kFileAppendData)) mode |= W_OK;
  if (access & kFileExecute) mode |= X_OK;
  if (faccessat(AT_FDCWD, native.c_str(), mode, AT_EACCESS) != 0) return false;
  // Deleting is a right on the folder that holds the file.
  return (access & kDeleteRight) == 0 ||
         faccessat(AT_FDCWD, ParentOf(native).c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool ELEV_AdminAccessCheck(const SysPath* path, uint32_t desiredAccess, bool) {
  std::string native;
  struct stat st;
  if (!NativeOf(path, &native) || stat(native.c_str(), &st) != 0) return false;
  // The superuser reads and writes everything; it executes a file only when someone may.
  const uint32_t access = ELEV_MapGenericRights(desiredAccess);
  return (access & kFileExecute) == 0 || S_ISDIR(st.st_mode) ||
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

int32_t ELEV_ElevationWouldGrant(const SysPath* path, uint32_t desiredAccess) {
  if (ELEV_TokenAccessCheck(path, desiredAccess)) return kGrantNothing;
  return ELEV_AdminAccessCheck(path, desiredAccess, false) ? kGrantAdministrators : kGrantNothing;
}
