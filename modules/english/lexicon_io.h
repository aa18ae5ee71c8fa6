// Small file routines of the English module's readers and writers: read a chunk at an
// offset, append to a file, read a whole text file (CR turned into LF, UTF-8 optionally
// turned into Windows-1252), swap stored 32-bit numbers, translate the first column of text
// lines between Mac OS Roman and Windows-1252. Any thread; no state.
#pragma once
#include <cstdint>

#include "platform/system/sys_file.h"
#include "platform/system/sys_path.h"

// Results of LEX_ReadChunk.
enum LexChunkResult : int16_t {
  kChunkDone = 0,
  kChunkOpen = 2,
  kChunkSeek = 3,
  kChunkRead = 4,
  kChunkNothingRead = 5,
};

struct LexChunkRequest {
  SysFile* file;  // open file, or null: open `path` for this read
  const SysPath* path;
  int32_t offset;
  void* buffer;
  int32_t length;
  int16_t* error;  // also receives the result, when given
};
int16_t LEX_ReadChunk(const LexChunkRequest& request);

// Results of LEX_AppendToFile.
enum LexAppendResult : int16_t { kAppendDone = 0, kAppendOpen = 10, kAppendWrite = 11 };
int16_t LEX_AppendToFile(const SysPath* path, const void* data, int32_t length);

// Results of LEX_ReadTextFile (plus, with kTextFileUtf8, 2000 + the UTF-8 decoder's code and
// 3000 + the Windows-1252 encoder's code).
enum LexTextFileResult : int16_t {
  kTextFileDone = 0,
  kTextFileOpen = 2,
  kTextFileNoMemory = 3,
  kTextFileRead = 4,
  kTextFileConvertMemory = 1000,
  kTextFileDecodeBase = 2000,
  kTextFileEncodeBase = 3000,
};
enum : int16_t { kTextFileUtf8 = 0x1 };
// The text (malloc'd, length + extra + 1 bytes, zero-terminated) belongs to the caller.
int16_t LEX_ReadTextFile(const SysPath* path, char** text, int32_t* length, int32_t extra,
                         int16_t flags);

// Big-endian storage to native and back.
void LEX_Swap32(void* value);
uint32_t LEX_LoadBE32(const uint8_t* p);
uint16_t LEX_LoadBE16(const uint8_t* p);
void LEX_StoreBE32(uint8_t* p, uint32_t v);
void LEX_StoreBE16(uint8_t* p, uint16_t v);

// Translation directions of LEX_TranslateFirstColumn.
enum : int32_t { kFirstColumnMacToWin = 17, kFirstColumnWinToMac = 16 };
// Translates the first column (up to a TAB) of every line, up to length or the first zero; a
// character without a counterpart becomes '_'.
void LEX_TranslateFirstColumn(char* text, int32_t length, int32_t direction);
