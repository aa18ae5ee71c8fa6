// Tests of tolerant matching and code forms: small dictionaries made word by word in the
// process-wide DictTable (DiCr + WdAd with explicit entry bytes), engine text buffers that take
// the formats these functions hand A2BP, and the lines of a listing.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/dict_descriptor.h"
#include "modules/english/english_test_support.h"
#include "modules/wordlist/word_list.h"

namespace mftest {

// space 1, apostrophe 2, hyphen 3, backslash 4, a..z 5..30, A..Z 31..56, '.' 57, '+' 58,
// e-acute 59.
inline void SetAlphabet(DictDescriptor* d) {
  enfix::FillAlphabet(d);
  d->charToCode[0xE9] = 59;
  d->codeToChar[59] = 0xE9;
}

// The engine text buffers, A2BP taking a format with one "%s" (as the engine does).
inline void InstallTextBuffers() {
  entest::InstallTextBuffers();
  bound::A2BP = entest::AppendWithFormat;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}
// The words of listing lines (each line up to its TAB).
inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  for (std::string& line : Lines(text)) out.push_back(line.substr(0, line.find('\t')));
  return out;
}

// A dictionary of the table (kind 0, as the descriptor builder makes it: open, active and
// enabled for checking), with the alphabet above.
class Dict {
 public:
  Dict() : builder_(0) { SetAlphabet(builder_.d()); }
  DictDescriptor* d() const { return builder_.d(); }
  int16_t index() const { return builder_.index(); }

  // Per-code flags: set them before making the lists whose entry lengths depend on them.
  void Flags(uint8_t code, uint8_t flags) { builder_.SetCodeFlags(code, flags); }
  // A list in a slot; a code with kCodeExtraByte carries one more byte, as the reader makes it.
  WordList* List(WordList* DictDescriptor::*slot, int8_t base = 2) {
    WordList* list = builder_.MakeList(slot, {0, base, 0, kWLUseCodeFlags, 31, true});
    EXPECT_NE(list, nullptr) << builder_.error();
    return list;
  }
  static void Add(WordList* list, const char* word, std::initializer_list<uint8_t> entry) {
    std::vector<uint8_t> bytes(entry);
    ASSERT_EQ(WL_EntryLength(list, bytes.data(), list->entryLengthTable, list->codeFlags),
              static_cast<int16_t>(bytes.size()))
        << word;
    EXPECT_GT(WdAd(list, word, bytes.data(), nullptr, 0), 0) << word;
  }
  // A termination or second-table record: a text of up to 6 characters.
  static void Record(uint8_t* table, int index, const char* text) {
    std::memset(table + 7 * index, 0, 7);
    std::memcpy(table + 7 * index, text, std::min<size_t>(std::strlen(text), 7));
  }
  void CodeText(const std::string& text) {
    DictDescriptor* d = builder_.d();
    std::free(d->prefixText);
    d->prefixText = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(d->prefixText, text.c_str(), text.size() + 1);
    d->prefixTextLength = static_cast<int32_t>(text.size() + 1);
  }

 private:
  enfix::DescriptorBuilder builder_;
};

}  // namespace mftest
