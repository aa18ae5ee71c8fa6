// Tests only: the engine's user-list file as the engine start reads it, written through the
// engine's own header writer (HdWr, resolved by name) followed by a small word list.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "interfaces/engine_records.h"
#include "modules/english/english_test_support.h"
#include "modules/wordlist/word_list_file.h"
#include "platform/system/sys_path.h"

namespace entest {

// One entry, "teh" with bytes 11 22, after the engine's file header (version 31).
inline void WriteEngineUserList(EngineNameResolver resolve, intptr_t context,
                                const std::string& path) {
  Alphabet& a = TheAlphabet();
  WordList* list = DiCr(a.codeToChar, a.charToCode, 0, 2, 0, 0, 31, nullptr);
  const uint8_t entry[2] = {0x11, 0x22};
  const int16_t added = WdAd(list, "teh", entry, nullptr, 0);
  if (added < 0) DiFr(list);
  ASSERT_GE(added, 0);
  auto header = reinterpret_cast<bound_sig::HdWr*>(resolve(context, "HdWr"));
  SysPath* p = PATH_FromUtf8(path.c_str());
  EXPECT_GT(header(p, 31, 0, 0, nullptr), 0);
  PATH_Free(p);
  EXPECT_EQ(WL_WriteFile({nullptr, list, path.c_str(), -1}), kWLWriteOk);
  DiFr(list);
}

}  // namespace entest
