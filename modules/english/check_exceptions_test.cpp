#include "modules/english/check_exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/english/dot_entry_cache.h"

namespace {

TEST(UrlCharKindTest, SortsCharactersOfAnAddress) {
  struct Case {
    uint8_t c;
    const char* extra;
    int16_t kind;
  } const cases[] = {
      {'a', "", kUrlLetter},     {'Z', "", kUrlLetter},      {0xE9, "", kUrlLetter},
      {'5', "", kUrlDigit},      {'.', "", kUrlFullStop},    {'.', ".", kUrlFullStop},
      {'/', "/", kUrlExtra},     {'/', "", kUrlOther},       {'/', nullptr, kUrlOther},
      {':', "", kUrlSpecial},    {'@', "", kUrlSpecial},     {'-', "", kUrlSpecial},
      {'<', "", kUrlSpecial},    {'>', "", kUrlSpecial},     {'?', "", kUrlSpecial},
      {'!', "", kUrlSpecial},    {'=', "", kUrlSpecial},     {'&', "", kUrlSpecial},
      {' ', "", kUrlOther},      {',', "", kUrlOther},       {0, "/", kUrlOther},
      {'_', "", kUrlOther},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CHK_UrlCharKind(c.c, c.extra), c.kind) << "character " << int{c.c};
}

TEST(DefaultExceptionTest, FindsTheEndOfWebAndMailAddresses) {
  struct Case {
    const char* label;
    const char* text;
    char trigger;         // the token's first such character is the position
    const char* address;  // the token up to the answer, or null for none
  } const cases[] = {
      {"host name", "www.example.com", '.', "www.example.com"},
      {"one full stop after the position", "example.com", '.', nullptr},
      {"last part too long", "www.example.info", '.', nullptr},
      {"final full stop left out", "www.example.com.", '.', "www.example.com"},
      {"path after the host", "www.example.com/a/index.html suite", '.',
       "www.example.com/a/index.html"},
      {"path ending in a full stop", "www.example.com/fin. Suite", '.', "www.example.com/fin"},
      {"http scheme", "http://www.example.fr", ':', "http://www.example.fr"},
      {"ftp scheme", "ftp://ftp.example.org/pub", ':', "ftp://ftp.example.org/pub"},
      {"another scheme is not skipped", "https://www.example.fr", ':', nullptr},
      {"scheme outside the token", "http://www.example.fr", ':', nullptr},
      {"colon without slashes", "mail:x.fr", ':', "mail:x.fr"},
      {"colon before no full stop", "mail:xfr", ':', nullptr},
      {"mail address", "jean@example.fr, la suite", '@', "jean@example.fr"},
      {"mail address without a full stop", "jean@example", '@', nullptr},
      {"digit after the last full stop", "jean@example.c0m", '@', nullptr},
      {"special after the last full stop", "www.example.com?q=1", '.', nullptr},
      {"digits and hyphens before it", "www.ex-ample1.fr", '.', "www.ex-ample1.fr"},
      {"nothing after the position", "www.", '.', nullptr},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    const char* start = text.c_str();
    const char* position = start + text.find(c.trigger);
    // "scheme outside the token": the token begins at the colon itself.
    const char* tokenStart =
        std::string(c.label) == "scheme outside the token" ? position : start;
    const char* end = CHK_DefaultExceptionTest(position, tokenStart);
    if (c.address == nullptr) {
      EXPECT_EQ(end, nullptr) << c.label;
    } else {
      ASSERT_NE(end, nullptr) << c.label;
      EXPECT_EQ(std::string(start, end), c.address) << c.label;
    }
  }
  EXPECT_EQ(CHK_DefaultExceptionTest(nullptr, nullptr), nullptr);
}

TEST(DotEntryCacheTest, ResetForgetsTheBounds) {
  static const uint8_t data[4] = {1, 2, 3, 4};
  DotEntryCache& cache = CHK_DotEntryCache();
  cache.searched = true;
  cache.start = data;
  cache.end = data + 4;
  CHK_ResetDotEntryCache();
  EXPECT_FALSE(CHK_DotEntryCache().searched);
  EXPECT_EQ(CHK_DotEntryCache().list, nullptr);
  EXPECT_EQ(CHK_DotEntryCache().start, nullptr);
  EXPECT_EQ(CHK_DotEntryCache().end, nullptr);
}

TEST(ExceptionTest, ReadsNothingAtOrPastTheTextEnd) {
  // The text is not zero-terminated: the address is cut at the end that the check sets.
  const std::string text = "see www.abc.org";
  std::vector<char> bytes(text.begin(), text.end());
  const char* start = bytes.data() + 4;
  const char* end = bytes.data() + bytes.size();
  CHK_SetExceptionTextEnd(end);
  const char* found = CHK_DefaultExceptionTest(start + 3, start);
  CHK_SetExceptionTextEnd(nullptr);
  EXPECT_EQ(found, end);
  // An end right after the last full stop leaves no address.
  CHK_SetExceptionTextEnd(bytes.data() + 12);
  EXPECT_EQ(CHK_DefaultExceptionTest(start + 3, start), nullptr);
  CHK_SetExceptionTextEnd(nullptr);
}

}  // namespace
