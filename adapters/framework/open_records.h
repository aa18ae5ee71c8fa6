// Records of the framework's open: what the adapter side hands to the open and the progress
// the close undoes (the key record of adapter requests 13 and 14 is key_filter.h's). Records handed by
// pointer inside the process: fields in their order, native pointers.
#pragma once
#include <cstdint>

#include "interfaces/engine_records.h"
#include "standins/winsys/winsys_types.h"

// Written by the adapter side, read and partly written by the open.
struct AdapterOpenRecord {
  EngineRecord* engineRecord;      // in
  uint32_t sessionOptions;         // in: handed to the engine's session (with 0x8000)
  int32_t parentSession;           // in: an enclosing session, 0 when none
  winsys::Menu productMenu;        // in with the caller's menu option; out: the product menu
  winsys::Window hostWindow;       // in: the host main window, or the watched window
  const char* sessionName;         // in: NULL for string 0 of the adapter module
  const char* mnemonicPreference;  // in: 8 candidate mnemonic letters
  intptr_t engineInstance;         // out: what InitTB_Adapt gave back
  uint32_t engineGlobal8;          // out: first word of the engine's global 8
  void* engineModule;              // out: the loaded engine DLL
  void* adminModule;               // out: the administration module, 0 when none
};

// The argument of adapter request 10.
struct OpenObjectsRequest {
  EngineRecord* engineRecord;
  AdapterOpenRecord* openRecord;
};

// What the open did, so that the close undoes exactly that.
enum OpenProgress : uint32_t {
  kProgressLoaderRan = 0x2,
  kProgressEngineLoaded = 0x4,
  kProgressEngineInitialised = 0x8,
  kProgressIepc = 0x10,
  kProgressCbtHook = 0x20,
  kProgressSessionOpen = 0x40,
  kProgressGetMessageHook = 0x80,
  kProgressTimer = 0x100,
  kProgressDocTableLock = 0x200,
  kProgressHookState = 0x400,
};
