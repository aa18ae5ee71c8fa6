// Records between the standard-application adapter and the outside caller that loads it into
// a host application and drives it through EM: the caller's parameter block and its extension,
// the character specification, the open's results, and the document-access request the
// adapter hands to the caller's callback. They stay inside the host's process: field order
// as the caller writes them, native pointers wherever a field carries a pointer in some
// protocol version. Shared by the adapter and by the programs that play its caller.
#pragma once
#include <cstddef>
#include <cstdint>

// The caller's character specification (only the first fields are read).
struct EmCharSpec {
  const char* lessText;  // zero-terminated characters of kind '<'
  uint8_t greater;       // character of kind '>'
  uint8_t equal;         // character of kind '='
  uint8_t hostCode144;   // the host's code for engine character 144 (first override byte)
  uint8_t hostCode143;   // the host's code for engine character 143 (second override byte)
  uint8_t question;      // character of kind '?'
  uint8_t kind254;       // character of kind 254
  uint8_t reserved[62];
};

// Protocol versions 577 to 767 point at a record whose character specification follows a
// leading word.
struct EmCharRecord {
  int32_t header;
  EmCharSpec charSpec;
};

// What a successful open hands back when the caller shows the product menu itself.
struct EmOpenResult {
  int32_t productMenu;
  int32_t hotKeyCount;
  struct EmHotKey* hotKeys;  // owned by the adapter until the close
  const char* menuTitle;     // the product menu's title with its mnemonic marked
  uint8_t reserved[60];
};

// One entry of the hot-key table: a key with modifier bits 0x1, 0x2, 0x4 in its high word, and
// the command to hand back with event 101.
struct EmHotKey {
  int32_t key;
  int32_t command;
};

// The caller's block. Offsets 30, 34 and 46 carry a pointer or a value depending on the
// command, so they are pointer-sized.
struct EmBlock {
  uint16_t reserved0;
  int16_t command;     // 1 or 5 open, 2 event, 4 close, 7 version, 8 engine query
  uint32_t options;    // caller options; command 2: the event; command 8: the mode and answer
  uint16_t version;    // protocol version in; the adapter's answer word out
  int32_t hostWindow;  // below 768; command 2: the value handed to the engine
  uint8_t reserved14[16];
  intptr_t charSpec;   // CharPairText*, EmCharRecord*, EmExtension*; 573: the menu answer;
                       // command 8: the query's value
  intptr_t container;  // below 768; command 8: the query's second value
  uint8_t reserved38[8];
  intptr_t resultOrKey;  // 574-767: EmOpenResult*; command 2 event 101: the key; close result
};

struct DocAccessRequest;
// The caller's document-access function: 0 when it served the request.
using DocAccessCallback = int16_t (*)(DocAccessRequest* request);

// The extended block of protocol versions from 768.
struct EmExtension {
  uint16_t version;
  uint16_t hostKind;  // 0 to 5, from 820 with option 0x40000
  uint32_t reserved4;
  uint32_t options;
  int32_t hostWindow;
  int32_t container;
  EmCharSpec charSpec;
  DocAccessCallback callback;
  uint16_t noCallback;  // non-zero: the callback field is not taken
  EmOpenResult openResult;
};

// One document-access request, built by the adapter for the caller's callback.
struct DocAccessRequest {
  uint16_t reserved0;
  int16_t opcode;
  int32_t subCode;
  int16_t answer;
  int32_t document;
  int32_t rectLeft;
  int32_t rectTop;
  int32_t rectWidth;
  int32_t rectHeight;
  intptr_t item;  // a pointer (opcode 11) or a command number (notification 7)
  char* buffer;
  int32_t start;
  int32_t length;
  int32_t position;
  int32_t story;
};

// Command 8 mode 2's record: the menu and item asked, the engine's label buffer, two answers.
struct EmMenuItemQuery {
  uint16_t menu;
  uint16_t item;
  intptr_t label;  // carries a pointer to a label buffer
  int32_t submenu;
  int32_t command;
};

// Protocol versions and answers.
inline constexpr uint16_t kEmAdapterVersion = 822;
inline constexpr uint16_t kEmVersionExtension = 768;
inline constexpr uint16_t kEmVersionHostKind = 820;
inline constexpr uint16_t kEmVersionCharRecord = 577;
inline constexpr uint16_t kEmVersionOptionsKept = 576;
inline constexpr uint16_t kEmVersionResultArea = 574;
inline constexpr uint16_t kEmVersionMenuAnswer = 573;

enum EmCommand : int16_t {
  kEmOpen = 1,
  kEmEvent = 2,
  kEmClose = 4,
  kEmOpenChecked = 5,
  kEmVersion = 7,
  kEmQuery = 8,
};

// Caller option bits.
enum EmOption : uint32_t {
  kEmOptOverrides = 0x1,
  kEmOptFramework1 = 0x8,
  kEmOptSessionField = 0x300,
  kEmOptCallerMenu = 0x400,
  kEmOptFramework10 = 0x800,
  kEmOptSession100000 = 0x1000,
  kEmOptWindowOfDocument = 0x10000,
  kEmOptBracketing = 0x20000,
  kEmOptHostKind = 0x40000,
  kEmOptFramework4000 = 0x80000,
  kEmOptSession200000 = 0x80000000u,
};

enum DocOpcode : int16_t {
  kDocWholeText = 2,
  kDocReleaseText = 3,
  kDocStoryLength = 4,
  kDocReadRange = 5,
  kDocSetSelection = 7,
  kDocReplaceRange = 8,
  kDocSetWindowRect = 9,
  kDocUndoPoint = 10,
  kDocPal = 11,
  kDocRegister = 12,
  kDocPrint = 14,
  kDocScopeName = 15,
  kDocWhichDocument = 16,
  kDocSelection = 17,
  kDocNotify = 18,
  kDocWindowState = 20,
  kDocFocusWindow = 21,
  kDocWindowOfDocument = 30,
};

enum DocNotification : int32_t {
  kNotifyOpenStarts = -21,
  kNotifyBracketBegins = -12,
  kNotifyBracketEnds = -13,
  kNotifyModuleInfo24 = -1,
  kNotifyOpenGoesOn = 1,
  kNotifyOpened = 2,
  kNotifyEditBegins = 3,
  kNotifyEditEnds = 4,
  kNotifyCorrectionBegins = 5,
  kNotifyCorrectionEnds = 6,
  kNotifyShortcut = 7,
  kNotifyDocumentClosed = 8,
  kNotifyDocumentSwitched = 9,
  kNotifyModuleInfo65 = 10,
};

static_assert(offsetof(EmCharSpec, greater) == 8 && offsetof(EmCharSpec, kind254) == 13);
static_assert(offsetof(EmOpenResult, hotKeys) == 8 && offsetof(EmOpenResult, menuTitle) == 16);
static_assert(offsetof(EmBlock, command) == 2 && offsetof(EmBlock, options) == 4 &&
              offsetof(EmBlock, version) == 8 && offsetof(EmBlock, hostWindow) == 12 &&
              offsetof(EmBlock, charSpec) < offsetof(EmBlock, container) &&
              offsetof(EmBlock, container) < offsetof(EmBlock, resultOrKey));
static_assert(offsetof(EmExtension, options) == 8 && offsetof(EmExtension, charSpec) == 24 &&
              offsetof(EmExtension, callback) < offsetof(EmExtension, noCallback) &&
              offsetof(EmExtension, noCallback) < offsetof(EmExtension, openResult));
static_assert(offsetof(DocAccessRequest, opcode) == 2 && offsetof(DocAccessRequest, subCode) == 4 &&
              offsetof(DocAccessRequest, answer) == 8 &&
              offsetof(DocAccessRequest, item) < offsetof(DocAccessRequest, buffer) &&
              offsetof(DocAccessRequest, buffer) < offsetof(DocAccessRequest, story));
