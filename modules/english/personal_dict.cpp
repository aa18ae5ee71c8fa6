#include "modules/english/personal_dict.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "modules/english/lexicon_io.h"
#include "platform/text/text_macroman.h"

namespace {
uint32_t g_blockType = 0;
}

void PD_SetBlockType(uint32_t type) { g_blockType = type; }
uint32_t PD_BlockType() { return g_blockType; }

void PD_BlockCallback(uint32_t type, int32_t number, int32_t length, void* data, int32_t flags) {
  if (type != g_blockType || data == nullptr || length <= 0) return;
  uint8_t* p = static_cast<uint8_t*>(data);
  if (number == kPDBlockCounts) {
    for (int32_t k = 0; k + 4 <= std::min(length, kPDCountsSize); k += 4) LEX_Swap32(p + k);
  } else if (number == kPDBlockText || number == kPDBlockText2) {
    // Stored text without a counterpart gets '_', never a zero that would cut it.
    int32_t selector = (flags & kPDToStored) ? (kTxtWinToMac | ('_' << 8)) : int32_t{kTxtMacToWin};
    TXT_TranslateBytes(reinterpret_cast<char*>(p), length, nullptr, selector);
  }
}

int32_t PD_CountLineEnds(const char* text, int32_t size) {
  int32_t count = 0;
  for (int32_t i = 0; i < size && text[i] != 0; ++i) {
    if (text[i] == '\n')
      ++count;
    else if (text[i] == '\r' && (i + 1 >= size || text[i + 1] != '\n'))
      ++count;
  }
  return count;
}

bool PD_CleanName(const char* name, char* out) {
  out[0] = 0;
  if (name == nullptr) return false;
  std::string n = name;
  for (size_t at; (at = n.find(kPDExtension)) != std::string::npos;)
    n.erase(at, sizeof kPDExtension - 1);
  if (n.empty() || n.size() >= kPDNameSize) return false;
  if (n.find_first_of("/\\:") != std::string::npos || n == "." || n.find("..") != std::string::npos)
    return false;
  std::memcpy(out, n.c_str(), n.size() + 1);
  return true;
}
