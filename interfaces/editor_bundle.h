// Records between the stand-alone editor and the engine bundle, both in one process: the
// request the editor hands to the bundle's request entry, and the request the bundle hands
// to the editor's document callback. Both keep their field order with native pointers; the
// request record is padded to 128 bytes and its size is given to the bundle's start.
#pragma once
#include <cstddef>
#include <cstdint>

namespace editor_bundle {

inline constexpr int32_t kRequestFormat = 0x20201;

// Request codes of the bundle's request entry.
enum BundleRequestCode : int32_t {
  kBundleEnd = -1,
  kBundleMenuEntry = -2,
  kBundleRunCommand = -3,
  kBundleFunction = -99,
};

struct BundleRequest {
  int32_t format;  // kRequestFormat
  int32_t code;    // BundleRequestCode
  int32_t first;   // menu level and index, command, or 1
  int32_t unused12;
  int32_t second;  // window or value
  int32_t third;
  int32_t unused24[5];
  void* text;        // name or buffer
  int32_t* answer1;  // menu: submenu id
  int32_t* answer2;  // menu: command value
  void* answer3;     // menu: int32 key; function: the address itself
  uint8_t padding[128 - 80];
};
static_assert(sizeof(BundleRequest) == 128);
static_assert(offsetof(BundleRequest, text) == 48 && offsetof(BundleRequest, answer3) == 72);

// Menu keys as the bundle writes them (HotKeyWord) and as the editor shows them.
inline constexpr int32_t kBundleKeyIsChar = 0x100;
inline constexpr int32_t kBundleKeyAlt = 0x1000000;
inline constexpr int32_t kMenuKeyShift = 0x2000000, kMenuKeyControl = 0x4000000,
                         kMenuKeyAlt = 0x8000000;

// Types of the document callback's request.
enum AppHostRequestType : int32_t {
  kHostTopDocument = 1,
  kHostDocumentWindow = 2,
  kHostPlaceWindow = 3,
  kHostHasText = 10,
  kHostCanWork = 11,
  kHostTextLength = 20,
  kHostSelection = 21,
  kHostSelect = 22,
  kHostReadRange = 23,
  kHostReplaceRange = 24,
  kHostEngineWindow = 30,
  kHostIdentify = 1000,
};
// Sub-codes of kHostEngineWindow and kHostIdentify.
inline constexpr int32_t kEngineWindowRole = 5, kEngineOperationStart = 14,
                         kEngineOperationEnd = 15;
inline constexpr int32_t kIdentifyCodes = 1, kIdentifyProgramName = 3;
// Roles of kEngineWindowRole.
inline constexpr int32_t kRoleCurrentWindow = 1, kRoleFloating = 19;

// Answers of the document callback.
enum AppHostResult : int32_t {
  kHostDone = 0,
  kHostFailed = -1,
  kHostUnknownRequest = -2,
};

// The identification the editor proves itself with (kHostIdentify, kIdentifyCodes): a 32-bit
// and a 16-bit code; with a non-zero value the second pair and a status code.
inline constexpr int32_t kEditorId32 = 0x42415050;  // "BAPP"
inline constexpr int16_t kEditorId16 = 0x0101;
inline constexpr int32_t kEditorIdAlt32 = 0x42415051;
inline constexpr int16_t kEditorIdAlt16 = 0x0202;
inline constexpr int32_t kEditorIdAltStatus = 0x1000;
inline constexpr char kEditorProgramName[] = "BrevoranApp";

struct AppHostRequest {
  int32_t unused0;
  int32_t type;  // AppHostRequestType
  int32_t subCode;
  int32_t status;      // out: status or code
  uintptr_t document;  // window (in, out for type 1); identify: int32_t*
  uintptr_t window;    // window (out for 2, in for 30); identify: int16_t*
  int32_t flag;        // out
  int32_t x, y, width, height;
  void* buffer;  // UTF-16 units (23 out, 24 in), or bytes (identify: program name)
  int32_t start;
  int32_t length;
  int32_t value;    // 24: units of the new text; 30: role; identify: variant
  int32_t* answer;  // type 10 with a sub-code
  int32_t unused64[2];
  const void* engineRecord;  // 30/14, 30/15
};
// The engine record of 30/15: the int32 at byte 8 (changes made) and at byte 12.
inline constexpr size_t kEngineRecordChanges = 8, kEngineRecordBase = 12;

// The bundle's entries.
using AppHostCallback = int32_t (*)(AppHostRequest* request);
using TvbrInitFn = int16_t (*)(int32_t format, int32_t recordSize, int32_t flags, int32_t value,
                               AppHostCallback callback);
using TvbrCallFn = int16_t (*)(BundleRequest* request);
inline constexpr char kTvbrInit[] = "TVBR_Init";
inline constexpr char kTvbrCall[] = "TVBR_CallScribane";

}  // namespace editor_bundle
