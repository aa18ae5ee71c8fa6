// The user word lists of descriptor 0 and the list of the user's personal dictionaries
// ('UKUD', UserDictText): the blob kept for the process, its load and cleaning at the open of
// descriptor 0, the rebuild of userList1 from the user-list file and the personal
// dictionaries, the code table the text check reads, and the scratch list. The module owns
// the blob; descriptor 0 owns the lists. Engine thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modsupport/engine_functions.h"

// Rebuild reasons.
enum : int32_t { kUDSkipPersonal = 0x2 };

// Codes of the personal dictionaries by list number (2 ...). Numbers stop at 62: 63 (0x3F)
// is the user-list file's code, and from 64 on the number would run into the capitalisation
// class bits of the -U entry byte.
constexpr int kUDCodeTableSize = 64;
constexpr int16_t kUDLastPersonalNumber = 62;
constexpr uint8_t kUDUserListFileCode = 0x3F;
constexpr uint8_t kUDLineCodeBit = 0x80;  // the code byte of a 'UKUD' line carries it

// Answer of the compile when descriptor 0 has no userList1.
constexpr int16_t kUDNoUserList = 100;
// The user-list file's name (gLFl code) and the dialect argument of its adaptation.
constexpr int32_t kUDUserListNameCode = 25;
constexpr int32_t kUDUserListDialect = 1;
// Host string list 300: items of the user-list alerts.
enum : int32_t {
  kUDAlertList = 300,
  kUDAlertNotPrepared = 2,   // the user lists could not be prepared
  kUDAlertFailedFormat = 3,  // format with the name of a dictionary that failed
  kUDAlertNoList = 4,        // a personal dictionary could not be compiled for lack of a list
};
constexpr size_t kUDStringSize = 256;  // buffer of myGetIndString

struct UserListState {
  char* blob;  // the 'UKUD' text (Windows-1252, zero-terminated) or null
  int32_t blobLength;
  uint8_t codes[kUDCodeTableSize];
  int16_t counter;  // number of the last list compiled
  bool failed;      // the user lists could not be built; cleared by a dictionary open
  bool dictInUse;   // set by the text check, cleared by every rebuild
  bool running;     // a rebuild is under way (engine calls may come back into the module)
};
UserListState& UD_State();
// Frees the blob and clears the state (module end, tests).
void UD_Reset();

// What the user lists need of the module state, set at module start.
struct UserListContext {
  int32_t mode;  // handed to RdPs/WrPs
  intptr_t resourceReference;
};
void UD_SetContext(const UserListContext& context);

// The blob as loaded at the open of descriptor 0: 'UKUD' read and converted; a text with
// lines starting with ':' is cleaned and written back. Empty when nothing was found.
void UD_LoadUserDictBlob();
void UD_FreeBlob();

// Compiles a text, or without one the personal dictionary file of the name (read with the
// PD_Read mode: kPDUserList for the user-list file), into descriptor 0's userList1 as list
// number n: code byte 1 for 0, 0x3F for 1, n for 2 to 62, 0 below 0. Answers the compiler's
// code, the reader's (negative), or kUDNoUserList (also for a number above 62).
int16_t UD_CompileIntoUserList(const char* text, const char* name, int16_t readMode,
                               int16_t number);

// Rebuilds descriptor 0's user lists (reason: kUDSkipPersonal leaves the personal
// dictionaries out).
void UD_RefreshUserLists(int32_t flags);

// Makes descriptor 0's scratch list after userList1's lengths; false without userList1 or
// memory.
bool UD_MakeScratchList();
