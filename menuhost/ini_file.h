// A small ini reader for the menu host's configuration file: sections of "name=value" keys,
// kept in file order, looked up without regard to (ASCII) case.
#pragma once
#include <cstddef>

struct SysPath;
struct IniFile;
struct IniSection;
struct IniKey;

// Reads and parses a whole file; NULL when it cannot be read.
IniFile* INI_ReadFile(const SysPath* path);
// Parses `length` bytes of text (need not be zero-terminated). NULL only without memory.
IniFile* INI_Parse(const char* text, size_t length);
void INI_Free(IniFile* ini);

IniSection* INI_FindSection(IniFile* ini, const char* name);
IniKey* INI_FindKey(IniSection* section, const char* name);

// The number of sections or keys; kIniNoContainer for NULL.
inline constexpr int kIniNoContainer = -1;
int INI_SectionCount(const IniFile* ini);
int INI_KeyCount(const IniSection* section);
// Item i (not checked against the count); NULL for a NULL container.
IniSection* INI_SectionAt(IniFile* ini, int index);
IniKey* INI_KeyAt(IniSection* section, int index);
const char* INI_SectionName(const IniSection* section);
const char* INI_KeyName(const IniKey* key);
const char* INI_KeyValue(const IniKey* key);
