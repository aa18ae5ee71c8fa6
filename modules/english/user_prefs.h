// The user's options ('UKPF', UserPrefsRecord) kept in the engine's preference store: the
// byte-order callback handed to RdPs/WrPs, the converter of older stored forms (cPlV), and
// the load at module start and the save on the option commands. One record per process,
// engine thread only.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kPrefKeyOptions = 0x554B5046;       // 'UKPF'
constexpr uint32_t kPrefKeyDictionaries = 0x554B5544;  // 'UKUD'

struct UserPrefsRecord {
  int16_t version;
  int16_t dialectSetting;  // 0, 1 or 2
  uint16_t options1;
  uint16_t options2;
  int16_t unused;
  uint8_t reserved[62];
};
static_assert(sizeof(UserPrefsRecord) == 72 && offsetof(UserPrefsRecord, unused) == 8);

constexpr int16_t kPrefsVersion = 3;
constexpr uint16_t kPrefsDefaultOptions1 = 0x00CD;
constexpr uint16_t kPrefsDefaultOptions2 = 0x003B;
// Layout of stored version 1: int16 at 8, option words A and B at 10 and 12, text at 16.
constexpr int kPrefsV1WordA = 10;
constexpr int kPrefsV1WordB = 12;
constexpr int kPrefsV1Text = 16;
constexpr int kPrefsV1TextSize = 64;

// Byte-order callback flags and answers of the store.
enum : int32_t { kPrefToStored = 0x1 };
enum PrefReadAnswer : int32_t { kPrefNotFound = 0, kPrefFound = 1, kPrefFoundOlder = 2 };
constexpr int32_t kPrefWritten = 1;

// Answers of cPlV.
enum PrefConvertResult : int16_t {
  kConvertNone = 0,
  kConvertCopied = 1,
  kConvertUpgraded = 2,
  kConvertOtherKey = -1,
};

void UP_ByteOrderCallback(uint32_t key, int16_t index, void* record, int32_t length, int32_t flags);
// The converted copy (malloc'd, released by the caller) goes to *out.
int16_t cPlV(uint32_t key, int16_t index, const void* data, int32_t length, void** out,
             int32_t* outLength);

UserPrefsRecord& UP_Prefs();
void UP_SetDefaults(UserPrefsRecord* record);
// Reads 'UKPF' through RdPs into the module's record (defaults when absent).
void UP_LoadPreferences(int32_t mode);
// Writes the module's record; true when the store answered it was written.
bool UP_SavePreferences(int32_t mode);
