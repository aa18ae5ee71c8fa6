// Text helpers of the result document: TAB columns of list lines, XML escaping, and the
// Windows-1252 to UTF-16 little-endian appends into an engine text buffer. Any thread (each
// call works on its caller's buffers).
#pragma once
#include <cstdint>

#include "interfaces/engine_services.h"

namespace verbomage {

// Results of DICO_GetTabField.
enum TabFieldResult : uint16_t {
  kFieldCopied = 0,
  kFieldCut = 1,           // cut to size - 1 bytes
  kFieldMissing = 0xFFFF,  // the line has fewer than n columns
};
// Column n (from 1) of a line of TAB-separated columns that ends at its first line break or
// zero; out is always zero-terminated (when size > 0).
uint16_t DICO_GetTabField(const char* line, int32_t n, char* out, int32_t size);

// Escape flags; "<" and "&" are always escaped.
enum EscapeFlags : int32_t {
  kEscapeGreater = 1,
  kEscapeApostrophe = 2,
  kEscapeQuote = 4,
};
// Escapes length bytes of text into out (room for *size bytes with the terminating zero);
// *size becomes the bytes written. 0, or 1 when out was too small (the text written stops
// before the first entity or byte that did not fit).
int32_t DICO_EscapeXml(const char* text, int32_t length, char* out, int32_t* size, int32_t flags);

// Windows-1252 text to UTF-16 appended; at most kAppendTextUnits units, the rest dropped.
inline constexpr int32_t kAppendTextUnits = 1024;
void DICO_AppendText(TextBuffer* buffer, const char* text);
// Escaped into kEscapedSize bytes, then appended as DICO_AppendText; nothing when it does not
// fit.
inline constexpr int32_t kEscapedSize = 1023;
void DICO_AppendEscaped(TextBuffer* buffer, const char* text, int32_t flags);
// The extended Windows-1252 text to UTF-16, appended whole in chunks of 1024 units.
void DICO_AppendConverted(const char* text, int32_t length, TextBuffer* buffer);
// Copies text into out (outSize bytes with the terminating zero) without the engine's
// pseudo-character sequences and 0x02 bytes, stopping at the first 0x03 byte.
void DICO_StripPseudo(char* out, int32_t outSize, const char* text);
// True when the buffer's UTF-16 text parses as an XML document on its own.
bool DICO_IsWellFormed(const TextBuffer* buffer);

}  // namespace verbomage
