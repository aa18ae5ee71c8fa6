// Cryptographic random bytes from the operating system's source, and the one way the system
// draws fresh random names for files and folders it makes.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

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

// How many names a draw tries. Names are 32 random bits: even in a folder of a million entries
// a hundred names in a row are all taken by chance with a probability of 2^-1200, so running
// out means something claims every name (a file system that always answers "exists", another
// user filling the folder), and more tries would only make the caller wait longer for the
// failure.
inline constexpr int kSysUniqueNameTries = 100;

// What the maker of SYS_CreateUniqueName answers for a name: kSysOk when it made what the name
// is for, kSysFileExists when the name is taken (another is drawn), any other code to stop.
using SysUniqueNameMaker = std::function<int32_t(const std::string& name)>;

// Draws names made of prefix, 8 lower-case hexadecimal digits (4 random bytes read as a
// little-endian number) and suffix, and hands each to make until it makes one: kSysOk with that
// name in *name; -4 for a NULL argument; kSysFileExists when kSysUniqueNameTries names were all
// taken; the maker's other codes as they come; kSysIoError, or the source's failure, when no
// random bytes can be had: a name is never made of anything but fresh random bytes. The
// caller's thread; no state is kept.
int32_t SYS_CreateUniqueName(const std::string& prefix, const std::string& suffix,
                             const SysUniqueNameMaker& make, std::string* name);
