// Text for a terminal: what a user typed, a file named or another program answered, shown in a
// message without the terminal acting on it and without one name reading as another. Every
// tool of the suite and every stand-in's tool escapes outside text with this one rule, and
// scripts/lib/terminal.sh's brev_escaped gives the same bytes for the same text.
//
// The rule, for text that is meant to be UTF-8:
// - a backslash is shown doubled, "\\", so that what is shown names the text exactly;
// - C0 controls (0x00-0x1F) and DEL (0x7F) are shown as \xHH (ESC is \x1b);
// - a byte that does not begin a well-formed UTF-8 character is shown as \xHH, and the next byte
//   is looked at anew (over-long forms, surrogates, values above U+10FFFF and cut sequences are
//   not well-formed); 0x9B alone, which starts a control sequence on 8-bit terminals, is \x9b;
// - a character that a terminal acts on or does not draw is shown as \u{h...} (its code point
//   in lower-case hexadecimal, no leading zeros): the C1 controls (U+0080-U+009F); the line and
//   paragraph separators (U+2028, U+2029); every format character (Unicode general category Cf:
//   the bidirectional controls U+061C, U+200E, U+200F, U+202A-U+202E and U+2066-U+2069, the
//   zero-width U+200B-U+200D, U+2060-U+2064 and U+FEFF, tags, ...); and every other character
//   Unicode makes default-ignorable (not drawn when not understood: U+034F, the Hangul fillers,
//   the variation selectors, ...). The soft hyphen U+00AD is among them: it is a format
//   character, and most terminals draw nothing for it, so "pay<U+00AD>ment" would read as
//   "payment";
// - every other character, and every other printable byte, is shown as it is.
// The table below is the union of those sets as Unicode 15 lists them (a test checks it against
// the installed character database). Any thread. Header-only, so that the platform library and
// the stand-ins' tools (which never include product code) share it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace terminal_text {

// The characters shown as \u{h...}, first and last of each range, in order.
inline constexpr uint32_t kHidden[][2] = {
    {0x0080, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
    {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// Whether the code point (U+0080 and above) is shown as \u{h...}.
inline bool IsHidden(uint32_t code) {
  for (const auto& range : kHidden) {
    if (code < range[0]) return false;
    if (code <= range[1]) return true;
  }
  return false;
}

// The length of the well-formed UTF-8 character at text[i] (2 to 4) and its code point, or 0.
inline size_t Utf8Character(std::string_view text, size_t i, uint32_t* code) {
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

// The text escaped by the rule above.
inline std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[16];
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    uint32_t code = 0;
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
      ++i;
    } else if (c < 0x80) {
      out += char(c);
      ++i;
    } else if (const size_t n = Utf8Character(text, i, &code); n == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
      ++i;
    } else if (IsHidden(code)) {
      std::snprintf(escape, sizeof escape, "\\u{%x}", unsigned(code));
      out += escape;
      i += n;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

// Lines of text (a report), each escaped by the rule above; the line breaks between them are
// kept.
inline std::string EscapedLines(std::string_view text) {
  std::string out;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    out += Escaped(text.substr(start, end - start));
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace terminal_text
