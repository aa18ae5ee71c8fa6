// Open files of the system layer: reads, writes, seek, size and a blocking whole-file lock
// that also serves as a lock between processes.
#pragma once
#include <cstdint>

#include "platform/system/sys_path.h"

// Open flags (a bit set). Bits 2 to 4 need write access; create and create-new together
// are refused; 0 is refused.
enum SysFileFlags : int32_t {
  kSysFileRead = 1,
  kSysFileWrite = 2,
  kSysFileCreate = 4,      // create the file when it is missing
  kSysFileTruncate = 8,    // with create: create always; alone: truncate an existing file
  kSysFileCreateNew = 16,  // fail with 108 when the file exists
};

struct SysFile {
  uint32_t version;  // kSysVersionTag
  int fd;
};

// Every call: -4 for a NULL argument, -5 for a bad tag, the SysError of a failed system call.
int32_t FILE_Open(SysFile** file, const SysPath* path, int32_t flags);
int32_t FILE_Close(SysFile* file);  // NULL gives 0
// Reads up to *count bytes; *count becomes the bytes read (0 at the end), 0 after a failure.
// A negative count gives -4, one above 2^31 - 1 gives -1.
int32_t FILE_Read(SysFile* file, void* buffer, int64_t* count);
// Writes *count bytes; *count becomes the bytes written. Above 2^31 - 1: -6.
int32_t FILE_Write(SysFile* file, const void* buffer, int64_t* count);
int32_t FILE_Seek(SysFile* file, int64_t offset);     // absolute; negative gives -4
int32_t FILE_Tell(SysFile* file, int64_t* position);  // -1 in the output on failure
int32_t FILE_GetSize(SysFile* file, int64_t* size);   // -1 (and -1 out) on failure
// Cuts or extends the file; the position is kept.
int32_t FILE_SetSize(SysFile* file, int64_t size);
// Exclusive lock on the whole file, waiting until it is granted. The lock belongs to this
// open file: another open of the same file, in this process or another, waits for it.
int32_t FILE_Lock(SysFile* file);
int32_t FILE_Unlock(SysFile* file);
