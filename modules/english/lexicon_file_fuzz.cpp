// Reads arbitrary bytes as a lexicon file (after a test engine header) into descriptors of
// each kind, fetches its tagged record, and writes an accepted dictionary back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "modules/english/english_fuzz_support.h"
#include "modules/english/lexicon_file.h"

namespace {
constexpr int kHeader = 16;
// Every input is taken to start with a 16-byte engine header, whatever its bytes, so the lexicon
// reader begins at byte 16.
int32_t ReadHeader(const SysPath*) { return kHeader; }
// Writes "ENGH" padded with zeros to 16 bytes; answers -1 when the file cannot be opened.
int32_t WriteHeader(const SysPath* path, int32_t, int32_t, int32_t, const void*) {
  SysFile* f = nullptr;
  if (FILE_Open(&f, path, kSysFileWrite | kSysFileCreate | kSysFileTruncate) != 0) return -1;
  char head[kHeader] = "ENGH";
  int64_t n = kHeader;
  FILE_Write(f, head, &n);
  FILE_Close(f);
  return kHeader;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enfuzz::SetUpOnce();
  LEX_SetHeaderReader(ReadHeader);
  bound::HdWr = WriteHeader;
  std::string path = enfuzz::Scratch("lex", data, size);
  SysPath* p = PATH_FromUtf8(path.c_str());
  // Byte 20 picks one of six descriptor kinds, e.g. 13 % 6 gives kind 1; inputs of 20 bytes or
  // fewer use kind 0.
  const int kind = size > 20 ? data[20] % 6 : 0;
  DictDescriptor* d = DICT_New();
  d->kindAndFlags =
      static_cast<int16_t>(kind | (size > 21 && (data[21] & 1) ? kDictExtraBytes : 0));
  // Only a file that reads with a main list is written back, and the written copy is read again.
  if (LEX_ReadFile(d, p, nullptr) == 0 && d->mainList != nullptr) {
    std::string out = path + ".out";
    SysPath* o = PATH_FromUtf8(out.c_str());
    LEX_WriteFile(d, o, 0);
    DictDescriptor* again = DICT_New();
    LEX_ReadFile(again, o, nullptr);
    DICT_Free(again);
    PATH_Free(o);
    std::remove(out.c_str());
  }
  DICT_Free(d);
  uint8_t* block = nullptr;
  int32_t length = 0;
  // Runs on every input, even one the full read refused; std::free accepts a block left null.
  LEX_ReadTaggedRecord(p, kSecTaggedChain, &block, &length);
  std::free(block);
  PATH_Free(p);
  std::remove(path.c_str());
  return 0;
}
