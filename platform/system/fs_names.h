// File names for code written against the byte-string ("ANSI", Windows-1252) file functions.
// The process keeps a switch saying whether its file functions take OEM (code page 850) names;
// FS_ToFileApi / FS_FromFileApi convert between the two forms when it is set. The file helpers
// take ANSI names (POSIX paths, at most 259 bytes) and hand them to the OS as UTF-8.
#pragma once
#include <cstdint>
#include <cstdio>

// Attribute bits of found entries and of FS_CreateNewFile.
enum FsAttribute : uint32_t {
  kFsAttrReadOnly = 0x01,
  kFsAttrHidden = 0x02,
  kFsAttrSystem = 0x04,
  kFsAttrDirectory = 0x10,
  kFsAttrArchive = 0x20,
  kFsAttrNormal = 0x80,
};

// Enumeration mask of FS_FindFirst.
enum FsFindMask : int32_t {
  kFsFindFiles = 1,
  kFsFindReadOnly = 2,
  kFsFindHidden = 4,
  kFsFindSystem = 8,
  kFsFindFolders = 32,
};

// Longest name the helpers accept, in bytes, without the terminator.
constexpr int32_t kFsMaxName = 259;

// The process switch (ANSI by default).
void FS_SetFileApisToOem(bool oem);
bool FS_AreFileApisOem();

// Code page 850 <-> Windows-1252 of one byte; a character the other page lacks becomes '?'.
uint8_t FS_AnsiToOemByte(uint8_t b);
uint8_t FS_OemToAnsiByte(uint8_t b);

// ANSI to the form the file functions expect, or a copy; dst may be src. Returns dst.
char* FS_ToFileApi(const char* src, char* dst);
char* FS_ToFileApiN(const char* src, char* dst, int32_t length);
char* FS_FromFileApi(const char* src, char* dst);
char* FS_FromFileApiN(const char* src, char* dst, int32_t length);
// Converts at most size - 1 bytes and terminates; the number converted (0 when size is 0).
int32_t FS_ToFileApiSized(const char* src, char* dst, int32_t size);

// Names never hold the wildcards '?' and '*' (errno EINVAL), as on Windows: a listing reports
// a character without an ANSI byte as '?'.
// fopen of the name; NULL (errno ENAMETOOLONG) for names of 260 bytes or more.
FILE* FS_OpenStream(const char* name, const char* mode);
// Results of FS_Remove and FS_Rename (the run-time library's numbers; errno tells why).
enum FsResult : int32_t {
  kFsOk = 0,
  kFsFailed = -1,
};
// Deletes the file: kFsOk, or kFsFailed with errno (ENAMETOOLONG for names of 260 bytes or
// more).
int32_t FS_Remove(const char* name);
// Moves the file without replacing an existing target: kFsOk, or kFsFailed.
int32_t FS_Rename(const char* oldName, const char* newName);
enum FsCreateResult : int32_t {
  kFsCreated = 1,
  kFsAlreadyExists = 0,
  kFsCreateFailed = -1,
};
// Creates the file exclusively and closes it. kFsAttrReadOnly makes it read-only.
int32_t FS_CreateNewFile(const char* name, uint32_t attributes);
// Copies the name into dst (at most size bytes, always terminated when size > 0; nothing is
// copied when dst is the name itself) and returns the name's length.
int32_t FS_CopyName(const char* name, char* dst, int32_t size);

struct FsFindData {
  uint32_t attributes;        // FsAttribute bits
  uint64_t size;              // bytes (0 for folders)
  int64_t writeTime;          // 100 ns units since 1601-01-01 UTC
  char name[kFsMaxName + 1];  // ANSI; never longer than kFsMaxName
};

struct FsFind;

// Starts listing the entries of a folder that match the last component of pattern ('*' and
// '?' wildcards, without regard to case; "*.*" is every entry) and that the mask accepts, in
// name order without regard to case. NULL when nothing matches or on failure.
FsFind* FS_FindFirst(const char* pattern, int32_t mask, FsFindData* out);
// The next accepted entry: 1, or 0 at the end or for NULL.
int32_t FS_FindNext(FsFind* find, FsFindData* out);
// Ends the listing: 1, or 0 for NULL.
int32_t FS_FindClose(FsFind* find);
