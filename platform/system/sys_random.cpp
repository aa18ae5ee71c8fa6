/*
 * Draws random bytes from getrandom behind a tagged SysRandom handle and builds fresh names on
 * them. SYS_CreateUniqueName opens a source, draws four bytes per candidate, spells them in
 * hexadecimal between prefix and suffix, and hands each to the caller's maker until one is made,
 * another code stops it, or the tries run out; it closes the source before returning.
 */
#include "platform/system/sys_random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/system/sys_error.h"

namespace {

int32_t FillFromSystem(uint8_t* out, size_t length) {
  while (length > 0) {
    // getrandom may hand out fewer bytes than asked, so the loop advances and asks again until
    // length reaches 0; an interrupted call is retried.
    ssize_t got = getrandom(out, length, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return SYS_ErrorFromSystem(errno);
    }
    out += got;
    length -= static_cast<size_t>(got);
  }
  return kSysOk;
}

}  // namespace

SysRandom* SYS_RandomOpen() {
  // One byte drawn at open tells a missing source apart before anyone relies on it.
  uint8_t probe;
  if (FillFromSystem(&probe, 1) != kSysOk) return nullptr;
  auto* source = new (std::nothrow) SysRandom;
  if (source == nullptr) return nullptr;
  source->version = kSysVersionTag;
  source->ready = 1;
  return source;
}

int32_t SYS_RandomFill(SysRandom* source, void* buffer, int32_t length) {
  // A length of 0 passes and returns kSysOk without any system call.
  if (source == nullptr || buffer == nullptr || length < 0) return kSysIllegalArgument;
  if (!SysTagOk(source->version)) return kSysIncompatibleVersion;
  return FillFromSystem(static_cast<uint8_t*>(buffer), static_cast<size_t>(length));
}

void SYS_RandomClose(SysRandom* source) {
  // A bad tag is left alone, so a block with a foreign tag is never deleted.
  if (source == nullptr || !SysTagOk(source->version)) return;
  source->version = 0;
  delete source;
}

int32_t SYS_CreateUniqueName(const std::string& prefix, const std::string& suffix,
                             const SysUniqueNameMaker& make, std::string* name) {
  if (!make || name == nullptr) return kSysIllegalArgument;
  SysRandom* random = SYS_RandomOpen();
  // Without a source no name is drawn at all.
  if (random == nullptr) return kSysIoError;
  int32_t r = kSysFileExists;
  for (int attempt = 0; attempt < kSysUniqueNameTries && r == kSysFileExists; ++attempt) {
    uint8_t bytes[4];
    r = SYS_RandomFill(random, bytes, sizeof bytes);
    if (r != kSysOk) {
      if (r == kSysFileExists) r = kSysIoError;  // never taken for a name in use
      break;
    }
    // Little-endian: bytes 01 02 03 04 give 0x04030201, spelled 04030201.
    const uint32_t value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                           uint32_t(bytes[3]) << 24;
    char digits[9];
    // Eight hex digits plus the terminator fill the 9 bytes exactly.
    std::snprintf(digits, sizeof digits, "%08x", value);
    const std::string candidate = prefix + digits + suffix;
    r = make(candidate);
    // *name changes only when the maker answers kSysOk; otherwise the caller's value stays.
    if (r == kSysOk) *name = candidate;
  }
  SYS_RandomClose(random);
  return r;
}
