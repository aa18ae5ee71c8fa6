// Helpers shared by the word-list tests: a small alphabet and services recording what the
// library asks of them.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "modules/wordlist/word_list.h"

namespace wltest {

// Codes: space 1, apostrophe 2, hyphen 3, backslash 4, a..z 5..30, e-acute 31, e-grave 32,
// oe 33.
struct Alphabet {
  uint8_t charToCode[256] = {};
  uint8_t codeToChar[64] = {};
  Alphabet() {
    Set(' ', 1);
    Set('\'', 2);
    Set('-', 3);
    Set('\\', 4);
    for (int c = 'a'; c <= 'z'; ++c)
      Set(static_cast<uint8_t>(c), static_cast<uint8_t>(5 + c - 'a'));
    Set(0xE9, 31);
    Set(0xE8, 32);
    Set(0x9C, 33);  // oe ligature
  }
  void Set(uint8_t c, uint8_t code) {
    charToCode[c] = code;
    codeToChar[code] = c;
  }
};

inline Alphabet& TestAlphabet() {
  static Alphabet a;
  return a;
}

struct Recorder {
  std::vector<std::string> recapitalized;  // "mode:text" of each call
  std::vector<int> specialFormModes;
};

inline Recorder& TheRecorder() {
  static Recorder r;
  return r;
}

// The engine text buffer stand-in of the tests: a std::string.
inline void AppendToString(void* buffer, const char* text) {
  static_cast<std::string*>(buffer)->append(text);
}

// Mode 1 capitalises the whole word; other modes its first letter.
inline int16_t Recapitalize(char* text, const char* listText, int16_t mode) {
  (void)listText;
  TheRecorder().recapitalized.push_back(std::to_string(mode) + ":" + text);
  for (char* p = text; *p && *p != '\t'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    if (mode != 1) break;
  }
  return 0;
}

inline int16_t SpecialFormTest(const uint8_t*, int16_t, char*, int16_t mode) {
  TheRecorder().specialFormModes.push_back(mode);
  return 0;
}

inline void InstallServices() {
  WordListServices s{};
  s.appendText = AppendToString;
  s.recapitalize = Recapitalize;
  s.specialFormTest = SpecialFormTest;
  WL_SetServices(&s);
  TheRecorder() = Recorder{};
}

// A list over the test alphabet with one-byte entries, or the given entry lengths.
inline WordList* NewList(uint8_t flags = 0, int8_t base = 1, int8_t increment = 0, uint8_t mask = 0,
                         int16_t version = 31) {
  Alphabet& a = TestAlphabet();
  return DiCr(a.codeToChar, a.charToCode, increment, base, mask, flags, version, nullptr);
}

inline std::vector<uint8_t> Data(const WordList* l) {
  return std::vector<uint8_t>(l->data, l->data + l->dataSize);
}

}  // namespace wltest
