// Personal dictionary files ('.ofp', engine block files): the block callback that converts
// the module's blocks between their stored and native forms, the line count of block 0, and
// the checks on the names the cache keeps. The file access through the engine's block-file
// functions builds on these. Engine thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modsupport/engine_functions.h"

// Blocks of the module's block type.
enum PersonalDictBlock : int32_t {
  kPDBlockCounts = 0,  // int32 line count, int32 text size, int32 line count (big-endian)
  kPDBlockText = 1,    // the entries, one per line (Mac OS Roman stored)
  kPDBlockText2 = 2,
  kPDBlockCode = 5,  // one byte: the dictionary's code
};
constexpr int32_t kPDCountsSize = 12;
constexpr size_t kPDNameSize = 256;  // the cached name, its zero included
constexpr char kPDExtension[] = ".ofp";
enum : int32_t { kPDToStored = 0x1 };

// The block type: the first four characters of item 7 of host string list 20003.
void PD_SetBlockType(uint32_t type);
uint32_t PD_BlockType();

void PD_BlockCallback(uint32_t type, int32_t number, int32_t length, void* data, int32_t flags);
// Line ends of a text (CR, LF, or CR LF counted once).
int32_t PD_CountLineEnds(const char* text, int32_t size);
// Open modes of PD_Open and PD_Read.
enum : int16_t { kPDWrite = 0x1, kPDUserList = 0x2 };
// Lock modes handed to BF_LockBlocFile.
enum : int32_t { kPDLockNone = 0, kPDLockWrite = 1, kPDLockRead = 256 };
// Results of PD_Read.
enum PersonalDictReadResult : int16_t {
  kPDReadDone = 0,
  kPDReadNoFile = -1,
  kPDReadNoText = -2,
  kPDReadNoMemory = -3,
  kPDReadNoCounts = -4,
};
// Naming code of the personal dictionary folder's sub-folder (gLFl).
constexpr int32_t kPDFolderNameCode = 39;
constexpr int32_t kPDFolderVariantMode = 0x20000;

// The module's mode, handed to RDPp.
void PD_SetModuleMode(int32_t mode);
// The folder of the personal dictionaries, ending with '\' (buffer of kPDNameSize bytes);
// false when the engine gave none.
bool PD_Folder(char* buffer, int16_t variant);
// The cached engine block file for the name (null on failure); released by PD_ReleaseCache.
BlocFile* PD_Open(const char* name, int16_t mode);
void PD_ReleaseCache();
// Reads a personal dictionary: its text (malloc'd, CR turned into LF), line count, code and
// size.
int16_t PD_Read(const char* name, char** text, int32_t* lines, uint8_t* code, int16_t mode,
                int32_t* size);

// Copies the name without any ".ofp" into out (kPDNameSize bytes). False when the name is
// empty, too long, or would leave the personal dictionary folder (separators, "..").
bool PD_CleanName(const char* name, char* out);
