// File-system paths of the system layer. A SysPath keeps the Windows path model
// (backslashes, drive roots C:\, network roots \\server\share, rooted \dir and relative
// paths): UTF-16 inside, UTF-8 at the interface. Only the calls that reach the OS map
// a path onto the POSIX tree (see sys_path_native.h). Also: special folders, folder
// creation, unique names, listings into a SysNameList, whole-tree copy and removal.
#pragma once
#include <cstdint>

#include "interfaces/sys_path_record.h"
#include "platform/system/sys_error.h"
#include "platform/system/sys_time.h"

struct SysFile;  // platform/system/sys_file.h

// A growable list of UTF-8 names, kept in the order they were added.
struct SysNameList {
  char* text;  // zero-terminated names back to back
  int32_t textCapacity;
  int32_t textUsed;
  int32_t* offsets;  // where each name starts in text
  int32_t count;
  int32_t offsetCapacity;
};

enum SysFileKind : int32_t { kSysKindFile = 1, kSysKindFolder = 2 };

struct SysFileInfo {
  int32_t kind;  // SysFileKind
  int64_t size;  // bytes (0 for a folder)
  SysTime lastWrite;
  SysTime creation;  // the birth time where the file system keeps one, else the last write
};

// Special folders of PATH_SpecialFolder.
enum SysSpecialFolder : int32_t {
  kSysFolderTemp = 1,
  kSysFolderProgramFiles = 2,
  kSysFolderCommonAppData = 3,
  kSysFolderAppData = 4,
  kSysFolderDocuments = 5,
  kSysFolderDesktop = 6,
};

// --- construction (a new SysPath, or NULL) ---
// From UTF-8. NULL when the text needs more than 511 units or normalisation refuses it.
// A text starting with '/' is a POSIX path and becomes its Z:\ form; a backslash in it
// separates names as in the model, since callers append model names to a POSIX folder
// ("/data/Preferences/5/Dictionnaires personnels\UK Lexique"). A POSIX path whose names may
// hold one (a folder from the environment, the program's own) goes through PATH_FromNative.
SysPath* PATH_FromUtf8(const char* text);
SysPath* PATH_Clone(const SysPath* path);
// 1 temporary, 2 program files, 3 common application data, 4 user application data,
// 5 documents, 6 desktop; any other number gives NULL, and so does a folder with no
// Windows-model form (PATH_SpecialFolderNative then says which).
SysPath* PATH_SpecialFolder(int32_t number);
// Where the suite's own temporary folders go, so that no other user can make their names
// first: the temporary folder (1) when nobody else may write into it, else the session's
// private folder (interfaces/session_folder.h: XDG_RUNTIME_DIR, or a folder of the user's own
// recorded in the data folder), which the temporary folder of a Windows user's profile is.
// NULL when neither can be had. A new temporary folder is made one way only, held open and
// removed through its descriptor: OutputFolder::OpenNew (platform/system/sys_output_folder.h).
SysPath* PATH_PrivateTemporaryFolder();
SysPath* PATH_CurrentDirectory();
// The relative path put on the base folder: a fully qualified path (drive or network) is
// kept as it is, one starting with a backslash goes on the base's root (and is kept as it is
// when the base is relative), any other is base\relative; "." and ".." are then resolved. A
// NULL base is the current folder.
SysPath* PATH_Combine(const SysPath* relative, const SysPath* base);
void PATH_Free(SysPath* path);

// --- editing (a failed edit leaves the path unchanged) ---
// -4 NULL argument; -5 tag; 101 for a component holding a backslash or one that does not fit.
int32_t PATH_Append(SysPath* path, const char* component);
// 101 when the path is not longer than its root.
int32_t PATH_RemoveLast(SysPath* path);
// The whole path as UTF-8. -4 NULL or size <= 0; -5 tag; -1 when it does not fit.
int32_t PATH_ToUtf8(const SysPath* path, char* buffer, int32_t size);
// The part after the last backslash outside the root (empty for a bare root).
int32_t PATH_GetLastComponent(const SysPath* path, char* buffer, int32_t size);
int32_t PATH_SetCurrentDirectory(const SysPath* path);

// --- queries and single operations: -4 NULL, -5 tag, else 0 or a SysError ---
// Existence and, when info is given, kind, size and time stamps. A missing path gives 102.
int32_t PATH_GetInfo(const SysPath* path, SysFileInfo* info);
int32_t PATH_CreateDirectory(const SysPath* path);  // 108 when it exists
int32_t PATH_RemoveDirectory(const SysPath* path);  // an empty folder
int32_t PATH_DeleteFile(const SysPath* path);
int32_t PATH_CopyFile(const SysPath* source, const SysPath* destination);  // 108 if it exists
// Renames or moves (across file systems by copy and delete); returns once the data is on
// disk. 108 when the destination exists.
int32_t PATH_Move(const SysPath* source, const SysPath* destination);
// Replacing a file in one step, for saves that must never lose the old file: the new file is
// made beside the old one and written through (PATH_CreateReplacement), then renamed over it
// once its data is on disk (PATH_FinishReplacement); the old file is never removed first.
// Makes the new file of such a replacement and opens it for writing (*file): a file at
// source, made new (108 when something is there; a link there is never followed), private to
// the writer until PATH_FinishReplacement, and given, where the process may, the owner and
// group of the file at destination (links followed). Everything goes in through *file and
// source is never opened again: whatever is put at that name meanwhile is never written
// through, and an old file that its owner may only read is replaced all the same. Without a
// file at destination, a new file's usual permissions. On failure nothing is left at source
// and *file is NULL.
int32_t PATH_CreateReplacement(const SysPath* source, const SysPath* destination, SysFile** file);
// What a replacement could not carry over from the old file (PATH_FinishReplacement's notice).
enum SysReplacementNotice : int32_t {
  kSysReplacementWhole = 0,
  // The old file's access ACL could not be given to the new file (a file system without ACLs,
  // an ACL refused, one that could not be read): the new file has permissions alone, which
  // grant nobody more than the ACL did, and the users and groups it named are gone.
  kSysReplacementWithoutAcl = 1,
};
// Ends a replacement once its data is written: the file gets the rights of the file at
// destination (platform/system/sys_replacement_rights.h): its access ACL, else its permissions
// (the group's cut down to what others have when the new file's group is another one), its
// data goes to disk and, source still naming it, source is renamed over destination (-1 when
// a folder is there), then the folder's entry goes to disk. Both lie in the same folder. The
// file is closed in every case. 108 when something else has been put at source: nothing is
// renamed. A failure before the rename leaves the old file, and source for the caller to keep
// or remove; a failure of the last step is reported although the replacement is done. *notice
// (when given) says what the new file could not take of the old one's rights; the caller tells
// the user.
int32_t PATH_FinishReplacement(SysFile* file, const SysPath* source, const SysPath* destination,
                               int32_t* notice = nullptr);
// Opens for writing a file that is the process's user's own and has no other name, made
// (0600) when missing, for locks and records nobody else may touch: a link is never followed
// and a pipe never waited on. 105 when something else is there (a link, a pipe, a folder, a
// device, another user's file, a file with a second name); else 0 or the SysError of the
// failure. *file is NULL until success.
int32_t PATH_OpenOwnFile(const SysPath* path, SysFile** file);

// --- compound operations ---
// The folder and its missing parents. 0 when it exists as a folder; -1 when it exists and
// is not one; 101 when no existing folder is found up to the root.
int32_t PATH_CreateDirectories(const SysPath* path);
// A new file (kind 1) or folder (kind 2) in the folder named by the pattern with its single
// '*' replaced by 8 random lower-case hexadecimal digits (NULL pattern: "*"). NULL on failure.
SysPath* PATH_CreateUnique(const SysPath* folder, const char* pattern, int32_t kind);

// Keeps a name when it answers non-zero.
typedef int16_t (*SysNameFilter)(const char* name, void* userData);
// The names of the folder's entries, files and folders alike, without "." and "..", sorted
// by name without regard to case. *list is NULL until success; a missing folder gives 102.
int32_t PATH_ListDirectory(const SysPath* folder, SysNameList** list, SysNameFilter filter,
                           void* userData);
// Copies a file or a whole folder; 108 when the destination exists. The first failure is
// reported; entries after it are still copied.
int32_t PATH_CopyTree(const SysPath* source, const SysPath* destination);
// Removes a file or a folder with everything in it; the folder's own removal is the result.
int32_t PATH_RemoveTree(const SysPath* path);

// --- name lists ---
SysNameList* SYS_NameListNew();
int32_t SYS_NameListCount(const SysNameList* list);                    // -1 for NULL
const char* SYS_NameListItem(const SysNameList* list, int32_t index);  // NULL outside range
int32_t SYS_NameListAppend(SysNameList* list, const char* name);       // -4, -2 or 0
void SYS_NameListFree(SysNameList* list);
