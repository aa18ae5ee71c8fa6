// The demo's copy of a file, with the kernel's copy as it answers on this machine and as other
// file systems answer: refusing, answering 0 ("the end") for a file that is not empty, stopping
// short of the file's size, copying a little at a time, failing.
#include "modules/dictionary/dico_file_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "standins/testenv/private_folders.h"

namespace {

const auto* const kFolders = brev_testing::InstallPrivateFolders();

// Calls of the kernel's copy made in the current case.
int g_calls = 0;

ssize_t RealCopy(int in, int out, size_t length) {
  ++g_calls;
  return copy_file_range(in, nullptr, out, nullptr, length, 0);
}
ssize_t Refused(int, int, size_t) {
  ++g_calls;
  errno = EXDEV;
  return -1;
}
ssize_t AnswersTheEnd(int, int, size_t) {
  ++g_calls;
  return 0;
}
// Copies the first piece, then answers the end.
ssize_t StopsShort(int in, int out, size_t length) {
  return g_calls == 0 ? RealCopy(in, out, length < 4096 ? length : 4096) : (++g_calls, 0);
}
// Copies 1000 bytes at a time, over and over.
ssize_t LittleAtATime(int in, int out, size_t length) {
  return RealCopy(in, out, length < 1000 ? length : 1000);
}
ssize_t Interrupted(int in, int out, size_t length) {
  if (g_calls++ % 2 == 0) {
    errno = EINTR;
    return -1;
  }
  return copy_file_range(in, nullptr, out, nullptr, length, 0);
}
ssize_t DiskFails(int, int, size_t) {
  ++g_calls;
  errno = EIO;
  return -1;
}

std::string Temporary(const std::string& name) {
  return std::string(std::getenv("TMPDIR")) + "/" + name;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// More than one chunk of the copy (1 MiB), with no two chunks alike.
std::string Content() {
  std::string bytes;
  uint32_t seed = 7;
  for (size_t i = 0; i < (size_t(5) << 19) + 123; ++i) {
    seed = seed * 1103515245 + 12345;
    bytes += char(seed >> 16);
  }
  return bytes;
}

TEST(DicoFileCopy, TheWholeRestOfTheFileIsCopiedWhateverTheKernelsCopyAnswers) {
  const std::string content = Content();
  const std::string source = Temporary("source");
  std::ofstream(source, std::ios::binary) << content;
  const struct {
    const char* label;
    dico::KernelCopy copy;
    off_t from;  // where the source is read from
  } cases[] = {
      {"the kernel's copy", nullptr, 0},
      {"the kernel's copy, from an offset", nullptr, 4097},
      {"refused", Refused, 0},
      {"0 at once for a file that is not empty", AnswersTheEnd, 0},
      {"0 at once, from an offset", AnswersTheEnd, 12},
      {"short of the size", StopsShort, 0},
      {"a little at a time", LittleAtATime, 3},
      {"interrupted", Interrupted, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    g_calls = 0;
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string target = Temporary("target");
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    ASSERT_EQ(lseek(in, c.from, SEEK_SET), c.from);
    EXPECT_TRUE(dico::CopyRestOfFile(in, out, c.copy)) << std::strerror(errno);
    close(in);
    close(out);
    const std::string copied = ReadAll(target);
    EXPECT_EQ(copied.size(), content.size() - size_t(c.from));
    EXPECT_TRUE(copied == content.substr(size_t(c.from)));
    if (c.copy != nullptr) {
      EXPECT_GT(g_calls, 0);  // the kernel's copy was asked first
    }
  }
}

// An empty file gives an empty copy; a disk that fails is a failure, with its error.
TEST(DicoFileCopy, AnEmptyFileIsCopiedAndAFailingDiskFails) {
  const std::string empty = Temporary("empty"), target = Temporary("target");
  std::ofstream(empty, std::ios::binary).flush();
  std::ofstream(Temporary("full"), std::ios::binary) << "some bytes";
  for (const std::string& source : {empty, Temporary("full")}) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    g_calls = 0;
    errno = 0;
    const bool copied = dico::CopyRestOfFile(in, out, DiskFails);
    const int error = errno;
    close(in);
    close(out);
    if (source == empty) {
      EXPECT_TRUE(copied);
      EXPECT_EQ(ReadAll(target), "");
    } else {
      EXPECT_FALSE(copied);
      EXPECT_EQ(error, EIO);
      EXPECT_EQ(g_calls, 1);
    }
  }
}

}  // namespace
