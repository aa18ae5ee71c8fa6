/*
 * Tests the file helpers on real files in a fresh temporary folder for each test. It covers chunk
 * reads and each failure code, appends that create and extend a file, whole-text reads with CR
 * rewriting and UTF-8 conversion, the byte swap and the first-column translation. The fixture
 * turns a path string into a SysPath and keeps only the last one so that Free can release it.
 * Tests therefore call Free before building the next path.
 */
#include "modules/english/lexicon_io.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

class LexiconIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern buffer itself ends up holding the folder's
    // name.
    char pattern[] = "/tmp/brev_lexio_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // Removes the folder and everything the test wrote, whatever the test's outcome.
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // Only one path is held at a time; later calls on the same file reuse path_ without building a
  // new one.
  SysPath* Path(const std::string& p) {
    path_ = PATH_FromUtf8(p.c_str());
    return path_;
  }
  void Free() {
    PATH_Free(path_);
    path_ = nullptr;
  }
  std::string dir_;
  SysPath* path_ = nullptr;
};

TEST_F(LexiconIoTest, ReadsChunksAndReportsEachFailure) {
  std::string p = Write("chunk", "0123456789");
  char buffer[8] = {};
  int16_t error = -1;
  // Offset 3, length 4 of "0123456789" gives "3456", and the error field receives the same code as
  // the return value.
  EXPECT_EQ(LEX_ReadChunk({nullptr, Path(p), 3, buffer, 4, &error}), kChunkDone);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  EXPECT_EQ(error, kChunkDone);
  // Offset 10 is the end of the ten-byte file, so nothing is read. At offset 8 only two of the
  // four bytes come back, a short read.
  EXPECT_EQ(LEX_ReadChunk({nullptr, path_, 10, buffer, 4, &error}), kChunkNothingRead);
  EXPECT_EQ(LEX_ReadChunk({nullptr, path_, 8, buffer, 4, &error}), kChunkRead);
  EXPECT_EQ(LEX_ReadChunk({nullptr, path_, -1, buffer, 4, &error}), kChunkSeek);
  // A negative length is refused as a read error after the seek has succeeded.
  EXPECT_EQ(LEX_ReadChunk({nullptr, path_, 0, buffer, -5, &error}), kChunkRead);
  Free();
  EXPECT_EQ(LEX_ReadChunk({nullptr, Path(dir_ + "/missing"), 0, buffer, 4, &error}), kChunkOpen);
  EXPECT_EQ(error, kChunkOpen);
  Free();
}

TEST_F(LexiconIoTest, AppendsToTheEndAndCreatesTheFile) {
  std::string p = dir_ + "/append";
  EXPECT_EQ(LEX_AppendToFile(Path(p), "ab", 2), kAppendDone);
  // The second append lands after "ab" because writing starts at the file's size.
  EXPECT_EQ(LEX_AppendToFile(path_, "cd", 2), kAppendDone);
  Free();
  std::ifstream in(p, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(s, "abcd");
  EXPECT_EQ(LEX_AppendToFile(Path(dir_ + "/no/such/folder"), "x", 1), kAppendOpen);
  Free();
}

TEST_F(LexiconIoTest, ReadsTextFilesTurningCrIntoLf) {
  char* text = nullptr;
  int32_t length = -1;
  // The six bytes keep their count because each CR becomes one LF; the extra 4 only adds room
  // after the text.
  EXPECT_EQ(LEX_ReadTextFile(Path(Write("t", "a\r\nb\rc")), &text, &length, 4, 0), kTextFileDone);
  EXPECT_EQ(length, 6);
  EXPECT_STREQ(text, "a\n\nb\nc");
  std::free(text);
  Free();
  // Even an empty file gives an allocated, zero-terminated buffer that the caller must free.
  EXPECT_EQ(LEX_ReadTextFile(Path(Write("empty", "")), &text, &length, 0, 0), kTextFileDone);
  EXPECT_EQ(length, 0);
  EXPECT_STREQ(text, "");
  std::free(text);
  Free();
  EXPECT_EQ(LEX_ReadTextFile(Path(dir_ + "/missing"), &text, &length, 0, 0), kTextFileOpen);
  // On failure the text is left null, so there is nothing to free.
  EXPECT_EQ(text, nullptr);
  Free();
}

TEST_F(LexiconIoTest, ConvertsUtf8ToWindows1252) {
  char* text = nullptr;
  int32_t length = 0;
  // The nine input bytes are three letters, a two-byte sequence, a space and a three-byte
  // sequence. Each becomes one byte, so the length is 6.
  EXPECT_EQ(LEX_ReadTextFile(Path(Write("u", "caf\xC3\xA9 \xE2\x80\x94")), &text, &length, 0,
                             kTextFileUtf8),
            kTextFileDone);
  EXPECT_EQ(length, 6);
  EXPECT_STREQ(text, "caf\xE9 \x97");
  std::free(text);
  Free();
  // The input ends in a lead byte with no continuation byte, so the decoder fails. The result is
  // at or above the decode base, and the buffer is released.
  EXPECT_GE(LEX_ReadTextFile(Path(Write("bad", "ab\xC3")), &text, &length, 0, kTextFileUtf8),
            kTextFileDecodeBase);
  EXPECT_EQ(text, nullptr);
  Free();
}

TEST(LexiconIoBytes, SwapsAndTranslatesTheFirstColumn) {
  uint8_t v[4] = {0x12, 0x34, 0x56, 0x78};
  LEX_Swap32(v);
  EXPECT_EQ(v[0], 0x78);
  EXPECT_EQ(v[3], 0x12);
  // Mac 0x8E is e-acute; the second column stays as it is.
  char text[] = "caf\x8E\t\x8E\ncaf\x8E";
  LEX_TranslateFirstColumn(text, sizeof text - 1, kFirstColumnMacToWin);
  EXPECT_STREQ(text, "caf\xE9\t\x8E\ncaf\xE9");
  // A character without a counterpart becomes '_' rather than a zero that would cut the text.
  char back[] = "\x8A\xBDx\tz";
  LEX_TranslateFirstColumn(back, sizeof back - 1, kFirstColumnWinToMac);
  EXPECT_EQ(std::string(back, 2), "__");
  // Unchanged length shows that no zero was written in place of the untranslatable bytes.
  EXPECT_EQ(std::strlen(back), sizeof back - 1);
}

}  // namespace
