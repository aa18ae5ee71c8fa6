// Where the running program file lies, in the forms the menu host works with: the module
// file name as Windows-1252 text in the Windows path model, and the program path object.
#pragma once
#include <cstdint>

struct SysPath;

// Writes the running program's file name (Windows-1252, zero-terminated) into the buffer.
// Returns its length, or 0 when it cannot be had or does not fit with its terminator.
int32_t MENU_GetModuleFileName(char* buffer, int32_t size);

// The program path, made on first use; NULL when it cannot be made. Owned by the process.
const SysPath* MENU_ProgramPath();
void MENU_FreeProgramPath();

// The running program's module handle (what the menu host hands around as its instance).
void* MENU_ProgramInstance();
