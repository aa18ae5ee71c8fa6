#include "platform/text/text_escape.h"

#include <cstdint>
#include <cstdio>

namespace {

void AppendEscape(std::string* out, const char* format, unsigned value) {
  char escape[8];
  std::snprintf(escape, sizeof escape, format, value);
  *out += escape;
}

// The length of the well-formed UTF-8 character at text[i] (2 to 4) and its code point, or 0.
size_t Utf8Character(const std::string& text, size_t i, uint32_t* code) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t n = 0;
  uint32_t u = 0, least = 0;
  if ((lead & 0xE0) == 0xC0) {
    n = 2, u = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3, u = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4, u = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    u = u << 6 | (b & 0x3Fu);
  }
  if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
  *code = u;
  return n;
}

}  // namespace

std::string TXT_EscapeForTerminal(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      AppendEscape(&out, "\\x%02x", c);
      ++i;
    } else if (c < 0x80) {
      out += char(c);
      ++i;
    } else if (uint32_t code = 0; const size_t n = Utf8Character(text, i, &code)) {
      if (code >= 0x80 && code <= 0x9F) {
        AppendEscape(&out, "\\u%04x", code);
      } else {
        out.append(text, i, n);
      }
      i += n;
    } else {
      AppendEscape(&out, "\\x%02x", c);
      ++i;
    }
  }
  return out;
}
