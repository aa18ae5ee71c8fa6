#include "modules/english/check_exceptions.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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
      {"https scheme", "https://www.example.fr/page", ':', "https://www.example.fr/page"},
      {"another scheme is not skipped", "news://www.example.fr", ':', nullptr},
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

// However long the run of letters and full stops after the position, the test reads no more of
// it than a host's part of an address can hold: text placed at the end of a page that is
// followed by one that cannot be read, with no zero after it, shows any read past that part.
TEST(DefaultExceptionTest, ReadsNoFurtherThanAHostCanReach) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t size = std::max<size_t>(page, 4 * kUrlMaxHostPart);
  void* map =
      ::mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* base = static_cast<char*>(map);
  ASSERT_EQ(::mprotect(base + size, page, PROT_NONE), 0);
  // "abcd.abcd...": no address (its last part is too long), asked at each full stop as the
  // check asks, from the token's start.
  for (size_t i = 0; i < size; ++i) base[i] = i % 5 == 4 ? '.' : 'a' + static_cast<char>(i % 5);
  for (size_t i = 4; i + 2 * kUrlMaxHostPart < size; i += 5)
    EXPECT_EQ(CHK_DefaultExceptionTest(base + i, base), nullptr) << i;
  ::munmap(map, size + page);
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
