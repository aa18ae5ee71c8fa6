/*
 * Checks MORPH_SoundKey against a data file of label, text and key triples. The tests also cover
 * the word start positions it reports, the Full answer when the key would overflow, and
 * pseudo-character expansion under patched module tables. Null text and null key are checked as
 * well.
 */
#include "modules/english/sound_key.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "modules/english/english_test_support.h"

namespace {

// "\xHH" in the data file stands for one byte.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // i + 3 < size makes sure all four characters of the escape are present; a shorter tail is
    // copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += static_cast<char>(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
      // Together with the loop's ++i, this skips the backslash, the 'x' and both hex digits.
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct KeyCase {
  std::string label, text, key;
};

std::vector<KeyCase> ReadCases() {
  std::vector<KeyCase> cases;
  for (const std::string& line : entest::ReadLines(entest::DataPath("check/sound_keys.txt"))) {
    if (line.empty() || line[0] == '#') continue;
    // The line is split at its first two tabs, so any further tab stays in the expected key.
    size_t a = line.find('\t'), b = line.find('\t', a + 1);
    // A malformed line fails the test, but reading continues.
    if (a == std::string::npos || b == std::string::npos) {
      ADD_FAILURE() << "bad line: " << line;
      continue;
    }
    cases.push_back(
        {line.substr(0, a), Unescape(line.substr(a + 1, b - a - 1)), Unescape(line.substr(b + 1))});
  }
  return cases;
}

TEST(SoundKeyTest, ReducesWordsAsTheyAreSaid) {
  std::vector<KeyCase> cases = ReadCases();
  // This guards against a missing or empty data file, which would otherwise pass with no cases.
  ASSERT_GT(cases.size(), 20u);
  for (const KeyCase& c : cases) {
    // Exactly the key's size, so that a write past it is caught by the sanitizer.
    auto key = std::make_unique<char[]>(kSoundKeySize);
    EXPECT_EQ(MORPH_SoundKey(nullptr, c.text.c_str(), key.get(), nullptr, nullptr), kSoundKeyDone)
        << c.label;
    EXPECT_EQ(std::string(key.get()), c.key) << c.label;
  }
}

TEST(SoundKeyTest, WritesWhereEachWordBeginsInTheKey) {
  char key[kSoundKeySize];
  // The first entry is not read, so only offset 5, the 'a' of "amis", is recorded; the 0xEE fill
  // shows that nothing past the final length is written.
  const uint8_t offsets[] = {1, 5, 0};
  uint8_t positions[3] = {0xEE, 0xEE, 0xEE};
  ASSERT_EQ(MORPH_SoundKey(nullptr, "les amis", key, offsets, positions), kSoundKeyDone);
  EXPECT_STREQ(key, "lezami");
  EXPECT_EQ(positions[0], 3);  // "amis" begins after "lez"
  EXPECT_EQ(positions[1], 6);  // the final length
  EXPECT_EQ(positions[2], 0xEE);

  // The offsets are 4 and 10, the first letters of "chats" and "gris". "et" gives one character,
  // "chats" gives "cha", so the words begin at 1 and 4, and the final length is 7.
  const uint8_t three[] = {1, 4, 10, 0};
  uint8_t at[3] = {};
  ASSERT_EQ(MORPH_SoundKey(nullptr, "et chats gris", key, three, at), kSoundKeyDone);
  EXPECT_STREQ(key,
               "\xE9"
               "chagri");
  EXPECT_EQ(at[0], 1);
  EXPECT_EQ(at[1], 4);
  EXPECT_EQ(at[2], 7);
}

TEST(SoundKeyTest, AKeyThatWouldPassItsSizeIsClosedAndAnswersFull) {
  std::string text;
  // 120 words "ab" would make 240 key characters, more than the 199 the buffer holds.
  for (int i = 0; i < 120; ++i) text += "ab ";
  auto key = std::make_unique<char[]>(kSoundKeySize);
  EXPECT_EQ(MORPH_SoundKey(nullptr, text.c_str(), key.get(), nullptr, nullptr), kSoundKeyFull);
  EXPECT_EQ(std::string(key.get()).size(), static_cast<size_t>(kSoundKeySize - 1));
}

// Pseudo-characters of the host: 0x1C nothing, 0x1D "fi", 0x1F '-'.
class SoundKeyPseudoTest : public ::testing::Test {
 protected:
  // These writes patch the shared module tables that a null tables argument selects. TearDown
  // rebuilds them so later tests see the usual classes.
  void SetUp() override {
    CharTableSet& t = ENG_CharTables();
    t.classes[0x1C] = kClassPseudoFirst;
    t.classes[0x1D] = kClassPseudoFirst + 1;
    t.classes[0x1F] = kClassPseudoFirst + 3;
  }
  void TearDown() override { ENG_BuildCharTables(&ENG_CharTables()); }
};

// The "fi" ligature, an 'n', a pseudo-character with no expansion and "al" give "final".
TEST_F(SoundKeyPseudoTest, KeepsOnlyTheLigaturesOfPseudoCharacters) {
  char key[kSoundKeySize];
  ASSERT_EQ(MORPH_SoundKey(nullptr,
                           "\x1D"
                           "n\x1C"
                           "al",
                           key, nullptr, nullptr),
            kSoundKeyDone);
  EXPECT_STREQ(key, "final");
  // The hyphen pseudo-character adds nothing, and the final 'e' of "porte" is dropped.
  ASSERT_EQ(MORPH_SoundKey(nullptr, "por\x1Fte", key, nullptr, nullptr), kSoundKeyDone);
  EXPECT_STREQ(key, "port");
}

// The two-character ligature does not fit the single free slot, so none of it is written.
TEST_F(SoundKeyPseudoTest, ALigatureThatDoesNotFitEndsTheKeyInsideItsBuffer) {
  // 198 letters, then "fi": the key has room for one more character only.
  std::string text(198, 'a');
  text += "\x1D";
  auto key = std::make_unique<char[]>(kSoundKeySize);
  EXPECT_EQ(MORPH_SoundKey(nullptr, text.c_str(), key.get(), nullptr, nullptr), kSoundKeyFull);
  EXPECT_EQ(std::string(key.get()), std::string(198, 'a'));
}

TEST(SoundKeyTest, NullTextGivesAnEmptyKey) {
  // Starting from "x" shows that the key is cleared rather than left as it was.
  char key[kSoundKeySize] = "x";
  EXPECT_EQ(MORPH_SoundKey(nullptr, nullptr, key, nullptr, nullptr), kSoundKeyDone);
  EXPECT_STREQ(key, "");
  EXPECT_EQ(MORPH_SoundKey(nullptr, "abc", nullptr, nullptr, nullptr), kSoundKeyFull);
}

}  // namespace
