// The general result codes every layer of the platform answers with (SysError): 0 is
// success, negative codes are general failures, 101 to 108 file-system failures and 201 a
// date failure. They sit in the lowest layer so that the text functions name theirs too;
// their texts and the conversions from system codes are in platform/system/sys_error.h.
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
