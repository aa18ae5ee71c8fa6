// Tests of the word-search exports: the shared English fixture plus an ending list, string
// list 2000 whose piece (i, p) reads "i.p", and helpers that show style markers as brackets.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "modules/english/code_descriptions.h"
#include "modules/english/descriptor_builder_test_support.h"
#include "modules/english/english_test_support.h"

namespace srchtest {

// Item i (1 to 25) of list 2000: "item i/i.1/i.2/.../i.25"; other items and lists are empty.
inline int32_t PieceList(intptr_t, char* buffer, int32_t list, int32_t item) {
  std::string text;
  if (list == kCodeStringList && item >= 1 && item <= 25) {
    text = "item " + std::to_string(item);
    for (int p = 1; p <= 25; ++p) text += "/" + std::to_string(item) + "." + std::to_string(p);
  }
  std::snprintf(buffer, 256, "%s", text.c_str());
  return static_cast<int32_t>(text.size());
}

// The engine text buffers, A2BP taking a format with one "%s" (as the engine does).
inline void InstallEngine() {
  entest::InstallTextBuffers();
  bound::A2BP = entest::AppendWithFormat;
  bound::myGetIndString = PieceList;
}

// Style markers shown as '[' and ']'.
inline std::string Shown(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x0B' && i + 1 < text.size() && text[i + 1] == '\x85') {
      out += '[';
      ++i;
    } else if (text[i] == '\x0B' && i + 1 < text.size() && text[i + 1] == '\x87') {
      out += ']';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The shared fixture, with an ending list in dictionary 0: each word is two letters of the code,
// two of the form number ('a' plus each hexadecimal digit) and the ending; entries {1, sub-code}.
class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallEngine();
    ASSERT_EQ(enfix::BuildEnglishFixture(), "");
    d0 = DICT_Get(0);
  }
  void TearDown() override {
    CODE_WritePiece(nullptr, 0, 0);
    enfix::FreeFixtureTable();
  }
  void Endings(std::initializer_list<const char*> words) {
    enfix::DescriptorBuilder b(0, true);
    WordList* list = b.MakeList(&DictDescriptor::list0x800, {0, 2, 0, 0, 31, false});
    for (const char* w : words) b.Add(list, w, {1, 0});
    ASSERT_EQ(b.error(), "");
  }
  DictDescriptor* d0 = nullptr;
};

}  // namespace srchtest
