/*
 * Routes each document request of the adapter to the caller's callback through DOC_SendRequest,
 * changing only a few opcodes. Whole-text requests become a copy the adapter owns: the caller's
 * own text when it hands one, else the selection read through a range read. Releases free such a
 * copy without reaching the caller. Range reads and replacements pass through the two byte tables,
 * and line-end conversion is left to DOC_AfterRead and DOC_BeforeWrite. All of it shares the one
 * global g_doc, whose depth counter limits the bracketing notifications to the outermost call.
 */
#include "adapters/standard/doc_requests.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// NULL tables mean bytes pass untranslated; depth counts nested bracketed calls and is changed
// only while bracketing is on.
struct DocRequestState {
  DocAccessCallback callback = nullptr;
  uint8_t* hostToEngine = nullptr;
  uint8_t* engineToHost = nullptr;
  LineEndKind lineEnds = kLineEndsNone;
  uint32_t options = 0;
  int32_t depth = 0;
};

DocRequestState g_doc;

int16_t Call(DocAccessRequest* request) {
  if (g_doc.callback == nullptr) return kDocNoCallback;
  return g_doc.callback(request);
}

// A length reported by the caller that can size a buffer of length + 1 bytes.
bool UsableLength(int32_t length) { return length >= 0 && length < INT32_MAX; }

// Opcode 2: the caller's own text, copied and handed back to it at once.
int16_t WholeText(DocAccessRequest* request) {
  // The answer is preset to 0 so that only a caller handing its text sets it to 1.
  DocAccessRequest ask{};
  ask.opcode = kDocWholeText;
  ask.document = request->document;
  ask.answer = 0;
  int16_t status = Call(&ask);
  // Cleared first so that every path not ending in a served copy leaves the request's answer at 0.
  request->answer = 0;
  if (ask.answer == 1) {
    const int32_t length = ask.length;
    const bool usable = UsableLength(length) && (ask.buffer != nullptr || length == 0);
    char* copy = usable ? static_cast<char*>(calloc(size_t(length) + 1, 1)) : nullptr;
    // calloc zeroes length + 1 bytes, so copying only up to the first zero (strnlen) still leaves
    // the copy zero-terminated, and any bytes after that zero stay 0.
    if (copy != nullptr && length > 0) memcpy(copy, ask.buffer, strnlen(ask.buffer, length));
    ask.opcode = kDocReleaseText;
    // Sent through Call and not DOC_SendRequest, since DOC_SendRequest would free the caller's own
    // buffer instead of returning it.
    Call(&ask);
    if (copy != nullptr) {
      request->buffer = copy;
      request->length = length;
      request->answer = 1;
      return kDocServed;
    }
    // A usable length whose copy could not be allocated fails here, without trying the selection.
    if (usable) return kDocNoMemory;
    // A length that cannot be one counts as not served: the selection is tried instead.
  }
  DocAccessRequest selection{};
  selection.opcode = kDocSelection;
  selection.document = request->document;
  selection.story = 0;
  status = Call(&selection);
  if (status != kDocServed) return status;
  if (!UsableLength(selection.length)) return kDocBadLength;
  char* text = static_cast<char*>(malloc(size_t(selection.length) + 1));
  if (text == nullptr) return kDocNoMemory;
  DocAccessRequest read{};
  read.opcode = kDocReadRange;
  read.document = request->document;
  read.story = selection.story;
  read.start = selection.start;
  read.length = selection.length;
  read.buffer = text;
  // Sent through DOC_SendRequest so the bytes read are translated to the engine's codes; a 10-byte
  // selection fills 11 bytes with the zero and answers length 11.
  status = DOC_SendRequest(&read);
  if (status != kDocServed) {
    free(text);
    return status;
  }
  text[selection.length] = 0;
  request->buffer = text;
  request->length = selection.length + 1;
  request->answer = 1;
  return kDocServed;
}

// Bytes index the table as unsigned, so bytes above 127 map through entries 128 to 255.
void Translate(char* text, int32_t count, const uint8_t* table) {
  if (table == nullptr || text == nullptr) return;
  for (int32_t i = 0; i < count; ++i) text[i] = char(table[uint8_t(text[i])]);
}

}  // namespace

void DOC_SetCallback(DocAccessCallback callback) { g_doc.callback = callback; }
DocAccessCallback DOC_Callback() { return g_doc.callback; }

int16_t DOC_SendRequest(DocAccessRequest* request) {
  switch (request->opcode) {
    case kDocWholeText: return WholeText(request);
    case kDocReleaseText:
      free(request->buffer);
      request->buffer = nullptr;
      return kDocServed;
    case kDocReadRange: {
      // The buffer holds what was asked, whatever length the caller writes back.
      char* const buffer = request->buffer;
      const int32_t asked = request->length;
      const int16_t status = Call(request);
      if (status == kDocServed) Translate(buffer, asked, g_doc.hostToEngine);
      return status;
    }
    // The caller's string is translated in place, so it holds the host's codes after the request.
    case kDocReplaceRange:
      if (request->buffer != nullptr) {
        Translate(request->buffer, int32_t(strlen(request->buffer)), g_doc.engineToHost);
      }
      return Call(request);
    default: return Call(request);
  }
}

int16_t DOC_SendSimple(int16_t opcode, int32_t subCode, int32_t document) {
  DocAccessRequest request{};
  request.opcode = opcode;
  request.subCode = subCode;
  request.document = document;
  return DOC_SendRequest(&request);
}

int16_t DOC_Notify(int32_t code, int32_t document) {
  return DOC_SendSimple(kDocNotify, code, document);
}

// Any earlier tables are freed first; if an allocation fails they stay freed, and lookups fall
// back to identity. Only engine codes 144 and 143 can be given host codes. Example: with
// overrides[0] = 200, host 200 maps to engine 144 and back; host 144 maps to '?', because engine
// 144 already has a host code, and engine 200 maps to '?', because host 200 now stands for 144.
// Every other byte maps to itself both ways.
int32_t DOC_BuildCharTables(const uint8_t* overrides) {
  DOC_FreeCharTables();
  auto* toEngine = static_cast<uint8_t*>(calloc(256, 1));
  auto* toHost = static_cast<uint8_t*>(calloc(256, 1));
  if (toEngine == nullptr || toHost == nullptr) {
    free(toEngine);
    free(toHost);
    return 0;
  }
  if (overrides != nullptr) {
    if (overrides[0] != 0) toHost[144] = overrides[0];
    if (overrides[1] != 0) toHost[143] = overrides[1];
  }
  for (int i = 0; i < 256; ++i) {
    if (toHost[i] != 0) toEngine[toHost[i]] = uint8_t(i);
  }
  for (int i = 0; i < 256; ++i) {
    if (toHost[i] == 0 && toEngine[i] == 0) {
      toHost[i] = toEngine[i] = uint8_t(i);
    } else if (toHost[i] == 0) {
      toHost[i] = '?';
    } else if (toEngine[i] == 0) {
      toEngine[i] = '?';
    }
  }
  g_doc.hostToEngine = toEngine;
  g_doc.engineToHost = toHost;
  return 1;
}

void DOC_FreeCharTables() {
  free(g_doc.hostToEngine);
  free(g_doc.engineToHost);
  g_doc.hostToEngine = g_doc.engineToHost = nullptr;
}

uint8_t DOC_HostToEngine(uint8_t c) { return g_doc.hostToEngine ? g_doc.hostToEngine[c] : c; }
uint8_t DOC_EngineToHost(uint8_t c) { return g_doc.engineToHost ? g_doc.engineToHost[c] : c; }

// The first CR decides: followed by LF it means CRLF, else CR, so a CR at the window's last byte
// counts as CR. Only without any CR does an LF mean LF. A window without either answers
// kLineEndsDetect, so the next read detects again.
LineEndKind DOC_DetectLineEnds(const char* text, int32_t count) {
  if (text == nullptr || count <= 0) return kLineEndsDetect;
  const void* cr = memchr(text, '\r', size_t(count));
  if (cr != nullptr) {
    const int32_t at = int32_t(static_cast<const char*>(cr) - text);
    return at + 1 < count && text[at + 1] == '\n' ? kLineEndsCrLf : kLineEndsCr;
  }
  return memchr(text, '\n', size_t(count)) != nullptr ? kLineEndsLf : kLineEndsDetect;
}

void DOC_ReplaceByte(char* text, int32_t count, char find, char put) {
  if (text == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    if (text[i] == find) text[i] = put;
  }
}

LineEndKind DOC_LineEndKind() { return g_doc.lineEnds; }
void DOC_SetLineEndKind(LineEndKind kind) { g_doc.lineEnds = kind; }

// Once a kind is detected it stays; only LF documents are rewritten, so CR and CRLF bytes reach
// the engine as read.
void DOC_AfterRead(char* text, int32_t count) {
  if (g_doc.lineEnds == kLineEndsDetect) g_doc.lineEnds = DOC_DetectLineEnds(text, count);
  if (g_doc.lineEnds == kLineEndsLf) DOC_ReplaceByte(text, count, '\n', '\r');
}

void DOC_BeforeWrite(char* text) {
  if (g_doc.lineEnds == kLineEndsLf && text != nullptr) {
    DOC_ReplaceByte(text, int32_t(strlen(text)), '\r', '\n');
  }
}

void DOC_SetCallerOptions(uint32_t options) { g_doc.options = options; }
uint32_t DOC_CallerOptions() { return g_doc.options; }

// The depth moves only while bracketing is on, so nested calls send nothing and only the outermost
// begin and end are notified; the result is answered unchanged.
int32_t DOC_CallBracketed(int32_t (*function)(intptr_t), intptr_t argument) {
  const bool bracket = (g_doc.options & kEmOptBracketing) != 0;
  if (bracket && g_doc.depth++ == 0) DOC_Notify(kNotifyBracketBegins, 0);
  const int32_t result = function(argument);
  if (bracket && --g_doc.depth == 0) DOC_Notify(kNotifyBracketEnds, 0);
  return result;
}

int32_t DOC_BracketDepth() { return g_doc.depth; }
