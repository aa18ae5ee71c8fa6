// Where the running program file lies, in the forms the menu host works with: the module
// file name as Windows-1252 text in the Windows path model, and the program path object.
#pragma once
#include <cstdint>
#include <string>

struct SysPath;

// Writes the running program's file name (Windows-1252, zero-terminated) into the buffer.
// Returns its length, or 0 when it cannot be had or does not fit with its terminator, and when
// a name on its way holds a backslash (the Windows model would read it as two names and lead
// to another folder: MENU_ProgramFolderRefused names it).
int32_t MENU_GetModuleFileName(char* buffer, int32_t size);
// The folder on the running program's way whose name holds a backslash ("/tmp/v\x" for
// /tmp/v\x/sample/Integrateur/BrevoranMenu.exe), whose installation the menu host refuses:
// empty when none does.
std::string MENU_ProgramFolderRefused();

// The program path, made on first use; NULL when it cannot be made. Owned by the process.
const SysPath* MENU_ProgramPath();
void MENU_FreeProgramPath();

// The running program's module handle (what the menu host hands around as its instance).
void* MENU_ProgramInstance();
