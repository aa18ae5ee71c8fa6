/*
 * Exercises the ini parser through its C-style interface. INI_Parse builds an IniFile from a byte
 * range, INI_FindSection and INI_FindKey look names up, and the count and index accessors walk
 * sections and keys in file order. Each parse result is held by an IniPtr, so it is freed when the
 * test ends. The cases pin down line endings, lookup case, value trimming and quotes, which lines
 * are dropped, name length limits, duplicates, null arguments, and reading a whole file from disk
 * through INI_ReadFile.
 */
#include "menuhost/ini_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/system/sys_path.h"
#include "platform/system/sys_path_native.h"

namespace {

// Lets std::unique_ptr release an IniFile with INI_Free, so a parse result is freed even when an
// ASSERT ends the test early.
struct IniDeleter {
  void operator()(IniFile* ini) const { INI_Free(ini); }
};
using IniPtr = std::unique_ptr<IniFile, IniDeleter>;

// Passes the string's length, so the parser never depends on a terminating null.
IniPtr Parse(const std::string& text) { return IniPtr(INI_Parse(text.data(), text.size())); }

std::string Value(IniFile* ini, const char* section, const char* key) {
  IniKey* k = INI_FindKey(INI_FindSection(ini, section), key);
  return k ? INI_KeyValue(k) : "<none>";
}

TEST(IniParse, CrLfAndLfGiveTheSameSections) {
  auto lf = Parse("[folders]\na=one\nb=two\n[other]\nc=3\n");
  auto crlf = Parse("[folders]\r\na=one\r\nb=two\r\n[other]\r\nc=3\r\n");
  // Both inputs must give identical results, so a trailing CR must never end up in a name or a
  // value.
  for (IniFile* ini : {lf.get(), crlf.get()}) {
    ASSERT_EQ(INI_SectionCount(ini), 2);
    EXPECT_STREQ(INI_SectionName(INI_SectionAt(ini, 0)), "folders");
    EXPECT_EQ(INI_KeyCount(INI_SectionAt(ini, 0)), 2);
    EXPECT_EQ(Value(ini, "folders", "b"), "two");
    EXPECT_EQ(Value(ini, "other", "c"), "3");
  }
}

TEST(IniParse, SectionLookupIgnoresCaseButKeepsBlanks) {
  // Section names compare without regard to case, but blanks inside the brackets belong to the
  // name: "[ spaced ]" is found only as " spaced ". Key lookup ignores case too, so "X" finds "x".
  auto ini = Parse("[FOLDERS]\nx=1\n[ spaced ]\ny=2\n");
  EXPECT_NE(INI_FindSection(ini.get(), "folders"), nullptr);
  EXPECT_EQ(INI_FindSection(ini.get(), "spaced"), nullptr);
  EXPECT_NE(INI_FindSection(ini.get(), " spaced "), nullptr);
  EXPECT_EQ(Value(ini.get(), "Folders", "X"), "1");
}

TEST(IniParse, ValueTrimmingAndQuotes) {
  struct Case {
    const char* line;
    const char* value;
  } cases[] = {
      {"k=  \"C:\\Program Files\\Brev\"  ", "C:\\Program Files\\Brev"},
      {"k=\"", "\""},
      {"k=\"\"", ""},
      {"k=\"a\"b\"", "a\"b"},
      {"k= \t plain value\t ", "plain value"},
      {"k=", ""},
      {"k==x", "=x"},
      {"k=\"only-left", "\"only-left"},
  };
  // Each line is parsed alone in section [s]. A value first loses its surrounding blanks and tabs,
  // then a pair of quotes at both ends, so a lone quote or an unmatched left quote stays. Only the
  // first '=' splits the key from the value.
  for (const Case& c : cases) {
    auto ini = Parse(std::string("[s]\n") + c.line + "\n");
    EXPECT_EQ(Value(ini.get(), "s", "k"), c.value) << c.line;
  }
}

TEST(IniParse, KeyNamesAreNotTrimmed) {
  // Unlike values, key names keep their blanks, so " key " is not found as "key". A line starting
  // with '=' yields a key with an empty name.
  auto ini = Parse("[s]\n key = v\n=empty\n");
  IniSection* s = INI_FindSection(ini.get(), "s");
  ASSERT_EQ(INI_KeyCount(s), 2);
  EXPECT_STREQ(INI_KeyName(INI_KeyAt(s, 0)), " key ");
  EXPECT_STREQ(INI_KeyValue(INI_KeyAt(s, 0)), "v");
  EXPECT_STREQ(INI_KeyName(INI_KeyAt(s, 1)), "");
  EXPECT_EQ(INI_FindKey(s, "key"), nullptr);
}

TEST(IniParse, IgnoredLines) {
  std::string longName(64, 'n');
  std::string shortName(63, 'm');
  // Only four keys remain. The line before any section, the comment in the first column, the line
  // without '=' and the 64-character key are dropped. The unclosed and overlong section headers
  // are ignored, so a= and b= land in [s]. The 63-character name shows where the limit lies.
  auto ini = Parse(
      "before=first\n"  // no section yet
      "[s]\n"
      ";comment=1\n"
      "  ;not a comment=2\n"  // only the first column makes a comment
      "no equals sign\n"
      "[broken\n"  // no closing bracket: keys stay in [s]
      "a=3\n"
      "[" +
      longName +
      "]\n"  // name too long: keys stay in [s]
      "b=4\n" +
      longName + "=too long\n" + shortName + "=fits\n");
  ASSERT_EQ(INI_SectionCount(ini.get()), 1);
  IniSection* s = INI_SectionAt(ini.get(), 0);
  ASSERT_EQ(INI_KeyCount(s), 4);
  EXPECT_STREQ(INI_KeyName(INI_KeyAt(s, 0)), "  ;not a comment");
  EXPECT_STREQ(INI_KeyName(INI_KeyAt(s, 1)), "a");
  EXPECT_STREQ(INI_KeyName(INI_KeyAt(s, 2)), "b");
  EXPECT_STREQ(INI_KeyName(INI_KeyAt(s, 3)), shortName.c_str());
}

TEST(IniParse, DuplicatesStayApartInFileOrder) {
  // Sections that differ only in case stay separate, and INI_FindSection returns the first one. A
  // repeated key keeps both copies, and INI_FindKey returns the earlier one.
  auto ini = Parse("[s]\nk=1\n[S]\nk=2\nk=3\n");
  ASSERT_EQ(INI_SectionCount(ini.get()), 2);
  EXPECT_EQ(INI_FindSection(ini.get(), "s"), INI_SectionAt(ini.get(), 0));
  IniSection* second = INI_SectionAt(ini.get(), 1);
  ASSERT_EQ(INI_KeyCount(second), 2);
  EXPECT_STREQ(INI_KeyValue(INI_FindKey(second, "K")), "2");
}

TEST(IniParse, TextNeedNotBeTerminated) {
  std::string text = "[s]\nk=abcdef";
  // Only the first size - 3 bytes are parsed, so the value stops at "abc". An empty input still
  // gives an IniFile with zero sections rather than null.
  auto ini = IniPtr(INI_Parse(text.data(), text.size() - 3));
  EXPECT_EQ(Value(ini.get(), "s", "k"), "abc");
  auto empty = IniPtr(INI_Parse("", 0));
  EXPECT_EQ(INI_SectionCount(empty.get()), 0);
}

TEST(IniParse, ManySectionsAndKeysSurviveGrowth) {
  std::string text;
  // Builds 1200 keys in 40 sections. The first and last values must come back intact, e.g. k29 of
  // sec39 = 39*100+29 = 3929.
  for (int i = 0; i < 40; ++i) {
    text += "[sec" + std::to_string(i) + "]\n";
    for (int k = 0; k < 30; ++k)
      text += "k" + std::to_string(k) + "=" + std::to_string(i * 100 + k) + "\n";
  }
  auto ini = Parse(text);
  ASSERT_EQ(INI_SectionCount(ini.get()), 40);
  EXPECT_EQ(Value(ini.get(), "sec39", "k29"), "3929");
  EXPECT_EQ(Value(ini.get(), "sec0", "k0"), "0");
}

TEST(IniParse, NullArguments) {
  // Null inputs give null pointers, and the counts give -1 rather than 0. INI_Free accepts null.
  EXPECT_EQ(INI_FindSection(nullptr, "s"), nullptr);
  EXPECT_EQ(INI_FindKey(nullptr, "k"), nullptr);
  EXPECT_EQ(INI_SectionCount(nullptr), -1);
  EXPECT_EQ(INI_KeyCount(nullptr), -1);
  EXPECT_EQ(INI_SectionAt(nullptr, 0), nullptr);
  EXPECT_EQ(INI_KeyAt(nullptr, 0), nullptr);
  EXPECT_EQ(INI_KeyValue(nullptr), nullptr);
  INI_Free(nullptr);
}

TEST(IniReadFile, ReadsAWholeFile) {
  // The fixture folder comes from the BREV_TESTDATA environment variable. The second key's
  // trailing blank survives because key names are not trimmed.
  std::string path = std::string(std::getenv("BREV_TESTDATA")) + "/config_crlf.ini";
  SysPath* p = PATH_FromNative(path.c_str());
  IniPtr ini(INI_ReadFile(p));
  PATH_Free(p);
  ASSERT_NE(ini, nullptr);
  IniSection* folders = INI_FindSection(ini.get(), "folders");
  ASSERT_EQ(INI_KeyCount(folders), 2);
  EXPECT_STREQ(INI_KeyValue(INI_KeyAt(folders, 0)), "..");
  EXPECT_STREQ(INI_KeyName(INI_KeyAt(folders, 1)), "other ");
  EXPECT_STREQ(INI_KeyValue(INI_KeyAt(folders, 1)), "C:\\Autre");
}

TEST(IniReadFile, MissingFileOrFolder) {
  // A nonexistent path, a folder and a null path all give null rather than an empty IniFile.
  SysPath* missing = PATH_FromNative("/nonexistent/brevoran/config.ini");
  EXPECT_EQ(INI_ReadFile(missing), nullptr);
  PATH_Free(missing);
  SysPath* folder = PATH_FromNative(std::getenv("BREV_TESTDATA"));
  EXPECT_EQ(INI_ReadFile(folder), nullptr);
  PATH_Free(folder);
  EXPECT_EQ(INI_ReadFile(nullptr), nullptr);
}

}  // namespace
