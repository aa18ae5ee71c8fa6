// Reads arbitrary bytes as a word-list file; an accepted list is searched, extended,
// enumerated with a few queries and written back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modules/wordlist/word_list_file.h"
#include "modules/wordlist/word_query.h"

namespace {

// Feeds arbitrary bytes to the word-list reader and, when a list comes back, drives searches,
// queries, enumeration, adds and a write-back over it before DiFr frees it. The first byte is an
// option mask and the rest is the file image, read through a memory stream. Tables holds one fixed
// character coding that lists read without their own tables borrow; option bit 0 also lends them
// its codeFlags.
struct Tables {
  uint8_t charToCode[kCharToCodeSize] = {};
  uint8_t codeToChar[kCodeToCharSize] = {};
  uint8_t codeFlags[kCodeFlagsSize] = {};
  Tables() {
    auto set = [this](uint8_t c, uint8_t code) {
      charToCode[c] = code;
      codeToChar[code] = c;
    };
    set(' ', 1);
    set('\'', 2);
    set('-', 3);
    set('\\', 4);
    // Letters take codes 5 to 30, after the four punctuation codes 1 to 4; for example 'x' gets 5
    // + 23 = 28.
    for (int c = 'a'; c <= 'z'; ++c)
      set(static_cast<uint8_t>(c), static_cast<uint8_t>(5 + c - 'a'));
    // Multiples of 7 are two-byte and other multiples of 5 get the marked and extra-byte flags: 0
    // and 35 give kCodeTwoByte, 5 and 10 the pair, 6 nothing.
    for (int i = 0; i < kCodeFlagsSize; ++i) {
      codeFlags[i] = static_cast<uint8_t>(
          i % 7 == 0 ? kCodeTwoByte : (i % 5 == 0 ? kCodeMarked | kCodeExtraByte : 0));
    }
  }
};

// Enumeration callback passed only when option bit 1 is set; it answers 1 on every call.
int32_t Accept(char*, int16_t, WordQuery*) { return 1; }

void AppendNowhere(void*, const char*) {}
// Uppercases an ASCII lowercase first character in place by subtracting 32, so 'w' becomes 'W';
// any other text is left as it is.
int16_t Recapitalize(char* text, const char*, int16_t) {
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tables tables;
  // The lambda runs only on the first call, so the services are set before any list is read.
  static bool ready = [] {
    WordListServices s{};
    s.appendText = AppendNowhere;
    s.recapitalize = Recapitalize;
    WL_SetServices(&s);
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  // Bit 0 installs code flags, bit 1 passes Accept, bit 2 adds words, and the high nibble becomes
  // RdLi's last argument.
  const uint8_t options = data[0];
  WordListMemoryStream stream(data + 1, size - 1);
  int16_t error = 0;
  WordList* list = WL_ReadFile({&stream, nullptr, 0, 0, nullptr, &error});
  if (!list) return 0;
  // Follows chainedList only while kWLChained is set, so each list of a chain gets the shared
  // tables.
  for (WordList* l = list; l; l = (l->flags & kWLChained) ? l->chainedList : nullptr) {
    if (!l->charToCode) {
      l->charToCode = tables.charToCode;
      l->codeToChar = tables.codeToChar;
    }
    if (options & 1) l->codeFlags = tables.codeFlags;
  }
  static const char* const words[] = {"a", "ab", "walk", "walks", "x1", "x12", "z", "a'b", "b-c"};
  for (const char* w : words) {
    const uint8_t* node = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* entries = nullptr;
    RxFd(list, w, &node, &end, &entries, kRxFdEntriesStart);
    RxFd(list, w, &node, &end, nullptr, kRxFdDigitBackslash);
    uint8_t marks[32];
    RxFd(list, w, nullptr, nullptr, marks, kRxFdMarks);
  }
  static const char* const queries[] = {"-GE-X0",   "-Bwa@-GE-X0-T-H/", "-M/0a@-GE-X9-HP",
                                        "-GB-X0-D", "-GE-X0-HH-ZM",     "-Ba+b@-K-L-C-I",
                                        "-GE-X0-GD"};
  constexpr int kRecord = kWQTerminationRecordSize;
  static uint8_t terms[kRecord * kCharToCodeSize];
  static const char prefix[] = "/01ab//02cd/";
  // Every third record gets 0 then '_', the others 'e' then 0; odd indexes end in '1' and even
  // ones in 'F', so index 3 gives 0, '_', '1'.
  for (int i = 0; i < kCharToCodeSize; ++i) {
    terms[kRecord * i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 'e');
    terms[kRecord * i + 1] = static_cast<uint8_t>(i % 3 == 0 ? '_' : 0);
    terms[kRecord * i + 2] = static_cast<uint8_t>(i % 2 ? '1' : 'F');
  }
  for (const char* qs : queries) {
    WordQuery* q = InWLS(qs, terms, prefix, nullptr, &stream);
    char word[kWQWordBufferSize] = {};
    int32_t hits = 0;
    WL_EnumerateEntries(q, list, list->chainedList, word, list->data, list->data + list->dataSize,
                        &hits, (options & 2) ? Accept : nullptr);
    char look[kWQWordBufferSize] = "walks";
    RdLi(q, list, nullptr, look, &hits, nullptr, static_cast<int16_t>(options >> 4));
    std::strcpy(look, "x12");
    RdLi(q, list, nullptr, look, &hits, nullptr, 0);
    EnWLS(q);
  }
  int count = 0;
  WL_ForEachEntry(list, list->data, list->data + list->dataSize, &count,
                  [](int32_t, const uint8_t*, void* c) { ++*static_cast<int*>(c); });
  if (options & 4) {
    // An entry is as long as the list says: room for the longest.
    static uint8_t entry[1100];
    entry[0] = 0x21;
    entry[1] = 0x02;
    WdAd(list, "walks", entry, nullptr, 0);
    WdAd(list, "ab", entry, nullptr, 4);
    RxFd(list, "walks", nullptr, nullptr, nullptr, 0);
  }
  WordListMemoryStream out;
  WL_WriteFile({&out, list, nullptr, 0});
  DiFr(list);
  return 0;
}
