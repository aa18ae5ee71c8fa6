// Result codes of the system layer (SysErrorCode, declared in the text layer so that every
// layer names them), their texts, and their conversion from Windows error codes and from C
// run-time and OS error numbers.
#pragma once
#include <cstdint>

#include "platform/text/sys_result.h"

// The version tag every system-layer heap object starts with; calls check its third byte.
constexpr uint32_t kSysVersionTag = 0x10000;
inline bool SysTagOk(uint32_t tag) { return ((tag >> 16) & 0xFF) == 1; }

// The text of a result code ("OK", "File not found" ...); an empty text for any code
// without one.
const char* SYS_ErrorText(int32_t code);

// Windows error codes: the numbering callers of the older interfaces keep, and the one the
// loader's staging functions answer in.
enum SysWinError : int32_t {
  kWinSuccess = 0,
  kWinFileNotFound = 2,
  kWinPathNotFound = 3,
  kWinTooManyOpenFiles = 4,
  kWinAccessDenied = 5,
  kWinInvalidHandle = 6,
  kWinNotEnoughMemory = 8,
  kWinOutOfMemory = 14,
  kWinInvalidDrive = 15,
  kWinCurrentDirectory = 16,
  kWinWriteProtect = 19,
  kWinNotReady = 21,
  kWinCrc = 23,
  kWinSeek = 25,
  kWinNotDosDisk = 26,
  kWinSectorNotFound = 27,
  kWinWriteFault = 29,
  kWinReadFault = 30,
  kWinGenFailure = 31,
  kWinSharingViolation = 32,
  kWinLockViolation = 33,
  kWinSharingBufferExceeded = 36,
  kWinHandleDiskFull = 39,
  kWinNotSupported = 50,
  kWinFileExists = 80,
  kWinDiskFull = 112,
  kWinNegativeSeek = 131,
  kWinBadPathName = 161,
  kWinAlreadyExists = 183,
  kWinFilenameExcedRange = 206,
  kWinFileCorrupt = 1392,
};

// Converts a Windows error code. Codes without a counterpart give -1.
int32_t SYS_ErrorFromWin32(uint32_t code);

// Converts a C run-time error number, matched by its symbolic name (ENOENT, EACCES ...).
// Numbers without a counterpart give -1.
int32_t SYS_ErrorFromErrno(int number);

// Converts the error number of a failed OS call that stands where the Windows layer made a
// system call: the result is what the same failure gives through SYS_ErrorFromWin32
// (a missing parent folder, ENOTDIR, is "file not found"; EPERM is "access denied" ...).
int32_t SYS_ErrorFromSystem(int number);
