// Cryptographic random bytes from the operating system's source.
#pragma once
#include <cstdint>

struct SysRandom {
  uint32_t version;  // kSysVersionTag
  int32_t ready;     // 1 once the source answered
};

// A new source; NULL when the system has none to give or memory is short.
SysRandom* SYS_RandomOpen();
// Fills length bytes. -4 for NULL arguments or a negative length; -5 for a bad tag;
// the error of a failed system call; 0.
int32_t SYS_RandomFill(SysRandom* source, void* buffer, int32_t length);
// Releases the source (bad tags are ignored).
void SYS_RandomClose(SysRandom* source);
