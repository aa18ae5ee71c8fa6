/*
 * Chooses the access-key letter of the product menu title. ADAPT_UsedMnemonics gathers the letter
 * after the first '&' of each item in a menu. ADAPT_ChooseMenuMnemonic strips the title's
 * ampersands and marks the first preferred letter not in that set. All comparisons go through
 * ADAPT_LowerCp1252, a fixed byte table.
 */
#include "adapters/framework/menu_mnemonic.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "adapters/framework/menu_utils.h"
#include "standins/winsys/winsys_menu.h"

namespace {
constexpr int32_t kTextLimit = 256;
}

uint8_t ADAPT_LowerCp1252(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 0x20);
  // The range 0xC0 to 0xDE moves up by 0x20, except 0xD7; 0xDF lies outside it and stays as it is.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<uint8_t>(c + 0x20);
  switch (c) {
    case 0x8A: return 0x9A;  // S caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z caron
    case 0x9F: return 0xFF;  // Y diaeresis
    default: return c;
  }
}

int32_t ADAPT_UsedMnemonics(winsys::Menu menu, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  int32_t count = 0;
  const int items = winsys::GetMenuItemCount(menu);
  // One byte is kept for the terminator: a size of 2 collects a single letter.
  for (int i = 0; i < items && count + 1 < size; ++i) {
    char text[kTextLimit];
    if (winsys::GetMenuString(menu, static_cast<uint32_t>(i), text, sizeof text,
                              winsys::MF_BYPOSITION) <= 0) {
      continue;
    }
    const char* amp = std::strchr(text, '&');
    // A '&' at the very end of the text has no letter after it and counts for nothing.
    if (amp == nullptr || amp[1] == 0) continue;
    buffer[count++] = static_cast<char>(ADAPT_LowerCp1252(static_cast<uint8_t>(amp[1])));
  }
  buffer[count] = 0;
  return count;
}

int32_t ADAPT_ChooseMenuMnemonic(char* title, int32_t size, const char* preference,
                                 const char* used) {
  if (title == nullptr || size <= 0) return 0;
  MENU_StripAmpersands(title);
  if (preference == nullptr) return 0;
  const std::string usedLetters = used != nullptr ? used : "";
  uint8_t letter = 0;
  for (const char* p = preference; *p != 0; ++p) {
    const uint8_t c = ADAPT_LowerCp1252(static_cast<uint8_t>(*p));
    if (usedLetters.find(static_cast<char>(c)) == std::string::npos) {
      letter = c;
      break;
    }
  }
  if (letter == 0) return 0;
  const size_t length = std::strlen(title);
  const size_t scan = std::min<size_t>(length, kTextLimit);
  for (size_t i = 0; i < scan; ++i) {
    if (ADAPT_LowerCp1252(static_cast<uint8_t>(title[i])) != letter) continue;
    // One byte for the '&' and one for the terminator: "Scribane" (8) needs 10, so a 9-byte buffer
    // answers 0, stripped but unmarked.
    if (length + 2 > static_cast<size_t>(size)) return 0;  // no room for the '&'
    // The move covers the terminator as well, opening a single byte at i.
    std::memmove(title + i + 1, title + i, length - i + 1);
    title[i] = '&';
    return 1;
  }
  return 0;
}
