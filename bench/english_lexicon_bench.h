// Shared by the English benchmarks: the sample's US lexicon as the only dictionary of the
// table, open for checking.
#pragma once
#include <string>

#include "modules/english/dict_descriptor.h"
#include "modules/english/lexicon_file.h"
#include "platform/system/sys_path.h"

namespace brev_bench {

inline const std::string kUsLexicon = std::string(BREV_SAMPLE_LEXICON_DIR) + "/US Lexique";

// False when the lexicon cannot be read; the table then holds the unread entry.
inline bool OpenUsLexiconForChecking() {
  DICT_FreeTable();
  DictDescriptor* d = DICT_Get(DICT_Add());
  d->stateBits = kDictEnabledForChecking | kDictKind0To3;
  SysPath* p = PATH_FromUtf8(kUsLexicon.c_str());
  const bool read = LEX_ReadFile(d, p, nullptr) == 0;
  PATH_Free(p);
  d->openCount = 1;
  return read;
}

}  // namespace brev_bench
