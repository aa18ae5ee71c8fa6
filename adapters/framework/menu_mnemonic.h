// The mnemonic letter of the product menu's title: a letter the host's menu bar does not use
// yet, taken in the order of the adapter's preference. Letters compare lower-cased with a
// fixed Windows-1252 table (never the locale's). User-interface thread.
#pragma once
#include <cstdint>

#include "standins/winsys/winsys_types.h"

// The Windows-1252 lower case of a byte.
uint8_t ADAPT_LowerCp1252(uint8_t c);
// Collects, lower-cased, the letter after the first '&' of each item text of the menu (texts
// read up to 256 bytes) into buffer (size bytes, zero-terminated); answers the count.
int32_t ADAPT_UsedMnemonics(winsys::Menu menu, char* buffer, int32_t size);
// Removes every '&' of the title, then puts one before the first occurrence (lower-cased
// comparison, over at most 256 bytes) of the first preferred letter that is not used. The
// title (a buffer of size bytes) is rewritten in place; answers 1 when a '&' was placed.
int32_t ADAPT_ChooseMenuMnemonic(char* title, int32_t size, const char* preference,
                                 const char* used);
