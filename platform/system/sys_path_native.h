// Where a Windows-model path lands in the POSIX tree. Z:\ is the root /; other drives
// (and network roots) are mapped only through BREVORAN_DRIVES, "C=/some/dir;D=/other;
// \\server\share=/srv/share"; an unmapped drive is "file not found" (102). A rooted path
// (\dir) lies on the current drive, which is always Z:; a drive-relative path (C:name)
// starts at the mapped drive's root, or at the current folder for Z:. When the exact
// spelling is missing, the lookup retries each component without regard to case; missing
// components keep the given spelling, so that creations do.
#pragma once
#include <cstdint>
#include <string>

#include "platform/system/sys_path.h"

// The POSIX path of a SysPath. -4 NULL; -5 tag; 102 unmapped drive or network root;
// -1 when the text cannot be converted; 0.
int32_t PATH_ToNative(const SysPath* path, std::string* native);
// The same for a Windows-model path given as UTF-8 text, read as PATH_FromUtf8 reads it (a
// text starting with '/' is a POSIX path whose backslashes separate names): for the system's
// own texts, never for a path a user gave (PATH_FromNative keeps its names whole).
int32_t PATH_NativeFromUtf8(const char* windowsPath, std::string* native);
// The Windows-model path of a POSIX path: /home/a becomes Z:\home\a; a relative path keeps
// its form with backslashes. NULL for NULL or a path that does not fit, and for a path with a
// name that holds a backslash: POSIX allows one in a name, the model would read it as a
// separator (/tmp/v\x would become Z:\tmp\v\x, which is /tmp/v/x, another user's maybe).
SysPath* PATH_FromNative(const char* nativePath);
// The start of a POSIX path up to the end of its first name holding a backslash ("/tmp/v\x"
// for "/tmp/v\x/sample"): the folder or file that keeps the path out of the Windows model.
// Empty when no name holds one.
std::string PATH_NativeNameWithBackslash(const std::string& nativePath);
// Why a POSIX path has no Windows-model form, as a phrase that follows "is refused: ": "its
// name holds a backslash", or "the name of /tmp/v\x on its way holds a backslash"; empty when
// it has one.
std::string PATH_NativeRefusal(const std::string& nativePath);
// The POSIX folder of a special folder (PATH_SpecialFolder's numbers), before it is converted:
// false for an unknown number.
bool PATH_SpecialFolderNative(int32_t number, std::string* nativePath);
// PATH_CreateReplacement on POSIX paths, for a caller that resolved the links it meant to
// follow: a link at destination is never followed (its target lends the new file neither
// owner nor permissions; the new file stays private). On success *fd is the new file, open
// for writing, for PATH_FinishReplacementNative; else -1 (-4 without fd, and nothing made).
int32_t PATH_CreateReplacementNative(const std::string& source, const std::string& destination,
                                     int* fd);
// PATH_FinishReplacement on POSIX paths, a link at destination never followed as above: fd is
// closed in every case. After a failure errno holds the failed step's reason; *notice as there.
int32_t PATH_FinishReplacementNative(int fd, const std::string& source,
                                     const std::string& destination, int32_t* notice = nullptr);

// Compares two names as NTFS orders them: unit by unit after mapping to upper case, then
// (to stay deterministic) byte by byte. Negative, 0 or positive.
int PATH_CompareNames(const char* a, const char* b);
// True when two names are equal without regard to case.
bool PATH_NamesEqualFolded(const char* a, const char* b);

// Parsing helpers exposed for tests and fuzzing.
namespace sys_path_detail {
// The folder a line of user-dirs.dirs gives for key ("XDG_DOCUMENTS_DIR"), with $HOME
// expanded; false when the line is not about key or is malformed.
bool ParseUserDirsLine(const std::string& line, const std::string& key, const std::string& home,
                       std::string* folder);
// The POSIX folder BREVORAN_DRIVES gives for a root ("C:" or "\\server\share"), compared
// without regard to case; false when none.
bool LookUpDriveMap(const std::string& drives, const std::string& root, std::string* folder);
}  // namespace sys_path_detail
