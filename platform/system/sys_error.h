// Result codes of the system layer. 0 is success, negative codes are general failures,
// 101 to 108 file-system failures and 201 a date failure. Every layer of the platform
// library answers with these.
#pragma once
#include <cstdint>

enum SysErrorCode : int32_t {
  kSysOk = 0,
  kSysUnknown = -1,
  kSysNoMemory = -2,
  kSysBufferTooSmall = -3,
  kSysIllegalArgument = -4,
  kSysIncompatibleVersion = -5,
  kSysLimitReached = -6,
  kSysUnsupported = -7,
  kSysIpcState = -8,  // the IPC library is not yet, or already, initialised
  kSysInvalidPath = 101,
  kSysFileNotFound = 102,
  kSysAccessDenied = 103,
  kSysPathTooLong = 104,
  kSysInvalidFileType = 105,
  kSysNoSpace = 106,
  kSysIoError = 107,
  kSysFileExists = 108,
  kSysInvalidDate = 201,
};

// The version tag every system-layer heap object starts with; calls check its third byte.
constexpr uint32_t kSysVersionTag = 0x10000;
inline bool SysTagOk(uint32_t tag) { return ((tag >> 16) & 0xFF) == 1; }

// The text of a result code ("OK", "File not found" ...); an empty text for any code
// without one.
const char* SYS_ErrorText(int32_t code);

// Converts a Windows error code (the numbering callers of the older interfaces keep).
// Codes without a counterpart give -1.
int32_t SYS_ErrorFromWin32(uint32_t code);

// Converts a C run-time error number, matched by its symbolic name (ENOENT, EACCES ...).
// Numbers without a counterpart give -1.
int32_t SYS_ErrorFromErrno(int number);

// Converts the error number of a failed OS call that stands where the Windows layer made a
// system call: the result is what the same failure gives through SYS_ErrorFromWin32
// (a missing parent folder, ENOTDIR, is "file not found"; EPERM is "access denied" ...).
int32_t SYS_ErrorFromSystem(int number);
