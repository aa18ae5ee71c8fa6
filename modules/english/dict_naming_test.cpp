/*
 * Checks LEX_GetDictFileName against fake engine naming, dialect and folder calls and a fake owner
 * callback, using two descriptors with descriptor 0 in dialect 3.
 */
#include "modules/english/dict_naming.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "modules/english/engine_calls.h"

namespace {

// Answers only the lexicon, second file and personal folder codes; any other code, such as the
// third file's, gets 0.
int32_t FileName(int32_t code, char* buffer) {
  if (code == kGlflLexicon) return std::snprintf(buffer, 256, "UK Lexique"), 1;
  if (code == kGlflSecond) return std::snprintf(buffer, 256, "UK Second"), 1;
  if (code == kGlflPersonalFolder) return std::snprintf(buffer, 256, "Perso"), 1;
  return 0;
}
// "UK Lexique" becomes "US Lexique" for dialect code 3.
int32_t Adapt(char* name, int32_t dialect) {
  if (dialect == 3 && std::strncmp(name, "UK", 2) == 0) name[1] = 'S';
  return 1;
}
int32_t g_folderMode = 0;
int32_t Folder(char* buffer, int32_t mode) {
  g_folderMode = mode;
  std::snprintf(buffer, 256, "C:\\prefs\\");
  return 1;
}
int32_t g_callbackSelector = 0;
std::string g_queryBytes;
// Keeps the selector and the first 16 bytes of the buffer, which hold the query record, and
// answers 7 so the test can see the owner's value passed back.
intptr_t Owner(int32_t code, int32_t selector, void* argument) {
  EXPECT_EQ(code, kDictNamingCallbackCode);
  g_callbackSelector = selector;
  g_queryBytes.assign(static_cast<char*>(argument), 16);
  return 7;
}

class DictNamingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bound::gLFl = FileName;
    bound::AdaptStdDicoNameToDialect = Adapt;
    bound::RDPp = Folder;
    ASSERT_EQ(DICT_Add(), 0);
    ASSERT_EQ(DICT_Add(), 1);
    DICT_Get(0)->dialect = 3;
    // Language 0x45, folder mode 5, not record-bound, dialect setting 1.
    LEX_SetNamingContext({0x45, 5, false, 1});
  }
  void TearDown() override { DICT_FreeTable(); }
  char buffer_[kDictNameBufferSize] = {};
};

TEST_F(DictNamingTest, TheOwnersCallbackGetsTheQueryRecord) {
  DictDescriptor* d = DICT_Get(1);
  d->hostCallback = Owner;
  EXPECT_EQ(LEX_GetDictFileName(d, kNameLexicon, buffer_, 3, 0), 7);
  EXPECT_EQ(g_callbackSelector, kNameLexicon);
  // Language 0x45, index 1, then dialect (3 << 8) | 1 = 0x301, stored little-endian as 01 03 00
  // 00.
  EXPECT_EQ(g_queryBytes, std::string("Lng:\x45\0\x01\0Dia:\x01\x03\0\0", 16));
}

TEST_F(DictNamingTest, EngineNamesAdaptedToTheDialect) {
  DictDescriptor* d = DICT_Get(0);
  EXPECT_EQ(LEX_GetDictFileName(d, kNameLexicon, buffer_, 3, 0), 1);
  EXPECT_STREQ(buffer_, "US Lexique");
  // The dialect argument drives the adaptation, not descriptor 0's dialect, so dialect 2 keeps the
  // UK name.
  EXPECT_EQ(LEX_GetDictFileName(d, kNameLexicon, buffer_, 2, 0), 1);
  EXPECT_STREQ(buffer_, "UK Lexique");
  EXPECT_EQ(LEX_GetDictFileName(d, kNameSecond, buffer_, 3, 0), 1);
  EXPECT_STREQ(buffer_, "US Second");
  EXPECT_EQ(LEX_GetDictFileName(d, kNameThird, buffer_, 3, 0), 0);
  EXPECT_EQ(LEX_GetDictFileName(d, kNameNone, buffer_, 3, 0), 0);
  EXPECT_EQ(LEX_GetDictFileName(d, kNameFolder, buffer_, 3, kNameFolderVariant), 1);
  // The folder variant option adds 0x20000 to the context mode of 5.
  EXPECT_EQ(g_folderMode, 5 + 0x20000);
  EXPECT_STREQ(buffer_, "C:\\prefs\\");
}

TEST_F(DictNamingTest, TheRecordBoundFlavourHasAFixedLexiconName) {
  LEX_SetNamingContext({0x45, 5, true, 0});
  DictDescriptor* d = DICT_Get(0);
  EXPECT_EQ(LEX_GetDictFileName(d, kNameLexicon, buffer_, 3, 0), 1);
  EXPECT_STREQ(buffer_, "UK Lexique");
  // When record-bound, the second file's engine code becomes 0, so no name is written.
  EXPECT_EQ(LEX_GetDictFileName(d, kNameSecond, buffer_, 3, 0), 0);
}

}  // namespace
