#include "platform/system/sys_error.h"

#include <cerrno>

const char* SYS_ErrorText(int32_t code) {
  switch (code) {
    case kSysOk: return "OK";
    case kSysUnknown: return "Unknown error";
    case kSysNoMemory: return "Out of memory";
    case kSysBufferTooSmall: return "Buffer too small";
    case kSysIllegalArgument: return "Illegal argument";
    case kSysIncompatibleVersion: return "Incompatible version";
    case kSysLimitReached: return "Limit reached";
    case kSysUnsupported: return "Unsupported operation";
    case kSysInvalidPath: return "Invalid path";
    case kSysFileNotFound: return "File not found";
    case kSysAccessDenied: return "Access denied";
    case kSysPathTooLong: return "Path too long";
    case kSysInvalidFileType: return "Invalid file type";
    case kSysNoSpace: return "No space left";
    case kSysIoError: return "I/O error";
    case kSysFileExists: return "File already exists";
    case kSysInvalidDate: return "Invalid date";
    default: return "";
  }
}

int32_t SYS_ErrorFromWin32(uint32_t code) {
  switch (code) {
    case 0: return kSysOk;
    case 2:
    case 3:
    case 15: return kSysFileNotFound;
    case 4:
    case 36: return kSysLimitReached;
    case 5:
    case 16:
    case 19:
    case 32:
    case 33: return kSysAccessDenied;
    case 6:
    case 131: return kSysIllegalArgument;
    case 8:
    case 14: return kSysNoMemory;
    case 21:
    case 23:
    case 25:
    case 26:
    case 27:
    case 29:
    case 30:
    case 31: return kSysIoError;
    case 39: return kSysNoSpace;
    case 50: return kSysUnsupported;
    case 80:
    case 183: return kSysFileExists;
    default: return kSysUnknown;
  }
}

int32_t SYS_ErrorFromErrno(int number) {
  switch (number) {
    case 0: return kSysOk;
    case ENOENT: return kSysFileNotFound;
    case EIO: return kSysIoError;
    case EBADF:
    case EINVAL: return kSysIllegalArgument;
    case ENOMEM: return kSysNoMemory;
    case EACCES:
    case EROFS: return kSysAccessDenied;
    case EEXIST: return kSysFileExists;
    case ENOTDIR:
    case EISDIR: return kSysInvalidFileType;
    case ENFILE:
    case EMFILE:
    case EFBIG: return kSysLimitReached;
    case ENOSPC: return kSysNoSpace;
    case ENAMETOOLONG: return kSysInvalidPath;
    default: return kSysUnknown;
  }
}

int32_t SYS_ErrorFromSystem(int number) {
  // Each errno is matched with the Windows error the same failure gives there.
  switch (number) {
    case 0: return SYS_ErrorFromWin32(0);
    case ENOENT: return SYS_ErrorFromWin32(2);
    case ENOTDIR:
    case ENXIO:
    case ENODEV: return SYS_ErrorFromWin32(3);
    case EMFILE:
    case ENFILE: return SYS_ErrorFromWin32(4);
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return SYS_ErrorFromWin32(5);
    case EROFS: return SYS_ErrorFromWin32(19);
    case EWOULDBLOCK: return SYS_ErrorFromWin32(33);
    case EBADF:
    case EINVAL: return SYS_ErrorFromWin32(6);
    case ENOMEM: return SYS_ErrorFromWin32(8);
    case EIO: return SYS_ErrorFromWin32(31);
    case ENOSPC:
    case EDQUOT: return SYS_ErrorFromWin32(39);
    case ENOTSUP: return SYS_ErrorFromWin32(50);
    case EEXIST: return SYS_ErrorFromWin32(183);
    default: return SYS_ErrorFromWin32(0xFFFFFFFF);
  }
}
