// Masking of mail text before the engine reads it, the smiley table it uses, the Mac OS Roman
// conversion of that table's source, and the checksum that recognises clipboard contents.
// Masked bytes become kFillerByte, which the engine passes over; masking never changes the
// length of a text, so positions stay valid. The smiley table and the checksum table are
// process-wide; the host's user-interface thread owns them.
#pragma once
#include <cstdint>

// The byte that stands for text the engine must not see.
inline constexpr char kFillerByte = 0x01;

// Masks quoted lines, smileys, addresses and web links of a zero-terminated text in place.
void OL_MaskMailText(char* text);
// Letters and digits (ASCII), or one of ":/@-.<>".
bool OL_IsAddressChar(uint8_t byte);

// Loads the smiley table from length bytes of entries separated by separator. False only
// when no memory is left for the private copy (the table is then unloaded).
bool OL_LoadSmileyTable(const char* text, int32_t length, char separator);
void OL_FreeSmileyTable();
bool OL_SmileyTableLoaded();

// Conversion modes.
enum CharsetMode : int32_t {
  kCharsetMacRomanToAnsi = 17,
};
// Converts length bytes (-1: the string and its terminating zero) into destination (NULL: in
// place). Bytes without an equivalent become 0. Answers 1 when some byte had no equivalent,
// 0 otherwise; an unknown mode converts nothing and answers 0.
int32_t OL_ConvertCharset(char* text, int32_t length, char* destination, int32_t mode);

// The polynomial of the clipboard fingerprint.
inline constexpr uint32_t kClipboardCrcPolynomial = 0xDEBB20E3;
// Builds the table for a polynomial (nothing when it is built for that one already).
void OL_InitCrcTable(uint32_t polynomial);
// Most significant bit first, no final inversion; 0 while no table is built.
uint32_t OL_ComputeCrc(const uint8_t* bytes, uint32_t length);
// Forgets the table (tests).
void OL_ResetCrcTable();
