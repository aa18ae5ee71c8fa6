/*
 * Tests the personal dictionary helpers, then its file access with the engine's block-file, folder
 * and file-name functions bound to an in-memory store that logs each call. The store runs the
 * module's callback on lock and save, so it keeps stored bytes while an open file holds native
 * ones. The file tests check the lock modes PD_Open uses, the cache shared by names with or
 * without the extension, and how PD_Read converts the text and when it writes the counts block.
 */
#include "modules/english/personal_dict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kType = 0x50455253;  // 'PERS'

TEST(PersonalDictTest, BlockCallbackConvertsOnlyTheModuleBlocks) {
  PD_SetBlockType(kType);
  uint8_t counts[12] = {0, 0, 0, 3, 0, 0, 0, 20, 0, 0, 0, 3};
  // Flags 0 convert to native, so the big-endian bytes 0,0,0,3 read back as 3 on any host.
  PD_BlockCallback(kType, kPDBlockCounts, 12, counts, 0);
  int32_t native[3];
  std::memcpy(native, counts, 12);
  EXPECT_EQ(native[0], 3);
  EXPECT_EQ(native[1], 20);
  char text[] =
      "caf\xE9\n\x8A"
      "ome\n";
  // Converting to stored maps 0xE9 to 0x8E; a byte with no stored counterpart becomes '_', never a
  // zero, so the text keeps its length.
  PD_BlockCallback(kType, kPDBlockText, sizeof text - 1, text, kPDToStored);
  EXPECT_EQ(text[3], '\x8E');
  EXPECT_EQ(text[5], '_');  // no Mac OS Roman S-caron: not a zero
  EXPECT_EQ(std::strlen(text), sizeof text - 1);
  char other[] = "caf\xE9";
  // Another block type, and a block number outside the module's blocks, are left untouched.
  PD_BlockCallback(kType + 1, kPDBlockText, 4, other, kPDToStored);
  PD_BlockCallback(kType, 3, 4, other, kPDToStored);
  EXPECT_STREQ(other, "caf\xE9");
  uint8_t shortCounts[6] = {0, 0, 0, 1, 9, 9};
  // A counts block shorter than kPDCountsSize is not converted, so its bytes stay as they were.
  PD_BlockCallback(kType, kPDBlockCounts, 6, shortCounts, 0);
  EXPECT_EQ(shortCounts[0], 1);
  EXPECT_EQ(shortCounts[4], 9);
}

TEST(PersonalDictTest, LineEndsCountCrLfOnce) {
  EXPECT_EQ(PD_CountLineEnds("a\r\nb\r\n", 6), 2);
  EXPECT_EQ(PD_CountLineEnds("a\rb\nc", 5), 2);
  EXPECT_EQ(PD_CountLineEnds("", 0), 0);
}

TEST(PersonalDictTest, NamesStayInTheFolderAndFitTheCache) {
  char out[kPDNameSize];
  EXPECT_TRUE(PD_CleanName("Perso.ofp", out));
  EXPECT_STREQ(out, "Perso");
  EXPECT_TRUE(PD_CleanName("Perso", out));
  EXPECT_STREQ(out, "Perso");
  for (const char* bad : {"", ".ofp", "../x", "a/b", "a\\b", "..", "c:x"})
    EXPECT_FALSE(PD_CleanName(bad, out)) << bad;
  // kPDNameSize includes the zero, so 255 characters fit and 300 do not.
  EXPECT_FALSE(PD_CleanName(std::string(300, 'a').c_str(), out));
  EXPECT_TRUE(PD_CleanName(std::string(255, 'a').c_str(), out));
}

}  // namespace

#include <map>
#include <memory>
#include <vector>

#include "modules/english/engine_calls.h"
#include "platform/system/sys_path.h"

// The test's own BlocFile: blocks hold native bytes once Lock has run the callback, and lock is
// kept for Save's log entry.
struct BlocFile {
  std::string path;
  int32_t lock;
  std::map<int32_t, std::vector<uint8_t>> blocks;
  BlocCallback callback;
};

namespace {

// Stored block files of the tests: stored bytes per path and block number.
struct BlocStore {
  std::map<std::string, std::map<int32_t, std::vector<uint8_t>>> files;
  // calls logs each engine call in order; open counts files locked and not yet freed, which
  // TearDown expects back at zero.
  std::vector<std::string> calls;
  int open = 0;
};
BlocStore g_blocs;

// Store keys are compared in this form: backslashes become '/' and a leading "Z:" is dropped, so a
// planted "/prefs/..." path matches.
std::string Utf8(const SysPath* p) {
  char b[600];
  PATH_ToUtf8(p, b, sizeof b);
  std::string s = b;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s.rfind("Z:", 0) == 0 ? s.substr(2) : s;  // the root of the POSIX tree
}

// Returns 0 for a path never planted, so PD_Open gets no file; otherwise the stored blocks are
// copied and turned native by the callback with flags 0.
int32_t Lock(const SysPath* path, BlocCallback callback, int32_t, int32_t lock, BlocFile** file,
             int32_t*) {
  std::string key = Utf8(path);
  g_blocs.calls.push_back("lock " + std::to_string(lock) + " " + key);
  auto it = g_blocs.files.find(key);
  if (it == g_blocs.files.end()) return 0;
  auto* f = new BlocFile{key, lock, it->second, callback};
  for (auto& [n, bytes] : f->blocks)
    callback(kType, n, static_cast<int32_t>(bytes.size()), bytes.data(), 0);
  ++g_blocs.open;
  *file = f;
  return 1;
}
int32_t Free(BlocFile* f) {
  g_blocs.calls.push_back("free");
  --g_blocs.open;
  delete f;
  return 0;
}
int32_t Unlock(BlocFile*) {
  g_blocs.calls.push_back("unlock");
  return 0;
}
// A copy is converted to stored form, so the open file's blocks stay native after the save.
int32_t Save(BlocFile* f) {
  g_blocs.calls.push_back("write " + std::to_string(f->lock));
  auto stored = f->blocks;
  for (auto& [n, bytes] : stored)
    f->callback(kType, n, static_cast<int32_t>(bytes.size()), bytes.data(), kPDToStored);
  g_blocs.files[f->path] = stored;
  return 0;
}
void* Address(BlocFile* f, uint32_t type, int32_t n, int32_t* size) {
  auto it = f->blocks.find(n);
  if (type != kType || it == f->blocks.end()) return nullptr;
  *size = static_cast<int32_t>(it->second.size());
  return it->second.data();
}
void* Add(BlocFile* f, uint32_t type, int32_t n, int32_t size) {
  if (type != kType) return nullptr;
  f->blocks[n].assign(static_cast<size_t>(size), 0);
  return f->blocks[n].data();
}
int32_t Folder(char* buffer, int32_t mode) {
  // The variant bit picks "v1", and every path these tests plant lies under v1.
  std::snprintf(buffer, 256, "/prefs/%s", (mode & kPDFolderVariantMode) ? "v1" : "v0");
  return 1;
}
int32_t FileName(int32_t code, char* buffer) {
  if (code != kPDFolderNameCode) return 0;
  std::snprintf(buffer, 256, "Perso");
  return 1;
}

class PersonalDictFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_blocs = BlocStore{};
    PD_SetBlockType(kType);
    bound::BF_LockBlocFile = Lock;
    bound::BF_FreeBlocFile = Free;
    bound::BF_UnlockBlocFile = Unlock;
    bound::BF_WriteFile = Save;
    bound::BF_GetBlocAddress = Address;
    bound::BF_AddBloc = Add;
    bound::RDPp = Folder;
    bound::gLFl = FileName;
  }
  void TearDown() override {
    // Releasing the cache must free every file locked, bringing open back to zero.
    PD_ReleaseCache();
    EXPECT_EQ(g_blocs.open, 0);
  }
  void Plant(const std::string& name, const std::string& text, bool withCounts) {
    auto& f = g_blocs.files["/prefs/v1/Perso/" + name];
    f[kPDBlockText].assign(text.begin(), text.end());
    f[kPDBlockCode] = {0x85};
    // These counts say 7 lines, not the text's own count, so a test can tell stored counts from
    // counted ones.
    if (withCounts) f[kPDBlockCounts] = {0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 7};
  }
};

TEST_F(PersonalDictFileTest, TheSameNameWithOrWithoutItsExtensionIsTheCachedFile) {
  Plant("Mine", "word\n", true);
  BlocFile* a = PD_Open("Mine.ofp", 0);
  ASSERT_NE(a, nullptr) << (g_blocs.calls.empty() ? "" : g_blocs.calls.front());
  // The name without ".ofp" finds the cached file: the same pointer and no second lock.
  EXPECT_EQ(PD_Open("Mine", 0), a);
  EXPECT_EQ(g_blocs.calls.front(), "lock 256 /prefs/v1/Perso/Mine");
  // Write access locks anew, releasing the cached file first.
  ASSERT_NE(PD_Open("Mine", kPDWrite), nullptr);
  // Only one file is open, so the cached read lock was freed before the write lock was taken.
  EXPECT_EQ(g_blocs.open, 1);
  EXPECT_EQ(g_blocs.calls.back(), "lock 1 /prefs/v1/Perso/Mine");
  EXPECT_EQ(PD_Open("../Mine", 0), nullptr);
}

TEST_F(PersonalDictFileTest, ReadingAddsTheCountsOnlyUnderAWriteLock) {
  Plant("Mine", "caf\x8E\r\nthe\r\n", false);
  char* text = nullptr;
  int32_t lines = -1, size = 0;
  uint8_t code = 0;
  ASSERT_EQ(PD_Read("Mine", &text, &lines, &code, 0, &size), kPDReadDone);
  // The stored 0x8E comes back as 0xE9 and each CR becomes LF, so each CR LF turns into two LFs.
  EXPECT_STREQ(text, "caf\xE9\n\nthe\n\n");
  // Counted on the stored text, where CR LF counts once.
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(code, 0x85);
  std::free(text);
  // A read without kPDWrite leaves the file without a counts block.
  EXPECT_EQ(g_blocs.files["/prefs/v1/Perso/Mine"].count(kPDBlockCounts), 0u);
  ASSERT_EQ(PD_Read("Mine", &text, &lines, &code, kPDWrite, &size), kPDReadDone);
  std::free(text);
  const std::vector<uint8_t> stored = g_blocs.files["/prefs/v1/Perso/Mine"][kPDBlockCounts];
  // Under a write lock the counts are saved big-endian: 2 lines and 11 bytes of stored text (c, a,
  // f, 0x8E, CR, LF, t, h, e, CR, LF).
  EXPECT_EQ(stored, (std::vector<uint8_t>{0, 0, 0, 2, 0, 0, 0, 11, 0, 0, 0, 2}));
  EXPECT_EQ(g_blocs.calls.back(), "unlock");
}

TEST_F(PersonalDictFileTest, StoredCountsAndMissingFilesOrBlocks) {
  Plant("Mine", "a\nb\n", true);
  char* text = nullptr;
  int32_t lines = 0;
  ASSERT_EQ(PD_Read("Mine", &text, &lines, nullptr, 0, nullptr), kPDReadDone);
  // Counts found in the file are used as they are: 7, though the text has two lines.
  EXPECT_EQ(lines, 7);
  std::free(text);
  EXPECT_EQ(PD_Read("Absent", &text, &lines, nullptr, 0, nullptr), kPDReadNoFile);
  g_blocs.files["/prefs/v1/Perso/Empty"][kPDBlockCode] = {1};
  // A file without a text block answers kPDReadNoText and leaves text null.
  EXPECT_EQ(PD_Read("Empty", &text, &lines, nullptr, 0, nullptr), kPDReadNoText);
  EXPECT_EQ(text, nullptr);
}

}  // namespace
