// Helpers shared by the English module's tests: engine text buffers in memory (the calls the
// module makes through its bound slots), a small English alphabet, and the test data folder.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modules/english/engine_calls.h"
#include "modules/wordlist/word_list.h"

namespace entest {

inline int32_t NewBuffer(TextBuffer* b) {
  b->data = static_cast<char*>(std::calloc(1, 1));
  b->used = 1;
  b->engineWord = 0;
  return b->data != nullptr ? 0 : -2;
}
inline int32_t AppendBytes(TextBuffer* b, const void* bytes, int32_t count) {
  if (b->data == nullptr) NewBuffer(b);
  char* d = static_cast<char*>(std::realloc(b->data, static_cast<size_t>(b->used + count)));
  if (d == nullptr) return -2;
  std::memcpy(d + b->used - 1, bytes, static_cast<size_t>(count));
  d[b->used - 1 + count] = 0;
  b->data = d;
  b->used += count;
  return 0;
}
// The module always hands "%s" and one text.
inline int32_t AppendFormatted(TextBuffer* b, const char* format, intptr_t argument) {
  if (std::strcmp(format, "%s") != 0) return -4;
  const char* text = reinterpret_cast<const char*>(argument);
  return AppendBytes(b, text, static_cast<int32_t>(std::strlen(text)));
}
// A2BP as the engine takes it, for the callers that hand a format with one "%s" ("\n%s",
// "%s\n").
inline int32_t AppendWithFormat(TextBuffer* b, const char* format, intptr_t argument) {
  if (format == nullptr) return -4;
  char text[1024];
  std::snprintf(text, sizeof text, format, reinterpret_cast<const char*>(argument));
  return AppendBytes(b, text, static_cast<int32_t>(std::strlen(text)));
}
inline int32_t FreeBuffer(TextBuffer* b) {
  std::free(b->data);
  *b = TextBuffer{};
  return 0;
}
inline int32_t ClearBuffer(TextBuffer* b) {
  FreeBuffer(b);
  return NewBuffer(b);
}

inline void InstallTextBuffers() {
  bound::NwBP = NewBuffer;
  bound::n2BP = AppendBytes;
  bound::A2BP = AppendFormatted;
  bound::FrBP = FreeBuffer;
  bound::ClBP = ClearBuffer;
  ENG_InstallWordListServices();
}

// An owned text buffer.
struct Buffer {
  TextBuffer tb{};
  Buffer() { NewBuffer(&tb); }
  ~Buffer() { FreeBuffer(&tb); }
  std::string Text() const { return tb.data != nullptr ? std::string(tb.data, tb.used - 1) : ""; }
  TextBuffer* operator&() { return &tb; }
};

// Codes: space 1, apostrophe 2, hyphen 3, backslash 4 (digits), a..z 5..30, A..Z 31..56.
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
    for (int c = 'A'; c <= 'Z'; ++c)
      Set(static_cast<uint8_t>(c), static_cast<uint8_t>(31 + c - 'A'));
  }
  void Set(uint8_t c, uint8_t code) {
    charToCode[c] = code;
    codeToChar[code] = c;
  }
};
inline Alphabet& TheAlphabet() {
  static Alphabet a;
  return a;
}

// A list over the test alphabet: entries of base bytes, plus `increment` for codes whose top
// bit lies in `mask`.
inline WordList* NewList(int8_t base = 2, int8_t increment = 0, uint8_t mask = 0, uint8_t flags = 0,
                         int16_t version = 31) {
  Alphabet& a = TheAlphabet();
  return DiCr(a.codeToChar, a.charToCode, increment, base, mask, flags, version, nullptr);
}

inline std::string DataPath(const std::string& name) {
  const char* dir = std::getenv("BREV_TESTDATA");
  return std::string(dir != nullptr ? dir : "testdata") + "/" + name;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline std::string Hex(const uint8_t* bytes, int count) {
  std::string out;
  char b[4];
  for (int i = 0; i < count; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    out += b;
  }
  return out;
}

}  // namespace entest

#include "modules/wordlist/word_query.h"

namespace entest {
// Every entry of a list as the query "-GE-X0" lists it ("word\t/11 00" lines).
inline std::string ListEntries(const WordList* list, const char* query = "-GE-X0") {
  Buffer out;
  WordQuery* q = InWLS(query, nullptr, nullptr, nullptr, &out.tb);
  if (q == nullptr) return "<no query>";
  char word[kWQWordBufferSize] = {};
  int32_t hits = 0;
  WL_EnumerateEntries(q, list, nullptr, word, list->data, list->data + list->dataSize, &hits,
                      nullptr);
  EnWLS(q);
  return out.Text();
}
}  // namespace entest
