/*
 * Builds the text of the result document. It reads TAB columns of list lines, escapes XML-special
 * bytes, and converts Windows-1252 into UTF-16 little-endian that is appended to engine text
 * buffers in chunks of kAppendTextUnits units. It also strips the engine's pseudo-character
 * sequences and checks that a buffer parses as XML. DICO_AppendEscaped runs DICO_EscapeXml and
 * then DICO_AppendText, and each call works only on the buffers it is given.
 */
#include "modules/dictionary/dico_text.h"

#include <cstring>

#include "modsupport/xml_wrapper.h"
#include "modules/dictionary/dico_engine.h"
#include "platform/text/text_convert.h"

namespace verbomage {
namespace {

// Appends UTF-16 units as little-endian bytes.
void AppendUnits(TextBuffer* buffer, const char16_t* units, int32_t count) {
  // One chunk's worth of bytes; 2500 units go out as 1024, 1024 and 452.
  char bytes[2 * kAppendTextUnits];
  while (count > 0) {
    const int32_t n = count < kAppendTextUnits ? count : kAppendTextUnits;
    for (int32_t i = 0; i < n; ++i) {
      bytes[2 * i] = char(units[i] & 0xFF);
      bytes[2 * i + 1] = char(units[i] >> 8);
    }
    AppendBytes(buffer, bytes, 2 * n);
    units += n;
    count -= n;
  }
}

constexpr char kPseudoSkip = 0x02;
constexpr char kPseudoStop = 0x03;

}  // namespace

uint16_t DICO_GetTabField(const char* line, int32_t n, char* out, int32_t size) {
  // out is emptied first, so a missing column leaves "".
  if (size > 0) out[0] = 0;
  if (line == nullptr || n < 1) return kFieldMissing;
  const char* p = line;
  auto atEnd = [](char c) { return c == 0 || c == '\n' || c == '\r'; };
  for (int32_t column = 1; column < n; ++column) {
    while (!atEnd(*p) && *p != '\t') ++p;
    // Columns end at a line break too: in "a\tb\nc", column 3 is missing.
    if (*p != '\t') return kFieldMissing;
    ++p;
  }
  const char* end = p;
  while (!atEnd(*end) && *end != '\t') ++end;
  const int32_t length = int32_t(end - p);
  // With no room, only whether anything would be cut is reported.
  if (size <= 0) return length == 0 ? kFieldCopied : kFieldCut;
  const int32_t copied = length < size - 1 ? length : size - 1;
  std::memcpy(out, p, size_t(copied));
  out[copied] = 0;
  return copied < length ? kFieldCut : kFieldCopied;
}

int32_t DICO_EscapeXml(const char* text, int32_t length, char* out, int32_t* size, int32_t flags) {
  const int32_t room = *size - 1;  // the terminator's byte kept
  int32_t written = 0;
  int32_t result = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char c = text[i];
    const char* piece = nullptr;
    if (c == '<')
      piece = "&lt;";
    else if (c == '&')
      piece = "&amp;";
    else if (c == '>' && (flags & kEscapeGreater))
      piece = "&gt;";
    else if (c == '\'' && (flags & kEscapeApostrophe))
      piece = "&apos;";
    else if (c == '"' && (flags & kEscapeQuote))
      piece = "&quot;";
    const int32_t n = piece != nullptr ? int32_t(std::strlen(piece)) : 1;
    // A whole entity fits or nothing of it is written. With *size 4, "<" needs "&lt;" (4 bytes)
    // but room is 3, so *size becomes 0 and 1 is returned.
    if (written + n > room) {
      result = 1;
      break;
    }
    if (piece != nullptr)
      std::memcpy(out + written, piece, size_t(n));
    else
      out[written] = c;
    written += n;
  }
  if (*size > 0) out[written] = 0;
  *size = written;
  return result;
}

void DICO_AppendText(TextBuffer* buffer, const char* text) {
  char16_t units[kAppendTextUnits];
  int32_t in = int32_t(std::strlen(text));
  int32_t out = kAppendTextUnits;
  const int32_t r = TXT_Cp1252ToUtf16(text, &in, units, &out);
  // A full target still appends the units converted so far; the rest of the text is dropped.
  if (r != kTxtDone && r != kTxtTargetFull) return;
  AppendUnits(buffer, units, out);
}

void DICO_AppendEscaped(TextBuffer* buffer, const char* text, int32_t flags) {
  char escaped[kEscapedSize];
  int32_t size = kEscapedSize;
  // Text whose escaped form exceeds kEscapedSize - 1 bytes appends nothing.
  if (DICO_EscapeXml(text, int32_t(std::strlen(text)), escaped, &size, flags) != 0) return;
  DICO_AppendText(buffer, escaped);
}

void DICO_AppendConverted(const char* text, int32_t length, TextBuffer* buffer) {
  char16_t units[kAppendTextUnits];
  while (length > 0) {
    int32_t in = length;
    int32_t out = kAppendTextUnits;
    const int32_t r = TXT_Cp1252xToUtf16(text, &in, units, &out);
    // The check on in stops a loop that would not advance.
    if ((r != kTxtDone && r != kTxtTargetFull) || in <= 0) return;
    AppendUnits(buffer, units, out);
    text += in;
    length -= in;
  }
}

void DICO_StripPseudo(char* out, int32_t outSize, const char* text) {
  if (outSize <= 0) return;
  int32_t written = 0;
  const char* p = text;
  while (*p != 0 && *p != kPseudoStop) {
    // A nonzero length means a whole sequence to skip.
    const int32_t skip = PseudoLength(p);
    if (skip > 0) {
      // A sequence never runs past the terminator.
      for (int32_t k = 0; k < skip && *p != 0; ++k) ++p;
      continue;
    }
    if (*p != kPseudoSkip) {
      if (written + 1 >= outSize) break;
      out[written++] = *p;
    }
    ++p;
  }
  out[written] = 0;
}

bool DICO_IsWellFormed(const TextBuffer* buffer) {
  const int32_t length = TextLength(buffer);
  // An empty buffer is false. The parsed tree is freed at once, since only the parse's success
  // matters.
  if (length <= 0) return false;
  XmlTreeHandle document = nullptr;
  if (XML_ReadMemory(&document, buffer->data, length, "UTF-16", nullptr) != kXmlOk) return false;
  XML_FreeDoc(document);
  return true;
}

}  // namespace verbomage
