/*
 * Reduces a zero-terminated text to its sound key in one pass. KeyBuilder::Run walks the input.
 * AddLetter folds each letter through the character tables and appends it, expanding
 * pseudo-characters and skipping some repeated letters. Each separator, and the closing zero,
 * makes EndWord rewrite or drop the last key characters of the word just ended. The methods share
 * two counters: the key length and the number of key characters in the current word, which EndWord
 * resets. The key is closed with a zero both when the text ends and when the key fills.
 */
#include "modules/english/sound_key.h"

#include <cstring>

#include "modules/english/pseudo_chars.h"

namespace {

constexpr int kKeyMax = kSoundKeySize - 1;  // characters before the zero
constexpr uint8_t kEAcute = 0xE9;

// The zero test matters: strchr also finds the set's own closing zero, so without it the 0 that
// Back gives before the key start would count as a member.
bool OneOf(uint8_t c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

class KeyBuilder {
 public:
  KeyBuilder(const CharTableSet& t, const uint8_t* in, char* key)
      : t_(t), in_(in), key_(reinterpret_cast<uint8_t*>(key)) {}

  int16_t Run(const uint8_t* offsets, uint8_t* positions);

 private:
  // A character whose folding entry is zero is read as a space.
  uint8_t Fold(uint8_t c) const { return t_.folding[c] == 0 ? ' ' : t_.folding[c]; }
  bool IsLetter(uint8_t folded) const {
    int cls = t_.classes[folded];
    return cls == kClassLower || cls == kClassDigit || cls >= kClassPseudoFirst;
  }
  // The key's character n places from its end (1 = last); 0 before the key's start.
  uint8_t Back(int n) const { return len_ >= n ? key_[len_ - n] : 0; }
  // count_ == n makes this an exact match on the current word: "es" matches the word "es" but not
  // the end of "les".
  bool WordIs(const char* word) const {
    int n = static_cast<int>(std::strlen(word));
    return count_ == n && std::memcmp(key_ + len_ - n, word, static_cast<size_t>(n)) == 0;
  }
  bool WordEndsWith(const char* ending) const {
    int n = static_cast<int>(std::strlen(ending));
    return count_ >= n && std::memcmp(key_ + len_ - n, ending, static_cast<size_t>(n)) == 0;
  }
  // Callers check count_ before dropping.
  void Drop(int n) {
    len_ -= n;
    count_ -= n;
  }
  void EndWord(int i);
  void RuleS(int i);
  void RuleT();
  // false when the key is full.
  bool AddLetter(uint8_t c, uint8_t folded);

  const CharTableSet& t_;
  const uint8_t* in_;
  uint8_t* key_;
  int len_ = 0;    // key length
  // Back reads across word boundaries through len_, while WordIs and WordEndsWith stay inside the
  // current word through this count.
  int count_ = 0;  // key characters of the current word
};

// A final 't' after a vowel or 'r' is dropped. If an 'e' is then last, it becomes kEAcute, so the
// word "et" gives kEAcute alone.
void KeyBuilder::RuleT() {
  if (count_ < 2) return;
  if (OneOf(Back(2), "aeiouy") || Back(2) == 'r') {
    Drop(1);
    if (Back(1) == 'e') key_[len_ - 1] = kEAcute;
  }
}

// i: 0-based index of the separator in the input (h = i + 1).
void KeyBuilder::RuleS(int i) {
  // Only for a word whose last key character is 's'. h is the 1-based position of the separator
  // and is compared with the depth of the key characters being read.
  const int h = i + 1;
  // "des" as a word of the input: at the text start or after a space or hyphen.
  if (i >= 3 && std::memcmp(in_ + i - 3, "des", 3) == 0 &&
      (i == 3 || t_.classes[in_[i - 4]] == kClassSpace || t_.classes[in_[i - 4]] == kClassHyphen)) {
    // The key of the word "des" ends in 'l' instead of 's', and no other 's' rule runs.
    key_[len_ - 1] = 'l';
    return;
  }
  // An "es" ending followed by more text whose next character folds to a vowel or 'h' sounds its
  // 's' as 'z': "les amis" gives "lez". It is silent after 'c', after 'r' unless the key ends
  // "dores", and in "toutes" before 'h'; in those cases "es" is dropped.
  if (h >= 3 && Back(2) == 'e' && in_[i] != 0 && OneOf(Fold(in_[i + 1]), "aeiouyh")) {
    const uint8_t third = Back(3);
    bool silent = false;
    if (h > 3) {
      if (third == 'c') silent = true;
      if (third == 'r') silent = !(h > 5 && Back(4) == 'o' && Back(5) == 'd');
      if (third == 't' && h > 6 && Back(4) == 'u' && Back(5) == 'o' && Back(6) == 't' &&
          Fold(in_[i + 1]) == 'h')
        silent = true;
    }
    if (silent)
      Drop(2);
    else
      key_[len_ - 1] = 'z';
    return;
  }
  // A word that is exactly "es" keeps both letters.
  if (WordIs("es")) return;
  // Otherwise the 's' is silent. A final "rp" that remains then loses its 'p', and a final 't'
  // goes through RuleT, so "chats" becomes "chat" and then "cha".
  Drop(1);
  if (count_ >= 2 && Back(1) == 'p' && Back(2) == 'r') Drop(1);
  if (Back(1) == 't') RuleT();
}

void KeyBuilder::EndWord(int i) {
  const int h = i + 1;
  // Words of fewer than two key characters skip every ending rule; only the count is reset.
  if (count_ >= 2) {
    switch (Back(1)) {
      case 'm':
        // "faim" becomes "fin": the 'a' and 'i' are overwritten with 'i' and 'n', and the 'm' is
        // dropped. h > 4 requires at least one character before "aim".
        if (h > 4 && std::memcmp(in_ + i - 3, "aim", 3) == 0) {
          key_[len_ - 3] = 'i';
          key_[len_ - 2] = 'n';
          Drop(1);
        }
        break;
      case 'n':
        // The same rewrite applies to an "ain" or "ein" ending not preceded by 'v', so "plein"
        // becomes "plin".
        if (h > 4 && in_[i - 2] == 'i' && in_[i - 1] == 'n' &&
            (in_[i - 3] == 'a' || in_[i - 3] == 'e') && in_[i - 4] != 'v') {
          key_[len_ - 3] = 'i';
          key_[len_ - 2] = 'n';
          Drop(1);
        }
        break;
      case 'r':
        // A final "er" becomes kEAcute.
        if (Back(2) == 'e') {
          Drop(1);
          key_[len_ - 1] = kEAcute;
        }
        break;
      case 's': RuleS(i); break;
      case 't': RuleT(); break;
      case 'x':
        // 'x' is dropped unless the word is "ex" with more text after it, the word "aux", or a
        // word ending in "eaux".
        if (!(WordIs("ex") && in_[i] != 0) && !WordIs("aux") && !WordEndsWith("eaux")) Drop(1);
        break;
      case 'z':
        if (Back(2) == 'i') Drop(1);
        break;
      default: break;
    }
    // These trims run after the letter rule, so "porte" loses only its 'e'. kEAcute is not 'e', so
    // "et" keeps it.
    if (count_ >= 3 && WordEndsWith("ee"))
      Drop(2);
    else if (count_ >= 1 && Back(1) == 'e')
      Drop(1);
  }
  // The reset makes the next word's WordIs and WordEndsWith look only at its own characters.
  count_ = 0;
}

bool KeyBuilder::AddLetter(uint8_t c, uint8_t folded) {
  const int cls = t_.classes[c];
  if (cls >= kClassPseudoFirst) {
    // Only what the expansion writes and counts stays (the ligatures' two letters).
    char piece[3];
    // The class number is passed in the text argument, as kPCClassGiven signals. n is the number
    // of characters PC_Convert wrote into piece; the test table gives "fi" for one class and
    // nothing for two others.
    int n = PC_Convert(reinterpret_cast<const char*>(static_cast<intptr_t>(cls)), piece,
                       sizeof piece, kPCClassGiven | kPCCountLigatures, nullptr);
    // A ligature is never written in part: nothing is copied, and Run closes the key before it.
    if (len_ + n > kKeyMax) return false;
    std::memcpy(key_ + len_, piece, static_cast<size_t>(n));
    len_ += n;
    count_ += n;
    return true;
  }
  // An 'e' right after "ntr" in the same word adds nothing.
  if (folded == 'e' && count_ >= 3 && Back(3) == 'n' && Back(2) == 't' && Back(1) == 'r')
    return true;
  // A second 'l' is not added, except in words spelled so far as "desquel" or "auxquel".
  if (folded == 'l' && count_ >= 1 && Back(1) == 'l' && !WordIs("desquel") && !WordIs("auxquel"))
    return true;
  // Run returns before calling here when len_ reaches kKeyMax, so one slot is always free.
  key_[len_++] = folded;
  ++count_;
  return true;
}

int16_t KeyBuilder::Run(const uint8_t* offsets, uint8_t* positions) {
  const int n = static_cast<int>(std::strlen(reinterpret_cast<const char*>(in_)));
  // The first entry is skipped. An empty list (first entry 0) records no word starts, but the
  // final length is still written.
  const uint8_t* nextOffset = offsets != nullptr && offsets[0] != 0 ? offsets + 1 : nullptr;
  // The closing zero is read as a separator, so the last word gets its ending rules too.
  for (int i = 0; i <= n; ++i) {
    // The check comes before each character, so len_ stays at most kKeyMax and the closing zero
    // fits in the buffer.
    if (len_ >= kKeyMax) {
      key_[len_] = 0;
      return kSoundKeyFull;
    }
    const int h = i + 1;
    // The key length is recorded before the character at that 1-based offset is handled, so it is
    // where the word begins in the key. Only the next offset is compared, so the offsets must
    // rise.
    if (nextOffset != nullptr && *nextOffset != 0 && h == *nextOffset) {
      if (positions != nullptr) *positions++ = static_cast<uint8_t>(len_);
      ++nextOffset;
    }
    const uint8_t c = in_[i];
    const uint8_t folded = Fold(c);
    if (IsLetter(folded)) {
      if (!AddLetter(c, folded)) {
        key_[len_] = 0;
        return kSoundKeyFull;
      }
    } else {
      EndWord(i);
    }
  }
  key_[len_] = 0;
  // The final length goes in the slot after the last recorded word start.
  if (offsets != nullptr && positions != nullptr) *positions = static_cast<uint8_t>(len_);
  return kSoundKeyDone;
}

}  // namespace

int16_t MORPH_SoundKey(const CharTableSet* tables, const char* text, char* key,
                       const uint8_t* wordOffsets, uint8_t* keyPositions) {
  // A null key gives Full with nothing written. A null text gives an empty key and Done.
  if (key == nullptr) return kSoundKeyFull;
  key[0] = 0;
  if (text == nullptr) return kSoundKeyDone;
  KeyBuilder builder(tables != nullptr ? *tables : ENG_CharTables(),
                     reinterpret_cast<const uint8_t*>(text), key);
  return builder.Run(wordOffsets, keyPositions);
}
