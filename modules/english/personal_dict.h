// Personal dictionary files ('.ofp', engine block files): the block callback that converts
// the module's blocks between their stored and native forms, the line count of block 0, and
// the checks on the names the cache keeps. The file access through the engine's block-file
// functions builds on these. Engine thread only.
#pragma once
#include <cstddef>
#include <cstdint>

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
// Copies the name without any ".ofp" into out (kPDNameSize bytes). False when the name is
// empty, too long, or would leave the personal dictionary folder (separators, "..").
bool PD_CleanName(const char* name, char* out);
