// MailAdapter's work: the mail client runs its own extension, so instead of serving a
// document this adapter points the default profile of the running mail client at the
// extension version that fits it. It reads the client's profiles.ini, the install.rdf of
// each extension version shipped in the adapters folder and the version block of the
// running program, and writes one pointer file. No engine, no windows, no threads; every
// function runs on the caller's thread and keeps no state.
#pragma once
#include <cstddef>
#include <cstdint>

// The extension's identifier: the pointer file's name inside the profile's extensions folder.
inline constexpr char kTbExtensionId[] = "mailcheck@brevoran.invalid";
// The adapter kind WhoAreYou answers.
inline constexpr int32_t kTbAdapterKind = 2;

// Results of IA and TB_Install.
enum TbInstallResult : int16_t {
  kTbInstalled = 0,   // the pointer file holds the chosen folder (written now or already)
  kTbFailed = -1,     // nothing could be done
  kTbNoMemory = -10,  // no work buffer
};

// Ids of the adapter's strings (Windows-1252, in its string table).
enum TbStringId : uint32_t {
  kTbStrCaption = 1,
  kTbStrCannotAccessFolder = 2,  // %s: the folder's name
  kTbStrCannotOpenFile = 4,      // %s: the file's name, %s: the folder's name
};

// Versions: major << 16 | minor.
inline constexpr uint32_t kTbAnyMinor = 0x9999;

// The version after the first occurrence of the tag in the text: digits, an optional '*',
// an optional '.', digits; a '*' after the minor digits makes the minor 0x9999. 0 when the
// tag is absent.
uint32_t TB_ParseRdfVersion(const char* text, const char* tag);

// The product version of the running program's own file (major << 16 | minor), 0 when it
// has no readable version block.
uint32_t TB_GetHostVersion();

// Chooses among the sub-folders of folder (Windows-model UTF-8 path) the one whose
// install.rdf range holds the host version most narrowly. 1 and its name (cut to nameSize - 1
// bytes) when one was chosen, else 0.
int32_t TB_ChooseExtensionFolder(const char* folder, uint32_t hostVersion, char* name,
                                 size_t nameSize);

// The profile's extensions folder from the section's "Path" (and "IsRelative") of the ini
// file (Windows-model UTF-8 path): 1 and the folder in the buffer, 0 when the section has no
// path or the result does not fit. An absolute POSIX "Path" is given its Windows-model form with
// each name kept whole; -1 when a name of it holds a backslash, which that form would read as
// two names (v\x as v, x) and so lead to another folder.
int32_t TB_ReadProfilePath(const char* section, char* buffer, size_t size, const char* iniPath);

// Everything IA does once it knows its inputs: adaptersFolder is the record's folder
// (Windows-1252), baseName the adapter file's name without extension, stringModule the
// module whose string table holds the messages (null: the program).
int16_t TB_Install(const char* adaptersFolder, const char* baseName, uint32_t hostVersion,
                   void* stringModule);
