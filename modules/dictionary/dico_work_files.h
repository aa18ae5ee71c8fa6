// The dictionary's working folder and the support files written into it: a folder of our
// own under "Verbomage" in the user's temporary folder, holding the stylesheets (from the
// module's resources), the field and register descriptions (records of the data module's
// "common" index) and the rendered pages. Made at the first dictionary window of the process,
// removed with everything in it when the module is unloaded.
//
// "Verbomage" is created 0700 and used only when it is a real folder of ours that nobody else
// may enter, so that no one can swap the stylesheets we run or read the pages we write. A
// temporary folder shared with other users (where another user could make "Verbomage" first)
// is not used: "Verbomage" then goes in the session's private folder
// (PATH_PrivateTemporaryFolder).
//
// Called on the thread of the dictionary window's events (one window at a time).
#pragma once
#include <cstdint>

#include "platform/system/sys_path.h"

namespace dico {

enum WorkFolderResult : int32_t {
  kWorkFolderOk = 0,
  kWorkFolderRefused = 21,  // "Verbomage" could not be made ours alone, or no unique folder
};

enum WriteFileResult : int32_t {
  kFileWritten = 0,
  kFileNotWritten = 1,
};

// Names of the working folder's fixed files and of the resource lists.
inline constexpr char kWorkParentName[] = "Verbomage";
inline constexpr char kRegistersFile[] = "registers.xml";
inline constexpr char kFieldsFile[] = "fields.xml";
inline constexpr char kStylesheetFile[] = "main.xsl";
inline constexpr char kCommonIndex[] = "common";
inline constexpr int32_t kStylesheetList = 1001;      // files of type "XHTR"
inline constexpr int32_t kDictionaryFileList = 1002;  // files of type "XHDI"
inline constexpr char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

// The working folder, or null before it is made (and after it is removed).
const SysPath* WorkFolder();
// A new path: the working folder + name; null without a working folder.
SysPath* WorkFile(const char* name);

// Makes the working folder when there is none: "Verbomage" (checked) and in it a new folder
// of 8 random hexadecimal digits. kWorkFolderOk when a working folder exists afterwards.
int32_t DICO_MakeWorkFolder();
// Removes the working folder with all its content and forgets it (nothing without one), then
// releases the XML layer.
void DICO_RemoveWorkFolder();

// Makes the working folder if needed, then writes registers.xml, fields.xml and the files of
// lists 1001 and 1002.
void DICO_WriteSupportFiles();
// Writes the record of that name of index "common", as UTF-8 after the XML declaration line
// and an empty line. kFileWritten when the whole file was written.
int32_t DICO_WriteCommonFile(const char* name, const SysPath* path);
// Writes, for each non-empty item i of the host string list, the resource (type, i).
void DICO_WriteResourceFiles(int32_t list, uint32_t type);
// Writes one resource at a path relative to the working folder ("/"-separated; the folders
// are made). A component that is empty, "." or ".." is refused. kFileWritten when complete.
int32_t DICO_WriteResourceFile(const char* relativePath, uint32_t type, int32_t id);

}  // namespace dico
