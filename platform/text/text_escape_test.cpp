#include "platform/text/text_escape.h"

#include <gtest/gtest.h>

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
       "csi\\u009b2J"},  // C1 in UTF-8
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"},
      {"stray\x9B"
       "2J\xFF",
       "stray\\x9b2J\\xff"},  // bytes that are not UTF-8
      {"cut\xE2\x82", "cut\\xe2\\x82"},
      {"over\xC0\xAF", "over\\xc0\\xaf"},  // an overlong form
      {"a\\x1b", "a\\\\x1b"},              // a typed backslash is not taken for an escape
  };
  for (const auto& c : cases) EXPECT_EQ(TXT_EscapeForTerminal(c.text), c.shown) << c.shown;
}

}  // namespace
