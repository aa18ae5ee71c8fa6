/*
 * Exported entry points that the engine calls by short names to read and change document text,
 * selections and windows. Requests are built as a DocAccessRequest carrying an opcode and its
 * fields, handed to DOC_SendRequest, and the answer is read back out of the same request. Document
 * 0 stands for the current document, found by CurrentDocument. State shared through DS() ties
 * calls together: eChT opens a correction that eCaT closes, DOC_ScopeNameStates caches per-scope
 * states, and windowOfDocument decides whether eGDW maps documents to windows. Text from egTR is a
 * malloc'd copy; the buffer eGeT hands out goes back through eFrP.
 */
#include "adapters/standard/doc_exports.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "adapters/framework/adapter_open.h"
#include "adapters/framework/framework_state.h"
#include "adapters/framework/product_menu.h"
#include "adapters/framework/window_helpers.h"
#include "adapters/standard/brev_std_adapter_bindings/bound_functions.h"
#include "adapters/standard/doc_requests.h"
#include "adapters/standard/doc_state.h"
#include "adapters/standard/em_entry.h"
#include "adapters/standard/em_fields.h"

namespace {

// Opcode 16's sub-codes.
enum WhichDocument : int32_t {
  kWhichCurrent = 1,
  kWhichAtPosition = 3,
};
// Opcode 20's sub-codes.
enum WindowState : int32_t {
  kWindowStateAsk = 0,
  kWindowStateRestore = 2,
};
// eGSP/eSSP statuses of the document look-up.
enum DocumentLookup : int16_t {
  kLookupFound = 0,
  kLookupNoCurrent = 1,  // the caller said it has none
  kLookupNone = -1,      // no document could be found
};

// These flags sit in packed arguments: eChT's upper 16 bits, eCbV's document word and eCMn's
// flags.
constexpr int16_t kFlagCorrection = 0x4;      // eChT: a replacement of a correction sequence
constexpr int32_t kFlagWriteDocument = 0x2;   // eCbV: write the document found back
constexpr int32_t kFlagCommand = 0x8000;      // eCMn: a command for the caller
constexpr int32_t kIfxrMapCommand = 44;       // ifXR: the engine's command of a menu command
constexpr int32_t kEngineStringList = 20000;  // the engine's own strings (scope names)
constexpr int32_t kScopeBufferSize = 256;
constexpr int16_t kScopeNameDefault = -1;  // opcode 15's answer: use the engine's text
// E.g. a window state of 2 is reported as 18, and a state of 17 handed back means 1.
constexpr int32_t kStateOffset = 16;       // eWwP: states are handed as the caller's + 16

using IfxrWide = intptr_t (*)(int32_t selector, intptr_t a, intptr_t b);
using IndStringFn = int32_t (*)(intptr_t reference, char* buffer, int32_t list, int32_t item);

// Saturates instead of wrapping, e.g. a start of INT32_MAX - 5 plus a length of 10 gives
// INT32_MAX.
int32_t ClampToInt32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Opcode 16 sub 1, then the current document window when the caller named none.
int16_t CurrentDocument(int32_t* document, bool fallback) {
  DocAccessRequest request{};
  request.opcode = kDocWhichDocument;
  request.subCode = kWhichCurrent;
  const bool served = DOC_SendRequest(&request) == kDocServed;
  // A served request that changed the sub-code means no current document, and the fallback is not
  // tried.
  if (served && request.subCode != kWhichCurrent) return kLookupNoCurrent;
  if (served && request.document != 0) {
    *document = request.document;
    return kLookupFound;
  }
  // When the engine named none, the adapter's current document is asked for; 0 there means none.
  if (fallback) {
    *document = int32_t(DOC_AdapterRequest(kReqCurrentDocument, 0));
    if (*document != 0) return kLookupFound;
  }
  return kLookupNone;
}

// kDocServed becomes 0; every other status passes through unchanged.
int16_t Status(int16_t status) { return status == kDocServed ? 0 : status; }

}  // namespace

BREV_EXPORT int32_t egTR(int32_t document, int32_t story, int32_t start, int32_t end, intptr_t,
                         char** text) {
  if (text == nullptr) return 0;
  *text = nullptr;
  DocAccessRequest ask{};
  ask.opcode = kDocStoryLength;
  ask.document = document;
  ask.story = story;
  if (DOC_SendRequest(&ask) != kDocServed || ask.length < 0) return 0;
  // E.g. a story of length 10 with start 4 and end 50 reads min(50, 10) - 4 = 6 characters; start
  // 10 reads none and still hands out an empty string.
  if (start < 0 || end < start || start > ask.length) return 0;
  const int32_t count = std::min(end, ask.length) - start;
  // One byte more for the terminator; after success the caller owns the malloc'd buffer.
  auto* buffer = static_cast<char*>(malloc(size_t(count) + 1));
  if (buffer == nullptr) return 0;
  DocAccessRequest read{};
  read.opcode = kDocReadRange;
  read.document = document;
  read.story = story;
  read.start = start;
  read.length = count;
  read.buffer = buffer;
  if (DOC_SendRequest(&read) != kDocServed) {
    free(buffer);
    return 0;
  }
  buffer[count] = '\0';
  DOC_AfterRead(buffer, count);
  *text = buffer;
  return count;
}

BREV_EXPORT int16_t eGeT(int32_t document, char** text, int32_t* length) {
  DocAccessRequest request{};
  request.opcode = kDocWholeText;
  request.document = document;
  // Anything but answer 1 hands nothing over and releases nothing.
  if (DOC_SendRequest(&request) != kDocServed || request.answer != 1) return 0;
  // The length counts a terminator, so 1 or less is empty text; e.g. length 6 reports 5
  // characters.
  if (request.length <= 1) {
    // Nothing to hand over: the copy goes back at once.
    request.opcode = kDocReleaseText;
    DOC_SendRequest(&request);
    return 0;
  }
  // Without a place for the text the buffer is released at once, yet the call still answers 1 with
  // the length.
  if (text != nullptr) {
    *text = request.buffer;
  } else {
    request.opcode = kDocReleaseText;
    DOC_SendRequest(&request);
  }
  if (length != nullptr) *length = request.length - 1;
  return 1;
}

BREV_EXPORT int16_t eFrP(char* text) {
  DocAccessRequest request{};
  request.opcode = kDocReleaseText;
  request.buffer = text;
  // The raw status is returned, not the 0-for-served form of Status.
  return DOC_SendRequest(&request);
}

BREV_EXPORT int32_t eCtC(int32_t document, intptr_t) {
  DocAccessRequest request{};
  request.opcode = kDocStoryLength;
  request.document = document;
  if (DOC_SendRequest(&request) != kDocServed) return 0;
  return std::max(request.length, 0);
}

BREV_EXPORT int16_t eGSP(int32_t* document, int32_t* story, int32_t* start, int32_t* end) {
  // Without a document slot the lookup reports none.
  if (document == nullptr) return kLookupNone;
  int32_t target = *document;
  // 0 asks for the current document, falling back to the adapter; on success *document gets the
  // one used.
  if (target == 0) {
    const int16_t lookup = CurrentDocument(&target, true);
    if (lookup != kLookupFound) return lookup;
  }
  DocAccessRequest request{};
  request.opcode = kDocSelection;
  request.document = target;
  request.story = 0;
  const int16_t status = DOC_SendRequest(&request);
  if (status != kDocServed) return status;
  if (story != nullptr) *story = request.story;
  if (start != nullptr) *start = request.start;
  // E.g. start 5 and length 3 give end 8.
  if (end != nullptr) *end = ClampToInt32(int64_t(request.start) + request.length);
  *document = target;
  return 0;
}

BREV_EXPORT int16_t eSSP(int32_t document, int32_t story, int32_t start, int32_t end) {
  // Only checks that a current document exists, without the fallback; the request below still
  // carries document 0.
  if (document == 0) {
    int32_t current = 0;
    const int16_t lookup = CurrentDocument(&current, false);
    if (lookup != kLookupFound) return lookup;
  }
  // Start 0 or below, or end before start, answers 0 without a request.
  if (start <= 0 || end < start) return 0;
  DocAccessRequest request{};
  request.opcode = kDocSetSelection;
  request.subCode = 1;
  request.document = document;
  request.story = story;
  request.start = start;
  request.length = end - start;
  return Status(DOC_SendRequest(&request));
}

BREV_EXPORT int16_t eCbV(int32_t high, int32_t low, int32_t* documentAndFlags) {
  const int32_t flags = documentAndFlags != nullptr ? *documentAndFlags : 0;
  DocAccessRequest request{};
  request.opcode = kDocWhichDocument;
  request.subCode = kWhichAtPosition;
  // E.g. high 2 and low 5 give 0x00020005; only the lower 16 bits of low are kept.
  request.position = int32_t(uint32_t(high) << 16 | (uint32_t(low) & 0xFFFF));
  bool found = DOC_SendRequest(&request) == kDocServed && request.subCode == kWhichAtPosition;
  // Without the write flag the answer is only whether a document sits at the position.
  if (!found || (flags & kFlagWriteDocument) == 0) return found ? 1 : 0;
  int32_t document = request.document;
  // A document 0 at the position falls back to the current one; the flags word is then overwritten
  // with the document.
  if (document == 0) found = CurrentDocument(&document, true) == kLookupFound;
  if (found) *documentAndFlags = document;
  return found ? 1 : 0;
}

BREV_EXPORT int16_t eChT(int32_t document, int32_t story, int32_t start, int32_t end,
                         const char* text, int32_t lengthAndFlags) {
  // E.g. 0x0004000A gives length 10 with the correction flag set.
  const uint16_t length = uint16_t(uint32_t(lengthAndFlags) & 0xFFFF);
  const int16_t flags = int16_t(uint32_t(lengthAndFlags) >> 16);
  // The correction begins once, even if the range below is then rejected, and stays open until
  // eCaT with status 1.
  if ((flags & kFlagCorrection) != 0 && DS().replacing == 0) {
    DOC_Notify(kNotifyCorrectionBegins, document);
    DS().replacing = 1;
  }
  if (start < 0 || end < start) return 0;
  // Sized to the text: a replacement is never cut.
  const size_t size = text != nullptr ? strnlen(text, length) : 0;
  auto* copy = static_cast<char*>(malloc(size + 1));
  if (copy == nullptr) return 0;
  if (size > 0) memcpy(copy, text, size);
  copy[size] = '\0';
  DOC_BeforeWrite(copy);
  DocAccessRequest request{};
  request.opcode = kDocReplaceRange;
  request.document = document;
  request.story = story;
  request.buffer = copy;
  request.start = start;
  request.length = end - start;
  const bool served = DOC_SendRequest(&request) == kDocServed;
  // The copy is freed whatever the outcome.
  free(copy);
  return served ? 1 : 0;
}

BREV_EXPORT void eCaT(int32_t document, int16_t status) {
  // Only status 1 ends a correction, and only one that eChT opened.
  if (status != 1 || DS().replacing == 0) return;
  DOC_Notify(kNotifyCorrectionEnds, document);
  DS().replacing = 0;
}

BREV_EXPORT int16_t eCUn() { return Status(DOC_SendSimple(kDocUndoPoint, 0, 0)); }

BREV_EXPORT int16_t ePal(void* pointer, int16_t value) {
  DocAccessRequest request{};
  request.opcode = kDocPal;
  request.subCode = value;
  request.item = reinterpret_cast<intptr_t>(pointer);
  return Status(DOC_SendRequest(&request));
}

BREV_EXPORT int16_t eCEd(intptr_t, int16_t value) {
  // 1 begins an edit, 0 ends one; any other value answers 0 without a notification.
  if (value != 0 && value != 1) return 0;
  return Status(DOC_Notify(value == 1 ? kNotifyEditBegins : kNotifyEditEnds, 0));
}

BREV_EXPORT int16_t eScN(int16_t index, char* buffer) {
  DocAccessRequest request{};
  request.opcode = kDocScopeName;
  request.subCode = index;
  request.buffer = buffer;
  request.answer = 0;
  const bool served = DOC_SendRequest(&request) == kDocServed;
  // The engine's own string list is used when the document asks for it, or when index 1 is not
  // served.
  if ((served && request.answer == kScopeNameDefault) || (!served && index == 1)) {
    auto strings = reinterpret_cast<IndStringFn>(bound::myGetIndString);
    if (strings == nullptr || buffer == nullptr) return 0;
    return int16_t(strings(ADAPT_EngineInstance(), buffer, kEngineStringList, index));
  }
  return request.answer;
}

// Indexes 1 to 6 read the cached state; 0 refreshes all six and answers 1 when any changed; other
// indexes answer 0.
int32_t DOC_ScopeNameStates(int16_t index) {
  constexpr int16_t kScopes = 6;
  if (index >= 1 && index <= kScopes) return DS().scopeStates[index];
  if (index != 0) return 0;
  bool changed = false;
  for (int16_t scope = 1; scope <= kScopes; ++scope) {
    char name[kScopeBufferSize] = {};
    // A scope without a name keeps its previous state.
    if (eScN(scope, name) == 0) continue;
    const size_t size = strnlen(name, sizeof name);
    // A name with neither marker character counts as plain, state 1.
    const bool plain = memchr(name, '\x01', size) == nullptr && memchr(name, '(', size) == nullptr;
    const int8_t state = plain ? 1 : 0;
    if (state != DS().scopeStates[scope]) {
      DS().scopeStates[scope] = state;
      changed = true;
    }
  }
  return changed ? 1 : 0;
}

BREV_EXPORT int32_t eCMn(int32_t flags, int32_t command, int32_t key, int32_t) {
  if ((flags & kFlagCommand) == 0) {
    // Without the command flag, the low 16 bits choose the product menu.
    ADAPT_ShowProductMenu(uint32_t(flags) & 0xFFFF);
    return 0;
  }
  // A command with upper bits set is first mapped by the engine through ifXR; a 0 answer keeps the
  // command.
  if ((uint32_t(command) >> 16) != 0) {
    auto ifxr = reinterpret_cast<IfxrWide>(reinterpret_cast<BoundFunction>(bound::ifXR));
    const intptr_t mapped = ifxr != nullptr ? ifxr(kIfxrMapCommand, command, 0) : 0;
    if (mapped != 0) command = int32_t(mapped);
  }
  if (const uint32_t index = ADAPT_EngineCommandIndex(uint32_t(command) & 0xFFFF); index != 0) {
    command = int32_t(index);
  }
  DocAccessRequest request{};
  request.opcode = kDocNotify;
  request.subCode = kNotifyShortcut;
  request.item = command;
  request.position = DOC_MapKeyModifiers(key);
  DOC_SendRequest(&request);
  return 0;
}

BREV_EXPORT intptr_t eGDW(int32_t document) {
  // Without the mapping the document number itself serves as the window.
  if (!DS().windowOfDocument) return document;
  DocAccessRequest request{};
  request.opcode = kDocWindowOfDocument;
  request.document = document;
  if (DOC_SendRequest(&request) != kDocServed) return 0;
  return request.document;
}

BREV_EXPORT void eWwP(int32_t command, int32_t document, int32_t value, int16_t* position,
                      int16_t* size, int16_t* state, int16_t* failed) {
  bool ok = false;
  switch (command) {
    case kWwpGet: {
      DocAccessRequest request{};
      request.opcode = kDocWindowState;
      request.subCode = kWindowStateAsk;
      request.document = document;
      DOC_SendRequest(&request);
      // Read even when the request is not served; the untouched sub-code 0 then reports 16.
      if (state != nullptr) *state = int16_t(request.subCode + kStateOffset);
      const intptr_t window = DS().windowOfDocument ? eGDW(document) : document;
      auto frameOf = reinterpret_cast<WindowFrameFn>(bound::WindowFrame);
      int16_t frame[4] = {};
      if (window != 0 && frameOf != nullptr) {
        frameOf(window, frame);
        if (position != nullptr) {
          position[0] = frame[0];
          position[1] = frame[1];
        }
        if (size != nullptr) {
          // Size is the difference of the two corner pairs, e.g. frame {10, 20, 110, 220} gives
          // {100, 200}.
          size[0] = int16_t(frame[2] - frame[0]);
          size[1] = int16_t(frame[3] - frame[1]);
        }
        ok = true;
      }
      break;
    }
    case kWwpHasDocument: ok = document != 0; break;
    case kWwpRestore:
      ok = document != 0 &&
           DOC_SendSimple(kDocWindowState, kWindowStateRestore, document) == kDocServed;
      break;
    default:
      // Without a position only the window state is asked for.
      if (position == nullptr) {
        ok = DOC_SendSimple(kDocWindowState, kWindowStateAsk, document) == kDocServed;
        break;
      }
      {
        DocAccessRequest request{};
        request.opcode = kDocSetWindowRect;
        request.subCode = value;
        request.document = document;
        // The position's first value is the top, its second the left; size gives height, then
        // width.
        request.rectTop = position[0];
        request.rectLeft = position[1];
        request.rectHeight = size != nullptr ? size[0] : 0;
        request.rectWidth = size != nullptr ? size[1] : 0;
        ok = DOC_SendRequest(&request) == kDocServed;
      }
      if (command == kWwpSetAndState && state != nullptr) {
        const int32_t wanted = *state - kStateOffset;
        // E.g. *state 17 asks for state 1, which is skipped while a current frame exists.
        if (!(wanted == 1 && FW().currentFrame != 0)) {
          DOC_SendSimple(kDocWindowState, wanted, document);
        }
      }
      break;
  }
  // failed is 0 on success and 1 otherwise.
  if (failed != nullptr) *failed = ok ? 0 : 1;
}

BREV_EXPORT void eUpd() { ADAPT_FlushPaint(); }
BREV_EXPORT void eIBm() {}
BREV_EXPORT void eMjM() {}
// Any nonzero value answers 1.
BREV_EXPORT int32_t AuMy(intptr_t value) { return value != 0 ? 1 : 0; }
