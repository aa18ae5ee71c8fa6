// Copies the rest of an open file into another open file (the dictionary demo's copy of the
// English lexicon). The kernel copies it first (copy_file_range), so that the bytes need not
// pass through the process; where that way is refused (another file system, a kernel or file
// system without it) or stops short of the file's size (some file systems answer 0, "the end",
// for a file that is not empty), what is left is read and written.
//
// Any thread; the descriptors are the caller's.
#pragma once
#include <sys/types.h>

#include <cstddef>

namespace dico {

// The kernel's copy of up to `length` bytes of in to out, each at its own offset, which moves
// on: what copy_file_range(in, nullptr, out, nullptr, length, 0) answers.
using KernelCopy = ssize_t (*)(int in, int out, size_t length);

// Copies what is left of in (a file, from its offset) to out (at its offset) with kernelCopy
// first (copy_file_range when none is given), then by reading and writing what it did not.
// False with errno set.
bool CopyRestOfFile(int in, int out, KernelCopy kernelCopy = nullptr);

}  // namespace dico
