// The standard adapter's one road to the host's document: every question about the document
// is a DocAccessRequest sent to the callback the outside caller handed to EM. This file keeps
// that callback, the two byte translation tables between the host's codes and the engine's,
// the line-end kind of the current document, and the bracketing of outermost calls with two
// notifications. Process-global state; host user-interface thread only (no lock).
#pragma once
#include <cstdint>

#include "interfaces/standard_adapter.h"

// Statuses of DOC_SendRequest besides the callback's own (0 served, anything else not).
enum DocStatus : int16_t {
  kDocServed = 0,
  kDocNoMemory = -1,
  kDocBadLength = -4,  // the caller reported a length that cannot be a length
  kDocNoCallback = -7,
};

// How the current document ends its lines.
enum LineEndKind : int32_t {
  kLineEndsNone = -1,  // no line-end handling
  kLineEndsDetect = 0,
  kLineEndsCr = 1,
  kLineEndsLf = 2,
  kLineEndsCrLf = 3,
};

// The caller's callback; NULL forgets it (requests then answer kDocNoCallback).
void DOC_SetCallback(DocAccessCallback callback);
DocAccessCallback DOC_Callback();

// Sends one request (the opcode's handling below) and answers its status.
// Opcode 2: the whole text, as the caller hands it or read through the selection; the request
// then holds the adapter's copy (buffer, length with the zero counted, answer 1). Opcode 3:
// such a copy given back, freed here and never passed on. Opcode 5: the bytes read are
// translated to the engine's codes. Opcode 8: the replacement is translated to the host's
// codes in place before it is sent.
int16_t DOC_SendRequest(DocAccessRequest* request);
// A request of that opcode that names only a sub-code and a document.
int16_t DOC_SendSimple(int16_t opcode, int32_t subCode, int32_t document);
// A notification (opcode 18) with the given code and document.
int16_t DOC_Notify(int32_t code, int32_t document);

// The translation tables from the two override bytes (the host's codes for engine codes 144
// and 143; NULL or zero bytes for none). Answers 1, or 0 when memory failed.
int32_t DOC_BuildCharTables(const uint8_t* overrides);
void DOC_FreeCharTables();
// Table lookups (identity while no tables are built).
uint8_t DOC_HostToEngine(uint8_t c);
uint8_t DOC_EngineToHost(uint8_t c);

// Line ends.
LineEndKind DOC_DetectLineEnds(const char* text, int32_t count);
void DOC_ReplaceByte(char* text, int32_t count, char find, char put);
LineEndKind DOC_LineEndKind();
void DOC_SetLineEndKind(LineEndKind kind);
// What the readers run on bytes just read: detection while the kind is 0, LF to CR while it
// is 2. What the writer runs on a replacement (zero-terminated): CR to LF while it is 2.
void DOC_AfterRead(char* text, int32_t count);
void DOC_BeforeWrite(char* text);

// Options of the open that this file reads (bit 0x20000 switches the bracketing on).
void DOC_SetCallerOptions(uint32_t options);
uint32_t DOC_CallerOptions();
// Calls function(argument); the outermost call is bracketed with notifications -12 and -13
// when the caller asked for it.
int32_t DOC_CallBracketed(int32_t (*function)(intptr_t), intptr_t argument);
int32_t DOC_BracketDepth();
