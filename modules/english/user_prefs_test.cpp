/*
 * Tests the preference record's stored form, the upgrade of older versions and the converter
 * against an in-memory store that SetUp binds in place of the engine's RdPs, WrPs and FrPf.
 * ReadPref hands the module a malloc'd copy already passed through its callback with flags 0, and
 * WritePref keeps a copy converted with kPrefToStored. Tests plant stored bytes in g_store.stored
 * and count writes to see when a load wrote a converted record back.
 */
#include "modules/english/user_prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "modules/english/engine_calls.h"

namespace {

// The preference store of the tests: stored bytes per key, converted by the module's
// callback on the way in and out, as the engine does.
struct Store {
  std::map<uint32_t, std::vector<uint8_t>> stored;
  // A nonzero value replaces ReadPref's found answer, for example kPrefFoundOlder.
  int32_t forcedAnswer = 0;  // 0: answer 1 when found
  int writes = 0;
};
Store g_store;

int32_t ReadPref(uint32_t key, int32_t index, void** data, int32_t* length, int32_t,
                 PrefByteOrderCallback callback, int32_t) {
  auto it = g_store.stored.find(key);
  if (index != 0 || it == g_store.stored.end()) return kPrefNotFound;
  // One byte more than stored, so an empty record still yields a buffer that FreePref can release.
  void* copy = std::malloc(it->second.size() + 1);
  std::memcpy(copy, it->second.data(), it->second.size());
  // The copy is converted, not the kept bytes, so every read starts again from the stored form.
  callback(key, static_cast<int16_t>(index), copy, static_cast<int32_t>(it->second.size()), 0);
  *data = copy;
  *length = static_cast<int32_t>(it->second.size());
  return g_store.forcedAnswer != 0 ? g_store.forcedAnswer : kPrefFound;
}
int32_t WritePref(uint32_t key, int32_t index, const void* data, int32_t length, int32_t,
                  PrefByteOrderCallback callback, int32_t) {
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data),
                             static_cast<const uint8_t*>(data) + length);
  // Only the kept copy is converted; the caller's record stays in native order.
  callback(key, static_cast<int16_t>(index), bytes.data(), length, kPrefToStored);
  g_store.stored[key] = bytes;
  ++g_store.writes;
  return kPrefWritten;
}
int32_t FreePref(void* data) {
  std::free(data);
  return 0;
}

class UserPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with an empty store and no writes counted.
    g_store = Store{};
    bound::RdPs = ReadPref;
    bound::WrPs = WritePref;
    bound::FrPf = FreePref;
  }
};

// Starts from the defaults; version 3 goes through the module's own callback to reach its stored
// form.
std::vector<uint8_t> StoredV3(uint16_t options1Native, int16_t dialect, int16_t version = 3) {
  UserPrefsRecord r;
  UP_SetDefaults(&r);
  r.version = version;
  r.options1 = options1Native;
  r.dialectSetting = dialect;
  std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + 72);
  if (version == 3) {
    UP_ByteOrderCallback(kPrefKeyOptions, 0, bytes.data(), 72, kPrefToStored);
  } else {
    std::swap(bytes[0], bytes[1]);  // version 2: only the version is converted
  }
  return bytes;
}

TEST_F(UserPrefsTest, StoredFormIsBigEndianWithOptionBitsReversedPerByte) {
  ASSERT_TRUE(UP_SavePreferences(0));
  const std::vector<uint8_t>& s = g_store.stored[kPrefKeyOptions];
  ASSERT_EQ(s.size(), 72u);
  // The version is big-endian 00 03; 0xCD read bit by bit backwards is 0xB3, and 0x3B becomes
  // 0xDC.
  const uint8_t expected[] = {0x00, 0x03, 0x00, 0x00, 0xB3, 0x00, 0xDC, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(s.data(), expected, sizeof expected), 0);
  UP_Prefs().options1 = 0;
  UP_LoadPreferences(0);
  EXPECT_EQ(UP_Prefs().options1, kPrefsDefaultOptions1);
  EXPECT_EQ(UP_Prefs().options2, kPrefsDefaultOptions2);
  EXPECT_EQ(UP_Prefs().version, 3);
}

TEST_F(UserPrefsTest, VersionOneRecordIsConvertedAndWrittenBack) {
  std::vector<uint8_t> v1(80, 0);
  v1[0] = 1;  // version 1, native
  uint16_t a = 0x1 | 0x4 | 0x2000 | 0x200, b = 0x1 | 0x40;
  std::memcpy(&v1[kPrefsV1WordA], &a, 2);
  std::memcpy(&v1[kPrefsV1WordB], &b, 2);
  // The stored words have their bits reversed in each byte.
  UP_ByteOrderCallback(kPrefKeyOptions, 0, v1.data(), 80, kPrefToStored);
  // Once stored, the version word is big-endian: its 1 has moved to the second byte.
  ASSERT_EQ(v1[1], 1);
  g_store.stored[kPrefKeyOptions] = v1;
  UP_LoadPreferences(0);
  EXPECT_EQ(UP_Prefs().version, 3);
  EXPECT_EQ(UP_Prefs().options1, 0x1 | 0x4 | 0x10 | 0x20 | 0x80);
  EXPECT_EQ(UP_Prefs().options2, 0x1 | 0x2 | 0x8 | 0x10);
  // The load writes the upgraded record back once, as the 72-byte record rather than the 80 bytes
  // read.
  EXPECT_EQ(g_store.writes, 1);
  EXPECT_EQ(g_store.stored[kPrefKeyOptions].size(), 72u);
  // Read again: nothing more to convert, nothing written.
  UP_LoadPreferences(0);
  EXPECT_EQ(UP_Prefs().options1, 0x1 | 0x4 | 0x10 | 0x20 | 0x80);
  EXPECT_EQ(g_store.writes, 1);
}

TEST_F(UserPrefsTest, VersionTwoAndDialectTwoAreUpgraded) {
  g_store.stored[kPrefKeyOptions] = StoredV3(0x1 | 0x100, 1, 2);
  UP_LoadPreferences(0);
  // Bit 0x100 of a version 2 record comes out as 0x80, and dialect 1 comes out as 0.
  EXPECT_EQ(UP_Prefs().options1 & 0x181, 0x81);
  EXPECT_EQ(UP_Prefs().dialectSetting, 0);
  EXPECT_EQ(g_store.writes, 1);
  // A current version with dialect 2: only the dialect is reset.
  g_store.stored[kPrefKeyOptions] = StoredV3(0x4, 2);
  UP_LoadPreferences(0);
  EXPECT_EQ(UP_Prefs().dialectSetting, 0);
  EXPECT_EQ(UP_Prefs().options1, 0x4);
  // An older answer from the store writes the record back at once.
  g_store.forcedAnswer = kPrefFoundOlder;
  int before = g_store.writes;
  UP_LoadPreferences(0);
  EXPECT_EQ(g_store.writes, before + 1);
}

TEST_F(UserPrefsTest, ConverterAnswersByKeyIndexAndLength) {
  void* out = nullptr;
  int32_t length = 0;
  uint8_t record[72] = {};
  EXPECT_EQ(cPlV(kPrefKeyOptions, 1, record, 72, &out, &length), kConvertOtherKey);
  EXPECT_EQ(cPlV(0x41424344, 0, record, 72, &out, &length), kConvertOtherKey);
  record[0] = 3;
  // One byte short of the record: nothing is converted and out stays null.
  EXPECT_EQ(cPlV(kPrefKeyOptions, 0, record, 71, &out, &length), kConvertNone);
  EXPECT_EQ(out, nullptr);
  // The dictionaries key is copied unchanged, including its terminator.
  EXPECT_EQ(cPlV(kPrefKeyDictionaries, 0, "ab", 3, &out, &length), kConvertCopied);
  EXPECT_EQ(length, 3);
  std::free(out);
  // Records of every length, both directions, never read or write outside them.
  for (int32_t n = 0; n <= 90; ++n) {
    for (int16_t version : {0, 1, 2, 3, 9}) {
      std::vector<uint8_t> r(static_cast<size_t>(n) + 1, 0xAA);
      if (n >= 2) std::memcpy(r.data(), &version, 2);
      // exact holds exactly n bytes, so any access past the record falls outside its allocation.
      std::vector<uint8_t> exact(r.begin(), r.begin() + n);
      UP_ByteOrderCallback(kPrefKeyOptions, 0, exact.data(), n, kPrefToStored);
      UP_ByteOrderCallback(kPrefKeyOptions, 0, exact.data(), n, 0);
      cPlV(kPrefKeyOptions, 0, exact.data(), n, &out, &length);
      std::free(out);
    }
  }
}

TEST_F(UserPrefsTest, DictionaryListIsTranslatedWithoutZeros) {
  char text[] = "Perso\t\x82\n\x8Aome\t\x83";
  // Converts the text without its terminator; strlen afterwards shows that no byte became zero.
  UP_ByteOrderCallback(kPrefKeyDictionaries, 0, text, sizeof text - 1, kPrefToStored);
  EXPECT_EQ(std::strlen(text), sizeof text - 1);
  EXPECT_EQ(text[8], '_');  // S-caron has no Mac OS Roman counterpart
}

}  // namespace
