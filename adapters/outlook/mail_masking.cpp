// Mail-text masking, the smiley table, the Mac OS Roman table and the clipboard checksum.
#include "adapters/outlook/mail_masking.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint8_t kEntryStart = 0x1;
constexpr uint8_t kEntrySecond = 0x2;
constexpr char kTab = '\t';

struct SmileyTable {
  char* text = nullptr;  // starts with a tab, zero-terminated
  uint8_t flags[256] = {};
};
SmileyTable g_smileys;

struct CrcTable {
  uint32_t entries[256] = {};
  uint32_t polynomial = 0;
  bool built = false;
};
CrcTable g_crc;

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// Masks address characters from start on; answers the last byte masked (start - 1 when none).
char* MaskAddressFrom(char* start) {
  char* p = start;
  while (*p != '\0' && OL_IsAddressChar(static_cast<uint8_t>(*p))) *p++ = kFillerByte;
  return p - 1;
}

// Goes back from the cursor over address characters, then masks forward.
char* MaskAddressAround(char* text, char* cursor) {
  char* p = cursor;
  while (p > text && OL_IsAddressChar(static_cast<uint8_t>(*p))) --p;
  if (!OL_IsAddressChar(static_cast<uint8_t>(*p))) ++p;
  return MaskAddressFrom(p);
}

// The end of a smiley starting at the cursor (one past its last byte), or NULL.
char* MatchSmiley(char* cursor) {
  const uint8_t first = static_cast<uint8_t>(cursor[0]);
  const uint8_t second = static_cast<uint8_t>(cursor[1]);
  if (g_smileys.text == nullptr || (g_smileys.flags[first] & kEntryStart) == 0 || second == 0 ||
      (g_smileys.flags[second] & kEntrySecond) == 0)
    return nullptr;
  const char key[4] = {kTab, cursor[0], cursor[1], '\0'};
  for (const char* hit = std::strstr(g_smileys.text, key); hit != nullptr;
       hit = std::strstr(hit + 1, key)) {
    const char* entry = hit + 3;
    char* text = cursor + 2;
    while (static_cast<uint8_t>(*entry) > static_cast<uint8_t>(kTab) && *entry == *text) {
      ++entry;
      ++text;
    }
    if (*entry == kTab) return text;
  }
  return nullptr;
}

// Mac OS Roman to Windows-1252: the upper half (the lower half is ASCII but for four bytes).
// clang-format off
// Rows of 16 from 0x80.
constexpr uint8_t kMacRomanHigh[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    0x86, 0xB0, 0xA2, 0xA3, 0xA7, 0x95, 0xB6, 0xDF, 0xAE, 0xA9, 0x99, 0xB4, 0xA8, 0x00, 0xC6, 0xD8,
    0x00, 0xB1, 0x00, 0x00, 0xA5, 0xB5, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAA, 0xBA, 0x00, 0xE6, 0xF8,
    0xBF, 0xA1, 0xAC, 0x00, 0x83, 0x00, 0x00, 0xAB, 0xBB, 0x85, 0xA0, 0xC0, 0xC3, 0xD5, 0x8C, 0x9C,
    0x96, 0x97, 0x93, 0x94, 0x91, 0x92, 0xF7, 0x00, 0xFF, 0x9F, 0x00, 0x80, 0xB2, 0xB3, 0x00, 0x00,
    0x87, 0xB7, 0x82, 0x84, 0x89, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,
    0x00, 0xD2, 0xDA, 0xDB, 0xD9, 0x00, 0x88, 0x98, 0xAF, 0x00, 0x00, 0xB6, 0x8D, 0x8E, 0x9D, 0x9E,
};
// clang-format on

uint8_t MacRomanToAnsi(uint8_t c) {
  switch (c) {
    case 0x0F: return 0x8F;
    case 0x10: return 0x90;
    case 0x11: return 0x81;
    case 0x7F: return 0x00;
    default: return c < 0x80 ? c : kMacRomanHigh[c - 0x80];
  }
}

}  // namespace

bool OL_IsAddressChar(uint8_t byte) {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
    return true;
  return byte != 0 && std::strchr(":/@-.<>", byte) != nullptr;
}

void OL_MaskMailText(char* text) {
  if (text == nullptr) return;
  const uint8_t* starts = g_smileys.text != nullptr ? g_smileys.flags : nullptr;
  char previous = '\n';
  char* p = text;
  while (*p != '\0') {
    const char c = *p;
    // Most bytes start no rule: one table look-up and on.
    const bool smiley = starts != nullptr && (starts[static_cast<uint8_t>(c)] & kEntryStart) != 0;
    if (!smiley && c != '>' && c != ':' && c != 'w' && c != '@') {
      previous = c == '\r' ? '\n' : c;
      ++p;
      continue;
    }
    if (c == '>' && previous == '\n') {
      while (*p != '\0' && !IsLineEnd(*p)) *p++ = kFillerByte;
      if (*p == '\0') return;
    } else if (char* end = smiley ? MatchSmiley(p) : nullptr; end != nullptr) {
      std::memset(p, kFillerByte, static_cast<size_t>(end - p));
      p = end - 1;
    } else if (c == ':' && p[1] == '/' && p[2] == '/') {
      // Only bytes that exist before the cursor are compared.
      const size_t before = static_cast<size_t>(p - text);
      char* start = nullptr;
      if (before >= 3 && std::memcmp(p - 3, "ftp", 3) == 0)
        start = p - 3;
      else if (before >= 4 && std::memcmp(p - 4, "http", 4) == 0)
        start = p - 4;
      if (start != nullptr) p = MaskAddressFrom(start);
    } else if ((c == 'w' && p[1] == 'w' && p[2] == 'w' && p[3] == '.') || c == '@') {
      p = MaskAddressAround(text, p);
    }
    previous = *p == '\r' ? '\n' : *p;
    ++p;
  }
}

bool OL_LoadSmileyTable(const char* text, int32_t length, char separator) {
  OL_FreeSmileyTable();
  if (length < 0) length = 0;
  // The copy always starts with the separator, so that the first entry is found like the
  // others (its key is separator, first byte, second byte).
  const bool leading = length > 0 && text[0] == separator;
  const size_t size = static_cast<size_t>(length) + (leading ? 0 : 1) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy == nullptr) return false;
  copy[0] = separator;
  std::memcpy(copy + (leading ? 0 : 1), text, static_cast<size_t>(length));
  copy[size - 1] = '\0';
  // An embedded zero ends the text there.
  const uint8_t sep = static_cast<uint8_t>(separator);
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(copy) + 1; *p != 0;) {
    g_smileys.flags[*p] |= kEntryStart;
    ++p;
    if (*p > sep) {
      g_smileys.flags[*p] |= kEntrySecond;
      ++p;
    }
    while (*p > sep) ++p;
    if (*p == sep) ++p;
  }
  g_smileys.text = copy;
  return true;
}

void OL_FreeSmileyTable() {
  std::free(g_smileys.text);
  g_smileys = SmileyTable{};
}

bool OL_SmileyTableLoaded() { return g_smileys.text != nullptr; }

int32_t OL_ConvertCharset(char* text, int32_t length, char* destination, int32_t mode) {
  if (text == nullptr || mode != kCharsetMacRomanToAnsi) return 0;
  const size_t count =
      length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length < 0 ? 0 : length);
  char* out = destination != nullptr ? destination : text;
  int32_t missing = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    uint8_t converted = MacRomanToAnsi(c);
    if (c != 0 && converted == 0) {
      missing = 1;
      converted = 0;  // this mode's replacement byte
    }
    out[i] = static_cast<char>(converted);
  }
  return missing;
}

void OL_InitCrcTable(uint32_t polynomial) {
  if (g_crc.built && g_crc.polynomial == polynomial) return;
  g_crc.entries[0] = 0;
  for (int k = 0; k < 128; ++k) {
    const uint32_t entry = g_crc.entries[k];
    const uint32_t shifted = entry << 1;
    if ((entry & 0x80000000u) != 0) {
      g_crc.entries[2 * k] = shifted ^ polynomial;
      g_crc.entries[2 * k + 1] = shifted;
    } else {
      g_crc.entries[2 * k] = shifted;
      g_crc.entries[2 * k + 1] = shifted ^ polynomial;
    }
  }
  g_crc.polynomial = polynomial;
  g_crc.built = true;
}

uint32_t OL_ComputeCrc(const uint8_t* bytes, uint32_t length) {
  if (!g_crc.built) return 0;
  uint32_t crc = 0;
  for (uint32_t i = 0; i < length; ++i) crc = (crc << 8) ^ g_crc.entries[(crc >> 24) ^ bytes[i]];
  return crc;
}

void OL_ResetCrcTable() { g_crc = CrcTable{}; }
