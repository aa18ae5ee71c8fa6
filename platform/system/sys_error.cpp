/*
 * Gives each result code a text and converts failures from two numbering schemes into result
 * codes. SYS_ErrorFromWin32 converts Windows error codes and SYS_ErrorFromErrno converts C error
 * numbers, each by its own table. SYS_ErrorFromSystem first turns an OS error number into the
 * Windows code the same failure would give and then passes it through SYS_ErrorFromWin32, so both
 * paths land on the same result. Codes outside the tables give the unknown result, or an empty
 * text.
 */
#include "platform/system/sys_error.h"

#include <cerrno>

// Negative codes are the general results, codes from 101 are file results and 201 is the date
// result; the gaps between them have no text.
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
    // Callers get an empty text instead of NULL for any code without a text, so the result can
    // always be printed.
    default: return "";
  }
}

// Several Windows codes share one result. Codes the header lists but the switch does not, such as
// disk full (112), fall to the default and give the unknown result.
int32_t SYS_ErrorFromWin32(uint32_t code) {
  switch (code) {
    case kWinSuccess: return kSysOk;
    case kWinFileNotFound:
    case kWinPathNotFound:
    case kWinInvalidDrive: return kSysFileNotFound;
    case kWinTooManyOpenFiles:
    case kWinSharingBufferExceeded: return kSysLimitReached;
    case kWinAccessDenied:
    case kWinCurrentDirectory:
    case kWinWriteProtect:
    case kWinSharingViolation:
    case kWinLockViolation: return kSysAccessDenied;
    case kWinInvalidHandle:
    case kWinNegativeSeek: return kSysIllegalArgument;
    case kWinNotEnoughMemory:
    case kWinOutOfMemory: return kSysNoMemory;
    case kWinNotReady:
    case kWinCrc:
    case kWinSeek:
    case kWinNotDosDisk:
    case kWinSectorNotFound:
    case kWinWriteFault:
    case kWinReadFault:
    case kWinGenFailure: return kSysIoError;
    case kWinHandleDiskFull: return kSysNoSpace;
    case kWinNotSupported: return kSysUnsupported;
    case kWinFileExists:
    case kWinAlreadyExists: return kSysFileExists;
    // The unknown result is -1, the value the header promises for codes without a counterpart.
    default: return kSysUnknown;
  }
}

// Maps each name straight to a result; the C library decides the numbers behind the names. EPERM
// is not listed here and gives the unknown result.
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
    // Here a path part that is not a folder is a wrong file type; SYS_ErrorFromSystem instead
    // reports ENOTDIR as file not found.
    case EISDIR: return kSysInvalidFileType;
    case ENFILE:
    case EMFILE:
    case EFBIG: return kSysLimitReached;
    case ENOSPC: return kSysNoSpace;
    case ENAMETOOLONG: return kSysInvalidPath;
    default: return kSysUnknown;
  }
}

// Each case picks a Windows code and lets SYS_ErrorFromWin32 finish. For example, EROFS becomes
// write protect (19), which then becomes access denied.
int32_t SYS_ErrorFromSystem(int number) {
  // Each errno is matched with the Windows error the same failure gives there.
  switch (number) {
    case 0: return SYS_ErrorFromWin32(kWinSuccess);
    case ENOENT: return SYS_ErrorFromWin32(kWinFileNotFound);
    case ENOTDIR:
    case ENXIO:
    // A missing device and a non-folder path part both stand for a path Windows cannot find, which
    // SYS_ErrorFromWin32 reports as file not found.
    case ENODEV: return SYS_ErrorFromWin32(kWinPathNotFound);
    case EMFILE:
    case ENFILE: return SYS_ErrorFromWin32(kWinTooManyOpenFiles);
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return SYS_ErrorFromWin32(kWinAccessDenied);
    case EROFS: return SYS_ErrorFromWin32(kWinWriteProtect);
    // A lock that cannot be taken without waiting becomes a lock violation, which ends as access
    // denied.
    case EWOULDBLOCK: return SYS_ErrorFromWin32(kWinLockViolation);
    case EBADF:
    case EINVAL: return SYS_ErrorFromWin32(kWinInvalidHandle);
    case ENOMEM: return SYS_ErrorFromWin32(kWinNotEnoughMemory);
    case EIO: return SYS_ErrorFromWin32(kWinGenFailure);
    case ENOSPC:
    case EDQUOT: return SYS_ErrorFromWin32(kWinHandleDiskFull);
    case ENOTSUP: return SYS_ErrorFromWin32(kWinNotSupported);
    case EEXIST: return SYS_ErrorFromWin32(kWinAlreadyExists);
    // This value is not in the Win32 table, so any unlisted error number ends as the unknown
    // result.
    default: return SYS_ErrorFromWin32(0xFFFFFFFF);
  }
}
