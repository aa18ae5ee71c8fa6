/*
 * Converts the two preference records between the form the store keeps and their form in memory,
 * and holds the process's options record. The store calls UP_ByteOrderCallback on every record it
 * reads or writes. The dictionaries record is a text translated between Mac OS Roman and
 * Windows-1252. The options record has fields swapped or bit-reversed according to its version.
 * cPlV copies a dictionaries record or brings an options record to the current layout.
 * UP_LoadPreferences reads, writes back, converts and saves upgrades.
 */
#include "modules/english/user_prefs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "modules/english/engine_calls.h"
#include "platform/text/text_macroman.h"
#include "platform/text/util_bit_reverse.h"

namespace {

void Swap16(uint8_t* p) { std::swap(p[0], p[1]); }

void ReverseWord(uint8_t* p) {
  uint16_t v;
  // Works on a local copy because p need not be aligned for a uint16_t.
  std::memcpy(&v, p, 2);
  SYS_ReverseBitsInBytes(&v);
  std::memcpy(p, &v, 2);
}

// Windows-1252 to Mac OS Roman writes '_' for a character without a counterpart, so that no
// zero cuts the text; the other way every character has one.
void Translate(uint8_t* p, int32_t length, bool toStored) {
  if (length <= 0) return;
  // The replacement character travels in bits 8 to 15 of the selector, next to the direction.
  int32_t selector = toStored ? (kTxtWinToMac | ('_' << 8)) : int32_t{kTxtMacToWin};
  TXT_TranslateBytes(reinterpret_cast<char*>(p), length, nullptr, selector);
}

int16_t Version(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

void UP_ByteOrderCallback(uint32_t key, int16_t index, void* record, int32_t length,
                          int32_t flags) {
  // Only record 0 with at least one byte is converted.
  if (index != 0 || record == nullptr || length <= 0) return;
  uint8_t* p = static_cast<uint8_t*>(record);
  bool toStored = (flags & kPrefToStored) != 0;
  if (key == kPrefKeyDictionaries) {
    Translate(p, length, toStored);
    return;
  }
  if (key != kPrefKeyOptions || length < 2) return;
  // The version is read in memory order: before the swap when storing, after it when reading.
  int16_t version;
  if (toStored) {
    version = Version(p);
    Swap16(p);
  } else {
    Swap16(p);
    version = Version(p);
  }
  // Only the fields the record really holds are converted.
  auto fits = [length](int end) { return length >= end; };
  // Versions up to 1 use the old field layout. Version 3 has its fields at 2 to 9. Any other
  // version gets only its version field swapped.
  if (version <= 1) {
    if (fits(10)) Swap16(p + 8);
    if (fits(kPrefsV1WordA + 2)) ReverseWord(p + kPrefsV1WordA);
    if (fits(kPrefsV1WordB + 2)) ReverseWord(p + kPrefsV1WordB);
    // The text is cut at kPrefsV1TextSize or at the record's end.
    if (fits(kPrefsV1Text))
      Translate(p + kPrefsV1Text, std::min(kPrefsV1TextSize, length - kPrefsV1Text), toStored);
  } else if (version == 3) {
    if (fits(4)) Swap16(p + 2);
    if (fits(6)) ReverseWord(p + 4);
    if (fits(8)) ReverseWord(p + 6);
    if (fits(10)) Swap16(p + 8);
  }
}

int16_t cPlV(uint32_t key, int16_t index, const void* data, int32_t length, void** out,
             int32_t* outLength) {
  *out = nullptr;
  *outLength = 0;
  // Tells the caller the record is not one of these two; out stays null.
  if (index != 0 || (key != kPrefKeyOptions && key != kPrefKeyDictionaries))
    return kConvertOtherKey;
  if (data == nullptr || length < 0) return kConvertNone;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  if (key == kPrefKeyDictionaries) {
    // One spare byte past the text, left unwritten here.
    void* copy = std::malloc(static_cast<size_t>(length) + 1);
    if (copy == nullptr) return kConvertNone;
    std::memcpy(copy, in, static_cast<size_t>(length));
    *out = copy;
    *outLength = length;
    return kConvertCopied;
  }
  if (length < 2) return kConvertNone;
  int16_t version = Version(in);
  UserPrefsRecord r{};
  int16_t answer = kConvertNone;
  // The two old option words are folded into options1 and options2. For example, a = 0x2003 and b
  // = 0x5 give options1 0xF3 (0x3, 0x10, 0x20, 0x40, plus 0x80 because bit 0 is set) and options2
  // 0xA.
  if (version < 2) {
    if (length < kPrefsV1WordB + 2) return kConvertNone;
    uint16_t a, b;
    std::memcpy(&a, in + kPrefsV1WordA, 2);
    std::memcpy(&b, in + kPrefsV1WordB, 2);
    uint16_t w1 = a & 0xF;
    if (a & 0x2000) w1 |= 0x10;
    if (b & 0x1) w1 |= 0x20;
    if (b & 0x4) w1 |= 0x40;
    if (w1 & 0x1) w1 |= 0x80;
    uint16_t w2 = 0x2 | 0x8;
    if (b & 0x40) w2 |= 0x1;
    if (a & 0x200) w2 |= 0x10;
    if (a & 0x400) w2 |= 0x20;
    r.options1 = w1;
    r.options2 = w2;
    r.version = kPrefsVersion;
    answer = kConvertUpgraded;
  } else {
    // Records of version 2 or later must match the current record size exactly.
    if (length != static_cast<int32_t>(sizeof r)) return kConvertNone;
    std::memcpy(&r, in, sizeof r);
    answer = kConvertCopied;
    if (version == 2) {
      // Bit 0x80 becomes a copy of bit 0 and 0x100 is cleared: 0x101 becomes 0x81, and 0x100
      // becomes 0.
      r.options1 = static_cast<uint16_t>((r.options1 & ~0x180) | ((r.options1 & 0x1) ? 0x80 : 0));
      r.version = kPrefsVersion;
      r.dialectSetting = 0;
      answer = kConvertUpgraded;
    }
  }
  void* copy = std::malloc(sizeof r);
  if (copy == nullptr) return kConvertNone;
  std::memcpy(copy, &r, sizeof r);
  *out = copy;
  *outLength = sizeof r;
  return answer;
}

UserPrefsRecord& UP_Prefs() {
  // Filled with the defaults on first use and kept for the process.
  static UserPrefsRecord prefs = [] {
    UserPrefsRecord r;
    UP_SetDefaults(&r);
    return r;
  }();
  return prefs;
}

void UP_SetDefaults(UserPrefsRecord* r) {
  *r = UserPrefsRecord{};
  r->version = kPrefsVersion;
  r->options1 = kPrefsDefaultOptions1;
  r->options2 = kPrefsDefaultOptions2;
}

bool UP_SavePreferences(int32_t mode) {
  if (bound::WrPs == nullptr) return false;
  // The store converts what it is given in place: it gets a copy.
  UserPrefsRecord copy = UP_Prefs();
  return bound::WrPs(kPrefKeyOptions, 0, &copy, sizeof copy, mode, UP_ByteOrderCallback, 0) ==
         kPrefWritten;
}

void UP_LoadPreferences(int32_t mode) {
  UserPrefsRecord& prefs = UP_Prefs();
  // Defaults first, so a missing record leaves them in place.
  UP_SetDefaults(&prefs);
  if (bound::RdPs == nullptr) return;
  void* data = nullptr;
  int32_t length = 0;
  int32_t answer = bound::RdPs(kPrefKeyOptions, 0, &data, &length, mode, UP_ByteOrderCallback, 0);
  // A record in an older stored form is written back at once through the callback, then used as
  // found.
  if (answer == kPrefFoundOlder && data != nullptr && bound::WrPs != nullptr) {
    bound::WrPs(kPrefKeyOptions, 0, data, length, mode, UP_ByteOrderCallback, 0);
    answer = kPrefFound;
  }
  bool found = answer == kPrefFound && data != nullptr && length > 0;
  if (found) {
    // The raw record goes in first; a conversion of the right size then replaces it.
    std::memcpy(&prefs, data, std::min<size_t>(static_cast<size_t>(length), sizeof prefs));
    void* converted = nullptr;
    int32_t convertedLength = 0;
    int16_t c = cPlV(kPrefKeyOptions, 0, data, length, &converted, &convertedLength);
    if ((c == kConvertCopied || c == kConvertUpgraded) && convertedLength == sizeof prefs) {
      std::memcpy(&prefs, converted, sizeof prefs);
      // A dialect setting of 2 is read as 0.
      if (prefs.dialectSetting == 2) prefs.dialectSetting = 0;
      // Only an upgrade is saved back.
      if (c == kConvertUpgraded) UP_SavePreferences(mode);
    }
    std::free(converted);
  }
  // The buffer from RdPs is freed through FrPf whether or not it was found or converted.
  if (data != nullptr && bound::FrPf != nullptr) bound::FrPf(data);
}
