// Link addresses of the dictionary page, the preference record's byte-order conversion and
// the cursor handler: pure functions of the window's module, without an engine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/dictionary/dico_state.h"
#include "modules/dictionary/dico_window.h"

namespace {

// The empty address gives an empty scheme and an empty path, both reading with result 0.
TEST(DictionaryLinks, SchemeAndPath) {
  struct Case {
    const char* address;
    int32_t schemeResult;
    const char* scheme;
    const char* path;
  };
  const Case cases[] = {
      {"scribane:navigate?word=abc#x", 0, "scribane", "navigate"},
      {"scribane:replaceSyno#top", 0, "scribane", "replaceSyno"},
      {"http://example.org/a?b", 0, "http", "//example.org/a"},
      {"no-colon?x=1", 0, "", "no-colon"},
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    char scheme[256], path[256];
    EXPECT_EQ(dico::DICO_LinkScheme(c.address, scheme, 256), c.schemeResult) << c.address;
    EXPECT_STREQ(scheme, c.scheme) << c.address;
    EXPECT_EQ(dico::DICO_LinkPath(c.address, path, 256), 0) << c.address;
    EXPECT_STREQ(path, c.path) << c.address;
  }
  // 256 bytes before the colon leave no room for the terminator in a 256-byte buffer, so reading
  // the scheme returns 1.
  const std::string longScheme = std::string(256, 'a') + ":x";
  char out[256];
  EXPECT_EQ(dico::DICO_LinkScheme(longScheme.c_str(), out, 256), 1);
}

// Escapes decode to raw bytes, with no character-set conversion. A failed decode keeps what came
// before it, and a short name such as "w" matches as a prefix of "word".
TEST(DictionaryLinks, ParametersDecodeAsBytes) {
  struct Case {
    const char* address;
    const char* name;
    int32_t size;
    int32_t result;
    const char* value;
  };
  const Case cases[] = {
      {"scribane:navigate?word=%E9t%E9", "word", 256, 0, "\xE9t\xE9"},
      {"scribane:navigate?a=1&word=c%C5%93ur&b", "word", 256, 0, "c\xC5\x93ur"},
      {"scribane:navigate?flag&word=l%92%E9t%E9", "word", 256, 0, "l\x92\xE9t\xE9"},
      {"scribane:navigate?word=ab%4", "word", 256, 1, "ab"},      // one digit, then the end
      {"scribane:navigate?word=ab%G1", "word", 256, 1, "ab"},     // not hexadecimal
      {"scribane:navigate", "word", 256, 1, ""},                  // no query
      {"scribane:navigate?other=1", "word", 256, 1, ""},          // no such parameter
      {"scribane:navigate?word=abcdefghijkl", "word", 3, 1, ""},  // value of 4 * size bytes
      {"scribane:navigate?word=abcdef", "word", 3, 1, "ab"},      // cut to the room
      {"scribane:navigate?w=x", "word", 256, 0, "x"},             // a prefix of the name
  };
  for (const Case& c : cases) {
    // The buffer is prefilled so that each case shows the function overwrites out, even on
    // failure.
    char out[256] = "garbage";
    EXPECT_EQ(dico::DICO_LinkParam(c.address, c.name, out, c.size), c.result) << c.address;
    EXPECT_STREQ(out, c.value) << c.address;
  }
}

// Only key "D5PF" at index 0 is converted; index 1 and key "D5wo" leave the bytes as they were.
TEST(DictionaryPrefs, OtherByteOrderRecordsAreConverted) {
  uint8_t record[6] = {0x00, 0x01, 0x00, 0x00, 0x80, 0x00};
  dico::DICO_SwapPrefs(uint32_t(dico::FourCC("D5PF")), 0, record, 6, 0);
  const uint8_t expected[6] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(std::memcmp(record, expected, 6), 0);

  uint8_t other[6] = {0x00, 0x01, 0x00, 0x00, 0x80, 0x00};
  dico::DICO_SwapPrefs(uint32_t(dico::FourCC("D5PF")), 1, other, 6, 0);  // another index
  dico::DICO_SwapPrefs(uint32_t(dico::FourCC("D5wo")), 0, other, 6, 0);  // another key
  const uint8_t unchanged[6] = {0x00, 0x01, 0x00, 0x00, 0x80, 0x00};
  EXPECT_EQ(std::memcmp(other, unchanged, 6), 0);

  // Defaults fill a 6-byte record and return 1; a 4-byte record gets 0.
  uint8_t defaults[6] = {};
  EXPECT_EQ(dico::DICO_DefaultPrefs(uint32_t(dico::FourCC("D5PF")), 0, defaults, 6), 1);
  const uint8_t both[6] = {1, 0, 0, 0, 3, 0};
  EXPECT_EQ(std::memcmp(defaults, both, 6), 0);
  EXPECT_EQ(dico::DICO_DefaultPrefs(uint32_t(dico::FourCC("D5PF")), 0, defaults, 4), 0);
}

TEST(DictionaryWindowRecord, CursorOverTheLogoOnly) {
  // Only the pair {32, 26} counts as over the logo; changing either value, or passing null, gives
  // 0.
  const dico::CursorEvent overLogo{32, 26}, elsewhere{32, 8}, otherType{1, 26};
  EXPECT_EQ(dico::DICO_CursorHandler(&overLogo), 1);
  EXPECT_EQ(dico::DICO_CursorHandler(&elsewhere), 0);
  EXPECT_EQ(dico::DICO_CursorHandler(&otherType), 0);
  EXPECT_EQ(dico::DICO_CursorHandler(nullptr), 0);
}

}  // namespace
