// Case-insensitive search in Windows-1252 byte strings: both sides are read through a folding
// table that maps lower-case letters to their capitals (accents are kept: à is not a).
#pragma once
#include <cstdint>

// The 256-entry folding table.
const uint8_t* TXT_FoldTable();
inline uint8_t TXT_FoldByte(uint8_t b) { return TXT_FoldTable()[b]; }

// First position in text where pattern occurs, both folded; NULL when there is none or either
// is NULL. An empty pattern is found at the start.
const char* TXT_FindFolded(const char* text, const char* pattern);
