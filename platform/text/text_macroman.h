// Byte translation between Mac OS Roman (the English module's files) and Windows-1252.
#pragma once
#include <cstdint>

#include "platform/text/sys_result.h"

// 256-byte tables; 0 marks a byte without a counterpart.
const uint8_t* TXT_MacToWinTable();
const uint8_t* TXT_WinToMacTable();

enum TxtTranslateSelector : int32_t {
  kTxtMacToWin = 17,  // low byte 17: Mac OS Roman to Windows-1252
  kTxtCopy = 18,      // 18 or 19: copy unchanged; any other low byte: Windows-1252 to Mac
  kTxtCopyToo = 19,
  kTxtWinToMac = 20,
};

enum TxtTranslateResult : int32_t {
  kTxtTranslated = 0,
  kTxtTranslatedWithMissing = 1,  // some byte had no counterpart
};

// Translates count bytes (-1: the string with its terminator) from src into dst (NULL: in
// place). A non-zero byte without a counterpart becomes the selector's second byte, and the
// result is then kTxtTranslatedWithMissing; otherwise kTxtTranslated. kSysIllegalArgument (-4)
// for a NULL source or a count below -1.
int32_t TXT_TranslateBytes(char* src, int32_t count, char* dst, int32_t selector);

// Translates buffer[1 .. length-1] from Mac OS Roman to Windows-1252 in place, then rebuilds
// the 256-byte map (indexed by Mac codes, holding indices into the buffer) so that it is
// indexed by Windows-1252 codes; an entry whose character has no counterpart, or that names a
// buffer byte of 0 (or one outside the buffer), becomes 0.
void TXT_ConvertMacTables(uint8_t* buffer, int32_t length, uint8_t* map);
