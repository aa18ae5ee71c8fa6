// What the engine stand-in's English side shares between its source files (engine thread,
// or any thread for the file services, which lock what they share): the native form of a
// path record, the engine's per-user data folder, the host string lists, the names of the
// engine entries a module binds, and the test API of the module start.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "interfaces/english_module.h"
#include "interfaces/sys_path_record.h"

namespace engine_standin {

// The POSIX path of a path record: Z:\ is the root, other drives come from BREVORAN_DRIVES
// ("C=/dir;D=/other"). False for a null or malformed record, an unmapped drive or a path with
// a ".." component.
bool NativePath(const SysPath* path, std::string* native);

// The engine's folder in the user's data folder ($XDG_DATA_HOME or ~/.local/share, then
// "BrevMoteur"), made (0700) with what is missing on its way when needed. It is reached
// through the folder walk (interfaces/folder_walk.h), so that a link of another user's, or a
// folder on the way that another user owns or others may change, is never followed nor
// entered, and nothing is made where it leads; the folder itself must be the user's, closed
// to others' writing. A path so reached names the same folder when used again by name. Its
// descriptor (O_PATH) and path, or -1 when there is none or it is refused.
int OpenUserDataFolder(std::string* path);
// The same folder's path; empty when there is none or it is refused.
std::string UserDataFolder();
// Makes a folder and its missing parents (mode 0700) through the folder walk, as above; a
// relative path starts at the working folder. False when it cannot be made or reached, or
// the folder is one that another user owns or others may change.
bool MakeFolders(const std::string& folder);

// Writes all of bytes to fd, resuming short writes; false on an error.
bool WriteAll(int fd, const std::string& bytes);
// A new file beside path for a save, "<path><suffix>" (a leftover of an earlier save is
// removed first; a link there is never followed), open for reading and writing: its
// descriptor, or -1.
int CreateBeside(const std::string& path, const char* suffix, int mode);
// Puts the folder's entries of path on disk, after a rename into it; false when it fails.
bool SyncFolderOf(const std::string& path);
// Appends v to out, most significant byte first (the engine's files are big-endian).
void PutBE32(std::string* out, uint32_t v);

// Item `item` of host string list `list`: from the script's "[strings <list>]" section when
// it has one, else from the installation's lists (the file kInstalledStrings beside the
// engine library). Lines are "<item> <text>". False when the item is missing.
bool StringItem(int32_t list, int32_t item, std::string* text);
inline constexpr char kInstalledStrings[] = "BrevMoteur.str";

// The folder of the engine library, ending with '/'.
std::string EngineFolder();

// The resolver context the engine hands modules for its own functions.
inline constexpr intptr_t kEngineContext = 0x454E47;  // 'ENG'
// The resource reference the engine hands modules.
inline constexpr intptr_t kModuleResources = 0x52534331;  // 'RSC1'
// The engine version announced to modules.
inline constexpr int32_t kEngineVersion = 0x05306011;

// The function standing for a bound name that no feature serves (it records its call and
// answers 0), or null for a name the engine does not know.
void* FindUnserved(const char* name);

// The engine's resolver: with a module handle the engine gave out as context, that module's
// export; otherwise an offered function, else an unserved bound name's, else null.
void* ResolveName(intptr_t context, const char* name);

// Loads a library as the engine loads modules (a name without a folder lies beside the
// engine): its handle, known to ResolveModuleExport, or 0. UnloadModule unloads it once.
intptr_t LoadModule(const std::string& library);
void UnloadModule(intptr_t module);
// The script's "[pseudochars]" lines ("<code> <class>") as the pairs a module's engine start
// takes, ended by a 0; empty when there are none.
std::vector<uint8_t> PseudoCharPairs();

// A module handle the engine gave out (the siblings and the started modules): the export's
// address, or null for an unknown handle or name.
void* ResolveModuleExport(intptr_t module, const char* name, bool* known);

// The handle of a sibling module the engine loaded from the script's "[siblings]" section, by
// kind ('Gram', first character in the high byte) and dialect (as it lies in memory; "**" for
// any), or 0 (ifXR -6 and -13).
intptr_t EnglishSiblingHandle(int32_t kind, int32_t language);

}  // namespace engine_standin
