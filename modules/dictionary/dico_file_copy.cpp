#include "modules/dictionary/dico_file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace dico {

namespace {

constexpr size_t kChunk = size_t(1) << 20;

ssize_t CopyFileRange(int in, int out, size_t length) {
  return copy_file_range(in, nullptr, out, nullptr, length, 0);
}

// Errors of the kernel's copy that say more than that it cannot be done that way here
// (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP, EBADF for an output that appends ...).
bool Fails(int error) { return error == EIO || error == ENOSPC; }

// Reads what is left of in and writes it to out.
bool ReadAndWrite(int in, int out) {
  std::vector<char> buffer(kChunk);
  for (;;) {
    const ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = write(out, buffer.data() + done, size_t(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      done += n;
    }
  }
}

}  // namespace

bool CopyRestOfFile(int in, int out, KernelCopy kernelCopy) {
  if (kernelCopy == nullptr) kernelCopy = CopyFileRange;
  // What the kernel's copy is to reach: the file's size, from where it is read.
  struct stat st;
  const off_t from = lseek(in, 0, SEEK_CUR);
  if (fstat(in, &st) != 0) return false;
  const uint64_t size = from >= 0 && st.st_size > from ? uint64_t(st.st_size - from) : 0;
  for (uint64_t copied = 0; copied < size;) {
    const ssize_t n = kernelCopy(in, out, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && Fails(errno)) return false;
    if (n <= 0) break;  // refused, or short of the size: the rest is read and written
    copied += uint64_t(n);
  }
  // What is left: nothing, as a rule, once the kernel's copy reached the size.
  return ReadAndWrite(in, out);
}

}  // namespace dico
