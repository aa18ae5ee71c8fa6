// File names of the English module's dictionaries: asked of a dictionary's owner when it gave
// a host callback, else of the engine (RDPp, gLFl, AdaptStdDicoNameToDialect). Engine thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "modules/english/dict_descriptor.h"

// The query written into the caller's name buffer before the owner is asked (16 bytes,
// little-endian).
struct DictNameQuery {
  char lng[4];  // "Lng:"
  int16_t language;
  int16_t index;
  char dia[4];      // "Dia:"
  int32_t dialect;  // descriptor 0's dialect << 8 | the preference dialect setting
};
static_assert(sizeof(DictNameQuery) == 16 && offsetof(DictNameQuery, dia) == 8 &&
              offsetof(DictNameQuery, dialect) == 12);

constexpr size_t kDictNameBufferSize = 256;
constexpr int32_t kDictNamingCallbackCode = 28;
constexpr char kRecordBoundLexiconName[] = "UK Lexique";

// Naming selectors.
enum DictNameSelector : int16_t {
  kNameFolder = -1,
  kNameSubFolder = -2,
  kNameLexicon = -3,
  kNameSecond = -4,
  kNameThird = -5,
  kNameNone = -6,
  kNameUserList = -7,
};
// Engine naming codes (gLFl).
enum : int32_t {
  kGlflLexicon = 23,
  kGlflSecond = 24,
  kGlflUserLists = 25,
  kGlflThird = 26,
  kGlflUserListFile = 32,
  kGlflPersonalFolder = 39,
};
enum : int16_t { kNameFolderVariant = 0x1 };  // options of the folder selector

// What the naming service needs of the module state, set at module start.
struct DictNamingContext {
  int16_t language;
  int32_t mode;            // handed to RDPp
  bool recordBound;        // the record-bound flavour: fixed lexicon name, codes 23, 0, 0
  int16_t dialectSetting;  // the preference dialect setting
};
void LEX_SetNamingContext(const DictNamingContext& context);

// Writes a folder or file name into buffer (kDictNameBufferSize bytes); non-zero when a name
// was written.
int16_t LEX_GetDictFileName(DictDescriptor* d, int16_t selector, char* buffer, int16_t dialect,
                            int16_t options);
// The descriptor's files by the naming service: the folder it names (with its sub-folder),
// and in it the lexicon and, when second is given, the second file. A file the service does
// not name is left as it is. False when the service names no folder.
bool LEX_GetDictFilePaths(DictDescriptor* d, std::string* main, std::string* second);
