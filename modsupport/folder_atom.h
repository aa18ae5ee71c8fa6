// Folders exchanged between the engine and its modules as atoms of the process's own atom
// table, whose names are folder paths followed by one backslash; and conversions between
// those atoms, SysPath objects and path texts in the ANSI code page (Windows-1252).
// Atoms added here are never deleted; each further addition of a name counts once more.
// The SysPath objects returned belong to the caller (PATH_Free).
#pragma once
#include <cstdint>

#include "platform/system/sys_path.h"

using FolderAtom = uint16_t;

// Adds the atom named by the path's text and a backslash. 0 and the atom stored; -1 when
// the atom table refuses the name (it is longer than 255 units); -4 for a null argument.
// The out atom is cleared first.
int32_t ATOM_FromPath(const SysPath* path, FolderAtom* atom);
// The folder named by the atom, without its trailing backslash; null for a null pointer,
// an unknown atom or a failed conversion.
SysPath* ATOM_ToPath(const FolderAtom* atom);
// Splits a file path: its folder becomes an atom, its file name is written into the buffer
// in the ANSI code page. 0; -4 for a null argument or a size of 0 or less; -1 when the atom
// table refuses the folder; -3 when the name does not fit (the atom is then already added).
int32_t ATOM_FromFilePath(const SysPath* file, FolderAtom* atom, char* buffer, int32_t size);
// The atom's folder followed by the file name (ANSI code page); null on any failure.
SysPath* ATOM_ToFilePath(const FolderAtom* atom, const char* fileName);
// The path's text in the ANSI code page. 0; -4 for a null argument or a size of 0 or less;
// -1 when it does not fit.
int32_t ATOM_PathToAnsi(const SysPath* path, char* buffer, int32_t size);
// A path from its text in the ANSI code page; null for null text or a failed step.
SysPath* ATOM_PathFromAnsi(const char* text);
