/*
 * Builds the parts of a sound-key index entry from one source line. LEXS_TakeLineExtras first
 * strips the trailing prefix count, the 0x83 mark and the backslash second rule from the line in
 * place. LEXS_BuildEntry then combines the line's code record, and the record from coding the word
 * again with the second rule, into four bytes. LEXS_StoredWord and LEXS_PrefixWord build the
 * stored words from the key that Key gets from MORPH_SoundKey. The extras must be taken off first,
 * because the other calls read what they found.
 */
#include "modules/english/lexicon_sound_index.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "modules/english/sound_key.h"
#include "modules/english/source_coder.h"

namespace {

constexpr uint8_t kFlorin = 0x83;
// Room left after the second-rule line for a record the coder may write past the text.
constexpr int kMaxRecord = 64;

// Reports whether the key is non-empty. An empty key means the line is not indexed, as with "ex
// /n" in the tests.
bool Key(const char* text, std::string* key) {
  char buffer[kSoundKeySize];
  MORPH_SoundKey(nullptr, text, buffer, nullptr, nullptr);
  key->assign(buffer);
  return !key->empty();
}

}  // namespace

void LEXS_TakeLineExtras(char* line, SoundLineExtras* extras) {
  *extras = SoundLineExtras{};
  size_t n = std::strlen(line);
  // The two final marks, in either order.
  for (bool changed = true; changed && n > 0;) {
    changed = false;
    if (static_cast<uint8_t>(line[n - 1]) == kFlorin && !extras->florin) {
      extras->florin = true;
      line[--n] = 0;
      changed = true;
      continue;
    }
    size_t d = n;
    while (d > 0 && line[d - 1] >= '0' && line[d - 1] <= '9') --d;
    if (d < n && d > 0 && line[d - 1] == '+' && extras->prefixCount == 0 && n - d <= 4) {
      extras->prefixCount = std::atoi(line + d);
      line[d - 1] = 0;
      n = d - 1;
      changed = true;
    }
  }
  // The second rule follows a backslash in the rule part (after the line's '/').
  char* slash = std::strchr(line, '/');
  char* back = slash != nullptr ? std::strrchr(slash, '\\') : nullptr;
  if (back != nullptr) {
    extras->hasSecondRule = true;
    extras->secondRule.assign(back + 1);
    *back = 0;
    n = static_cast<size_t>(back - line);
  }
  while (n > 0 && line[n - 1] == ' ') line[--n] = 0;
}

bool LEXS_BuildEntry(SuffixRuleCallback callback, const WordList* list, const char* word,
                     const uint8_t* record, const SoundLineExtras& extras, int32_t rule,
                     bool elisionMark, uint8_t entry[kSoundEntrySize]) {
  std::memset(entry, 0, kSoundEntrySize);
  // The record may live only until the coder's next call, which the second rule makes.
  const uint8_t first[2] = {record[0], record[1]};
  uint8_t second[2] = {};
  if (extras.hasSecondRule) {
    if (callback == nullptr) return false;
    // The word with the second rule as its own: "word /rule".
    std::string line = std::string(word) + " ";
    // A '/' is added unless the rule already starts with one, so "a10" becomes "word /a10".
    if (extras.secondRule.empty() || extras.secondRule[0] != '/') line += "/";
    line += extras.secondRule;
    // The coder may write a record just past the code text: room after the line.
    std::vector<char> work(line.size() + kMaxRecord + 8, 0);
    std::memcpy(work.data(), line.data(), line.size());
    char derived[kDerivedLineSize];
    derived[0] = 0;
    const uint8_t* r = callback(list, work.data(), derived, rule);
    // A null record means the coder refused the rule, and the whole line then gets no entry.
    if (r == nullptr) return false;
    second[0] = r[0];
    second[1] = r[1];
  }
  entry[0] = first[0];
  // Without a second rule, byte 2 is the low four bits of the code byte: code 0x1F gives 0x0F.
  entry[1] = extras.hasSecondRule ? second[1] : static_cast<uint8_t>(first[0] & 0x0F);
  if (WL_CodeBitLength(list, first[0]) != 0) entry[2] = first[1];
  // For code 1 with a second rule, the second record's first byte replaces the value set just
  // above.
  if (first[0] == 1 && extras.hasSecondRule) entry[2] = second[0];
  entry[3] = static_cast<uint8_t>((elisionMark ? kSoundEntryElision : 0) |
                                  (extras.florin ? kSoundEntryFlorin : 0));
  return true;
}

bool LEXS_StoredWord(const char* word, int* prefixCount, std::string* stored) {
  std::string key;
  // A '+' word needs a positive count and uses it up. The letter is 'a' + count - 1, so count 1
  // gives ".a…", as in ".aluz_Luz".
  if (word[0] == '+') {
    if (*prefixCount <= 0) return false;
    if (!Key(word + 1, &key)) return false;
    *stored = std::string(".") + static_cast<char>('a' + *prefixCount - 1) + key + "_" + (word + 1);
    *prefixCount = 0;
    return true;
  }
  if (!Key(word, &key)) return false;
  *stored = key + "_" + word;
  return true;
}

int16_t LEXS_PrefixWord(const char* word, int prefixCount, std::string* stored) {
  const char* ending = nullptr;
  // Other counts are refused before any ending is checked or key computed.
  if (prefixCount == 1)
    ending = " de";
  else if (prefixCount == 2 || prefixCount == 3)
    ending = " \xE0";
  else
    return kPrefixBadCount;
  size_t n = std::strlen(word), e = std::strlen(ending);
  // The ending is matched as bytes at the very end and then cut off. "Saint Jean de" with count 1
  // gives the key of "Saint Jean" followed by '+'.
  if (n < e || std::memcmp(word + n - e, ending, e) != 0) return kPrefixBadEnding;
  std::string rest(word, n - e);
  std::string key;
  if (!Key(rest.c_str(), &key)) return kPrefixNoKey;
  *stored = key + "+";
  return kPrefixAdded;
}
