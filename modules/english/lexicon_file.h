// Reading and writing lexicon files (layout in lexicon_format.h): LEX_ReadFile loads a file
// into a descriptor the dictionary service prepared, LEX_WriteFile saves a descriptor, and
// LEX_ReadTaggedRecord fetches one tagged record without loading the dictionary. Engine
// thread; the header reader is process-global, installed at module start.
#pragma once
#include <cstdint>
#include <string>

#include "modules/english/dict_descriptor.h"
#include "modules/english/engine_calls.h"
#include "platform/system/sys_file.h"
#include "platform/system/sys_path.h"

// Results of LEX_ReadFile besides the list readers' 1-17 and the chunk reader's 2-5.
enum LexReadResult : int16_t {
  kLexReadDone = 0,
  kLexReadBadFile = 2,  // header, kind check, or a section that does not fit the file
  kLexReadNoPrefixTextMemory = 100,
  kLexReadNoPrefixBlockMemory = 110,
};
// Results of LEX_FindTaggedRecord / LEX_ReadTaggedRecord.
enum LexTaggedResult : int16_t {
  kLexTaggedFound = 0,
  kLexTaggedMissing = -1,
  kLexTaggedNoFile = -2,
  kLexTaggedBadHeader = 2,
};
// Results of LEX_WriteFile: a base per failing part plus the failing writer's code.
enum LexWriteResult : int32_t {
  kLexWriteDone = 0,
  kLexWriteCannotReplace = 100,  // the old file stays; so does a complete new one, "….writing"
  kLexWriteBadMode = 110,
  kLexWriteMainList = 200,
  kLexWriteList0x2 = 300,
  kLexWriteList0x800 = 350,
  kLexWriteList0x4 = 400,
  kLexWriteList0x400 = 450,
  kLexWriteCharToCode = 500,
  kLexWriteCodeToChar = 600,
  kLexWriteTerminations = 800,
  kLexWriteTable0x40 = 900,
  kLexWriteCodeFlags = 1000,  // also the base of list 0x2000
  kLexWritePrefixLength = 1100,
  kLexWritePrefixText = 1200,
  kLexWriteBlock = 1300,      // also the prefix block's length
  kLexWriteList0x200 = 1400,  // also the prefix block's text
  kLexWriteChainOpen = 1500,
  kLexWriteChainSize = 1600,
  kLexWriteChainReopen = 1800,
  kLexWriteChainSeek = 1900,
  kLexWriteChainOffset = 2000,
  kLexWriteChainEnd = 2100,
  kLexWriteChainRecord = 2200,
  kLexWriteChainLength = 2300,
  kLexWriteChainData = 2400,
  kLexWriteHeader = 2500,  // the engine header could not be written
};
// Modes of LEX_WriteFile.
enum : int16_t { kLexWriteNoRecord = 0, kLexWriteGramRecord = 1, kLexWriteFirstPlain = 256 };

void LEX_SetHeaderReader(bound_sig::HdRd* reader);

int16_t LEX_ReadFile(DictDescriptor* d, const SysPath* path, const SysPath* secondPath);
WordList* LEX_ReadListSection(SysFile* file, const SysPath* path, DictDescriptor* d, int32_t offset,
                              int32_t* bytesRead, int16_t* error);
// block: a new malloc'd copy of the record's data.
int16_t LEX_FindTaggedRecord(SysFile* file, int32_t chainOffset, int32_t tag, uint8_t** block,
                             int32_t* length);
int16_t LEX_ReadTaggedRecord(const SysPath* path, int32_t tagBit, uint8_t** block, int32_t* length);
int32_t LEX_WriteEngineHeader(const SysPath* path, int16_t version, int32_t reserved,
                              uint32_t kindWord, const char* language1, const char* language2,
                              int16_t mode);
// Writes the whole file as "<name>.writing" beside the path, then puts it in the old file's
// place in one step (PATH_CreateReplacement, PATH_FinishReplacement): the old file is never
// deleted first, so a failure or a crash at any point leaves the old file or the new one
// whole. The new file is private while it is written, has the old one's owner where the
// process may give it, and gets the old one's permissions last; all of it is written through
// the file its creation opened, the engine's header (which the engine writes to a path) by
// way of a scratch file in a new folder of the user's alone, made in the temporary folder
// (OutputFolder::OpenNew), which is refused when another user could change it. After a
// failure, errno holds the failing step's reason, and *problem (when given) says what errno
// cannot: why the temporary folder was refused or could not hold the scratch folder. The new
// file also takes the old one's access ACL; after a save where it could not (a file system
// without ACLs), *problem is kLexAclNotKept, for the user to be told.
int32_t LEX_WriteFile(DictDescriptor* d, const SysPath* path, int16_t mode,
                      std::string* problem = nullptr);
inline constexpr char kLexAclNotKept[] =
    "saved without the old file's access ACL, which the new file could not take: the users "
    "and groups it named have lost their access, and nobody has more than before";
