// The standard adapter's document exports: the functions the engine finds by name in the
// adapter to read, select and replace text in the host's document, to follow its windows and
// to hand commands back to the caller. Each turns the engine's arguments into document
// requests for the caller's callback and the answers back into the engine's results. All run
// on the host's user-interface thread, called by the engine (plain C calling convention).
#pragma once
#include <cstdint>

#include "platform/system/export.h"

// Reads [start, end) of the story (end cut to the story's length) into a new buffer handed to
// the engine through *text (NULL when nothing was read). Answers the count read.
BREV_EXPORT int32_t egTR(int32_t document, int32_t story, int32_t start, int32_t end,
                         intptr_t ignored, char** text);
// The whole text as the caller hands it; 1 when a text was returned (given back with eFrP).
BREV_EXPORT int16_t eGeT(int32_t document, char** text, int32_t* length);
BREV_EXPORT int16_t eFrP(char* text);
// The length of the document's main text, 0 when not served.
BREV_EXPORT int32_t eCtC(int32_t document, intptr_t ignored);
// The selection; *document 0 asks the caller for its current document first.
BREV_EXPORT int16_t eGSP(int32_t* document, int32_t* story, int32_t* start, int32_t* end);
BREV_EXPORT int16_t eSSP(int32_t document, int32_t story, int32_t start, int32_t end);
// Whether a document lies at a screen position; with flag 0x2 in *documentAndFlags the
// document found is written there.
BREV_EXPORT int16_t eCbV(int32_t high, int32_t low, int32_t* documentAndFlags);
// Replaces [start, end) with text; lengthAndFlags: the text's length in its low 16 bits,
// flags (0x4: a correction) in its high 16 bits. 1 when the range was replaced.
BREV_EXPORT int16_t eChT(int32_t document, int32_t story, int32_t start, int32_t end,
                         const char* text, int32_t lengthAndFlags);
BREV_EXPORT void eCaT(int32_t document, int16_t status);
BREV_EXPORT int16_t eCUn();
BREV_EXPORT int16_t ePal(void* pointer, int16_t value);
BREV_EXPORT int16_t eCEd(intptr_t ignored, int16_t value);
// Scope name index into the engine's 256-byte buffer.
BREV_EXPORT int16_t eScN(int16_t index, char* buffer);
BREV_EXPORT int32_t eCMn(int32_t flags, int32_t command, int32_t key, int32_t reserved);
BREV_EXPORT intptr_t eGDW(int32_t document);
// Window position: position and size are (top, left) and (height, width) as 16-bit pairs;
// state is 16-bit; *failed receives 1 when the command could not be carried out.
BREV_EXPORT void eWwP(int32_t command, int32_t document, int32_t value, int16_t* position,
                      int16_t* size, int16_t* state, int16_t* failed);
BREV_EXPORT void eUpd();
BREV_EXPORT void eIBm();
BREV_EXPORT void eMjM();
BREV_EXPORT int32_t AuMy(intptr_t value);

// Index 0: asks the caller for the scope names 1 to 6 and answers 1 when one of their states
// (1: a name without a byte 0x01 or '(') changed since the last look. Index 1 to 6: that
// name's remembered state.
int32_t DOC_ScopeNameStates(int16_t index);

// The toolbox's frame of a window: top, left, bottom, right.
using WindowFrameFn = int32_t (*)(intptr_t window, int16_t* frame);

// eWwP commands with their own handling.
enum WindowPositionCommand : int32_t {
  kWwpGet = 0,
  kWwpHasDocument = 4,
  kWwpRestore = 5,
  kWwpSetAndState = 10,
};
