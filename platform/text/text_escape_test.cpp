#include "platform/text/text_escape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

TEST(TextEscape, ControlsStrayBytesAndBackslashesAreShownEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"house", "house"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},  // a window title set by an escape sequence
      {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\r\nline", "tab\\x09here\\x0d\\x0aline"},
      {"del\x7f", "del\\x7f"},
      {"csi\xC2\x9B"
       "2J",
       "csi\\u{9b}2J"},  // C1 in UTF-8
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u{80}\\u{9f}\xC2\xA0"},
      {"stray\x9B"
       "2J\xFF",
       "stray\\x9b2J\\xff"},  // bytes that are not UTF-8: 0x9B alone is an 8-bit CSI
      {"\x80\xBF\xC0\xC1\xF5\xF8\xFE", "\\x80\\xbf\\xc0\\xc1\\xf5\\xf8\\xfe"},
      {"cut\xE2\x82", "cut\\xe2\\x82"},
      {"cut\xE2\x82z", "cut\\xe2\\x82z"},
      {"over\xC0\xAF", "over\\xc0\\xaf"},  // an overlong form
      {"\xE0\x80\xAF\xF0\x80\x80\xAF", "\\xe0\\x80\\xaf\\xf0\\x80\\x80\\xaf"},
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xF4\x8F\xBF\xBF|\xF4\x90\x80\x80", "\xF4\x8F\xBF\xBF|\\xf4\\x90\\x80\\x80"},
      {"a\\x1b", "a\\\\x1b"},  // a typed backslash is not taken for an escape
      // A name made to read as another: reversed by U+202E, split by zero-width characters.
      {"invoice\xE2\x80\xAEtxt.exe", "invoice\\u{202e}txt.exe"},
      {"pay\xE2\x80\x8Bpal\xE2\x80\x8C\xE2\x80\x8D\xEF\xBB\xBF",
       "pay\\u{200b}pal\\u{200c}\\u{200d}\\u{feff}"},
      {"\xE2\x81\xA6x\xE2\x81\xA9\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F",
       "\\u{2066}x\\u{2069}\\u{61c}\\u{200e}\\u{200f}"},
      {"pay\xC2\xAD"
       "ment",
       "pay\\u{ad}ment"},  // a soft hyphen is not drawn
      {"line\xE2\x80\xA8para\xE2\x80\xA9", "line\\u{2028}para\\u{2029}"},
      {"tag\xF3\xA0\x80\x81\xF3\xA0\x81\x81", "tag\\u{e0001}\\u{e0041}"},
      {"\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F", "\xE2\x80\x8A\xE2\x80\xAF\xE2\x81\x9F"},  // spaces
  };
  for (const auto& c : cases) EXPECT_EQ(TXT_EscapeForTerminal(c.text), c.shown) << c.shown;
}

// A report of several lines keeps its line breaks; everything else in each line is escaped.
TEST(TextEscape, LinesAreEscapedEachAndKeepTheirBreaks) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"one line", "one line"},
      {"bad line: a\x1b[2J\nnext\r\n", "bad line: a\\x1b[2J\nnext\\x0d\n"},
      {"\n\nx\xE2\x80\xAE\n", "\n\nx\\u{202e}\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TXT_EscapeLinesForTerminal(c.text), c.shown) << c.shown;
}

std::string Utf8(uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | code >> 6);
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | code >> 12);
    out += char(0x80 | (code >> 6 & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | code >> 18);
    out += char(0x80 | (code >> 12 & 0x3F));
    out += char(0x80 | (code >> 6 & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
  return out;
}

// The code points of the installed character database that a terminal acts on or does not
// draw: controls (Cc), format characters (Cf), line and paragraph separators (Zl, Zp) and the
// default-ignorable code points.
std::set<uint32_t> HiddenByTheDatabase(const std::string& folder) {
  std::set<uint32_t> hidden;
  std::ifstream data(folder + "/UnicodeData.txt");
  EXPECT_TRUE(data) << folder << "/UnicodeData.txt is missing (scripts/setup.sh installs it)";
  for (std::string line; std::getline(data, line);) {
    std::istringstream fields(line);
    std::string code, name, category;
    std::getline(fields, code, ';');
    std::getline(fields, name, ';');
    std::getline(fields, category, ';');
    if (category == "Cc" || category == "Cf" || category == "Zl" || category == "Zp")
      hidden.insert(uint32_t(std::stoul(code, nullptr, 16)));
  }
  std::ifstream properties(folder + "/DerivedCoreProperties.txt");
  EXPECT_TRUE(properties) << folder << "/DerivedCoreProperties.txt is missing";
  for (std::string line; std::getline(properties, line);) {
    if (line.find("; Default_Ignorable_Code_Point") == std::string::npos || line[0] == '#')
      continue;
    const unsigned long first = std::stoul(line, nullptr, 16);
    const size_t dots = line.find("..");
    const unsigned long last =
        dots < line.find(';') ? std::stoul(line.substr(dots + 2), nullptr, 16) : first;
    for (unsigned long c = first; c <= last; ++c) hidden.insert(uint32_t(c));
  }
  return hidden;
}

// Every character from U+0080 on is shown as it is, or as \u{h...} exactly when the database
// says a terminal would act on it or not draw it.
TEST(TextEscape, EveryCharacterTheDatabaseCallsInvisibleOrControlIsEscaped) {
  const std::set<uint32_t> hidden = HiddenByTheDatabase("/usr/share/unicode");
  ASSERT_GT(hidden.size(), 4000u);
  int wrong = 0;
  for (uint32_t code = 0x80; code <= 0x10FFFF && wrong < 10; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\u{%x}", unsigned(code));
    const std::string text = Utf8(code);
    const std::string expected = hidden.count(code) != 0 ? escape : text;
    if (TXT_EscapeForTerminal(text) != expected) {
      ++wrong;
      ADD_FAILURE() << "U+" << std::hex << code << " is shown as " << TXT_EscapeForTerminal(text);
    }
  }
}

}  // namespace
